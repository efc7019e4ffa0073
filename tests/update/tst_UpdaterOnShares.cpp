#include "core/Volumes.h"
#include "platform/Defaults.h"
#include "update/Updater.h"

#include "support/ShareMountTable.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// A share as gvfs names the folder it makes for it inside its FUSE folder.
const QString kUpdateShare = QStringLiteral("smb-share:server=nas,share=updates");

} // namespace

// The in-house edition looks for update folders on the volumes the sidebar lists,
// the shares in gvfs's own FUSE folder among them; that folder answers only as its
// shares do. A search asks it nothing on the window's thread, and a list of volumes
// that never comes is passed over like a volume that never answers.
class TestUpdaterOnShares : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Volumes::setMountTableFile({}); }

    void gvfsFolderIsListedOffTheWindowsThread()
    {
        TestSupport::StoppingShare gvfs({kUpdateShare}, {}, TestSupport::userGvfsFolder());
        if (!gvfs.isMounted())
            QSKIP(qPrintable(gvfs.reason()));
        TestSupport::mountAsGvfsFolder(gvfs.path());
        Defaults defaults(TestSupport::makeFolder(QStringLiteral("settings")) + QStringLiteral("/settings.json"));
        // No volumes of the test's own: the mounted ones, as the program searches them.
        Updater::Setup setup;
        setup.programFolder = TestSupport::makeFolder(QStringLiteral("Programm"));
        setup.launchDelay = 3'600s;
        const QString nothingFound = QStringLiteral("Kein Update-Ordner gefunden (Server verbunden?).");

        // While the share answers, the search lists and reads it and ends when all
        // have answered: the limit is far away.
        setup.volumeLimit = 3'600s;
        {
            Updater answered(defaults, setup);
            const QFuture<void> check = answered.check(false);
            QTRY_VERIFY(check.isFinished());
            QCOMPARE(answered.status(), nothingFound);
        }

        gvfs.stopAnswering();
        // The list never comes now: the search always ends at the limit.
        setup.volumeLimit = 2s;
        Updater updater(defaults, setup);
        const QFuture<void> check = updater.check(false);
        // Back in the event loop at once, while the list waits on the share.
        QVERIFY(!check.isFinished());
        QVERIFY(updater.busy());
        QCOMPARE(gvfs.askedByWindow(), QStringList());

        QTRY_VERIFY(check.isFinished());
        QVERIFY(!updater.busy());
        QCOMPARE(updater.status(), nothingFound);
        QCOMPARE(updater.available(), std::nullopt);
        QCOMPARE(gvfs.askedByWindow(), QStringList());
        // What waits is the search's own thread, which nobody waits for.
        QTRY_VERIFY(gvfs.waiting() > 0);
    }
};

ORVALIS_TEST_GUILESS_MAIN(TestUpdaterOnShares)
#include "tst_UpdaterOnShares.moc"
