/*
 * Turns a folder's listing into the sorted, filtered rows of a pane and answers what is selected
 * in it. prepare() does the sorting ahead, setItems() takes its result over, and rows() filters or
 * sorts what is left to do. Rows are positions into a shared ItemSorter, which they keep alive
 * after the pane has moved on to a new listing. The const methods fill caches, so one PaneDisplay
 * must not be used from two threads at once.
 */
#include "core/PaneDisplay.h"

#include "core/FolderSizes.h"
#include "platform/ByteCount.h"
#include "platform/CountText.h"
#include "platform/FreshMemory.h"

#include <algorithm>

// m_rowOf is the inverse of the order, with -1 for entries the filter left out: four entries in
// the order {2, 0} give {1, -1, 0, -1}. Its size is read from m_entries, as the parameter is
// already moved from, so m_entries must be declared before it.
DisplayRows::DisplayRows(std::shared_ptr<const ItemSorter> entries, std::vector<int> order)
    : m_entries(std::move(entries))
    , m_order(std::move(order))
    , m_rowOf(size_t(m_entries->items().size()), -1)
{
    for (size_t row = 0; row < m_order.size(); ++row)
        m_rowOf[size_t(m_order[row])] = int(row);
}

std::shared_ptr<const DisplayRows> DisplayRows::empty()
{
    return std::make_shared<const DisplayRows>(std::make_shared<const ItemSorter>(), std::vector<int>{});
}

// -1 means either that the listing lacks the entry or that the filter hides it.
int DisplayRows::rowOf(const QString& url) const
{
    const int index = m_entries->indexOf(url);
    return index < 0 ? -1 : m_rowOf[size_t(index)];
}

int DisplayRows::rowOf(const FileItem& item) const
{
    const int index = m_entries->indexOf(item);
    return index < 0 ? -1 : m_rowOf[size_t(index)];
}

QList<FileItem> DisplayRows::toList() const
{
    QList<FileItem> list;
    list.reserve(count());
    // Comes after reserve(), so that the address is that of the buffer the appends below fill.
    FreshMemory::prepare(list.constData(), m_order.size() * sizeof(FileItem));
    const QList<FileItem>& items = m_entries->items();
    // The entries are read in display order, scattered over the listing: the next few
    // are asked for ahead, so their waits for memory overlap.
    constexpr size_t kAhead = 8;
    for (size_t row = 0; row < m_order.size(); ++row) {
        // Keeps the look-ahead inside the order: with 10 rows, only rows 0 and 1 ask ahead, for
        // rows 8 and 9.
        if (row + kAhead < m_order.size())
            __builtin_prefetch(&items.at(m_order[row + kAhead]));
        list.append(items.at(m_order[row]));
    }
    return list;
}

PaneDisplay::Prepared PaneDisplay::prepare(const QList<FileItem>& items, const SortOrder& order)
{
    auto entries = std::make_shared<ItemSorter>();
    entries->setItems(items);
    entries->prepare(order);
    // The rows stay null for an order by size, which rows() works out itself. Otherwise they hold
    // the whole listing, since no filter is applied here.
    Prepared prepared{entries, order, nullptr};
    // The rows' lookup table is made here too: a list of 100,000 entries takes 400 KB
    // of fresh memory for it, slow to take on the window's thread.
    if (!ItemSorter::sortsBySize(order))
        prepared.rows = std::make_shared<const DisplayRows>(entries, entries->order(order));
    return prepared;
}

// With prepared entries, items is not looked at: both must come from the same listing.
void PaneDisplay::setItems(const QList<FileItem>& items, Prepared prepared)
{
    m_prepared.reset();
    if (prepared.entries) {
        m_sorter = std::move(prepared.entries);
        if (prepared.rows)
            m_prepared.emplace(std::move(prepared.order), std::move(prepared.rows));
    } else {
        // Views may still hold the old entries: these get their own.
        auto sorter = std::make_shared<ItemSorter>();
        sorter->setItems(items);
        m_sorter = std::move(sorter);
    }
    // Both hold positions into the old entries and would point at wrong ones in the new listing.
    m_rows.reset();
    m_selected.reset();
}

