#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

// Whether volumes that may not answer (Volumes::mountThatMayHang: a share, a FUSE mount,
// a stick) answer now: each watched volume is looked at on the pool quitting leaves, one
// look at a time, and again a second after each answer, until forgotten. A volume whose
// look has gone unanswered for kSilentAfter does not answer; one look that takes a while
// (a busy stick answers behind its queue of writes) says nothing yet. Quitting asks it,
// together with where the work's threads wait (WorkWaits). Main thread only.
class VolumeAnswers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeAnswers)

public:
    enum class State {
        answers,
        // A look is out and has not come back yet, for less than kSilentAfter.
        unknown,
        silent,
    };

    // Seconds, not a fraction of one: a stick or share at work may stall for a second
    // or more and still finish what it was asked.
    static constexpr std::chrono::milliseconds kSilentAfter{4000};

    explicit VolumeAnswers(QObject* parent = nullptr);
    ~VolumeAnswers() override;

    // Starts looking at the volume (its mount point) unless it is watched already.
    void watch(const QString& volume);
    // Stops looking and forgets what was known: the next watch begins anew.
    void forget();
    // What is known of the volume; one not watched answers.
    State state(const QString& volume) const;

Q_SIGNALS:
    // A look came back, or one has gone unanswered for kSilentAfter.
    void changed();

private:
    struct Look {
        bool pending = false;
        // The look has not come back within kSilentAfter.
        bool silent = false;
        // The look's number, so that an earlier look's answer or timer, or one from
        // before forget(), does not end a later one.
        quint64 round = 0;
    };

    void look(const QString& volume);

    // By the volume's mount point.
    QHash<QString, Look> m_looks;
    quint64 m_rounds = 0;
};
