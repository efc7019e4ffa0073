#pragma once

#include "core/FileItem.h"
#include "core/ItemSorter.h"
#include "core/SortOrder.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A pane's entries in display order as one value that does not change: the views hold
// the one they show (no copy of the entries) until the pane hands them the next, and
// find rows by path through the entries' lookup table.
class DisplayRows final {
public:
    DisplayRows(std::shared_ptr<const ItemSorter> entries, std::vector<int> order);
    static std::shared_ptr<const DisplayRows> empty();

    int count() const { return int(m_order.size()); }
    const FileItem& at(int row) const { return m_entries->items().at(m_order[size_t(row)]); }
    // The row of the entry with this path, or -1 when it is not shown.
    int rowOf(const QString& url) const;
    // The row of the entry with the path of item, or -1 when it is not shown.
    int rowOf(const FileItem& item) const;
    // The row of the entry at this position in entries(), or -1 when it is not shown.
    int rowOfPosition(int position) const { return m_rowOf[size_t(position)]; }
    // The position in entries() of the entry shown in this row.
    int positionAt(int row) const { return m_order[size_t(row)]; }
    // The positions in entries() of all rows, in row order.
    const std::vector<int>& positions() const { return m_order; }
    // The entries before filtering and sorting, and their distinct kinds.
    const ItemSorter& entries() const { return *m_entries; }
    QList<FileItem> toList() const;

private:
    std::shared_ptr<const ItemSorter> m_entries;
    std::vector<int> m_order; // row → position in the entries
    std::vector<int> m_rowOf; // position in the entries → row, -1 when filtered out
};

// How a pane's entries are shown: their display order (filtered, sorted, folders
// first; kept until entries, sort order or filter change, except that a sort by size
// is made afresh each time, since folder sizes arrive behind the pane's back), the
// selected entries and the status line. Folder sizes come from FolderSizes. The selected
// paths are looked up among the entries once per selection (and listing), and the
// positions found serve every question about the selected entries until either changes.
class PaneDisplay final {
public:
    // Entries made ready away from the main thread: the sort keys and lookup table,
    // and the rows in display order for one sort order (without a filter).
    struct Prepared {
        std::shared_ptr<const ItemSorter> entries;
        SortOrder order;
        std::shared_ptr<const DisplayRows> rows;
    };
    // Works on any thread. A sort by size is left to the main thread.
    static Prepared prepare(const QList<FileItem>& items, const SortOrder& order);

    // New entries: new sort keys, and the kept order is gone. Prepared entries must be
    // of the same list.
    void setItems(const QList<FileItem>& items, Prepared prepared = {});
    void invalidate() { m_rows.reset(); }
    std::shared_ptr<const DisplayRows> rows(const SortOrder& order, const ItemSorter::Filter& filter) const;
    QList<FileItem> displayed(const SortOrder& order, const ItemSorter::Filter& filter) const;

    // The entries before filtering and sorting: what selected positions point into.
    const ItemSorter& entries() const { return *m_sorter; }
    // The positions in entries() of the entries whose path is selected, ascending. The
    // selection must be the one since the last forgetSelection() or setSelected().
    const std::vector<int>& selectedPositions(const QSet<QString>& selection) const;
    // A new selection: its positions are looked up when next asked for.
    void forgetSelection() { m_selected.reset(); }
    // A new selection whose positions in entries() the caller knows, ascending.
    void setSelected(std::vector<int> positions) { m_selected = std::move(positions); }

    // The entries whose URL is selected, in the entries' order.
    QList<FileItem> selected(const QSet<QString>& selection) const;
    // The first of them, found without copying the others.
    std::optional<FileItem> firstSelected(const QSet<QString>& selection) const;
    // "12 Elemente   |   2 ausgewählt  1,5 MB   |   3,2 GB frei".
    QString statusText(const QSet<QString>& selection, const std::optional<qint64>& freeSpace) const;
    // The position of an entry in the entries, or -1.
    int indexOf(const QString& url) const { return m_sorter->indexOf(url); }

private:
    std::shared_ptr<const ItemSorter> m_sorter = std::make_shared<const ItemSorter>();
    mutable std::optional<std::pair<SortOrder, std::shared_ptr<const DisplayRows>>> m_prepared;
    mutable std::shared_ptr<const DisplayRows> m_rows;
    mutable std::optional<std::vector<int>> m_selected;
};
