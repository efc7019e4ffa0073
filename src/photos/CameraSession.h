#pragma once

#include "photos/DeviceBrowser.h"
#include "platform/CameraDevice.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CameraLink;
class PhotoLibrary;

// One open connection to one camera or phone while its import screen shows it: lists
// the device's files newest first, knows which were imported before (a set of file keys
// per device in the settings), fetches thumbnails on demand, imports chosen files and
// reports in one German status line. Everything changes on the main thread; the device
// itself is used only on the camera's worker.
class CameraSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraSession)

public:
    // Opens the detected camera.
    explicit CameraSession(const Camera& camera, QObject* parent = nullptr);
    // Opens through the given connection (a scripted device in tests).
    CameraSession(const Camera& camera, std::unique_ptr<CameraDevice> device, QObject* parent = nullptr);
    ~CameraSession() override;

    // The identity of a device file across sessions: "name|size|capture second".
    static QString key(const CameraItem& file);
    // The settings key of a device's imported set.
    static QString importedKey(const QString& deviceID);
    // A device's file name made safe to write: its last path component, or fallback
    // when that is empty, "." or ".." or holds a control character.
    static QString safeFileName(const QString& name, const QString& fallback);
    // The text after a transfer.
    static QString endText(int ok, int failed, std::optional<int> leftOnDevice);

    const Camera& camera() const { return m_camera; }
    const QList<CameraItem>& files() const { return m_files; }
    const QHash<QString, QImage>& thumbs() const { return m_thumbs; }
    bool ready() const { return m_ready; }
    const QString& status() const { return m_status; }
    std::optional<double> progress() const { return m_progress; }
    bool running() const { return m_running; }
    const QSet<QString>& imported() const { return m_imported; }

    // Asks for the file's thumbnail (240 pixels) unless one is there or on its way.
    void thumbnail(const CameraItem& file);
    // Lists the device again, once the first listing has run (the device reported an
    // added or removed file). The session asks the device for such reports itself
    // every few seconds while no transfer runs.
    void deviceChanged();
    // How often the device is asked for changes (tests shorten it).
    void setChangeInterval(int milliseconds) { m_changes.setInterval(milliseconds); }
    // Closes the connection; after a running transfer when one runs.
    void close();

    // Imports files into the folder to (into year/year-month folders with byDate),
    // hands the new ones to the library with toPhotos and deletes every file from the
    // device with deleteAfter, only when every file arrived. Ends with finished. A
    // target folder another process holds locked makes the import wait once (ended at
    // once when the device goes away or the session ends): then the files left fail at
    // once, and the end text names the folder.
    void download(const QList<CameraItem>& files, const QString& to, bool byDate, bool toPhotos, bool deleteAfter);
    // A copy of the file for the large preview in the user's private folder
    // "Orvalis-Geraet" (a copy of that name already there is reused; a new one replaces
    // it). done gets its path on context's thread.
    void previewCopy(const CameraItem& file, QObject* context, std::function<void(Expected<QString>)> done);
    static QString previewFolderName() { return QStringLiteral("Orvalis-Geraet"); }
    // Where previewCopy puts the file's copy (the folder made when missing).
    static Expected<QString> previewPath(const CameraItem& file);

    // The library that receives imported files; the shared one unless set.
    void setLibrary(PhotoLibrary* library) { m_library = library; }
    // How long one file may take before it counts as failed: a fixed time plus the
    // file's size at the slowest rate a device is expected to deliver.
    void setWatchdog(qint64 milliseconds, qint64 bytesPerSecond = defaultSlowestRate);
    static qint64 watchdogFor(qint64 size, qint64 milliseconds, qint64 bytesPerSecond);
    static constexpr qint64 defaultWatchdogMilliseconds = 60'000;
    static constexpr qint64 defaultSlowestRate = 512 * 1024;

Q_SIGNALS:
    void changed();
    void finished(int ok, int failed);

private:
    struct Transfer;

    void openDevice();
    void collect();
    void setStatus(const QString& status);
    void nextFile();
    void fileDone(bool arrived, const QString& path);
    void finishTransfer();
    void deleteArrived();
    void storeImported();
    void startWatchdog(qint64 size);
    void askForChanges();

    Camera m_camera;
    std::unique_ptr<CameraLink> m_link;
    QList<CameraItem> m_files;
    QHash<QString, QImage> m_thumbs;
    QSet<QString> m_thumbsAsked;
    bool m_ready = false;
    QString m_status;
    std::optional<double> m_progress;
    bool m_running = false;
    QSet<QString> m_imported;
    PhotoLibrary* m_library = nullptr;
    QTimer m_watchdog;
    QTimer m_changes;
    bool m_asking = false;
    qint64 m_watchdogBase = defaultWatchdogMilliseconds;
    qint64 m_slowestRate = defaultSlowestRate;
    std::unique_ptr<Transfer> m_transfer;
    bool m_closeAfterTransfer = false;
};
