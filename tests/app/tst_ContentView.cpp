#include "agent/AgentSettings.h"
#include "agentui/AgentView.h"
#include "app/AppNotifications.h"
#include "app/ContentView.h"
#include "core/FileTags.h"
#include "core/KnownFolders.h"
#include "mail/MailHitRow.h"
#include "mail/MailScanView.h"
#include "mail/MailScanner.h"
#include "core/Pins.h"
#include "places/FolderTree.h"
#include "places/FolderTreeModel.h"
#include "places/QuickAccessList.h"
#include "places/SidebarTreeView.h"
#include "places/SidebarView.h"
#include "places/TrashBar.h"
#include "photos/CameraSession.h"
#include "photos/DeviceBrowser.h"
#include "photos/DeviceImportView.h"
#include "photos/PhotoGridView.h"
#include "photos/PhotosImportView.h"
#include "photos/PhotosModel.h"
#include "app/pane/AddressBar.h"
#include "app/pane/DetailsView.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "app/pane/PreviewPane.h"
#include "app/pane/StatusBar.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/Buttons.h"
#include "support/MailFixture.h"
#include "support/ScriptedChooser.h"
#include "support/TestSupport.h"
#include "support/WidgetTestMain.h"

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <sched.h>
#include <sys/mount.h>

#include <memory>

// libgphoto2 keeps a few bytes of the driver list a camera test loads; only the full
// stack shows the leak check where they come from (see lsan.supp).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

std::unique_ptr<ContentView> openWindow(const QString& start = KnownFolders::home())
{
    auto view = std::make_unique<ContentView>(start);
    view->resize(1400, 860);
    view->show();
    return view;
}

} // namespace

Q_DECLARE_METATYPE(TestSupport::ReachedHome::Way)

class tst_ContentView : public QObject {
    Q_OBJECT

    QString m_root; // a folder inside the home folder, so the tree has a root for it
    bool m_privateMounts = false;

private Q_SLOTS:
    void initTestCase()
    {
        // A private mount namespace lets the mount test put a volume where the desktop
        // mounts them without touching the machine's own mounts; it needs root.
        m_privateMounts = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ContentView::setOnboardingDone(true);
        // The agent screen's agent checks only when asked (its rules are up to date, so
        // loading keeps the interval).
        Defaults::shared().setValue(AgentSettings::intervalKey, 0);
        Defaults::shared().setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
        m_root = TestSupport::makeFolder(QStringLiteral("fenster"));
        TestSupport::makeTree(m_root, {QStringLiteral("Projekte/2024/Bilder/"), QStringLiteral("Notiz.txt"),
                                       QStringLiteral("Bild.png")});
    }

    void init()
    {
        ContentView::setDualPane(false);
    }

    void bothPanesStartAtTheSameFolder()
    {
        auto window = openWindow();
        QCOMPARE(window->model().current(), KnownFolders::home());
        QCOMPARE(window->model2().current(), KnownFolders::home());
        QVERIFY(!window->isSecondPaneShown());
        QCOMPARE(window->windowTitle(), window->model().title());
        QCOMPARE(window->screen(), PaneMode::files);
        QVERIFY(window->volumes().contains(QStringLiteral("/")));
    }

    void mountedVolumeAppearsInEveryWindow()
    {
        if (!m_privateMounts)
            QSKIP("mounting needs a private mount namespace, which this user may not create");
        auto first = openWindow(m_root);
        auto second = openWindow(m_root);
        // An empty file system over /mnt, seen by this process only, holds the mount point.
        QCOMPARE(mount("orvalis-test", "/mnt", "tmpfs", 0, "size=1m"), 0);
        QVERIFY(QDir().mkdir(QStringLiteral("/mnt/Stick")));
        QCOMPARE(mount("orvalis-test", "/mnt/Stick", "tmpfs", 0, "size=1m"), 0);
        for (ContentView* window : {first.get(), second.get()}) {
            QTRY_VERIFY(window->volumes().contains(QStringLiteral("/mnt/Stick")));
            QVERIFY(window->sidebar()->rows().contains(
                SidebarItem::tree(QStringLiteral("/mnt/Stick"), QStringLiteral("/mnt/Stick"))));
        }
        QCOMPARE(umount("/mnt/Stick"), 0);
        QCOMPARE(umount("/mnt"), 0);
        for (ContentView* window : {first.get(), second.get()})
            QTRY_VERIFY(!window->volumes().contains(QStringLiteral("/mnt/Stick")));
    }

    void dualPaneInOneWindowShowsInEvery()
    {
        auto first = openWindow(m_root);
        auto second = openWindow(m_root);
        // The hidden second pane keeps its own folder.
        first->model2().navigate(m_root + QStringLiteral("/Projekte"));

        ContentView::setDualPane(true);
        for (ContentView* window : {first.get(), second.get()}) {
            QVERIFY(window->isSecondPaneShown());
            QCOMPARE(window->model().partner(), &window->model2());
            QCOMPARE(window->model2().partner(), &window->model());
        }
        QCOMPARE(first->model2().current(), m_root + QStringLiteral("/Projekte"));
        QVERIFY(first->model2().canGoBack());

        ContentView::setDualPane(false);
        for (ContentView* window : {first.get(), second.get()}) {
            QVERIFY(!window->isSecondPaneShown());
            QCOMPARE(window->model().partner(), nullptr);
            QCOMPARE(window->model2().partner(), nullptr);
        }
        // A new window takes the shared value as it stands.
        ContentView::setDualPane(true);
        auto third = openWindow(m_root);
        QVERIFY(third->isSecondPaneShown());
        QCOMPARE(third->model().partner(), &third->model2());
    }

