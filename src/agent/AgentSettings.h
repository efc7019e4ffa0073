#pragma once

#include "agent/CleanupRule.h"
#include "agent/FolderProfile.h"
#include "agent/JournalRun.h"
#include "agent/UndoneItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// The cleanup agent's stored settings: the one key of each, the one reader that says
// what a stored value means (nothing where the key is absent or holds nothing
// usable, so that the agent falls back to its default), and a writer for each value
// that is stored as JSON.
namespace AgentSettings {

inline const QString rulesKey = QStringLiteral("agentRules");
inline const QString duplicateFoldersKey = QStringLiteral("agentDuplicateFolders");
inline const QString profilesKey = QStringLiteral("agentProfiles");
inline const QString historyKey = QStringLiteral("agentHistory");
inline const QString intervalKey = QStringLiteral("agentInterval");
inline const QString autoDuplicatesKey = QStringLiteral("agentAutoDuplicates");
inline const QString newSinceViewedKey = QStringLiteral("agentNewSinceViewed");
inline const QString lastRunKey = QStringLiteral("agentLastRun");
inline const QString rulesVersionKey = QStringLiteral("agentRulesVersion");
inline const QString undoneAutomaticKey = QStringLiteral("agentUndoneAutomatic");
// The window's first-run sheet is finished (it writes this key).
inline const QString firstRunKey = QStringLiteral("onboardingDone");

// Only the newest runs are stored; the history in memory keeps all of them.
inline constexpr qsizetype storedHistoryRuns = 30;
inline constexpr qint64 defaultIntervalHours = 24;
// The state the built-in rules are brought to once per installation.
inline constexpr qint64 currentRulesVersion = 3;

std::optional<QList<CleanupRule>> rules(const Defaults& defaults);
std::optional<QStringList> duplicateFolders(const Defaults& defaults);
std::optional<QList<FolderProfile>> profiles(const Defaults& defaults);
std::optional<QList<JournalRun>> history(const Defaults& defaults);
std::optional<qint64> intervalHours(const Defaults& defaults);
std::optional<bool> autoDuplicates(const Defaults& defaults);
std::optional<qint64> newSinceViewed(const Defaults& defaults);
std::optional<QDateTime> lastRun(const Defaults& defaults);
std::optional<qint64> rulesVersion(const Defaults& defaults);
std::optional<QList<UndoneItem>> undoneAutomatic(const Defaults& defaults);
// Whether the first-run sheet is done: what is stored, else the editions' default, as
// the window reads it: only the public edition outside the demo shows the sheet, so
// the in-house and demo editions count as done from the start.
bool firstRunDone(const Defaults& defaults);

void storeRules(Defaults& defaults, const QList<CleanupRule>& rules);
void storeDuplicateFolders(Defaults& defaults, const QStringList& folders);
void storeProfiles(Defaults& defaults, const QList<FolderProfile>& profiles);
// The newest storedHistoryRuns runs; a run without a valid date cannot be encoded and
// leaves the stored history as it was.
void storeHistory(Defaults& defaults, const QList<JournalRun>& history);
void storeUndoneAutomatic(Defaults& defaults, const QList<UndoneItem>& items);

} // namespace AgentSettings
