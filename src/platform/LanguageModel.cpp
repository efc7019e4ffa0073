/*
 * Keeps the process's one language model in a function-local static behind a mutex, beginning with
 * a system model that answers no request.
 */
#include "platform/LanguageModel.h"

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
    // The returned copy shares ownership, so a caller's model outlives a later setCurrent.
    return installedModel();
}

void LanguageModel::setCurrent(std::shared_ptr<LanguageModel> model)
{
    std::lock_guard lock(modelMutex());
    // A null pointer installs a fresh SystemLanguageModel, so current never returns null.
    installedModel() = model ? std::move(model) : std::make_shared<SystemLanguageModel>();
}
