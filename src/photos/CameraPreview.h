#pragma once

#include "platform/CameraDevice.h"

#include <QDialog>

#include <functional>
#include <optional>

class BusySpinner;
class CameraSession;
class QLabel;
class QStackedWidget;

// The large preview of one device file, a sheet over its import screen: the file's
// name and capture date, "Fertig", and the picture. The file is first copied from the
// device into the user's private folder "Orvalis-Geraet" (a copy of that name already
// there is shown at once, without asking the device); a copy that fails leaves the
// area empty. Closing the sheet early does not stop the copy.
class CameraPreview final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraPreview)

public:
    CameraPreview(CameraSession& session, const CameraItem& file, QWidget* parent = nullptr);

    const CameraItem& file() const { return m_file; }
    // The local copy once it is there (possibly a path where the copy failed).
    const std::optional<QString>& url() const { return m_url; }
    // True while the spinner shows.
    bool loading() const;

Q_SIGNALS:
    void loaded();

private:
    void setupViews();
    void load();
    void present(const QString& path);

    CameraSession& m_session;
    CameraItem m_file;
    std::optional<QString> m_url;
    QStackedWidget* m_area = nullptr;
    QWidget* m_waiting = nullptr;
};
