#pragma once

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace TestSupport {

// Holds one read of a file by another process at the moment a test needs it, through
// fanotify's permission events: every read of the file is let through at once, except
// the first one made through a path that holds() accepts (the file's path as its
// reader reaches it then), which waits until release() or until the fixture goes. The
// file is marked by its inode, so every name it gets counts. Needs root; without it
// isReady() is false and reason() says why, for QSKIP.
class HeldRead final {
public:
    HeldRead(const QString& file, std::function<bool(const QString& path)> holds)
        : m_holds(std::move(holds))
    {
        m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (m_fanotify < 0 || ::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD,
                                              Paths::encode(file).constData())
                != 0) {
            m_reason = QStringLiteral("cannot watch reads with fanotify (%1); that needs root")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { serve(); });
        m_ready = true;
    }

    ~HeldRead()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        release();
        if (m_wake >= 0)
            ::close(m_wake);
        if (m_fanotify >= 0)
            ::close(m_fanotify); // lets every read still waiting through
    }
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

    bool isReady() const { return m_ready; }
    QString reason() const { return m_reason; }

    // The process whose read is held, once it is; 0 when none came in time.
    pid_t waitHeld()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(kPatience), [this] { return m_heldPid != 0; });
        return m_heldPid;
    }

    // Lets the held read go on.
    void release()
    {
        std::lock_guard lock(m_lock);
        answer(m_heldFd);
        m_heldFd = -1;
    }

private:
    void answer(int fd)
    {
        if (fd < 0)
            return;
        const fanotify_response response{fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t written = ::write(m_fanotify, &response, sizeof response);
        ::close(fd);
    }

    void serve()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd waits[2] = {{m_fanotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (waits[1].revents)
                return;
            ssize_t length = ::read(m_fanotify, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; length > 0 && FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                if (event->fd < 0)
                    continue;
                char link[64];
                std::snprintf(link, sizeof link, "/proc/self/fd/%d", event->fd);
                char target[4096];
                const ssize_t size = ::readlink(link, target, sizeof target);
                const QString path = Paths::decode(QByteArrayView(target, size > 0 ? size : 0));
                std::lock_guard lock(m_lock);
                if (m_heldPid == 0 && m_holds(path)) {
                    m_heldPid = event->pid;
                    m_heldFd = event->fd;
                    m_changed.notify_all();
                } else {
                    answer(event->fd);
                }
            }
        }
    }

    std::function<bool(const QString&)> m_holds;
    int m_fanotify = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    pid_t m_heldPid = 0;
    int m_heldFd = -1;
    bool m_ready = false;
    QString m_reason;
};

} // namespace TestSupport
