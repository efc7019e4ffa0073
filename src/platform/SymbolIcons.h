#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

// Symbol values drawn with the installed icon theme. The program keeps symbols under
// the names its features store ("folder.badge.plus", "pin.fill", "emoji:🏖️"); this
// table says how each name is drawn: mostly by a freedesktop icon of the theme, and
// where themes have no such picture by a character of the text font or by the shape
// of a colour emoji. A value beginning with "emoji:" is drawn as that text in the
// colour-emoji font. Icons are made on the main thread.
namespace SymbolIcons {

inline constexpr QStringView kEmojiPrefix = u"emoji:";

// The theme icon name for a symbol name; a name ending in ".fill" without an entry of
// its own takes that of its plain form. Empty for names the table does not know, for
// names drawn from a font and for emoji values.
QString themeName(const QString& symbol);

// True when the table has an entry for exactly this name, not only for its plain form:
// whether "star.fill" counts as a filled form of "star" is decided here.
bool listed(const QString& symbol);

// Symbol names the program knows it cannot draw here (brand marks); they stay out
// of the table on purpose.
const QStringList& deliberatelyUnmapped();

// The text after "emoji:", or nothing for any other value.
std::optional<QString> emoji(const QString& value);

// True for emoji values and for symbols the table can draw with what is installed.
bool canDraw(const QString& value);

// The icon of a symbol value, painted in one colour when a tint is given (emoji keep
// their colours). A null icon for names that cannot be drawn.
QIcon icon(const QString& value, const QColor& tint = {});

// The same symbol in its own colours: the theme's full-colour picture, or the colour
// emoji a shape was taken from.
QIcon fullColourIcon(const QString& value);

// A theme icon drawn from its large, coloured sizes at every size: icon themes draw
// their smallest sizes as plain outlines.
QIcon fullColour(const QIcon& themed);

// Uses the installed "breeze" theme when the desktop names no theme of its own
// (plain X sessions, containers, the offscreen platform). Main thread, after the
// application object exists; the first icon asked for does it as well.
void selectTheme();

} // namespace SymbolIcons
