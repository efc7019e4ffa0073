#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// One file whose content equals that of another file, and the copy that stays.
struct DuplicatePair {
    QString duplicate;
    QString kept;

    friend bool operator==(const DuplicatePair&, const DuplicatePair&) = default;
};

// Finds files with equal content in a list of folders. Candidates are grouped by exact
// size first; only files that share a size are read, first their leading block, then,
// where those agree too, their whole content, hashed with SHA-256 on worker threads.
// Within a group of equal files the one born first stays (then the shorter path); every
// other member is paired with it. One file reached through two paths (hard links, a
// linked or bind-mounted folder) is one file and never its own duplicate.
class DuplicateFinder final {
public:
    struct Filters {
        // Asked once per given folder; a refused folder is not searched.
        std::function<bool(const QString& folder)> isAllowed;
        // Asked with the file name of every regular file of at least one byte.
        std::function<bool(const QString& fileName)> isCandidate;
        // Asked with the name of every subfolder; true keeps the walk out of it.
        std::function<bool(const QString& folderName)> skipFolder;
    };

    // At most this many candidates are taken from each given folder.
    static constexpr int kCandidatesPerFolder = 20001;
    // Files longer than this are first compared by the digest of their first bytes.
    static constexpr qint64 kPrefixBytes = 16384;

    // What decides which file of a group stays: the earlier birth (nanoseconds since
    // the epoch; a file without one comes after every file with one), then the shorter
    // path in user-perceived characters.
    struct KeepFacts {
        std::optional<std::int64_t> birth;
        QString path;
    };
    // True when a stays before b; false for files equal in both.
    static bool keptBefore(const KeepFacts& a, const KeepFacts& b);

    // The (duplicate, kept) pairs, grouped by kept file, groups in the order their kept
    // files were found, pairs within a group in keep order.
    static QList<DuplicatePair> find(const QStringList& folders, const Filters& filters);
};
