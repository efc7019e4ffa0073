#pragma once

#include "core/FileItem.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class Defaults;

// How every folder was last shown: the view mode and icon size per folder path, kept
// under "folderViews" as "icons:96" or "details:72" (at most 500 folders), plus the
// view of the last change anywhere ("lastViewMode", "lastIconSize") for folders
// without an entry.
namespace FolderViews {

inline constexpr int kMaxEntries = 500;
inline constexpr double kDefaultIconSize = 72;
// The range of zooming and of the size slider; stored sizes are applied unchecked.
inline constexpr double kMinIconSize = 40;
inline constexpr double kMaxIconSize = 256;

// The entry text: the mode's name, a colon and the size cut to a whole number.
// Nothing for a size that is no finite number within the range of whole numbers.
std::optional<QString> entry(ViewMode mode, double iconSize);

// An entry read back: icons only for exactly "icons" before the first colon; the
// size only when the second piece is a usable number (see usableSize).
struct Parsed {
    ViewMode mode = ViewMode::details;
    std::optional<double> iconSize;
};
Parsed parse(const QString& entry);

// A size that can be applied and saved again: finite and within the range of a
// signed 64-bit whole number. Anything else would have no whole-number form.
bool usableSize(double size);

// The stored folder entries; empty when missing or not a map of texts.
QVariantMap stored(const Defaults& defaults);

// How a folder is shown when a pane opens it: its own entry, or else the view of the
// last change anywhere (icons only for exactly "icons"; the size only when it is a
// usable size above 0, else the default size). Without a usable size in the folder's
// entry, iconSize is empty: the previous folder's size stays.
Parsed restored(const Defaults& defaults, const QString& folder);

// Writes the entry for one folder (dropping one other entry when the cap is passed),
// then "lastViewMode" and "lastIconSize". Writes nothing for an unusable size.
void save(Defaults& defaults, const QString& folder, ViewMode mode, double iconSize);

} // namespace FolderViews
