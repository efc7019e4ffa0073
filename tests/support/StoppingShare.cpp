#include "support/StoppingShare.h"

#include "platform/Paths.h"
#include "support/ShareBacking.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <linux/fuse.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

namespace {

// Big enough for any request the kernel sends with the write size agreed below.
constexpr size_t kMaxWrite = 64 * 1024;
constexpr size_t kBufferSize = kMaxWrite + 64 * 1024;

struct Node {
    QByteArray name;
    bool folder = false;
    bool empty = false; // a file made in the share holds nothing; the others their names
};

QString requestName(uint32_t opcode)
{
    switch (opcode) {
    case FUSE_LOOKUP: return QStringLiteral("LOOKUP");
    case FUSE_GETATTR: return QStringLiteral("GETATTR");
    case FUSE_OPENDIR: return QStringLiteral("OPENDIR");
    case FUSE_READDIR: return QStringLiteral("READDIR");
    case FUSE_READDIRPLUS: return QStringLiteral("READDIRPLUS");
    case FUSE_OPEN: return QStringLiteral("OPEN");
    case FUSE_READ: return QStringLiteral("READ");
    case FUSE_STATFS: return QStringLiteral("STATFS");
    case FUSE_ACCESS: return QStringLiteral("ACCESS");
    case FUSE_GETXATTR: return QStringLiteral("GETXATTR");
    case FUSE_LISTXATTR: return QStringLiteral("LISTXATTR");
    case FUSE_READLINK: return QStringLiteral("READLINK");
    case FUSE_MKDIR: return QStringLiteral("MKDIR");
    case FUSE_CREATE: return QStringLiteral("CREATE");
    default: return QStringLiteral("OP %1").arg(opcode);
    }
}

// Requests the kernel expects no answer to.
bool unanswered(uint32_t opcode)
{
    return opcode == FUSE_FORGET || opcode == FUSE_BATCH_FORGET || opcode == FUSE_INTERRUPT;
}

// True when the thread is being killed (SIGKILL pending for it or its process), or is
// gone: nobody waits for its call then.
bool beingKilled(uint32_t thread)
{
    return signalPending(pid_t(thread), SIGKILL);
}

// A field of /proc/<id>/status ("Tgid", "PPid"); 0 when it cannot be read.
pid_t statusField(pid_t id, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(id));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return pid_t(line.mid(prefix.size()).trimmed().toInt());
    }
    return 0;
}

// True when the thread belongs to this process or to one it started, however far down:
// other programs on the machine (other tests among them) look at mounted volumes too.
bool ofThisProcess(uint32_t thread)
{
    const pid_t self = ::getpid();
    for (pid_t process = statusField(pid_t(thread), "Tgid"); process > 1; process = statusField(process, "PPid")) {
        if (process == self)
            return true;
    }
    return false;
}

// Bytes on the quit pipe: end the server, or answer the calls that waited.
constexpr char kQuit = 1;
constexpr char kAnswerAgain = 2;
// A stall began: the server wakes to end it in time.
constexpr char kStalled = 3;

int64_t steadyNanoseconds(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

} // namespace

struct StoppingShare::Server {
    QString path;
    QString reason;
    int device = -1;
    int quit[2] = {-1, -1};
    bool mounted = false;
    pid_t window = ::gettid();
    std::vector<Node> nodes; // node id n is nodes[n - 2]; 1 is the top
    // A writable share's files, and the folder on the disk that holds them.
    std::unique_ptr<ShareBacking> backing;
    QString backingFolder;
    std::atomic_bool stopped{false};
    // The request the share stops at, as an int of Request; -1 for none.
    std::atomic_int stopAt{-1};
    std::atomic_bool refuseRenameFlags{false};
    // When a stall ends by itself (steady clock, in ns); 0 for none.
    std::atomic<int64_t> stallEnds{0};
    mutable std::mutex mutex;
    QStringList asked;
    std::vector<QByteArray> held; // the calls that wait, whole, in the order they came
    std::thread thread;
    const time_t now = ::time(nullptr);

