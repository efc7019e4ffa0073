/*
 * Both lookups funnel into one function that logs the request and picks the reply under a mutex,
 * so a test can script and inspect the geocoder while another thread asks it.
 */
#include "support/ScriptedGeocoder.h"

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
        // A set script wins over queued answers, which stay queued meanwhile; setting an empty
        // script brings the queue back into use.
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
