#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

// How one symbol value is drawn under a tint value: which symbol, and in which colours.
struct SymbolLook {
    enum class Mode {
        plain,      // the colour of the surrounding text
        fullColour, // the symbol's own colours
        coloured,   // one colour of the folder colour table
    };

    QString symbol;
    Mode mode = Mode::plain;
    std::optional<QColor> colour;

    friend bool operator==(const SymbolLook&, const SymbolLook&) = default;
};

// The tint rules of symbol values, shared by every view that draws a mark of a folder
// or a pin. A tint is nothing, "multicolor" or the name of a folder colour; any other
// text still asks for the filled form but colours nothing. Emoji ignore tints.
namespace SymbolTint {

// Without a tint the symbol itself in plain colours; with any tint its filled form,
// in its own colours for "multicolor", in the named folder colour for a colour name,
// plain otherwise.
SymbolLook look(const QString& value, const std::optional<QString>& tint);

// The icon of a symbol value drawn by those rules; a null icon for names that cannot
// be drawn here. Main thread.
QIcon icon(const QString& value, const std::optional<QString>& tint = std::nullopt);

} // namespace SymbolTint
