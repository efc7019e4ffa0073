#pragma once

#include "platform/RunningWork.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include <sys/types.h>

class VolumeAnswers;

// Which of the user's running work (RunningWork) waits on a volume that does not answer,
// read where the work's threads and programs wait, as the kernel tells it (BlockedCalls):
// a work waits on such a volume when one of its threads has stayed in a call on a file of
// a volume that may not answer (a share, a FUSE mount, a stick) without taking a step for
// VolumeAnswers::kSilentAfter, while that volume has left a look unanswered as long. A
// busy stick or share answers within that time, however slowly it works; a local folder
// that holds a share counts by where the work waits, never by the paths the work names.
// The kernel is read on the pool quitting leaves, one look per work at a time: what a
// thread stuck in the kernel holds may keep that read, and the window never waits on it.
// Main thread only.
class WorkWaits final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkWaits)

public:
    enum class State {
        // Works, or waits on local files: it ends by itself, or by its cancel.
        working,
        // Not looked at yet, or a thread is in a call on a volume that may not answer
        // and that volume has not answered the look at it yet: too soon to tell.
        undecided,
        // Waits on a volume that does not answer.
        waitsOnSilentVolume,
    };
    struct Judgement {
        State state = State::working;
        // The mount point of the volume it waits on, where one is known.
        QString volume;
        // The file or folder there it waits on, where one is known.
        QString place;
    };

    explicit WorkWaits(const RunningWork& work, QObject* parent = nullptr);
    ~WorkWaits() override;

    // Judges each registered work by what the last look at its threads saw (the works by
    // id), and looks at them again. Call it again and again while it matters.
    QHash<quint64, Judgement> judge();
    // Stops looking and forgets what was seen.
    void forget();

Q_SIGNALS:
    // A work was seen for the first time, a volume answered, or one has gone unanswered
    // for long: judge again.
    void changed();

private:
    // A file or folder a thread waits on, on a volume that may not answer.
    struct Place {
        QString path;
        // The volume's mount point.
        QString volume;
    };
    // One thread of a work as a look saw it.
    struct Observed {
        pid_t process = 0; // 0: this one
        pid_t thread = 0;
        // What it waits on that lies on volumes that may not answer; none for none.
        std::vector<Place> places;
        QByteArray call;
        quint64 runTime = 0;
    };
    // The looks at one work's threads.
    struct Look {
        bool running = false;
        std::chrono::steady_clock::time_point startedAt;
        bool seen = false;
        std::vector<Observed> observed;
    };
    // Since when a thread is seen in one call on a volume without a step.
    struct Stuck {
        QByteArray call;
        quint64 runTime = 0;
        std::chrono::steady_clock::time_point since;
    };

    void look(quint64 id);
    Judgement judgeLook(const Look& look, std::chrono::steady_clock::time_point now);

    const RunningWork& m_work;
    VolumeAnswers* m_answers = nullptr;
    QHash<quint64, Look> m_looks;
    std::map<std::pair<pid_t, pid_t>, Stuck> m_stuck;
    // Looks of a round before forget() hand nothing back.
    quint64 m_round = 0;
};
