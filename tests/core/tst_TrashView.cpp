#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/FolderWatcher.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "support/StoppingShare.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

using TestSupport::exists;

constexpr int kViewPatience = TestSupport::kPatience;

QString userId()
{
    return QString::number(::geteuid());
}

QStringList trashUrlsOf(const QList<FileItem>& items)
{
    QStringList urls;
    for (const FileItem& item : items)
        urls.append(item.url());
    urls.sort();
    return urls;
}

QString trashedAt(const QString& path)
{
    const Expected<Trash::Location> result = Trash::moveToTrash(path);
    if (!result) {
        qWarning("%s", qPrintable(result.errorText()));
        return {};
    }
    return result->filesPath;
}

// Waits until the pane shows its folder's listing.
bool waitTrashListed(const BrowserModel& model)
{
    return QTest::qWaitFor([&model] { return !model.loading(); }, kViewPatience);
}

bool waitTransfersDone(const BrowserModel& model)
{
    return QTest::qWaitFor([&model] { return !model.job() && model.queuedTransfers().isEmpty(); }, kViewPatience);
}

// Two volumes of their own: one whose Trash is the user's ".Trash-$uid", one with a
// shared ".Trash" (sticky) that holds the user's ".Trash/$uid".
struct Sticks {
    TestSupport::ScratchMount own{QStringLiteral("tmpfs"), QStringLiteral("size=4m")};
    TestSupport::ScratchMount shared{QStringLiteral("tmpfs"), QStringLiteral("size=4m")};
    QString ownTop;
    QString sharedTop;

    bool mounted() const { return own.isMounted() && shared.isMounted(); }

    Sticks()
    {
        if (!mounted())
            return;
        ownTop = QFileInfo(own.path()).canonicalFilePath();
        sharedTop = QFileInfo(shared.path()).canonicalFilePath();
        QDir().mkpath(sharedTop + QStringLiteral("/.Trash"));
        ::chmod(Paths::encode(sharedTop + QStringLiteral("/.Trash")).constData(), 01777);
    }
    ~Sticks()
    {
        // What is left in their Trashes goes with the volumes.
        if (mounted())
            Trash::empty({ownTop, sharedTop});
    }
    Sticks(const Sticks&) = delete;
    Sticks& operator=(const Sticks&) = delete;
};

} // namespace

