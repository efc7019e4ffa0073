#include "platform/LanguageModel.h"
#include "platform/ScriptedLanguageModel.h"

#include <mutex>

namespace {

// This system has no on-device language model that programs can ask.
class SystemLanguageModel final : public LanguageModel {
public:
    Availability availability() const override { return Availability::unsupportedSystem; }
    std::optional<QString> respond(const QString&, const QString&) override { return std::nullopt; }
};

std::mutex& modelMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<LanguageModel>& installedModel()
{
    static std::shared_ptr<LanguageModel> model = std::make_shared<SystemLanguageModel>();
    return model;
}

} // namespace

std::shared_ptr<LanguageModel> LanguageModel::current()
{
    std::lock_guard lock(modelMutex());
    return installedModel();
}

void LanguageModel::setCurrent(std::shared_ptr<LanguageModel> model)
{
    std::lock_guard lock(modelMutex());
    installedModel() = model ? std::move(model) : std::make_shared<SystemLanguageModel>();
}

ScriptedLanguageModel::ScriptedLanguageModel(Availability availability) : m_availability(availability) {}

LanguageModel::Availability ScriptedLanguageModel::availability() const
{
    std::lock_guard lock(m_mutex);
    return m_availability;
}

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
