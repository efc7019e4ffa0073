#pragma once

#include "core/TransferStep.h"
#include "platform/Expected.h"
#include "platform/FileTree.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace Durability {
class Writeback;
}

class TransferJob;
class TransferState;

// The file-system work of a browser copy or move. A step on one volume that moves is a
// rename that never replaces; everything else is copied beside the target under the
// hidden name ".orvalis-kopie-…", an item being replaced goes to the Trash (deleted for
// good only when the Trash refuses it), the copy is moved into place without
// replacing anything, and for a move the source is deleted only after its copy is
// complete, in place and flushed to stable storage (one flush for a batch of items),
// and only as far as it is what the copy saw and its copy is still the one placed:
// what was written into it meanwhile, or whose copy was removed or replaced, stays at
// the old place, with the folders that hold it, and is reported.
// The target folder therefore never shows a half-copied item under its final name, and
// a failed or cancelled copy leaves no temporary copy. A temporary copy is locked while
// it is written and entered in the register of work items until it is placed; what a
// killed process left behind is removed by the next transfer into its folder. Contents
// are compared only where the source's times cannot tell a change (a volume that
// stamps whole seconds, or keeps no change time of its own): such a file is taken
// aside under a private name in its folder and goes only while its bytes are still its
// copy's (FileTree::removeSeen). The comparison shows its progress (TransferState's
// comparison), and a cancel, or the end of the process, stops it: the file being
// compared gets its own name back at once, and it and every file not compared yet
// stay at the old place while their copies go (FileTree::removeCopies), so that every
// item is at one place, as after a cancelled copy. What a killed move left aside is
// known by the record it wrote and gets its name back at the next move from that
// folder or of a folder holding it. A removal never enters another file system
// mounted inside a source. Everything but start() and the cancels runs on the calling
// (worker) thread; progress and cancellation pass through the TransferState.
namespace TransferEngine {

struct Size {
    qint64 bytes = 0;
    int files = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

// Bytes and files of an item: a file or link counts its own size and 1; a folder the
// sum over everything in it (links not followed), itself nothing. An unreadable item
// counts (0, 1), an unreadable entry inside a folder one file of 0 bytes. The walk
// stops early (with a partial count) once state, when given, is cancelled.
Size measure(const QString& path, const TransferState* state = nullptr);

// The hidden name of the temporary copy beside an item called finalName:
// ".orvalis-kopie-", 8 upper-case hex digits, "-", finalName (shortened when the
// whole would be too long for the file system).
QString temporaryName(const QString& finalName);

// The prefix every temporary copy starts with.
inline constexpr char16_t kTemporaryPrefix[] = u".orvalis-kopie-";

// True for a name temporaryName() makes: the prefix, 8 hex digits and "-".
bool isTemporaryName(QByteArrayView name);

// Removes the temporary copies in folder that no process writes any more (what a
// killed copy left behind, a folder with its partial contents); the count removed.
// Only the copies this user's copies entered in the register of work items go
// (WorkLocks::Kinds::recorded): anything else of such a name, the user's own file
// or folder, a link, another user's file, stays. Copies in use, here or in another
// process, stay.
int removeStaleTemporaries(const QString& folder);

// Copies src to the temporary copy dst, where nothing may exist yet (EEXIST
// otherwise). The copy stays locked until placeTemporary() or dropTemporary(). On
// failure or cancellation (ECANCELED) what was created at dst is removed. seen, when
// given, receives what the copy saw of the source, writeback the files copied, and
// srcFolder is a descriptor of src's folder to take it from (CopyTree::copy).
Expected<void> copy(const QString& src, const QString& dst, TransferState& state, FileTree::Seen* seen = nullptr,
                    Durability::Writeback* writeback = nullptr, int srcFolder = -1);

// The failure line of a moved item of which something was new or changed after its
// copy began: that part stays at the old place, under the name remains tells where
// that is not the source's own (the item renamed meanwhile, a file kept beside one
// saved to its name).
QString changedDuringMove(const QString& source, const FileTree::Remains& remains = {});

// How a moved item ended whose comparison with its copy was stopped.
enum class StoppedMove {
    stays,      // it was being compared: all of it stays at the old place
    split,      // what was compared is in the target, the rest at the old place
    bothPlaces, // a copy of what stayed could not go (it changed since it was made)
};

// The line of a moved item whose comparison with its copy the cancel (or the end of
// the process) stopped: what was not compared stays at the old place under its own
// name, and its copy in the target went, as far as how says.
QString stoppedDuringMove(const QString& source, StoppedMove how);

// Moves the finished temporary copy to dst without replacing anything and gives up
// its lock; should that fail, the copy is removed.
Expected<void> placeTemporary(const QString& temporary, const QString& dst);

// Removes a temporary copy that will not be placed and gives up its lock.
void dropTemporary(const QString& temporary);

// Puts the item in the Trash; when the Trash refuses it, deletes it for good without
// following links, and a failure of that deletion is the error. A folder that holds the
// mount point of another volume, which the Trash refuses, stays, and the refusal is
// the error. An item that is gone already counts as done.
Expected<void> discard(const QString& path);

// Carries out the steps in order, stopping before the next step once cancelled (what
// follows a complete copy is carried out still, but for the comparisons of sources
// with their copies, which end there: what was not compared stays in place and its
// copy goes, and the item that was being compared, or that is now part at each place,
// gets a line of stoppedDuringMove(); state's stoppedEarly() tells whether the cancel
// left anything undone), or once a
// target folder that another process holds has used up the request's one wait (the
// lock patience of state): that step's line is the last. Returns one line per
// failed step, in step order: the source's name, ": " and the German reason. A
// cancelled step gives no line. A moved item whose source is gone by
// the time it is to be deleted counts as moved; one that changed meanwhile gives
// changedDuringMove(). Each finished step, failed or not, advances the
// progress by its measured size: measured holds those sizes, one per step, when the
// caller has them already; otherwise every source is measured before its step.
QStringList run(const QList<TransferStep>& steps, bool move, TransferState& state,
                const QList<Size>& measured = {});

// Measures and runs the steps on a thread of the transfers' own pool for job, which
// must live on the main thread. The totals are handed to the job (totalBytes,
// totalFiles, measuring false) and, when the engine has returned, the job's timer is
// stopped and job->finished() is emitted, both on the main thread, cancelled only
// when the cancel left work undone (TransferState::stoppedEarly()). Should the job be
// gone by then, the transfer still runs to its end and its outcome is dropped.
// Quitting waits for the transfer as for the shared pool; one that touches a volume
// that may not answer (Volumes::mayHang) it waits for only briefly
// (Background::kLeftGrace): stuck on that volume, it is left as a killed one is, its
// items where they were and its temporary copy for the next transfer there to remove.
void start(TransferJob* job, const QList<TransferStep>& steps, bool move);

// Cancels every transfer that start() began, without waiting. Runs when the
// application quits (start() connects it to QCoreApplication::aboutToQuit): each
// stops and removes its temporary copy while quitting waits for its pool.
void cancelAll();

// Cancels every transfer that start() began and waits until each has stopped and
// removed its temporary copy.
void cancelAllAndWait();

// How many transfers that start() began are still running.
int runningCount();

} // namespace TransferEngine
