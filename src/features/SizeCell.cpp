/*
 * Picks a size text by testing for a file, a known size and a pending one, in that order.
 */
#include "features/SizeCell.h"

#include "core/FileItem.h"
#include "core/FolderSizes.h"

SizeCell::SizeCell(const FileItem& item)
    : SizeCell(item, FolderSizes::shared())
{
}

// Both arguments are kept as references and must outlive the cell.
SizeCell::SizeCell(const FileItem& item, const FolderSizes& sizes)
    : m_item(item)
    , m_sizes(sizes)
{
}

QString SizeCell::text() const
{
    if (!m_item.isFolder)
        return m_item.sizeText();
    if (const std::optional<qint64> bytes = m_sizes.size(m_item.url()))
        return FolderSizes::text(*bytes);
    if (m_sizes.isPending(m_item.url()))
        return QStringLiteral("…");
    return {};
}
