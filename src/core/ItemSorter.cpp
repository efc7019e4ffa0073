#include "core/ItemSorter.h"

#include "platform/StandardCompare.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace {

// Below this many names one thread collates faster than handing out work.
constexpr int kParallelThreshold = 4096;
constexpr int kChunk = 2048;

// Ranks of texts in collation order. Collation keys are made in parallel for long
// lists (one collator per chunk: a collator must not be shared between threads), then
// sorted once; every later sort compares plain integers.
std::vector<int> collationRanks(const QList<FileItem>& items, QString FileItem::*field)
{
    const int count = int(items.size());
    std::vector<std::optional<QCollatorSortKey>> keys(count);
    auto makeKeys = [&](int begin, int end) {
        const QCollator collator = StandardCompare::collator();
        for (int i = begin; i < end; ++i)
            keys[i].emplace(collator.sortKey(items.at(i).*field));
    };
    if (count < kParallelThreshold) {
        makeKeys(0, count);
    } else {
        QList<std::pair<int, int>> chunks;
        for (int begin = 0; begin < count; begin += kChunk)
            chunks.append({begin, std::min(count, begin + kChunk)});
        QtConcurrent::blockingMap(chunks, [&](const std::pair<int, int>& chunk) { makeKeys(chunk.first, chunk.second); });
    }
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a]->compare(*keys[b]) < 0; });
    std::vector<int> ranks(count);
    int rank = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && keys[order[i - 1]]->compare(*keys[order[i]]) != 0)
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

int compareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

void ItemSorter::setItems(const QList<FileItem>& items)
{
    m_items = items;
    m_nameRanks.clear();
    m_kindRanks.clear();
    m_modified.clear();
}

bool ItemSorter::sortsBySize(const SortOrder& order)
{
    return !order.isEmpty() && order.first().key == SortComparator::Key::size;
}

const std::vector<int>& ItemSorter::nameRanks() const
{
    if (m_nameRanks.size() != size_t(m_items.size()))
        m_nameRanks = collationRanks(m_items, &FileItem::name);
    return m_nameRanks;
}

const std::vector<int>& ItemSorter::kindRanks() const
{
    if (m_kindRanks.size() != size_t(m_items.size())) {
        // A listing holds few distinct kinds: collate each once.
        QStringList distinct;
        QHash<QString, int> index;
        for (const FileItem& item : m_items) {
            if (!index.contains(item.kind)) {
                index.insert(item.kind, int(distinct.size()));
                distinct.append(item.kind);
            }
        }
        const QCollator collator = StandardCompare::collator();
        QStringList sortedKinds = distinct;
        std::sort(sortedKinds.begin(), sortedKinds.end(),
                  [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        QHash<QString, int> rankOf;
        int rank = 0;
        for (qsizetype i = 0; i < sortedKinds.size(); ++i) {
            if (i > 0 && collator.compare(sortedKinds.at(i - 1), sortedKinds.at(i)) != 0)
                ++rank;
            rankOf.insert(sortedKinds.at(i), rank);
        }
        m_kindRanks.resize(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_kindRanks[i] = rankOf.value(m_items.at(i).kind);
    }
    return m_kindRanks;
}

const std::vector<qint64>& ItemSorter::modifiedKeys() const
{
    if (m_modified.size() != size_t(m_items.size())) {
        m_modified.resize(m_items.size());
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_modified[i] = m_items.at(i).modified.toMSecsSinceEpoch();
    }
    return m_modified;
}

QList<FileItem> ItemSorter::sorted(const SortOrder& order, const Filter& filter, const FolderSize& folderSize) const
{
    std::vector<int> indexes;
    indexes.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!filter || filter(m_items.at(i)))
            indexes.push_back(int(i));
    }

    // Only the keys the order uses are worked out.
    const std::vector<int>* names = nullptr;
    const std::vector<int>* kinds = nullptr;
    const std::vector<qint64>* dates = nullptr;
    for (const SortComparator& comparator : order) {
        switch (comparator.key) {
        case SortComparator::Key::name: names = &nameRanks(); break;
        case SortComparator::Key::kind: kinds = &kindRanks(); break;
        case SortComparator::Key::modified: dates = &modifiedKeys(); break;
        case SortComparator::Key::size: break;
        }
    }

    // When sorting by size, folders count with their computed size (-1 while unknown).
    const bool bySize = sortsBySize(order);
    std::vector<qint64> sizeKeys;
    if (bySize) {
        sizeKeys.resize(m_items.size());
        for (int i : indexes) {
            const FileItem& item = m_items.at(i);
            sizeKeys[i] = item.isFolder ? (folderSize ? folderSize(item.url).value_or(-1) : -1) : item.size;
        }
    }
    const bool sizeDescending = bySize && order.first().order == Qt::DescendingOrder;

    auto compareBy = [&](const SortComparator& comparator, int a, int b) {
        const FileItem& left = m_items.at(a);
        const FileItem& right = m_items.at(b);
        int result = 0;
        switch (comparator.key) {
        case SortComparator::Key::name: result = (*names)[a] - (*names)[b]; break;
        case SortComparator::Key::kind: result = (*kinds)[a] - (*kinds)[b]; break;
        case SortComparator::Key::modified: result = compareNumbers((*dates)[a], (*dates)[b]); break;
        case SortComparator::Key::size: result = compareNumbers(left.sizeSort(), right.sizeSort()); break;
        }
        return comparator.order == Qt::DescendingOrder ? -result : result;
    };

    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
        const bool folderA = m_items.at(a).isFolder;
        const bool folderB = m_items.at(b).isFolder;
        if (folderA != folderB)
            return folderA; // folders first in every order and direction
        if (bySize && sizeKeys[a] != sizeKeys[b])
            return sizeDescending ? sizeKeys[a] > sizeKeys[b] : sizeKeys[a] < sizeKeys[b];
        for (const SortComparator& comparator : order) {
            const int result = compareBy(comparator, a, b);
            if (result != 0)
                return result < 0;
        }
        return false;
    });

    QList<FileItem> result;
    result.reserve(qsizetype(indexes.size()));
    for (int i : indexes)
        result.append(m_items.at(i));
    return result;
}
