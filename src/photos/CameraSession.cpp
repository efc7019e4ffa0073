#include "photos/CameraSession.h"

#include "core/FolderSizes.h"
#include "photos/PhotoLibrary.h"
#include "photos/PhotosModel.h"
#include "platform/CameraLink.h"
#include "platform/Defaults.h"
#include "platform/FileRead.h"
#include "platform/FileTree.h"
#include "platform/ImageWork.h"
#include "platform/NewFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"
#include "platform/RunningWork.h"
#include "platform/WorkLocks.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int thumbEdge = 240;
constexpr int changeIntervalMilliseconds = 3'000;
// How long one question for changes may keep the camera's worker.
constexpr int changeWaitMilliseconds = 50;

const QString ellipsis = QStringLiteral(" …");

// Scales image data to fit a square of thumbEdge pixels; null when it does not decode.
QImage scaledThumbnail(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    return ImageWork::read(reader, QSize(thumbEdge, thumbEdge));
}

// Writes the device's file into fd and checks that all of it arrived.
Expected<void> fetchInto(CameraDevice& device, const CameraItem& item, int fd)
{
    if (Expected<void> fetched = device.download(item, fd); !fetched)
        return fetched;
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return Error::system(errno);
    if (info.st_size < 1 || info.st_size != item.size)
        return Error::message(QStringLiteral("Die Datei kam nicht vollständig an"));
    return {};
}

// Downloads the file into a new file at path, never replacing one, with the capture
// date as modification time. The file gets its name only once all of it arrived: a
// download that fails or is cut off by a kill leaves nothing under the name.
Expected<void> downloadNew(CameraDevice& device, const CameraItem& item, const QString& path, const QDateTime& date,
                           WorkLocks::Patience& patience)
{
    return NewFile::write(
        path,
        [&](int fd, const QString&) -> Expected<void> {
            if (Expected<void> fetched = fetchInto(device, item, fd); !fetched)
                return fetched;
            const timespec times[2] = {{0, UTIME_NOW}, FileTree::fileTime(date)};
            ::futimens(fd, times); // a file without the date is still a good copy
            return {};
        },
        NewFile::Existing::keep, 0644, &patience);
}

// True when the file at path holds exactly the device file's bytes. The device's copy
// goes into a work file next to it, removed afterwards. What stands at path and is no
// regular file (any more) holds other bytes: it is never opened, so a pipe put there
// meanwhile cannot hold the camera's worker.
Expected<bool> sameBytes(CameraDevice& device, const CameraItem& item, const QString& path,
                         WorkLocks::Patience& patience)
{
    Expected<NewFile::WorkFile> work = NewFile::WorkFile::create(QFileInfo(path).absolutePath(), 0644, &patience);
    if (!work)
        return work.error();
    if (Expected<void> fetched = fetchInto(device, item, work->fd()); !fetched)
        return fetched.error();
    const Expected<bool> same = FileRead::sameBytes(work->path(), path);
    if (!same && (same.errorCode() == FileRead::kNotRegular || same.errorCode() == EISDIR || same.errorCode() == ENOENT))
        return false;
    if (!same)
        return Error::message(QStringLiteral("Die Datei lässt sich nicht vergleichen"));
    return same;
}

// Downloads the file into a work file in folder and puts it in place of name there.
Expected<QString> replaceWithDownload(CameraDevice& device, const CameraItem& item, const QString& folder,
                                      const QString& name)
{
    const QString target = folder + u'/' + name;
    const Expected<void> written = NewFile::write(
        target, [&](int fd, const QString&) { return fetchInto(device, item, fd); }, NewFile::Existing::replace, 0600);
    if (!written)
        return written.error();
    return target;
}

} // namespace

