/*
 * Runs blocking lookups on the background pool and keeps the one geocoder the program shares.
 * Callers take it from current() and call reverse() or forward(), which capture it by shared_ptr,
 * so a setCurrent() meanwhile does not cut a running lookup short.
 */
#include "platform/Geocoder.h"
#include "platform/Background.h"
#include "platform/TableGeocoder.h"

#include <mutex>

namespace {

std::mutex& geocoderMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Geocoder>& installedGeocoder()
{
    static std::shared_ptr<Geocoder> geocoder = std::make_shared<TableGeocoder>();
    return geocoder;
}

} // namespace

void Geocoder::reverse(const GeoPosition& position, QObject* context, Done done)
{
    // The geocoder stays alive while its lookup runs, also if it is replaced meanwhile.
    Background::run(
        context, [self = shared_from_this(), position] { return self->reverseLookup(position); },
        [done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

void Geocoder::forward(const QString& address, QObject* context, Done done)
{
    Background::run(
        context, [self = shared_from_this(), address] { return self->forwardLookup(address); },
        [done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

std::shared_ptr<Geocoder> Geocoder::current()
{
    // The caller gets a shared_ptr of its own, so the lock covers just the copy and not the
    // lookups.
    std::lock_guard lock(geocoderMutex());
    return installedGeocoder();
}

void Geocoder::setCurrent(std::shared_ptr<Geocoder> geocoder)
{
    std::lock_guard lock(geocoderMutex());
    // Null puts a fresh TableGeocoder in place, so current() never returns null.
    installedGeocoder() = geocoder ? std::move(geocoder) : std::make_shared<TableGeocoder>();
}
