#include "agent/AgentRun.h"

#include "agent/AgentState.h"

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
    if (std::function<void()> await = std::exchange(m_awaitInFlight, nullptr))
        await();
    abandoned();
}

void AgentRun::end()
{
    Q_EMIT ended();
    m_promise.finish();
    // Later, so that a run may end inside a call of its own.
    deleteLater();
}
