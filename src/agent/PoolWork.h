#pragma once

#include <QtGlobal>

#include <functional>

// Work split over the calling thread and a few threads of the background pool, for
// the hashing of the duplicate search and of the copy check. The caller works along
// and never waits for a share that no pool thread has started, so it may itself run
// on the pool, however busy the pool is.
namespace PoolWork {

// Runs work(i) for every i below count, on the calling thread and at most helpers
// pool threads, and returns when every call has returned. Calls not yet started when
// the program quits are left out.
void forEach(qsizetype count, int helpers, const std::function<void(qsizetype)>& work);

} // namespace PoolWork
