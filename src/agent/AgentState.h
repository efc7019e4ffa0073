#pragma once

#include "agent/AgentProposal.h"
#include "agent/CleanupRule.h"
#include "agent/FolderProfile.h"
#include "agent/JournalRun.h"
#include "agent/UndoneItem.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class Defaults;

// What the cleanup agent holds: the user's rules, the folders searched for
// duplicates, the folder profiles, the schedule settings, the open and ticked
// proposals, the journal of executed runs, the progress flag, the status line, the
// badge count and the time of the last scan. It lives on the main thread; every
// assignment of a property, and every in-place edit of a list, is announced, and the
// persistent ones store themselves under their key (AgentSettings) at once, also when
// nothing changed. The agent's run objects apply their results here.
class AgentState : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentState)
    Q_PROPERTY(QList<CleanupRule> rules READ rules WRITE setRules NOTIFY rulesChanged)
    Q_PROPERTY(QStringList duplicateFolders READ duplicateFolders WRITE setDuplicateFolders NOTIFY
                   duplicateFoldersChanged)
    Q_PROPERTY(QList<FolderProfile> profiles READ profiles WRITE setProfiles NOTIFY profilesChanged)
    Q_PROPERTY(std::optional<FolderProfile> pendingProfile READ pendingProfile WRITE setPendingProfile NOTIFY
                   pendingProfileChanged)
    Q_PROPERTY(qint64 intervalHours READ intervalHours WRITE setIntervalHours NOTIFY intervalHoursChanged)
    Q_PROPERTY(bool autoDuplicates READ autoDuplicates WRITE setAutoDuplicates NOTIFY autoDuplicatesChanged)
    Q_PROPERTY(QList<AgentProposal> proposals READ proposals WRITE setProposals NOTIFY proposalsChanged)
    Q_PROPERTY(QSet<QUuid> chosen READ chosen WRITE setChosen NOTIFY chosenChanged)
    Q_PROPERTY(QList<JournalRun> history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(qint64 newSinceViewed READ newSinceViewed WRITE setNewSinceViewed NOTIFY newSinceViewedChanged)
    Q_PROPERTY(std::optional<QDateTime> lastRun READ lastRun WRITE setLastRun NOTIFY lastRunChanged)

public:
    ~AgentState() override;

    // The user's rules, in the order the rule pass takes them. The edit functions
    // change a list in place as one assignment.
    const QList<CleanupRule>& rules() const { return m_rules; }
    void setRules(const QList<CleanupRule>& rules);
    template <typename Edit>
    void editRules(Edit&& edit) { edit(m_rules); rulesAssigned(); }

    // The folders the duplicate search looks in.
    const QStringList& duplicateFolders() const { return m_duplicateFolders; }
    void setDuplicateFolders(const QStringList& folders);
    template <typename Edit>
    void editDuplicateFolders(Edit&& edit) { edit(m_duplicateFolders); duplicateFoldersAssigned(); }

    // The confirmed folder profiles.
    const QList<FolderProfile>& profiles() const { return m_profiles; }
    void setProfiles(const QList<FolderProfile>& profiles);
    template <typename Edit>
    void editProfiles(Edit&& edit) { edit(m_profiles); profilesAssigned(); }

    // A profile proposed by the folder analysis, waiting for the user's confirmation.
    const std::optional<FolderProfile>& pendingProfile() const { return m_pendingProfile; }
    void setPendingProfile(const std::optional<FolderProfile>& profile);

    // Hours between automatic scans; below 1 means only by hand. Each assignment
    // restarts the schedule.
    qint64 intervalHours() const { return m_intervalHours; }
    void setIntervalHours(qint64 hours);

    // Whether a scan carries out its duplicate proposals without asking.
    bool autoDuplicates() const { return m_autoDuplicates; }
    void setAutoDuplicates(bool automatic);

    // The open proposals in display order; not stored.
    const QList<AgentProposal>& proposals() const { return m_proposals; }
    void setProposals(const QList<AgentProposal>& proposals);
    template <typename Edit>
    void editProposals(Edit&& edit) { edit(m_proposals); proposalsAssigned(); }

    // The ids of the ticked proposals; not stored.
    const QSet<QUuid>& chosen() const { return m_chosen; }
    void setChosen(const QSet<QUuid>& chosen);
    template <typename Edit>
    void editChosen(Edit&& edit) { edit(m_chosen); Q_EMIT chosenChanged(); }

    // The executed runs, newest first; only the newest 30 are stored.
    const QList<JournalRun>& history() const { return m_history; }
    void setHistory(const QList<JournalRun>& history);
    template <typename Edit>
    void editHistory(Edit&& edit) { edit(m_history); historyAssigned(); }
    // The settings file the history is stored in (a run's record names it), and the
    // write of what is stored to that file now: a run's record goes only once the
    // history that took its outcome is on disk. storing() gives that write, to be run
    // on a worker (or at once while the agent goes); the settings outlive the agent,
    // and a run waits for its work before the agent goes.
    QString settingsFile() const;
    std::function<void()> storing() const;

    // A scan, an analysis, an execution or an undo is in progress. Assigning it sets the
    // hold of a scan or an analysis; executions and undos hold it with a count of their
    // own, so that neither clears the other's hold.
    bool running() const { return m_running; }
    void setRunning(bool running);
    void beginExecution();
    void endExecution();

    // The German status line of the last or current operation.
    const QString& status() const { return m_status; }
    void setStatus(const QString& status);
    // A summary that names the number of listed proposals: `before`, that number and
    // `after`. The number follows the list, through discarding, executing and whatever
    // others append, until another status is set.
    void setListSummary(const QString& before, const QString& after);

    // The badge count of results the user has not looked at yet: what was done by
    // itself since the agent was last opened (automatic steps, receipts filed by the
    // receipt scanner), which is stored and outlives a restart, and the proposals a
    // scan listed since then, as long as they are listed: one that is discarded,
    // carried out or gone with a restart no longer counts.
    qint64 newSinceViewed() const { return m_unseenDone + m_unseenListed.size(); }
    // Sets the whole count; what it holds beyond the unseen listed proposals counts as
    // done. While an agent screen is shown, a raise is dropped: the user is looking.
    void setNewSinceViewed(qint64 count);
    // What a scan did by itself and the proposals it listed, counted unless an agent
    // screen is shown.
    void addUnseen(qint64 done, const QList<QUuid>& listed);
    // An agent screen says whether it is shown (and says so before it goes).
    void setShown(const QObject* screen, bool shown);
    bool isShown() const { return !m_shownScreens.isEmpty(); }

    // When the last scan finished.
    const std::optional<QDateTime>& lastRun() const { return m_lastRun; }
    void setLastRun(const std::optional<QDateTime>& when);

    // Clears the badge count; writes nothing when it is 0 already.
    void markViewed();

    // Items whose automatic step the user took back; stored. A scan lists proposals for
    // them instead of carrying them out. (UndoneItem says how an item is known.)
    const QList<UndoneItem>& undoneAutomatic() const { return m_undoneAutomatic; }
    void setUndoneAutomatic(const QList<UndoneItem>& items);
    void rememberUndone(const QList<UndoneItem>& items);

    // Automatic steps wait for the first-run sheet once the agent follows it (the
    // program's own agent does): until "onboardingDone" holds, the schedule starts no
    // scan and a scan lists its automatic proposals instead of carrying them out.
    // Without following it, automatic steps are allowed.
    void followFirstRun();
    bool automaticStepsAllowed() const;

    // True when a folder profile protects the path: its root itself, or a location at
    // or under one of its protected entries.
    bool isProtected(const QString& path) const;
    // The first stored profile whose root is the path or lies above it.
    std::optional<FolderProfile> profile(const QString& path) const;

    // The time source of the schedule and the scan (tests pass a fake clock).
    QDateTime now() const { return m_now(); }
    void setClock(Clock::Now now) { m_now = now ? std::move(now) : Clock::system(); }

Q_SIGNALS:
    void rulesChanged();
    void duplicateFoldersChanged();
    void profilesChanged();
    void pendingProfileChanged();
    void intervalHoursChanged();
    void autoDuplicatesChanged();
    void proposalsChanged();
    void chosenChanged();
    void historyChanged();
    void runningChanged();
    void statusChanged();
    void newSinceViewedChanged();
    void lastRunChanged();
    // Automatic steps have become allowed (the first-run sheet is done).
    void automaticStepsAllowedChanged();

protected:
    // Every property holds its value before loading; the badge count is read as it
    // is, without being written back.
    AgentState(Defaults& defaults, QObject* parent);

    // Reads the stored values back through their setters, so that whatever was loaded
    // or fell back is stored at once, then brings the built-in rules up to date.
    void loadStoredState();

private:
    // What follows each assignment of intervalHours.
    virtual void schedule() = 0;

    void upgradeRules();
    void rulesAssigned();
    void duplicateFoldersAssigned();
    void profilesAssigned();
    void historyAssigned();
    void proposalsAssigned();
    void publishRunning();
    void storeUnseen();
    void handleSettingChanged(const QString& key);

    Defaults& m_defaults;
    QList<CleanupRule> m_rules;
    QStringList m_duplicateFolders;
    QList<FolderProfile> m_profiles;
    std::optional<FolderProfile> m_pendingProfile;
    qint64 m_intervalHours = 0;
    bool m_autoDuplicates = false;
    QList<AgentProposal> m_proposals;
    QSet<QUuid> m_chosen;
    QList<JournalRun> m_history;
    bool m_running = false;
    QString m_status;
    // The status line's text around the number of listed proposals, while it shows it.
    std::optional<std::pair<QString, QString>> m_listSummary;
    qint64 m_unseenDone = 0;
    QSet<QUuid> m_unseenListed;
    QSet<const QObject*> m_shownScreens;
    QList<UndoneItem> m_undoneAutomatic;
    bool m_followsFirstRun = false;
    bool m_automaticStepsAllowed = true;
    std::optional<QDateTime> m_lastRun;
    Clock::Now m_now = Clock::system();
    bool m_runningHeld = false;
    int m_executions = 0;
};
