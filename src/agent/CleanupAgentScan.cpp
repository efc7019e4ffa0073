// The cleanup agent's scan: the rule pass and the duplicate search on worker threads,
// the filters between them, the model's choice of subfolders, and the proposals that
// reach the agent's state.

#include "agent/AgentAI.h"
#include "agent/CleanupAgent.h"

#include "core/UniqueName.h"
#include "platform/FileDigest.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <QPromise>
#include <QtConcurrent>

// The locals of one run, shared by its steps across the awaits.
struct CleanupAgent::ScanRun {
    QPromise<void> promise;
    // One moment for the whole rule pass, so a file's age does not depend on how long the
    // duplicate search before it took.
    QDateTime startedAt;
    QList<CleanupRule> rules;
    QStringList duplicateFolders;
    bool autoDuplicates = false;
    QList<DuplicatePair> pairs;
    // Paths of the surplus copies; the rule pass leaves these files out, because each already gets
    // a Trash proposal from its pair.
    QSet<QString> duplicates;
    QSet<QString> keptFiles;
    QList<Candidate> candidates;
    // Indices into candidates, so nothing may be removed from or inserted into that list while the
    // model is being asked.
    QList<qsizetype> waitingForModel;
    qint64 checked = 0;
    QStringList refusals;
};

RulePass::Result CleanupAgent::evaluateCounting(const QList<CleanupRule>& rules)
{
    return RulePass::evaluate(rules, QDateTime::currentDateTimeUtc());
}

QList<CleanupAgent::Candidate> CleanupAgent::evaluate(const QList<CleanupRule>& rules)
{
    return evaluateCounting(rules).candidates;
}

bool CleanupAgent::matches(const CleanupRule& rule, const QString& path)
{
    return RulePass::matches(rule, path, QDateTime::currentDateTimeUtc());
}

QString CleanupAgent::expand(const QString& pattern, const QString& path, const QDateTime& date)
{
    return RulePass::expand(pattern, path, date);
}

QString CleanupAgent::cleanName(const QString& baseName)
{
    return RulePass::cleanName(baseName);
}

// Runs on a worker during a scan and therefore uses only static helpers and the folder list it is
// given, no state of the agent.
QList<DuplicatePair> CleanupAgent::findDuplicates(const QStringList& folders)
{
    DuplicateFinder::Filters filters;
    filters.isAllowed = [](const QString& folder) { return isAllowed(folder); };
    filters.isCandidateExtension = [](const QString& extension) {
        // The check takes a file name, so the extension is hung on a dummy one: "pdf" is tested as
        // "x.pdf". Files without an extension are never compared.
        return !extension.isEmpty() && isUserDocument(u"x." + extension);
    };
    filters.skipFolder = [](const QString& name) { return shouldSkipDir(name); };
    return DuplicateFinder::find(folders, filters);
}

std::optional<QString> CleanupAgent::sha256(const QString& path)
{
    return FileDigest::sha256(path);
}

QStringList CleanupAgent::subfolderNames(const QString& folder)
{
    QStringList names;
    FolderWalker::Options options;
    // Only the direct children count, since the model chooses among the folders one level below
    // the rule's base.
    options.recursive = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder())
            names.append(entry.name());
        return FolderWalker::Step::next;
    });
    return names;
}

bool CleanupAgent::isProtected(const QString& path) const
{
    // Reads the live profiles, so the scan calls it in the steps that run on the agent's thread
    // and not inside the workers. Without profiles nothing is protected.
    return std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                       [&](const FolderProfile& profile) { return profile.isProtected(path); });
}

QFuture<void> CleanupAgent::scan(bool withDuplicates)
{
    // A second scan is dropped, not queued; its caller gets a future that is already finished.
    if (m_running)
        return QtFuture::makeReadyFuture();
    // Taken back only in scanFinish. A new way out of the run has to pass through there, or the
    // promise stays open and later scans are turned away.
    setRunning(true);
    setStatus(QStringLiteral("Prüfe Ordner …"));
    // The walks end early once the program quits.
    Shutdown::followApplication();

    auto run = std::make_shared<ScanRun>();
    run->promise.start();
    run->startedAt = m_now();
    // The run works on a copy of the enabled rules, so edits made meanwhile take effect with the
    // next scan.
    for (const CleanupRule& rule : std::as_const(m_rules)) {
        if (rule.enabled)
            run->rules.append(rule);
    }
    if (withDuplicates)
        run->duplicateFolders = m_duplicateFolders;
    run->autoDuplicates = m_autoDuplicates;
    QFuture<void> finished = run->promise.future();

    if (run->duplicateFolders.isEmpty()) {
        scanRules(run, {});
    } else {
        setStatus(QStringLiteral("Suche doppelte Dateien …"));
        // The search gets its own copy of the folders; the continuation is bound to the agent, so
        // it runs on the agent's thread and may touch its state.
        QtConcurrent::run([folders = run->duplicateFolders] { return findDuplicates(folders); })
            .then(this, [this, run](const QList<DuplicatePair>& pairs) { scanRules(run, pairs); });
    }
    return finished;
}

