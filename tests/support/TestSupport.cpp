#include "support/TestSupport.h"

#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/Trash.h"
#include "platform/VolumeId.h"
#include "platform/WorkLocks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace TestSupport {

namespace {

// The temporary home, removed at exit through the names codec: QTemporaryDir could not
// remove a name that is no UTF-8.
struct Home {
    explicit Home(const QString& pattern) : dir(pattern) { dir.setAutoRemove(false); }
    ~Home()
    {
        if (dir.isValid())
            (void)FileTree::remove(dir.path(), FileTree::Removal::makeWritable);
    }
    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }

    QTemporaryDir dir;
};

std::unique_ptr<Home>& homeDir()
{
    static std::unique_ptr<Home> dir;
    return dir;
}

// /dev/shm and similar are tmpfs, which keeps no user xattrs; the system temporary
// folder here is on disk. ORVALIS_TEST_TMP may point elsewhere.
QString baseFolder()
{
    const QByteArray chosen = qgetenv("ORVALIS_TEST_TMP");
    if (!chosen.isEmpty())
        return Paths::decode(chosen);
    return QDir::tempPath();
}

} // namespace

void prepareEnvironment()
{
    auto& dir = homeDir();
    if (dir)
        return;
    // Volumes a test mounts (tmpfs, loop images, a share that stops answering) live in a
    // mount namespace of the test's process and its children only: tests running side by
    // side never see each other's volumes, so a desktop tool one of them runs (trash-list
    // reads every mount point) never waits on another test's stopped share, and nothing
    // stays mounted when a test process ends, however it ends. It needs root; without it
    // the tests share the machine's mounts as before (and mount nothing).
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    dir = std::make_unique<Home>(baseFolder() + QStringLiteral("/orvalis-test-XXXXXX"));
    if (!dir->isValid())
        qFatal("cannot create a temporary home folder");
    const QString root = dir->path();
    const QString config = root + QStringLiteral("/.config");
    const QString data = root + QStringLiteral("/.local/share");
    const QString cache = root + QStringLiteral("/.cache");
    const QString runtime = root + QStringLiteral("/.runtime");
    for (const QString& path : {config, data, cache, runtime})
        QDir().mkpath(path);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", Paths::encode(root));
    qputenv("XDG_CONFIG_HOME", Paths::encode(config));
    qputenv("XDG_DATA_HOME", Paths::encode(data));
    qputenv("XDG_CACHE_HOME", Paths::encode(cache));
    qputenv("XDG_RUNTIME_DIR", Paths::encode(runtime));
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_DIRS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Emptying or listing the Trash in a test must never reach the machine's real
    // volumes: only volumes mounted below the temporary home take part.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    Trash::setVolumeFilter([realRoot](const QString& mountPoint) { return Paths::isInside(mountPoint, realRoot); });
}

QString home()
{
    return homeDir() ? homeDir()->path() : QDir::homePath();
}

