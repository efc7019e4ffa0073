#include "core/MediaItem.h"
#include "photosorter/PhotoGroup.h"
#include "support/TestMain.h"

Q_DECLARE_METATYPE(GroupTarget)

namespace {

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
        for (const MediaItem::Kind kind : MediaItem::allKinds)
            QTest::newRow(qPrintable(MediaItem::toText(kind))) << MediaItem::toText(kind) << true;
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
        if (kind)
            QCOMPARE(MediaItem::toText(*kind), text);
    }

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
        QCOMPARE(qHash(item), qHash(before));
        item.kind = MediaItem::Kind::recipe;
        QVERIFY(item != before);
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
        QList<MediaItem> expected;
        for (int index : kept)
            expected.append(items.at(index));
        QCOMPARE(group.included(), expected);
    }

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
        if (equal)
            QCOMPARE(qHash(left), qHash(right));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_PhotoRecords)
#include "tst_PhotoRecords.moc"
