#pragma once

#include "photos/CameraSession.h"
#include "photos/DeviceBrowser.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <optional>

// What the camera tests share: pictures and files for a directory camera's folder, the
// camera of libgphoto2's directory driver over that folder, and waiting for a session's
// first listing.
namespace CameraFixture {

inline const QString cameraName = QStringLiteral("Testkamera");

inline QDateTime at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// A small real JPEG picture whose colour tells it apart.
inline QByteArray picture(Qt::GlobalColor colour, int edge = 64)
{
    QImage image(edge, edge, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Writes data at path, with date as its modification time (the directory driver's
// capture date).
inline void writeFile(const QString& path, const QByteArray& data, const std::optional<QDateTime>& date = std::nullopt)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    if (date) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(*date, QFileDevice::FileModificationTime));
    }
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline Camera directoryCamera(const QString& folder, const QString& name = cameraName)
{
    const CameraPort port{QStringLiteral("Directory Browse"), QStringLiteral("disk:") + folder, name, {}};
    return Camera{DeviceBrowser::id(port), name, port};
}

inline bool waitReady(CameraSession& session)
{
    QSignalSpy changed(&session, &CameraSession::changed);
    while (!session.ready())
        if (!changed.wait(TestSupport::kPatience))
            return false;
    return true;
}

} // namespace CameraFixture
