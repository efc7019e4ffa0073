#include "app/OrvalisApp.h"

#include "agent/CleanupAgent.h"
#include "app/BrowserWindow.h"
#include "app/ContentView.h"
#include "app/OrvalisPanel.h"
#include "app/QuitGuard.h"
#include "app/Sheets.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/PaneNavigation.h"
#include "core/Volumes.h"
#include "core/WorkLeftovers.h"
#include "features/BatchRename.h"
#include "features/EntryIcons.h"
#include "features/ItemContextMenu.h"
#include "app/pane/PreviewPane.h"
#include "mail/MailScanner.h"
#include "onboarding/Demo.h"
#include "photos/DeviceBrowser.h"
#include "places/IconStore.h"
#include "platform/Background.h"
#include "platform/BlockedCalls.h"
#include "platform/FilePreview.h"
#include "platform/FileTree.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "platform/Shutdown.h"
#include "update/Updater.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Far more than anyone keeps open; a damaged file cannot open windows without end.
constexpr qsizetype kMaxRestoredTabs = 200;

} // namespace

OrvalisApp::OrvalisApp(QObject* parent)
    : QObject(parent)
    , m_quitGuard(new QuitGuard(RunningWork::shared(), this))
{
}

OrvalisApp::~OrvalisApp()
{
    Opener::setRevealHandler({});
    Updater::setAlertHandler({});
    Updater::setQuitHandler({});
    ItemContextMenu::setTabOpener({});
    Opener::setFolderHandler({});
    FilePreview::setMaker({});
    // Each window leaves the list as it goes.
    const QList<BrowserWindow*> windows = m_windows;
    qDeleteAll(windows);
}

QFuture<int> OrvalisApp::showAlert(const Updater::Alert& alert, QWidget* over)
{
    auto* box = new QMessageBox(alert.failure ? QMessageBox::Warning : QMessageBox::Information, Edition::appName(),
                                alert.title, QMessageBox::NoButton, over);
    box->setInformativeText(alert.text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton*> buttons;
    for (const QString& text : alert.buttons) {
        buttons.append(box->addButton(text, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (buttons.isEmpty())
        box->setStandardButtons(QMessageBox::Ok);
    else
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.constFirst()));
    auto answer = std::make_shared<QPromise<int>>();
    answer->start();
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
        answer->addResult(int(buttons.indexOf(box->clickedButton())));
        answer->finish();
    });
    Sheets::present(box);
    return answer->future();
}

int OrvalisApp::run(const std::function<void(OrvalisApp&)>& launched)
{
    int code = 0;
    // Once the event loop ends, nothing holds the program for long (a worker or a wait
    // nobody foresaw on a volume that does not answer): it ends a bound after the quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { Background::armQuitDeadline(); },
                     Qt::DirectConnection);
    {
        OrvalisApp orvalis;
        orvalis.launch();
        if (launched)
            launched(orvalis);
        code = QApplication::exec();
    }
    Background::quitProcess(code);
    return code;
}

void OrvalisApp::launch()
{
    // From the moment the event loop ends, work that waited on a volume does nothing more.
    Shutdown::followApplication();
    // What still holds the process a second after the quit is cut off only where it waits
    // on a volume that may not answer, as the program knows its volumes.
    BlockedCalls::setMayHang([](const QString& path) { return Volumes::mayHang(path); });
    // A logout or shutdown stops the running work as "Abbrechen und beenden" does.
    QuitSignals::follow(this, [this] { endSession(); });

    // Items revealed by other parts of the program (the agent's check report …)
    // appear in a tab of our own window.
    Opener::setRevealHandler([this](const QString& path) {
        reveal(Paths::parent(path), {path});
    });
    // The updater's alerts and offers, over whichever window of ours is active.
    Updater::setAlertHandler([this](const Updater::Alert& alert) {
        QWidget* over = QApplication::activeWindow();
        return showAlert(alert, over ? over : static_cast<QWidget*>(activeWindow()));
    });
    // An update quits as "Beenden" does: the windows and tabs come back with the new version.
    Updater::setQuitHandler([this] { quit(); });
    // Every folder choice of the program goes through its own chooser.
    OrvalisPanel::installAsFolderChooser();
    // The sheets below the places show entries with the program's own icons.
    EntryIcons::setSource([](const QString& url, bool isFolder) { return IconStore::shared().icon(url, isFolder); });
    // "In neuem Tab öffnen" of the item menus.
    ItemContextMenu::setTabOpener([this](const QString& folder) { reveal(folder, {}); });
    // The receipt screen's area folders and the recipe folder are shown in a new tab.
    Opener::setFolderHandler([this](const QString& folder) { reveal(folder, {}); });
    // The sheets below the window (an attachment, a device file's copy) show a file in
    // the window's preview pane.
    FilePreview::setMaker([](const QString& path, QWidget* parent) {
        auto* pane = new PreviewPane(parent);
        pane->setUrl(path);
        return pane;
    });

    if (!restoreWindows())
        openWindow();
    QWidget* window = m_windows.constLast();
    window->show();
    // A first-run sheet over the window is what the user answers first.
    Sheets::activate(window);

    // The services start on a later turn of the event loop; nothing waits for them.
    QTimer::singleShot(0, this, [] {
        for (const StartupStep& step : startupSteps())
            step.run();
    });
}