struct CameraSession::Transfer {
    QList<CameraItem> files;
    QString to;
    bool byDate = false;
    bool toPhotos = false;
    bool deleteAfter = false;
    int index = 0;
    int ok = 0;
    int failed = 0;
    QList<CameraItem> arrived;
    QStringList photos;
    // Target folders whose leftovers of killed imports are gone.
    QSet<QString> cleaned;
    // Folders that got a new file.
    QSet<QString> filled;
    // Answers that come after the watchdog gave up on their file are dropped.
    quint64 generation = 0;
    // Set when the import cannot go on (the device went away, the session ends): a
    // wait for a locked target folder ends at once.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    // The import's one wait for target folders another process holds; once it ran out,
    // the rest of the files fail at once with its message.
    std::shared_ptr<WorkLocks::Patience> patience =
        std::make_shared<WorkLocks::Patience>([stopped = stopped] { return stopped->load(); });
    // Registered while the import runs. Stopping it (quitting) imports no further file:
    // what arrived is kept and remembered, and nothing is deleted from the device, as
    // not all files arrived.
    RunningWork::Ticket ticket;
    bool cut = false;
};

CameraSession::CameraSession(const Camera& camera, QObject* parent)
    : CameraSession(camera, CameraPorts::connect(camera.port), parent)
{
}

CameraSession::CameraSession(const Camera& camera, std::unique_ptr<CameraDevice> device, QObject* parent)
    : QObject(parent)
    , m_camera(camera)
    , m_link(std::make_unique<CameraLink>(std::move(device)))
    , m_status(QStringLiteral("Verbinde mit dem Gerät") + ellipsis)
{
    const QStringList stored = Defaults::shared().stringList(importedKey(camera.id)).value_or(QStringList());
    m_imported = QSet<QString>(stored.cbegin(), stored.cend());
    m_watchdog.setSingleShot(true);
    connect(&DeviceBrowser::shared(), &DeviceBrowser::camerasChanged, this, [this] {
        // A device that went away completes nothing: the file on its way has failed.
        if (m_transfer && m_watchdog.isActive() && DeviceBrowser::shared().started()
            && !DeviceBrowser::shared().cameras().contains(m_camera)) {
            m_transfer->stopped->store(true);
            m_watchdog.stop();
            ++m_transfer->generation;
            fileDone(false, {});
        }
    });
    m_changes.setInterval(changeIntervalMilliseconds);
    connect(&m_changes, &QTimer::timeout, this, &CameraSession::askForChanges);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        if (!m_transfer)
            return;
        ++m_transfer->generation;
        fileDone(false, {});
    });
    openDevice();
}

CameraSession::~CameraSession()
{
    // An import cut short by the session's end still put files in place.
    if (m_transfer) {
        m_transfer->stopped->store(true);
        FolderSizes::shared().contentsChanged(m_transfer->filled.values());
    }
}

QString CameraSession::key(const CameraItem& file)
{
    return file.name + u'|' + QString::number(file.size) + u'|'
           + QString::number(file.date ? file.date->toSecsSinceEpoch() : 0);
}

QString CameraSession::importedKey(const QString& deviceID)
{
    return QStringLiteral("deviceImported-") + deviceID;
}

QString CameraSession::safeFileName(const QString& name, const QString& fallback)
{
    const QString last = name.section(u'/', -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return fallback;
    for (const QChar c : last)
        if (c.category() == QChar::Other_Control)
            return fallback;
    return last;
}

QString CameraSession::endText(int ok, int failed, std::optional<int> leftOnDevice)
{
    QString text = QString::number(ok) + QStringLiteral(" importiert");
    if (failed >= 1)
        text += QStringLiteral(" · ") + QString::number(failed) + QStringLiteral(" fehlgeschlagen");
    if (leftOnDevice) {
        if (*leftOnDevice == 0)
            text += QStringLiteral(" · vom Gerät gelöscht");
        else
            text += QStringLiteral(" · ") + QString::number(*leftOnDevice) + QStringLiteral(" Datei(en) blieben auf dem Gerät");
    }
    return text;
}

void CameraSession::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT changed();
}

void CameraSession::openDevice()
{
    m_link->run(this, [](CameraDevice& device) { return device.open(); },
                [this](const Expected<void>& opened) {
                    if (!opened) {
                        setStatus(QStringLiteral("Gerät lässt sich nicht öffnen: ") + opened.errorText()
                                  + QStringLiteral(". Beim iPhone: entsperren und „Vertrauen“ tippen."));
                        return;
                    }
                    setStatus(QStringLiteral("Lese Inhalt") + ellipsis);
                    collect();
                });
}

