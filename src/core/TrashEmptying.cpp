#include "core/TrashEmptying.h"

#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Shutdown.h"

#include <atomic>
#include <memory>

TrashEmptying& TrashEmptying::shared()
{
    static TrashEmptying* instance = new TrashEmptying;
    return *instance;
}

TrashEmptying::TrashEmptying(QObject* parent)
    : QObject(parent)
{
    // Quitting stops the run between items instead of waiting for all of them.
    Shutdown::followApplication();
}

bool TrashEmptying::start(const QList<Trash::Item>& items, Done done)
{
    if (m_running)
        return false;
    m_running = true;
    Q_EMIT runningChanged();
    // What lies on a volume that may stop answering goes last: should it stop, the rest
    // is gone already, and quitting does not wait for it.
    QList<Trash::Item> ordered;
    QList<Trash::Item> mayHang;
    for (const Trash::Item& item : items)
        (Volumes::mayHangAsWritten(item.filesPath) ? mayHang : ordered).append(item);
    const bool waitsOnVolumes = !mayHang.isEmpty();
    ordered.append(mayHang);
    // Quitting asks while the Trash is emptied; stopped, the run ends between two items,
    // and what is left keeps its records.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_ticket = RunningWork::shared().begin(QStringLiteral("Papierkorb leeren"), [stop] { stop->store(true); }, this);
    Background::run(
        this, [ordered, stop] { return Trash::emptyItems(ordered, [stop] { return stop->load(); }); },
        [this, done = std::move(done)](const Trash::EmptyResult& result) {
            m_running = false;
            m_ticket.end();
            Q_EMIT runningChanged();
            if (done)
                done(result);
        },
        // Each item is deleted only while the program is not quitting (Shutdown).
        waitsOnVolumes ? Background::volumePool() : Background::pool());
    return true;
}
