#include "core/ItemSorter.h"

#include "platform/StandardCompare.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <numeric>

namespace {

// Below this many names one thread collates faster than handing out work.
constexpr int kParallelThreshold = 4096;
constexpr int kChunk = 2048;

// Sorts with all cores for long lists: pieces sorted side by side, then merged pairwise.
template<typename Less>
void parallelSort(std::vector<int>& values, const Less& less)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    if (values.size() < size_t(kParallelThreshold) * 2 || threads == 1) {
        std::sort(values.begin(), values.end(), less);
        return;
    }
    std::vector<size_t> bounds;
    for (int piece = 0; piece <= threads; ++piece)
        bounds.push_back(values.size() * size_t(piece) / size_t(threads));
    QList<int> pieces(threads);
    std::iota(pieces.begin(), pieces.end(), 0);
    QtConcurrent::blockingMap(pieces, [&](int piece) {
        std::sort(values.begin() + bounds[piece], values.begin() + bounds[piece + 1], less);
    });
    while (bounds.size() > 2) {
        std::vector<size_t> merged;
        QList<size_t> starts;
        for (size_t i = 0; i + 2 < bounds.size(); i += 2)
            starts.append(i);
        QtConcurrent::blockingMap(starts, [&](size_t i) {
            std::inplace_merge(values.begin() + bounds[i], values.begin() + bounds[i + 1], values.begin() + bounds[i + 2],
                               less);
        });
        for (size_t i = 0; i < bounds.size(); i += 2)
            merged.push_back(bounds[i]);
        if (merged.back() != bounds.back())
            merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
}

// Runs work over [0, count) in pieces of kChunk, side by side for long lists.
template<typename Work>
void inPieces(int count, const Work& work)
{
    QList<std::pair<int, int>> chunks;
    for (int begin = 0; begin < count; begin += kChunk)
        chunks.append({begin, std::min(count, begin + kChunk)});
    if (count < kParallelThreshold) {
        for (const auto& [begin, end] : chunks)
            work(begin, end);
        return;
    }
    QtConcurrent::blockingMap(chunks, [&](const std::pair<int, int>& chunk) { work(chunk.first, chunk.second); });
}

// Ranks of texts in collation order. Names of plain ASCII characters get a byte key
// that orders as the collator does, made without it; the others get the collator's
// keys (one collator per piece: a collator must not be shared between threads). Each
// group is sorted on its keys, then the few others are placed among the plain names
// by the collator's comparison. Every later sort compares plain integers.
std::vector<int> collationRanks(const QList<FileItem>& items, QString FileItem::*field)
{
    const int count = int(items.size());
    // Plain keys of a piece lie in one buffer; ends[i] is where entry i's key ends.
    std::vector<std::string> buffers(size_t(count + kChunk - 1) / kChunk);
    std::vector<uint32_t> ends(size_t(count), 0);
    std::vector<char> plain(size_t(count), 0);
    auto makePlainKeys = [&](int begin, int end) {
        std::string& buffer = buffers[size_t(begin / kChunk)];
        for (int i = begin; i < end; ++i) {
            if (StandardCompare::appendPlainKey(items.at(i).*field, buffer))
                plain[size_t(i)] = 1;
            ends[size_t(i)] = uint32_t(buffer.size());
        }
    };
    // Pieces start at multiples of kChunk, so each writes its own buffer.
    inPieces(count, makePlainKeys);
    auto plainKey = [&](int i) {
        const std::string& buffer = buffers[size_t(i / kChunk)];
        const uint32_t from = i % kChunk == 0 ? 0 : ends[size_t(i - 1)];
        return std::string_view(buffer.data() + from, ends[size_t(i)] - from);
    };

    std::vector<int> plainOrder;
    std::vector<int> otherOrder;
    plainOrder.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        (plain[size_t(i)] ? plainOrder : otherOrder).push_back(i);
    // The collator's keys, only where a name has no plain key: most listings need none.
    std::vector<std::optional<QCollatorSortKey>> keys(otherOrder.empty() ? 0 : size_t(count));
    inPieces(int(otherOrder.size()), [&](int begin, int end) {
        const QCollator collator = StandardCompare::collator();
        for (int k = begin; k < end; ++k) {
            const int i = otherOrder[size_t(k)];
            keys[size_t(i)].emplace(collator.sortKey(items.at(i).*field));
        }
    });
    // Placing each other name among the plain ones costs a few comparisons by the
    // collator; with many such names the collator's keys for all are cheaper.
    const double placing = double(otherOrder.size()) * std::log2(double(plainOrder.size()) + 2);
    if (!plainOrder.empty() && !otherOrder.empty() && placing > double(plainOrder.size()) / 8) {
        const std::vector<int> plainOnes = plainOrder;
        inPieces(int(plainOnes.size()), [&](int begin, int end) {
            const QCollator collator = StandardCompare::collator();
            for (int k = begin; k < end; ++k) {
                const int i = plainOnes[size_t(k)];
                keys[size_t(i)].emplace(collator.sortKey(items.at(i).*field));
                plain[size_t(i)] = 0;
            }
        });
        otherOrder.resize(size_t(count));
        std::iota(otherOrder.begin(), otherOrder.end(), 0);
        plainOrder.clear();
    }
    parallelSort(plainOrder, [&](int a, int b) { return plainKey(a) < plainKey(b); });
    parallelSort(otherOrder, [&](int a, int b) { return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0; });

    std::vector<int> order;
    if (otherOrder.empty() || plainOrder.empty()) {
        order = otherOrder.empty() ? std::move(plainOrder) : std::move(otherOrder);
    } else {
        // Each other name goes before the first plain name not below it.
        const QCollator collator = StandardCompare::collator();
        order.reserve(size_t(count));
        auto next = plainOrder.cbegin();
        for (int other : otherOrder) {
            const QString& text = items.at(other).*field;
            const auto place = std::lower_bound(next, plainOrder.cend(), text, [&](int i, const QString& value) {
                return collator.compare(items.at(i).*field, value) < 0;
            });
            order.insert(order.end(), next, place);
            order.push_back(other);
            next = place;
        }
        order.insert(order.end(), next, plainOrder.cend());
    }

    auto equal = [&](int a, int b) {
        if (plain[size_t(a)] && plain[size_t(b)])
            return plainKey(a) == plainKey(b);
        if (!plain[size_t(a)] && !plain[size_t(b)])
            return keys[size_t(a)]->compare(*keys[size_t(b)]) == 0;
        return StandardCompare::compare(items.at(a).*field, items.at(b).*field) == 0;
    };
    std::vector<int> ranks(static_cast<size_t>(count));
    int rank = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !equal(order[size_t(i - 1)], order[size_t(i)]))
            ++rank;
        ranks[size_t(order[size_t(i)])] = rank;
    }
    return ranks;
}

} // namespace

