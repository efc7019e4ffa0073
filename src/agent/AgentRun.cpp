#include "agent/AgentRun.h"

#include "agent/AgentState.h"

AgentRun::AgentRun(AgentState& agent) : QObject(&agent), m_agent(agent)
{
    m_promise.start();
}

AgentRun::~AgentRun() = default;

void AgentRun::end()
{
    Q_EMIT ended();
    m_promise.finish();
    // Later, so that a run may end inside a call of its own.
    deleteLater();
}
