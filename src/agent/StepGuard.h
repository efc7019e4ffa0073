#pragma once

#include "core/KeptFolders.h"
#include "platform/Expected.h"

#include <QStringList>

struct JournalStep;

// The one test every step of the agent passes before anything is done to its items:
// when execution carries it out, when undo takes it back, and when the record of a
// run that a process left behind is settled. The places a step names must lie apart:
// no two are one item (by device and inode where both are there, else by path) and
// none lies in another (by path, the links of the folders above resolved). None is the
// home folder or the root, nor a folder KeptFolders keeps, nor holds one. A step that
// fails is refused whole: nothing of it is done, compared or put away. Reads the disk:
// off the window's thread.
namespace StepGuard {

// Fine when a step between these places may go ahead; else why not, in German. Empty
// places are passed over.
Expected<void> check(const QStringList& places, const KeptFolders& kept);
// The same for the places a journalled step names: from, to and trashedOriginal.
Expected<void> check(const JournalStep& step, const KeptFolders& kept);

// Why an item stays that KeptFolders keeps (or that holds one), naming the kept folder
// by its path below the item.
QString keptMessage(const QString& item, const KeptFolders::Kept& kept);

inline const QString samePlaceMessage = QStringLiteral("Quelle und Ziel sind derselbe Ort");
inline const QString sourceInTargetMessage = QStringLiteral("Die Quelle liegt im Ziel");

} // namespace StepGuard
