#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

// Fixtures shared by all test programs: an isolated home folder and small file trees.
namespace TestSupport {

// How long a test waits for work it set going (a worker, a process, a folder listing, a
// window) before it fails, in milliseconds: far above what the work needs on a loaded
// machine under the sanitizers, so that no outcome depends on the machine's speed. A wait
// that succeeds ends as soon as the work is done. QTRY_VERIFY and QTRY_COMPARE wait this
// long in our tests (support/TestMain.h); QSignalSpy::wait and QTest::qWaitFor are given
// it where they wait for work.
inline constexpr int kPatience = 60'000;

// A day in seconds, for file times set into the past.
inline constexpr qint64 day = 86'400;

// Points HOME and the XDG folders into a fresh temporary folder on a disk file system,
// sets the German locale and the offscreen platform. Called by the test main macros
// before the application object exists; the folder is removed at exit.
void prepareEnvironment();

// The temporary home made by prepareEnvironment().
QString home();

// A fresh, empty folder below the temporary home, removed at exit.
QString makeFolder(const QString& hint = QStringLiteral("tree"));

// makeFolder() by its canonical path (the path a pane shows for it).
QString realFolder(const QString& hint = QStringLiteral("tree"));

// Writes a file (creating its parents) and returns its path.
QString writeFile(const QString& path, const QByteArray& content = {});

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// True when anything is at the path, a dangling link included.
bool exists(const QString& path);

// Creates files and folders below root from a list: entries ending in "/" are folders.
void makeTree(const QString& root, const QStringList& entries);
// Places at path an entry of one of the kinds a leftover sweep must tell apart:
// "Datei" (a file of this user's), "fremd" (a file given to another user; needs root),
// "Ordner" (a folder holding innen/Brief.txt), "FIFO", else a link to linkTarget.
// The test's rows name the kinds; false if the entry could not be made.
bool placeSweepEntry(const QString& path, const QString& kind, const QString& linkTarget);

// Sets the modification (and access) time of a path.
bool setModified(const QString& path, const QDateTime& when);

// Sets the access and the modification time of a path (not following a link).
bool setTimes(const QString& path, const QDateTime& accessed, const QDateTime& modified);

// Runs a desktop tool with the test's environment and waits for it: its standard
// output, or nothing when the tool is missing or fails (its error output is logged).
std::optional<QString> runTool(const QString& program, const QStringList& arguments);

// True when the folder's file system keeps "user." extended attributes.
bool supportsUserXattrs(const QString& folder);

// True when signal waits for the process or thread pid (pending, not yet acted on:
// one that sleeps where only a kill wakes it takes it once it runs again), or when
// pid is gone.
bool signalPending(pid_t pid, int signal);

// True when the process pid has ended: it is gone, or a zombie its parent has not
// reaped yet (a program whose parent was killed, adopted by a reaper that does not).
bool hasEnded(pid_t pid);

// A small file system of its own (tmpfs, ramfs …) mounted on a fresh folder below
// the temporary home, for tests that need a second volume, a full disk or a volume
// without extended attributes. Mounting needs root; without it isMounted() is false
// and reason() says why, for QSKIP. Unmounted when destroyed.
class ScratchMount final {
public:
    // flags are the mount(2) flags (MS_NOATIME, MS_RDONLY …), options the file
    // system's own ("size=1m"); at, when given, the folder to mount it on (it stays
    // when the mount goes), else a fresh folder.
    explicit ScratchMount(const QString& type, const QString& options = {}, unsigned long flags = 0,
                          const QString& at = {});
    // A bind mount of an existing folder, which then shows its contents twice.
    static std::unique_ptr<ScratchMount> bind(const QString& folder);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    ScratchMount(const QString& source, const QString& type, const QString& options, unsigned long flags,
                 const QString& at);

    QString m_path;
    QString m_reason;
    bool m_mounted = false;
    bool m_ownFolder = true;
};

// A home reached another way than by its own path, as a home on a data disk is
// ("/home → /var/home"): while it lives, XDG_DATA_HOME lies below home(), a link to a
// real folder (or a bind mount of it), so the home Trash's path (Trash::homeTrash())
// leads through it and realTrash() is the same folder reached directly. The home Trash
// is made. XDG_DATA_HOME is set back when it goes. A bind mount needs root; without
// it isReady() is false and reason() says why, for QSKIP.
class ReachedHome final {
public:
    enum class Way { link, bindMount };
    explicit ReachedHome(Way way);
    ~ReachedHome();
    ReachedHome(const ReachedHome&) = delete;
    ReachedHome& operator=(const ReachedHome&) = delete;

