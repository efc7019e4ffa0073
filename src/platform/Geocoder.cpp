#include "platform/Geocoder.h"
#include "platform/Background.h"
#include "platform/ScriptedGeocoder.h"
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
    std::lock_guard lock(geocoderMutex());
    return installedGeocoder();
}

void Geocoder::setCurrent(std::shared_ptr<Geocoder> geocoder)
{
    std::lock_guard lock(geocoderMutex());
    installedGeocoder() = geocoder ? std::move(geocoder) : std::make_shared<TableGeocoder>();
}

Geocoder::Answer ScriptedGeocoder::reverseLookup(const GeoPosition& position)
{
    return answer(position);
}

Geocoder::Answer ScriptedGeocoder::forwardLookup(const QString& address)
{
    return answer(address);
}

Geocoder::Answer ScriptedGeocoder::answer(const Request& request)
{
    Script script;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        if (!m_script) {
            if (m_answers.isEmpty())
                return Error::message(QStringLiteral("Keine Antwort vorgesehen."));
            return m_answers.takeFirst();
        }
        script = m_script;
    }
    // The script runs outside the lock, so it may ask the geocoder itself.
    return script(request);
}

void ScriptedGeocoder::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void ScriptedGeocoder::enqueue(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.append(std::move(answer));
}

QList<ScriptedGeocoder::Request> ScriptedGeocoder::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
