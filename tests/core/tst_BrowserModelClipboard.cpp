/*
 * Exercises cut, copy, paste, duplicate and drop of a browser model on real folders. Requests
 * become jobs that run one after another, so the tests start an action, wait with pasteSettled
 * until neither a job nor a queued request is left, and then compare the folders. Pictures dropped
 * as data take another path, and there the tests wait for the busy message to go. The clipboard is
 * shared by the whole process and is therefore cleared before each test. Cases that need a mount,
 * user xattrs or an unprivileged user skip themselves where these are not available.
 */
#include "core/BrowserModel.h"
#include "core/TransferJob.h"
#include "platform/Clipboard.h"
#include "platform/Paths.h"
#include "platform/SystemError.h"
#include "platform/TagAttribute.h"
#include "support/TestMain.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

using TestSupport::exists;
using TestSupport::readFile;

// Upper limit for a wait, in milliseconds. The waits end as soon as their condition holds, so only
// a failing run uses it up.
constexpr int kPasteWait = TestSupport::kPatience;

using TestSupport::realFolder;

// Unlike a plain listing, this one includes hidden entries, so a leftover dot file would also make
// a comparison fail.
QStringList listedNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Looks at the queue as well as the job, so the wait does not end while a request is still waiting
// its turn. It returns false on timeout, and true at once if nothing was started, so callers must
// still check the outcome on disk.
bool pasteSettled(const BrowserModel& model)
{
    return QTest::qWaitFor([&model] { return !model.job() && model.queuedTransfers().isEmpty(); }, kPasteWait);
}

// The titles of the jobs a pane publishes, in order.
struct PasteJobLog {
    QStringList titles;

    // Must be connected before the action under test, or the first title is missed. A change that
    // leaves the pane without a job adds nothing. The lambda holds a pointer to this log, so the
    // log must stay where it is while signals arrive.
    explicit PasteJobLog(BrowserModel& model)
    {
        QObject::connect(&model, &BrowserModel::jobChanged, &model, [this, &model] {
            if (model.job())
                titles.append(model.job()->title());
        });
    }
};

// The caller owns the result. QClipboard::setMimeData takes it over; for a drop the caller has to
// delete it, which the tests leave to a unique_ptr.
QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