    void reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0)
    {
        fuse_out_header header{};
        header.len = uint32_t(sizeof header + (error ? 0 : size));
        header.error = -error;
        header.unique = unique;
        iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(data), error ? 0 : size}};
        [[maybe_unused]] const ssize_t written = ::writev(device, parts, data && !error ? 2 : 1);
    }

    template <typename T>
    void replyWith(uint64_t unique, const T& value)
    {
        reply(unique, 0, &value, sizeof value);
    }

    const Node* node(uint64_t id) const
    {
        return id >= 2 && id - 2 < nodes.size() ? &nodes[id - 2] : nullptr;
    }

    fuse_attr attributes(uint64_t id) const
    {
        fuse_attr attr{};
        const Node* item = node(id);
        const bool folder = !item || item->folder;
        attr.ino = id;
        attr.size = folder || item->empty ? 0 : uint64_t(item->name.size());
        attr.blocks = 1;
        attr.atime = attr.mtime = attr.ctime = uint64_t(now);
        attr.mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        attr.nlink = folder ? 2 : 1;
        attr.uid = ::getuid();
        attr.gid = ::getgid();
        attr.blksize = 4096;
        return attr;
    }

    void readFolder(uint64_t unique, uint64_t id, const fuse_read_in& in)
    {
        std::vector<std::pair<QByteArray, const Node*>> entries = {{".", nullptr}, {"..", nullptr}};
        if (id == FUSE_ROOT_ID) {
            for (const Node& item : nodes)
                entries.emplace_back(item.name, &item);
        }
        QByteArray out;
        for (size_t i = size_t(in.offset); i < entries.size(); ++i) {
            const auto& [name, item] = entries[i];
            fuse_dirent entry{};
            entry.ino = item ? uint64_t(item - nodes.data()) + 2 : FUSE_ROOT_ID;
            entry.off = i + 1;
            entry.namelen = uint32_t(name.size());
            entry.type = item && !item->folder ? DT_REG : DT_DIR;
            QByteArray record(reinterpret_cast<const char*>(&entry), FUSE_NAME_OFFSET);
            record += name;
            record.resize(qsizetype(FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size())), '\0');
            if (size_t(out.size() + record.size()) > in.size)
                break;
            out += record;
        }
        reply(unique, 0, out.constData(), size_t(out.size()));
    }

    // A folder or an empty file made in the top; EEXIST when the name is taken.
    void make(const fuse_in_header& in, const QByteArray& name, bool folder)
    {
        if (in.nodeid != FUSE_ROOT_ID) {
            reply(in.unique, EACCES);
            return;
        }
        if (std::any_of(nodes.cbegin(), nodes.cend(), [&](const Node& item) { return item.name == name; })) {
            reply(in.unique, EEXIST);
            return;
        }
        nodes.push_back({name, folder, !folder});
        struct {
            fuse_entry_out entry{};
            fuse_open_out open{};
        } out;
        out.entry.nodeid = uint64_t(nodes.size()) + 1;
        out.entry.generation = 1;
        out.entry.attr = attributes(out.entry.nodeid);
        out.open.fh = out.entry.nodeid;
        // A new folder is answered with its entry, a new file with its entry and its opening.
        reply(in.unique, 0, &out, folder ? sizeof out.entry : sizeof out);
    }

    void answer(const fuse_in_header& in, const char* body)
    {
        switch (in.opcode) {
        case FUSE_INIT: {
            const auto& init = *reinterpret_cast<const fuse_init_in*>(body);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kMaxWrite;
            out.time_gran = 1;
            if (backing)
                out.flags = FUSE_BIG_WRITES;
            replyWith(in.unique, out);
            return;
        }
        case FUSE_LOOKUP: {
            const QByteArray name(body);
            const auto found = std::find_if(nodes.cbegin(), nodes.cend(), [&](const Node& item) { return item.name == name; });
            if (in.nodeid != FUSE_ROOT_ID || found == nodes.cend()) {
                reply(in.unique, ENOENT);
                return;
            }
            fuse_entry_out out{};
            out.nodeid = uint64_t(found - nodes.cbegin()) + 2;
            out.generation = 1;
            out.attr = attributes(out.nodeid);
            replyWith(in.unique, out);
            return;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            out.attr = attributes(in.nodeid);
            replyWith(in.unique, out);
            return;
        }
        case FUSE_OPENDIR:
        case FUSE_OPEN: {
            fuse_open_out out{};
            out.fh = in.nodeid;
            replyWith(in.unique, out);
            return;
        }
        case FUSE_MKDIR:
            make(in, QByteArray(body + sizeof(fuse_mkdir_in)), true);
            return;
        case FUSE_CREATE:
            make(in, QByteArray(body + sizeof(fuse_create_in)), false);
            return;
        case FUSE_READDIR:
            readFolder(in.unique, in.nodeid, *reinterpret_cast<const fuse_read_in*>(body));
            return;
        case FUSE_READ: {
            const auto& read = *reinterpret_cast<const fuse_read_in*>(body);
            const Node* item = node(in.nodeid);
            const QByteArray content = item && !item->empty ? item->name.mid(qsizetype(read.offset), qsizetype(read.size))
                                                            : QByteArray();
            reply(in.unique, 0, content.constData(), size_t(content.size()));
            return;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.blocks = 1000;
            out.st.bfree = out.st.bavail = 500;
            out.st.files = 100;
            out.st.ffree = 50;
            out.st.bsize = out.st.frsize = 4096;
            out.st.namelen = 255;
            replyWith(in.unique, out);
            return;
        }
        case FUSE_LISTXATTR: {
            // No attributes, asked again each time.
            if (reinterpret_cast<const fuse_getxattr_in*>(body)->size == 0)
                replyWith(in.unique, fuse_getxattr_out{});
            else
                reply(in.unique, 0);
            return;
        }
        case FUSE_GETXATTR:
            reply(in.unique, ENODATA);
            return;
        case FUSE_ACCESS:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_FSYNC:
        case FUSE_FSYNCDIR:
        case FUSE_DESTROY:
            reply(in.unique, 0);
            return;
        default:
            reply(in.unique, ENOSYS);
            return;
        }
    }

    void serve()
    {
        std::vector<char> buffer(kBufferSize);
        for (;;) {
            int timeout = -1;
            if (const int64_t ends = stallEnds.load(); ends != 0) {
                const int64_t now = steadyNanoseconds(std::chrono::steady_clock::now());
                if (now >= ends) {
                    stallEnds = 0;
                    stopped = false;
                    answerHeld();
                    continue;
                }
                timeout = int((ends - now) / 1'000'000) + 1;
            }
            pollfd fds[2] = {{device, POLLIN, 0}, {quit[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (ready == 0)
                continue;
            if (fds[1].revents) {
                char byte = kQuit;
                if (::read(quit[0], &byte, 1) != 1 || byte == kQuit)
                    return;
                if (byte == kAnswerAgain)
                    answerHeld();
                continue;
            }
            const ssize_t length = ::read(device, buffer.data(), buffer.size());
            if (length < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                    continue;
                return; // ENODEV: unmounted
            }
            if (size_t(length) < sizeof(fuse_in_header))
                continue;
            const auto& in = *reinterpret_cast<const fuse_in_header*>(buffer.data());
            const char* body = buffer.data() + sizeof(fuse_in_header);
            if (in.opcode == FUSE_INTERRUPT)
                letKilledGo(reinterpret_cast<const fuse_interrupt_in*>(body)->unique);
            if (unanswered(in.opcode))
                continue;
            if (in.opcode == FUSE_RENAME2 && refuseRenameFlags.load()) {
                reply(in.unique, ENOSYS);
                continue;
            }
            if (!stopped.load() && isStopAt(in, body)) {
                stopAt = -1;
                stopped = true;
            }
            // The handshake of the mount itself is answered even when the share was told
            // to stop before it came: a share that stops has been mounted, and the calls
            // of programs then wait in the share, each as a request of its thread.
            if (!stopped.load() || in.opcode == FUSE_INIT) {
                dispatch(in, body);
                continue;
            }
            std::lock_guard lock(mutex);
            if (in.pid == uint32_t(window)) {
                QString name = requestName(in.opcode);
                if (in.opcode == FUSE_LOOKUP)
                    name += u' ' + QString::fromUtf8(body);
                asked.append(name);
                reply(in.unique, EIO);
            } else if (in.opcode == FUSE_FLUSH) {
                // A close lets go at once: a program that ends, or a program started
                // meanwhile, closes the share's files it held open as its last or first
                // call, and waiting there would keep it in the kernel for good.
                reply(in.unique, 0);
            } else {
                // answered when the share answers again
                held.emplace_back(buffer.data(), qsizetype(length));
            }
        }
    }

    bool isStopAt(const fuse_in_header& in, const char* body) const
    {
        switch (stopAt.load()) {
        case int(Request::read): return in.opcode == FUSE_READ;
        case int(Request::times):
            return in.opcode == FUSE_SETATTR
                && (reinterpret_cast<const fuse_setattr_in*>(body)->valid & (FATTR_ATIME | FATTR_MTIME)) != 0;
        case int(Request::rename): return in.opcode == FUSE_RENAME;
        default: return false;
        }
    }

    // A call that waits, of a thread that is being killed, fails: the kernel asks to
    // interrupt it when the thread gets a signal, and a killed thread cannot end before
    // its call does.
    void letKilledGo(uint64_t unique)
    {
        std::lock_guard lock(mutex);
        const auto found = std::find_if(held.begin(), held.end(), [unique](const QByteArray& call) {
            return reinterpret_cast<const fuse_in_header*>(call.constData())->unique == unique;
        });
        if (found == held.end() || !beingKilled(reinterpret_cast<const fuse_in_header*>(found->constData())->pid))
            return;
        reply(unique, EINTR);
        held.erase(found);
    }

    void answerHeld()
    {
        std::vector<QByteArray> calls;
        {
            std::lock_guard lock(mutex);
            calls.swap(held);
        }
        for (const QByteArray& call : calls)
            dispatch(*reinterpret_cast<const fuse_in_header*>(call.constData()), call.constData() + sizeof(fuse_in_header));
    }

    // Answers a call: a writable share from its files on the disk, the other from its names.
    void dispatch(const fuse_in_header& in, const char* body)
    {
        if (backing && in.opcode != FUSE_INIT)
            backing->answer(in, body, [this, &in](int error, const void* data, size_t size) {
                reply(in.unique, error, data, size);
            });
        else
            answer(in, body);
    }
};

StoppingShare::StoppingShare(const QStringList& folders, const QStringList& files, const QString& at, Kind kind)
    : m_server(std::make_unique<Server>())
{
    Server& server = *m_server;
    server.path = at.isEmpty() ? makeFolder(QStringLiteral("Freigabe")) : at;
    QDir().mkpath(server.path);
    if (kind == Kind::writable) {
        server.backingFolder = makeFolder(QStringLiteral("Freigabe-Server"));
        for (const QString& name : folders)
            QDir().mkpath(server.backingFolder + u'/' + name);
        for (const QString& name : files)
            writeFile(server.backingFolder + u'/' + name, name.toUtf8());
        server.backing = std::make_unique<ShareBacking>(server.backingFolder);
    }
    for (const QString& name : folders)
        server.nodes.push_back({name.toUtf8(), true});
    for (const QString& name : files)
        server.nodes.push_back({name.toUtf8(), false});
    server.device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (server.device < 0) {
        server.reason = QStringLiteral("cannot open /dev/fuse (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::pipe2(server.quit, O_CLOEXEC) != 0) {
        server.reason = QStringLiteral("no pipe");
        return;
    }
    const QByteArray options = "fd=" + QByteArray::number(server.device) + ",rootmode=40000,user_id="
        + QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
    if (::mount("orvalis-test", Paths::encode(server.path).constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData())
        == 0) {
        server.mounted = true;
        // Served only once mounted: until then the device belongs to no connection, and
        // reading it fails (EPERM), which would end the thread before the first request.
        // The kernel's first request waits in the device until the thread reads it.
        server.thread = std::thread([&server] { server.serve(); });
        return;
    }
    server.reason = QStringLiteral("cannot mount a FUSE file system here (%1); mounting needs root")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

StoppingShare::~StoppingShare()
{
    Server& server = *m_server;
    if (server.thread.joinable()) {
        const char byte = kQuit;
        [[maybe_unused]] const ssize_t written = ::write(server.quit[1], &byte, 1);
        server.thread.join();
    }
    if (server.mounted)
        ::umount2(Paths::encode(server.path).constData(), MNT_DETACH);
    // Closing the device cuts the connection: the calls still waiting fail.
    for (const int fd : {server.device, server.quit[0], server.quit[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    QDir(server.path).removeRecursively();
    if (!server.backingFolder.isEmpty())
        QDir(server.backingFolder).removeRecursively();
}

bool StoppingShare::isMounted() const
{
    return m_server->mounted;
}

QString StoppingShare::path() const
{
    return m_server->path;
}

QString StoppingShare::reason() const
{
    return m_server->reason;
}

void StoppingShare::stopAnswering()
{
    m_server->stopped = true;
}

void StoppingShare::stopAt(Request request)
{
    m_server->stopAt = int(request);
}

void StoppingShare::refuseRenameFlags()
{
    m_server->refuseRenameFlags = true;
}

void StoppingShare::stallFor(std::chrono::milliseconds duration)
{
    Server& server = *m_server;
    server.stopped = true;
    server.stallEnds = steadyNanoseconds(std::chrono::steady_clock::now() + duration);
    if (server.thread.joinable()) {
        const char byte = kStalled;
        [[maybe_unused]] const ssize_t written = ::write(server.quit[1], &byte, 1);
    }
}

void StoppingShare::answerAgain()
{
    Server& server = *m_server;
    server.stallEnds = 0;
    server.stopped = false;
    if (server.thread.joinable()) {
        const char byte = kAnswerAgain;
        [[maybe_unused]] const ssize_t written = ::write(server.quit[1], &byte, 1);
    }
}

QStringList StoppingShare::askedByWindow() const
{
    std::lock_guard lock(m_server->mutex);
    return m_server->asked;
}

int StoppingShare::waiting() const
{
    std::lock_guard lock(m_server->mutex);
    return int(std::count_if(m_server->held.cbegin(), m_server->held.cend(), [](const QByteArray& call) {
        return ofThisProcess(reinterpret_cast<const fuse_in_header*>(call.constData())->pid);
    }));
}

int StoppingShare::waitingOf(pid_t thread) const
{
    std::lock_guard lock(m_server->mutex);
    return int(std::count_if(m_server->held.cbegin(), m_server->held.cend(), [thread](const QByteArray& call) {
        return reinterpret_cast<const fuse_in_header*>(call.constData())->pid == uint32_t(thread);
    }));
}

int StoppingShare::waitingInside() const
{
    std::lock_guard lock(m_server->mutex);
    return int(std::count_if(m_server->held.cbegin(), m_server->held.cend(), [](const QByteArray& call) {
        const auto* in = reinterpret_cast<const fuse_in_header*>(call.constData());
        return in->opcode != FUSE_STATFS && ofThisProcess(in->pid);
    }));
}

} // namespace TestSupport