void CameraSession::collect()
{
    // The device is listed and its files put newest first on the camera's worker; a
    // list of thousands of files reaches the main thread ready to show.
    m_link->run(
        this,
        [](CameraDevice& device) {
            Expected<QList<CameraItem>> listed = device.list();
            if (listed)
                std::stable_sort(listed->begin(), listed->end(), [](const CameraItem& a, const CameraItem& b) {
                    if (!a.date || !b.date)
                        return a.date.has_value() && !b.date.has_value();
                    return *a.date > *b.date;
                });
            return listed;
        },
        [this](Expected<QList<CameraItem>> listed) {
            if (!listed) {
                if (!m_ready)
                    setStatus(QStringLiteral("Gerät lässt sich nicht lesen: ") + listed.errorText());
                return;
            }
            m_files = std::move(*listed);
            if (!m_ready)
                m_changes.start();
            m_ready = true;
            // A transfer's texts stay until it ends.
            if (m_transfer) {
                Q_EMIT changed();
                return;
            }
            // Nothing imported from the device yet: every file is new.
            const auto fresh = m_imported.isEmpty()
                ? m_files.size()
                : std::count_if(m_files.cbegin(), m_files.cend(),
                                [this](const CameraItem& f) { return !m_imported.contains(key(f)); });
            const QString name = m_camera.name.isEmpty() ? QStringLiteral("Gerät") : m_camera.name;
            setStatus(QString::number(m_files.size()) + QStringLiteral(" Bilder/Videos auf „") + name
                      + QStringLiteral("“ · ") + QString::number(fresh) + QStringLiteral(" noch nicht importiert"));
        });
}

void CameraSession::deviceChanged()
{
    if (m_ready)
        collect();
}

void CameraSession::askForChanges()
{
    // A transfer has the worker; the device's reports wait for it in the device.
    if (m_asking || m_transfer)
        return;
    m_asking = true;
    m_link->run(this, [](CameraDevice& device) { return device.waitForChange(changeWaitMilliseconds); },
                [this](const Expected<bool>& changed) {
                    m_asking = false;
                    if (!changed) {
                        // A device that cannot report changes is not asked again.
                        m_changes.stop();
                        return;
                    }
                    if (*changed)
                        deviceChanged();
                });
}

void CameraSession::thumbnail(const CameraItem& file)
{
    const QString fileKey = key(file);
    if (m_thumbs.contains(fileKey) || m_thumbsAsked.contains(fileKey))
        return;
    m_thumbsAsked.insert(fileKey);
    m_link->run(
        this,
        [file](CameraDevice& device) {
            const Expected<QByteArray> data = device.thumbnailData(file);
            return data ? scaledThumbnail(*data) : QImage();
        },
        [this, fileKey](const QImage& image) {
            m_thumbsAsked.remove(fileKey);
            if (image.isNull())
                return;
            m_thumbs.insert(fileKey, image);
            Q_EMIT changed();
        });
}

void CameraSession::close()
{
    m_changes.stop();
    if (m_running) {
        m_closeAfterTransfer = true;
        return;
    }
    m_link->run(this, [](CameraDevice& device) { device.close(); }, [] {});
}

Expected<QString> CameraSession::previewPath(const CameraItem& file)
{
    const Expected<QString> folder = PrivateFolder::inCache(previewFolderName());
    if (!folder)
        return folder.error();
    return QString(*folder + u'/' + safeFileName(file.name, QStringLiteral("Bild.jpg")));
}

void CameraSession::previewCopy(const CameraItem& file, QObject* context,
                                std::function<void(Expected<QString>)> done)
{
    const Expected<QString> path = previewPath(file);
    if (!path) {
        QTimer::singleShot(0, context, [done, error = path.error()] { done(error); });
        return;
    }
    const QString target = *path;
    const QString folder = QFileInfo(target).path();
    const QString name = QFileInfo(target).fileName();
    if (QFileInfo(target).isFile()) {
        QTimer::singleShot(0, context, [done, target] { done(target); });
        return;
    }
    m_link->run(
        context, [file, folder, name](CameraDevice& device) { return replaceWithDownload(device, file, folder, name); },
        std::move(done));
}

