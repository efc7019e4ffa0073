#include "core/FolderSearch.h"

#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <algorithm>

namespace FolderSearch {

std::optional<QList<FileItem>> find(const QString& root, const QString& query, bool hidden,
                                    const std::atomic_bool& cancelled, int limit)
{
    Shutdown::followApplication();
    QList<FileItem> hits;
    bool stopped = false;
    FolderWalker::Options options;
    options.skipHidden = !hidden;
    QString name;
    FolderWalker::walk(root, options, [&](const FolderWalker::Entry& entry) {
        if (cancelled.load(std::memory_order_relaxed) || Shutdown::requested()) {
            stopped = true;
            return FolderWalker::Step::stop;
        }
        // The name with its extension, whatever a desktop would display; a plain ASCII
        // name is put into the same text every time instead of a new one apiece.
        const QByteArray& raw = entry.nativeName();
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            name.resize(0);
            name.append(QLatin1StringView(raw.constData(), raw.size()));
        } else {
            name = entry.name();
        }
        if (name.contains(query, Qt::CaseInsensitive)) {
            // The walk has read the entry's facts; a link is read again as what it
            // points to, as the listing shows it.
            const FolderWalker::Entry::Facts* facts = entry.facts();
            if (facts && entry.kind() != FolderWalker::Kind::link) {
                const qint64 modified = qint64(facts->modified.tv_sec) * 1000 + facts->modified.tv_nsec / 1000000;
                hits.append(FileItem::fromFacts(entry.path(), std::move(name), entry.isFolder(), facts->size, modified,
                                                entry.tags()));
            } else if (auto item = FileItem::readAt(entry.folderFd(), entry.nativeName().constData(), entry.path(),
                                                    entry.nativeFolder())) {
                hits.append(std::move(*item));
            }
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
