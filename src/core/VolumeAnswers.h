#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// Whether the volumes that hold some paths answer now: each volume that may not answer
// (Volumes::mountThatMayHang) holding a watched path is looked at on the pool quitting
// leaves, one look at a time, and again a second after each answer, until forgotten.
// A volume whose look has not come back within Background::kLeftGrace is silent, and
// so are the paths it holds; local paths always answer. Quitting asks it which work
// waits on a volume that does not answer. Main thread only.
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

    // Starts looking at the volumes of the paths not watched yet.
    void watch(const QStringList& paths);
    // Stops looking and forgets what was known: the next watch begins anew.
    void forget();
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
        // The look's number, so that an earlier look's answer or grace, or one from
        // before forget(), does not end a later one.
        quint64 round = 0;
    };

    void look(const QString& volume);

    // The volume that may not answer of each watched path, empty for a local one.
    QHash<QString, QString> m_volumeOf;
    // By the volume's mount point.
    QHash<QString, Look> m_looks;
    quint64 m_rounds = 0;
};
