#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

// Symbol values drawn with the installed icon theme. The program keeps symbols under
// the names its features store ("folder.badge.plus", "pin.fill", "emoji:🏖️"); this
// table says which freedesktop icon stands for each name. A value beginning with
// "emoji:" is drawn as that text in the colour-emoji font. Icons are made on the main
// thread.
namespace SymbolIcons {

inline constexpr QStringView kEmojiPrefix = u"emoji:";

// The theme icon name for a symbol name; a name ending in ".fill" without an entry of
// its own takes that of its plain form. Empty for names the table does not know and
// for emoji values.
QString themeName(const QString& symbol);

// The text after "emoji:", or nothing for any other value.
std::optional<QString> emoji(const QString& value);

// True for emoji values and for symbols whose theme icon is installed.
bool canDraw(const QString& value);

// The icon of a symbol value, tinted when a colour is given (emoji keep their colours).
// A null icon for names that cannot be drawn.
QIcon icon(const QString& value, const QColor& tint = {});

// Uses the installed "breeze" theme when the desktop names no theme of its own
// (plain X sessions, containers, the offscreen platform). Main thread, after the
// application object exists; the first icon asked for does it as well.
void selectTheme();

} // namespace SymbolIcons