class tst_TrashView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QDir().mkpath(KnownFolders::trash()); }

    void init()
    {
        Trash::empty();
        QCOMPARE(Trash::count(), 0);
    }

    // The Trash view shows the whole Trash: the home Trash's items and those of every
    // local volume's Trash of this user, each where it lies, read on a worker.
    void listsEveryVolumesTrash()
    {
        Sticks sticks;
        if (!sticks.mounted())
            QSKIP(qPrintable(sticks.own.reason()));
        const QString home = trashedAt(TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Brief.txt"), "1"));
        const QString onOwn = trashedAt(TestSupport::writeFile(sticks.ownTop + QStringLiteral("/Ordner/Brief.txt"), "2"));
        const QString onShared = trashedAt(TestSupport::writeFile(sticks.sharedTop + QStringLiteral("/Plan.txt"), "3"));
        QCOMPARE(onOwn, sticks.ownTop + QStringLiteral("/.Trash-") + userId() + QStringLiteral("/files/Brief.txt"));
        QCOMPARE(onShared, sticks.sharedTop + QStringLiteral("/.Trash/") + userId() + QStringLiteral("/files/Plan.txt"));

        BrowserModel model(KnownFolders::trash());
        // Never on the window's thread: a stick may keep its reader waiting.
        QVERIFY(model.loading());
        QVERIFY(model.items().isEmpty());
        QVERIFY(waitTrashListed(model));
        QVERIFY(model.showsTrash());
        QStringList expected{Paths::appending(Paths::standardized(KnownFolders::trash()), QStringLiteral("Brief.txt")),
                             onOwn, onShared};
        expected.sort();
        QCOMPARE(trashUrlsOf(model.items()), expected);
        QVERIFY(expected.contains(home));
        QCOMPARE(model.trashListing().size(), 3);

        // Something trashed on a stick later shows without the user asking, once the
        // watch of the stick's Trash is set up (on a worker, as the stick may not answer).
        QTRY_COMPARE_WITH_TIMEOUT(FolderWatcher::settingUp(), 0, kViewPatience);
        const QString later = trashedAt(TestSupport::writeFile(sticks.ownTop + QStringLiteral("/Später.txt"), "4"));
        QTRY_VERIFY_WITH_TIMEOUT(trashUrlsOf(model.items()).contains(later), kViewPatience);
    }

    // Emptying deletes what the view lists, on every volume, with the records; the
    // desktop's tools then list none of it.
    void emptyingTakesWhatIsListedOnEveryVolume()
    {
        Sticks sticks;
        if (!sticks.mounted())
            QSKIP(qPrintable(sticks.own.reason()));
        const QString homeOriginal = TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Zuhause.txt"), "1");
        const QString ownOriginal = TestSupport::writeFile(sticks.ownTop + QStringLiteral("/Stick.txt"), "2");
        const QString sharedOriginal = TestSupport::writeFile(sticks.sharedTop + QStringLiteral("/Geteilt.txt"), "3");
        QStringList inTrash;
        for (const QString& original : {homeOriginal, ownOriginal, sharedOriginal})
            inTrash.append(trashedAt(original));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QCOMPARE(model.items().size(), 3);
        model.emptyTrash();
        QTRY_VERIFY_WITH_TIMEOUT(!model.emptyingTrash(), kViewPatience);
        QVERIFY(!model.errorMessage());
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && model.items().isEmpty(), kViewPatience);
        for (const QString& path : inTrash) {
            QVERIFY2(!exists(path), qPrintable(path));
            const QString record = Paths::parent(Paths::parent(path)) + QStringLiteral("/info/")
                + Paths::fileName(path) + QStringLiteral(".trashinfo");
            QVERIFY2(!exists(record), qPrintable(record));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
            return;
        // The tool looks into every mount of the machine and waits for any share that
        // stopped answering, another test's too: without its answer there is nothing
        // to compare.
        const auto listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
        if (!listed)
            QSKIP("trash-list did not finish");
        for (const QString& original : {homeOriginal, ownOriginal, sharedOriginal})
            QVERIFY2(!listed->contains(original), qPrintable(*listed));
    }

    // An item of a volume's Trash leaves it as one of the home Trash does: moved to a
    // folder ("Verschieben nach …") or dropped on one, on its own volume or another, it
    // takes its record along, so neither this view nor the desktop's tools list it any
    // more, and no copy of it stays in the Trash.
    void itemsOfAVolumesTrashMoveOut_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("Verschieben nach …") << false << false;
        QTest::newRow("Ablegen auf einem Ordner") << true << false;
        QTest::newRow("Verschieben nach … auf ein anderes Laufwerk") << false << true;
        QTest::newRow("Ablegen auf einem Ordner eines anderen Laufwerks") << true << true;
    }

    void itemsOfAVolumesTrashMoveOut()
    {
        QFETCH(bool, drop);
        QFETCH(bool, otherVolume);
        Sticks sticks;
        if (!sticks.mounted())
            QSKIP(qPrintable(sticks.own.reason()));
        const QString original = TestSupport::writeFile(sticks.ownTop + QStringLiteral("/Foto.jpg"), "jpg");
        const QString item = trashedAt(original);
        const QString record = sticks.ownTop + QStringLiteral("/.Trash-") + userId() + QStringLiteral("/info/Foto.jpg.trashinfo");
        QVERIFY(exists(record));
        const QString target = otherVolume ? TestSupport::realFolder(QStringLiteral("Zurück")) : sticks.ownTop + QStringLiteral("/Zurück");
        QVERIFY(QDir().mkpath(target));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QCOMPARE(trashUrlsOf(model.items()), QStringList{item});
        if (drop) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(item)});
            QVERIFY(model.handleDrop(&data, target, Qt::NoModifier));
        } else {
            model.transfer({item}, target, true);
        }
        QVERIFY(waitTransfersDone(model));
        QVERIFY(!model.errorMessage());
        QVERIFY(exists(target + QStringLiteral("/Foto.jpg")));
        QVERIFY(!exists(item));
        QVERIFY(!exists(record));
        QVERIFY(Trash::list().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && model.items().isEmpty(), kViewPatience);
    }

    // A share that stopped answering holds neither the Trash view nor emptying: its
    // Trash is left alone, whatever its file system calls itself (a look into it would
    // wait for the share, and the listing with it).
    void stoppedShareHoldsNothing()
    {
        TestSupport::StoppingShare share({QStringLiteral(".Trash-") + userId(), QStringLiteral(".Trash")}, {});
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString item = trashedAt(TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Hier.txt"), "1"));
        share.stopAnswering();
        QVERIFY(!Trash::volumeTopDirs().contains(share.path()));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QCOMPARE(model.items().size(), 1);
        model.emptyTrash();
        QTRY_VERIFY_WITH_TIMEOUT(!model.emptyingTrash(), kViewPatience);
        QVERIFY(!exists(item));
    }
};

ORVALIS_TEST_GUI_MAIN(tst_TrashView)
#include "tst_TrashView.moc"
