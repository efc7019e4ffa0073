// Describing, signing and checking the list of a program folder, with OpenSSL's Ed25519
// and SHA-256: in the update module (see UpdateLibrary).
#include "update/SignedList.h"

#include "platform/FileDigest.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <openssl/evp.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace SignedList {

namespace {

// Far more than the list of a program folder needs.
constexpr qint64 kMaxListBytes = 64 << 20;

Error problem(const QString& text)
{
    return Error::message(text);
}

// Walks depth first and appends each folder before what it holds. The first failure at any depth
// ends the whole walk, so entries is only complete when this succeeds.
Expected<void> collect(const QByteArray& root, const QString& relative, QJsonArray& entries)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative.toUtf8();
    // The handle closes on every return, but stays open during the recursion below: a folder
    // nested ten deep holds ten open at once.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return Error::system(errno);
    QByteArrayList names;
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it has
    // to be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    if (errno != 0)
        return Error::system(errno);
    // readdir promises no order. Sorting by bytes gives the same folder the same list, which
    // verify needs, since it compares arrays in order.
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QString text = QString::fromUtf8(name);
        // Bytes that are no UTF-8 decode to a replacement character and do not come back the same:
        // a lone 0xFF would return as three other bytes. The list could not name such an entry
        // exactly.
        if (text.toUtf8() != name)
            return problem(QStringLiteral("Name ohne UTF-8 in ") + relative);
        const QString path = relative.isEmpty() ? text : relative + QLatin1Char('/') + text;
        // The whole relative path is compared, so only the signature folder at the top is left
        // out; a folder of that name further down is listed like any other.
        if (path == folderName())
            continue;
        const QByteArray native = root + '/' + path.toUtf8();
        struct stat status {};
        // lstat describes a link itself; stat would follow it and list what it points to.
        if (::lstat(native.constData(), &status) != 0)
            return Error::system(errno);
        // The mode is kept as octal text with the set-id and sticky bits but without the file
        // type: 0755 becomes "755".
        QJsonObject entry{{QStringLiteral("path"), path},
                          {QStringLiteral("mode"), QString::number(status.st_mode & 07777, 8)}};
        if (S_ISDIR(status.st_mode)) {
            entry[QStringLiteral("type")] = QStringLiteral("folder");
            entries.append(entry);
            if (Expected<void> inner = collect(root, path, entries); !inner)
                return inner;
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            // One byte more than lstat reported, to notice a target that has grown since. With a
            // size of 5 the buffer holds 6: a length of 5 is complete, a length of 6 may be cut
            // off and is refused.
            QByteArray target(qsizetype(status.st_size) + 1, '\0');
            const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
            if (length < 0 || length >= target.size())
                return problem(QStringLiteral("Verknüpfung nicht lesbar: ") + path);
            target.truncate(length);
            // The target is stored as a JSON string, so it must survive the way through UTF-8 just
            // as names must.
            if (!linkStaysInside(path, target) || QString::fromUtf8(target).toUtf8() != target)
                return problem(QStringLiteral("Verknüpfung zeigt aus dem Ordner: ") + path);
            entry[QStringLiteral("type")] = QStringLiteral("link");
            entry[QStringLiteral("target")] = QString::fromUtf8(target);
            // The mode of a link means nothing on Linux.
            entry.remove(QStringLiteral("mode"));
            entries.append(entry);
            continue;
        }
        if (!S_ISREG(status.st_mode))
            return problem(QStringLiteral("Weder Datei noch Ordner noch Verknüpfung: ") + path);
        const std::optional<QByteArray> digest = FileDigest::sha256Raw(native);
        if (!digest)
            return problem(QStringLiteral("Datei nicht lesbar: ") + path);
        entry[QStringLiteral("type")] = QStringLiteral("file");
        // Kept as decimal text, so that no reading of it as a floating-point number can round a
        // large size.
        entry[QStringLiteral("size")] = QString::number(status.st_size);
        entry[QStringLiteral("sha256")] = FileDigest::hexText(*digest);
        entries.append(entry);
    }
    return {};
}

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using Context = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// A wrong length and a refusal by OpenSSL both give an empty Key, so callers have one case to
// test. The text may end in a newline; 32 bytes are 44 characters of padded Base64.
Key rawKey(const QByteArray& base64, bool isPrivate)
{
    const QByteArray raw = QByteArray::fromBase64(base64.trimmed());
    if (raw.size() != 32)
        return {nullptr, EVP_PKEY_free};
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    return {isPrivate ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes, 32)
                      : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, 32),
            EVP_PKEY_free};
}

Expected<QByteArray> readSmall(const QString& path)
{
    const std::unique_ptr<QFile> file = FileRead::device(path);
    if (!file)
        return Error::system(errno);
    // Asks for one byte above the limit, which tells a file of exactly kMaxListBytes, still
    // accepted, from a longer one without reading the rest of it.
    const QByteArray bytes = file->read(kMaxListBytes + 1);
    if (bytes.size() > kMaxListBytes)
        return problem(QStringLiteral("Liste zu groß"));
    return bytes;
}

} // namespace

