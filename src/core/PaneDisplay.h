#pragma once

#include "core/FileItem.h"
#include "core/ItemSorter.h"
#include "core/SortOrder.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// How a pane's entries are shown: their display order (filtered, sorted, folders
// first; kept until entries, sort order or filter change, except that a sort by size
// is made afresh each time, since folder sizes arrive behind the pane's back), the
// selected entries and the status line. Folder sizes come from FolderSizes.
class PaneDisplay final {
public:
    // New entries: new sort keys, and the kept order is gone.
    void setItems(const QList<FileItem>& items);
    void invalidate() { m_displayed.reset(); }
    QList<FileItem> displayed(const SortOrder& order, const ItemSorter::Filter& filter) const;

    // The entries whose URL is selected, in the entries' order.
    static QList<FileItem> selected(const QList<FileItem>& items, const QSet<QString>& selection);
    // "12 Elemente   |   2 ausgewählt  1,5 MB   |   3,2 GB frei".
    static QString statusText(const QList<FileItem>& items, const QSet<QString>& selection,
                              const std::optional<qint64>& freeSpace);

private:
    ItemSorter m_sorter;
    mutable std::optional<QList<FileItem>> m_displayed;
};
