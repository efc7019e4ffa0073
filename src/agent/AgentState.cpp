/*
 * Holds the agent's working state and keeps memory, settings and listeners in step. Setters of the
 * stored lists end in the same follow-up as the header's edit functions: store first, then emit,
 * so a slot finds the new value in both places. Loading runs through these setters too, followed
 * by a one-time upgrade. Badge count, status line and running flag are each put together from
 * several members, which is why a change of the proposal list can also move the badge and the
 * status.
 */
#include "agent/AgentState.h"

#include "agent/AgentSettings.h"
#include "agent/BuiltInRules.h"

#include "core/KnownFolders.h"
#include "platform/Defaults.h"

#include <algorithm>

AgentState::AgentState(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_unseenDone(AgentSettings::newSinceViewed(defaults).value_or(0))
{
}

AgentState::~AgentState() = default;

// Must not be called from this class's own constructor: setIntervalHours calls schedule(), which
// is pure virtual here, so the derived class has to be in place first.
void AgentState::loadStoredState()
{
    setRules(AgentSettings::rules(m_defaults).value_or(BuiltInRules::examples()));
    setDuplicateFolders(AgentSettings::duplicateFolders(m_defaults)
                            .value_or(QStringList{KnownFolders::downloads(), KnownFolders::desktop()}));
    setHistory(AgentSettings::history(m_defaults).value_or(QList<JournalRun>()));
    setProfiles(AgentSettings::profiles(m_defaults).value_or(QList<FolderProfile>()));
    setLastRun(AgentSettings::lastRun(m_defaults));
    // This runs schedule(), which therefore finds the rules, folders, history, profiles and last
    // run loaded, but not yet the two values below.
    setIntervalHours(AgentSettings::intervalHours(m_defaults).value_or(AgentSettings::defaultIntervalHours));
    setAutoDuplicates(AgentSettings::autoDuplicates(m_defaults).value_or(false));
    // Undecodable, this memory starts empty: the steps it would hold back are then
    // merely carried out once more, and undo still takes them back.
    m_undoneAutomatic = AgentSettings::undoneAutomatic(m_defaults).value_or(QList<UndoneItem>());
    upgradeRules();
}

// The one-time update of an installation's rules to the current built-in state.
void AgentState::upgradeRules()
{
    // No stored version counts as 0, so a new installation passes through here as well; its rules
    // are the built-in ones already, and the first loop adds nothing.
    if (AgentSettings::rulesVersion(m_defaults).value_or(0) >= AgentSettings::currentRulesVersion)
        return;

    // Built-in rules missing by name are added; one the user renamed comes back under
    // its own name, one the user kept is left as it is.
    const QList<CleanupRule> builtIns = BuiltInRules::examples();
    QSet<QString> present;
    for (const CleanupRule& rule : std::as_const(m_rules))
        present.insert(rule.name);
    for (const CleanupRule& rule : builtIns) {
        if (!present.contains(rule.name))
            editRules([&rule](QList<CleanupRule>& rules) { rules.append(rule); });
    }

    // The screenshot and screen-recording rules run by themselves from now on. Only the
    // built-in ones, matched by their exact names: a rule the user made with a similar
    // name ("Bildschirmfotos alt") keeps its own settings.
    const QSet<QString> screenshotRules{builtIns.at(0).name, builtIns.at(1).name};
    // The two names come from places 0 and 1 of the built-in list, so reordering that list would
    // switch on other rules here. The loop goes by index because editRules changes m_rules, which
    // could invalidate an iterator or reference; the edits keep the list's size.
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (!screenshotRules.contains(m_rules.at(i).name))
            continue;
        editRules([i](QList<CleanupRule>& rules) { rules[i].enabled = true; });
        editRules([i](QList<CleanupRule>& rules) { rules[i].automatic = true; });
    }

    // The document rule of earlier versions gave way to the one for Downloads.
    const QString documentRule = QStringLiteral("Dokumente aus Downloads mit KI einsortieren");
    // The old rule goes only if its replacement is in the list, so that the user is not left with
    // neither.
    if (std::any_of(m_rules.cbegin(), m_rules.cend(), [&](const CleanupRule& rule) { return rule.name == documentRule; })) {
        editRules([](QList<CleanupRule>& rules) {
            rules.removeIf([](const CleanupRule& rule) { return rule.name == u"Dokumente mit KI einsortieren"; });
        });
    }

    const QString pictures = KnownFolders::pictures();
    if (!m_duplicateFolders.contains(pictures))
        editDuplicateFolders([&pictures](QStringList& folders) { folders.append(pictures); });

    // "Only by hand" was once the default; it becomes daily. (Loading has just stored
    // the interval, so the stored value is the one in hand.)
    if (m_intervalHours == 0)
        setIntervalHours(AgentSettings::defaultIntervalHours);

    // Written last, so an upgrade that was cut short runs again at the next load.
    m_defaults.setValue(AgentSettings::rulesVersionKey, AgentSettings::currentRulesVersion);
}

