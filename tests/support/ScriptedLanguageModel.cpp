/*
 * Answers prompts from a script or a queue, with one mutex guarding all state so that a test can
 * change or read it while another thread asks.
 */
#include "support/ScriptedLanguageModel.h"

ScriptedLanguageModel::ScriptedLanguageModel(Availability availability) : m_availability(availability) {}

LanguageModel::Availability ScriptedLanguageModel::availability() const
{
    std::lock_guard lock(m_mutex);
    return m_availability;
}

// The availability is not consulted here, so a request is recorded and answered even while the
// model reports itself unavailable.
std::optional<QString> ScriptedLanguageModel::respond(const QString& instructions, const QString& prompt)
{
    std::function<std::optional<QString>(const QString&)> script;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append({instructions, prompt});
        if (!m_script) {
            if (m_answers.isEmpty())
                return std::nullopt;
            return m_answers.takeFirst();
        }
        // Copied under the lock and called after its release, so the script may call back into
        // this object without deadlocking.
        script = m_script;
    }
    return script(prompt);
}

void ScriptedLanguageModel::setAvailability(Availability availability)
{
    std::lock_guard lock(m_mutex);
    m_availability = availability;
}

void ScriptedLanguageModel::setScript(std::function<std::optional<QString>(const QString&)> script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void ScriptedLanguageModel::enqueue(std::optional<QString> answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.append(std::move(answer));
}

QList<ScriptedLanguageModel::Request> ScriptedLanguageModel::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
