#pragma once

#include "core/KeptFolders.h"
#include "platform/Expected.h"

#include <QStringList>

struct JournalStep;

// The one test every step of the agent passes before anything is done to its items:
// when execution carries it out, when undo takes it back, and when the record of a
// run that a process left behind is settled. Each place is judged where the file
// system reaches it (FileTree::resolvedItem: the links and ".." on the way followed
// as the kernel follows them; a link as the last name is the link's own place), and
// the step then acts on exactly the places judged, never on the text again. The
// places a step names must lie apart: no two are one item (the same place, the same
// device and inode, or a link and the place it leads to) and none lies in another.
// None is the home folder or the root, nor a folder KeptFolders keeps, nor holds
// one. A step that fails is refused whole: nothing of it is done, compared or put
// away. The folders execution made for a step's item pass the guard too before they
// go again. Reads the disk: off the window's thread.
namespace StepGuard {

// The places as the file system reaches them, in the given order, when a step between
// them may go ahead; else why not, in German. Empty places are passed over and stay
// empty.
Expected<QStringList> check(const QStringList& places, const KeptFolders& kept);
// The same for the places a journalled step names: the step with from, to and
// trashedOriginal as the file system reaches them.
Expected<JournalStep> check(const JournalStep& step, const KeptFolders& kept);

// The folders execution made for the step's item (createdFolders) that may go again
// once they are empty, as the file system reaches them, outermost first: those that
// hold the item at `to`, and that KeptFolders keeps nothing of. The others stay,
// whatever a record names.
QStringList madeFolders(const JournalStep& step, const KeptFolders& kept);

// Why an item stays that KeptFolders keeps (or that holds one), naming the kept folder
// by its path below the item.
QString keptMessage(const QString& item, const KeptFolders::Kept& kept);

inline const QString samePlaceMessage = QStringLiteral("Quelle und Ziel sind derselbe Ort");
inline const QString sourceInTargetMessage = QStringLiteral("Die Quelle liegt im Ziel");

} // namespace StepGuard