// --- State ---

void AgentState::setRules(const QList<CleanupRule>& rules)
{
    m_rules = rules;
    rulesAssigned();
}

void AgentState::rulesAssigned()
{
    AgentSettings::storeRules(m_defaults, m_rules);
    Q_EMIT rulesChanged();
}

void AgentState::setDuplicateFolders(const QStringList& folders)
{
    m_duplicateFolders = folders;
    duplicateFoldersAssigned();
}

void AgentState::duplicateFoldersAssigned()
{
    AgentSettings::storeDuplicateFolders(m_defaults, m_duplicateFolders);
    Q_EMIT duplicateFoldersChanged();
}

void AgentState::setProfiles(const QList<FolderProfile>& profiles)
{
    m_profiles = profiles;
    profilesAssigned();
}

void AgentState::profilesAssigned()
{
    AgentSettings::storeProfiles(m_defaults, m_profiles);
    Q_EMIT profilesChanged();
}

void AgentState::setPendingProfile(const std::optional<FolderProfile>& profile)
{
    // Kept in memory only: an unconfirmed profile is gone after a restart.
    m_pendingProfile = profile;
    Q_EMIT pendingProfileChanged();
}

void AgentState::setIntervalHours(qint64 hours)
{
    m_intervalHours = hours;
    m_defaults.setValue(AgentSettings::intervalKey, hours);
    Q_EMIT intervalHoursChanged();
    // Comes last, when the new interval is in place. Loading a stored 0 with an old rules version
    // gets here twice, first with 0 and then with 24.
    schedule();
}

void AgentState::setAutoDuplicates(bool automatic)
{
    m_autoDuplicates = automatic;
    m_defaults.setValue(AgentSettings::autoDuplicatesKey, automatic);
    Q_EMIT autoDuplicatesChanged();
}

void AgentState::setProposals(const QList<AgentProposal>& proposals)
{
    m_proposals = proposals;
    proposalsAssigned();
}

void AgentState::proposalsAssigned()
{
    Q_EMIT proposalsChanged();
    // Proposals that left the list are no news any more.
    if (!m_unseenListed.isEmpty()) {
        // With A, B and C unseen and the list now A, C and D, the intersection leaves A and C: the
        // badge drops by one, and D is not counted, as only addUnseen adds ids. Nothing is stored,
        // because m_unseenDone has not changed.
        QSet<QUuid> listed;
        listed.reserve(m_proposals.size());
        for (const AgentProposal& proposal : std::as_const(m_proposals))
            listed.insert(proposal.id());
        const qsizetype before = m_unseenListed.size();
        m_unseenListed.intersect(listed);
        if (m_unseenListed.size() != before)
            Q_EMIT newSinceViewedChanged();
    }
    if (m_listSummary) {
        // Set directly, since setStatus would drop m_listSummary and the number would stop
        // following the list.
        m_status = m_listSummary->first + QString::number(m_proposals.size()) + m_listSummary->second;
        Q_EMIT statusChanged();
    }
}

void AgentState::setChosen(const QSet<QUuid>& chosen)
{
    m_chosen = chosen;
    Q_EMIT chosenChanged();
}

void AgentState::setHistory(const QList<JournalRun>& history)
{
    m_history = history;
    historyAssigned();
}

void AgentState::historyAssigned()
{
    // Memory keeps the full list, and the signal follows even when storeHistory leaves the stored
    // one untouched.
    AgentSettings::storeHistory(m_defaults, m_history);
    Q_EMIT historyChanged();
}

QString AgentState::settingsFile() const
{
    return m_defaults.filePath();
}

std::function<void()> AgentState::storing() const
{
    // Captures the settings and not this object, so the function can run on a worker without
    // touching the agent's state.
    return [defaults = &m_defaults] { defaults->sync(); };
}

void AgentState::setRunning(bool running)
{
    m_runningHeld = running;
    publishRunning();
}

void AgentState::beginExecution()
{
    ++m_executions;
    publishRunning();
}

void AgentState::endExecution()
{
    // Needs one beginExecution() before it: a surplus call would leave -1, and the next execution
    // would not show as running.
    --m_executions;
    publishRunning();
}

void AgentState::publishRunning()
{
    // If a scan ends while one execution is under way, the hold is false but the count is 1, so
    // the flag stays true until endExecution() brings it to 0. The hold is a plain flag: one
    // setRunning(false) releases it however often it was set.
    m_running = m_runningHeld || m_executions > 0;
    Q_EMIT runningChanged();
}

void AgentState::setStatus(const QString& status)
{
    m_listSummary.reset();
    m_status = status;
    Q_EMIT statusChanged();
}

