/*
 * Turns the agent's settings into typed values and back, holding no state of its own: each call
 * goes straight to the Defaults it is given. Lists travel as JSON through JsonFields, while
 * numbers, flags and the date use the store's own typed reads. Readers pass an absent value on as
 * an empty optional and leave the fallback to the caller; firstRunDone alone settles on an answer
 * itself.
 */
#include "agent/AgentSettings.h"

#include "core/Edition.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"

#include <algorithm>

namespace AgentSettings {

namespace {

// An absent key becomes empty bytes, so the JSON readers need no check of their own for it.
QByteArray storedData(const Defaults& defaults, const QString& key)
{
    return defaults.data(key).value_or(QByteArray());
}

} // namespace

std::optional<QList<CleanupRule>> rules(const Defaults& defaults)
{
    return JsonFields::decodeList<CleanupRule>(storedData(defaults, rulesKey));
}

std::optional<QStringList> duplicateFolders(const Defaults& defaults)
{
    return JsonFields::decodeStrings(storedData(defaults, duplicateFoldersKey));
}

std::optional<QList<FolderProfile>> profiles(const Defaults& defaults)
{
    return JsonFields::decodeList<FolderProfile>(storedData(defaults, profilesKey));
}

std::optional<QList<JournalRun>> history(const Defaults& defaults)
{
    return JsonFields::decodeList<JournalRun>(storedData(defaults, historyKey));
}

std::optional<qint64> intervalHours(const Defaults& defaults)
{
    return defaults.integer(intervalKey);
}

std::optional<bool> autoDuplicates(const Defaults& defaults)
{
    return defaults.boolValue(autoDuplicatesKey);
}

std::optional<qint64> newSinceViewed(const Defaults& defaults)
{
    return defaults.integer(newSinceViewedKey);
}

std::optional<QDateTime> lastRun(const Defaults& defaults)
{
    return defaults.date(lastRunKey);
}

std::optional<qint64> rulesVersion(const Defaults& defaults)
{
    return defaults.integer(rulesVersionKey);
}

std::optional<QList<UndoneItem>> undoneAutomatic(const Defaults& defaults)
{
    return JsonFields::decodeList<UndoneItem>(storedData(defaults, undoneAutomaticKey));
}

bool firstRunDone(const Defaults& defaults)
{
    // With nothing stored, kelvora() true and demo() false gives false; the other three
    // combinations give true.
    return defaults.boolValue(firstRunKey).value_or(Edition::kelvora() ? Edition::demo() : true);
}

void storeRules(Defaults& defaults, const QList<CleanupRule>& rules)
{
    defaults.setValue(rulesKey, JsonFields::encodeList(rules));
}

void storeDuplicateFolders(Defaults& defaults, const QStringList& folders)
{
    defaults.setValue(duplicateFoldersKey, JsonFields::encodeStrings(folders));
}

void storeProfiles(Defaults& defaults, const QList<FolderProfile>& profiles)
{
    defaults.setValue(profilesKey, JsonFields::encodeList(profiles));
}

void storeHistory(Defaults& defaults, const QList<JournalRun>& history)
{
    // Only the newest runs are stored, to keep this write small.
    const QList<JournalRun> newest = history.first(std::min(history.size(), storedHistoryRuns));
    // Taking runs from the front relies on the list being newest first; with 12 runs, min gives 12
    // and first() stays in range. An invalid date in the 31st run is already cut off and blocks
    // nothing. An empty history passes the check and replaces what was stored.
    if (std::all_of(newest.cbegin(), newest.cend(), [](const JournalRun& run) { return run.date.isValid(); }))
        defaults.setValue(historyKey, JsonFields::encodeList(newest));
}

void storeUndoneAutomatic(Defaults& defaults, const QList<UndoneItem>& items)
{
    defaults.setValue(undoneAutomaticKey, JsonFields::encodeList(items));
}

} // namespace AgentSettings
