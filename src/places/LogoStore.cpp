#include "places/LogoStore.h"

#include "core/FolderChooser.h"
#include "platform/Background.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QPromise>
#include <QStandardPaths>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace LogoStore {

namespace {

constexpr int kChunk = 1 << 16;

bool copyBytes(int from, int to)
{
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const Expected<qint64> read = FileRead::fill(from, buffer.data(), kChunk);
        if (!read)
            return false;
        if (*read > 0 && !FileWrite::all(to, buffer.constData(), *read))
            return false;
        if (*read < kChunk)
            return true;
    }
}

} // namespace

QString folder()
{
    const QString path = Paths::appending(
        Paths::standardized(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
        QStringLiteral("Orvalis/Logos"));
    QDir().mkpath(path);
    return path;
}

QString copyName(const QString& sourceName)
{
    QString extension = Paths::extension(sourceName);
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
}

std::optional<QString> store(const QString& source)
{
    // Regular files only, opened without waiting: a pipe named like a picture must not
    // hold a worker.
    const UniqueFd from(FileRead::openRegular(Paths::encode(source)));
    // Opening may have waited long on the picture's volume: once the program quits,
    // nothing is stored.
    if (!from || Shutdown::requested())
        return std::nullopt;
    const QString target = Paths::appending(folder(), copyName(Paths::fileName(source)));
    const QByteArray targetName = Paths::encode(target);
    const UniqueFd to(::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!to)
        return std::nullopt;
    if (!copyBytes(from.get(), to.get()) || ::fsync(to.get()) != 0) {
        ::unlink(targetName.constData());
        return std::nullopt;
    }
    return target;
}

QFuture<std::optional<QString>> pick()
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    // A promise dropped unanswered (the program ends first) finishes its future empty.
    FolderChooser::chooseImage(QStringLiteral("Logo oder Bild wählen (am besten PNG ohne Hintergrund)"),
                               QStringLiteral("Logo verwenden"))
        .then([promise](const std::optional<QString>& chosen) {
            if (!chosen) {
                promise->addResult(std::nullopt);
                promise->finish();
                return;
            }
            // The picture may lie on a share that stops answering.
            Background::start(
                [promise, source = *chosen] {
                    promise->addResult(store(source));
                    promise->finish();
                },
                Background::volumePool());
        });
    return future;
}

} // namespace LogoStore
