#pragma once

#include "core/BrowserModel.h"
#include "core/FileItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The dates a pane shows in its rows, and those on the disk, for tests that check a
// row follows its folder's changes.
namespace TestSupport {

// The date the pane's row of the item shows; invalid while the pane lists no such row.
inline QDateTime rowDate(const BrowserModel& pane, const QString& url)
{
    for (const FileItem& item : pane.items()) {
        if (item.url() == url)
            return item.modified;
    }
    return {};
}

// The item's date on the disk now; invalid when it cannot be read.
inline QDateTime dateOnDisk(const QString& path)
{
    const std::optional<FileItem> item = FileItem::read(path);
    return item ? item->modified : QDateTime();
}

} // namespace TestSupport
