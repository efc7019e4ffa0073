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

bool TrashEmptying::start(const QStringList& names, Done done)
{
    if (m_running)
        return false;
    m_running = true;
    Q_EMIT runningChanged();
    Background::run(
        this, [names] { return Trash::emptyHome(names); },
        [this, done = std::move(done)](const Trash::EmptyResult& result) {
            m_running = false;
            Q_EMIT runningChanged();
            if (done)
                done(result);
        });
    return true;
}
