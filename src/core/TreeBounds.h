#pragma once

#include "platform/FolderWalker.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

// Where a walk that adds up a folder tree may go: never into the kernel's own trees
// (/proc, /sys, /dev and /run, except the volumes mounted below /run) or another
// pseudo file system, and from a local folder never into a network share mounted
// inside it. Each file system met is judged once. Shared by the folder sizes and the
// properties count; mayEnter() may be called from the walk's threads at once.
class TreeBounds final {
public:
    explicit TreeBounds(const QString& root);

    // False when the root itself must not be walked (a kernel tree, a pseudo file
    // system, or nothing there); such a tree counts as empty.
    bool walkable() const { return m_walkable; }

    // Whether the walk enters the folder entry.
    bool mayEnter(const FolderWalker::Entry& folder);

    // True for paths inside the kernel's trees; the removable volumes and network
    // shares mounted below /run (/run/media, the gvfs folder) are none.
    static bool isKernelTree(const QString& path);

private:
    QString m_root;
    bool m_walkable = false;
    std::optional<bool> m_rootIsLocal; // under m_lock
    std::uint64_t m_rootDevice = 0;
    std::mutex m_lock;
    QHash<std::uint64_t, bool> m_enterDevice;
};
