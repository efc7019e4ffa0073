#pragma once

#include "core/FileItem.h"
#include "core/SortOrder.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Puts a pane's entries into display order: filtered, sorted by the sort order, by
// computed folder sizes when sorting by size, and always folders first. The sort keys
// (collation keys of names and kinds, dates as numbers) are worked out once per list
// of entries, the first time a sort needs them, so re-sorting the same entries never
// touches the disk and never collates a name twice. It also finds an entry by its
// path without a table of paths: a small hash table of positions by file name does. prepare()
// works out in advance, on any thread, what a sort order and lookups will need, so a
// big listing arrives on the main thread ready to show.
class ItemSorter {
public:
    using Filter = std::function<bool(const FileItem&)>;
    // The computed size of a folder, or nothing while none is known.
    using FolderSize = std::function<std::optional<qint64>(const QString& url)>;

    void setItems(const QList<FileItem>& items);
    const QList<FileItem>& items() const { return m_items; }

    QList<FileItem> sorted(const SortOrder& order, const Filter& filter = {}, const FolderSize& folderSize = {}) const;
    // The same order as positions in items().
    std::vector<int> order(const SortOrder& order, const Filter& filter = {}, const FolderSize& folderSize = {}) const;

    // The position of the entry with this path in items(), or -1.
    int indexOf(const QString& url) const;
    // The position of the entry with the path of item, or -1.
    int indexOf(const FileItem& item) const;
    // The positions of the entries with these paths, ascending; paths of no entry are
    // left out. Many paths are looked up side by side, so that a big selection does not
    // wait for memory one path after the other.
    std::vector<int> indexesOf(const QSet<QString>& urls) const;
    // True when two entries have the same path (no folder's listing has such).
    bool repeatsPaths() const;
    // The distinct kinds among the entries.
    const QStringList& kinds() const;
    // Works out the lookup table, the kinds and the keys the sort order uses.
    void prepare(const SortOrder& order) const;

    // True when the first comparator sorts by size.
    static bool sortsBySize(const SortOrder& order);

private:
    const std::vector<int>& nameRanks() const;
    const std::vector<int>& kindRanks() const;
    const std::vector<qint64>& modifiedKeys() const;
    void buildIndex() const;
    std::vector<int> countedOrder(const std::vector<int>& indexes, const std::vector<int>& ranks, bool descending) const;
    template <typename Matches>
    int find(QStringView fileName, Matches matches) const;

    QList<FileItem> m_items;
    // Positions by the hash of the path; -1 marks a free slot.
    mutable std::vector<int> m_slots;
    mutable bool m_repeatsPaths = false;
    mutable std::optional<QStringList> m_kinds;
    // Ranks stand for the collation order: equal names share a rank.
    mutable std::vector<int> m_nameRanks;
    mutable std::vector<int> m_kindRanks;
    mutable std::vector<qint64> m_modified;
};
