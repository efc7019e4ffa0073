#include "agentui/AgentView.h"

AgentView::AgentView(BrowserModel& /*model*/, QWidget* parent)
    : StandInScreen(QStringLiteral("edit-clear-all"), QStringLiteral("Aufräum-Agent"),
                    QStringLiteral("Die Ansicht des Aufräum-Agenten ist in dieser Version noch nicht enthalten."),
                    parent)
{
}
