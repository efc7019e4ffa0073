#include "photos/PhotosImportView.h"

PhotosImportView::PhotosImportView(BrowserModel& /*browser*/, QWidget* parent)
    : StandInScreen(QStringLiteral("folder-pictures"), QStringLiteral("Fotos-Mediathek"),
                    QStringLiteral("Die Fotos-Mediathek ist in dieser Version noch nicht enthalten."), parent)
{
}
