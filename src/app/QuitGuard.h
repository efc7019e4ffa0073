#pragma once

#include "platform/RunningWork.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QLabel;
class QMessageBox;
class QWidget;
class VolumeAnswers;

// Quitting while the user's writing work runs (RunningWork): with none, the program
// ends at once. Otherwise the user is asked once, over the window: let it finish (its
// progress stays in view, and the program ends when it is done), stop it (each work
// ends as its own "Abbrechen" ends it, and the program ends once all have ended), or
// not quit. Work that waits on a volume that does not answer holds nothing up: it is
// stopped and left to the end of the process, as a quit always left it. Main thread.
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
    // True once proceed was called: closing the windows goes through from then on.
    bool proceeding() const { return m_phase == Phase::proceeding; }
    // True while a quit is asked or waited for.
    bool pending() const { return m_phase != Phase::idle && m_phase != Phase::proceeding; }
    // True while any of the user's work it watches runs.
    bool workRuns() const { return !m_work.isEmpty(); }

private:
    enum class Phase {
        idle,
        // Looking whether the volumes of the work answer, before asking.
        looking,
        asking,
        finishing,
        stopping,
        proceeding,
    };

    void evaluate();
    // The work that holds the quit: all but work whose volume does not answer. undecided
    // is set when a volume has not answered yet within its grace.
    QList<RunningWork::Work> held(bool* undecided = nullptr) const;
    void ask(const QList<RunningWork::Work>& works);
    void answered(int choice);
    void showWait();
    void updateWait(const QList<RunningWork::Work>& works);
    void stop();
    void proceed();
    void reset();
    // The question or the wait sheet goes, and so do the looks at the volumes.
    void closeSheets();

    RunningWork& m_work;
    VolumeAnswers* m_answers = nullptr;
    Phase m_phase = Phase::idle;
    QPointer<QWidget> m_over;
    std::function<void()> m_proceed;
    QPointer<QMessageBox> m_question;
    QPointer<QDialog> m_wait;
    QPointer<QLabel> m_waitText;
};
