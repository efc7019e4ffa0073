#include "platform/FileDigest.h"

#include "platform/FileRead.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace FileDigest {

namespace {

// One fetched algorithm for the whole process: an implicit fetch on every init costs
// a lookup in OpenSSL's provider tables.
const EVP_MD* sha256Algorithm()
{
    static EVP_MD* const algorithm = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        // The first fetch initialises OpenSSL and leaves error-queue state behind in
        // whichever thread ran it, often a pooled worker that outlives the program's
        // own shutdown; hand that state back at once. Hashing itself keeps none.
        OPENSSL_thread_stop();
        return fetched;
    }();
    return algorithm ? algorithm : EVP_sha256();
}

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Each thread keeps its context and read buffer, so hashing many small files costs no
// allocation per file.
struct ThreadState {
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context{EVP_MD_CTX_new()};
    QByteArray buffer;
};

ThreadState& threadState()
{
    thread_local ThreadState state;
    return state;
}

} // namespace

std::optional<QByteArray> sha256OfBytes(const QByteArray& data)
{
    EVP_MD_CTX* context = threadState().context.get();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1
        || EVP_DigestUpdate(context, data.constData(), size_t(data.size())) != 1
        || EVP_DigestFinal_ex(context, digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

namespace {

// Feeds up to `limit` bytes (all when negative) of an open file into a fresh digest.
std::optional<QByteArray> digestOf(int fd, qint64 limit)
{
    ThreadState& state = threadState();
    EVP_MD_CTX* context = state.context.get();
    if (!context || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1)
        return std::nullopt;
    const qint64 chunk = limit >= 0 && limit < kChunkSize ? limit : kChunkSize;
    if (state.buffer.size() < chunk)
        state.buffer.resize(chunk);
    qint64 remaining = limit;
    while (limit < 0 || remaining > 0) {
        const qint64 want = limit < 0 ? chunk : std::min(chunk, remaining);
        const Expected<qint64> got = FileRead::fill(fd, state.buffer.data(), want);
        if (!got)
            return std::nullopt;
        if (*got > 0 && EVP_DigestUpdate(context, state.buffer.constData(), size_t(*got)) != 1)
            return std::nullopt;
        // A short chunk is the end of the file.
        if (*got < want)
            break;
        remaining -= *got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

std::optional<QByteArray> digestOfPath(const QByteArray& nativePath, qint64 limit)
{
    // A failing close cannot spoil data that was only read.
    const UniqueFd file(FileRead::openRegular(nativePath));
    if (!file)
        return std::nullopt;
    // Whole files are read front to back once; tell the kernel to read ahead generously.
    if (limit < 0)
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return digestOf(file.get(), limit);
}

} // namespace

int openForReading(const QByteArray& nativePath)
{
    return FileRead::openRegular(nativePath);
}

std::optional<QByteArray> sha256Raw(const QByteArray& nativePath)
{
    return digestOfPath(nativePath, -1);
}

std::optional<quint64> leadingFingerprint(const QByteArray& nativePath, qint64 limit)
{
    const UniqueFd file(FileRead::openRegular(nativePath));
    if (!file)
        return std::nullopt;
    ThreadState& state = threadState();
    limit = std::max<qint64>(limit, 0);
    if (state.buffer.size() < limit)
        state.buffer.resize(limit);
    const Expected<qint64> read = FileRead::fill(file.get(), state.buffer.data(), limit);
    if (!read)
        return std::nullopt;
    const qint64 filled = *read;
    // Multiply and shift over 8-byte words: a few cycles per word, enough to tell
    // different leading blocks apart; a rare collision only costs a whole-file hash.
    const auto* bytes = reinterpret_cast<const unsigned char*>(state.buffer.constData());
    quint64 hash = 0x9E3779B97F4A7C15ull ^ quint64(filled);
    qint64 i = 0;
    for (; i + 8 <= filled; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    quint64 tail = 0;
    for (qint64 shift = 0; i < filled; ++i, shift += 8)
        tail |= quint64(bytes[i]) << shift;
    hash = (hash ^ tail) * 0x94D049BB133111EBull;
    return hash ^ (hash >> 29);
}

std::optional<QString> sha256(const QString& path)
{
    const std::optional<QByteArray> digest = sha256Raw(Paths::encode(path));
    if (!digest)
        return std::nullopt;
    return hexText(*digest);
}

QString hexText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

} // namespace FileDigest
