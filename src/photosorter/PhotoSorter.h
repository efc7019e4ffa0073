#pragma once

#include <QObject>

// The photo sorter as the browser window sees it: whether it is at work, so that the
// agent's toolbar button can show activity.
//
// Stand-in: the photo sorter does not exist yet. Nothing here sorts photos; `running`
// stays false unless someone assigns it. The real sorter replaces this class, keeping
// these members.
class PhotoSorter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoSorter)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    // The process-wide sorter, created on first use.
    static PhotoSorter& shared();

    explicit PhotoSorter(QObject* parent = nullptr);

    // True while the sorter is at work. Every assignment is announced, also an
    // unchanged value.
    bool running() const { return m_running; }
    void setRunning(bool running);

Q_SIGNALS:
    void runningChanged();

private:
    bool m_running = false;
};