    bool isReady() const { return m_ready; }
    QString reason() const { return m_reason; }
    // The home as reached (through the link or the mount), and the home Trash there.
    QString home() const { return m_home; }
    QString realTrash() const { return m_realTrash; }

private:
    QByteArray m_savedDataHome;
    std::unique_ptr<ScratchMount> m_mount;
    QString m_home;
    QString m_realTrash;
    QString m_reason;
    bool m_ready = false;
};

// A second process that holds an exclusive flock on a file or folder, as another
// copy of the program does on the temporary copy it writes, until it is destroyed.
// holding() is false (with the reason in error) when the lock could not be taken.
class LockHolder final {
public:
    explicit LockHolder(const QString& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return m_holding; }
    QString error() const { return m_error; }

private:
    std::unique_ptr<QProcess> m_process;
    bool m_holding = false;
    QString m_error;
};

// While it lives, the program's creations wait patience for a folder that another
// process holds (WorkLocks), and count() tells how many of them had to wait.
class LockWaits final {
public:
    explicit LockWaits(std::chrono::milliseconds patience);
    ~LockWaits();
    LockWaits(const LockWaits&) = delete;
    LockWaits& operator=(const LockWaits&) = delete;

    int count() const { return m_count->load(); }

private:
    std::chrono::milliseconds m_savedPatience;
    std::function<void()> m_savedObserver;
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

// A second file system for work across volumes: a small tmpfs of our own where we
// may mount, else /dev/shm when it is another volume than the temporary home. folder
// is empty when neither is at hand, and reason then says why, for QSKIP.
struct SecondVolume {
    std::unique_ptr<ScratchMount> mount;
    QString folder;
    QString reason;

    explicit SecondVolume(const QString& size = QStringLiteral("size=64m"));
    ~SecondVolume();
    SecondVolume(const SecondVolume&) = delete;
    SecondVolume& operator=(const SecondVolume&) = delete;
};

// A volume that stamps whole seconds and keeps no birth time, as ext3, ext4 with
// 128-byte inodes and many network and FAT volumes do: an ext4 file system with
// 128-byte inodes in an image file below the temporary home, mounted through a loop
// device on a fresh folder. Making and mounting it needs mkfs.ext4 and root; without
// them folder is empty and reason says why, for QSKIP. Unmounted when destroyed.
struct CoarseVolume {
    QString folder;
    QString reason;

    CoarseVolume();
    ~CoarseVolume();
    CoarseVolume(const CoarseVolume&) = delete;
    CoarseVolume& operator=(const CoarseVolume&) = delete;
};

// An ext4 file system as mkfs.ext4 makes it by default (nanosecond times, birth
// times), in an image file below the temporary home, mounted through a loop device on
// a fresh folder: a volume of its own, where a freed inode number goes to the next new
// file at once and no other process takes it first. Making and mounting it needs
// mkfs.ext4 and root; without them folder is empty and reason says why, for QSKIP.
// Unmounted when destroyed.
struct Ext4Volume {
    QString folder;
    QString reason;

    Ext4Volume();
    ~Ext4Volume();
    Ext4Volume(const Ext4Volume&) = delete;
    Ext4Volume& operator=(const Ext4Volume&) = delete;
};

// A volume whose status change time follows the modification time, as on exFAT
// through exfat-fuse (and FAT, sshfs …): a change whose modification time is put back
// moves no time. An exFAT file system in an image file below the temporary home,
// mounted with exfat-fuse through a loop device on a fresh folder. Making and mounting
// it needs mkfs.exfat, exfat-fuse and root; without them folder is empty and reason
// says why, for QSKIP. Unmounted when destroyed.
struct ExfatVolume {
    QString folder;
    QString reason;

    ExfatVolume();
    ~ExfatVolume();
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;
};

// A volume that stops answering, like a network share whose server went away: a FUSE
// mount whose server never replies, so every call that touches it blocks. When the
// fixture goes, the connection is cut, the waiting calls fail and the mount is
// detached. Mounting needs root; without it isMounted() is false and reason() says
// why, for QSKIP.
class HungVolume final {
public:
    HungVolume();
    ~HungVolume();
    HungVolume(const HungVolume&) = delete;
    HungVolume& operator=(const HungVolume&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
    int m_device = -1;
    bool m_mounted = false;
};

} // namespace TestSupport
