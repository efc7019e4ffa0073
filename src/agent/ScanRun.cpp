#include "agent/ScanRun.h"

#include "agent/AgentAI.h"
#include "agent/AgentFiles.h"
#include "agent/AgentState.h"
#include "agent/ExecutionRun.h"
#include "agent/ItemFacts.h"

#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/UniqueName.h"

namespace {

// The model's folder name for a candidate, and the free place for it there when the
// agent may put it there.
struct ModelAnswer {
    std::optional<QString> folder;
    std::optional<QString> target;
};

std::optional<std::pair<std::uint64_t, std::uint64_t>> fileId(const QString& path)
{
    const std::optional<ItemFacts> facts = ItemFacts::read(path, ItemFacts::Depth::identity);
    if (!facts)
        return std::nullopt;
    return std::pair(facts->device, facts->inode);
}

// Candidates for a duplicate (and Trash candidates for a kept file) reached through
// another path than the duplicate finder's: a linked folder, a hard link. One file
// gets one proposal.
void dropDuplicateFiles(QList<RulePass::Candidate>& candidates, const QSet<QString>& duplicates,
                        const QSet<QString>& kept)
{
    if (duplicates.isEmpty())
        return;
    QSet<std::pair<std::uint64_t, std::uint64_t>> duplicateIds;
    QSet<std::pair<std::uint64_t, std::uint64_t>> keptIds;
    for (const QString& path : duplicates) {
        if (const auto id = fileId(path))
            duplicateIds.insert(*id);
    }
    for (const QString& path : kept) {
        if (const auto id = fileId(path))
            keptIds.insert(*id);
    }
    candidates.removeIf([&](const RulePass::Candidate& candidate) {
        const auto id = fileId(candidate.source);
        return id
            && (duplicateIds.contains(*id)
                || (candidate.kind == AgentProposal::Kind::trash && keptIds.contains(*id)));
    });
}

} // namespace

ScanRun* ScanRun::start(AgentState& agent, bool withDuplicates, AgentVerify::FileOperations operations)
{
    if (agent.running())
        return nullptr;
    agent.setRunning(true);
    agent.setStatus(QStringLiteral("Prüfe Ordner …"));
    // The walks end early once the program quits.
    Shutdown::followApplication();

    auto* run = new ScanRun(agent, std::move(operations));
    for (const CleanupRule& rule : agent.rules()) {
        if (rule.enabled)
            run->m_rules.append(rule);
    }
    // The mail stores the receipt scan reads are named on this thread.
    run->m_kept = KeptFolders::now();
    if (withDuplicates)
        run->m_duplicateFolders = agent.duplicateFolders();
    run->m_autoDuplicates = agent.autoDuplicates();
    run->m_startedAt = agent.now();
    if (run->m_duplicateFolders.isEmpty()) {
        run->duplicatesFound({});
        return run;
    }
    agent.setStatus(QStringLiteral("Suche doppelte Dateien …"));
    // Every look of a scan runs on the pool that quitting leaves: the folders may lie on
    // a share that stops answering, and nothing of a scan changes the disk.
    Background::run(
        run, [folders = run->m_duplicateFolders, kept = run->m_kept] { return DuplicateFinder::searchDocuments(folders, kept); },
        [run](const DuplicateFinder::Findings& findings) {
            run->m_cutFolders = findings.cutFolders;
            run->duplicatesFound(findings.pairs);
        },
        Background::volumePool());
    return run;
}

ScanRun::ScanRun(AgentState& agent, AgentVerify::FileOperations operations)
    : AgentRun(agent)
    , m_operations(std::move(operations))
{
}

void ScanRun::duplicatesFound(const QList<DuplicatePair>& pairs)
{
    // A protected duplicate is neither proposed nor counted.
    m_pairs.reserve(pairs.size());
    m_duplicates.reserve(pairs.size());
    m_keptFiles.reserve(pairs.size());
    for (const DuplicatePair& pair : pairs) {
        if (agent().isProtected(pair.duplicate))
            continue;
        m_pairs.append(pair);
        m_duplicates.insert(pair.duplicate);
        m_keptFiles.insert(pair.kept);
    }
    agent().setStatus(QStringLiteral("Prüfe Regeln …"));
    Background::run(
        this,
        [rules = m_rules, now = m_startedAt, stores = m_kept, duplicates = m_duplicates, kept = m_keptFiles] {
            RulePass::Result result = RulePass::evaluate(rules, now, stores);
            dropDuplicateFiles(result.candidates, duplicates, kept);
            return result;
        },
        [this](const RulePass::Result& result) { rulesPassed(result); }, Background::volumePool());
}

