#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// One named folder colour. The name is what the user sees and what is stored wherever
// a folder colour is remembered (the default tint of all folders, a pinned entry).
struct FolderColor {
    QString name;
    QColor color;
};

// The eleven named folder colours that every colour choice of the program offers, in
// the order every colour row and menu lists them. "system" (the theme's own folders)
// and "multicolor" (a symbol in its own colours) are not colours of this table.
namespace FolderColors {

// The table, built once on first use (safe from any thread) and never changed.
const QList<FolderColor>& all();

// The colour of the entry with exactly this name (case and accents matter), or
// nothing when no entry has it.
std::optional<QColor> color(const QString& name);

} // namespace FolderColors
