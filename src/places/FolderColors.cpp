/*
 * Holds the fixed table of folder colours and looks colours up in it by name. The position in the
 * table matters as well: FolderStyleSheet stores a colour as its index and starts at 0, the yellow
 * entry, so reordering changes what it opens on.
 */
#include "places/FolderColors.h"

namespace FolderColors {

const QList<FolderColor>& all()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const QList<FolderColor> table{
        {QStringLiteral("Gelb"), QColor::fromRgbF(0.98f, 0.78f, 0.30f)},
        {QStringLiteral("Orange"), QColor::fromRgbF(0.98f, 0.58f, 0.22f)},
        {QStringLiteral("Rot"), QColor::fromRgbF(0.92f, 0.33f, 0.30f)},
        {QStringLiteral("Pink"), QColor::fromRgbF(0.95f, 0.45f, 0.68f)},
        {QStringLiteral("Lila"), QColor::fromRgbF(0.62f, 0.42f, 0.88f)},
        {QStringLiteral("Blau"), QColor::fromRgbF(0.30f, 0.62f, 0.95f)},
        {QStringLiteral("Türkis"), QColor::fromRgbF(0.22f, 0.72f, 0.75f)},
        {QStringLiteral("Grün"), QColor::fromRgbF(0.35f, 0.75f, 0.40f)},
        {QStringLiteral("Braun"), QColor::fromRgbF(0.65f, 0.48f, 0.33f)},
        {QStringLiteral("Grau"), QColor::fromRgbF(0.58f, 0.60f, 0.64f)},
        {QStringLiteral("Schwarz"), QColor::fromRgbF(0.25f, 0.25f, 0.28f)},
    };
    return table;
}

std::optional<QColor> color(const QString& name)
{
    // A linear search is enough for so short a table; the first exact match ends it.
    for (const FolderColor& entry : all()) {
        if (entry.name == name)
            return entry.color;
    }
    return std::nullopt;
}

} // namespace FolderColors