std::shared_ptr<const DisplayRows> PaneDisplay::rows(const SortOrder& order, const ItemSorter::Filter& filter) const
{
    // Sorted anew at each call and not kept, so that folder sizes learnt meanwhile take effect.
    if (ItemSorter::sortsBySize(order)) {
        return std::make_shared<const DisplayRows>(
            m_sorter, m_sorter->order(order, filter, [](const QString& url) { return FolderSizes::shared().size(url); }));
    }
    // The kept rows do not record their order or filter: they are returned whatever is passed, so
    // they must be reset before either changes.
    if (m_rows)
        return m_rows;
    if (m_prepared && m_prepared->first == order) {
        // Used once: the rows keep the order from now on.
        std::shared_ptr<const DisplayRows> prepared = std::move(m_prepared->second);
        m_prepared.reset();
        if (filter) {
            const QList<FileItem>& items = m_sorter->items();
            std::vector<int> rows;
            // Dropping positions keeps the rest sorted, so no second sort is needed: {3, 0, 2, 1}
            // without entry 0 is {3, 2, 1}.
            for (int i : prepared->positions()) {
                if (filter(items.at(i)))
                    rows.push_back(i);
            }
            m_rows = std::make_shared<const DisplayRows>(m_sorter, std::move(rows));
        } else {
            m_rows = std::move(prepared);
        }
    } else {
        // Rows prepared for another order stay in m_prepared and are not used here.
        m_rows = std::make_shared<const DisplayRows>(m_sorter, m_sorter->order(order, filter));
    }
    return m_rows;
}

QList<FileItem> PaneDisplay::displayed(const SortOrder& order, const ItemSorter::Filter& filter) const
{
    return rows(order, filter)->toList();
}

// Positions in the listing, not display rows, so selected entries that the filter hides count too.
// The selection is looked up only while m_selected is empty; later calls ignore the argument until
// it is reset, which also ends the life of the returned reference.
const std::vector<int>& PaneDisplay::selectedPositions(const QSet<QString>& selection) const
{
    if (!m_selected)
        m_selected = m_sorter->indexesOf(selection);
    return *m_selected;
}

QList<FileItem> PaneDisplay::selected(const QSet<QString>& selection) const
{
    QList<FileItem> selected;
    const std::vector<int>& positions = selectedPositions(selection);
    selected.reserve(qsizetype(positions.size()));
    for (int index : positions)
        selected.append(m_sorter->items().at(index));
    return selected;
}

// Takes the first position indexesOf() gave; the display order is not asked.
std::optional<FileItem> PaneDisplay::firstSelected(const QSet<QString>& selection) const
{
    const std::vector<int>& positions = selectedPositions(selection);
    if (positions.empty())
        return std::nullopt;
    return m_sorter->items().at(positions.front());
}

QString PaneDisplay::statusText(const QSet<QString>& selection, const std::optional<qint64>& freeSpace) const
{
    const qsizetype count = m_sorter->items().size();
    QString text = CountText::items(count);
    // Counted and summed where the entries lie: a big selection is not copied for a line.
    const std::vector<int>& positions = selectedPositions(selection);
    const qsizetype chosen = qsizetype(positions.size());
    qint64 total = 0;
    for (int index : positions) {
        const FileItem& item = m_sorter->items().at(index);
        // A folder of unknown size adds 0, so the sum can be too low: a file of 300 bytes and such
        // a folder give 300.
        total += item.isFolder ? FolderSizes::shared().size(item.url()).value_or(0) : item.size;
    }
    if (chosen > 0) {
        text += QStringLiteral("   |   ") + CountText::number(chosen) + QStringLiteral(" ausgewählt");
        // A sum of 0, as for empty files or folders not yet measured, leaves only the number
        // selected.
        if (total >= 1)
            text += QStringLiteral("  ") + ByteCount::format(total);
    }
    if (freeSpace)
        text += QStringLiteral("   |   ") + ByteCount::format(*freeSpace) + QStringLiteral(" frei");
    return text;
}
