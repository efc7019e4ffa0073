#pragma once

#include "platform/Expected.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One directory entry with the eight facts the browser shows, sorts and filters by.
// An entry is read with one statx call and one attribute read; nothing looks into
// the file's content. Its identity is its path; equality covers all eight fields, so
// a re-read entry whose size, date, kind or tags changed compares unequal.
// An entry keeps its name and shares the text of its folder with the other entries
// of its listing; its path is put together when asked for.
// A link is shown as what it points to (unless a listing is asked to read links as
// themselves). A listing takes its entries from the folder
// itself and never waits on another volume that may not answer (a share, a FUSE
// mount, a stick): a link onto one, and the folder where one is mounted, are listed
// unresolved, from what the folder and the mount table tell, until read() reads them
// on a worker.
struct FileItem {
    QString name; // as shown: the file name, unless shownAs() gave another
    bool isFolder = false;
    bool isHidden = false;
    // Not asked, as it lies on a volume that may not answer: shown as a folder (it opens
    // like one, and counts no size); a link with the kind linkKind() and its own date, a
    // mount point as "Ordner" without a date.
    bool unresolved = false;

private:
    bool m_shownAs = false; // here rather than at the end: it fits in the padding

public:
    qint64 size = 0;
    QDateTime modified;
    QString kind;
    QStringList tags;

    // The entry's path.
    QString url() const;
    QString id() const { return url(); }
    // True when path is the entry's path; compares without putting the path together.
    bool hasUrl(QStringView path) const;
    // True when other has the same path; compares without putting paths together.
    bool sameUrl(const FileItem& other) const;
    // True when other lies in the same folder, its path written alike up to its name,
    // known from the folder's text the entries of one listing share, without reading
    // it; false when not known so (other listings, entries shown under another name).
    bool sharesFolderWith(const FileItem& other) const;
    // The last part of the path: the name on disk, also when shown under another.
    QStringView fileName() const;
    // The last part of any path, as fileName() gives it for the entry with that path.
    static QStringView fileNameOf(QStringView path);
    // Places the entry at path, shown under the last part of it.
    void setUrl(const QString& path);
    // Shows the entry under another name than its file name (a program's own name);
    // its path stays.
    void showAs(const QString& shown);

    // "" for a folder, else the byte count in the program's byte format.
    QString sizeText() const;
    // -1 for a folder, else size.
    qint64 sizeSort() const { return isFolder ? -1 : size; }

    // Reads one entry, a link as what it points to wherever that lies (it may wait
    // on a share: off the window's thread for such paths); nothing when it cannot be
    // read (vanished, no permission).
    static std::optional<FileItem> read(const QString& path);
    // The entry `entry` (in the file system's encoding) of the open folder folderFd, read
    // relative to it as a listing reads it: a link onto a volume that may not answer is
    // not followed (the entry is unresolved). path is its full path, folderPath the
    // folder's path in the file system's encoding.
    static std::optional<FileItem> readAt(int folderFd, const char* entry, const QString& path,
                                          QByteArrayView folderPath);
    // The kind an unresolved link is shown with.
    static QString linkKind();
    // An entry whose type, size and date a walk has read already (not through a link),
    // and its tags: only its kind is looked up.
    static FileItem fromFacts(const QString& url, QString name, bool isFolder, qint64 size,
                              std::optional<qint64> modifiedMs, QStringList tags);

    enum class Hidden { include, skip };
    // How a listing reads links: as what they point to, as the browser shows them, or
    // as the links themselves (never a folder; the size is the link's own, the kind
    // linkKind()), as `du` counts what a folder holds.
    enum class Links { follow, asLinks };

    // Reads every entry of a folder ("." and ".." excluded), in directory order, as
    // readAt() reads one (links as asked); where a volume that may not answer is mounted
    // in the folder, that entry is unresolved too. Entries that vanish while reading are
    // left out, and hidden ones when asked to. Fails only when the folder cannot be opened.
    static Expected<QList<FileItem>> list(const QString& folder, Hidden hidden = Hidden::include,
                                          Links links = Links::follow);

    friend bool operator==(const FileItem&, const FileItem&) = default;

private:
    friend struct FileItemFacts;
    // The path up to and with its last "/", shared by the entries of one folder; the
    // whole path while the entry is shown under another name.
    QString m_place;
};

size_t qHash(const FileItem& item, size_t seed = 0);

// The two ways a pane shows its entries; the texts are what settings store.
enum class ViewMode { details, icons };

namespace ViewModes {
inline constexpr ViewMode allCases[] = {ViewMode::details, ViewMode::icons};
QString toText(ViewMode mode);
std::optional<ViewMode> fromText(const QString& text);
} // namespace ViewModes