void ItemSorter::setItems(const QList<FileItem>& items)
{
    m_items = items;
    m_slots.clear();
    m_kinds.reset();
    m_nameRanks.clear();
    m_kindRanks.clear();
    m_modified.clear();
}

void ItemSorter::buildIndex() const
{
    // At most half full, so a miss ends after a few probes.
    size_t capacity = 16;
    while (capacity < size_t(m_items.size()) * 2)
        capacity *= 2;
    m_slots.assign(capacity, -1);
    m_repeatsPaths = false;
    const size_t mask = capacity - 1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const FileItem& item = m_items.at(i);
        size_t slot = qHash(item.fileName()) & mask;
        while (m_slots[slot] >= 0) {
            m_repeatsPaths = m_repeatsPaths || m_items.at(m_slots[slot]).sameUrl(item);
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = int(i);
    }
}

template <typename Matches>
int ItemSorter::find(QStringView fileName, Matches matches) const
{
    if (m_items.isEmpty())
        return -1;
    if (m_slots.empty())
        buildIndex();
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = qHash(fileName) & mask;; slot = (slot + 1) & mask) {
        const int index = m_slots[slot];
        if (index < 0)
            return -1;
        if (matches(m_items.at(index)))
            return index;
    }
}

int ItemSorter::indexOf(const QString& url) const
{
    return find(FileItem::fileNameOf(url), [&](const FileItem& entry) { return entry.hasUrl(url); });
}

