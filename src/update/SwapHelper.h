#pragma once

#include "platform/Expected.h"

#include <QString>

#include <chrono>

// Starts orvalis-swap, the small program that puts a checked new version in place of
// the installed one after the program has quit and starts it again. It gets a pidfd
// of the awaited process, taken here while that process surely lives, so it waits for
// exactly that process; and it says when it is ready, so the program quits only once
// someone is there to finish the update.
namespace SwapHelper {

struct Start {
    // The helper itself: bin/orvalis-swap of the checked new folder.
    QString helper;
    QString installed;
    QString fresh;
    // The program started afterwards, a path inside the installed folder.
    QString program;
    // Where a failed exchange leaves its reason.
    QString note;
    // The process whose end the helper waits for.
    qint64 awaited = 0;
};

// How long the helper may take to say it is ready.
inline constexpr std::chrono::milliseconds readyLimit{10'000};

// Starts the helper detached (a session of its own, outliving this process) and waits
// until it is ready. Fails when the pidfd cannot be taken, the helper cannot be
// started, or it ends or stays silent without saying it is ready. Blocks: call from a
// worker.
Expected<void> start(const Start& start);

} // namespace SwapHelper
