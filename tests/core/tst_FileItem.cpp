/*
 * Checks how entries on disk become FileItem values: name, path, size, time, kind, tags, and the
 * handling of links. Five of the tests build a folder with TestSupport, read it through
 * FileItem::read or FileItem::list and compare the fields, while the path and view mode tests work
 * purely in memory. The tests share no members, so each can run alone. Items are snapshots: a
 * change on disk shows up only after another read.
 */
#include "core/FileItem.h"
#include "platform/TagAttribute.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>

// Qt Test runs the private slots as tests. A slot whose name ends in _data is no test itself: it
// fills the table from which the slot of the same name without the suffix is run once per row.
class tst_FileItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheEightFacts()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::writeFile(root + QStringLiteral("/Brief.pdf"), QByteArray(1500, 'x'));
        TestSupport::writeFile(root + QStringLiteral("/.versteckt"), "a");
        TestSupport::writeFile(root + QStringLiteral("/leer"));
        QDir().mkpath(root + QStringLiteral("/Ordner.app"));
        // The time ends in 123 ms on purpose: a reading cut to whole seconds would give
        // 1700000000000 and fail the comparison below.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        // Set after the contents are written, because writing would itself move the modification
        // time.
        QVERIFY(TestSupport::setModified(root + QStringLiteral("/Brief.pdf"), when));

        const auto pdf = FileItem::read(root + QStringLiteral("/Brief.pdf"));
        QVERIFY(pdf);
        QCOMPARE(pdf->name, QStringLiteral("Brief.pdf"));
        QCOMPARE(pdf->id(), root + QStringLiteral("/Brief.pdf"));
        QVERIFY(!pdf->isFolder);
        QCOMPARE(pdf->size, 1500);
        // The text rounds where size and sizeSort() keep the exact count. 1500 bytes must show as
        // 2 KB; dividing by 1024 and rounding to the nearest would give 1 KB.
        QCOMPARE(pdf->sizeText(), QStringLiteral("2 KB"));
        QCOMPARE(pdf->sizeSort(), 1500);
        QCOMPARE(pdf->modified, when); // sub-second precision kept
        QCOMPARE(pdf->kind, QStringLiteral("PDF-Dokument"));

        // Bundles do not exist here: every directory is a folder.
        const auto folder = FileItem::read(root + QStringLiteral("/Ordner.app"));
        QVERIFY(folder && folder->isFolder);
        QCOMPARE(folder->sizeText(), QString());
        // Folders have no size to show, but still need a sort key: -1 puts them below an empty
        // file, whose key is 0.
        QCOMPARE(folder->sizeSort(), -1);
        QCOMPARE(folder->kind, QStringLiteral("Ordner"));

        const auto hidden = FileItem::read(root + QStringLiteral("/.versteckt"));
        QVERIFY(hidden && hidden->isHidden);
        const auto empty = FileItem::read(root + QStringLiteral("/leer"));
        QCOMPARE(empty->sizeSort(), 0);
        QCOMPARE(empty->kind, QStringLiteral("Datei"));

        // A missing path gives no item at all, so callers must test the result before using it.
        QVERIFY(!FileItem::read(root + QStringLiteral("/gibt-es-nicht")));
    }

    void listSkipsDotsAndShowsLinks()
    {
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("a.txt"), QStringLiteral("Unterordner/"), QStringLiteral("Unterordner/b.txt")});
        // QFile::link takes the target first and the new link second. Verweis leads to a real
        // folder, kaputt to a path that is never created.
        QVERIFY(QFile::link(root + QStringLiteral("/Unterordner"), root + QStringLiteral("/Verweis")));
        QVERIFY(QFile::link(root + QStringLiteral("/fehlt"), root + QStringLiteral("/kaputt")));
        Expected<QList<FileItem>> listed = FileItem::list(root);
        QVERIFY(listed.ok());
        QList<FileItem> items = *listed;
        // The test assumes no order from list(). QString compares by code unit, so capitals come
        // first: Unterordner, Verweis, a.txt, kaputt. The indexes used below depend on this order.
        std::sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
        // Four entries means that "." and ".." are left out and that Unterordner/b.txt is not
        // reached: list() stays on one level.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0).name, QStringLiteral("Unterordner"));
        QCOMPARE(items.at(0).url(), root + QStringLiteral("/Unterordner"));
        QCOMPARE(items.at(1).name, QStringLiteral("Verweis"));
        QVERIFY(items.at(1).isFolder); // a link to a folder opens like the folder
        QCOMPARE(items.at(3).name, QStringLiteral("kaputt"));
        QVERIFY(!items.at(3).isFolder); // a dangling link is still listed

        // Read as links, as du counts them: never a folder, the link's own bytes.
        listed = FileItem::list(root, FileItem::Hidden::include, FileItem::Links::asLinks);
        QVERIFY(listed.ok());
        items = *listed;
        std::sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
        QCOMPARE(items.size(), 4);
        QVERIFY(items.at(0).isFolder);
        QCOMPARE(items.at(0).kind, QStringLiteral("Ordner"));
        // After sorting, 1 is Verweis and 3 is kaputt. Read as links, the dangling one does not
        // count as unresolved either, since its target plays no part.
        for (const int link : {1, 3}) {
            QVERIFY(!items.at(link).isFolder);
            QVERIFY(!items.at(link).unresolved);
            QCOMPARE(items.at(link).kind, FileItem::linkKind());
        }
        // The size of a symbolic link is the length of the target path stored in it, in bytes and
        // not in characters, hence the conversion to UTF-8 before counting.
        QCOMPARE(items.at(1).size, qint64((root + QStringLiteral("/Unterordner")).toUtf8().size()));
        QCOMPARE(items.at(3).size, qint64((root + QStringLiteral("/fehlt")).toUtf8().size()));

        // The system's error number is passed on, so a caller can tell a missing folder from an
        // empty one, which would be a success with no items.
        QCOMPARE(FileItem::list(root + QStringLiteral("/fehlt")).errorCode(), ENOENT);
    }

    void listedTagsAreTheEntriesOwn()
    {
        // Tags are read relative to the listed folder, each entry's own: a link shows
        // none of its target's.
        const QString root = TestSupport::makeFolder();
        if (!TestSupport::supportsUserXattrs(root))
            QSKIP("the file system of the temporary folder keeps no user xattrs");
        TestSupport::makeTree(root, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("Ordner/")});
        QVERIFY(TagAttribute::write(root + QStringLiteral("/a.txt"), {QStringLiteral("Rot")}).ok());
        QVERIFY(TagAttribute::write(root + QStringLiteral("/Ordner"), {QStringLiteral("Blau"), QStringLiteral("Grün")}).ok());
        // The link points at a file tagged Rot, so reading the attribute through the link would
        // show up as a wrong tag on Verweis.
        QVERIFY(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/Verweis")));
        Expected<QList<FileItem>> listed = FileItem::list(root);
        QVERIFY(listed.ok());
        QHash<QString, QStringList> tags;
        for (const FileItem& item : std::as_const(*listed))
            tags.insert(item.name, item.tags);
        // The count is needed because value() also returns an empty list for a name that is
        // absent: the isEmpty() checks below would pass even if b.txt or Verweis had not been
        // listed.
        QCOMPARE(tags.size(), 4);
        QCOMPARE(tags.value(QStringLiteral("a.txt")), QStringList{QStringLiteral("Rot")});
        QCOMPARE(tags.value(QStringLiteral("Ordner")), (QStringList{QStringLiteral("Blau"), QStringLiteral("Grün")}));
        QVERIFY(tags.value(QStringLiteral("b.txt")).isEmpty());
        QVERIFY(tags.value(QStringLiteral("Verweis")).isEmpty());
    }

    void tagsAndEquality()
    {
        const QString root = TestSupport::makeFolder();
        if (!TestSupport::supportsUserXattrs(root))
            QSKIP("the file system of the temporary folder keeps no user xattrs");
        const QString path = TestSupport::writeFile(root + QStringLiteral("/Foto.JPG"), "jpg");
        const auto before = FileItem::read(path);
        QVERIFY(before && before->tags.isEmpty());
        QVERIFY(TagAttribute::write(path, {QStringLiteral("Rot"), QStringLiteral("Projekt Ä")}).ok());
        const auto after = FileItem::read(path);
        QCOMPARE(after->tags, QStringList({QStringLiteral("Rot"), QStringLiteral("Projekt Ä")}));
        // The path alone makes the identity, so it survives a change of tags, while equality also
        // covers the tags. A view can thus recognise the same entry and still notice that it
        // changed.
        QCOMPARE(after->id(), before->id());
        QVERIFY(*after != *before);
        // Unequal values may share a hash in general. Here the tags have to enter it: a hash over
        // the path alone would be the same for both.
        QVERIFY(qHash(*after) != qHash(*before));
        QCOMPARE(*FileItem::read(path), *after);
        // Two separate reads of an unchanged file must agree in value and in hash, or the items
        // could not serve as keys in a QHash or QSet.
        QCOMPARE(qHash(*FileItem::read(path)), qHash(*after));
    }

    void pathsFromFolderAndName_data()
    {
        // The rows vary what stands before the name: a folder, only the root, a doubled slash,
        // nothing. The path must come back from url() exactly as given, so the doubled slash is
        // not tidied away.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("Datei") << QStringLiteral("/ordner/Brief.pdf") << QStringLiteral("Brief.pdf");
        QTest::newRow("unter der Wurzel") << QStringLiteral("/Brief.pdf") << QStringLiteral("Brief.pdf");
        QTest::newRow("doppelter Schrägstrich") << QStringLiteral("/ordner//Brief.pdf") << QStringLiteral("Brief.pdf");
        QTest::newRow("ohne Ordner") << QStringLiteral("Brief.pdf") << QStringLiteral("Brief.pdf");
    }

    void pathsFromFolderAndName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        FileItem item;
        item.setUrl(path);
        QCOMPARE(item.name, name);
        QCOMPARE(item.url(), path);
        QCOMPARE(item.fileName(), name);
        QVERIFY(item.hasUrl(path));
        // One path is longer by a character, the other has the same length with one letter
        // changed, so neither a prefix match nor a comparison of lengths would pass both checks.
        QVERIFY(!item.hasUrl(QString(path + u'x')));
        QVERIFY(!item.hasUrl(QString(path).replace(QStringLiteral("Brief"), QStringLiteral("Brieg"))));

        // Shown under another name, the entry keeps its path and its file name.
        FileItem shown = item;
        shown.showAs(QStringLiteral("Rechner"));
        QCOMPARE(shown.name, QStringLiteral("Rechner"));
        QCOMPARE(shown.url(), path);
        QCOMPARE(shown.fileName(), name);
        QVERIFY(shown.hasUrl(path));
        QVERIFY(shown.sameUrl(item) && item.sameUrl(shown));
        // sameUrl() ignores the name shown, but equality does not: two items for one path differ
        // when they are displayed differently.
        QVERIFY(shown != item);

        FileItem other;
        other.setUrl(path + QStringLiteral(".bak"));
        // The path of item is a prefix of this one, which must not be enough to count as the same.
        QVERIFY(!other.sameUrl(item));
        QCOMPARE(FileItem::fileNameOf(path), name);
    }

    void listedNamesAreTheirOwn()
    {
        // Names read together share memory: changing one leaves the others as they were.
        const QString root = TestSupport::makeFolder();
        TestSupport::makeTree(root, {QStringLiteral("eins.txt"), QStringLiteral("zwei.txt"), QStringLiteral("Ä drei")});
        QList<FileItem> items = *FileItem::list(root);
        std::sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) { return a.name < b.name; });
        QCOMPARE(items.size(), 3);
        // Both names grow here. If an append wrote on into the shared memory, it would run over
        // the name that follows, which the checks on the untouched third item would reveal.
        items[0].name.append(QStringLiteral("-neu"));
        items[1].name.append(u'x');
        QCOMPARE(items.at(0).name, QStringLiteral("eins.txt-neu"));
        QCOMPARE(items.at(1).name, QStringLiteral("zwei.txtx"));
        QCOMPARE(items.at(2).name, QStringLiteral("Ä drei"));
        QCOMPARE(items.at(2).url(), root + QStringLiteral("/Ä drei"));
        // "Ä drei" has six UTF-16 units, so index 6 is the first position after the text.
        QCOMPARE(items.at(2).name.size(), qsizetype(6));
        QVERIFY(items.at(2).name.utf16()[6] == 0); // still ended by its zero

        // The root folder is shown as "/".
        const auto top = FileItem::read(QStringLiteral("/"));
        QVERIFY(top && top->isFolder);
        QCOMPARE(top->name, QStringLiteral("/"));
        QCOMPARE(top->url(), QStringLiteral("/"));
    }

    void viewModeTexts()
    {
        QCOMPARE(ViewModes::fromText(QStringLiteral("icons")), std::optional<ViewMode>(ViewMode::icons));
        // The text must match exactly: the capital D already makes it unknown, and unknown text
        // gives no value instead of a default mode.
        QCOMPARE(ViewModes::fromText(QStringLiteral("Details")), std::nullopt);
        QCOMPARE(ViewModes::toText(ViewMode::details), QStringLiteral("details"));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_FileItem)
#include "tst_FileItem.moc"
