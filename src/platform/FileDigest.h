#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// SHA-256 digests of files, through OpenSSL (which uses the processor's SHA
// instructions). Files are opened with O_NOATIME where the file system and the
// ownership permit it, so that our own reads do not make a file look used. Every
// function is safe to call from several threads at once.
namespace FileDigest {

// Bytes read per call to read(2) while hashing a whole file.
inline constexpr qint64 kChunkSize = 1'048'576;

// The SHA-256 of the whole file as 64 lowercase hexadecimal digits; nothing when the
// file cannot be opened, is no regular file, or a read fails part way. Links are
// followed.
std::optional<QString> sha256(const QString& path);

// The same for a path in the file system's own encoding, as the raw 32-byte digest.
std::optional<QByteArray> sha256Raw(const QByteArray& nativePath);

// A quick 64-bit fingerprint (not cryptographic) of at most the first `limit` bytes
// of a file, for telling files apart cheaply before hashing them whole: files whose
// leading bytes differ almost always get different fingerprints, and equal leading
// bytes always give equal ones. Nothing when the file cannot be read.
std::optional<quint64> leadingFingerprint(const QByteArray& nativePath, qint64 limit);

// The raw 32-byte SHA-256 of bytes in memory; nothing when OpenSSL fails.
std::optional<QByteArray> sha256OfBytes(const QByteArray& data);

// Formats a raw digest as lowercase hexadecimal digits, two per byte.
QString hexText(const QByteArray& digest);

// FileRead::openRegular() under its older name: regular files only, O_NOATIME where
// permitted, never blocking on a pipe; -1 with errno set on failure.
int openForReading(const QByteArray& nativePath);

} // namespace FileDigest
