#pragma once

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What may stand where a reader expects a file: a pipe, a link to one, a folder, a
// device that answers no read. A table of them for each reader of file content, and a
// watchdog that frees a reader waiting on one, so that the test can fail instead of
// hanging: the reader is called on the test's thread (the main thread where it runs
// there), and after 60 seconds the watchdog opens the pipe for writing or hangs up the
// terminal until the call returns.
namespace HostileTargets {

enum class Kind { fifo, linkToFifo, folder, device };

// The column "hostile" and one row per kind.
inline void addRows()
{
    QTest::addColumn<Kind>("hostile");
    QTest::newRow("FIFO ohne Schreiber") << Kind::fifo;
    QTest::newRow("Verknüpfung auf eine FIFO") << Kind::linkToFifo;
    QTest::newRow("Ordner") << Kind::folder;
    QTest::newRow("Gerät, das nichts liefert (Terminal)") << Kind::device;
}

// One hostile entry, planted when it is made or later (by a seam of the code under
// test, on another thread).
class Planted {
public:
    Planted() = default;
    Planted(Kind kind, const QString& path) { plant(kind, path); }
    Planted(const Planted&) = delete;
    Planted& operator=(const Planted&) = delete;
    ~Planted()
    {
        std::lock_guard lock(m_mutex);
        if (!m_pipe.isEmpty())
            ::unlink(Paths::encode(m_pipe).constData());
    }

    // Puts the entry at path, where nothing stands. False when this machine cannot
    // make it (no terminals).
    bool plant(Kind kind, const QString& path)
    {
        std::lock_guard lock(m_mutex);
        const QByteArray native = Paths::encode(path);
        switch (kind) {
        case Kind::fifo:
            m_pipe = path;
            return m_made = ::mkfifo(native.constData(), 0600) == 0;
        case Kind::linkToFifo:
            // Beside the folder, so that a walk of the folder meets only the link.
            m_pipe = path + QStringLiteral(".rohr");
            m_made = ::mkfifo(Paths::encode(m_pipe).constData(), 0600) == 0
                     && ::symlink(Paths::encode(m_pipe).constData(), native.constData()) == 0;
            return m_made;
        case Kind::folder:
            return m_made = ::mkdir(native.constData(), 0700) == 0;
        case Kind::device: {
            // The other end of a new terminal: a read waits until something is typed.
            m_terminal.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            const char* name = m_terminal && ::grantpt(m_terminal.get()) == 0 && ::unlockpt(m_terminal.get()) == 0
                                   ? ::ptsname(m_terminal.get())
                                   : nullptr;
            return m_made = name && ::symlink(name, native.constData()) == 0;
        }
        }
        return false;
    }
    bool made() const
    {
        std::lock_guard lock(m_mutex);
        return m_made;
    }

    // Lets a reader that waits on the entry go on: a writer opens and closes the pipe
    // (the reader then sees its end), the terminal hangs up.
    void release()
    {
        std::lock_guard lock(m_mutex);
        if (!m_pipe.isEmpty())
            UniqueFd(::open(Paths::encode(m_pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        m_terminal.reset();
    }

private:
    mutable std::mutex m_mutex;
    bool m_made = false;
    QString m_pipe;
    UniqueFd m_terminal;
};

// Calls call() here; true when it returned by itself, false when the watchdog had to
// free it from the planted entry after 60 seconds.
template <typename Call>
bool returnsByItself(Planted& planted, Call&& call)
{
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    bool freed = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (over.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            return;
        freed = true;
        // A reader may open the entry again: it is freed until the call is over.
        while (!over.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; }))
            planted.release();
    });
    call();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    over.notify_all();
    watchdog.join();
    return !freed;
}

} // namespace HostileTargets

Q_DECLARE_METATYPE(HostileTargets::Kind)
