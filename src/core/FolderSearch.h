#pragma once

#include "core/FileItem.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// The recursive name search of a pane: every entry below a folder whose name contains
// a text, ignoring case, depth first in directory order. Links are listed but never
// followed into; hidden entries (and everything inside hidden folders) take part only
// when asked; unreadable folders are passed over silently. Runs on any thread.
namespace FolderSearch {

inline constexpr int kMaxHits = 3000;

// The hits, at most limit of them; nothing when cancelled was set (or the program
// began to quit) before the end.
std::optional<QList<FileItem>> find(const QString& root, const QString& query, bool hidden,
                                    const std::atomic_bool& cancelled, int limit = kMaxHits);

} // namespace FolderSearch
