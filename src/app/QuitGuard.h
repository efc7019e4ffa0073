#pragma once

#include "core/WorkWaits.h"
#include "platform/RunningWork.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QLabel;
class QMessageBox;
class QTimer;
class QWidget;

// Quitting while the user's writing work runs (RunningWork): with none, the program
// ends at once. Otherwise the user is asked once, over the window: let it finish (its
// progress stays in view, and the program ends when it is done), stop it (each work
// ends as its own "Abbrechen" ends it, and the program ends once all have ended), or
// not quit. Work that waits on a volume that does not answer, as read where its threads
// wait (WorkWaits), holds nothing up: it is stopped and left to the end of the process;
// where the user asked for it to be finished, the sheet first says what is left and why.
// A logout or shutdown (stopNow) stops the work as "Abbrechen und beenden" does, without
// asking. Main thread.
class QuitGuard final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitGuard)

public:
    explicit QuitGuard(RunningWork& work = RunningWork::shared(), QObject* parent = nullptr);
    ~QuitGuard() override;

    // Ends the program through proceed: at once, or once the work lets it, the question
    // and the wait over the window of over. A request while one is asked or waited for
    // brings that forward instead.
    void request(QWidget* over, std::function<void()> proceed);
    // Ends the program through proceed once the running work has stopped as its cancel
    // stops it, asking nothing: the session ends (a signal to end the process). A quit
    // already asked or waited for is stopped that way too.
    void stopNow(QWidget* over, std::function<void()> proceed);
    // True once proceed was called: closing the windows goes through from then on.
    bool proceeding() const { return m_phase == Phase::proceeding; }
    // True while a quit is asked or waited for.
    bool pending() const { return m_phase != Phase::idle && m_phase != Phase::proceeding; }
    // True while any of the user's work it watches runs.
    bool workRuns() const { return !m_work.isEmpty(); }

private:
    enum class Phase {
        idle,
        // Looking where the work waits, before asking.
        looking,
        asking,
        finishing,
        // Finishing found that what is left waits on a volume that does not answer, and
        // says so.
        leaving,
        stopping,
        proceeding,
    };

    // The work that holds the quit, and the work left because it waits on a volume that
    // does not answer (with where it waits).
    struct Sorted {
        QList<RunningWork::Work> held;
        QList<std::pair<RunningWork::Work, WorkWaits::Judgement>> left;
        // A volume has not answered yet, too soon to tell.
        bool undecided = false;
    };

    void begin(QWidget* over, std::function<void()> proceed);
    void evaluate();
    Sorted sorted();
    void ask(const QList<RunningWork::Work>& works);
    void answered(int choice);
    void finish();
    // The wait sheet, made anew for the phase, with its text.
    void showWait(const Sorted& works);
    void dropWait();
    void updateWait(const Sorted& works);
    void stop();
    void proceed();
    void reset();
    // The question or the wait sheet goes, and so do the looks at the work.
    void closeSheets();

    RunningWork& m_work;
    WorkWaits* m_waits = nullptr;
    // Where the work's threads wait changes without a word: looked at again and again
    // while a quit is pending.
    QTimer* m_look = nullptr;
    Phase m_phase = Phase::idle;
    QPointer<QWidget> m_over;
    std::function<void()> m_proceed;
    QPointer<QMessageBox> m_question;
    QPointer<QDialog> m_wait;
    QPointer<QLabel> m_waitText;
};
