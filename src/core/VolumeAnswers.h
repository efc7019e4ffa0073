#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Whether the volumes that hold some paths answer now: each path that may lie on a
// volume that may not answer (Volumes::mayHang) is looked at on the pool quitting
// leaves, one look at a time, and again a second after each answer. A path whose look
// has not come back within Background::kLeftGrace is silent; local paths always
// answer. Quitting asks it which work waits on a volume that does not answer. Main
// thread only.
class VolumeAnswers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeAnswers)

public:
    enum class State {
        answers,
        // Asked, and its grace is not over yet.
        unknown,
        silent,
    };

    explicit VolumeAnswers(QObject* parent = nullptr);
    ~VolumeAnswers() override;

    // Starts looking at the paths not looked at yet.
    void watch(const QStringList& paths);
    // What is known of the path's volume; a path not watched answers.
    State state(const QString& path) const;
    // The worst of the paths' states: silent before unknown before answers.
    State stateOf(const QStringList& paths) const;

Q_SIGNALS:
    // A look came back, or one's grace ran out.
    void changed();

private:
    struct Look {
        bool pending = false;
        // The look has not come back within its grace.
        bool graceOver = false;
        // Counts the looks, so that an earlier look's grace does not end a later one's.
        quint64 round = 0;
    };

    void look(const QString& path);

    QHash<QString, Look> m_looks;
};