void ScanRun::rulesPassed(const RulePass::Result& result)
{
    m_checked = result.checked;
    for (const RulePass::Refusal& refusal : result.refusals)
        m_refusals.append(refusal.text);
    // A duplicate gets only its Trash proposal; the copy that stays is never also put
    // in the Trash by a rule, or both copies would go; a protected file never reaches
    // the model.
    m_candidates.reserve(result.candidates.size());
    for (const Candidate& candidate : result.candidates) {
        if (m_duplicates.contains(candidate.source) || agent().isProtected(candidate.source))
            continue;
        if (candidate.kind == AgentProposal::Kind::trash && m_keptFiles.contains(candidate.source))
            continue;
        m_candidates.append(candidate);
    }
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        if (m_candidates.at(i).needsAI)
            m_waitingForModel.append(i);
    }
    if (!m_waitingForModel.isEmpty() && !AgentAI::isAvailable())
        m_waitingForModel.clear();
    askModel(0);
}

// Asks the model for the candidates that need it, one after the other; `position`
// counts them from 0. Their indices do not change until the step ends.
void ScanRun::askModel(qsizetype position)
{
    const qsizetype total = m_waitingForModel.size();
    if (position >= total) {
        // Whatever the model left without a subfolder is not proposed.
        m_candidates.removeIf([](const Candidate& candidate) { return candidate.needsAI; });
        propose();
        return;
    }
    agent().setStatus(u"KI sortiert " + QString::number(position + 1) + u" von " + QString::number(total) + u" …");
    const Candidate& candidate = m_candidates.at(m_waitingForModel.at(position));
    const QString base = candidate.aiBase.value_or(QString());
    const QString source = candidate.source;
    // The listing of the base folder, the free name in it and the check of the target
    // ask the disk, and the base folder may lie on a share that stops answering: they
    // run on the pool with the model's question, never on the window's thread.
    Background::run(
        this,
        [base, source] {
            ModelAnswer answered;
            answered.folder = AgentAI::folderName(source, AgentFiles::subfolderNames(base));
            if (answered.folder) {
                const Expected<QString> target =
                    UniqueName::uniqueURL(Paths::fileName(source), Paths::appending(base, *answered.folder));
                if (target.ok() && AgentFiles::mayReceive(*target))
                    answered.target = *target;
            }
            return answered;
        },
        [this, position](const ModelAnswer& answered) {
            if (answered.target) {
                Candidate& chosen = m_candidates[m_waitingForModel.at(position)];
                chosen.destination = *answered.target;
                chosen.reason += u" → „" + *answered.folder + u"“";
                chosen.needsAI = false;
            }
            askModel(position + 1);
        },
        Background::volumePool());
}

void ScanRun::propose()
{
    m_proposals.reserve(m_candidates.size() + m_pairs.size());
    for (const Candidate& candidate : std::as_const(m_candidates)) {
        AgentProposal made(candidate.kind, candidate.source, candidate.destination, candidate.reason,
                           candidate.automatic);
        // The rule pass takes regular files only.
        made.sourceWasFile = true;
        m_proposals.append(made);
    }
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        m_proposals.append(DuplicateFinder::proposal(pair, m_autoDuplicates));
    QStringList automaticSources;
    for (const AgentProposal& proposal : std::as_const(m_proposals)) {
        if (proposal.automatic())
            automaticSources.append(proposal.source());
    }
    // Before the first-run sheet is done nothing happens by itself.
    if (automaticSources.isEmpty() || !agent().automaticStepsAllowed()
        || agent().undoneAutomatic().isEmpty()) {
        sortAutomatic({}, !agent().automaticStepsAllowed());
        return;
    }
    Background::run(
        this,
        [remembered = agent().undoneAutomatic(), automaticSources] {
            return UndoneItem::sort(remembered, automaticSources);
        },
        [this](const UndoneItem::Sorted& sorted) {
            agent().setUndoneAutomatic(sorted.kept);
            sortAutomatic(sorted.held, false);
        },
        Background::volumePool());
}

