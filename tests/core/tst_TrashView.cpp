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
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/mount.h>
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

    // What Entf puts in a share's Trash is listed with the rest of the Trash, read on a
    // worker, and the desktop's tools list it too; from the view it is emptied for good
    // or moved out with its record, as on any volume.
    void aSharesTrashIsListedAndLeavesIt_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("Papierkorb leeren") << true;
        QTest::newRow("Verschieben nach …") << false;
    }

    void aSharesTrashIsListedAndLeavesIt()
    {
        QFETCH(bool, empty);
        TestSupport::StoppingShare share({QStringLiteral("Projekte")}, {QStringLiteral("Bericht.txt")}, {},
                                         TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString top = QFileInfo(share.path()).canonicalFilePath();
        const QString original = top + QStringLiteral("/Bericht.txt");
        BrowserModel onShare(top);
        QVERIFY(waitTrashListed(onShare));
        onShare.trash({original});
        QTRY_VERIFY_WITH_TIMEOUT(!exists(original), kViewPatience);
        QVERIFY(!onShare.errorMessage());
        const QString trash = top + QStringLiteral("/.Trash-") + userId();
        const QString item = trash + QStringLiteral("/files/Bericht.txt");
        const QString record = trash + QStringLiteral("/info/Bericht.txt.trashinfo");
        QVERIFY(exists(item) && exists(record));
        // Another program's item on the share, and one in the home Trash.
        const bool tools = !QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty();
        if (tools) {
            const QString theirs = TestSupport::writeFile(top + QStringLiteral("/Projekte/Fremd.txt"), "fremd");
            QVERIFY(TestSupport::runTool(QStringLiteral("trash-put"), {theirs}));
        }
        const QString home = trashedAt(TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Hier.txt"), "1"));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QStringList expected{home, item};
        if (tools)
            expected.append(trash + QStringLiteral("/files/Fremd.txt"));
        expected.sort();
        QCOMPARE(trashUrlsOf(model.items()), expected);
        QCOMPARE(model.trashListing().size(), expected.size());
        if (tools) {
            const std::optional<QString> listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
            QVERIFY(listed);
            QVERIFY2(listed->contains(u' ' + original + u'\n'), qPrintable(*listed));
        }

        if (empty) {
            model.emptyTrash();
            QTRY_VERIFY_WITH_TIMEOUT(!model.emptyingTrash(), kViewPatience);
            QVERIFY2(!model.errorMessage(), qPrintable(model.errorMessage().value_or(QString())));
            QVERIFY(!exists(home));
        } else {
            const QString target = TestSupport::realFolder(QStringLiteral("Zurück"));
            model.transfer({item}, target, true);
            // Planned on a worker, as the share may not answer: the job comes later.
            QTRY_VERIFY_WITH_TIMEOUT(exists(target + QStringLiteral("/Bericht.txt")) && !model.job(), kViewPatience);
            QVERIFY(waitTransfersDone(model));
            QVERIFY(!model.errorMessage());
            QCOMPARE(TestSupport::readFile(target + QStringLiteral("/Bericht.txt")), QByteArray("Bericht.txt"));
        }
        QVERIFY(!exists(item));
        QVERIFY(!exists(record));
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && !trashUrlsOf(model.items()).contains(item), kViewPatience);
        if (tools) {
            const std::optional<QString> listed = TestSupport::runTool(QStringLiteral("trash-list"), {});
            QVERIFY(listed);
            QVERIFY2(!listed->contains(original), qPrintable(*listed));
        }
        Trash::empty({top});
    }

    // A share that stopped answering holds neither the Trash view nor emptying: its
    // Trash is left out while it does not answer, and the window asks it nothing. Once
    // it answers again, its Trash shows again by itself.
    void stoppedShareHoldsNothing()
    {
        TestSupport::StoppingShare share({}, {QStringLiteral("Notiz.txt")}, {}, TestSupport::StoppingShare::Kind::writable);
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString top = QFileInfo(share.path()).canonicalFilePath();
        const QString onShare = trashedAt(top + QStringLiteral("/Notiz.txt"));
        QVERIFY(!onShare.isEmpty());
        const QString item = trashedAt(TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Hier.txt"), "1"));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QCOMPARE(model.items().size(), 2);
        share.stopAnswering();
        model.reload();
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && trashUrlsOf(model.items()) == QStringList{item}, kViewPatience);
        model.emptyTrash();
        QTRY_VERIFY_WITH_TIMEOUT(!model.emptyingTrash(), kViewPatience);
        QVERIFY(!exists(item));
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading() && model.items().isEmpty(), kViewPatience);
        QCOMPARE(share.askedByWindow(), QStringList());

        share.answerAgain();
        QTRY_VERIFY_WITH_TIMEOUT(trashUrlsOf(model.items()) == QStringList{onShare}, kViewPatience);
        Trash::empty({top});
    }

    // A volume mounted while the Trash is shown brings its Trash along at once, and
    // takes it along when it goes.
    void volumeMountedWhileShownAppears()
    {
        // The stick is made where the Trash view does not look, then moved into view.
        QTemporaryDir stage(QDir::tempPath() + QStringLiteral("/orvalis-stick-XXXXXX"));
        QVERIFY(stage.isValid());
        if (::mount("tmpfs", Paths::encode(stage.path()).constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("cannot mount a tmpfs here; mounting needs root");
        const QString target = QFileInfo(TestSupport::makeFolder(QStringLiteral("Stick"))).canonicalFilePath();
        const auto unmount = qScopeGuard([&] {
            ::umount2(Paths::encode(stage.path()).constData(), MNT_DETACH);
            ::umount2(Paths::encode(target).constData(), MNT_DETACH);
        });
        QVERIFY(!trashedAt(TestSupport::writeFile(stage.path() + QStringLiteral("/Brief.txt"), "b")).isEmpty());
        const QString home = trashedAt(TestSupport::writeFile(TestSupport::realFolder() + QStringLiteral("/Hier.txt"), "1"));

        BrowserModel model(KnownFolders::trash());
        QVERIFY(waitTrashListed(model));
        QCOMPARE(trashUrlsOf(model.items()), QStringList{home});
        QCOMPARE(::mount(Paths::encode(stage.path()).constData(), Paths::encode(target).constData(), nullptr, MS_MOVE, nullptr), 0);
        const QString onStick = target + QStringLiteral("/.Trash-") + userId() + QStringLiteral("/files/Brief.txt");
        QTRY_VERIFY_WITH_TIMEOUT(trashUrlsOf(model.items()).contains(onStick), kViewPatience);
        QCOMPARE(::umount2(Paths::encode(target).constData(), MNT_DETACH), 0);
        QTRY_VERIFY_WITH_TIMEOUT(trashUrlsOf(model.items()) == QStringList{home}, kViewPatience);
    }
};

ORVALIS_TEST_GUI_MAIN(tst_TrashView)
#include "tst_TrashView.moc"
