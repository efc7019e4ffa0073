#include "features/PropertiesView.h"

#include "core/KnownFolders.h"

namespace {

QString describe(const QStringList& urls)
{
    const QString what = urls.size() == 1
                             ? QString(QStringLiteral("„") + KnownFolders::title(urls.first()) + QStringLiteral("“"))
                             : QString(QString::number(urls.size()) + QStringLiteral(" Elemente"));
    return what + QStringLiteral(": Die Eigenschaften sind in dieser Version noch nicht enthalten.");
}

} // namespace

PropertiesView::PropertiesView(const QStringList& urls, std::function<void()> onClose, QWidget* parent)
    : StandInSheet(QStringLiteral("Eigenschaften"), describe(urls), std::move(onClose), parent)
    , m_urls(urls)
{
}
