#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// One group of photos the sorter proposes to file together.
//
// Stand-in: only the identity and the name; the real record adds its items, kind,
// target and detail.
struct PhotoGroup {
    QUuid id = QUuid::createUuid();
    QString name;

    friend bool operator==(const PhotoGroup&, const PhotoGroup&) = default;
};

// The photo sorter as the browser window and the agent window see it: whether it is
// at work, so that the agent's toolbar button can show activity, and the groups of
// its last analysis, which the agent's home page counts.
//
// Stand-in: the photo sorter does not exist yet. Nothing here sorts photos; `running`
// stays false and `groups` empty unless someone assigns them. The real sorter
// replaces this class, keeping these members.
class PhotoSorter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoSorter)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QList<PhotoGroup> groups READ groups WRITE setGroups NOTIFY groupsChanged)

public:
    // The process-wide sorter, created on first use.
    static PhotoSorter& shared();

    explicit PhotoSorter(QObject* parent = nullptr);

    // True while the sorter is at work. Every assignment is announced, also an
    // unchanged value.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The groups of the last analysis. Every assignment is announced.
    const QList<PhotoGroup>& groups() const { return m_groups; }
    void setGroups(const QList<PhotoGroup>& groups);

Q_SIGNALS:
    void runningChanged();
    void groupsChanged();

private:
    bool m_running = false;
    QList<PhotoGroup> m_groups;
};