void CleanupAgent::scanRules(const std::shared_ptr<ScanRun>& run, const QList<DuplicatePair>& pairs)
{
    // A protected duplicate is neither proposed nor counted.
    for (const DuplicatePair& pair : pairs) {
        // Skipping the whole pair also leaves its kept file out of keptFiles: the protected copy
        // stays anyway, so a rule may still propose the other one for the Trash.
        if (isProtected(pair.duplicate))
            continue;
        run->pairs.append(pair);
        run->duplicates.insert(pair.duplicate);
        run->keptFiles.insert(pair.kept);
    }
    setStatus(QStringLiteral("Prüfe Regeln …"));
    QtConcurrent::run([rules = run->rules, now = run->startedAt] { return RulePass::evaluate(rules, now); })
        .then(this, [this, run](const RulePass::Result& result) {
            run->checked = result.checked;
            for (const RulePass::Refusal& refusal : result.refusals)
                run->refusals.append(refusal.text);
            // A duplicate gets only its Trash proposal; the copy that stays is never
            // also put in the Trash by a rule, or both copies would go; a protected file
            // never reaches the model.
            for (const Candidate& candidate : result.candidates) {
                if (run->duplicates.contains(candidate.source) || isProtected(candidate.source))
                    continue;
                // Only Trash candidates are held back here; a rule may still move the copy that
                // stays.
                if (candidate.kind == AgentProposal::Kind::trash && run->keptFiles.contains(candidate.source))
                    continue;
                run->candidates.append(candidate);
            }
            const bool needsModel = std::any_of(run->candidates.cbegin(), run->candidates.cend(),
                                                [](const Candidate& candidate) { return candidate.needsAI; });
            // Without a model only the candidates that depend on it are lost; the others are still
            // proposed.
            if (needsModel && !AgentAI::isAvailable()) {
                run->candidates.removeIf([](const Candidate& candidate) { return candidate.needsAI; });
                scanPropose(run);
                return;
            }
            // Also taken when no candidate needs the model: the waiting list then stays empty and
            // the step goes straight on to the proposals.
            scanModel(run, 0);
        });
}

// Asks the model for the candidates that need it, one after the other; `position`
// counts them from 0. Their indices do not change until the step ends.
void CleanupAgent::scanModel(const std::shared_ptr<ScanRun>& run, qsizetype position)
{
    // The list is built once, on the first call. With candidates 1 and 4 waiting it holds [1, 4]:
    // position 0 asks for candidate 1, position 1 for candidate 4, and position 2 ends the step.
    if (position == 0) {
        for (qsizetype i = 0; i < run->candidates.size(); ++i) {
            if (run->candidates.at(i).needsAI)
                run->waitingForModel.append(i);
        }
    }
    const qsizetype total = run->waitingForModel.size();
    if (position >= total) {
        // Whatever the model left without a subfolder is not proposed.
        run->candidates.removeIf([](const Candidate& candidate) { return candidate.needsAI; });
        scanPropose(run);
        return;
    }
    setStatus(u"KI sortiert " + QString::number(position + 1) + u" von " + QString::number(total) + u" …");
    const Candidate& candidate = run->candidates.at(run->waitingForModel.at(position));
    // Copied out of the candidate because the answer arrives after this call has returned, when
    // the reference no longer exists.
    const QString base = candidate.aiBase.value_or(QString());
    const QString source = candidate.source;
    AgentAI::folderNameAsync(source, subfolderNames(base))
        .then(this, [this, run, position, base, source](const std::optional<QString>& answer) {
            if (answer) {
                // The name is free at this moment only; perform looks for a free one again when
                // the proposal is carried out.
                const Expected<QString> target =
                    UniqueName::uniqueURL(Paths::fileName(source), Paths::appending(base, *answer));
                const auto chosen = std::find_if(run->candidates.begin(), run->candidates.end(),
                                                 [&](const Candidate& made) { return made.source == source; });
                if (target.ok() && chosen != run->candidates.end()) {
                    chosen->destination = *target;
                    chosen->reason += u" → „" + *answer + u"“";
                    // Clearing the flag is what lets the candidate survive the removal at the end
                    // of the step.
                    chosen->needsAI = false;
                }
            }
            // Goes on after a missing answer or a failed target too; such a candidate keeps its
            // flag and drops out at the end. Calling from the continuation keeps it to one
            // question at a time.
            scanModel(run, position + 1);
        });
}

