#include "agent/CleanupAgent.h"

#include "agent/BuiltInRules.h"
#include "agent/CheckReport.h"
#include "agent/ExecutionRun.h"
#include "agent/FolderAnalysis.h"
#include "agent/RunRecord.h"
#include "agent/RunSettlement.h"
#include "agent/ScanRun.h"
#include "agent/UndoRun.h"

#include "platform/Background.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QPromise>

QList<CleanupRule> CleanupAgent::exampleRules()
{
    return BuiltInRules::examples();
}

CleanupAgent& CleanupAgent::shared()
{
    static CleanupAgent* const instance = [] {
        auto* agent = new CleanupAgent(Defaults::shared());
        // The program's agent acts by itself only once the first-run sheet is done.
        agent->followFirstRun();
        return agent;
    }();
    return *instance;
}

CleanupAgent::CleanupAgent(Defaults& defaults, QObject* parent)
    : AgentState(defaults, parent)
    , m_schedule(this, [this] { handleScheduleTimer(); })
    , m_keptReports([] { return QStringList{CheckReport::reportsFolder()}; })
{
    loadStoredState();
    settleLeftovers();
    // What waited for the first-run sheet: an overdue scan runs now.
    connect(this, &AgentState::automaticStepsAllowedChanged, this, &CleanupAgent::schedule);
}

CleanupAgent::~CleanupAgent()
{
    // The runs go while the agent is whole; what they did on disk is recorded first,
    // and their futures end cancelled.
    const QList<AgentRun*> runs = findChildren<AgentRun*>(Qt::FindDirectChildrenOnly);
    for (AgentRun* run : runs)
        run->abandon();
    qDeleteAll(runs);
}

void CleanupAgent::settleLeftovers()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_settled = promise->future();
    struct Settled {
        QList<std::pair<RunRecord::Leftover, RunSettlement::Outcome>> records;
        QStringList setAside;
    };
    // What the records left open is read from the disk, where the items may lie on a
    // volume that does not answer: on the pool that quitting leaves. A record whose
    // settling does not come back stays for the next start. One that cannot be read is
    // set aside once, and the status names it.
    Background::run(
        this,
        [settings = settingsFile(), folders = RunFolders::now()] {
            Settled settled;
            for (const RunRecord::Leftover& leftover : RunRecord::leftovers(settings)) {
                if (!leftover.unreadable)
                    settled.records.append({leftover, RunSettlement::settle(leftover, *folders)});
                else if (const std::optional<QString> aside = leftover.setAside())
                    settled.setAside.append(*aside);
            }
            return settled;
        },
        [this, promise](const Settled& settled) {
            if (!settled.setAside.isEmpty())
                setStatus(RunRecord::setAsideText(settled.setAside));
            const auto& records = settled.records;
            if (records.isEmpty()) {
                promise->finish();
                return;
            }
            editHistory([&records](QList<JournalRun>& history) {
                for (const auto& [leftover, outcome] : records)
                    RunSettlement::apply(history, outcome);
            });
            for (const auto& [leftover, outcome] : records)
                rememberUndone(outcome.remembered);
            // The records go once the history that took them is on disk, written off
            // the window's thread.
            Background::start([store = storing(), records, promise] {
                store();
                for (const auto& [leftover, outcome] : records)
                    leftover.remove();
                promise->finish();
            });
        },
        Background::volumePool());
}

// --- Scan and schedule ---

QFuture<void> CleanupAgent::scan(bool withDuplicates)
{
    ScanRun* run = ScanRun::start(*this, withDuplicates, m_fileOperations);
    return run ? run->future() : QtFuture::makeReadyFuture();
}

void CleanupAgent::start()
{
    schedule();
}

void CleanupAgent::schedule()
{
    m_schedule.restart(intervalHours());
    // Catch-up: an overdue scan runs at once (after the current event, so that a
    // change of the interval has been announced everywhere first), without the
    // follow-up. Before the first-run sheet is done, nothing runs by itself.
    if (automaticStepsAllowed() && m_schedule.isDue(lastRun(), now()))
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (automaticStepsAllowed())
                    scan(true);
            },
            Qt::QueuedConnection);
}

QFuture<void> CleanupAgent::handleScheduleTimer()
{
    if (running() || !automaticStepsAllowed() || !m_schedule.isDue(lastRun(), now()))
        return QtFuture::makeReadyFuture();
    ScanRun* run = ScanRun::start(*this, true, m_fileOperations);
    if (!run)
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Should the agent go first, the connection goes with the run, and with it the
    // promise: the future then ends cancelled.
    connect(run, &AgentRun::ended, this, [this, promise] {
        if (!m_scheduledFollowUp) {
            promise->finish();
            return;
        }
        m_scheduledFollowUp().then([promise] { promise->finish(); });
    });
    return promise->future();
}

// --- One chosen folder ---

QFuture<void> CleanupAgent::analyze(const QString& folder)
{
    return FolderAnalysis::start(*this, folder);
}

void CleanupAgent::confirmPendingProfile(const FolderProfile& confirmed)
{
    editProfiles([&confirmed](QList<FolderProfile>& profiles) {
        profiles.removeIf([&confirmed](const FolderProfile& profile) { return profile.rootPath == confirmed.rootPath; });
    });
    editProfiles([&confirmed](QList<FolderProfile>& profiles) { profiles.append(confirmed); });
    setPendingProfile(std::nullopt);
    QMetaObject::invokeMethod(this, [this, root = confirmed.rootPath] { analyze(root); }, Qt::QueuedConnection);
}

void CleanupAgent::handOverToClaude(const std::optional<QString>& folder)
{
    const std::optional<QString> standard = folder ? std::optional(Paths::standardized(*folder)) : std::nullopt;
    setStatus(CheckReport::handOver(standard, standard ? profile(*standard) : std::nullopt, proposals()));
}

// --- Execution and undo ---

QFuture<void> CleanupAgent::executeChosen()
{
    QList<AgentProposal> picked;
    QList<AgentProposal> left;
    for (const AgentProposal& proposal : proposals())
        (chosen().contains(proposal.id()) ? picked : left).append(proposal);
    setProposals(left);
    setChosen({});
    ExecutionRun* run = ExecutionRun::start(*this, picked, m_fileOperations);
    return run ? run->future() : QtFuture::makeReadyFuture();
}

void CleanupAgent::discard(const QSet<QUuid>& ids)
{
    editProposals([&](QList<AgentProposal>& proposals) {
        proposals.removeIf([&](const AgentProposal& proposal) { return ids.contains(proposal.id()); });
    });
    editChosen([&](QSet<QUuid>& chosen) { chosen.subtract(ids); });
}

QFuture<void> CleanupAgent::undo(const JournalRun& run)
{
    return UndoRun::start(*this, run, m_fileOperations);
}