    void modesExcludeEachOtherAndNavigationEndsThem()
    {
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        QVERIFY(window->isSecondPaneShown());

        model.setShowAgent(true);
        QCOMPARE(window->screen(), PaneMode::agent);
        QCOMPARE(window->windowTitle(), QStringLiteral("Aufräum-Agent"));
        QVERIFY(!window->isSecondPaneShown()); // the screen takes the whole split
        QPointer<QWidget> agentScreen = window->screenWidget();

        model.setShowNetwork(true);
        QCOMPARE(model.showAgent(), false);
        QCOMPARE(window->screen(), PaneMode::network);
        QCOMPARE(window->windowTitle(), QStringLiteral("Netzwerk"));
        QTRY_VERIFY(agentScreen.isNull()); // its view state went with it

        model.setShowPhotos(true);
        QCOMPARE(model.showNetwork(), false);
        QCOMPARE(window->screen(), PaneMode::photos);
        QCOMPARE(window->windowTitle(), QStringLiteral("Fotos"));

        // A device that is not connected: the file panes stay, the title names it.
        model.setShowDevice(QStringLiteral("keine-kamera"));
        QCOMPARE(model.showPhotos(), false);
        QCOMPARE(window->screen(), PaneMode::files);
        QCOMPARE(window->windowTitle(), QStringLiteral("Gerät"));

        model.setShowAgent(true);
        model.navigate(m_root + QStringLiteral("/Projekte"));
        QCOMPARE(model.showAgent(), false);
        QCOMPARE(model.showDevice(), std::nullopt);
        QCOMPARE(window->screen(), PaneMode::files);
        QVERIFY(window->isSecondPaneShown());
        QCOMPARE(window->windowTitle(), QStringLiteral("Projekte"));
    }

    // The receipt scan through the window on a small Maildir: "Belege aus Mail",
    // "Postfach prüfen", the hits with the first page of their PDFs; one hidden, the
    // other ticked and filed into a folder of its own.
    void receiptScanInTheWindow()
    {
        const QString inbox = MailFixture::makeMaildir(KnownFolders::home() + QStringLiteral("/Mail/Privat/INBOX"));
        const QDateTime now = QDateTime::currentDateTime();
        const auto deliver = [&inbox](const QByteArray& id, const QByteArray& subject, const QByteArray& from,
                                      const QDateTime& date) {
            MailFixture::Mail mail;
            mail.messageId = id;
            mail.subject = subject;
            mail.from = from;
            mail.date = date;
            mail.attachments.append(MailFixture::pdfAttachment(QStringLiteral("Rechnung.pdf"), QString::fromUtf8(subject)));
            MailFixture::deliver(inbox, MailFixture::message(mail), date);
        };
        deliver("strom@stadtwerke.example", "Ihre Stromrechnung Oktober",
                "Stadtwerke Nordhafen <rechnung@stadtwerke.example>", now.addDays(-2));
        deliver("hosting@host.example", "Rechnung Hosting", "Host <r@host.example>", now.addDays(-1));
        MailScanner& scanner = MailScanner::shared();
        MailScanner::setMailProgram(QStringLiteral(ORVALIS_MAIL_HELPER));
        const QString belege = TestSupport::makeFolder(QStringLiteral("belege"));
        scanner.setPrivatePath(belege + QStringLiteral("/Privat"));
        scanner.setBusinessPath(belege + QStringLiteral("/Geschäftlich"));

        auto window = openWindow(m_root);
        window->model().setShowAgent(true);
        auto* agent = qobject_cast<AgentView*>(window->screenWidget());
        QVERIFY(agent);
        agent->setArea(AgentArea::receipts);
        auto* screen = agent->findChild<MailScanView*>();
        QVERIFY(screen && screen->isVisible());
        QVERIFY(!screen->showsList());
        QPushButton* check = TestSupport::buttonNamed(agent, QStringLiteral("Postfach prüfen"));
        QVERIFY(check && check->isEnabled());
        check->click();
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.running() && screen->showsList(), 60000);
        QCOMPARE(screen->rows().size(), 2);
        const MailHit hosting = scanner.hits().at(0);
        const MailHit strom = scanner.hits().at(1);
        QCOMPARE(strom.subject, QStringLiteral("Ihre Stromrechnung Oktober"));
        for (MailHitRow* row : screen->rows()) {
            QTRY_COMPARE(row->thumbs().size(), 1);
            QTRY_VERIFY(!row->thumbs().first()->image().isNull()); // the PDF's first page
        }
        QTRY_COMPARE(scanner.status(), QStringLiteral("2 Mails geprüft (Privat 2) · 2 Belege gefunden"));

