#pragma once

#include "platform/Geocoder.h"

#include <QList>

#include <functional>
#include <mutex>
#include <variant>

// A stand-in geocoder for tests: it records every request and answers through a
// script (a function of the request) or, without one, from a queue of canned answers;
// an empty queue answers with an error.
class ScriptedGeocoder final : public Geocoder {
public:
    // A reverse request carries a position, a forward one the typed text.
    using Request = std::variant<GeoPosition, QString>;
    using Script = std::function<Answer(const Request&)>;

    Answer reverseLookup(const GeoPosition& position) override;
    Answer forwardLookup(const QString& address) override;

    void setScript(Script script);
    void enqueue(Answer answer);
    QList<Request> requests() const;

private:
    Answer answer(const Request& request);

    mutable std::mutex m_mutex;
    Script m_script;
    QList<Answer> m_answers;
    QList<Request> m_requests;
};
