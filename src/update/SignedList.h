#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The signed list of a program folder: every file, folder and link below it with its
// path, type, mode, size, SHA-256 and link target, kept with its Ed25519 signature in
// the folder itself. Releases are signed with the release key when they are packed; an
// update is installed only when its list carries a good signature by the key the
// program trusts and the folder holds exactly what the list names. Describing, signing
// and checking go through the update module (UpdateLibrary).
namespace SignedList {

// The folder inside a program folder that holds the list and its signature; it is not
// listed itself.
QString folderName();
QString listPath(const QString& programFolder);
QString signaturePath(const QString& programFolder);

// Whether a link at `at` (a path relative to a folder) pointing to `target` stays
// inside that folder when read as text: a relative target that never climbs above the
// folder.
bool linkStaysInside(const QString& at, const QByteArray& target);

// Whether the links of a folder (each path relative to it, with its target) all lead
// where their text says: none passes through another link of the folder on its way
// ("d" → "." and "x" → "d/../.." looks inside but leads out). The first that does,
// when one does.
std::optional<QString> linkThroughLink(const QList<std::pair<QString, QByteArray>>& links);

// The list of a folder as it is now, as the bytes that are signed. Fails on anything
// but files, folders and links, on a link that leaves the folder, and on names that
// are no UTF-8.
Expected<QByteArray> describe(const QString& programFolder);

// A new key pair, each key as Base64 of its 32 raw bytes.
struct KeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
};
Expected<KeyPair> makeKeys();

// Describes the folder and writes the list and its signature into it.
Expected<void> sign(const QString& programFolder, const QByteArray& privateKey);

// Whether the folder's list carries a good signature by the given public key and the
// folder holds exactly what it names. The failure text is for the log; the user is
// told only that the signature does not fit.
Expected<void> verify(const QString& programFolder, const QByteArray& publicKey);

} // namespace SignedList
