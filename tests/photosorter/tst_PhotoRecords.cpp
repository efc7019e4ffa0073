/*
 * Checks the value types of the photo sorter and two steps that need no sorter object: collecting
 * media files below a folder and turning image labels into a kind. Several tests are table-driven:
 * a method ending in _data fills the rows and the method of the same name fetches them by column
 * name, so names and types must agree on both sides. The two walk tests create real files, while
 * the remaining tests work on values in memory with paths that need not exist. The classification
 * rows sit on both sides of a limit, so a shifted limit turns up as a named row.
 */
#include "core/KnownFolders.h"
#include "core/MediaItem.h"
#include "photosorter/PhotoGroup.h"
#include "photosorter/PhotoReading.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The tables store their cells by meta type, so addColumn and QFETCH need both types declared. The
// macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(GroupTarget)
Q_DECLARE_METATYPE(PhotoReading::Label)

namespace {

// Builds items from paths alone, without files behind them. The path depends only on the index, so
// two calls with the same count give the same ids; a count of 3 gives IMG_0 to IMG_2.
QList<MediaItem> photos(int count)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items.append(MediaItem::file(QStringLiteral("/bilder/IMG_%1.jpg").arg(i)));
    return items;
}

} // namespace

class tst_PhotoRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kindFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        // The rows come from allKinds, so a kind added there is tested without touching this
        // table.
        for (const MediaItem::Kind kind : MediaItem::allKinds)
            QTest::newRow(qPrintable(MediaItem::toText(kind))) << MediaItem::toText(kind) << true;
        // The match is case-sensitive: a capital letter is enough to make the text unknown.
        QTest::newRow("Großbuchstabe") << QStringLiteral("Product") << false;
        QTest::newRow("leer") << QString() << false;
        QTest::newRow("unbekannt") << QStringLiteral("selfie") << false;
    }

    void kindFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        const std::optional<MediaItem::Kind> kind = MediaItem::kindFromText(text);
        QCOMPARE(kind.has_value(), known);
        // The way back must give the same text, so no two kinds may share one. Unknown rows hold
        // no kind and end here.
        if (kind)
            QCOMPARE(MediaItem::toText(*kind), text);
    }

    // A file uses its path as id and url and has no asset id; an asset uses its asset id as id and
    // has no url. Callers can therefore tell the two apart by which optional is filled.
    void itemsOfFilesAndAssets()
    {
        const MediaItem file = MediaItem::file(QStringLiteral("/bilder/a.jpg"));
        QCOMPARE(file.id(), QStringLiteral("/bilder/a.jpg"));
        QCOMPARE(file.url(), std::optional<QString>(QStringLiteral("/bilder/a.jpg")));
        QCOMPARE(file.assetID(), std::nullopt);
        QCOMPARE(file.kind, MediaItem::Kind::normal);
        QCOMPARE(file.text, std::nullopt);

        const MediaItem asset = MediaItem::asset(QStringLiteral("A1B2/L0/001"), std::nullopt, std::nullopt, true);
        QCOMPARE(asset.id(), QStringLiteral("A1B2/L0/001"));
        QCOMPARE(asset.assetID(), std::optional<QString>(QStringLiteral("A1B2/L0/001")));
        QCOMPARE(asset.url(), std::nullopt);
        QVERIFY(asset.isVideo());
    }

    void classifyingMakesAnItemUnequalToItsCopy()
    {
        MediaItem item = MediaItem::file(QStringLiteral("/bilder/a.jpg"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)),
                                         GeoPosition{41.9, 12.5});
        const MediaItem before = item;
        QCOMPARE(item, before);
        // Equal items must hash alike, or a hashed container would miss them. The hash is not
        // compared after the change below, because unequal items may still share one.
        QCOMPARE(qHash(item), qHash(before));
        item.kind = MediaItem::Kind::recipe;
        QVERIFY(item != before);
        // The id stays the same when the kind changes, so it can find an item again after
        // classification where equality no longer does.
        QCOMPARE(item.id(), before.id());
        MediaItem withText = before;
        withText.text = QString();
        // An empty text is a text, not none.
        QVERIFY(withText != before);
    }

    void included_data()
    {
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("nichts abgewählt") << QStringList() << QList<int>{0, 1, 2};
        QTest::newRow("alles abgewählt") << QStringList{QStringLiteral("/bilder/IMG_0.jpg"),
                                                       QStringLiteral("/bilder/IMG_1.jpg"),
                                                       QStringLiteral("/bilder/IMG_2.jpg")}
                                         << QList<int>();
        QTest::newRow("nur fremde Ids") << QStringList{QStringLiteral("/anderswo.jpg"), QStringLiteral("x")}
                                        << QList<int>{0, 1, 2};
        QTest::newRow("die Mitte") << QStringList{QStringLiteral("/bilder/IMG_1.jpg")} << QList<int>{0, 2};
    }

    void included()
    {
        QFETCH(QStringList, excluded);
        QFETCH(QList<int>, kept);
        const QList<MediaItem> items = photos(3);
        const PhotoGroup group(QStringLiteral("März 2024"), PhotoGroup::Kind::month, items, GroupTarget::none(),
                               QString(), QSet<QString>(excluded.cbegin(), excluded.cend()));
        // Comparing lists also compares order, so included() must keep the order of the items:
        // without IMG_1 the result is IMG_0, then IMG_2.
        QList<MediaItem> expected;
        for (int index : kept)
            expected.append(items.at(index));
        QCOMPARE(group.included(), expected);
    }

    // A group's id belongs to the object built, not to its contents. Title, kind, photos and
    // target agree here, and still the two groups must be told apart.
    void groupsOfTheSameArgumentsDiffer()
    {
        const PhotoGroup first(QStringLiteral("Rom"), PhotoGroup::Kind::event, photos(2), GroupTarget::album(), {});
        const PhotoGroup second(QStringLiteral("Rom"), PhotoGroup::Kind::event, photos(2), GroupTarget::album(), {});
        QVERIFY(first.id != second.id);
        QVERIFY(first.excluded.isEmpty());
    }

    void targetEquality_data()
    {
        QTest::addColumn<GroupTarget>("left");
        QTest::addColumn<GroupTarget>("right");
        QTest::addColumn<bool>("equal");
        const GroupTarget rom = GroupTarget::folder(QStringLiteral("/bilder/Urlaub/Rom"));
        QTest::newRow("gleicher Ordner") << rom << GroupTarget::folder(QStringLiteral("/bilder/Urlaub/Rom")) << true;
        QTest::newRow("anderer Ordner") << rom << GroupTarget::folder(QStringLiteral("/bilder/Urlaub/Paris")) << false;
        QTest::newRow("Ordner und keins") << rom << GroupTarget::none() << false;
        QTest::newRow("Ordner und Album") << rom << GroupTarget::album() << false;
        // A folder with an empty path is still a folder target, so equality must look at the sort
        // of target and not at the path alone.
        QTest::newRow("leerer Ordner und keins") << GroupTarget::folder(QString()) << GroupTarget::none() << false;
        QTest::newRow("keins und keins") << GroupTarget::none() << GroupTarget() << true;
        QTest::newRow("Album und Album") << GroupTarget::album() << GroupTarget::album() << true;
        QTest::newRow("Album und keins") << GroupTarget::album() << GroupTarget::none() << false;
    }

    void targetEquality()
    {
        QFETCH(GroupTarget, left);
        QFETCH(GroupTarget, right);
        QFETCH(bool, equal);
        QCOMPARE(left == right, equal);
        // Only equal targets must share a hash; for unequal ones a collision is allowed and not
        // tested.
        if (equal)
            QCOMPARE(qHash(left), qHash(right));
    }

    // --- Reading ---

    // Walked from the Pictures folder, so the Photos library's folder is met.
    void mediaFilesWalk()
    {
        const QDir root(KnownFolders::pictures());
        // Creates the parent folders and then an empty file. As there is no content, the walk can
        // go only by name and place.
        const auto touch = [&root](const QString& relative) {
            const QString path = root.filePath(relative);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        touch(QStringLiteral("a.jpg"));
        // The ending counts in any case, so JPG is found like jpg. Of the three files after it
        // only the video belongs in the result.
        touch(QStringLiteral("Urlaub/b.JPG"));
        touch(QStringLiteral("Urlaub/film.mp4"));
        touch(QStringLiteral("Urlaub/lied.mp3"));
        touch(QStringLiteral("Urlaub/notiz.txt"));
        // Hidden folders, hidden files and node_modules are passed over, even though each holds a
        // name with a picture ending.
        touch(QStringLiteral(".versteckt/c.jpg"));
        touch(QStringLiteral(".d.jpg"));
        touch(QStringLiteral("node_modules/e.jpg"));
        touch(QStringLiteral("Fotos-Mediathek/f.jpg"));
        // Only the library itself is left out, not a folder of the same name elsewhere.
        touch(QStringLiteral("Urlaub/Fotos-Mediathek/g.jpg"));
        // A link to a folder that is walked anyway. Following it would report the same files a
        // second time below Verweis.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("Urlaub")), root.filePath(QStringLiteral("Verweis"))));

        QStringList found = PhotoReading::mediaFiles(root.path());
        // Sorting makes the test independent of the walk's order. Capitals sort before small
        // letters, hence Urlaub before a.jpg and Fotos-Mediathek before b.JPG.
        found.sort();
        QCOMPARE(found, (QStringList{root.filePath(QStringLiteral("Urlaub/Fotos-Mediathek/g.jpg")),
                                      root.filePath(QStringLiteral("Urlaub/b.JPG")),
                                      root.filePath(QStringLiteral("Urlaub/film.mp4")),
                                      root.filePath(QStringLiteral("a.jpg"))}));
        // A folder that does not exist gives an empty list.
        QVERIFY(PhotoReading::mediaFiles(root.filePath(QStringLiteral("fehlt"))).isEmpty());
    }

    void mediaFilesStopsAtTheLimit()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The loop includes maxFiles itself and so makes one file more than allowed. A result of
        // exactly maxFiles can then only come from stopping.
        for (int i = 0; i <= PhotoReading::maxFiles; ++i) {
            QFile file(root.filePath(QStringLiteral("IMG_%1.jpg").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(PhotoReading::mediaFiles(root.path()).size(), PhotoReading::maxFiles);
    }

    // --- Classification ---

    void classify_data()
    {
        using Kind = MediaItem::Kind;
        using Labels = QList<PhotoReading::Label>;
        QTest::addColumn<Labels>("labels");
        QTest::addColumn<int>("characters");
        // The kind travels as an int, which spares a meta type declaration for the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("needsText");
        const auto row = [](const char* name, Labels labels, int characters, Kind kind, bool needsText) {
            QTest::newRow(name) << labels << characters << int(kind) << needsText;
        };
        const auto label = [](const char* identifier, float confidence) {
            return PhotoReading::Label{QString::fromLatin1(identifier), confidence};
        };
        row("nichts", {}, 0, Kind::normal, false);
        // Confidence limits are exclusive: 0.5 stays normal, 0.51 in the next row is a screenshot.
        row("Bildschirmfoto genau 0.5", {label("screenshot", 0.5f)}, 0, Kind::normal, false);
        row("Bildschirmfoto 0.51", {label("screenshot", 0.51f)}, 0, Kind::screenshot, true);
        row("Beleg 0.41", {label("receipt", 0.41f)}, 0, Kind::document, false);
        // 0.4f is slightly larger than the double 0.4, so the limit must be a float too. Compared
        // with a double 0.4, this row would become a document.
        row("Beleg genau 0.4", {label("receipt", 0.4f)}, 0, Kind::normal, false);
        // A document label needs more than 150 characters to set the kind, but asks for the text
        // before that, even with none counted.
        row("Dokument 150 Zeichen", {label("document", 0.6f)}, 150, Kind::normal, true);
        row("Dokument 151 Zeichen", {label("document", 0.6f)}, 151, Kind::document, true);
        row("Dokument 0.41 ohne Text", {label("document", 0.41f)}, 0, Kind::normal, true);
        // Here the character limit is inclusive: 14 are too few, 15 are enough.
        row("Produkt 14 Zeichen", {label("jar", 0.35f)}, 14, Kind::normal, false);
        row("Produkt 15 Zeichen", {label("jar", 0.35f)}, 15, Kind::product, false);
        row("Produkt genau 0.3", {label("jar", 0.3f)}, 15, Kind::normal, false);
        // Food never sets a kind of its own from the label here; beyond 10 characters it only asks
        // for the text.
        row("Essen 11 Zeichen", {label("salad", 0.31f)}, 11, Kind::normal, true);
        row("Essen 10 Zeichen", {label("salad", 0.31f)}, 10, Kind::normal, false);
        row("Essen genau 0.3", {label("salad", 0.3f)}, 11, Kind::normal, false);
        // One label can serve two rules: food makes a product at 15 characters and also asks for
        // the text.
        row("food ist auch Produkt", {label("food", 0.31f)}, 15, Kind::product, true);
        row("41 Zeichen ohne Label", {}, 41, Kind::normal, true);
        // The order of the rules decides, not the confidence: the screenshot at 0.6 beats the
        // receipt at 0.9.
        row("Bildschirmfoto vor Beleg", {label("receipt", 0.9f), label("screenshot", 0.6f)}, 0, Kind::screenshot,
            true);
        // When a label occurs twice, the first one is used. Taking the highest, 0.9, would give a
        // screenshot.
        row("erstes Label zählt", {label("screenshot", 0.3f), label("screenshot", 0.9f)}, 0, Kind::normal, false);
    }

    void classify()
    {
        QFETCH(QList<PhotoReading::Label>, labels);
        QFETCH(int, characters);
        QFETCH(int, kind);
        QFETCH(bool, needsText);
        const PhotoReading::Classification result = PhotoReading::classify(labels, characters);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.needsText, needsText);
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_PhotoRecords)
#include "tst_PhotoRecords.moc"