class tst_BrowserModelClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each of its data rows, so a cut left by one
    // case cannot be pasted in the next.
    void init()
    {
        Clipboard::shared().clear();
    }

    // Cut in one pane, paste in another: moved, and a second paste finds nothing.
    void cutAndPasteMovesOnce()
    {
        const QString from = realFolder(QStringLiteral("von"));
        const QString to = realFolder(QStringLiteral("nach"));
        const QString file = TestSupport::writeFile(from + QStringLiteral("/Brief.txt"), "b");
        BrowserModel source(from);
        BrowserModel target(to);
        source.setSelection({file});
        source.cutSelection();
        QVERIFY(target.canPaste());
        // A cut also offers the path as plain text, for programs that take no files.
        QCOMPARE(QGuiApplication::clipboard()->text(), file);

        target.paste();
        QVERIFY(pasteSettled(target));
        QVERIFY(!exists(file));
        QCOMPARE(readFile(to + QStringLiteral("/Brief.txt")), QByteArray("b"));
        QVERIFY(!target.canPaste());

        // The second paste must not even start: no job and no queued request right after the call,
        // without any waiting.
        target.paste();
        QVERIFY(!target.job());
        QVERIFY(target.queuedTransfers().isEmpty());
    }

    void pasteAfterLaterWrites_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("moves");
        QTest::newRow("nichts danach") << QString() << true;
        // Cutting an empty list must leave the earlier cut in force, so this row still moves
        // a.txt.
        QTest::newRow("leeres Ausschneiden danach") << QStringLiteral("leer") << true;
        QTest::newRow("Kopieren danach") << QStringLiteral("kopieren") << false;
        QTest::newRow("fremdes Programm kopiert danach") << QStringLiteral("fremd") << false;
    }

    // A paste moves only while the clipboard still holds our own cut.
    void pasteAfterLaterWrites()
    {
        QFETCH(QString, after);
        QFETCH(bool, moves);
        const QString from = realFolder(QStringLiteral("von"));
        const QString to = realFolder(QStringLiteral("nach"));
        const QString cutFile = TestSupport::writeFile(from + QStringLiteral("/a.txt"), "a");
        const QString other = TestSupport::writeFile(from + QStringLiteral("/b.txt"), "b");
        BrowserModel model(to);
        model.cut({cutFile});
        // Tracks which file the paste is expected to bring: the cut one, unless a later write to
        // the clipboard replaced it with b.txt.
        QString pasted = cutFile;
        if (after == u"leer") {
            model.cut({});
        } else if (after == u"kopieren") {
            model.copy({other});
            pasted = other;
        } else if (after == u"fremd") {
            // Another program puts files there itself.
            QGuiApplication::clipboard()->setMimeData(filesData({other}));
            pasted = other;
        }
        model.paste();
        QVERIFY(pasteSettled(model));
        QVERIFY(exists(to + u'/' + Paths::fileName(pasted)));
        // Gone from the source after a move, still there after a copy. With "Kopieren danach" the
        // pasted file is b.txt and moves is false, so b.txt must still lie in the source folder.
        QCOMPARE(exists(pasted), !moves);
        // If another file took the clipboard over, the cut one must not have been touched. When
        // the cut file itself was pasted, the line above has already checked it.
        QVERIFY(exists(cutFile) || pasted == cutFile);
    }

    void pasteIntoAnotherFolder()
    {
        const QString from = realFolder(QStringLiteral("von"));
        const QString to = realFolder(QStringLiteral("nach"));
        const QString file = TestSupport::writeFile(from + QStringLiteral("/a.txt"), "a");
        BrowserModel model(from);
        model.copy({file});
        // The pane shows the source folder; the argument sends the paste elsewhere, so the target
        // need not be the folder on display.
        model.paste(to);
        QVERIFY(pasteSettled(model));
        QVERIFY(exists(file));
        QVERIFY(exists(to + QStringLiteral("/a.txt")));
    }

    // Text alone, web links and an empty clipboard give nothing to paste.
    void nothingToPaste()
    {
        const QString folder = realFolder();
        BrowserModel model(folder);
        QVERIFY(!model.canPaste());
        model.copyPathOfSelection();
        QVERIFY(!model.canPaste());
        // Not deleted here, because the clipboard takes ownership in setMimeData.
        auto* web = new QMimeData;
        web->setUrls({QUrl(QStringLiteral("https://example.org/bild.jpg"))});
        QGuiApplication::clipboard()->setMimeData(web);
        QVERIFY(!model.canPaste());
        // Called although canPaste is false: paste itself has to cope with a clipboard that holds
        // no local files.
        model.paste();
        QVERIFY(!model.job());
        QCOMPARE(listedNames(folder), QStringList());
    }

    void duplicateGivesAFreeName()
    {
        const QString folder = realFolder();
        const QString file = TestSupport::writeFile(folder + QStringLiteral("/Brief.txt"), "b");
        BrowserModel model(folder);
        model.setSelection({file});
        model.duplicateSelection();
        QVERIFY(pasteSettled(model));
        // The copy comes first in the sorted list because a space sorts before a dot: "Brief
        // (2).txt" before "Brief.txt".
        QCOMPARE(listedNames(folder), (QStringList{QStringLiteral("Brief (2).txt"), QStringLiteral("Brief.txt")}));
        QCOMPARE(readFile(folder + QStringLiteral("/Brief (2).txt")), QByteArray("b"));
    }

    // A duplicate lies beside its original, also where the pane shows items of other
    // folders: a search hit from a subfolder, a file of a tag view.
    void duplicateLiesBesideItsOriginal_data()
    {
        QTest::addColumn<bool>("tagView");
        QTest::newRow("Suchtreffer") << false;
        QTest::newRow("Markierung") << true;
    }

    void duplicateLiesBesideItsOriginal()
    {
        QFETCH(bool, tagView);
        const QString root = realFolder(QStringLiteral("duplikat"));
        const QString bill = TestSupport::writeFile(root + QStringLiteral("/Downloads/Rechnung Elektro Meier.pdf"), "r");
        const QString photo = TestSupport::writeFile(root + QStringLiteral("/Bilder/Familie/Rechnung Oma.jpg"), "f");
        // Tags are stored in the files' extended attributes, so this row depends on the file
        // system of the temporary folder. The search row needs no such support.
        if (tagView) {
            if (!TestSupport::supportsUserXattrs(root))
                QSKIP("the file system of the temporary folder keeps no user xattrs (tags cannot be stored)");
            for (const QString& file : {bill, photo})
                QVERIFY(TagAttribute::write(file, {QStringLiteral("Rot")}).ok());
        }
        BrowserModel model(root);
        if (tagView)
            model.showTag(QStringLiteral("Rot"));
        else
            model.setSearchText(QStringLiteral("Rechnung"));
        // Both views fill while the event loop runs, so the items may only be read once searching
        // has ended.
        QTRY_VERIFY(!model.searching());
        // A set, because the order in which the hits are found does not matter.
        QSet<QString> shown;
        for (const FileItem& item : model.items())
            shown.insert(item.url());
        QCOMPARE(shown, (QSet<QString>{bill, photo}));
        model.setSelection(shown);
        model.duplicateSelection();
        QVERIFY(pasteSettled(model));
        // The pane's own folder must gain nothing: each copy belongs in the subfolder of its
        // original, not in the root that was searched.
        QCOMPARE(listedNames(root), (QStringList{QStringLiteral("Bilder"), QStringLiteral("Downloads")}));
        QCOMPARE(listedNames(root + QStringLiteral("/Downloads")),
                 (QStringList{QStringLiteral("Rechnung Elektro Meier (2).pdf"), QStringLiteral("Rechnung Elektro Meier.pdf")}));
        QCOMPARE(listedNames(root + QStringLiteral("/Bilder/Familie")),
                 (QStringList{QStringLiteral("Rechnung Oma (2).jpg"), QStringLiteral("Rechnung Oma.jpg")}));
        QCOMPARE(readFile(root + QStringLiteral("/Downloads/Rechnung Elektro Meier (2).pdf")), QByteArray("r"));
        QVERIFY(!model.errorMessage());
    }

    void sameVolume()
    {
        const QString a = TestSupport::writeFile(realFolder() + QStringLiteral("/a"));
        const QString b = realFolder();
        QVERIFY(BrowserModel::sameVolume(a, b));
        QVERIFY(!BrowserModel::sameVolume(a, b + QStringLiteral("/fehlt")));
        // A path that does not exist is on no volume, so it does not even match itself.
        QVERIFY(!BrowserModel::sameVolume(b + QStringLiteral("/fehlt"), b + QStringLiteral("/fehlt")));
    }

    void dropOnTheSameVolume_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("moves");
        // Source and target lie on one volume, where a drop moves by default. Ctrl turns it into a
        // copy; Shift keeps the move.
        QTest::newRow("ohne Taste") << Qt::KeyboardModifiers() << true;
        QTest::newRow("mit Strg") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("mit Umschalt") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    }

    void dropOnTheSameVolume()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, moves);
        const QString from = realFolder(QStringLiteral("von"));
        const QString to = realFolder(QStringLiteral("nach"));
        const QString file = TestSupport::writeFile(from + QStringLiteral("/a.txt"), "a");
        BrowserModel model(to);
        const std::unique_ptr<QMimeData> data(filesData({file}));
        // The return value says whether the drop was taken. The transfer itself runs later, hence
        // the wait below.
        QVERIFY(model.handleDrop(data.get(), to, modifiers));
        QVERIFY(pasteSettled(model));
        QVERIFY(exists(to + QStringLiteral("/a.txt")));
        QCOMPARE(exists(file), !moves);
    }

    // Files from this volume move, files from another one are copied: first one move
    // request, then one copy request, which waits in the queue.
    void mixedDropMakesAMoveThenACopy()
    {
        // A small tmpfs serves as the second volume. Where it cannot be mounted, the test is
        // skipped with the reason given.
        TestSupport::ScratchMount stick(QStringLiteral("tmpfs"), QStringLiteral("size=4m"));
        if (!stick.isMounted())
            QSKIP(qPrintable(stick.reason()));
        const QString from = realFolder(QStringLiteral("von"));
        const QString to = realFolder(QStringLiteral("nach"));
        const QString near1 = TestSupport::writeFile(from + QStringLiteral("/nah1.txt"), "1");
        const QString far = TestSupport::writeFile(stick.path() + QStringLiteral("/fern.txt"), "2");
        const QString near2 = TestSupport::writeFile(from + QStringLiteral("/nah2.txt"), "3");
        BrowserModel model(to);
        PasteJobLog log(model);
        const std::unique_ptr<QMimeData> data(filesData({near1, far, near2}));
        QVERIFY(model.handleDrop(data.get(), to, {}));
        // Checked right after the drop, before the event loop runs again: the move has already
        // left the queue to become the job, and only the copy of the far file waits.
        QCOMPARE(model.queuedTransfers(),
                 QList<BrowserModel::TransferRequest>({{{far}, to, false}}));
        QVERIFY(pasteSettled(model));
        const QString into = QStringLiteral(" nach „") + Paths::fileName(to) + u"“";
        // The three files were dropped as near, far, near, yet they are grouped by volume and not
        // by position: one move of 2 items, then one copy of 1.
        QCOMPARE(log.titles, (QStringList{QStringLiteral("Verschiebe 2 Elemente") + into,
                                          QStringLiteral("Kopiere 1 Element") + into}));
        QVERIFY(!exists(near1));
        QVERIFY(!exists(near2));
        QVERIFY(exists(far));
        QCOMPARE(listedNames(to), (QStringList{QStringLiteral("fern.txt"), QStringLiteral("nah1.txt"),
                                           QStringLiteral("nah2.txt")}));
    }

    // Text and links to web pages are not taken: nothing is fetched or changed.
    void dropWithoutFilesIsRefused()
    {
        const QString folder = realFolder();
        BrowserModel model(folder);
        QMimeData text;
        text.setText(QStringLiteral("nur Text"));
        // False tells the caller that the drop was not accepted. A link to a web page is a URL as
        // well, so having URLs is not enough; they must be local files.
        QVERIFY(!model.handleDrop(&text, folder, {}));
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/bild.jpg"))});
        QVERIFY(!model.handleDrop(&web, folder, {}));
        QVERIFY(!model.busyMessage());
        QVERIFY(!model.job());
        QCOMPARE(listedNames(folder), QStringList());
    }

    void pictureWithoutAFile_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("intoSubfolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vorgeschlagener Name") << QStringLiteral("Urlaub") << QStringList{} << false
                                              << QStringLiteral("Urlaub.heic");
        QTest::newRow("Name vergeben") << QStringLiteral("Urlaub") << QStringList{QStringLiteral("Urlaub.heic")}
                                       << false << QStringLiteral("Urlaub (2).heic");
        // Without a suggestion the name falls back to "Bild", and the extension follows from the
        // type image/heic.
        QTest::newRow("ohne Vorschlag") << QString() << QStringList{} << false << QStringLiteral("Bild.heic");
        // Only the last part of a suggested path may count, so the file cannot land outside the
        // drop folder. Its extension already fits, regardless of case, so the result is
        // "Urlaub.HEIC" and not "Urlaub.HEIC.heic".
        QTest::newRow("Vorschlag mit Pfad") << QStringLiteral("../../etc/Urlaub.HEIC") << QStringList{} << false
                                            << QStringLiteral("Urlaub.HEIC");
        // ".." has no usable file name in it and is treated like a missing suggestion.
        QTest::newRow("Vorschlag zwei Punkte") << QStringLiteral("..") << QStringList{} << false
                                               << QStringLiteral("Bild.heic");
        QTest::newRow("in einen Unterordner") << QStringLiteral("Urlaub") << QStringList{} << true
                                              << QStringLiteral("Urlaub.heic");
    }

    // A picture handed over as data is written to a temporary file and copied in
    // under a free name, selected while the pane shows the drop folder.
    void pictureWithoutAFile()
    {
        QFETCH(QString, suggested);
        QFETCH(QStringList, existing);
        QFETCH(bool, intoSubfolder);
        QFETCH(QString, expected);
        const QString folder = realFolder();
        TestSupport::makeTree(folder, existing + QStringList{QStringLiteral("Unter/")});
        const QString into = intoSubfolder ? folder + QStringLiteral("/Unter") : folder;
        BrowserModel model(folder);
        const QString before = folder + QStringLiteral("/vorher");
        model.setSelection({before});
        QMimeData data;
        data.setData(QStringLiteral("image/heic"), QByteArray("heic-daten"));
        // Left out altogether when empty, so the row without a suggestion offers no such format
        // instead of an empty one.
        if (!suggested.isEmpty())
            data.setData(QStringLiteral("application/x-kde-suggestedfilename"), suggested.toUtf8());
        QSignalSpy busy(&model, &BrowserModel::busyMessageChanged);
        QVERIFY(model.handleDrop(&data, into, {}));
        // The message must be there as soon as handleDrop returns; the wait below would otherwise
        // pass before the work had begun.
        QCOMPARE(model.busyMessage(), std::optional<QString>(QStringLiteral("Übernehme aus Fotos …")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.busyMessage(), kPasteWait);
        QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
        const QString dest = into + u'/' + expected;
        QCOMPARE(readFile(dest), QByteArray("heic-daten"));
        // Selected only where the pane can show it: a picture dropped into the subfolder must not
        // end up in the selection.
        QCOMPARE(model.selection().contains(dest), !intoSubfolder);
    }

    void pictureThatCannotBeTakenSaysWhy_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("error");
        QTest::newRow("Zwischenordner auf vollem Laufwerk") << QStringLiteral("voll") << ENOSPC;
        QTest::newRow("Zwischenordner auf schreibgeschütztem Laufwerk") << QStringLiteral("nur lesen") << EROFS;
        QTest::newRow("Zwischenordner ohne Schreibrecht") << QStringLiteral("ohne Recht") << EACCES;
        QTest::newRow("Ziel ohne Schreibrecht") << QStringLiteral("Ziel ohne Recht") << EACCES;
    }

    // The message names the real cause of a failed write, not always a full disk.
    void pictureThatCannotBeTakenSaysWhy()
    {
        QFETCH(QString, where);
        QFETCH(int, error);
        const QString folder = realFolder();
        // Each row spoils one of two places: the drop folder, or the temporary folder the picture
        // goes through first. An empty temp means the usual temporary folder stays in use.
        QString into = folder;
        QString temp;
        std::unique_ptr<TestSupport::ScratchMount> mount;
        if (where == u"voll" || where == u"nur lesen") {
            // The picture below has 256 KiB and this volume only 64, so writing fails with ENOSPC.
            // The other mount is empty and read-only, which gives EROFS.
            mount = where == u"voll"
                ? std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QStringLiteral("size=64k"))
                : std::make_unique<TestSupport::ScratchMount>(QStringLiteral("tmpfs"), QString(), MS_RDONLY);
            if (!mount->isMounted())
                QSKIP(qPrintable(mount->reason()));
            temp = mount->path();
        } else {
            // The permission bits do not hold root back, so the expected EACCES would not come.
            if (::geteuid() == 0)
                QSKIP("root may write into any folder");
            const QString locked = realFolder(QStringLiteral("gesperrt"));
            // Read and execute remain, so the folder can still be listed at the end; only creating
            // entries in it fails.
            QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
            (where == u"ohne Recht" ? temp : into) = locked;
        }
        const QByteArray tempBefore = qgetenv("TMPDIR");
        // Qt takes the temporary folder from TMPDIR on Unix, so this redirects the intermediate
        // file to the prepared place.
        if (!temp.isEmpty())
            qputenv("TMPDIR", Paths::encode(temp));
        // A failing check returns early from the function, so the old value is put back by a
        // guard. It is declared after the mount and therefore runs before the volume goes away.
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tempBefore); });

        BrowserModel model(folder);
        QMimeData data;
        data.setData(QStringLiteral("image/heic"), QByteArray(256 * 1024, 'x'));
        QVERIFY(model.handleDrop(&data, into, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!model.busyMessage(), kPasteWait);
        // The text must match the errno of the failed step exactly, so a general message would not
        // pass.
        QCOMPARE(model.errorMessage(), std::optional(SystemError::text(error)));
        QCOMPARE(listedNames(into), QStringList());
        if (!temp.isEmpty() && where != u"ohne Recht")
            QCOMPARE(listedNames(temp), QStringList()); // the temporary file went as well
    }

    // A picture the source holds only in memory arrives as a PNG file.
    void pictureFromMemory()
    {
        const QString folder = realFolder();
        BrowserModel model(folder);
        // Width and height differ, so a picture with swapped sides would not pass.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QMimeData data;
        data.setImageData(image);
        QVERIFY(model.handleDrop(&data, folder, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!model.busyMessage(), kPasteWait);
        // Reading the file back shows that it is a valid image. A missing or broken one gives a
        // null QImage of size 0 x 0, and the comparison fails.
        const QImage copied(folder + QStringLiteral("/Bild.png"));
        QCOMPARE(copied.size(), QSize(4, 3));
    }
};

// The clipboard needs a QGuiApplication, so a main without GUI would not do here.
ORVALIS_TEST_GUI_MAIN(tst_BrowserModelClipboard)
#include "tst_BrowserModelClipboard.moc"