        const auto button = [](const QWidget* row, const QString& help) {
            for (QToolButton* candidate : row->findChildren<QToolButton*>())
                if (candidate->toolTip() == help)
                    return candidate;
            return static_cast<QToolButton*>(nullptr);
        };
        button(screen->row(hosting.id), QStringLiteral("Nicht mehr anzeigen – auch bei späteren Prüfungen nicht"))->click();
        QCOMPARE(screen->rows().size(), 1);
        QCOMPARE(scanner.status(), QStringLiteral("1 ausgeblendet – werden nicht mehr angezeigt."));

        MailHitRow* row = screen->row(strom.id);
        const QString steuer = TestSupport::makeFolder(QStringLiteral("steuer"));
        {
            TestSupport::ScriptedChooser chooser;
            button(row, QStringLiteral("Frei wählbaren Ordner nur für diesen Beleg"))->click();
            chooser.answer(steuer);
            TestSupport::drainQueue();
        }
        QCOMPARE(scanner.hits().first().customFolder, steuer);
        row->findChild<QCheckBox*>()->click();
        QCOMPARE(scanner.chosen(), QSet<QUuid>{strom.id});
        TestSupport::buttonNamed(screen, QStringLiteral("Ausgewählte Belege ablegen"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.running() && !screen->showsList(), 60000);
        QVERIFY2(scanner.status().startsWith(QStringLiteral("1 Beleg abgelegt · 1 Mail nach „Belege abgelegt“ verschoben")),
                 qPrintable(scanner.status()));
        QCOMPARE(QDir(steuer).entryList(QDir::Files),
                 QStringList{now.addDays(-2).toString(QStringLiteral("yyyy-MM-dd"))
                             + QStringLiteral(" Stadtwerke Nordhafen – Ihre Stromrechnung Oktober.pdf")});
        QVERIFY(scanner.hits().isEmpty() && scanner.chosen().isEmpty());

        // A later scan lists neither the hidden nor the filed mail.
        QVERIFY(check->isEnabled());
        check->click();
        QVERIFY(scanner.running());
        QTRY_VERIFY_WITH_TIMEOUT(!scanner.running(), 60000);
        QVERIFY2(scanner.status().startsWith(QStringLiteral("1 Mail geprüft (Privat 1) · 0 Belege gefunden")),
                 qPrintable(scanner.status()));
        QVERIFY(scanner.hits().isEmpty());
        QVERIFY(!screen->showsList());
        MailScanner::setMailProgram({});
    }

    void agentScreenStartsAtHomeEachTime()
    {
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        model.setShowAgent(true);
        auto* agent = qobject_cast<AgentView*>(window->screenWidget());
        QVERIFY(agent);
        agent->setArea(AgentArea::history);
        agent->setSheet(AgentSheet::settings);
        QPointer<QDialog> sheet = agent->sheetDialog();
        QVERIFY(sheet && sheet->isVisible());

        model.setShowAgent(false);
        QTRY_VERIFY(sheet.isNull()); // the sheet went with the screen's view state
        model.setShowAgent(true);
        agent = qobject_cast<AgentView*>(window->screenWidget());
        QVERIFY(agent);
        QCOMPARE(agent->area(), std::nullopt);
        QCOMPARE(agent->sheet(), std::nullopt);
        QVERIFY(!agent->sheetDialog());
    }

    void notificationSwitchesEveryWindow()
    {
        auto first = openWindow(m_root);
        auto second = openWindow(m_root);
        second->model().setShowNetwork(true);
        AppNotifications::shared().postShowAgent();
        for (ContentView* window : {first.get(), second.get()}) {
            QCOMPARE(window->model().showAgent(), true);
            QCOMPARE(window->screen(), PaneMode::agent);
            QCOMPARE(window->model2().showAgent(), false);
        }
        QCOMPARE(second->model().showNetwork(), false);
    }

    void syncSidebarRevealsTheFolder()
    {
        auto window = openWindow(m_root);
        const QString deep = m_root + QStringLiteral("/Projekte/2024");
        const QString home = Paths::standardized(KnownFolders::home());
        QCOMPARE(window->sidebarSelection(), SidebarItem::tree(home, m_root));
        window->model().navigate(deep);
        QCOMPARE(window->sidebarSelection(), SidebarItem::tree(home, deep));
        QVERIFY(window->tree().isExpanded({home, m_root + QStringLiteral("/Projekte")}));
        QVERIFY(!window->tree().isExpanded({home, deep}));
        // The sidebar shows the row, opened down to it, and highlights it.
        QVERIFY(window->sidebar()->rows().contains(SidebarItem::tree(home, deep)));
        QCOMPARE(window->sidebar()->selection(), SidebarItem::tree(home, deep));
    }

    void sidebarSelectionAndSyncDoNotLoop()
    {
        const QString pinned = m_root + QStringLiteral("/Projekte");
        Pins::shared().toggle(pinned);
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        QSignalSpy moved(&model, &BrowserModel::currentChanged);
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);

        // A pin opens its folder once and keeps the selection.
        QVERIFY(window->sidebar()->choose(SidebarItem::quick(pinned)));
        QCOMPARE(model.current(), pinned);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(window->sidebarSelection(), SidebarItem::quick(pinned));
        QVERIFY(model.canGoBack());

        // The tree row of the folder shown changes nothing: no reload, no history.
        const QString home = Paths::standardized(KnownFolders::home());
        window->setSidebarSelection(SidebarItem::tree(home, pinned));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(moved.count(), 1);

