#include "agent/AgentRun.h"

#include "agent/AgentState.h"
#include "agent/RunRecord.h"

#include "core/PaneWait.h"

#include <QCoreApplication>

AgentRun::AgentRun(AgentState& agent) : QObject(&agent), m_agent(agent)
{
    m_promise.start();
    // The event loop ends before the pools are waited for: what the run did by then is
    // recorded while the agent is still whole.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AgentRun::abandon);
}

AgentRun::~AgentRun() = default;

Background::AtQuit AgentRun::atQuitFor(const QStringList& touching)
{
    return PaneWait::mayHang(touching) ? Background::AtQuit::leave : Background::AtQuit::wait;
}

void AgentRun::abandon()
{
    if (m_abandoning)
        return;
    m_abandoning = true;
    stopping();
    if (std::function<bool()> await = std::exchange(m_awaitInFlight, nullptr))
        m_workLeftBehind = !await();
    abandoned();
}

void AgentRun::end()
{
    Q_EMIT ended();
    m_promise.finish();
    // Later, so that a run may end inside a call of its own.
    deleteLater();
}

void AgentRun::endRecorded(std::function<void()> store, std::shared_ptr<RunRecord> record, RunningWork::Ticket& ticket)
{
    const auto write = [store = std::move(store), record = std::move(record)] {
        if (store)
            store();
        if (record)
            record->finish();
        return true;
    };
    if (m_abandoning) {
        write();
        ticket.end();
        end();
        return;
    }
    runAwaited(write, [this, &ticket](bool) {
        ticket.end();
        end();
    });
}