void AgentState::setListSummary(const QString& before, const QString& after)
{
    m_listSummary = std::pair(before, after);
    m_status = before + QString::number(m_proposals.size()) + after;
    Q_EMIT statusChanged();
}

void AgentState::setNewSinceViewed(qint64 count)
{
    if (isShown())
        count = std::min(count, newSinceViewed());
    // Less than the unseen proposals: the count starts over from what is given.
    if (count < m_unseenListed.size())
        m_unseenListed.clear();
    // Both parts again add up to count. With 3 unseen proposals, a count of 5 gives 2 done; a
    // count of 2 has cleared the proposals above and gives 2 done.
    m_unseenDone = count - m_unseenListed.size();
    storeUnseen();
}

void AgentState::addUnseen(qint64 done, const QList<QUuid>& listed)
{
    if (isShown())
        return;
    // Only ids found in m_proposals count, so the list must be assigned before this call. With 2
    // done and A and B listed, but only A still in the list, the badge rises by 3.
    const QSet<QUuid> wanted(listed.cbegin(), listed.cend());
    for (const AgentProposal& proposal : std::as_const(m_proposals)) {
        if (wanted.contains(proposal.id()))
            m_unseenListed.insert(proposal.id());
    }
    m_unseenDone += done;
    storeUnseen();
}

// Only what was done is stored: the listed proposals do not outlive a restart.
void AgentState::storeUnseen()
{
    m_defaults.setValue(AgentSettings::newSinceViewedKey, m_unseenDone);
    Q_EMIT newSinceViewedChanged();
}

void AgentState::setShown(const QObject* screen, bool shown)
{
    // The pointer serves only as a key. With two screens shown, isShown() stays true until both
    // have reported themselves hidden.
    if (shown)
        m_shownScreens.insert(screen);
    else
        m_shownScreens.remove(screen);
}

void AgentState::setLastRun(const std::optional<QDateTime>& when)
{
    // An invalid date is treated as none, and its key is removed below so that the next load finds
    // no last run.
    m_lastRun = when && when->isValid() ? when : std::nullopt;
    if (m_lastRun)
        m_defaults.setValue(AgentSettings::lastRunKey, *m_lastRun);
    else
        m_defaults.remove(AgentSettings::lastRunKey);
    Q_EMIT lastRunChanged();
}

void AgentState::markViewed()
{
    if (newSinceViewed() == 0)
        return;
    m_unseenListed.clear();
    m_unseenDone = 0;
    storeUnseen();
}

// --- Automatic steps ---

void AgentState::setUndoneAutomatic(const QList<UndoneItem>& items)
{
    m_undoneAutomatic = items;
    AgentSettings::storeUndoneAutomatic(m_defaults, m_undoneAutomatic);
}

void AgentState::rememberUndone(const QList<UndoneItem>& items)
{
    if (!items.isEmpty())
        setUndoneAutomatic(UndoneItem::adding(m_undoneAutomatic, items));
}

void AgentState::followFirstRun()
{
    if (m_followsFirstRun)
        return;
    // Must be set before the next line: without it automaticStepsAllowed() returns true, and the
    // later change to allowed would go unnoticed. The guard above also prevents a second
    // connection.
    m_followsFirstRun = true;
    m_automaticStepsAllowed = automaticStepsAllowed();
    connect(&m_defaults, &Defaults::valueChanged, this, &AgentState::handleSettingChanged);
}

bool AgentState::automaticStepsAllowed() const
{
    return !m_followsFirstRun || AgentSettings::firstRunDone(m_defaults);
}

void AgentState::handleSettingChanged(const QString& key)
{
    if (key != AgentSettings::firstRunKey)
        return;
    const bool allowed = automaticStepsAllowed();
    // Compares with the last known answer, so storing the same value again emits nothing. A change
    // back to not allowed is remembered without a signal, which lets a later approval be announced
    // again.
    if (allowed == m_automaticStepsAllowed)
        return;
    m_automaticStepsAllowed = allowed;
    if (allowed)
        Q_EMIT automaticStepsAllowedChanged();
}

// --- Protection ---

bool AgentState::isProtected(const QString& path) const
{
    // Asks every profile, not just the one profile() would return, so an inner folder's protection
    // counts even if an outer profile is stored first.
    return std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                       [&](const FolderProfile& profile) { return profile.isProtected(path); });
}

std::optional<FolderProfile> AgentState::profile(const QString& path) const
{
    // Stored order decides, not the nearest root: with /a stored before /a/b, the path /a/b/c
    // yields /a. The caller gets a copy, which later edits of m_profiles do not affect.
    const auto found = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                    [&](const FolderProfile& profile) { return profile.relative(path).has_value(); });
    return found == m_profiles.cend() ? std::nullopt : std::optional(*found);
}
