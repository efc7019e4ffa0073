#include "mail/MailSession.h"

#include "agent/CleanupAgent.h"
#include "core/Edition.h"
#include "platform/ChildProcess.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/RunningWork.h"
#include "platform/Shutdown.h"
#include "platform/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// This process's environment for the helper, with its heap in huge pages where the
// system hands them out on request (glibc's tunable, unless one was set for it): a
// scan's session fills megabytes with mails' fields and attachments, which in pages of
// 4 KiB cost the helper a page fault each, more than its reading of the mails.
// GLib's small blocks (GMime makes dozens of objects for every mail it reads) come
// from the C library's heap, whose caches are the threads' own, instead of GLib's
// slice allocator, whose threads share a lock (unless a choice was made for it).
QByteArrayList helperEnvironment()
{
    static constexpr QByteArrayView tunables("GLIBC_TUNABLES=");
    static constexpr QByteArrayView hugePages("glibc.malloc.hugetlb");
    static constexpr QByteArrayView slices("G_SLICE=");
    QByteArrayList entries;
    bool tuned = false;
    bool sliced = false;
    for (char** entry = environ; *entry; ++entry) {
        QByteArray text(*entry);
        sliced = sliced || text.startsWith(slices);
        if (text.startsWith(tunables)) {
            tuned = true;
            if (!text.contains(hugePages))
                text += (text.size() > tunables.size() ? ":" : "") + hugePages.toByteArray() + "=1";
        }
        entries.push_back(std::move(text));
    }
    if (!tuned)
        entries.push_back(tunables.toByteArray() + hugePages.toByteArray() + "=1");
    if (!sliced)
        entries.push_back(slices.toByteArray() + "always-malloc");
    return entries;
}

} // namespace

Expected<std::shared_ptr<MailSession>> MailSession::start(const QString& program)
{
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return Error::system(errno);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(in[0]);
        ::close(in[1]);
        return Error::system(error);
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return Error::system(error);
    }
    // It ends with this process, in a group of its own, so that ending it reaches what
    // it started.
    const Expected<pid_t> started =
        Spawn::start(program, {QStringLiteral("serve")}, {{}, in[0], out[1], err[1], helperEnvironment()});
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!started) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return started.error();
    }
    // A helper that is gone must not end this process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    return std::shared_ptr<MailSession>(new MailSession(*started, in[1], out[0], err[0]));
}

MailSession::MailSession(int pid, int input, int output, int errors)
    : m_pid(pid)
    , m_input(input)
    , m_output(output)
    , m_errors(errors)
{
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_errors, F_SETFL, ::fcntl(m_errors, F_GETFL) | O_NONBLOCK);
}

MailSession::~MailSession()
{
    // The end of its input ends the helper; one that hangs is ended.
    closeFd(m_input);
    if (m_pid > 0) {
        const SteadyClock::time_point until = SteadyClock::now() + std::chrono::seconds(2);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (SteadyClock::now() >= until) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            ::usleep(2000);
        }
    }
    closeFd(m_output);
    closeFd(m_errors);
}

void MailSession::end()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    closeFd(m_input);
}

Expected<QByteArray> MailSession::readAnswer(SteadyClock::time_point deadline, int& code, bool& timedOut)
{
    QByteArray errors;
    bool errorsOpen = true;
    for (;;) {
        // A whole answer is there: "code size\n" and size bytes.
        if (const qsizetype newline = m_pending.indexOf('\n'); newline >= 0) {
            const QList<QByteArray> head = m_pending.first(newline).split(' ');
            bool codeOk = false, sizeOk = false;
            const int answerCode = head.size() == 2 ? head.at(0).toInt(&codeOk) : 0;
            const qint64 size = head.size() == 2 ? head.at(1).toLongLong(&sizeOk) : 0;
            if (!codeOk || !sizeOk || size < 0)
                return Error::message(QStringLiteral("Die Mail-Ablage antwortet unverständlich."));
            if (m_pending.size() - newline - 1 >= size) {
                QByteArray body = m_pending.sliced(newline + 1, size);
                m_pending.remove(0, newline + 1 + size);
                code = answerCode;
                return body;
            }
        }
        if (SteadyClock::now() >= deadline) {
            timedOut = true;
            return Error::message(QString());
        }
        if (Shutdown::requested())
            return Error::message(QStringLiteral("Abgebrochen, weil %1 beendet wird.").arg(Edition::appName()));
        pollfd entries[2] = {{m_output, POLLIN, 0}, {errorsOpen ? m_errors : -1, POLLIN, 0}};
        const int ready = ::poll(entries, 2, 200);
        if (ready < 0 && errno != EINTR)
            return Error::system(errno);
        if (entries[1].revents & (POLLIN | POLLHUP | POLLERR))
            errorsOpen = ChildProcess::readAvailable(m_errors, errors);
        if (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!ChildProcess::readAvailable(m_output, m_pending)) {
                // The helper ended without an answer: what it said on its way out.
                while (errorsOpen && ChildProcess::readAvailable(m_errors, errors) && ::poll(&entries[1], 1, 100) > 0) {
                }
                return CleanupAgent::AgentError(Error::message(QString::fromUtf8(errors).trimmed()));
            }
        }
    }
}

Expected<QString> MailSession::request(const QStringList& arguments, std::chrono::seconds limit)
{
    return request(arguments, limit, {});
}

Expected<QString> MailSession::request(const QStringList& arguments, std::chrono::seconds limit,
                                       const std::function<void()>& meanwhile)
{
    const std::lock_guard lock(m_mutex);
    // While it answers, the helper works for what this thread serves.
    const RunningWork::Helping helping(m_pid);
    if (m_broken) {
        if (meanwhile)
            meanwhile();
        return *m_broken;
    }
    QByteArray frame = QByteArray::number(arguments.size()) + '\n';
    for (const QString& argument : arguments) {
        const QByteArray bytes = Paths::encode(argument);
        frame += QByteArray::number(bytes.size()) + '\n' + bytes;
    }
    int code = 0;
    bool timedOut = false;
    // A helper that has ended refuses the request; its last words are read below.
    (void)FileWrite::all(m_input, frame);
    if (meanwhile)
        meanwhile();
    Expected<QByteArray> answer = readAnswer(SteadyClock::now() + limit, code, timedOut);
    if (!answer) {
        Error error = answer.error();
        if (timedOut)
            error = Error::message(QStringLiteral("Keine Antwort der Mail-Ablage nach %1 Sekunden.").arg(limit.count()));
        m_broken = error;
        end();
        return error;
    }
    // Through the path codec: a mailbox name that is no UTF-8 comes back with its bytes.
    if (code == 0)
        return Paths::decode(*answer);
    return CleanupAgent::AgentError(Error::message(QString::fromUtf8(*answer).trimmed()));
}
