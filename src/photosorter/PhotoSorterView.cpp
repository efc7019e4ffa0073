#include "photosorter/PhotoSorterView.h"

PhotoSorterView::PhotoSorterView(BrowserModel& /*model*/, std::function<void()> showProposals, QWidget* parent)
    : StandInScreen(QStringLiteral("photo"), QStringLiteral("Fotos & Videos"),
                    QStringLiteral("Der Foto-Sortierer ist in dieser Version noch nicht enthalten."), parent)
    , m_showProposals(std::move(showProposals))
{
}