void ScanRun::sortAutomatic(const QSet<QString>& held, bool holdAll)
{
    for (const AgentProposal& proposal : std::as_const(m_proposals)) {
        if (!proposal.automatic())
            m_manual.append(proposal);
        else if (holdAll)
            m_manual.append(proposal.listedInstead(proposal.reason()));
        else if (held.contains(proposal.source())) {
            // The user took this step back once: one click on the ticked ones must not
            // carry it out again.
            AgentProposal listed = proposal.listedInstead(proposal.reason() + u" · nach „Rückgängig“ nur vorgeschlagen");
            listed.preselected = false;
            m_manual.append(listed);
        }
        else
            m_automatic.append(proposal);
    }
    // Thousands of proposals are made, checked and listed in steps of their own, so
    // the window answers in between.
    QMetaObject::invokeMethod(this, &ScanRun::executeAutomatic, Qt::QueuedConnection);
}

void ScanRun::executeAutomatic()
{
    ExecutionRun* execution = m_automatic.isEmpty() ? nullptr : ExecutionRun::start(agent(), m_automatic, m_operations);
    if (!execution) {
        QMetaObject::invokeMethod(this, &ScanRun::finish, Qt::QueuedConnection);
        return;
    }
    // After the execution's own summary.
    connect(execution, &AgentRun::ended, this, [this, execution] {
        m_automaticSteps = execution->steps();
        m_automaticFailures = execution->failureCount();
        finish();
    });
}

void ScanRun::finish()
{
    AgentState& agent = this->agent();
    // What the automatic steps moved away is no longer where a listed proposal says.
    QSet<QString> movedAway;
    for (const JournalStep& step : std::as_const(m_automaticSteps)) {
        if (step.kind != AgentProposal::Kind::copy)
            movedAway.insert(Paths::standardized(step.from));
    }
    if (!movedAway.isEmpty()) {
        QSet<QUuid> gone;
        for (const AgentProposal& proposal : agent.proposals()) {
            if (movedAway.contains(Paths::standardized(proposal.source())))
                gone.insert(proposal.id());
        }
        if (!gone.isEmpty()) {
            agent.editProposals([&gone](QList<AgentProposal>& proposals) {
                proposals.removeIf([&gone](const AgentProposal& proposal) { return gone.contains(proposal.id()); });
            });
            agent.editChosen([&gone](QSet<QUuid>& chosen) { chosen.subtract(gone); });
        }
    }
    // Read the listed sources only now: proposals may have come and gone meanwhile.
    const QList<AgentProposal> fresh = AgentProposal::unlisted(m_manual, agent.proposals());
    if (!fresh.isEmpty())
        agent.editProposals([&](QList<AgentProposal>& proposals) { proposals.append(fresh); });
    QList<QUuid> freshIds;
    for (const AgentProposal& proposal : fresh)
        freshIds.append(proposal.id());
    agent.addUnseen(m_automaticSteps.size(), freshIds);
    agent.editChosen([&](QSet<QUuid>& chosen) {
        for (const AgentProposal& proposal : fresh) {
            if (proposal.preselected)
                chosen.insert(proposal.id());
        }
    });
    agent.setLastRun(agent.now());
    agent.setRunning(false);

    const qsizetype rules = m_rules.size();
    QString before = QString::number(rules)
        + (rules == 1 ? QStringLiteral(" Regel aktiv · ") : QStringLiteral(" Regeln aktiv · "))
        + QString::number(m_checked)
        + (m_checked == 1 ? QStringLiteral(" Datei geprüft") : QStringLiteral(" Dateien geprüft"));
    if (!m_duplicateFolders.isEmpty())
        before += u" · " + QString::number(m_pairs.size()) + u" doppelt";
    for (const QString& folder : std::as_const(m_cutFolders))
        before += u" · " + DuplicateFinder::cutMessage(folder);
    before += u" · ";
    // The proposals named are those in the list, whoever listed them, as long as the
    // line stands; what was done counts only what succeeded.
    QString after = QStringLiteral(" Vorschläge");
    if (!m_automatic.isEmpty())
        after += u" · " + QString::number(m_automaticSteps.size()) + u" automatisch erledigt";
    if (m_automaticFailures > 0)
        after += u" · " + QString::number(m_automaticFailures) + u" fehlgeschlagen";
    for (const QString& refusal : std::as_const(m_refusals))
        after += u" · " + refusal;
    agent.setListSummary(before, after);
    end();
}
