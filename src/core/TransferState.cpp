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
    return {m_itemBase + m_inItem + m_inFile, m_files, m_name};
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
    m_itemBase += bytes;
    m_inItem = 0;
    m_inFile = 0;
    m_files = std::max(m_files, filesSoFar);
}
