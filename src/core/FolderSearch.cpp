#include "core/FolderSearch.h"

#include "platform/FolderWalker.h"
#include "platform/Shutdown.h"

namespace FolderSearch {

std::optional<QList<FileItem>> find(const QString& root, const QString& query, bool hidden,
                                    const std::atomic_bool& cancelled, int limit)
{
    Shutdown::followApplication();
    QList<FileItem> hits;
    bool stopped = false;
    FolderWalker::Options options;
    options.skipHidden = !hidden;
    FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
        if (cancelled.load(std::memory_order_relaxed) || Shutdown::requested()) {
            stopped = true;
            return FolderWalker::Step::stop;
        }
        // The name with its extension, whatever a desktop would display.
        if (entry.name().contains(query, Qt::CaseInsensitive)) {
            if (auto item = FileItem::read(entry.path()))
                hits.append(std::move(*item));
            if (hits.size() >= limit)
                return FolderWalker::Step::stop;
        }
        return FolderWalker::Step::next;
    });
    if (stopped)
        return std::nullopt;
    return hits;
}

} // namespace FolderSearch