void CleanupAgent::scanPropose(const std::shared_ptr<ScanRun>& run)
{
    QList<AgentProposal> all;
    for (const Candidate& candidate : std::as_const(run->candidates))
        all.append(AgentProposal(candidate.kind, candidate.source, candidate.destination, candidate.reason,
                                 candidate.automatic));
    // A pair whose kept file is "Bilder/a.jpg" gives the reason "Doppelt – gleicher Inhalt wie
    // „a.jpg“ in Bilder". Whether it runs unasked follows the setting as it was when the scan
    // began.
    for (const DuplicatePair& pair : std::as_const(run->pairs)) {
        const QString reason = u"Doppelt – gleicher Inhalt wie „" + Paths::fileName(pair.kept) + u"“ in "
            + Paths::fileName(Paths::parent(pair.kept));
        all.append(AgentProposal(AgentProposal::Kind::trash, pair.duplicate, std::nullopt, reason, run->autoDuplicates));
    }
    QList<AgentProposal> automatic;
    QList<AgentProposal> manual;
    for (const AgentProposal& proposal : std::as_const(all))
        (proposal.automatic() ? automatic : manual).append(proposal);
    if (automatic.isEmpty()) {
        scanFinish(run, automatic, manual);
        return;
    }
    // The automatic proposals run first and the scan ends after them, so the summary replaces the
    // status texts that execute sets. execute checks existence and protection once more, since
    // both may have changed since the rule pass.
    execute(automatic).then(this, [this, run, automatic, manual] { scanFinish(run, automatic, manual); });
}

void CleanupAgent::scanFinish(const std::shared_ptr<ScanRun>& run, const QList<AgentProposal>& automatic,
                              const QList<AgentProposal>& manual)
{
    // Read the listed sources only now: proposals may have come and gone meanwhile.
    QSet<QString> listed;
    for (const AgentProposal& proposal : std::as_const(m_proposals))
        listed.insert(proposal.source());
    QList<AgentProposal> fresh;
    // A source that is already listed keeps its old proposal, with its id and the user's choice,
    // instead of getting a second one.
    for (const AgentProposal& proposal : manual) {
        if (!listed.contains(proposal.source()))
            fresh.append(proposal);
    }
    if (!fresh.isEmpty())
        editProposals([&](QList<AgentProposal>& proposals) { proposals.append(fresh); });
    // Counts what is new to the user: with 2 automatic and 5 manual proposals, 3 of them already
    // listed, the counter rises by 4. The summary below still names all 5.
    setNewSinceViewed(m_newSinceViewed + automatic.size() + fresh.size());
    // New proposals start out chosen, so executeChosen takes them unless the user deselects them;
    // earlier choices stay as they are.
    editChosen([&](QSet<QUuid>& chosen) {
        for (const AgentProposal& proposal : std::as_const(fresh))
            chosen.insert(proposal.id());
    });
    setLastRun(m_now());
    // Comes before the promise is finished, so that whoever waits for this scan can start the next
    // one at once.
    setRunning(false);

    const qsizetype rules = run->rules.size();
    QString summary = QString::number(rules)
        + (rules == 1 ? QStringLiteral(" Regel aktiv · ") : QStringLiteral(" Regeln aktiv · "))
        + QString::number(run->checked)
        + (run->checked == 1 ? QStringLiteral(" Datei geprüft") : QStringLiteral(" Dateien geprüft"));
    // Shown when a search took place, even with 0 hits; protected duplicates were already left out
    // of pairs.
    if (!run->duplicateFolders.isEmpty())
        summary += u" · " + QString::number(run->pairs.size()) + u" doppelt";
    summary += u" · " + QString::number(manual.size()) + u" Vorschläge";
    if (!automatic.isEmpty())
        summary += u" · " + QString::number(automatic.size()) + u" automatisch erledigt";
    for (const QString& refusal : std::as_const(run->refusals))
        summary += u" · " + refusal;
    setStatus(summary);
    run->promise.finish();
}
