#include "features/StorageView.h"

#include "core/KnownFolders.h"

StorageView::StorageView(const QString& start, std::function<void(const QString&)> onOpen,
                         std::function<void()> onClose, QWidget* parent)
    : StandInSheet(QStringLiteral("Speicherplatz"),
                   QStringLiteral("„") + KnownFolders::title(start)
                       + QStringLiteral("“: Die Speicherübersicht ist in dieser Version noch nicht enthalten."),
                   std::move(onClose), parent)
    , m_start(start)
    , m_onOpen(std::move(onOpen))
{
}
