#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// The user's writing work that is under way: copies and moves, imports, the agent's and
// the sorter's moves, filings of receipts and recipes, batch renames. Quitting asks
// here first: while any of it runs, the program does not simply end; the user lets it
// finish or stops it, and stopped work ends as its own "Abbrechen" ends it, its
// records written, before the program goes. Lives on the main thread.
class RunningWork final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningWork)

public:
    // One piece of work as quitting shows it.
    struct Work {
        quint64 id = 0;
        // What it does, in German, for the question at quitting ("Kopieren von „Fotos“").
        QString title;
        // The folders or items it reads and writes: quitting leaves work whose volume
        // does not answer instead of waiting for it.
        QStringList places;
    };

    // Held by the work for as long as it runs: registered from begin() until the
    // ticket ends (end(), a reset by assignment, or its destruction). A work ends its
    // ticket once everything its cancel leaves to do is done, its records included.
    // A ticket may end on any thread (a worker that releases what it held): the
    // register learns it on its own thread, after what was posted there before. The
    // register outlives its tickets (the shared one is never destroyed).
    class Ticket final {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        // Takes the work out of the register; nothing once ended.
        void end();

    private:
        friend class RunningWork;
        Ticket(RunningWork* owner, quint64 id) : m_owner(owner), m_id(id) {}
        RunningWork* m_owner = nullptr;
        quint64 m_id = 0;
    };

    explicit RunningWork(QObject* parent = nullptr);
    ~RunningWork() override;

    static RunningWork& shared();

    // Registers work that has begun. stop cancels it the way its own "Abbrechen" does,
    // without waiting; it is called at most once, on the main thread, and only while
    // the ticket is active. A place named twice counts once.
    [[nodiscard]] Ticket begin(const QString& title, QStringList places, std::function<void()> stop);
    // The same for work that is an object of its own, stopped by one of its functions,
    // and only while the object lives.
    template <typename Run>
    [[nodiscard]] Ticket begin(const QString& title, QStringList places, Run* run, void (Run::*stop)())
    {
        return begin(title, std::move(places), [run = QPointer<Run>(run), stop] {
            if (run)
                (run.data()->*stop)();
        });
    }

    // The work registered now, oldest first.
    QList<Work> works() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Cancels the registered work with the given ids (all of it when none are given);
    // each goes from the register once its ticket ends.
    void cancel(const QList<quint64>& ids = {});

    // Stops all work for good, for quitting: cancels what runs, and work that begins
    // from now on is cancelled as soon as it has begun (the next request of a queue,
    // a scheduled run), so nothing new starts while the program ends.
    void stopAll();

Q_SIGNALS:
    // The register changed: work began or ended.
    void changed();

private:
    struct Entry {
        Work work;
        std::function<void()> cancel;
        bool cancelled = false;
    };

    void remove(quint64 id);

    QList<Entry> m_entries;
    quint64 m_next = 1;
    bool m_stopping = false;
};
