#include "support/TestSupport.h"

#include "platform/Paths.h"
#include "platform/Trash.h"
#include "platform/VolumeId.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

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

std::unique_ptr<QTemporaryDir>& homeDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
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
    dir = std::make_unique<QTemporaryDir>(baseFolder() + QStringLiteral("/orvalis-test-XXXXXX"));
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

QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

ScratchMount::ScratchMount(const QString& type, const QString& options, unsigned long flags)
    : m_path(makeFolder(QStringLiteral("Datenträger mit Blank")))
{
    if (::mount(type.toUtf8().constData(), Paths::encode(m_path).constData(), type.toUtf8().constData(), flags,
                options.isEmpty() ? nullptr : options.toUtf8().constData())
        == 0) {
        m_mounted = true;
        return;
    }
    m_reason = QStringLiteral("cannot mount a %1 file system here (%2); mounting needs root")
                   .arg(type, QString::fromLocal8Bit(std::strerror(errno)));
}

ScratchMount::~ScratchMount()
{
    if (m_mounted)
        ::umount2(Paths::encode(m_path).constData(), MNT_DETACH);
    QDir(m_path).removeRecursively();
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

} // namespace TestSupport
