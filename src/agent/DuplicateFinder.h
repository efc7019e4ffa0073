#pragma once

#include "agent/AgentProposal.h"
#include "core/KeptFolders.h"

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
// size first; only files that share a size are read, side by side and compared byte
// for byte: first their leading blocks, then, where those agree too, their whole
// content (where very many share a size, the leading blocks go by a quick fingerprint
// and the whole content by SHA-256). Equal bytes are equal SHA-256 digests. The reading
// runs on worker threads.
// Within a group of equal files the one born first stays (then the shorter path); every
// other member is paired with it. One file reached through two paths (hard links, a
// linked or bind-mounted folder) is one file and never its own duplicate.
class DuplicateFinder final {
public:
    // The filters are called from several threads at once.
    struct Filters {
        // Asked once per given folder; a refused folder is not searched.
        std::function<bool(const QString& folder)> isAllowed;
        // Asked once per lower-cased extension ("" for none) met among the regular
        // files of at least one byte: candidates are judged by their extension alone.
        std::function<bool(const QString& extension)> isCandidateExtension;
        // Asked with the path of every subfolder; true keeps the walk out of it.
        std::function<bool(const QString& folder)> skipFolder;
    };

    // At most this many candidates are taken from each given folder: the first ones in
    // the order of one walk through the folder's names sorted bytewise, depth first, so
    // the same tree always gives the same candidates.
    static constexpr int kCandidatesPerFolder = 20001;
    // Files that share a size are first told apart by this many leading bytes; only
    // those that agree there too are read whole. A file no longer than this that
    // differs from all others is never read again.
    static constexpr qint64 kPrefixBytes = 4096;

    // What decides which file of a group stays: the earlier birth (nanoseconds since
    // the epoch; a file without one comes after every file with one), then the shorter
    // path in user-perceived characters.
    struct KeepFacts {
        std::optional<std::int64_t> birth;
        QString path;
    };
    // True when a stays before b; false for files equal in both.
    static bool keptBefore(const KeepFacts& a, const KeepFacts& b);

    // The (duplicate, kept) pairs, grouped by kept file, groups in the order of the
    // given folders and then of the kept files' paths, pairs within a group in keep
    // order.
    static QList<DuplicatePair> find(const QStringList& folders, const Filters& filters);

    // The pairs, and the given folders that held more candidates than the limit (only
    // the first kCandidatesPerFolder of those were compared).
    struct Findings {
        QList<DuplicatePair> pairs;
        QStringList cutFolders;
    };
    static Findings search(const QStringList& folders, const Filters& filters);

    // The German note that a folder stopped at the limit.
    static QString cutMessage(const QString& folder);

    // The pairs of the user's documents with equal content in the folders, through the
    // agent's filters: no system location, only files whose extension counts as a user
    // document, no tool or build folder, nothing hidden and no mail store that kept
    // names or finds on the disk.
    static QList<DuplicatePair> findDocuments(const QStringList& folders, const KeptFolders& kept);
    static Findings searchDocuments(const QStringList& folders, const KeptFolders& kept);

    // The proposal to put the duplicate in the Trash ("Doppelt – gleicher Inhalt wie
    // „a.pdf“ in Downloads"), which execution carries out only while the kept file
    // still holds the same bytes.
    static AgentProposal proposal(const DuplicatePair& pair, bool automatic);
};
