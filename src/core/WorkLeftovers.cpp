/*
 * Takes the recorded work items by folder on one background worker, clears folders on ordinary
 * volumes there in turn, and queues each folder that may hang as its own task on the volume pool.
 */
#include "core/WorkLeftovers.h"

#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Shutdown.h"
#include "platform/WorkLocks.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>

namespace WorkLeftovers {

namespace {

// Only the items the register names in the folder, and only those no process holds.
void removeIn(const QString& folder, const QSet<QByteArray>& names)
{
    // Asked when the removal runs rather than when it is queued, as quitting may have begun in
    // between.
    if (Shutdown::requested())
        return;
    (void)WorkLocks::removeUnheld(
        folder, [&names](QByteArrayView name) { return names.contains(name.toByteArray()); },
        WorkLocks::Kinds::recorded);
}

} // namespace

void removeAtStart()
{
    // The inner tasks copy folder and names, because they may still be queued when this lambda
    // ends and places is destroyed.
    Background::start([] {
        const QHash<QString, QSet<QByteArray>> places = WorkLocks::recorded();
        for (auto place = places.cbegin(); place != places.cend(); ++place) {
            if (Volumes::mayHang(place.key()))
                Background::start([folder = place.key(), names = place.value()] { removeIn(folder, names); },
                                  Background::volumePool());
            else
                removeIn(place.key(), place.value());
        }
    });
}

} // namespace WorkLeftovers
