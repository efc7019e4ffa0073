#pragma once

#include "agent/FolderFinding.h"
#include "core/KeptFolders.h"

#include <QList>
#include <QString>

#include <optional>

// Subfolders that can go: empty folders, old backup, archive and temporary folders,
// and folders that hold the same files as one met earlier in the same walk. Reads
// the disk only; no agent state, any thread.
namespace RemovableFolders {

inline constexpr int defaultDepth = 4;
// A backup, archive or temporary folder counts as old after this long without change.
inline constexpr qint64 oldBackupSeconds = 1'209'600;
// Folders this large or larger are not compared with others.
inline constexpr qint64 maxComparedFolderBytes = 5'000'000'000;
// A folder with more files than this has no fingerprint.
inline constexpr qsizetype maxFingerprintFiles = 5000;

// Empty folders, old backup, archive and temporary folders, and folders holding the
// same files as one met earlier, below the folder down to maxDepth levels, in walk
// order. Never the folder itself, nothing hidden, no tool or build folder, and no
// folder that is or holds one of the kept folders (those are walked into all the same);
// nothing of a mail store, which is not entered, and nothing at all when the folder
// is, or lies in, one. A folder whose only content is a hidden folder (the mark another
// program keeps there) is not empty.
QList<FolderFinding> find(const QString& folder, const KeptFolders& kept, int maxDepth = defaultDepth);

// A digest of the relative paths and sizes of a folder's visible files, or nothing
// (no files, more than 5,000, or a folder that cannot be read).
std::optional<QString> fingerprint(const QString& folder);

// True when some component of the name or path is a backup, archive, temporary or
// copy name ("_alt", "Sicherung 2021", "Bericht Kopie").
bool isBackupLike(const QString& nameOrPath);

// True when both folders hold the same visible files at the same relative paths,
// byte for byte.
bool sameContents(const QString& folder, const QString& other);

} // namespace RemovableFolders
