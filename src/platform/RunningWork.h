#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include <sys/types.h>

// The user's writing work that is under way: copies and moves, imports, the agent's and
// the sorter's moves, filings of receipts and recipes, batch renames, archives. Quitting
// asks here first: while any of it runs, the program does not simply end; the user lets
// it finish or stops it, and stopped work ends as its own "Abbrechen" ends it, its
// records written, before the program goes. The register also knows which threads and
// programs do each work right now, so that quitting can read where the work waits (a
// local folder may hold a share; a busy stick is not a stopped one). Lives on the main
// thread; the threads of a work are noted from any thread.
class RunningWork final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunningWork)

public:
    // One piece of work as quitting shows it.
    struct Work {
        quint64 id = 0;
        // What it does, in German, for the question at quitting ("Kopieren von „Fotos“").
        QString title;
    };

    // The threads of this process (kernel ids, as gettid() gives them) and the programs
    // (process ids) that work for a work now.
    struct Workers {
        std::vector<pid_t> threads;
        std::vector<pid_t> processes;
    };

    // The works a thread works for, to be carried to the threads it hands work to.
    struct Served {
        const RunningWork* owner = nullptr;
        quint64 id = 0;
        bool operator==(const Served&) const = default;
    };
    using ServedList = std::vector<Served>;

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
        // The work it stands for; nothing once ended.
        ServedList served() const;

    private:
        friend class RunningWork;
        Ticket(RunningWork* owner, quint64 id) : m_owner(owner), m_id(id) {}
        RunningWork* m_owner = nullptr;
        quint64 m_id = 0;
    };

    // While it lives, the calling thread works for the given works: what it hands to the
    // program's pools (Background) serves them too, and so do the programs it starts and
    // waits for (Helping). The window's own thread only carries the works on; it is
    // never counted as one of their threads.
    class Serving final {
    public:
        explicit Serving(const Ticket& ticket) : Serving(ticket.served()) {}
        explicit Serving(ServedList served);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        ServedList m_served;
        ServedList m_before;
        bool m_counted = false;
    };

    // While it lives, a program the calling thread waits for works for what the thread
    // serves (a packer, a helper program).
    class Helping final {
    public:
        explicit Helping(pid_t process);
        ~Helping();
        Helping(const Helping&) = delete;
        Helping& operator=(const Helping&) = delete;

    private:
        ServedList m_served;
        pid_t m_process;
    };

    explicit RunningWork(QObject* parent = nullptr);
    ~RunningWork() override;

    static RunningWork& shared();

    // Registers work that has begun. stop cancels it the way its own "Abbrechen" does,
    // without waiting; it is called at most once, on the main thread, and only while
    // the ticket is active. doneBy, where given, is the
    // object whose background work (Background::run and stream with it as context) is
    // this work, for as long as the ticket is active; an object that does other work
    // too has its calls for this work made under a Serving of the ticket instead.
    [[nodiscard]] Ticket begin(const QString& title, std::function<void()> stop, const QObject* doneBy = nullptr);
    // The same for work that is an object of its own, stopped by one of its functions,
    // and only while the object lives; the object's background work is the work's.
    template <typename Run>
    [[nodiscard]] Ticket begin(const QString& title, Run* run, void (Run::*stop)())
    {
        return begin(
            title,
            [run = QPointer<Run>(run), stop] {
                if (run)
                    (run.data()->*stop)();
            },
            run);
    }

    // The work registered now, oldest first.
    QList<Work> works() const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Who works for the work with that id now.
    Workers workersOf(quint64 id) const;

    // The works the calling thread serves now (Serving), with those whose background
    // work context does, to be carried to a thread that works on for them.
    static ServedList servedHere(const QObject* context = nullptr);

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
