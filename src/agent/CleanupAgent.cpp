#include "agent/CleanupAgent.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"
#include "platform/JsonFields.h"

#include <algorithm>

CleanupAgent& CleanupAgent::shared()
{
    static CleanupAgent* const instance = new CleanupAgent(Defaults::shared());
    return *instance;
}

CleanupAgent::CleanupAgent(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    // The badge count is read as it is, without being written back.
    , m_newSinceViewed(defaults.integer(newSinceViewedKey).value_or(0))
{
    loadStoredState();
}

CleanupAgent::~CleanupAgent() = default;

// Each value is assigned through its setter, so whatever was loaded or fell back is
// stored at once: an undecodable value is replaced by its default. The built-in rules
// are brought up to date last.
void CleanupAgent::loadStoredState()
{
    const auto storedList = [this](const QString& key) { return m_defaults.data(key).value_or(QByteArray()); };

    const auto rules = JsonFields::decodeList<CleanupRule>(storedList(rulesKey));
    setRules(rules ? *rules : exampleRules());

    const auto folders = JsonFields::decodeStrings(storedList(duplicateFoldersKey));
    setDuplicateFolders(folders ? *folders : QStringList{KnownFolders::downloads(), KnownFolders::desktop()});

    setHistory(JsonFields::decodeList<JournalRun>(storedList(historyKey)).value_or(QList<JournalRun>()));
    setProfiles(JsonFields::decodeList<FolderProfile>(storedList(profilesKey)).value_or(QList<FolderProfile>()));
    setLastRun(m_defaults.date(lastRunKey));
    setIntervalHours(m_defaults.integer(intervalKey).value_or(defaultIntervalHours));
    setAutoDuplicates(m_defaults.boolValue(autoDuplicatesKey).value_or(false));
    upgradeRules();
}

void CleanupAgent::save(const QString& key, const std::optional<QByteArray>& json)
{
    // A value that cannot be encoded leaves the stored one as it was.
    if (json)
        m_defaults.setValue(key, *json);
}

void CleanupAgent::setRules(const QList<CleanupRule>& rules)
{
    m_rules = rules;
    rulesAssigned();
}

void CleanupAgent::rulesAssigned()
{
    save(rulesKey, JsonFields::encodeList(m_rules));
    Q_EMIT rulesChanged();
}

void CleanupAgent::setDuplicateFolders(const QStringList& folders)
{
    m_duplicateFolders = folders;
    duplicateFoldersAssigned();
}

void CleanupAgent::duplicateFoldersAssigned()
{
    save(duplicateFoldersKey, JsonFields::encodeStrings(m_duplicateFolders));
    Q_EMIT duplicateFoldersChanged();
}

void CleanupAgent::setProfiles(const QList<FolderProfile>& profiles)
{
    m_profiles = profiles;
    profilesAssigned();
}

void CleanupAgent::profilesAssigned()
{
    save(profilesKey, JsonFields::encodeList(m_profiles));
    Q_EMIT profilesChanged();
}

void CleanupAgent::setPendingProfile(const std::optional<FolderProfile>& profile)
{
    m_pendingProfile = profile;
    Q_EMIT pendingProfileChanged();
}

void CleanupAgent::setIntervalHours(qint64 hours)
{
    m_intervalHours = hours;
    m_defaults.setValue(intervalKey, hours);
    Q_EMIT intervalHoursChanged();
    schedule();
}

void CleanupAgent::setAutoDuplicates(bool automatic)
{
    m_autoDuplicates = automatic;
    m_defaults.setValue(autoDuplicatesKey, automatic);
    Q_EMIT autoDuplicatesChanged();
}

void CleanupAgent::setProposals(const QList<AgentProposal>& proposals)
{
    m_proposals = proposals;
    Q_EMIT proposalsChanged();
}

void CleanupAgent::setChosen(const QSet<QUuid>& chosen)
{
    m_chosen = chosen;
    Q_EMIT chosenChanged();
}

void CleanupAgent::setHistory(const QList<JournalRun>& history)
{
    m_history = history;
    historyAssigned();
}

void CleanupAgent::historyAssigned()
{
    // Only the newest runs are stored, to keep this write small; memory keeps all.
    const QList<JournalRun> newest = m_history.first(std::min(m_history.size(), storedHistoryRuns));
    const bool encodable =
        std::all_of(newest.cbegin(), newest.cend(), [](const JournalRun& run) { return run.date.isValid(); });
    save(historyKey, encodable ? std::optional(JsonFields::encodeList(newest)) : std::nullopt);
    Q_EMIT historyChanged();
}

void CleanupAgent::setRunning(bool running)
{
    // The hold of a scan or an analysis; executions keep their own (see beginExecution).
    m_runningHeld = running;
    publishRunning();
}

void CleanupAgent::publishRunning()
{
    m_running = m_runningHeld || m_executions > 0;
    Q_EMIT runningChanged();
}

void CleanupAgent::setStatus(const QString& status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void CleanupAgent::setNewSinceViewed(qint64 count)
{
    m_newSinceViewed = count;
    m_defaults.setValue(newSinceViewedKey, count);
    Q_EMIT newSinceViewedChanged();
}

void CleanupAgent::setLastRun(const std::optional<QDateTime>& when)
{
    m_lastRun = when && when->isValid() ? when : std::nullopt;
    if (m_lastRun)
        m_defaults.setValue(lastRunKey, *m_lastRun);
    else
        m_defaults.remove(lastRunKey);
    Q_EMIT lastRunChanged();
}

void CleanupAgent::markViewed()
{
    if (m_newSinceViewed != 0)
        setNewSinceViewed(0);
}

void CleanupAgent::start()
{
    schedule();
}
