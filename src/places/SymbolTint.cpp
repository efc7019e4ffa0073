/*
 * Decides how a symbol value looks under a tint and fetches the matching icon; icon() takes symbol
 * and mode from look(), so the tint rules stand in one place.
 */
#include "places/SymbolTint.h"

#include "places/FolderColors.h"
#include "places/SymbolCatalog.h"
#include "platform/SymbolIcons.h"

namespace SymbolTint {

SymbolLook look(const QString& value, const std::optional<QString>& tint)
{
    // Emoji and untinted values return before filled() is asked, so they keep the value as given.
    if (SymbolCatalog::emoji(value) || !tint)
        return {value, SymbolLook::Mode::plain, std::nullopt};
    const QString symbol = SymbolCatalog::filled(value);
    if (*tint == u"multicolor")
        return {symbol, SymbolLook::Mode::fullColour, std::nullopt};
    if (const std::optional<QColor> colour = FolderColors::color(*tint))
        return {symbol, SymbolLook::Mode::coloured, colour};
    return {symbol, SymbolLook::Mode::plain, std::nullopt};
}

QIcon icon(const QString& value, const std::optional<QString>& tint)
{
    const SymbolLook drawn = look(value, tint);
    switch (drawn.mode) {
    case SymbolLook::Mode::plain: return SymbolIcons::icon(drawn.symbol);
    case SymbolLook::Mode::fullColour: return SymbolIcons::fullColourIcon(drawn.symbol);
    // look() sets a colour whenever it picks this mode, so the optional holds one here.
    case SymbolLook::Mode::coloured: return SymbolIcons::icon(drawn.symbol, *drawn.colour);
    }
    return {};
}

} // namespace SymbolTint
