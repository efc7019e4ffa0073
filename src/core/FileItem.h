#pragma once

#include "platform/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One directory entry with the eight facts the browser shows, sorts and filters by.
// An entry is read with one statx call and one attribute read; nothing looks into
// the file's content. Its identity is its path; equality covers all eight fields, so
// a re-read entry whose size, date, kind or tags changed compares unequal.
struct FileItem {
    QString url;
    QString name;
    bool isFolder = false;
    bool isHidden = false;
    qint64 size = 0;
    QDateTime modified;
    QString kind;
    QStringList tags;

    const QString& id() const { return url; }

    // "" for a folder, else the byte count in the program's byte format.
    QString sizeText() const;
    // -1 for a folder, else size.
    qint64 sizeSort() const { return isFolder ? -1 : size; }

    // Reads one entry; nothing when it cannot be read (vanished, no permission).
    static std::optional<FileItem> read(const QString& path);
    // An entry whose type, size and date a walk has read already (not through a link):
    // only its kind and its tags are looked up. encodedPath is the path in the file
    // system's encoding.
    static FileItem fromFacts(QString url, QString name, bool isFolder, qint64 size, std::optional<qint64> modifiedMs,
                              const char* encodedPath);

    enum class Hidden { include, skip };

    // Reads every entry of a folder ("." and ".." excluded), in directory order.
    // Entries that vanish while reading are left out, and hidden ones when asked to.
    // Fails only when the folder cannot be opened.
    static Expected<QList<FileItem>> list(const QString& folder, Hidden hidden = Hidden::include);

    friend bool operator==(const FileItem&, const FileItem&) = default;
};

size_t qHash(const FileItem& item, size_t seed = 0);

// The two ways a pane shows its entries; the texts are what settings store.
enum class ViewMode { details, icons };

namespace ViewModes {
inline constexpr ViewMode allCases[] = {ViewMode::details, ViewMode::icons};
QString toText(ViewMode mode);
std::optional<ViewMode> fromText(const QString& text);
} // namespace ViewModes
