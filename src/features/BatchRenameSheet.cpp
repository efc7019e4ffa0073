#include "features/BatchRenameSheet.h"

BatchRenameSheet::BatchRenameSheet(const QStringList& urls, std::function<void()> onDone, QWidget* parent)
    : StandInSheet(QStringLiteral("Mehrere Elemente umbenennen"),
                   QString::number(urls.size())
                       + QStringLiteral(" Element(e) ausgewählt. Das gemeinsame Umbenennen ist in dieser Version noch "
                                        "nicht enthalten."),
                   std::move(onDone), parent)
    , m_urls(urls)
{
}
