#include "core/TransferJob.h"

#include "platform/ByteCount.h"
#include "platform/CountText.h"

#include <QTimer>

#include <algorithm>

TransferJob::TransferJob(bool move, const QString& destName, int count, Clock::Now now, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_move(move)
    , m_destName(destName)
    , m_count(count)
    , m_state(std::make_shared<TransferState>())
    , m_now(std::move(now))
    , m_started(m_now())
    , m_timer(new QTimer(this))
{
    // The timer is the job's child: once the job is gone no tick reaches it.
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &TransferJob::refresh);
    m_timer->start();
}

TransferJob::~TransferJob() = default;

// Published properties announce every assignment, also of an unchanged value.
void TransferJob::setTotalBytes(qint64 value)
{
    m_totalBytes = value;
    Q_EMIT totalBytesChanged();
}

void TransferJob::setTotalFiles(int value)
{
    m_totalFiles = value;
    Q_EMIT totalFilesChanged();
}

void TransferJob::setBytes(qint64 value)
{
    m_bytes = value;
    Q_EMIT bytesChanged();
}

void TransferJob::setFiles(int value)
{
    m_files = value;
    Q_EMIT filesChanged();
}

void TransferJob::setCurrentName(const QString& value)
{
    m_currentName = value;
    Q_EMIT currentNameChanged();
}

void TransferJob::setMeasuring(bool value)
{
    m_measuring = value;
    Q_EMIT measuringChanged();
}

void TransferJob::refresh()
{
    const TransferState::Snapshot snapshot = m_state->snapshot();
    setBytes(snapshot.bytes);
    setFiles(snapshot.files);
    setCurrentName(snapshot.name);
}

void TransferJob::stop()
{
    m_timer->stop();
}

bool TransferJob::isRefreshing() const
{
    return m_timer->isActive();
}

double TransferJob::fraction() const
{
    if (m_totalBytes < 1)
        return 0.0;
    return std::min(1.0, double(m_bytes) / double(m_totalBytes));
}

QString TransferJob::title() const
{
    return (m_move ? QStringLiteral("Verschiebe ") : QStringLiteral("Kopiere ")) + CountText::items(m_count)
        + QStringLiteral(" nach „")
        + m_destName + QStringLiteral("“");
}

QString TransferJob::detail() const
{
    if (m_measuring)
        return QStringLiteral("Ermittle Größe …");
    QString text = ByteCount::format(m_bytes) + QStringLiteral(" von ") + ByteCount::format(m_totalBytes);
    if (m_totalFiles >= 2) {
        text += QStringLiteral(" · ") + CountText::number(std::min(m_files, m_totalFiles)) + QStringLiteral(" von ")
            + CountText::number(m_totalFiles) + QStringLiteral(" Dateien");
    }
    const double elapsed = double(m_started.msecsTo(m_now())) / 1000.0;
    if (elapsed > 2.0 && m_bytes >= 1 && m_bytes < m_totalBytes) {
        const double rate = double(m_bytes) / elapsed;
        text += QStringLiteral(" · ") + ByteCount::format(qint64(rate)) + QStringLiteral("/s");
        const double remaining = double(m_totalBytes - m_bytes) / rate;
        const QString time = remaining < 60.0
            ? QStringLiteral("ca. ") + QString::number(std::max<qint64>(1, qint64(remaining))) + QStringLiteral(" Sek.")
            : QStringLiteral("ca. ") + QString::number(qint64(remaining / 60.0) + 1) + QStringLiteral(" Min.");
        text += QStringLiteral(" · noch ") + time;
    }
    return text;
}
#include "moc_TransferJob.cpp"
