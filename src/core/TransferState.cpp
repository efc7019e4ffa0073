/*
 * Turns the reports of one copy or move into running totals. Progress within a file is stored as
 * an absolute figure, so it may be reported any number of times; finishing the file folds its size
 * into the item, and finishing the item swaps that sum for the item's measured size. A comparison
 * keeps separate figures, which exist only between beginComparison() and endComparison().
 */
#include "core/TransferState.h"

#include <algorithm>

bool TransferState::cancelled() const
{
    QMutexLocker locker(&m_lock);
    return m_cancelled;
}

void TransferState::cancel()
{
    QMutexLocker locker(&m_lock);
    m_cancelled = true;
}

bool TransferState::stoppedEarly() const
{
    QMutexLocker locker(&m_lock);
    return m_stoppedEarly;
}

void TransferState::setStoppedEarly()
{
    QMutexLocker locker(&m_lock);
    m_stoppedEarly = true;
}

TransferState::Snapshot TransferState::snapshot() const
{
    QMutexLocker locker(&m_lock);
    std::optional<Comparison> comparison = m_comparison;
    // Added to the returned copy alone: with 100 bytes finished and 30 into the current file it
    // shows 130, while m_comparison stays at 100 until finishCompared().
    if (comparison)
        comparison->bytes += m_comparedInFile;
    return {m_itemBase + m_inItem + m_inFile, m_files, m_name, comparison};
}

void TransferState::startFile(const QString& name)
{
    QMutexLocker locker(&m_lock);
    m_name = name;
    m_inFile = 0;
}

void TransferState::fileProgress(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_inFile = bytes;
}

void TransferState::finishFile(qint64 size)
{
    QMutexLocker locker(&m_lock);
    m_inItem += size;
    m_inFile = 0;
    m_files += 1;
}

void TransferState::finishItem(qint64 bytes, int filesSoFar)
{
    QMutexLocker locker(&m_lock);
    // Replaces what the files added up to: with a base of 100, 30 counted and 50 measured, the
    // total becomes 150.
    m_itemBase += bytes;
    m_inItem = 0;
    m_inFile = 0;
    // The count never goes backwards, even if more files were finished than measured.
    m_files = std::max(m_files, filesSoFar);
}

void TransferState::beginComparison(qint64 totalBytes, int totalFiles)
{
    QMutexLocker locker(&m_lock);
    m_comparison = Comparison{0, 0, totalBytes, totalFiles};
    m_comparedInFile = 0;
}

// Outside a comparison (a file compared because its time cannot tell a change made
// in its second) nothing is shown of it.
void TransferState::startCompared(const QString& name)
{
    QMutexLocker locker(&m_lock);
    if (!m_comparison)
        return;
    m_name = name;
    m_comparedInFile = 0;
}

void TransferState::comparedProgress(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    if (m_comparison)
        m_comparedInFile = bytes;
}

void TransferState::finishCompared(qint64 size)
{
    QMutexLocker locker(&m_lock);
    m_comparedInFile = 0;
    if (!m_comparison)
        return;
    m_comparison->bytes += size;
    m_comparison->files += 1;
}

void TransferState::endComparison()
{
    QMutexLocker locker(&m_lock);
    m_comparison.reset();
    m_comparedInFile = 0;
}
