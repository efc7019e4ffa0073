#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One titled group of symbol names offered by the pickers.
struct SymbolSection {
    QString title;
    QStringList names;

    friend bool operator==(const SymbolSection&, const SymbolSection&) = default;
};

// The symbols and emoji the pickers offer for folders and pins, and the two rules
// every drawing of a symbol value follows. A symbol value is a symbol name ("folder")
// or "emoji:" followed by the text to show. Each list is made once, on first use, on
// the main thread (sections asks the symbol table what can be drawn).
namespace SymbolCatalog {

// The six categories with their 113 symbol names, in the pickers' order.
const QList<SymbolSection>& raw();

// raw() with each category cut down to the names that can be drawn here; a category
// left without names stays, empty.
const QList<SymbolSection>& sections();

// The categories with only the names drawable() accepts, in their order; every
// category stays, also one left empty.
QList<SymbolSection> filtered(const QList<SymbolSection>& categories,
                              const std::function<bool(const QString&)>& drawable);

// The 96 emoji, each one character (one grapheme cluster), without the prefix.
const QStringList& emojis();

// The text after "emoji:" (possibly empty), or nothing for a symbol name.
std::optional<QString> emoji(const QString& value);

// The filled form of a symbol name where the symbol table lists one ("folder" →
// "folder.fill"), otherwise the value unchanged: emoji values, "star.fill" and names
// without a filled form.
QString filled(const QString& name);

} // namespace SymbolCatalog
