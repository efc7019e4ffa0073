#include "agent/ScanRun.h"

#include "agent/AgentAI.h"
#include "agent/AgentFiles.h"
#include "agent/AgentState.h"
#include "agent/ExecutionRun.h"
#include "agent/ItemFacts.h"

#include "core/UniqueName.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

namespace {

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
    if (withDuplicates)
        run->m_duplicateFolders = agent.duplicateFolders();
    run->m_autoDuplicates = agent.autoDuplicates();
    run->m_startedAt = agent.now();
    if (run->m_duplicateFolders.isEmpty()) {
        run->duplicatesFound({});
        return run;
    }
    agent.setStatus(QStringLiteral("Suche doppelte Dateien …"));
    Background::run(
        run, [folders = run->m_duplicateFolders] { return DuplicateFinder::searchDocuments(folders); },
        [run](const DuplicateFinder::Findings& findings) {
            run->m_cutFolders = findings.cutFolders;
            run->duplicatesFound(findings.pairs);
        });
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
        [rules = m_rules, now = m_startedAt, duplicates = m_duplicates, kept = m_keptFiles] {
            RulePass::Result result = RulePass::evaluate(rules, now);
            dropDuplicateFiles(result.candidates, duplicates, kept);
            return result;
        },
        [this](const RulePass::Result& result) { rulesPassed(result); });
}

void ScanRun::rulesPassed(const RulePass::Result& result)
{
    m_checked = result.checked;
    for (const RulePass::Refusal& refusal : result.refusals)
        m_refusals.append(refusal.text);
    // A duplicate gets only its Trash proposal; the copy that stays is never also put
    // in the Trash by a rule, or both copies would go; a protected file never reaches
    // the model.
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
    AgentAI::folderNameAsync(this, source, AgentFiles::subfolderNames(base),
                             [this, position, base, source](const std::optional<QString>& answer) {
                                 if (answer) {
                                     const Expected<QString> target = UniqueName::uniqueURL(
                                         Paths::fileName(source), Paths::appending(base, *answer));
                                     Candidate& chosen = m_candidates[m_waitingForModel.at(position)];
                                     if (target.ok() && AgentFiles::mayReceive(*target)) {
                                         chosen.destination = *target;
                                         chosen.reason += u" → „" + *answer + u"“";
                                         chosen.needsAI = false;
                                     }
                                 }
                                 askModel(position + 1);
                             });
}

void ScanRun::propose()
{
    QList<AgentProposal> all;
    for (const Candidate& candidate : std::as_const(m_candidates)) {
        AgentProposal made(candidate.kind, candidate.source, candidate.destination, candidate.reason,
                           candidate.automatic);
        // The rule pass takes regular files only.
        made.sourceWasFile = true;
        all.append(made);
    }
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        all.append(DuplicateFinder::proposal(pair, m_autoDuplicates));
    for (const AgentProposal& proposal : std::as_const(all))
        (proposal.automatic() ? m_automatic : m_manual).append(proposal);
    ExecutionRun* execution = m_automatic.isEmpty() ? nullptr : ExecutionRun::start(agent(), m_automatic, m_operations);
    if (!execution) {
        finish();
        return;
    }
    // After the execution's own summary.
    connect(execution, &AgentRun::ended, this, &ScanRun::finish);
}

void ScanRun::finish()
{
    AgentState& agent = this->agent();
    // Read the listed sources only now: proposals may have come and gone meanwhile.
    const QList<AgentProposal> fresh = AgentProposal::unlisted(m_manual, agent.proposals());
    if (!fresh.isEmpty())
        agent.editProposals([&](QList<AgentProposal>& proposals) { proposals.append(fresh); });
    agent.setNewSinceViewed(agent.newSinceViewed() + m_automatic.size() + fresh.size());
    agent.editChosen([&](QSet<QUuid>& chosen) {
        for (const AgentProposal& proposal : fresh)
            chosen.insert(proposal.id());
    });
    agent.setLastRun(agent.now());
    agent.setRunning(false);

    const qsizetype rules = m_rules.size();
    QString summary = QString::number(rules)
        + (rules == 1 ? QStringLiteral(" Regel aktiv · ") : QStringLiteral(" Regeln aktiv · "))
        + QString::number(m_checked)
        + (m_checked == 1 ? QStringLiteral(" Datei geprüft") : QStringLiteral(" Dateien geprüft"));
    if (!m_duplicateFolders.isEmpty())
        summary += u" · " + QString::number(m_pairs.size()) + u" doppelt";
    for (const QString& folder : std::as_const(m_cutFolders))
        summary += u" · " + DuplicateFinder::cutMessage(folder);
    summary += u" · " + QString::number(m_manual.size()) + u" Vorschläge";
    if (!m_automatic.isEmpty())
        summary += u" · " + QString::number(m_automatic.size()) + u" automatisch erledigt";
    for (const QString& refusal : std::as_const(m_refusals))
        summary += u" · " + refusal;
    agent.setStatus(summary);
    end();
}