        // With a screen up it brings the folder back, still without history.
        model.setShowNetwork(true);
        model.goBack();
        QCOMPARE(model.current(), m_root);
        model.navigate(pinned);
        const int before = loaded.count();
        model.setShowNetwork(true);
        window->setSidebarSelection(SidebarItem::quick(pinned));
        QCOMPARE(model.showNetwork(), false);
        QCOMPARE(window->screen(), PaneMode::files);
        QCOMPARE(model.current(), pinned);
        QCOMPARE(loaded.count(), before + 1);

        // Moving into a subfolder leaves the pin for the tree row.
        model.navigate(pinned + QStringLiteral("/2024"));
        QCOMPARE(window->sidebarSelection(), SidebarItem::tree(home, pinned + QStringLiteral("/2024")));
        Pins::shared().toggle(pinned);
    }

    // A pin whose folder is gone: the click tells so, the pane is back at its folder
    // (a tag view or screen shown before ends, as every navigation ends them), the
    // sidebar shows that folder's row, and a second click tells so again.
    void rowOfAFolderThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("shown"); // "" (the folder), "tag" or "network"
        QTest::newRow("Ordner gezeigt") << "";
        QTest::newRow("Markierung gezeigt") << "tag";
        QTest::newRow("Netzwerk gezeigt") << "network";
    }
    void rowOfAFolderThatCannotBeOpened()
    {
        QFETCH(QString, shown);
        const QString gone = m_root + QStringLiteral("/Weg");
        QVERIFY(QDir().mkpath(gone));
        Pins::shared().toggle(gone);
        QVERIFY(QDir(gone).removeRecursively());
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        const auto names = [&model] {
            QStringList all;
            for (const FileItem& item : model.items())
                all.append(item.name);
            return all;
        };
        const QStringList folderNames = names();
        const SidebarItem folderRow = SidebarItem::tree(Paths::standardized(KnownFolders::home()), m_root);
        if (shown == u"tag")
            QVERIFY(window->sidebar()->choose(SidebarItem::tag(QStringLiteral("Rot"))));
        else if (shown == u"network")
            QVERIFY(window->sidebar()->choose(SidebarItem::network()));
        QSignalSpy told(&model, &BrowserModel::errorMessageChanged);
        for (int click = 1; click <= 2; ++click) {
            QVERIFY(window->sidebar()->choose(SidebarItem::quick(gone)));
            QCOMPARE(told.count(), click);
            QCOMPARE(model.errorMessage(), QStringLiteral("„") + gone + QStringLiteral("“ wurde nicht gefunden."));
            QCOMPARE(model.current(), m_root);
            QCOMPARE(window->screen(), PaneMode::files);
            QCOMPARE(model.tagFilter(), std::nullopt);
            QTRY_COMPARE(names(), folderNames);
            QCOMPARE(window->sidebarSelection(), folderRow);
            QCOMPARE(window->sidebar()->selection(), folderRow);
        }
        Pins::shared().toggle(gone);
    }

    void sidebarRowsSwitchScreensAndBack()
    {
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        const QString home = Paths::standardized(KnownFolders::home());

        QVERIFY(window->sidebar()->choose(SidebarItem::network()));
        QCOMPARE(model.showNetwork(), true);
        QCOMPARE(model.current(), m_root);
        QCOMPARE(window->sidebarSelection(), SidebarItem::network());

        // Ending the screen hands the selection back to the folder's row.
        model.setShowNetwork(false);
        QCOMPARE(window->sidebarSelection(), SidebarItem::tree(home, m_root));
        QCOMPARE(window->screen(), PaneMode::files);

        QVERIFY(window->sidebar()->choose(SidebarItem::tag(QStringLiteral("Rot"))));
        QCOMPARE(model.tagFilter(), QStringLiteral("Rot"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Markierung: Rot"));
        // No tag view without a tag.
        model.navigate(m_root);
        window->setSidebarSelection(SidebarItem::tag(QString()));
        QCOMPARE(model.tagFilter(), std::nullopt);
        QCOMPARE(window->windowTitle(), model.title());

        window->setSidebarSelection(SidebarItem::device(QStringLiteral("kamera-1")));
        QCOMPARE(model.showDevice(), QStringLiteral("kamera-1"));
        model.setShowDevice(std::nullopt);
        QCOMPARE(window->sidebarSelection(), SidebarItem::tree(home, m_root));
    }

    // Clicking the tag rows one after the other, in either pane, shows each tag by its
    // name, and a click on a folder's row ends the tag view.
    void clickedTagRowsShowTheirTags()
    {
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        SidebarTreeView* list = window->sidebar()->mainList();
        const auto click = [&](const SidebarItem& item) {
            const QModelIndex row = window->sidebar()->treeModel()->indexOf(item);
            QVERIFY(row.isValid());
            list->scrollTo(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        };
        for (BrowserModel* pane : {&window->model(), &window->model2()}) {
            window->setActiveModel(*pane);
            for (const FileTags::Tag& tag : FileTags::all()) {
                click(SidebarItem::tag(tag.name));
                QCOMPARE(pane->tagFilter(), std::optional<QString>(tag.name));
                QCOMPARE(window->windowTitle(), QStringLiteral("Markierung: ") + tag.name);
            }
            const QString home = Paths::standardized(KnownFolders::home());
            click(SidebarItem::tree(home, home));
            QCOMPARE(pane->tagFilter(), std::nullopt);
            QCOMPARE(Paths::standardized(pane->current()), home);
            pane->navigate(m_root);
        }
        QCOMPARE(window->model().tagFilter(), std::nullopt);
        QCOMPARE(window->model2().tagFilter(), std::nullopt);
        ContentView::setDualPane(false);
    }

    // However the pane leaves a tag view, the sidebar shows what it shows then: the
    // folder's row after a path typed into the address bar (the folder it showed
    // before, another one, or one that is not there, which leaves the pane at its
    // folder). Back in the pane that shows a tag, the tag's row is marked again.
    void sidebarFollowsTheEndOfATagView_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("shown"); // the folder below m_root shown then, or "tag"
        QTest::newRow("Pfad des Ordners eingetippt") << "eingetippt" << "";
        QTest::newRow("Pfad eines anderen Ordners eingetippt") << "eingetippt" << "Projekte";
        QTest::newRow("fehlender Pfad eingetippt") << "eingetippt" << "Fehlt";
        QTest::newRow("andere Seite und zurück") << "Seite" << "tag";
    }
    void sidebarFollowsTheEndOfATagView()
    {
        QFETCH(QString, way);
        QFETCH(QString, shown);
        ContentView::setDualPane(way == u"Seite");
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        const SidebarItem tag = SidebarItem::tag(QStringLiteral("Rot"));
        QVERIFY(window->sidebar()->choose(tag));
        QCOMPARE(model.tagFilter(), QStringLiteral("Rot"));
        QCOMPARE(window->sidebarSelection(), tag);

        std::optional<SidebarItem> expected = tag;
        if (way == u"eingetippt") {
            const QString typed = shown.isEmpty() ? m_root : Paths::appending(m_root, shown);
            AddressBar* bar = window->firstPane()->addressBar();
            bar->beginEditing();
            bar->pathField()->setText(typed);
            QTest::keyClick(bar->pathField(), Qt::Key_Return);
            QCOMPARE(model.tagFilter(), std::nullopt);
            const QString folder = shown == u"Projekte" ? typed : m_root;
            QCOMPARE(model.current(), folder);
            expected = SidebarItem::tree(Paths::standardized(KnownFolders::home()), folder);
        } else {
            window->setActiveModel(window->model2());
            QCOMPARE(window->sidebarSelection(), SidebarItem::tree(Paths::standardized(KnownFolders::home()), m_root));
            window->setActiveModel(model);
            QCOMPARE(model.tagFilter(), QStringLiteral("Rot"));
        }
        QCOMPARE(window->sidebarSelection(), expected);
        QCOMPARE(window->sidebar()->selection(), expected);
        ContentView::setDualPane(false);
    }

    void selectionScenarios_data()
    {
        QTest::addColumn<QString>("screen"); // what is up before: "", "network", "device" or "tag"
        QTest::addColumn<QString>("row");    // the row chosen: "pin", "device" or "" (the screen ends)
        QTest::addColumn<int>("reloads");
        QTest::addColumn<QString>("selected"); // "pin", "tree" or "device"
        QTest::newRow("Pin des gezeigten Ordners") << "" << "pin" << 0 << "pin";
        QTest::newRow("Netzwerk offen, Pin des Ordners") << "network" << "pin" << 1 << "pin";
        QTest::newRow("Markierung gezeigt, Pin des Ordners") << "tag" << "pin" << 1 << "pin";
        QTest::newRow("Kamera-Bildschirm endet") << "device" << "" << 0 << "tree";
        QTest::newRow("Kamerazeile") << "" << "device" << 0 << "device";
    }

    void selectionScenarios()
    {
        QFETCH(QString, screen);
        QFETCH(QString, row);
        QFETCH(int, reloads);
        QFETCH(QString, selected);
        Pins::shared().setEntries({});
        Pins::shared().toggle(m_root);
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        window->sidebar()->setDevices({{QStringLiteral("kamera-1"), QStringLiteral("EOS")}});
        const QString home = Paths::standardized(KnownFolders::home());
        if (screen == u"network")
            model.setShowNetwork(true);
        else if (screen == u"device")
            QVERIFY(window->sidebar()->choose(SidebarItem::device(QStringLiteral("kamera-1"))));
        else if (screen == u"tag")
            QVERIFY(window->sidebar()->choose(SidebarItem::tag(QStringLiteral("Rot"))));
        QSignalSpy loaded(&model, &BrowserModel::folderLoaded);
        QSignalSpy moved(&model, &BrowserModel::currentChanged);

        if (row == u"pin")
            QVERIFY(window->sidebar()->choose(SidebarItem::quick(m_root)));
        else if (row == u"device")
            QVERIFY(window->sidebar()->choose(SidebarItem::device(QStringLiteral("kamera-1"))));
        else
            model.setShowDevice(std::nullopt);

        QCOMPARE(loaded.count(), reloads);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(model.current(), m_root);
        QVERIFY(!model.canGoBack()); // no history entry
        QCOMPARE(model.showNetwork(), false);
        // The pin shows the folder: a tag view shown before ends.
        QCOMPARE(model.tagFilter(), std::nullopt);
        if (selected != u"device")
            QCOMPARE(window->windowTitle(), model.title());
        const std::optional<SidebarItem> expected = selected == u"pin" ? SidebarItem::quick(m_root)
            : selected == u"device" ? SidebarItem::device(QStringLiteral("kamera-1"))
                                    : SidebarItem::tree(home, m_root);
        QCOMPARE(window->sidebarSelection(), expected);
        QCOMPARE(window->sidebar()->selection(), expected);
        QCOMPARE(model.showDevice(), selected == u"device" ? std::optional<QString>(QStringLiteral("kamera-1"))
                                                           : std::nullopt);
        Pins::shared().toggle(m_root);
    }

    void connectedCameraGetsRowAndScreen()
    {
        // A camera of libgphoto2's directory driver over a folder, found by the
        // browser like a camera on the cable.
        const QString folder = TestSupport::makeFolder(QStringLiteral("kamera"));
        TestSupport::makeTree(folder, {QStringLiteral("DCIM/bild.jpg")});
        auto window = openWindow(m_root);
        QVERIFY(window->sidebar()->devices().isEmpty());
        DeviceBrowser& browser = DeviceBrowser::shared();
        CameraPorts::addDirectory(folder, QStringLiteral("EOS R"));
        browser.refresh();
        // A look begun before the camera came (the browser's start, its poll) reports
        // first: the row comes with the look that sees it.
        QTRY_COMPARE(window->sidebar()->devices().size(), 1);
        QCOMPARE(window->sidebar()->devices().first().name, QStringLiteral("EOS R"));

        QVERIFY(window->sidebar()->choose(SidebarItem::device(QStringLiteral("EOS R"))));
        QCOMPARE(window->screen(), PaneMode::device);
        QPointer<DeviceImportView> screen = qobject_cast<DeviceImportView*>(window->screenWidget());
        QVERIFY(screen);
        QTRY_VERIFY(screen->session().ready());
        QCOMPARE(screen->session().files().size(), 1);

        // Unplugged: the row and the screen go, the file panes come back.
        CameraPorts::clearDirectories();
        browser.refresh();
        QTRY_VERIFY(window->sidebar()->devices().isEmpty());
        QCOMPARE(window->screen(), PaneMode::files);
        QTRY_VERIFY(screen.isNull());
        window->model().setShowDevice(std::nullopt);
    }

    void photosPinOpensThePhotosScreen()
    {
        // A new user's pins, clicked as a user clicks them, also a second time; the
        // library holds pictures put into its folder by hand.
        Pins::shared().reset();
        QDir().mkpath(KnownFolders::photoLibrary());
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue)}) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colour);
            picture.save(Paths::appending(KnownFolders::photoLibrary(), colour.name().mid(1) + QStringLiteral(".png")));
        }
        auto window = openWindow(m_root);
        QuickAccessList* pins = window->sidebar()->quickList();
        QListWidgetItem* photos = pins->item(pins->count() - 1);
        QCOMPARE(photos->text(), QStringLiteral("Fotos-Mediathek"));
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(pins->viewport(), Qt::LeftButton, {}, pins->visualItemRect(photos).center());
            QCOMPARE(window->model().showPhotos(), true);
            QCOMPARE(window->screen(), PaneMode::photos);
            QCOMPARE(window->sidebarSelection(), SidebarItem::photos());
            // The screen of the round before may still wait for its deletion.
            PhotosImportView* screen = nullptr;
            for (PhotosImportView* shown : window->findChildren<PhotosImportView*>())
                if (shown->isVisible())
                    screen = shown;
            QVERIFY(screen);
            QTRY_COMPARE(screen->photos().assets().size(), 3);
            QVERIFY(screen->grid().isVisible());
            window->model().setShowPhotos(false);
            QCOMPARE(window->screen(), PaneMode::files);
        }
    }

    void trashShowsTheBarAndSelectsThePlace()
    {
        QDir().mkpath(KnownFolders::trash());
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        QVERIFY(!window->trashBar());
        window->model().navigate(KnownFolders::trash());
        QVERIFY(window->trashBar());
        QVERIFY(window->trashBar()->isVisible());
        QVERIFY(window->isSecondPaneShown());
        const QString trash = Paths::standardized(KnownFolders::trash());
        QCOMPARE(window->sidebarSelection(), SidebarItem::place(trash));
        QCOMPARE(window->sidebar()->selection(), SidebarItem::place(trash));
        // One bar for both panes; it stays while the second pane shows the Trash.
        window->model2().navigate(KnownFolders::trash());
        QCOMPARE(window->findChildren<TrashBar*>().size(), 1);
        window->model().goBack();
        QVERIFY(window->trashBar());
        QCOMPARE(window->findChildren<TrashBar*>().size(), 1);
        window->model2().goBack();
        QVERIFY(!window->trashBar());
    }

    // The Trash's real folder reached another way than the home's path as set up is
    // the Trash all the same: either pane shows the bar there, and the sidebar marks
    // the Trash without moving the pane to the other path.
    void trashReachedAnotherWayShowsTheBar_data()
    {
        QTest::addColumn<TestSupport::ReachedHome::Way>("way");
        QTest::addColumn<bool>("secondPane");
        QTest::newRow("Heim über einen Link") << TestSupport::ReachedHome::Way::link << false;
        QTest::newRow("Heim über einen Bind-Mount") << TestSupport::ReachedHome::Way::bindMount << false;
        QTest::newRow("Heim über einen Link, zweiter Bereich") << TestSupport::ReachedHome::Way::link << true;
    }
    void trashReachedAnotherWayShowsTheBar()
    {
        QFETCH(TestSupport::ReachedHome::Way, way);
        QFETCH(bool, secondPane);
        TestSupport::ReachedHome home(way);
        if (!home.isReady())
            QSKIP(qPrintable(home.reason()));
        const QString real = home.realTrash() + QStringLiteral("/files");
        QVERIFY(Paths::standardized(real) != Paths::standardized(KnownFolders::trash()));
        TestSupport::writeFile(real + QStringLiteral("/Alt.txt"), "a");
        ContentView::setDualPane(secondPane);
        auto window = openWindow(m_root);
        BrowserModel& pane = secondPane ? window->model2() : window->model();
        QVERIFY(!window->trashBar());
        pane.navigate(real);
        QTRY_VERIFY(window->trashBar());
        QVERIFY(window->trashBar()->isVisible());
        if (!secondPane) {
            QCOMPARE(window->sidebarSelection(), SidebarItem::place(Paths::standardized(KnownFolders::trash())));
            QCOMPARE(pane.current(), real);
        }
        QVERIFY(window->trashBar()->isVisible());
        pane.goBack();
        QTRY_VERIFY(!window->trashBar());
    }

    void hiddenFilesSwitchEmptiesTheTreeCache()
    {
        auto window = openWindow(m_root);
        QSignalSpy version(&window->tree(), &FolderTree::versionChanged);
        window->model().setShowHidden(true);
        QCOMPARE(version.count(), 1);
        QCOMPARE(window->tree().showHidden(), true);
        window->model().setShowHidden(true); // the same value: nothing to drop
        QCOMPARE(version.count(), 1);
        window->model().setShowHidden(false);
        QCOMPARE(version.count(), 2);
    }

    void newSubfolderRefreshesTheTree()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("baum"));
        auto window = openWindow(folder);
        QSignalSpy version(&window->tree(), &FolderTree::versionChanged);
        const int before = window->tree().version();
        window->model().reload(); // same entries: the tree keeps its listings
        QCOMPARE(version.count(), 0);
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/Neu")));
        window->model().reload();
        QCOMPARE(window->tree().version(), before + 1);
    }

    void previewShowsTheFirstSelectedItem()
    {
        auto window = openWindow(m_root);
        BrowserModel& model = window->model();
        QVERIFY(!window->preview()->isVisible());
        model.setShowPreview(true);
        QVERIFY(window->preview()->isVisible());
        QCOMPARE(window->preview()->url(), std::nullopt);
        // The preview follows the selection on the next turn of the event loop.
        model.setSelection({m_root + QStringLiteral("/Notiz.txt")});
        QTRY_COMPARE(window->preview()->url(), m_root + QStringLiteral("/Notiz.txt"));
        model.setSelection({});
        QTRY_COMPARE(window->preview()->url(), std::nullopt);
    }

    // Two panes look like two equal panes: their address bars and their status bars
    // stand at the same heights, also with one pane showing icons and the other details.
    void bothPanesHaveTheirBarsAtTheSameHeights()
    {
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        window->model().setViewMode(ViewMode::icons);
        window->model2().setViewMode(ViewMode::details);
        window->model().setShowPreview(true);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        PaneView* left = window->firstPane();
        PaneView* right = window->secondPane();
        QTRY_VERIFY(right->isVisible() && window->preview()->isVisible());
        const auto top = [&](QWidget* widget) { return widget->mapTo(window.get(), QPoint()).y(); };
        QCOMPARE(top(left->addressBar()), top(right->addressBar()));
        QCOMPARE(left->addressBar()->height(), right->addressBar()->height());
        QCOMPARE(top(left->statusBar()), top(right->statusBar()));
        QCOMPARE(left->statusBar()->height(), right->statusBar()->height());
        // Side by side, neither cut off: both lie wholly inside the window.
        for (PaneView* pane : {left, right}) {
            const QRect shown(pane->mapTo(window.get(), QPoint()), pane->size());
            QVERIFY(window->rect().contains(shown));
            QVERIFY(pane->width() >= 320);
        }
        window->model().setShowPreview(false);
    }

    // In a window too narrow for both panes and the preview, the preview gives way;
    // it comes back when there is room.
    void thePreviewGivesWayToThePanes()
    {
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        window->model().setShowPreview(true);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->preview()->isVisible());
        window->resize(window->minimumSize());
        QTRY_VERIFY(window->isPreviewSqueezed());
        QVERIFY(!window->preview()->isVisible());
        QVERIFY(window->model().showPreview());
        for (PaneView* pane : {window->firstPane(), window->secondPane()}) {
            QTRY_VERIFY(pane->width() >= 320);
            const QRect shown(pane->mapTo(window.get(), QPoint()), pane->size());
            QVERIFY2(window->rect().contains(shown), qPrintable(QStringLiteral("%1 %2").arg(shown.right()).arg(window->width())));
            // Its bar's parts are all in sight.
            const QRect bar(pane->addressBar()->searchField()->mapTo(window.get(), QPoint()),
                            pane->addressBar()->searchField()->size());
            QVERIFY(window->rect().contains(bar));
        }
        window->resize(1400, 860);
        QTRY_VERIFY(window->preview()->isVisible());
        QVERIFY(!window->isPreviewSqueezed());
        window->model().setShowPreview(false);
    }

    // The pane the user clicks into becomes the active one, the menu's; the mouse's
    // back and forward buttons move through that pane's history.
    void clicksChooseTheActivePane()
    {
        ContentView::setDualPane(true);
        auto window = openWindow(m_root);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy changed(window.get(), &ContentView::activePaneChanged);
        QCOMPARE(&window->activeModel(), &window->model());
        // The active pane's path is outlined, so the user sees where the keys act.
        QVERIFY(window->firstPane()->addressBar()->isActivePane());
        QVERIFY(!window->secondPane()->addressBar()->isActivePane());
        QWidget* right = window->secondPane()->fileArea()->currentView();
        QTest::mouseClick(window->secondPane()->fileArea()->detailsView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(&window->activeModel(), &window->model2());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!window->firstPane()->addressBar()->isActivePane());
        QVERIFY(window->secondPane()->addressBar()->isActivePane());

        BrowserModel& second = window->model2();
        second.navigate(m_root + QStringLiteral("/Projekte"));
        QTest::mousePress(right, Qt::BackButton, {}, QPoint(5, 5));
        QCOMPARE(second.current(), m_root);
        QTest::mousePress(right, Qt::ForwardButton, {}, QPoint(5, 5));
        QCOMPARE(second.current(), m_root + QStringLiteral("/Projekte"));
        QCOMPARE(window->model().current(), m_root);

        // A click in the sidebar keeps the pane the user worked in.
        QTest::mouseClick(window->sidebar(), Qt::LeftButton, {}, QPoint(2, window->sidebar()->height() - 2));
        QCOMPARE(&window->activeModel(), &window->model2());
        // Without the second pane, the first one is the active one.
        ContentView::setDualPane(false);
        QCOMPARE(&window->activeModel(), &window->model());
        // One pane needs no mark.
        QVERIFY(!window->firstPane()->addressBar()->isActivePane());
    }

    // The confirmation comes over the pane the tidy mode was chosen for: the first one
    // while it is active (tst_WindowCommands tidies the second).
    void tidyConfirmationOverTheActivePane()
    {
        const QString folder = TestSupport::makeFolder(QStringLiteral("aufraeumen"));
        TestSupport::makeTree(folder, {QStringLiteral("a.png")});
        ContentView::setDualPane(true);
        auto window = openWindow(folder);
        QSignalSpy changed(window.get(), &ContentView::tidyModeChanged);
        window->setTidyMode(BrowserModel::TidyMode::byType);
        QTRY_COMPARE(window->dialogs()->shown(), Dialogs::Presentation::tidy);
        QCOMPARE(window->secondDialogs()->shown(), Dialogs::Presentation::none);
        window->dialogs()->dialog()->reject();
        QTRY_COMPARE(window->tidyMode(), std::nullopt);
        QCOMPARE(changed.count(), 2);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.png")));
    }

    void storageSheetFollowsItsFlag()
    {
        auto window = openWindow(m_root);
        window->model().setShowStorage(true);
        QVERIFY(window->storageSheet());
        QTRY_VERIFY(window->storageSheet()->isVisible());
        window->storageSheet()->reject();
        QCOMPARE(window->model().showStorage(), false);
        QVERIFY(!window->storageSheet());
    }

    // However the sheet ends in one window, the flag is set and the sheets of the other
    // windows close with it.
    void firstRunSheetEndsInEveryWindow_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("Los geht’s") << QStringLiteral("done");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Schließfeld des Fensters") << QStringLiteral("close");
        QTest::newRow("vom System beendet") << QStringLiteral("reject");
    }

    void firstRunSheetEndsInEveryWindow()
    {
        QFETCH(QString, ending);
        ContentView::setOnboardingDone(false);
        auto first = openWindow(m_root);
        auto second = openWindow(m_root);
        QVERIFY(first->onboardingSheet());
        QVERIFY(second->onboardingSheet());
        QDialog* sheet = first->onboardingSheet();
        QTRY_VERIFY(sheet->isVisible());
        const QPointer<QDialog> other = second->onboardingSheet();
        if (ending == u"done") {
            QPushButton* next = TestSupport::buttonNamed(sheet, QStringLiteral("Weiter"));
            next->click();
            next->click();
            QCOMPARE(next->text(), QStringLiteral("Los geht’s"));
            next->click();
        } else if (ending == u"escape") {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else if (ending == u"close") {
            QVERIFY(sheet->close());
        } else {
            sheet->reject();
        }
        QCOMPARE(ContentView::onboardingDone(), true);
        QVERIFY(!first->onboardingSheet());
        QVERIFY(!second->onboardingSheet());
        QVERIFY(!other || !other->isVisible());
        // Once finished it does not come back, not even in a new window.
        auto third = openWindow(m_root);
        QVERIFY(!third->onboardingSheet());
    }
};

ORVALIS_TEST_MAIN(tst_ContentView)
#include "tst_ContentView.moc"
