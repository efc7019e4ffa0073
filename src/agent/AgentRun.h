#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

class AgentState;

// The frame of the agent's long operations (a scan, an analysis, an execution, an
// undo): one run's state and steps in a QObject owned by the agent, that applies its
// results to the agent's state itself. Each step's slow work goes to the pool through
// Background::run with the run as its context, so that what comes back after the
// agent (and with it the run) is gone is dropped. The future finishes when the run has
// shown its outcome, or ends cancelled when the run is destroyed before.
class AgentRun : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentRun)

public:
    ~AgentRun() override;

    QFuture<void> future() { return m_promise.future(); }

Q_SIGNALS:
    // The run has shown its outcome; its future finishes next.
    void ended();

protected:
    explicit AgentRun(AgentState& agent);

    AgentState& agent() const { return m_agent; }
    // Announces `ended`, finishes the future and lets the run go.
    void end();

private:
    AgentState& m_agent;
    QPromise<void> m_promise;
};
