#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <utility>

// Awaiting a future on the main thread for an object that may go first: the
// continuation runs on the owner's thread once the future has finished (also when it
// was cancelled), and never once the owner is gone, because the watcher that calls it
// is the owner's child. The safe form of `future.then(owner, …)`, which Qt 6.4
// asserts on when the owner dies first.
namespace FutureWatch {

// done(future) with the finished future.
template <typename T, typename Done>
void whenFinished(QObject* owner, const QFuture<T>& future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

// The single result of a finished future, or nothing when it has none (cancelled).
template <typename T>
std::optional<T> result(const QFuture<T>& future)
{
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

} // namespace FutureWatch
