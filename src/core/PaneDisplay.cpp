#include "core/PaneDisplay.h"

#include "core/FolderSizes.h"
#include "platform/ByteCount.h"

void PaneDisplay::setItems(const QList<FileItem>& items)
{
    m_sorter.setItems(items);
    m_displayed.reset();
}

QList<FileItem> PaneDisplay::displayed(const SortOrder& order, const ItemSorter::Filter& filter) const
{
    if (ItemSorter::sortsBySize(order))
        return m_sorter.sorted(order, filter, [](const QString& url) { return FolderSizes::shared().size(url); });
    if (!m_displayed)
        m_displayed = m_sorter.sorted(order, filter);
    return *m_displayed;
}

QList<FileItem> PaneDisplay::selected(const QList<FileItem>& items, const QSet<QString>& selection)
{
    QList<FileItem> selected;
    if (selection.isEmpty())
        return selected;
    for (const FileItem& item : items) {
        if (selection.contains(item.url))
            selected.append(item);
    }
    return selected;
}

QString PaneDisplay::statusText(const QList<FileItem>& items, const QSet<QString>& selection,
                                const std::optional<qint64>& freeSpace)
{
    const qsizetype count = items.size();
    QString text = QString::number(count) + QStringLiteral(" Element") + (count == 1 ? QString() : QStringLiteral("e"));
    const QList<FileItem> chosen = selected(items, selection);
    if (!chosen.isEmpty()) {
        text += QStringLiteral("   |   ") + QString::number(chosen.size()) + QStringLiteral(" ausgewählt");
        qint64 total = 0;
        for (const FileItem& item : chosen)
            total += item.isFolder ? FolderSizes::shared().size(item.url).value_or(0) : item.size;
        if (total >= 1)
            text += QStringLiteral("  ") + ByteCount::format(total);
    }
    if (freeSpace)
        text += QStringLiteral("   |   ") + ByteCount::format(*freeSpace) + QStringLiteral(" frei");
    return text;
}
