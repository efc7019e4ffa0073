/*
 * Mirrors the counters of a running transfer into properties and words them as a German title,
 * share and detail line. A timer drives refresh(), which takes one snapshot of the shared state
 * and hands it to the setters; each stores its value, then emits. fraction() and detail() read
 * those stored copies, so they are as old as the last refresh, while elapsed time comes from the
 * clock at each call. The totals and the measuring flag are not in that path and must be set from
 * outside.
 */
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

void TransferJob::setComparison(const std::optional<TransferState::Comparison>& value)
{
    // Only the change from no comparison to one sets the start; later snapshots of the same
    // comparison keep it, or the elapsed time would fall back to zero at each tick.
    if (value && !m_comparison)
        m_comparisonStarted = m_now();
    m_comparison = value;
    Q_EMIT comparisonChanged();
}

void TransferJob::refresh()
{
    const TransferState::Snapshot snapshot = m_state->snapshot();
    setBytes(snapshot.bytes);
    setFiles(snapshot.files);
    setComparison(snapshot.comparison);
    setCurrentName(snapshot.name);
}

void TransferJob::stop()
{
    // Publishes nothing itself: the properties keep the values of the last refresh().
    m_timer->stop();
}

bool TransferJob::isRefreshing() const
{
    return m_timer->isActive();
}

namespace {

double shareOf(qint64 done, qint64 total)
{
    // Before the total is known, or when all files are empty, this avoids a division by zero.
    if (total < 1)
        return 0.0;
    return std::min(1.0, double(done) / double(total));
}

// "1,2 GB von 4,8 GB · 213 von 940 Dateien", then, from 2 seconds after started on
// while some but not all is done, the rate and the time left.
QString progressText(qint64 bytes, qint64 totalBytes, int files, int totalFiles, double elapsed)
{
    QString text = ByteCount::format(bytes) + QStringLiteral(" von ") + ByteCount::format(totalBytes);
    if (totalFiles >= 2) {
        text += QStringLiteral(" · ") + CountText::number(std::min(files, totalFiles)) + QStringLiteral(" von ")
            + CountText::number(totalFiles) + QStringLiteral(" Dateien");
    }
    // At least one byte done keeps the rate above zero, since the time left is divided by it.
    if (elapsed > 2.0 && bytes >= 1 && bytes < totalBytes) {
        const double rate = double(bytes) / elapsed;
        text += QStringLiteral(" · ") + ByteCount::format(qint64(rate)) + QStringLiteral("/s");
        const double remaining = double(totalBytes - bytes) / rate;
        // With 100 of 400 MB done after 10 s, 30 s are left: "ca. 30 Sek.". Seconds are cut but
        // never below 1; minutes are cut and raised by one, so 90 s gives 2 and exactly 60 s also
        // gives 2.
        const QString time = remaining < 60.0
            ? QStringLiteral("ca. ") + QString::number(std::max<qint64>(1, qint64(remaining))) + QStringLiteral(" Sek.")
            : QStringLiteral("ca. ") + QString::number(qint64(remaining / 60.0) + 1) + QStringLiteral(" Min.");
        text += QStringLiteral(" · noch ") + time;
    }
    return text;
}

} // namespace

double TransferJob::fraction() const
{
    if (m_comparison)
        return shareOf(m_comparison->bytes, m_comparison->totalBytes);
    return shareOf(m_bytes, m_totalBytes);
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
    if (m_comparison) {
        const TransferState::Comparison& compared = *m_comparison;
        return QStringLiteral("Vergleiche mit den Kopien: ")
            + progressText(compared.bytes, compared.totalBytes, compared.files, compared.totalFiles,
                           double(m_comparisonStarted.msecsTo(m_now())) / 1000.0);
    }
    // Counted from construction, so time spent measuring lowers the rate shown.
    return progressText(m_bytes, m_totalBytes, m_files, m_totalFiles, double(m_started.msecsTo(m_now())) / 1000.0);
}

#include "moc_TransferJob.cpp"
