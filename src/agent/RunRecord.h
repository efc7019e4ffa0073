#pragma once

#include "platform/Expected.h"
#include "platform/UniqueFd.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The record of an agent run that changes files (an execution or an undo), written as
// it runs: before each step is carried out, what it is about to do; after it, what it
// did. One line each, appended whole, so that a process that ends at any moment (a
// kill, a crash, a quit that could not wait for a volume) leaves every step it began
// on record. The record lies in the program's data folder, locked for as long as its
// run lives, and goes once the run's outcome is in the agent's history on disk. One
// that a process left behind is settled at the next start by what is found on the
// disk (RunSettlement); one that cannot be read is set aside once, and the agent's
// status names it. A written line is kept by the system's file cache: it outlives
// the process, not a power cut.
class RunRecord final {
public:
    enum class Kind { execution, undo };

    // Starts the record of a run: its first line names the kind, the run (its id and
    // date) and the settings file whose history the run belongs to. Nothing and the
    // German reason when it cannot be written.
    static Expected<std::shared_ptr<RunRecord>> begin(Kind kind, const QUuid& run, const QDateTime& date,
                                                     const QString& settingsFile);
    ~RunRecord();
    Q_DISABLE_COPY_MOVE(RunRecord)

    // Appends one line, on any thread. A line that cannot be written whole is taken
    // back, so that the lines after it still read.
    Expected<void> write(const QJsonObject& line);
    // Appends the line of a step about to be carried out: a step goes ahead only once
    // it is on the record, so a failure is the step's own, in German.
    Expected<void> noteBefore(const QJsonObject& line);
    // „Der Verlauf kann nicht geschrieben werden: …“
    static QString failureText(const QString& reason);
    // The run's outcome is in the history on disk: the record goes, and nothing more
    // is written.
    void finish();

    // A record that a process left behind, locked for settling.
    struct Leftover {
        QString path;
        std::shared_ptr<UniqueFd> lock;
        // Its first line cannot be read (spoilt), or names this settings file by
        // another path (the home reached another way): nothing in it can be settled.
        bool unreadable = false;
        Kind kind = Kind::execution;
        QUuid run;
        QDateTime date;
        // The lines after the first, in order; a line cut short is left out.
        QList<QJsonObject> lines;

        // Settled: the record goes.
        void remove() const;
        // An unreadable record moves aside, beside it under its name followed by
        // ".beiseite", where no start reads it again; its new path. Nothing when it
        // cannot be moved: it stays for the next start.
        std::optional<QString> setAside() const;
    };
    // The records left behind by runs whose history lies in this settings file, and
    // those that cannot be read (whose they are cannot be told, or they name this file
    // by another path, or a settings file that is no longer there); records of runs
    // still going (locked by their process) and of other settings files are passed
    // over.
    static QList<Leftover> leftovers(const QString& settingsFile);
    // The one line that names the records set aside.
    static QString setAsideText(const QStringList& paths);

    // Where the records lie: a private folder in the program's data folder.
    static QString folder();

    // Tests: called with each line before it is written, on the writing thread.
    static void setObserver(std::function<void(const QJsonObject& line)> observer);

private:
    RunRecord() = default;

    std::mutex m_mutex;
    QString m_path;
    UniqueFd m_fd;
    qint64 m_size = 0;
    bool m_finished = false;
};
