#include "core/TrashEmptying.h"

#include "platform/Background.h"
#include "platform/Shutdown.h"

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
    Background::run(
        this, [items] { return Trash::emptyItems(items); },
        [this, done = std::move(done)](const Trash::EmptyResult& result) {
            m_running = false;
            Q_EMIT runningChanged();
            if (done)
                done(result);
        });
    return true;
}
