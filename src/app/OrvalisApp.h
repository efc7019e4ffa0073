#pragma once

#include "app/TabTarget.h"
#include "update/Updater.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BrowserModel;
class BrowserWindow;
class ContentView;
class QuitGuard;

// The application's one window group. Every window is a browser window on the folder
// of its TabTarget (the home folder without one); a window requested while a browser
// window is active opens as a tab of it. launch() opens the first window and starts
// the background services on a later turn of the event loop. Main thread only.
class OrvalisApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrvalisApp)

public:
    // One step of the start-up task, named for tests.
    struct StartupStep {
        QString name;
        std::function<void()> run;
    };

    explicit OrvalisApp(QObject* parent = nullptr);
    ~OrvalisApp() override;

    // The program in the application object main made: launches, runs the event loop
    // until the program quits (launched, when given, runs first, on the program that
    // was just launched), then ends the program: the windows go, and the work that
    // quitting waits for is waited for, never work that waits on a volume that does
    // not answer (Background::quitProcess), and nothing longer than a bound after the
    // event loop ended (Background::armQuitDeadline). Returns the exit code.
    static int run(const std::function<void(OrvalisApp&)>& launched = {});

    // Installs the program-wide handlers, opens the windows left open at the last
    // quit (or one window on the home folder) and queues the start-up task.
    void launch();

    // Quits the program, keeping the open windows and tabs for the next launch.
    // Closing the last window quits as well, but leaves nothing to restore. While the
    // user's writing work runs, the quit guard asks first (QuitGuard).
    void quit();
    QuitGuard& quitGuard() const { return *m_quitGuard; }

    // Where quit() keeps the windows: a JSON list of windows, each a list of its
    // tabs' TabTargets (null for a tab opened without one).
    static QString savedWindowsFile();

    // The start-up task for this edition, in order: the settling of batch renames and
    // the removal of the work items killed work left (both in the background), the demo
    // presets (demo edition only), the cleanup agent's schedule, then, outside the demo
    // edition, the updater and the camera browser.
    static QList<StartupStep> startupSteps();

    // Opens a window of the group: a new tab of the active browser window, or a new
    // window when none is active. Returns the new tab's content.
    ContentView* openWindow(const std::optional<TabTarget>& target = std::nullopt);

    // An alert of the updater, window-modal over the given window (application-modal
    // without one), with the warning icon for a failure. The answer is the index of the
    // button pressed, -1 for the single standard button or Esc; an alert closed with
    // the program gives none.
    static QFuture<int> showAlert(const Updater::Alert& alert, QWidget* over);

    // Shows a folder in a new tab, the items given selected. A folder that is not there
    // opens no tab: the active pane says „„…“ wurde nicht gefunden.“ instead. Only a
    // volume that answers is asked: a folder on one that may not answer gets its tab,
    // and the tab's listing tells what is wrong there.
    void reveal(const QString& folder, const QStringList& selected);

    // The open browser windows, oldest first.
    QList<BrowserWindow*> windows() const;
    // The active browser window, or null (no window active, or another kind). A
    // dialog of a browser window counts as that window.
    BrowserWindow* activeWindow() const;
    // The active pane of the active browser window's shown tab, or null.
    BrowserModel* focusedModel() const;

private:
    friend class BrowserWindow;
    // A new, empty window of the group.
    BrowserWindow* newWindow();
    // A window going away leaves the group.
    void forget(BrowserWindow* window);
    // Opens the windows kept by the last quit and forgets them; false when none were kept.
    bool restoreWindows();
    // Keeps the windows for the next launch and closes them all.
    void quitNow();
    // The session asks the program to end (SIGTERM, SIGINT, SIGHUP): the running work
    // stops as its cancel stops it, then the program ends, asking nothing.
    void endSession();

    QList<BrowserWindow*> m_windows;
    QuitGuard* m_quitGuard = nullptr;
};
