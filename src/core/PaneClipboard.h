#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Files on the clipboard as the panes put them there and take them back: copied or
// cut ("text/uri-list" and their paths as text). What was cut is known only to this
// program, and only until anyone writes to the clipboard again. Main thread only.
namespace PaneClipboard {

// Puts the files on the clipboard as copied or as cut; an empty list changes nothing.
void write(const QStringList& urls, bool cut);

// The clipboard holds at least one local file.
bool hasFiles();

// What a paste takes: the clipboard's files, and whether they move (they are still
// our own last cut, which this uses up). Nothing without files.
struct Taken {
    QStringList urls;
    bool move = false;
};
std::optional<Taken> take();

} // namespace PaneClipboard