void CameraSession::download(const QList<CameraItem>& files, const QString& to, bool byDate, bool toPhotos,
                             bool deleteAfter)
{
    if (m_running)
        return;
    m_transfer = std::make_unique<Transfer>();
    m_transfer->files = files;
    m_transfer->to = to;
    m_transfer->byDate = byDate;
    m_transfer->toPhotos = toPhotos;
    m_transfer->deleteAfter = deleteAfter;
    m_running = true;
    m_progress = 0.0;
    QPointer<CameraSession> self(this);
    m_transfer->ticket = RunningWork::shared().begin(
        m_camera.name.isEmpty() ? QStringLiteral("Import vom Gerät")
                                : QStringLiteral("Import von „%1“").arg(m_camera.name),
        [self] {
            if (self && self->m_transfer)
                self->m_transfer->cut = true;
        });
    nextFile();
}

void CameraSession::nextFile()
{
    Transfer& t = *m_transfer;
    // The camera's reads and the writes started from here are the import's.
    const RunningWork::Serving serving(t.ticket);
    if (t.index >= t.files.size()) {
        finishTransfer();
        return;
    }
    const int i = t.index;
    const CameraItem file = t.files.at(i);
    setStatus(QStringLiteral("Importiere ") + QString::number(i + 1) + QStringLiteral(" von ")
              + QString::number(t.files.size()) + QStringLiteral(": ") + file.name + ellipsis);
    const QDateTime date = file.date.value_or(QDateTime::currentDateTime());
    QString folder = t.to;
    if (t.byDate)
        folder = t.to + u'/' + date.toString(QStringLiteral("yyyy")) + u'/' + date.toString(QStringLiteral("yyyy-MM"));
    // What an import killed before left in the folder: hidden work files only,
    // removed before anything is written there.
    const bool clean = !t.cleaned.contains(folder);
    t.cleaned.insert(folder);
    const QString name = safeFileName(file.name, QStringLiteral("Bild-%1.jpg").arg(i));
    const QString path = folder + u'/' + name;
    const quint64 generation = t.generation;

    // Downloads under a free name next to path.
    auto fetchNew = [this, file, folder, name, date, generation] {
        startWatchdog(file.size);
        m_link->run(
            this,
            [file, folder, name, date, patience = m_transfer->patience](CameraDevice& device) -> Expected<QString> {
                const Expected<QString> target = PhotosModel::unique(name, folder);
                if (!target)
                    return target.error();
                if (Expected<void> fetched = downloadNew(device, file, *target, date, *patience); !fetched)
                    return fetched.error();
                return *target;
            },
            [this, generation](const Expected<QString>& arrived) {
                if (!m_transfer || m_transfer->generation != generation)
                    return;
                m_watchdog.stop();
                fileDone(arrived.ok(), arrived.valueOr(QString()));
            });
    };

    // The folder may lie on a stick or a share: it is made, cleaned and looked into on
    // the camera's worker, before the download there (the camera's tasks run in
    // order). A file of the same name and size is in place only when the bytes are the
    // same too, since cameras reuse names.
    startWatchdog(file.size);
    m_link->run(this,
                [file, folder, path, clean, patience = t.patience](CameraDevice& device) -> Expected<bool> {
                    // A folder that cannot be made fails the download.
                    static_cast<void>(FileTree::makePath(folder));
                    if (clean)
                        NewFile::removeLeftovers(folder);
                    const QFileInfo existing(path);
                    if (!existing.isFile() || existing.isSymLink() || existing.size() != file.size || file.size <= 0)
                        return false;
                    return sameBytes(device, file, path, *patience);
                },
                [this, generation, fetchNew](const Expected<bool>& same) {
                    if (!m_transfer || m_transfer->generation != generation)
                        return;
                    m_watchdog.stop();
                    if (!same) {
                        fileDone(false, {});
                    } else if (*same) {
                        Transfer& t = *m_transfer;
                        t.arrived.append(t.files.at(t.index));
                        m_imported.insert(key(t.files.at(t.index)));
                        ++t.ok;
                        m_progress = double(t.index + 1) / t.files.size();
                        ++t.index;
                        nextFile();
                    } else {
                        fetchNew();
                    }
                });
}

