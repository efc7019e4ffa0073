#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;

// The updater's requests over HTTPS: the manifest and the archive of a release. They
// go through Qt Network, which lives in the update module (UpdateLibrary) so that the
// program does not load it at every start; the module makes the one object of this
// kind an updater uses, as its child, on the main thread. Certificates are always
// verified. The answers come on the main thread, and never after the object is gone.
class UpdateWeb : public QObject {
public:
    struct Settings {
        // A request that brings nothing for this long is given up.
        std::chrono::milliseconds transferLimit{20'000};
        // Certificate authorities (PEM) trusted besides the system's.
        QList<QByteArray> authorities;
    };

    // How a download ended.
    enum class Ending {
        complete,
        failed,
        tooLarge, // it brought, or announced, more than its ceiling
        noRoom,   // it would have left the volume without its reserve
    };

    using QObject::QObject;

    // The body of the address when it answers 200 with at most maxBytes; nothing else.
    virtual void fetch(const QUrl& address, const QString& userAgent, qint64 maxBytes,
                       std::function<void(std::optional<QByteArray>)> done) = 0;

    // Writes the body of the address into file (open for writing) and closes it. Stops
    // as soon as it brings more than ceiling bytes or fewer than reserve bytes would
    // stay free on the file's volume.
    virtual void download(const QUrl& address, const QString& userAgent, const std::shared_ptr<QFile>& file,
                          qint64 ceiling, qint64 reserve, std::function<void(Ending)> done) = 0;
};
