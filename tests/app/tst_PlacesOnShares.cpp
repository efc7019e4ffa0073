#include "app/ContentView.h"
#include "app/PickerView.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "core/Volumes.h"
#include "places/FolderTree.h"
#include "places/SidebarView.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "support/ShareMountTable.h"
#include "support/StoppingShare.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace {

// A share as gvfs names the folder it makes for it inside its FUSE folder.
const QString kGvfsShare = QStringLiteral("smb-share:server=nas,share=fotos");

// A share mounted as this user's gvfs FUSE folder, holding one share of gvfs's.
struct GvfsFolder {
    TestSupport::StoppingShare share{{kGvfsShare}, {}, TestSupport::userGvfsFolder()};
    QString onShare = Paths::appending(share.path(), kGvfsShare);

    GvfsFolder()
    {
        if (!share.isMounted())
            return;
        TestSupport::mountAsGvfsFolder(share.path());
        Volumes::refresh();
    }
};

std::unique_ptr<ContentView> openWindow(const QString& start)
{
    auto view = std::make_unique<ContentView>(start);
    view->resize(1400, 860);
    view->show();
    return view;
}

std::unique_ptr<PickerView> openPicker(BrowserModel& model)
{
    auto picker = std::make_unique<PickerView>(model, Pins::shared(), OrvalisPanel::Mode::folder,
                                               QStringLiteral("Ordner wählen"), [](const std::optional<QString>&) {});
    picker->show();
    return picker;
}

bool listsPlace(const PickerView& picker, const QString& folder)
{
    const QList<PickerView::Place> places = picker.places();
    return std::any_of(places.cbegin(), places.cend(),
                       [&folder](const PickerView::Place& place) { return place.folder == folder; });
}

// The things that have the sidebar and the chooser look at their places again.
void lookAgain()
{
    if (MountWatcher* mounts = MountWatcher::shared())
        Q_EMIT mounts->mountsChanged();
}

} // namespace

// A share mounted where the sidebar and the folder chooser look for their
// places
// ("iCloud Drive" in the home folder, gvfs's own FUSE folder) that stopped
// answering: the window's thread asks it nothing, and the places it showed stay
// shown.
class tst_PlacesOnShares : public QObject {
    Q_OBJECT

    QString m_root;

private Q_SLOTS:
    void initTestCase() { m_root = TestSupport::makeFolder(QStringLiteral("Ablage")); }

    void cleanup()
    {
        Volumes::setMountTableFile({});
        QDir(KnownFolders::iCloud()).removeRecursively();
    }

    void sidebarLooksForICloudDriveOnAWorker()
    {
        TestSupport::StoppingShare share({}, {QStringLiteral("Notiz.txt")}, KnownFolders::iCloud());
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        const QString iCloud = Paths::standardized(KnownFolders::iCloud());
        QVERIFY(Volumes::mayHang(iCloud));
        BrowserModel model(m_root);
        FolderTree tree;
        SidebarView sidebar(model, tree);
        sidebar.show();
        QTRY_VERIFY_WITH_TIMEOUT(sidebar.rows().contains(SidebarItem::tree(iCloud, iCloud)), TestSupport::kPatience);
        share.stopAnswering();

        // Shown again, the folders changed, the volumes changed.
        sidebar.hide();
        sidebar.show();
        tree.invalidate(std::nullopt);
        sidebar.setVolumes({QStringLiteral("/"), m_root});
        QVERIFY(sidebar.rows().contains(SidebarItem::tree(iCloud, iCloud)));
        // A new sidebar shows what the last look found.
        SidebarView next(model, tree);
        next.show();
        QVERIFY(next.rows().contains(SidebarItem::tree(iCloud, iCloud)));
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    void chooserLooksForICloudDriveOnAWorker()
    {
        TestSupport::StoppingShare share({}, {QStringLiteral("Notiz.txt")}, KnownFolders::iCloud());
        if (!share.isMounted())
            QSKIP(qPrintable(share.reason()));
        Volumes::refresh();
        BrowserModel model(m_root);
        std::unique_ptr<PickerView> picker = openPicker(model);
        QTRY_VERIFY_WITH_TIMEOUT(listsPlace(*picker, KnownFolders::iCloud()), TestSupport::kPatience);
        share.stopAnswering();

        lookAgain();
        QVERIFY(listsPlace(*picker, KnownFolders::iCloud()));
        // A new chooser shows what the last look found.
        std::unique_ptr<PickerView> next = openPicker(model);
        QVERIFY(listsPlace(*next, KnownFolders::iCloud()));
        QCOMPARE(share.askedByWindow(), QStringList());
    }

    // The window lists the shares in gvfs's folder on a worker, at its start and
    // at every change of the mounts, and a new window lists what the last look
    // found.
    void windowListsTheGvfsFolderOnAWorker()
    {
        GvfsFolder gvfs;
        if (!gvfs.share.isMounted())
            QSKIP(qPrintable(gvfs.share.reason()));
        const QString& onShare = gvfs.onShare;
        std::unique_ptr<ContentView> window = openWindow(m_root);
        QTRY_VERIFY_WITH_TIMEOUT(window->volumes().contains(onShare), TestSupport::kPatience);
        QCOMPARE(window->volumes(), (QStringList{QStringLiteral("/"), onShare}));
        gvfs.share.stopAnswering();

        lookAgain();
        std::unique_ptr<ContentView> next = openWindow(m_root);
        QCOMPARE(next->volumes(), window->volumes());
        QCOMPARE(window->volumes(), (QStringList{QStringLiteral("/"), onShare}));
        QCOMPARE(gvfs.share.askedByWindow(), QStringList());
    }

    void chooserListsTheGvfsFolderOnAWorker()
    {
        GvfsFolder gvfs;
        if (!gvfs.share.isMounted())
            QSKIP(qPrintable(gvfs.share.reason()));
        const QString& onShare = gvfs.onShare;
        BrowserModel model(m_root);
        std::unique_ptr<PickerView> picker = openPicker(model);
        QTRY_VERIFY_WITH_TIMEOUT(listsPlace(*picker, onShare), TestSupport::kPatience);
        gvfs.share.stopAnswering();

        lookAgain();
        QVERIFY(listsPlace(*picker, onShare));
        std::unique_ptr<PickerView> next = openPicker(model);
        QVERIFY(listsPlace(*next, onShare));
        QCOMPARE(gvfs.share.askedByWindow(), QStringList());
    }
};

ORVALIS_TEST_MAIN(tst_PlacesOnShares)
#include "tst_PlacesOnShares.moc"
