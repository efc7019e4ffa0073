#pragma once

#include "platform/LanguageModel.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <mutex>

// A stand-in model for tests: it reports the availability it is given, records every
// request and answers through a script (a function of the prompt) or, without one,
// from a queue of canned answers, where an empty optional plays a failed request.
class ScriptedLanguageModel final : public LanguageModel {
public:
    struct Request {
        QString instructions;
        QString prompt;
    };

    explicit ScriptedLanguageModel(Availability availability = Availability::available);

    Availability availability() const override;
    std::optional<QString> respond(const QString& instructions, const QString& prompt) override;

    void setAvailability(Availability availability);
    void setScript(std::function<std::optional<QString>(const QString& prompt)> script);
    void enqueue(std::optional<QString> answer);
    QList<Request> requests() const;

private:
    mutable std::mutex m_mutex;
    Availability m_availability;
    std::function<std::optional<QString>(const QString&)> m_script;
    QList<std::optional<QString>> m_answers;
    QList<Request> m_requests;
};