QString makeFolder(const QString& hint)
{
    const QString path = home() + QStringLiteral("/work/") + hint + u'-'
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

QString realFolder(const QString& hint)
{
    return QFileInfo(makeFolder(hint)).canonicalFilePath();
}

// Both through the names codec, so that a name that is no UTF-8 is the file meant.
QString writeFile(const QString& path, const QByteArray& content)
{
    (void)FileTree::makePath(Paths::parent(path));
    const UniqueFd fd(::open(Paths::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd || !FileWrite::all(fd.get(), content))
        qFatal("cannot write %s", qPrintable(Paths::display(path)));
    return path;
}

bool placeSweepEntry(const QString& path, const QString& kind, const QString& linkTarget)
{
    const QByteArray encoded = Paths::encode(path);
    if (kind == QLatin1String("Datei") || kind == QLatin1String("fremd")) {
        writeFile(path, "halb");
        return kind == QLatin1String("Datei") || ::chown(encoded.constData(), 65534, 65534) == 0;
    }
    if (kind == QLatin1String("Ordner")) {
        writeFile(path + QStringLiteral("/innen/Brief.txt"), "Brief");
        return true;
    }
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(encoded.constData(), 0600) == 0;
    return QFile::link(linkTarget, path);
}

QByteArray readFile(const QString& path)
{
    const UniqueFd fd(::open(Paths::encode(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd ? FileRead::all(fd).valueOr({}) : QByteArray();
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(Paths::encode(path).constData(), &info) == 0;
}

void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = root + u'/' + entry;
        if (entry.endsWith(u'/'))
            QDir().mkpath(path);
        else
            writeFile(path, entry.toUtf8());
    }
}

bool setModified(const QString& path, const QDateTime& when)
{
    return setTimes(path, when, when);
}

bool setTimes(const QString& path, const QDateTime& accessed, const QDateTime& modified)
{
    const auto toTimespec = [](const QDateTime& when) {
        const qint64 ms = when.toMSecsSinceEpoch();
        return timespec{time_t(ms / 1000), long((ms % 1000) * 1000000)};
    };
    const struct timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    return utimensat(AT_FDCWD, Paths::encode(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool supportsUserXattrs(const QString& folder)
{
    const QString probe = writeFile(folder + QStringLiteral("/.xattr-probe"));
    const bool ok = setxattr(Paths::encode(probe).constData(), "user.orvalis.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return ok;
}

ScratchMount::ScratchMount(const QString& type, const QString& options, unsigned long flags, const QString& at)
    : ScratchMount(type, type, options, flags, at)
{
}

ScratchMount::ScratchMount(const QString& source, const QString& type, const QString& options, unsigned long flags,
                           const QString& at)
    : m_path(at.isEmpty() ? makeFolder(QStringLiteral("Datenträger mit Blank")) : at)
    , m_ownFolder(at.isEmpty())
{
    const QByteArray typeBytes = type.toUtf8();
    if (::mount(Paths::encode(source).constData(), Paths::encode(m_path).constData(),
                type.isEmpty() ? nullptr : typeBytes.constData(), flags,
                options.isEmpty() ? nullptr : options.toUtf8().constData())
        == 0) {
        m_mounted = true;
        return;
    }
    m_reason = QStringLiteral("cannot mount %1 here (%2); mounting needs root")
                   .arg(type.isEmpty() ? QStringLiteral("a bind mount") : QStringLiteral("a %1 file system").arg(type),
                        QString::fromLocal8Bit(std::strerror(errno)));
}

std::unique_ptr<ScratchMount> ScratchMount::bind(const QString& folder)
{
    return std::unique_ptr<ScratchMount>(new ScratchMount(folder, QString(), QString(), MS_BIND, QString()));
}

ScratchMount::~ScratchMount()
{
    // What is still mounted is never emptied: a bind mount shows someone else's files.
    if (m_mounted && ::umount2(Paths::encode(m_path).constData(), MNT_DETACH) != 0)
        return;
    if (m_ownFolder)
        QDir(m_path).removeRecursively();
}

HungVolume::HungVolume()
    : m_path(makeFolder(QStringLiteral("hängendes Laufwerk")))
{
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0) {
        m_reason = QStringLiteral("cannot open /dev/fuse (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Nothing ever reads the device, so the kernel's first request is never answered
    // and every access to the mount waits.
    const QByteArray options = "fd=" + QByteArray::number(m_device) + ",rootmode=40000,user_id="
        + QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
    if (::mount("orvalis-test", Paths::encode(m_path).constData(), "fuse", MS_NOSUID | MS_NODEV, options.constData())
        == 0) {
        m_mounted = true;
        return;
    }
    m_reason = QStringLiteral("cannot mount a FUSE file system here (%1); mounting needs root")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

HungVolume::~HungVolume()
{
    if (m_mounted)
        ::umount2(Paths::encode(m_path).constData(), MNT_DETACH);
    // Closing the device cuts the connection: the calls still waiting fail.
    if (m_device >= 0)
        ::close(m_device);
    QDir(m_path).removeRecursively();
}

ReachedHome::ReachedHome(Way way)
    : m_savedDataHome(qgetenv("XDG_DATA_HOME"))
{
    const QString real = realFolder(QStringLiteral("var-home"));
    QDir().mkpath(real + QStringLiteral("/.local/share"));
    if (way == Way::link) {
        m_home = makeFolder(QStringLiteral("home")) + QStringLiteral("/benutzer");
        if (!QFile::link(real, m_home)) {
            m_reason = QStringLiteral("cannot make a link to the home");
            return;
        }
    } else {
        m_mount = ScratchMount::bind(real);
        if (!m_mount->isMounted()) {
            m_reason = m_mount->reason();
            return;
        }
        m_home = m_mount->path();
    }
    qputenv("XDG_DATA_HOME", Paths::encode(m_home + QStringLiteral("/.local/share")));
    m_realTrash = real + QStringLiteral("/.local/share/Trash");
    if (const Expected<void> made = Trash::makeHome(); !made) {
        m_reason = made.errorText();
        return;
    }
    m_ready = true;
}

ReachedHome::~ReachedHome()
{
    qputenv("XDG_DATA_HOME", m_savedDataHome);
}

SecondVolume::SecondVolume(const QString& size)
    : mount(std::make_unique<ScratchMount>(QStringLiteral("tmpfs"), size))
{
    if (mount->isMounted()) {
        folder = mount->path();
        return;
    }
    reason = mount->reason();
    const QString shm = QStringLiteral("/dev/shm");
    if (QFileInfo(shm).isWritable() && !VolumeId::same(shm, home())) {
        folder = shm + QStringLiteral("/orvalis-test-") + QString::number(::getpid()) + u'-'
            + QString::number(QDateTime::currentMSecsSinceEpoch());
        QDir().mkpath(folder);
    }
}

SecondVolume::~SecondVolume()
{
    if (!mount->isMounted() && !folder.isEmpty())
        QDir(folder).removeRecursively();
}

namespace {

// Makes a file system in an image file of size bytes with mkfs and its arguments (the
// image's path last) and mounts it through a loop device with the mount arguments on
// a fresh folder: its path, or empty with the reason in reason.
QString mountImage(const QString& mkfs, const QStringList& arguments, const QStringList& mountArguments,
                   const QString& hint, QString& reason)
{
    const QString image = makeFolder(QStringLiteral("Abbild")) + QStringLiteral("/volume.img");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) {
        reason = QStringLiteral("cannot make an image file");
        return {};
    }
    file.close();
    if (!runTool(mkfs, arguments + QStringList{image})) {
        reason = mkfs + QStringLiteral(" cannot make the file system here");
        return {};
    }
    const QString mountPoint = makeFolder(hint);
    if (!runTool(QStringLiteral("mount"), mountArguments + QStringList{image, mountPoint})) {
        reason = QStringLiteral("cannot mount an image through a loop device here; mounting needs root");
        return {};
    }
    return mountPoint;
}

} // namespace

CoarseVolume::CoarseVolume()
{
    folder = mountImage(QStringLiteral("mkfs.ext4"),
                        {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128")},
                        {QStringLiteral("-o"), QStringLiteral("loop")}, QStringLiteral("Sekundenlaufwerk"), reason);
}

CoarseVolume::~CoarseVolume()
{
    // The loop device goes with the last unmount (mount sets it to clear itself).
    if (!folder.isEmpty())
        ::umount2(Paths::encode(folder).constData(), MNT_DETACH);
}

Ext4Volume::Ext4Volume()
{
    folder = mountImage(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("256")},
                        {QStringLiteral("-o"), QStringLiteral("loop")}, QStringLiteral("ext4-Laufwerk"), reason);
}

Ext4Volume::~Ext4Volume()
{
    if (!folder.isEmpty())
        ::umount2(Paths::encode(folder).constData(), MNT_DETACH);
}

ExfatVolume::ExfatVolume()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse")).isEmpty()) {
        reason = QStringLiteral("exfat-fuse is not installed");
        return;
    }
    folder = mountImage(QStringLiteral("mkfs.exfat"), {},
                        {QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"), QStringLiteral("exfat-fuse")},
                        QStringLiteral("exFAT-Stick"), reason);
}

ExfatVolume::~ExfatVolume()
{
    if (!folder.isEmpty())
        ::umount2(Paths::encode(folder).constData(), MNT_DETACH);
}

LockHolder::LockHolder(const QString& path)
    : m_process(std::make_unique<QProcess>())
{
    // flock(1) takes the lock, then runs a reader that waits on its input until the
    // holder goes; the line it prints says the lock is held.
    m_process->start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), path,
                                               QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("echo gesperrt; exec cat >/dev/null")});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("flock cannot be started: ") + m_process->errorString();
        return;
    }
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(10000);
    m_holding = m_process->readLine().trimmed() == "gesperrt";
    if (!m_holding)
        m_error = QStringLiteral("flock did not take the lock: ") + QString::fromLocal8Bit(m_process->readAllStandardError());
}

LockWaits::LockWaits(std::chrono::milliseconds patience)
    : m_savedPatience(WorkLocks::lockPatience())
{
    WorkLocks::setLockPatience(patience);
    m_savedObserver = WorkLocks::setWaitObserver([count = m_count] { ++*count; });
}

LockWaits::~LockWaits()
{
    WorkLocks::setLockPatience(m_savedPatience);
    WorkLocks::setWaitObserver(m_savedObserver);
}

LockHolder::~LockHolder()
{
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
    m_process->waitForFinished(10000);
}

bool signalPending(pid_t pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const quint64 bit = quint64(1) << (signal - 1);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & bit)
                return true;
        }
    }
    return false;
}

bool hasEnded(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state …": the name may hold blanks and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.size() < end + 3 || line.at(end + 2) == 'Z' || line.at(end + 2) == 'X';
}

} // namespace TestSupport
