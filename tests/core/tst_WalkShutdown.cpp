#include "core/FileTags.h"
#include "core/FolderSizes.h"
#include "platform/Shutdown.h"
#include "platform/TagAttribute.h"
#include "support/TestMain.h"

#include <QTimer>

// Quitting sets the shutdown flag, and walks that see it end at once. The flag stays
// set for the rest of the process, so this program holds nothing else.
class tst_WalkShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quittingEndsWalks()
    {
        const QString root = TestSupport::makeFolder();
        for (int i = 0; i < 50; ++i)
            TestSupport::writeFile(QStringLiteral("%1/o%2/d%3").arg(root).arg(i % 5).arg(i), "12345");
        const bool tagged = TestSupport::supportsUserXattrs(root)
            && TagAttribute::write(root + QStringLiteral("/o0/d0"), {QStringLiteral("Rot")}).ok();
        QCOMPARE(FolderSizes::compute(root), 250);
        if (tagged)
            QCOMPARE(FileTags::find(QStringLiteral("Rot"), root).size(), 1);

        Shutdown::followApplication();
        QVERIFY(!Shutdown::requested());
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(Shutdown::requested());

        QCOMPARE(FolderSizes::compute(root), 0);
        QVERIFY(FileTags::find(QStringLiteral("Rot"), root).isEmpty());
    }
};

ORVALIS_TEST_GUILESS_MAIN(tst_WalkShutdown)
#include "tst_WalkShutdown.moc"
