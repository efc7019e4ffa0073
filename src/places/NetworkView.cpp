#include "places/NetworkView.h"

NetworkView::NetworkView(BrowserModel& /*model*/, QWidget* parent)
    : StandInScreen(QStringLiteral("network-workgroup"), QStringLiteral("Netzwerk"),
                    QStringLiteral("Die Netzwerkansicht ist in dieser Version noch nicht enthalten."), parent)
{
}