void OrvalisApp::quit()
{
    BrowserWindow* over = activeWindow();
    if (!over && !m_windows.isEmpty())
        over = m_windows.constLast();
    m_quitGuard->request(over, [this] { quitNow(); });
}

void OrvalisApp::endSession()
{
    BrowserWindow* over = activeWindow();
    if (!over && !m_windows.isEmpty())
        over = m_windows.constLast();
    m_quitGuard->stopNow(over, [this] {
        quitNow();
        // The event loop ends even where no window was left to close.
        QCoreApplication::quit();
    });
}

void OrvalisApp::quitNow()
{
    QJsonArray windows;
    for (BrowserWindow* window : std::as_const(m_windows)) {
        QJsonArray tabs;
        for (int index = 0; index < window->tabCount(); ++index) {
            const std::optional<TabTarget> target = window->target(window->tab(index));
            tabs.append(target ? QJsonValue(target->toJson()) : QJsonValue());
        }
        windows.append(tabs);
    }
    const QString file = savedWindowsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(windows).toJson(QJsonDocument::Compact));
        out.commit();
    }
    const QList<BrowserWindow*> open = m_windows;
    for (BrowserWindow* window : open)
        window->close();
    // Choosers and whatever else is still open.
    QApplication::closeAllWindows();
}

QString OrvalisApp::savedWindowsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvalis/Fenster.json");
}

bool OrvalisApp::restoreWindows()
{
    QFile file(savedWindowsFile());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray windows = QJsonDocument::fromJson(file.read(1 << 20)).array();
    file.close();
    // Kept for one launch only: after it, the windows of this run count.
    file.remove();
    qsizetype opened = 0;
    for (const QJsonValue& tabs : windows) {
        if (!tabs.isArray() || tabs.toArray().isEmpty() || opened >= kMaxRestoredTabs)
            continue;
        BrowserWindow* window = newWindow();
        for (const QJsonValue& tab : tabs.toArray()) {
            window->addTab(tab.isObject() ? TabTarget::fromJson(tab.toObject()) : std::nullopt);
            if (++opened == kMaxRestoredTabs)
                break;
        }
        window->setCurrentTab(window->tab(0));
        window->show();
    }
    return !m_windows.isEmpty();
}

QList<OrvalisApp::StartupStep> OrvalisApp::startupSteps()
{
    QList<StartupStep> steps;
    steps.append({QStringLiteral("BatchRename"), [] { BatchRename::settleAbandoned(); }});
    steps.append({QStringLiteral("WorkLeftovers"), [] { WorkLeftovers::removeAtStart(); }});
    if (Edition::demo())
        steps.append({QStringLiteral("Demo"), [] { Demo::prepare(); }});
    steps.append({QStringLiteral("CleanupAgent"), [] {
                      MailScanner::attachToAgentSchedule();
                      CleanupAgent::shared().start();
                  }});
    if (!Edition::demo()) {
        steps.append({QStringLiteral("Updater"), [] { Updater::shared().start(); }});
        steps.append({QStringLiteral("DeviceBrowser"), [] { DeviceBrowser::shared().start(); }});
    }
    return steps;
}

ContentView* OrvalisApp::openWindow(const std::optional<TabTarget>& target)
{
    BrowserWindow* window = activeWindow();
    if (!window)
        window = newWindow();
    ContentView* content = window->addTab(target);
    window->show();
    return content;
}

void OrvalisApp::reveal(const QString& folder, const QStringList& selected)
{
    // A folder that is not there opens no tab: the pane the user works in says so once,
    // as it does for a folder typed into it. One on a volume that may not answer is not
    // asked here: its tab opens at once, and its listing, read on a worker, tells.
    if (!Volumes::mayHang(folder) && !FileTree::isFolder(folder)) {
        BrowserModel* pane = focusedModel();
        if (!pane && !m_windows.isEmpty())
            pane = m_windows.constLast()->model();
        if (pane)
            pane->setErrorMessage(PaneNavigation::notFoundMessage(folder));
        return;
    }
    ContentView* content = openWindow(TabTarget(folder));
    content->model().setSelection(QSet<QString>(selected.cbegin(), selected.cend()));
}

QList<BrowserWindow*> OrvalisApp::windows() const
{
    return m_windows;
}

BrowserWindow* OrvalisApp::activeWindow() const
{
    // A sheet or alert of a browser window is active in its place.
    for (QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (auto* browser = qobject_cast<BrowserWindow*>(window))
            return m_windows.contains(browser) ? browser : nullptr;
    }
    return nullptr;
}

BrowserWindow* OrvalisApp::newWindow()
{
    auto* window = new BrowserWindow(*this);
    m_windows.append(window);
    return window;
}

void OrvalisApp::forget(BrowserWindow* window)
{
    m_windows.removeAll(window);
}

BrowserModel* OrvalisApp::focusedModel() const
{
    BrowserWindow* window = activeWindow();
    return window ? window->model() : nullptr;
}
