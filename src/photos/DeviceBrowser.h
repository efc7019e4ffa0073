#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// A connected camera or phone as the browser window sees it.
struct Camera {
    QString id;   // the device's identifier
    QString name; // empty when the device gives none

    friend bool operator==(const Camera&, const Camera&) = default;
};

// The connected cameras and phones.
//
// Stand-in: device discovery does not exist yet. The list stays empty, so the window
// never finds a camera for a device identifier and keeps showing its file panes. The
// real browser replaces this class, keeping these members.
class DeviceBrowser final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceBrowser)

public:
    // The process-wide browser, created on first use.
    static DeviceBrowser& shared();

    explicit DeviceBrowser(QObject* parent = nullptr);

    // Starts looking for devices once; a second call does nothing.
    void start();

    const QList<Camera>& cameras() const { return m_cameras; }
    // The first connected camera with that identifier, or nothing.
    std::optional<Camera> camera(const QString& id) const;

Q_SIGNALS:
    void camerasChanged();

private:
    QList<Camera> m_cameras;
    bool m_started = false;
};
