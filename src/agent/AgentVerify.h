#pragma once

#include "platform/Expected.h"
#include "platform/FileTree.h"

#include <QString>

#include <functional>

// The checked copy that execution and undo share: a copy is made beside its target,
// compared with its source, and only then put in place. Nothing here touches agent
// state; everything runs on the calling (worker) thread.
namespace AgentVerify {

// The two file-system services execution and undo depend on. Tests replace them to
// stand for a second volume or a copy that comes out wrong.
struct FileOperations {
    // True when the item and the folder lie on one volume, so that moving the item
    // into the folder can be a rename.
    std::function<bool(const QString& item, const QString& folder)> sameVolume;
    // The program's one copy routine: copies src to dst, where nothing may exist yet,
    // and leaves nothing behind when it fails.
    std::function<Expected<void>(const QString& src, const QString& dst)> copy;
    // Moves a finished temporary copy to its place without replacing anything, and
    // removes it should that fail (TransferEngine::placeTemporary).
    std::function<Expected<void>(const QString& temporary, const QString& dst)> place;

    static FileOperations standard();
};

inline const QString badCopyMessage = QStringLiteral("Kopie fehlerhaft");
inline const QString badMoveCopyMessage =
    QStringLiteral("Prüfung der Kopie fehlgeschlagen – Original bleibt unverändert");

// Above this many bytes a single file is compared by size alone, and a folder's files
// are hashed only until this many bytes have been hashed.
inline constexpr qint64 kHashBudget = 2'000'000'000;

// True when the copy matches the source: for a folder the same files, folders and
// links below it, files of equal size and, up to kHashBudget bytes hashed in all,
// equal SHA-256; for a file equal size and, up to that size, equal SHA-256. A file
// that cannot be read on either side is never a match.
bool verifyCopy(const QString& source, const QString& copy);

// Copies source to target, where nothing may exist yet: the copy is made under a
// hidden ".orvalis-kopie-" name beside the target, checked with verifyCopy, and only
// then moved to the target without replacing anything. A copy that fails the check,
// or cannot be put in place, is removed again and the source stays as it was. The
// error says why; it is `mismatch` when the check failed.
//
// placed, when given, receives what the copy is: seen under its hidden name before it
// is placed, and followed through the placement by a descriptor of its own, so that
// nothing anyone else puts at target, then or later, is ever taken for it.
Expected<void> copyChecked(const QString& source, const QString& target, const FileOperations& operations,
                           const QString& mismatch, FileTree::Seen* placed = nullptr);

// Sends a copy the agent made to the Trash, once the original it stood in for is back
// at its place. Only when the Trash refuses it, and the copy still matches the
// original, is it removed for good: it holds nothing the original does not.
// Otherwise it stays.
void putAwayCopy(const QString& copy, const QString& original);

} // namespace AgentVerify
