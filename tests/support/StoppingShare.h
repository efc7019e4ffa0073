#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include <sys/types.h>

namespace TestSupport {

// A share that answers until it is told to stop, like one whose server goes away while
// a window shows it: a FUSE mount served by a thread of this fixture, holding the
// folders (empty) and files (each holding its own name) given, directly in its top.
// While it answers, a folder or an empty file may be made in its top; nothing else
// is written. A writable one keeps what is written to it, anywhere, like a share on
// a server's disk: its files lie in a folder below the test home (ShareBacking).
// The kernel keeps nothing of it: every name and attribute is asked anew. After
// stopAnswering() every call that reaches the share waits, except the calls of the
// thread that made the fixture (the window's): each of those is answered with an I/O
// error at once and noted, so a test tells that the window asked the share something
// without hanging itself. A waiting call of a thread that is being killed (its program
// ended) fails, as the kernel's network file systems let it go, and closing a file is
// let go at once (the flush a close asks for): a program can end, or start another,
// while the share does not answer, once it no longer waits for its own threads. After
// answerAgain() the waiting calls are answered, in the order they came, and the share
// answers as before. When the fixture goes, the connection is cut, the calls still
// waiting fail and the mount is detached. Mounting needs root; without it isMounted()
// is false and reason() says why, for QSKIP.
class StoppingShare final {
public:
    enum class Kind { fixed, writable };
    // Requests of a program the share can stop at.
    enum class Request {
        read,   // the data of a file (READ), as a read or a fault in a mapping of it asks
        times,  // a file's times set (SETATTR with times), as futimens and utimensat ask
        rename, // a rename without flags (RENAME), as renameat asks
    };

    // at: the empty folder to mount the share on; a new folder below the test home
    // when empty.
    StoppingShare(const QStringList& folders, const QStringList& files, const QString& at = {}, Kind kind = Kind::fixed);
    ~StoppingShare();
    StoppingShare(const StoppingShare&) = delete;
    StoppingShare& operator=(const StoppingShare&) = delete;

    bool isMounted() const;
    QString path() const;
    QString reason() const;

    // From now on the share answers nothing.
    void stopAnswering();
    // The share answers until a program asks the first request of that kind: from that
    // one on, it answers nothing, as after stopAnswering().
    void stopAt(Request request);
    // From now on a rename with flags (renameat2) is refused as not supported, as exFAT
    // through FUSE and sshfs refuse it: the kernel tells the program EINVAL, and the
    // program renames without flags.
    void refuseRenameFlags();
    // The share stops answering for a while, as a stick's or a server's disk does when it
    // is busy, and then answers again by itself as answerAgain() does.
    void stallFor(std::chrono::milliseconds duration);
    // The share answers again: first the calls that waited, then every new one.
    void answerAgain();
    // What the window's thread asked of the share since it stopped answering, by the
    // names of the requests ("LOOKUP Bericht.txt", "GETATTR", …), in order.
    QStringList askedByWindow() const;
    // How many requests of other threads of this process, or of programs it started, wait
    // for an answer: other programs on the machine (other tests among them) may look at
    // every mounted volume meanwhile, and their looks do not say that a test's work waits.
    int waiting() const;
    // How many of them the thread with this kernel id (gettid()) made.
    int waitingOf(pid_t thread) const;
    // How many of them went into the share: all but looks at its free space, which a
    // program that shows the volume takes of its own.
    int waitingInside() const;

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};

} // namespace TestSupport
