#pragma once

#include "platform/Expected.h"
#include "platform/FileTree.h"

#include <QString>

class TransferState;

namespace Durability {
class Writeback;
}

// The program's one recursive copy. It copies a file, a folder with everything in it,
// or a symbolic link as a link, to a place where nothing exists yet, and keeps the
// data (DataCopy: the faster way between the two file systems), the permissions, the owner where the
// user may set it, the times and the extended attributes (which carry ACLs). Metadata
// the target cannot hold (extended attributes on a volume without them, an owner the
// user may not give away) is left out silently; any failure to read or write data,
// or to create an entry, fails the whole copy. Progress and cancellation go through
// the TransferState; a cancelled copy ends with ECANCELED.
namespace CopyTree {

// The refusal of a copy whose destination lies inside its source, however it is
// reached (a link, a bind mount of a subfolder): such a copy would copy itself.
inline const QString intoItselfMessage = QStringLiteral("Der Zielordner liegt in der Quelle.");

enum class Hold {
    none,
    // dst is a work item (a temporary copy): it is locked and entered in the register
    // of work items from the moment it exists until WorkLocks::release(dst), so that
    // no cleanup takes it for a leftover while it is written, and one takes it, with
    // all it holds, once its writer is gone.
    untilReleased,
};

// The error carries the errno of the first failure (ECANCELED when cancelled; ELOOP
// with intoItselfMessage when a folder of the source turns out to be the destination's
// folder or one above it). What the copy created at dst before it failed is left for
// the caller to remove.
//
// When seen is given, a copy that succeeds leaves in it what it saw of every entry it
// copied, as it was before its data was read (a folder's mode, owner and extended
// attributes as they were when they were copied, after its contents), and what it
// made of it; a file that changed while it was read is marked so that it never
// matches. A move hands that to FileTree::removeSeen, so that what was written into
// the source meanwhile stays, and so does a source whose copy is no longer the one made.
//
// When writeback is given, every file copied is handed to it once its data is complete:
// a move that flushes before its sources go gets its copy written out meanwhile.
//
// srcFolder, when given, is a descriptor of src's folder that the caller holds open:
// the copy takes src from there, so that the caller removes later what this very
// copy saw, wherever that folder was moved meanwhile.
Expected<void> copy(const QString& src, const QString& dst, TransferState& state, Hold hold = Hold::none,
                    FileTree::Seen* seen = nullptr, Durability::Writeback* writeback = nullptr, int srcFolder = -1);

} // namespace CopyTree
