// Signs releases of the program:
//   orvalis-sign keys <private-key-file>        makes a key pair, writes the private
//                                               key (only the user may read it) and
//                                               prints the public key
//   orvalis-sign folder <folder> <private-key-file>
//                                               writes the signed list of a program folder
//   orvalis-sign pack <folder> <private-key-file> <target-folder> [<archive-address>]
//                                               signs the folder and packs the update into
//                                               the target folder: Orvalis.zip with the
//                                               folder under the program's name (the last
//                                               part of the identifier in its Info.json),
//                                               version.txt and, with the address where
//                                               the archive will be published, update.json
//                                               with the archive's SHA-256 and size
// Private keys belong in a safe place of the person who signs releases, never in the
// repository.
#include "platform/FileDigest.h"
#include "update/SignedList.h"
#include "update/UpdateArchive.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    QTextStream(stderr) << "orvalis-sign: " << text << '\n';
    return 1;
}

int usage()
{
    return fail(QStringLiteral("Aufruf: orvalis-sign keys <privater-schlüssel> | folder <ordner> <privater-schlüssel> | "
                               "pack <ordner> <privater-schlüssel> <ziel> [<archiv-adresse>]"));
}

Expected<QByteArray> readKey(const QString& path)
{
    QFile keyFile(path);
    if (!keyFile.open(QIODevice::ReadOnly))
        return Error::message(QStringLiteral("Schlüsseldatei nicht lesbar: ") + path);
    return keyFile.read(4096);
}

Expected<void> writeText(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Error::message(file.errorString() + QStringLiteral(": ") + path);
    return {};
}

// Signs the folder and writes the update of it into target.
Expected<void> pack(const QString& folder, const QByteArray& key, const QString& target, const QString& address)
{
    QFile infoFile(folder + QStringLiteral("/Info.json"));
    const QJsonObject info = infoFile.open(QIODevice::ReadOnly)
        ? QJsonDocument::fromJson(infoFile.read(1 << 20)).object()
        : QJsonObject();
    const QString identifier = info.value(QStringLiteral("identifier")).toString();
    const std::optional<qint64> build = Updater::parseBuild(info.value(QStringLiteral("build")).toString());
    const QString version = info.value(QStringLiteral("version")).toString();
    const QString name = identifier.section(QLatin1Char('.'), -1);
    if (name.isEmpty() || !build || version.isEmpty())
        return Error::message(QStringLiteral("Info.json nennt keinen Bezeichner, keinen Build oder keine Version."));
    const QUrl url(address, QUrl::StrictMode);
    if (!address.isEmpty() && (url.scheme() != QStringLiteral("https") || url.host().isEmpty()))
        return Error::message(QStringLiteral("Die Archiv-Adresse muss mit https:// beginnen."));
    if (Expected<void> signedFolder = SignedList::sign(folder, key); !signedFolder)
        return signedFolder;
    if (!QDir().mkpath(target))
        return Error::message(QStringLiteral("Zielordner nicht angelegt: ") + target);
    const QString zip = target + QStringLiteral("/Orvalis.zip");
    const QString partial = zip + QStringLiteral(".part");
    QFile::remove(partial);
    if (Expected<void> packed = UpdateArchive::pack(folder, name, partial); !packed) {
        QFile::remove(partial);
        return packed;
    }
    QFile::remove(zip);
    if (!QFile::rename(partial, zip))
        return Error::message(QStringLiteral("Archiv nicht angelegt: ") + zip);
    if (Expected<void> written = writeText(target + QStringLiteral("/version.txt"),
                                           QByteArray::number(*build) + '\n' + version.toUtf8() + '\n');
        !written)
        return written;
    if (address.isEmpty())
        return {};
    const std::optional<QString> digest = FileDigest::sha256(zip);
    if (!digest)
        return Error::message(QStringLiteral("Archiv nicht lesbar: ") + zip);
    const QJsonObject manifest{{QStringLiteral("build"), double(*build)},
                               {QStringLiteral("version"), version},
                               {QStringLiteral("notes"), QString()},
                               {QStringLiteral("url"), address},
                               {QStringLiteral("sha256"), *digest},
                               {QStringLiteral("size"), double(QFileInfo(zip).size())}};
    return writeText(target + QStringLiteral("/update.json"), QJsonDocument(manifest).toJson());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QStringLiteral("keys")) {
        const Expected<SignedList::KeyPair> keys = SignedList::makeKeys();
        if (!keys)
            return fail(keys.errorText());
        // Never replaces a key: a lost release key cannot be made again.
        const int fd = ::open(QFile::encodeName(arguments[1]).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(QStringLiteral("Schlüsseldatei nicht angelegt: ") + arguments[1]);
        const QByteArray text = keys->privateKey + '\n';
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        if (::close(fd) != 0 || !written)
            return fail(QStringLiteral("Schlüsseldatei nicht geschrieben: ") + arguments[1]);
        std::fputs(QByteArray(keys->publicKey + '\n').constData(), stdout);
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QStringLiteral("folder")) {
        const Expected<QByteArray> key = readKey(arguments[2]);
        if (!key)
            return fail(key.errorText());
        const Expected<void> signedFolder = SignedList::sign(arguments[1], *key);
        return signedFolder ? 0 : fail(signedFolder.errorText());
    }
    if ((arguments.size() == 4 || arguments.size() == 5) && arguments[0] == QStringLiteral("pack")) {
        const Expected<QByteArray> key = readKey(arguments[2]);
        if (!key)
            return fail(key.errorText());
        const Expected<void> packed = pack(arguments[1], *key, arguments[3], arguments.value(4));
        return packed ? 0 : fail(packed.errorText());
    }
    return usage();
}