void CameraSession::fileDone(bool arrived, const QString& path)
{
    Transfer& t = *m_transfer;
    const CameraItem& file = t.files.at(t.index);
    if (arrived) {
        ++t.ok;
        t.arrived.append(file);
        m_imported.insert(key(file));
        t.filled.insert(Paths::parent(path));
        if (t.toPhotos)
            t.photos.append(path);
    } else {
        ++t.failed;
    }
    m_progress = double(t.index + 1) / t.files.size();
    ++t.index;
    if (t.cut) {
        t.index = int(t.files.size());
        m_progress = 1.0;
    } else if (!arrived && (t.patience->exhausted() || t.stopped->load())) {
        // A target folder another process holds made the import wait once, or the
        // device went away: the files left fail at once.
        t.failed += int(t.files.size() - t.index);
        t.index = int(t.files.size());
        m_progress = 1.0;
    }
    nextFile();
}

void CameraSession::setWatchdog(qint64 milliseconds, qint64 bytesPerSecond)
{
    m_watchdogBase = milliseconds;
    m_slowestRate = std::max<qint64>(1, bytesPerSecond);
}

qint64 CameraSession::watchdogFor(qint64 size, qint64 milliseconds, qint64 bytesPerSecond)
{
    const qint64 forBytes = std::max<qint64>(0, size) / std::max<qint64>(1, bytesPerSecond) * 1000
                            + std::max<qint64>(0, size) % std::max<qint64>(1, bytesPerSecond) * 1000
                                  / std::max<qint64>(1, bytesPerSecond);
    // A timer runs at most about 24 days.
    return std::min<qint64>(milliseconds + forBytes, std::numeric_limits<int>::max());
}

void CameraSession::startWatchdog(qint64 size)
{
    m_watchdog.start(int(watchdogFor(size, m_watchdogBase, m_slowestRate)));
}

void CameraSession::storeImported()
{
    const QStringList keys(m_imported.cbegin(), m_imported.cend());
    Defaults::shared().setValue(importedKey(m_camera.id), keys);
}

void CameraSession::finishTransfer()
{
    Transfer& t = *m_transfer;
    // The sizes shown for the folders that got files are computed again.
    FolderSizes::shared().contentsChanged(t.filled.values());
    if (!t.files.isEmpty())
        storeImported();
    if (t.toPhotos && !t.photos.isEmpty()) {
        setStatus(QStringLiteral("Übernehme ") + QString::number(t.photos.size())
                  + QStringLiteral(" in die Fotos-Mediathek") + ellipsis);
        PhotoLibrary* library = m_library ? m_library : &PhotoLibrary::shared();
        // A failed library change leaves the files in the folder; the rest goes on.
        library->createAssets(t.photos, this, [this](const Expected<QStringList>&) { deleteArrived(); });
        return;
    }
    deleteArrived();
}

void CameraSession::deleteArrived()
{
    Transfer& t = *m_transfer;
    auto end = [this](std::optional<int> left) {
        const int ok = m_transfer->ok;
        const int failed = m_transfer->failed;
        const std::optional<Error> locked = m_transfer->patience->failure();
        m_transfer.reset();
        m_running = false;
        m_progress.reset();
        setStatus(endText(ok, failed, left) + (locked ? QStringLiteral(" · ") + locked->text : QString()));
        Q_EMIT finished(ok, failed);
        if (m_closeAfterTransfer) {
            m_closeAfterTransfer = false;
            close();
        }
    };
    if (!t.deleteAfter || t.failed > 0 || t.cut || t.arrived.isEmpty()) {
        end(std::nullopt);
        return;
    }
    setStatus(QStringLiteral("Lösche ") + QString::number(t.arrived.size()) + QStringLiteral(" vom Gerät") + ellipsis);
    m_link->run(
        this,
        [files = t.arrived](CameraDevice& device) {
            int left = 0;
            for (const CameraItem& file : files)
                if (!device.remove(file))
                    ++left;
            return left;
        },
        [this, end](int left) {
            end(left);
            collect();
        });
}
