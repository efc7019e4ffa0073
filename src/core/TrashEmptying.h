#pragma once

#include "platform/RunningWork.h"
#include "platform/Trash.h"

#include <QObject>

#include <functional>

// Emptying the Trash for good, on a worker: the items the Trash view listed, of the
// home Trash and the volumes' Trashes, which can hold tens of thousands of them, and
// the window must keep answering while they go. There is one Trash for the whole
// program, so there is one emptying at a time: a request while one runs is refused.
// It is work quitting asks about (RunningWork); stopped there, the run ends between two
// items, and what is left keeps its records. Items on
// a volume that may not answer go last, on a worker that quitting does not wait for.
// Main thread only.
class TrashEmptying final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashEmptying)

public:
    using Done = std::function<void(const Trash::EmptyResult&)>;

    static TrashEmptying& shared();
    explicit TrashEmptying(QObject* parent = nullptr);

    bool running() const { return m_running; }

    // Starts deleting these items (Trash::emptyItems) unless a run is going on (false
    // then, and done is never called). done gets the outcome on the main thread after
    // running is false again; it must check itself whether what it reports to still
    // exists.
    bool start(const QList<Trash::Item>& items, Done done);

Q_SIGNALS:
    void runningChanged();

private:
    bool m_running = false;
    RunningWork::Ticket m_ticket;
};
