#pragma once

#include "core/FileItem.h"
#include "core/SortOrder.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Puts a pane's entries into display order: filtered, sorted by the sort order, by
// computed folder sizes when sorting by size, and always folders first. The sort keys
// (collation keys of names and kinds, dates as numbers) are worked out once per list
// of entries, the first time a sort needs them, so re-sorting the same entries never
// touches the disk and never collates a name twice.
class ItemSorter {
public:
    using Filter = std::function<bool(const FileItem&)>;
    // The computed size of a folder, or nothing while none is known.
    using FolderSize = std::function<std::optional<qint64>(const QString& url)>;

    void setItems(const QList<FileItem>& items);
    const QList<FileItem>& items() const { return m_items; }

    QList<FileItem> sorted(const SortOrder& order, const Filter& filter = {}, const FolderSize& folderSize = {}) const;

    // True when the first comparator sorts by size.
    static bool sortsBySize(const SortOrder& order);

private:
    const std::vector<int>& nameRanks() const;
    const std::vector<int>& kindRanks() const;
    const std::vector<qint64>& modifiedKeys() const;

    QList<FileItem> m_items;
    // Ranks stand for the collation order: equal names share a rank.
    mutable std::vector<int> m_nameRanks;
    mutable std::vector<int> m_kindRanks;
    mutable std::vector<qint64> m_modified;
};
