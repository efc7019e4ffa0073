#pragma once

#include "platform/FileTree.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>

// A depth-first walk of a folder tree with readdir and statx, for the walks that look
// at many entries. Entries come in directory order; a folder is reported before its
// contents, which follow at once unless the visitor asks to skip them. Links are never
// followed below the starting folder, hidden entries (names beginning with ".") can be
// left out, and a folder reached a second time through a bind mount is not entered
// again. Entries that cannot be read are passed over; nothing is reported.
// With more than one thread, subtrees are walked at once: the visitor is then called
// from several threads and must be safe for that; within one folder entries still come
// in directory order, and a folder still comes before its contents.
class FolderWalker final {
    class Walk;
    struct Shared;

public:
    enum class Kind { file, folder, link, other };

    // One file or folder, whatever path reaches it (hard links, bind mounts).
    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileId&, const FileId&) = default;
        // The file statx described (asked for STATX_INO at least).
        static FileId of(const struct statx& info);
    };

    // What the visitor wants after seeing an entry.
    enum class Step { next, skipContents, stop };

    // The facts of one entry. Kind and name come from the directory listing; the rest
    // is read with one statx call on first use of facts().
    class Entry {
    public:
        struct Facts {
            std::int64_t size = 0;
            FileId id;
            // How many names the file has (hard links).
            std::uint32_t links = 1;
            // Seconds and nanoseconds; birth time only where the file system keeps it.
            std::optional<struct statx_timestamp> birth;
            struct statx_timestamp modified {};
            // When the file was made, as FileTree::creationTime tells it.
            struct statx_timestamp created() const { return FileTree::creationTime(birth, modified); }
        };

        Kind kind() const { return m_kind; }
        bool isFile() const { return m_kind == Kind::file; }
        bool isFolder() const { return m_kind == Kind::folder; }
        // 1 for the starting folder's own entries.
        int depth() const { return m_depth; }
        // Which of the walk's threads reports the entry: 0 … threads - 1.
        int worker() const { return m_worker; }
        // The name and the full path in the file system's encoding. The name, ended by a
        // zero byte, lives only while the visitor runs: keep a copy (QByteArray(data, size))
        // to hold it longer.
        const QByteArray& nativeName() const { return m_name; }
        QByteArray nativePath() const;
        QString name() const;
        QString path() const;
        // Nothing when the entry vanished or cannot be read.
        const Facts* facts() const;
        // The entry's tags (a link's own), read relative to its folder.
        QStringList tags() const;
        // The open folder that holds the entry and its path in the file system's
        // encoding, for calls relative to it; valid while the visitor runs.
        int folderFd() const { return m_dirFd; }
        const QByteArray& nativeFolder() const { return *m_folder; }

        static QDateTime toDateTime(const struct statx_timestamp& time);

    private:
        friend class FolderWalker::Walk;
        int m_dirFd = -1;
        const QByteArray* m_folder = nullptr;
        QByteArray m_name;
        mutable Kind m_kind = Kind::other;
        int m_depth = 0;
        int m_worker = 0;
        mutable bool m_factsRead = false;
        mutable bool m_factsValid = false;
        mutable Facts m_facts;
    };

    using Visitor = std::function<Step(const Entry&)>;

    struct Options {
        bool skipHidden = true;
        // Only the starting folder's own entries when false.
        bool recursive = true;
        // Threads that walk subtrees at once (the calling thread is one of them); more
        // are started only once the tree turns out to have more than a few folders.
        int threads = 1;
    };

    // A sensible number of threads for a walk of a large tree on this machine.
    static int suggestedThreads();

    // Walks below `folder` (a link given as the folder itself is followed). False when
    // the folder cannot be opened; true otherwise, also when the visitor stopped.
    static bool walk(const QString& folder, const Options& options, const Visitor& visitor);

    // Deeper folders than this are not entered: every level holds an open descriptor.
    static constexpr int kMaxDepth = 256;
};

inline size_t qHash(const FolderWalker::FileId& id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}
