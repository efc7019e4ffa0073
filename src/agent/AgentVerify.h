#pragma once

#include "agent/CleanupAgent.h"

#include <QString>

#include <optional>

// The checked copy that execution and undo share. Nothing here touches agent state;
// everything runs on the calling (worker) thread.
namespace AgentVerify {

// Above this many bytes a single file is compared by size alone, and a folder's files
// are hashed only until this many bytes have been hashed.
inline constexpr qint64 kHashBudget = 2'000'000'000;

// Copies source to target, where nothing may exist yet: the copy is made under a
// hidden ".orvalis-kopie-" name beside the target, checked against the source with
// CleanupAgent::verifyCopy, and only then moved to the target without replacing
// anything. A copy that fails the check, or cannot be put in place, is removed again
// and the source stays as it was. Returns nothing on success, else the German reason:
// `mismatch` when the check failed.
std::optional<QString> copyChecked(const QString& source, const QString& target,
                                   const CleanupAgent::FileOperations& operations, const QString& mismatch);

} // namespace AgentVerify
