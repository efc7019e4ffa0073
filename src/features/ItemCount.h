#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// What the properties sheet adds up for its items: the bytes of everything inside
// them and the numbers of files and folders. A folder given counts its contents, not
// itself; inside it every entry that is not a folder (files, links, entries that cannot
// be read) is a file with the size the file system reports for the entry itself.
// Links are not followed; the kernel's trees and shares inside a local folder are not
// entered (TreeBounds). Anything given that is not a folder is one file. Items given
// twice count twice.
struct ItemCount {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;

    // Walks the items on the calling thread (and the walk's helpers); ends early with
    // a partial count when `stop` or the program's shutdown flag is set.
    static ItemCount of(const QStringList& paths, const std::atomic<bool>* stop = nullptr);

    friend bool operator==(const ItemCount&, const ItemCount&) = default;
};

// The facts the properties sheet shows of its first item, each missing when it
// cannot be read.
struct ItemDetails {
    bool isFolder = false;
    std::optional<QString> kind;
    std::optional<QDateTime> created;
    std::optional<QDateTime> modified;

    static ItemDetails read(const QString& path);
};
