#pragma once

#include <QString>

class FolderSizes;
struct FileItem;

// The text of one row's size column in the details table. A file shows its own size;
// a folder its computed size when one is known (also while it is being computed
// again), "…" while its first size is being computed, and nothing otherwise. The
// switches of the cache are not looked at: a size computed earlier stays visible.
// SizeCellDelegate draws it.
class SizeCell final {
public:
    explicit SizeCell(const FileItem& item);
    SizeCell(const FileItem& item, const FolderSizes& sizes);

    QString text() const;

private:
    const FileItem& m_item;
    const FolderSizes& m_sizes;
};
