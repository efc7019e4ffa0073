#pragma once

#include "platform/WorkLocks.h"

#include <QMutex>
#include <QString>

#include <optional>

// The progress counters and the cancel flag of one running copy or move, shared
// between the engine's worker thread and the main thread. Every operation takes the
// one lock, does a few assignments and releases it; nothing calls out while holding
// it. Bytes done are always itemBase + inItem + inFile. While a move compares its
// sources with their copies, that comparison has counters of its own.
class TransferState final {
    Q_DISABLE_COPY_MOVE(TransferState)

public:
    // How far a move's comparison of its sources with their copies has come.
    struct Comparison {
        qint64 bytes = 0;
        int files = 0;
        qint64 totalBytes = 0;
        int totalFiles = 0;

        friend bool operator==(const Comparison&, const Comparison&) = default;
    };

    struct Snapshot {
        qint64 bytes = 0;
        int files = 0;
        QString name;
        // Set while the sources are compared with their copies.
        std::optional<Comparison> comparison;
    };

    TransferState() = default;

    bool cancelled() const;
    // Asks the engine to stop; once set, the flag is never cleared.
    void cancel();
    // True once the engine has left work undone because it was cancelled: a step not
    // begun, or a copy stopped. A cancel that comes after the last copy is complete
    // stops nothing (what follows a copy is carried out), and this stays false.
    bool stoppedEarly() const;
    void setStoppedEarly();

    // The request's patience with target folders another process holds: one wait for
    // the whole copy or move, ended by cancel().
    WorkLocks::Patience& lockPatience() { return m_lockPatience; }
    const WorkLocks::Patience& lockPatience() const { return m_lockPatience; }

    // Bytes done, files done and the current file's name, read in one locked section.
    Snapshot snapshot() const;

    // A file begins: its name becomes the current name, its own count starts at 0.
    void startFile(const QString& name);
    // Bytes copied so far of the current file.
    void fileProgress(qint64 bytes);
    // The current file is done; size is what it counts towards the item.
    void finishFile(qint64 size);
    // A whole item is done (or failed): its measured bytes move into the base, and the
    // file count becomes at least filesSoFar, the measured files of all finished items.
    void finishItem(qint64 bytes, int filesSoFar);

    // Sources of totalBytes in totalFiles files are compared with their copies from
    // now on, until endComparison().
    void beginComparison(qint64 totalBytes, int totalFiles);
    // A file's comparison begins: its name becomes the current name.
    void startCompared(const QString& name);
    // Bytes of the current file compared so far.
    void comparedProgress(qint64 bytes);
    // The current file is done with; size is what it counts.
    void finishCompared(qint64 size);
    void endComparison();

private:
    mutable QMutex m_lock;
    qint64 m_itemBase = 0;
    qint64 m_inItem = 0;
    qint64 m_inFile = 0;
    int m_files = 0;
    QString m_name;
    std::optional<Comparison> m_comparison;
    qint64 m_comparedInFile = 0;
    bool m_cancelled = false;
    bool m_stoppedEarly = false;
    WorkLocks::Patience m_lockPatience{[this] { return cancelled(); }};
};
