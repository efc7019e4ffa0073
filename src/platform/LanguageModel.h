#pragma once

#include <QString>

#include <memory>
#include <optional>

// The on-device language model that names folders, receipts and recipes. This platform
// ships none: the system model reports that it is not supported here, so every caller
// takes its fallback. Tests install a scripted model in its place. A model answers one
// request at a time per session; callers make a new session for every request.
class LanguageModel {
public:
    enum class Availability {
        available,
        // No on-device model exists on this system at all.
        unsupportedSystem,
        // The machine cannot run the model.
        deviceNotEligible,
        // The user switched the model off.
        switchedOff,
        // The model is still being prepared.
        notReady,
        // Any other reason.
        unavailable,
    };

    virtual ~LanguageModel() = default;

    virtual Availability availability() const = 0;
    bool isAvailable() const { return availability() == Availability::available; }

    // One request in a fresh session with the given instructions, default generation
    // options and a plain-text answer. Nothing when the request fails. Blocks while the
    // model works: call it off the main thread. Safe to call from several threads.
    virtual std::optional<QString> respond(const QString& instructions, const QString& prompt) = 0;

    // The model the program uses: the system's, unless a test replaced it.
    static std::shared_ptr<LanguageModel> current();
    // Replaces the model for the rest of the process; nothing restores the system's.
    static void setCurrent(std::shared_ptr<LanguageModel> model);
};
