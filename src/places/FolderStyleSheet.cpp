#include "places/FolderStyleSheet.h"

#include "core/KnownFolders.h"

FolderStyleSheet::FolderStyleSheet(const QString& url, std::function<void()> onClose, QWidget* parent)
    : StandInSheet(QStringLiteral("Symbol & Farbe"),
                   QStringLiteral("„") + KnownFolders::title(url)
                       + QStringLiteral("“: Symbole und Farben für Ordner sind in dieser Version noch nicht enthalten."),
                   std::move(onClose), parent)
    , m_url(url)
{
}
