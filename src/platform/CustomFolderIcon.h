#pragma once

#include "platform/Expected.h"

#include <QImage>
#include <QString>

#include <optional>

// Custom folder icons the way Linux desktops read them: the ".directory" file in the
// folder names the icon in the key Icon of its [Desktop Entry] group, and a picture
// written by this program lies hidden beside it, named by "./" and its file name
// (desktops resolve "./" against the folder). Everything else in ".directory" stays
// as it was. What a folder holds is outside input: ".directory" is read only when it
// is a small regular file, opened without waiting, and a picture only when it is a
// regular file of bounded size inside the folder, reached without links or "..".
namespace CustomFolderIcon {

// The one name of the picture this program writes into a folder.
inline constexpr char kImageName[] = ".orvalis-ordnersymbol.png";

// Writes image, scaled into 512 × 512 pixels, as the folder's picture and points
// ".directory" at it. Both files are written whole and then renamed into place; a
// failure leaves the folder as it was.
Expected<void> write(const QString& folder, const QImage& image);

// Removes the folder's custom icon: only the key Icon and this program's picture go,
// and a ".directory" left without keys goes with them.
Expected<void> remove(const QString& folder);

// True when the folder's ".directory" names an icon.
bool isSet(const QString& folder);

// The icon a folder names: a theme icon name, or the picture read from inside the
// folder. Exactly one of the two is set.
struct Named {
    QString themeName;
    QImage image;
};

// Nothing when the folder names no icon, or names one that is not a theme icon name
// and not a picture this reader accepts.
std::optional<Named> read(const QString& folder);

} // namespace CustomFolderIcon
