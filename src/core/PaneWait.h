#pragma once

#include "core/PaneRequests.h"
#include "platform/Background.h"

#include <QString>
#include <QStringList>

#include <utility>

// A pane's work on items that may lie on a volume that may not answer (a share, a FUSE
// mount, a removable volume, however reached): it runs on a worker of the pool that
// quitting leaves (Background::volumePool), the status bar says what the pane waits
// for meanwhile, and the result comes back to the window's thread while the pane
// lives. Work on local items runs at once, as before. Work that changes something
// asks Shutdown::requested() between looking at the volume and acting on it: what
// waited when the user quit is left as it was.
namespace PaneWait {

// The status bar's text while the pane waits for such a volume.
QString text();
// True when any of the paths may lie on such a volume (links on the way followed).
bool mayHang(const QStringList& paths);

// Runs work() and hands its result to done(): at once, or, when any of the paths may
// hang, work() on a worker (it must own or copy what it uses) and done() on the
// pane's thread, only while the pane lives.
template <typename Work, typename Done>
void run(PaneRequests& pane, const QStringList& paths, Work work, Done done)
{
    if (!mayHang(paths)) {
        done(work());
        return;
    }
    const QString busy = text();
    pane.setBusyMessage(busy);
    Background::run(
        &pane, std::move(work),
        [pane = &pane, busy, done = std::move(done)](auto result) mutable {
            // Another job of the pane may have put up its own text meanwhile.
            if (pane->busyMessage() == busy)
                pane->setBusyMessage(std::nullopt);
            done(std::move(result));
        },
        Background::volumePool());
}

} // namespace PaneWait