// collect has already judged each link by itself. The links are then taken out of the finished
// array and judged together, which is only possible once every path is known.
Expected<QByteArray> describe(const QString& programFolder)
{
    QJsonArray entries;
    if (Expected<void> walked = collect(Paths::encode(programFolder), QString(), entries); !walked)
        return walked.error();
    QList<std::pair<QString, QByteArray>> links;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("type")) == QStringLiteral("link"))
            links.append({entry.value(QStringLiteral("path")).toString(),
                          entry.value(QStringLiteral("target")).toString().toUtf8()});
    }
    if (const std::optional<QString> through = linkThroughLink(links))
        return problem(QStringLiteral("Verknüpfung führt über eine andere Verknüpfung: ") + *through);
    // Objects keep their keys sorted and the walk sorts the names, so an unchanged folder gives
    // the same text again.
    return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

Expected<KeyPair> makeKeys()
{
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  EVP_PKEY_CTX_free);
    // Has to be null going in, so that OpenSSL allocates the key. From the next step on, key owns
    // it and frees it on every return.
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return problem(QStringLiteral("Schlüssel ließ sich nicht erzeugen."));
    const Key key(made, EVP_PKEY_free);
    QByteArray privateKey(32, '\0');
    QByteArray publicKey(32, '\0');
    // The lengths go in as the room available and come back as the bytes written.
    size_t privateLength = 32;
    size_t publicLength = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()), &privateLength) != 1
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &publicLength) != 1)
        return problem(QStringLiteral("Schlüssel ließ sich nicht lesen."));
    return KeyPair{privateKey.toBase64(), publicKey.toBase64()};
}

Expected<void> sign(const QString& programFolder, const QByteArray& privateKey)
{
    const Key key = rawKey(privateKey, true);
    if (!key)
        return problem(QStringLiteral("Kein gültiger privater Schlüssel."));
    // Needed for the two files written at the end. It does not change the list, because collect
    // skips this folder. Should it fail, opening the files below reports it.
    QDir().mkpath(programFolder + QLatin1Char('/') + folderName());
    const Expected<QByteArray> list = describe(programFolder);
    if (!list)
        return list.error();
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = 64;
    // Ed25519 does its own hashing, so no digest is named, and the message has to be given whole
    // in a single call. The signature is 64 bytes long.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(list->constData()), size_t(list->size()))
               != 1)
        return problem(QStringLiteral("Signieren fehlgeschlagen."));
    // The bytes written are the very ones that were signed; serialising the list a second time
    // here would put that at risk. The newline after the signature is trimmed again by verify.
    for (const auto& [path, bytes] : {std::pair{listPath(programFolder), *list},
                                      std::pair{signaturePath(programFolder), QByteArray(signature.toBase64() + '\n')}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return problem(file.errorString());
    }
    return {};
}

// Goes from the outside in: the signature folder's shape, then the signature over the list's raw
// bytes, and only then the list's content against the folder. The list is not parsed before its
// signature has matched.
Expected<void> verify(const QString& programFolder, const QByteArray& publicKey)
{
    const Key key = rawKey(publicKey, false);
    if (!key)
        return problem(QStringLiteral("Kein gültiger öffentlicher Schlüssel."));
    // The signature folder holds the list and its signature and nothing else.
    QDir signatureFolder(programFolder + QLatin1Char('/') + folderName());
    // Hidden and system entries are asked for too, so that a dot file or a dangling link beside
    // the two files is noticed. Sorting by name gives the order the comparison expects.
    const QStringList held = signatureFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name);
    if (held != QStringList{QStringLiteral("dateien.json"), QStringLiteral("dateien.sig")})
        return problem(QStringLiteral("Keine Signatur."));
    for (const QString& path : {listPath(programFolder), signaturePath(programFolder)}) {
        // The listing above shows names only. lstat makes sure that both are regular files and not
        // links to something elsewhere.
        struct stat status {};
        if (::lstat(Paths::encode(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return problem(QStringLiteral("Keine Signatur."));
    }
    const Expected<QByteArray> list = readSmall(listPath(programFolder));
    const Expected<QByteArray> encoded = readSmall(signaturePath(programFolder));
    if (!list || !encoded)
        return problem(QStringLiteral("Keine Signatur."));
    const QByteArray signature = QByteArray::fromBase64(encoded->trimmed());
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The call returns 0 for a signature that does not match and may return a negative number for
    // other errors, so only exactly 1 counts as success.
    if (signature.size() != 64 || !context
        || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(list->constData()),
                            size_t(list->size()))
               != 1)
        return problem(QStringLiteral("Signatur passt nicht."));
    // The signed list must describe the folder exactly as it is: compared as parsed
    // lists, so the layout of the text does not matter, only what it names.
    const Expected<QByteArray> actual = describe(programFolder);
    if (!actual)
        return actual.error();
    // Unreadable JSON parses to a null document, and two null documents are equal; the last test
    // keeps that from passing as a match. The order of array entries counts, the order of keys in
    // an object does not.
    if (QJsonDocument::fromJson(*list) != QJsonDocument::fromJson(*actual) || QJsonDocument::fromJson(*list).isNull())
        return problem(QStringLiteral("Ordner weicht von der Liste ab."));
    return {};
}

} // namespace SignedList
