#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QStringList kFolders{QStringLiteral("Projekte")};
const QStringList kFiles{QStringLiteral("Bericht.txt"), QStringLiteral("Notizen.txt")};

std::optional<FileItem> itemAt(const BrowserModel& model, const QString& url)
{
    const QList<FileItem>& items = model.items();
    const auto found = std::find_if(items.cbegin(), items.cend(), [&url](const FileItem& item) { return item.url() == url; });
    return found == items.cend() ? std::nullopt : std::optional<FileItem>(*found);
}

// True once the pane shows its folder's listing with at least that many entries.
bool listed(const BrowserModel& model, qsizetype entries)
{
    return QTest::qWaitFor([&] { return !model.loading() && model.items().size() >= entries; }, TestSupport::kPatience);
}

} // namespace

// A share whose server stopped answering, reached in every way a user reaches one: the
// window's thread asks it nothing; what it has to ask waits on a worker, and the pane
// says that it waits.
class tst_StoppedShare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { Volumes::refresh(); }
    void cleanup() { Volumes::refresh(); }

    // The folder that holds the share's mount point lists it on a worker: listing an
    // entry asks what it is, and the mount point's answer comes from the share.
    void goingUpToTheFolderHoldingTheShare()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        auto model = std::make_unique<BrowserModel>(share.path());
        QVERIFY(listed(*model, 3));
        share.stopAnswering();

        model->goUp();
        QCOMPARE(model->current(), Paths::parent(share.path()));
        QVERIFY(model->loading());
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // A share mounted in the home folder (~/NAS): going home, and the home read anew
    // after a change there, list the home on a worker.
    void aHomeHoldingAShare_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("nach Hause gehen") << false;
        QTest::newRow("nach einer Änderung neu gelesen") << true;
    }
    void aHomeHoldingAShare()
    {
        QFETCH(bool, shownBefore);
        const QString home = KnownFolders::home();
        TestSupport::StoppingShare share(kFolders, kFiles, Paths::appending(home, QStringLiteral("NAS")));
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString elsewhere = TestSupport::makeFolder(QStringLiteral("anderswo"));
        TestSupport::writeFile(Paths::appending(elsewhere, QStringLiteral("Liste.txt")), "x");
        auto model = std::make_unique<BrowserModel>(shownBefore ? home : elsewhere);
        QVERIFY(listed(*model, 1));
        QVERIFY(itemAt(*model, share.path()) || !shownBefore);
        share.stopAnswering();

        if (shownBefore) {
            // The folder watcher hears of the new file and reads the home again.
            TestSupport::writeFile(Paths::appending(home, QStringLiteral("Neu.txt")), "neu");
            QTRY_VERIFY(model->loading());
        } else {
            model->navigate(home);
            QCOMPARE(model->current(), home);
            QVERIFY(model->loading());
        }
        QCOMPARE(share.askedByWindow(), QStringList());
        QFile::remove(Paths::appending(home, QStringLiteral("Neu.txt")));
    }

    // A link in a local folder that leads into the share: the folder holding it is
    // listed on a worker, and opening the link enters the share without asking it.
    void aLinkIntoTheShare()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString folder = TestSupport::makeFolder(QStringLiteral("Verweise"));
        const QString link = Paths::appending(folder, QStringLiteral("Projekte"));
        QVERIFY(::symlink(Paths::encode(Paths::appending(share.path(), QStringLiteral("Projekte"))).constData(),
                          Paths::encode(link).constData()) == 0);
        QVERIFY(Volumes::mayHang(link));
        QVERIFY(!Volumes::mayHangAsWritten(link));
        auto model = std::make_unique<BrowserModel>(folder);
        QVERIFY(listed(*model, 1));
        const std::optional<FileItem> item = itemAt(*model, link);
        QVERIFY(item);
        QVERIFY(item->isFolder);
        share.stopAnswering();

        model->reload();
        QVERIFY(model->loading());
        model->open(*item);
        QCOMPARE(model->current(), link);
        QVERIFY(model->loading());
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // Dropping, renaming (F2), a new folder and the Trash (Entf) on the share: each
    // waits on a worker, with the pane's waiting text meanwhile.
    void fileOperationsWaitOnAWorker_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Ablegen in einem lokalen Ordner") << QStringLiteral("drop");
        QTest::newRow("Umbenennen (F2)") << QStringLiteral("rename");
        QTest::newRow("Neuer Ordner") << QStringLiteral("newFolder");
        QTest::newRow("In den Papierkorb (Entf)") << QStringLiteral("trash");
        QTest::newRow("Kopieren in die Freigabe") << QStringLiteral("paste");
    }
    void fileOperationsWaitOnAWorker()
    {
        QFETCH(QString, action);
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString report = Paths::appending(share.path(), QStringLiteral("Bericht.txt"));
        const QString local = TestSupport::makeFolder(QStringLiteral("Ablage"));
        auto model = std::make_unique<BrowserModel>(share.path());
        QVERIFY(listed(*model, 3));
        model->setSelection({report});
        share.stopAnswering();

        if (action == u"drop") {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(report)});
            QVERIFY(model->handleDrop(&data, local, {}));
        } else if (action == u"rename") {
            model->beginRenameSelection();
            QVERIFY(model->renameTarget());
            QCOMPARE(model->renameTarget()->url(), report);
            model->setRenameText(QStringLiteral("Bericht alt.txt"));
            model->commitRename();
        } else if (action == u"newFolder") {
            model->newFolder();
        } else if (action == u"trash") {
            QVERIFY(model->canTrashSelection());
            model->trashSelection();
        } else if (action == u"paste") {
            const QString file = TestSupport::writeFile(Paths::appending(local, QStringLiteral("Liste.txt")), "x");
            model->transfer({file}, share.path(), false);
        }
        QCOMPARE(model->busyMessage(), std::optional<QString>(PaneWait::text()));
        QCOMPARE(model->errorMessage(), std::nullopt);
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // While the share answers, a drop from it still copies what lies on another volume.
    void aDropFromAnAnsweringShareCopies()
    {
        TestSupport::StoppingShare share(kFolders, kFiles);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString report = Paths::appending(share.path(), QStringLiteral("Bericht.txt"));
        const QString local = TestSupport::makeFolder(QStringLiteral("Ablage"));
        BrowserModel model(local);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(report)});
        QVERIFY(model.handleDrop(&data, local, {}));
        QTRY_VERIFY(QFile::exists(Paths::appending(local, QStringLiteral("Bericht.txt"))));
        QTRY_VERIFY(!model.job() && !model.busyMessage());
        // A copy: the share's file stays.
        QVERIFY(QFile::exists(report));
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_StoppedShare)
#include "tst_StoppedShare.moc"
