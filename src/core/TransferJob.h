#pragma once

#include "core/TransferState.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class QTimer;

// One copy or move of a pane, as the transfer panel shows it. The engine never touches
// this object: it writes into the shared TransferState, and a timer of the job copies
// a snapshot into the published properties every 0.2 seconds on the main thread. From
// those the job makes the panel's title, fraction and detail line. While a move
// compares its sources with their copies, fraction and detail show that comparison.
// When the engine is done, TransferEngine stops the job's timer and emits finished()
// on the main thread.
class TransferJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferJob)
    Q_PROPERTY(qint64 totalBytes READ totalBytes WRITE setTotalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(int totalFiles READ totalFiles WRITE setTotalFiles NOTIFY totalFilesChanged)
    Q_PROPERTY(qint64 bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(int files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QString currentName READ currentName WRITE setCurrentName NOTIFY currentNameChanged)
    Q_PROPERTY(bool measuring READ measuring WRITE setMeasuring NOTIFY measuringChanged)

public:
    // The refresh interval of the published counters.
    static constexpr int kRefreshMs = 200;

    // Starts the refresh timer at once; now is the clock for the transfer rate.
    TransferJob(bool move, const QString& destName, int count, Clock::Now now = Clock::system(),
                QObject* parent = nullptr);
    ~TransferJob() override;

    QUuid id() const { return m_id; }
    bool move() const { return m_move; }
    QString destName() const { return m_destName; }
    int count() const { return m_count; }
    // The counters the engine writes; shared so a worker can outlive the job.
    const std::shared_ptr<TransferState>& state() const { return m_state; }

    qint64 totalBytes() const { return m_totalBytes; }
    void setTotalBytes(qint64 value);
    int totalFiles() const { return m_totalFiles; }
    void setTotalFiles(int value);
    qint64 bytes() const { return m_bytes; }
    void setBytes(qint64 value);
    int files() const { return m_files; }
    void setFiles(int value);
    QString currentName() const { return m_currentName; }
    void setCurrentName(const QString& value);
    bool measuring() const { return m_measuring; }
    void setMeasuring(bool value);
    // Set while the sources of a move are compared with their copies.
    std::optional<TransferState::Comparison> comparison() const { return m_comparison; }
    void setComparison(const std::optional<TransferState::Comparison>& value);

    // Publishes the state's current snapshot: bytes, files, the comparison, then the
    // current name.
    void refresh();
    // Stops the refresh timer; harmless when it is already stopped.
    void stop();
    bool isRefreshing() const;

    // 0 to 1; 0 while totalBytes is below 1, never more than 1. While the sources are
    // compared, the share of the comparison done.
    double fraction() const;
    // "Kopiere 3 Elemente nach „Downloads“".
    QString title() const;
    // "1,2 GB von 4,8 GB · 213 von 940 Dateien · 58,3 MB/s · noch ca. 2 Min.", or
    // "Ermittle Größe …" while measuring; while the sources are compared with their
    // copies "Vergleiche mit den Kopien: 12,8 MB von 51,2 MB · 200 von 800 Dateien · …",
    // the rate and the time left of the comparison.
    QString detail() const;

Q_SIGNALS:
    void totalBytesChanged();
    void totalFilesChanged();
    void bytesChanged();
    void filesChanged();
    void currentNameChanged();
    void measuringChanged();
    void comparisonChanged();
    // The engine has returned: one line per failed item, and whether the user's cancel
    // left anything undone (one that came after the last copy was complete stopped
    // nothing and does not count).
    void finished(const QStringList& failures, bool cancelled);

private:
    const QUuid m_id;
    const bool m_move;
    const QString m_destName;
    const int m_count;
    const std::shared_ptr<TransferState> m_state;
    const Clock::Now m_now;
    const QDateTime m_started;
    QTimer* m_timer = nullptr;
    qint64 m_totalBytes = 0;
    int m_totalFiles = 0;
    qint64 m_bytes = 0;
    int m_files = 0;
    QString m_currentName;
    bool m_measuring = true;
    std::optional<TransferState::Comparison> m_comparison;
    // When the comparison shown began.
    QDateTime m_comparisonStarted;
};
