#pragma once

#include "core/SendTo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folders the Photos screen offers for a transfer besides the "Senden an"
// targets, and its memory of recently used folders ("recentPhotoTargets": paths,
// newest first, one a line, at most five). Plain functions of their inputs; the
// screen reads and writes the setting.
namespace PhotoTargets {

inline constexpr int kRecentLimit = 5;

// The remembered folders of the stored text, newest first; blank lines are skipped.
QStringList recent(const QString& raw);

// The pane's current folder first (always), then the quick-access folders and the
// remembered ones, each folder once and none that is a send-to target's folder.
QStringList offered(const QString& current, const QList<SendTarget>& sendTo, const QStringList& pinned,
                    const QStringList& recentFolders);

// The stored text after a transfer to dest without a target's own move flag: dest
// in front, no duplicates, at most five. Nothing when dest is not remembered (the
// current folder or a quick-access folder).
std::optional<QString> remembering(const QString& raw, const QString& dest, const QString& current, bool pinned);

} // namespace PhotoTargets