int ItemSorter::indexOf(const FileItem& item) const
{
    return find(item.fileName(), [&](const FileItem& entry) { return entry.sameUrl(item); });
}

bool ItemSorter::repeatsPaths() const
{
    if (m_slots.empty() && !m_items.isEmpty())
        buildIndex();
    return m_repeatsPaths;
}

std::vector<int> ItemSorter::indexesOf(const QSet<QString>& urls) const
{
    std::vector<int> found;
    if (m_items.isEmpty() || urls.isEmpty())
        return found;
    if (m_slots.empty())
        buildIndex();
    found.reserve(size_t(urls.size()));
    // Each lookup reads the path, a slot, an entry and its name, each likely from main
    // memory: a batch of paths goes through each of these steps together, asking for
    // the next step's memory ahead, so the waits overlap.
    constexpr int kBatch = 16;
    const size_t mask = m_slots.size() - 1;
    std::array<const QString*, kBatch> paths{};
    std::array<size_t, kBatch> slots{};
    auto next = urls.cbegin();
    while (next != urls.cend()) {
        int count = 0;
        for (; count < kBatch && next != urls.cend(); ++count, ++next) {
            paths[size_t(count)] = &*next;
            __builtin_prefetch(next->constData());
        }
        for (int i = 0; i < count; ++i) {
            slots[size_t(i)] = qHash(FileItem::fileNameOf(*paths[size_t(i)])) & mask;
            __builtin_prefetch(&m_slots[slots[size_t(i)]]);
        }
        for (int i = 0; i < count; ++i) {
            if (const int index = m_slots[slots[size_t(i)]]; index >= 0)
                __builtin_prefetch(&m_items.at(index));
        }
        for (int i = 0; i < count; ++i) {
            const QString& url = *paths[size_t(i)];
            for (size_t slot = slots[size_t(i)];; slot = (slot + 1) & mask) {
                const int index = m_slots[slot];
                if (index < 0)
                    break;
                if (m_items.at(index).hasUrl(url)) {
                    found.push_back(index);
                    break;
                }
            }
        }
    }
    // A path names at most one entry and an entry has one path, so no position repeats.
    if (found.size() < size_t(m_items.size()) / 32) {
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<bool> marked(size_t(m_items.size()), false);
    for (int index : found)
        marked[size_t(index)] = true;
    found.clear();
    for (size_t index = 0; index < marked.size(); ++index) {
        if (marked[index])
            found.push_back(int(index));
    }
    return found;
}

const QStringList& ItemSorter::kinds() const
{
    if (!m_kinds) {
        // Kinds are mostly shared texts: comparing their data first skips the hashing.
        QSet<QString> seen;
        QStringList kinds;
        const QString* last = nullptr;
        for (const FileItem& item : m_items) {
            if (last && last->constData() == item.kind.constData())
                continue;
            last = &item.kind;
            if (!seen.contains(item.kind)) {
                seen.insert(item.kind);
                kinds.append(item.kind);
            }
        }
        m_kinds = std::move(kinds);
    }
    return *m_kinds;
}

void ItemSorter::prepare(const SortOrder& order) const
{
    // A long list's lookup table is made beside its sort keys.
    QFuture<void> index;
    if (!m_items.isEmpty() && m_slots.empty()) {
        if (m_items.size() >= kParallelThreshold)
            index = QtConcurrent::run([this] { buildIndex(); });
        else
            buildIndex();
    }
    kinds();
    for (const SortComparator& comparator : order) {
        switch (comparator.key) {
        case SortComparator::Key::name: nameRanks(); break;
        case SortComparator::Key::kind: kindRanks(); break;
        case SortComparator::Key::modified: modifiedKeys(); break;
        case SortComparator::Key::size: break;
        }
    }
    index.waitForFinished();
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
        const QCollator collator = StandardCompare::collator();
        QStringList sortedKinds = kinds();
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
    QList<FileItem> result;
    const std::vector<int> indexes = this->order(order, filter, folderSize);
    result.reserve(qsizetype(indexes.size()));
    for (int i : indexes)
        result.append(m_items.at(i));
    return result;
}

std::vector<int> ItemSorter::countedOrder(const std::vector<int>& indexes, const std::vector<int>& ranks,
                                          bool descending) const
{
    // Ranks run from 0 without gaps, at most one per entry: counting gives the order a
    // comparison sort on (folder or not, rank, position) gives, in two passes over the
    // entries. indexes ascend, so entries with equal keys keep their order.
    int top = 0;
    for (int i : indexes)
        top = std::max(top, ranks[size_t(i)]);
    const size_t groups = size_t(top) + 1;
    std::vector<uint32_t> buckets(indexes.size());
    std::vector<int> starts(2 * groups + 1, 0);
    for (size_t k = 0; k < indexes.size(); ++k) {
        const int i = indexes[k];
        const int rank = ranks[size_t(i)];
        buckets[k] = uint32_t((m_items.at(i).isFolder ? 0 : groups) + size_t(descending ? top - rank : rank));
        ++starts[buckets[k] + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<int> sorted(indexes.size());
    for (size_t k = 0; k < indexes.size(); ++k)
        sorted[size_t(starts[buckets[k]]++)] = indexes[k];
    return sorted;
}

std::vector<int> ItemSorter::order(const SortOrder& order, const Filter& filter, const FolderSize& folderSize) const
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

    const bool bySize = sortsBySize(order);
    if (!bySize && order.size() == 1 && (names || kinds))
        return countedOrder(indexes, names ? *names : *kinds, order.first().order == Qt::DescendingOrder);

    // One row of whole numbers per entry, compared left to right: folders first, the
    // computed size when sorting by size, then each comparator (negated when
    // descending), then the position in items, which makes the sort stable.
    const size_t stride = 1 + (bySize ? 1 : 0) + size_t(order.size());
    std::vector<qint64> rows(size_t(m_items.size()) * stride);
    for (int i : indexes) {
        const FileItem& item = m_items.at(i);
        qint64* row = rows.data() + size_t(i) * stride;
        *row++ = item.isFolder ? 0 : 1;
        if (bySize) {
            // Folders count with their computed size, -1 while none is known.
            const qint64 size = item.isFolder ? (folderSize ? folderSize(item.url()).value_or(-1) : -1) : item.size;
            *row++ = order.first().order == Qt::DescendingOrder ? -size : size;
        }
        for (const SortComparator& comparator : order) {
            qint64 key = 0;
            switch (comparator.key) {
            case SortComparator::Key::name: key = (*names)[i]; break;
            case SortComparator::Key::kind: key = (*kinds)[i]; break;
            case SortComparator::Key::modified: key = (*dates)[i]; break;
            case SortComparator::Key::size: key = item.sizeSort(); break;
            }
            *row++ = comparator.order == Qt::DescendingOrder ? -key : key;
        }
    }
    parallelSort(indexes, [&](int a, int b) {
        const qint64* left = rows.data() + size_t(a) * stride;
        const qint64* right = rows.data() + size_t(b) * stride;
        for (size_t k = 0; k < stride; ++k) {
            if (left[k] != right[k])
                return left[k] < right[k];
        }
        return a < b;
    });
    return indexes;
}
