#include "agent/FolderAnalysis.h"

#include "agent/AgentAI.h"

#include "platform/ByteCount.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"

#include <QFile>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

struct PathFacts {
    bool isDir = false;
    std::optional<QDateTime> created;
};

PathFacts pathFacts(const QString& path)
{
    PathFacts facts;
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_BTIME, &info)
        != 0)
        return facts;
    facts.isDir = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
    if (info.stx_mask & STATX_BTIME)
        facts.created = FolderWalker::Entry::toDateTime(info.stx_btime);
    return facts;
}

bool isMovie(const QString& path)
{
    return FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
        .testFlag(FileTypes::Conformance::Movie);
}

} // namespace

// What the profile pass needs to know of one entry, found on a pool thread.
struct FolderAnalysis::EntryFacts {
    CleanupAgent::ItemCheck check;
    CleanupAgent::Usage usage;
    PathFacts path;
    // Only for entries that are no unused video.
    QString group;
    bool unusedVideo = false;
};

// What the loose-file pass needs to know of one file.
struct FolderAnalysis::LooseFacts {
    std::optional<QString> chosen;
    CleanupAgent::ItemCheck check;
};

FolderAnalysis::FolderAnalysis(CleanupAgent& agent, QString folder, std::optional<FolderProfile> profile)
    : m_agent(&agent)
    , m_folder(std::move(folder))
    , m_profile(std::move(profile))
{
}

QFuture<void> FolderAnalysis::start(CleanupAgent& agent, const QString& folder,
                                    const std::optional<FolderProfile>& profile)
{
    auto run = std::make_shared<FolderAnalysis>(agent, folder, profile);
    run->m_promise.start();
    QFuture<void> finished = run->m_promise.future();
    agent.setRunning(true);
    agent.setStatus(u"Suche doppelte Dokumente in „" + Paths::fileName(folder) + u"“ …");
    run->inBackground(
        utilityPriority, [folder] { return CleanupAgent::findDuplicates({folder}); },
        [run](const QList<DuplicatePair>& pairs) { run->duplicatesFound(pairs); });
    return finished;
}

template <typename Work, typename Done>
void FolderAnalysis::inBackground(int priority, Work work, Done done)
{
    auto self = shared_from_this();
    QThreadPool::globalInstance()->start(
        [self, work, done] {
            auto result = work();
            MainThread::post([self, result, done] {
                // An agent that is gone wants no results; the run ends here.
                if (!self->m_agent) {
                    self->m_promise.finish();
                    return;
                }
                done(result);
            });
        },
        priority);
}

void FolderAnalysis::duplicatesFound(const QList<DuplicatePair>& pairs)
{
    // Inside a profile only copies in backup and archive places are proposed, never
    // protected ones.
    for (const DuplicatePair& pair : pairs) {
        if (m_profile
            && (m_profile->isProtected(pair.duplicate)
                || !CleanupAgent::isBackupLike(m_profile->relative(pair.duplicate).value_or(QString()))))
            continue;
        m_pairs.append(pair);
    }
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        m_duplicates.insert(pair.duplicate);

    m_agent->setStatus(QStringLiteral("Suche Ordner, die weg können …"));
    const QString folder = m_folder;
    auto self = shared_from_this();
    inBackground(
        utilityPriority, [folder] { return CleanupAgent::removableFolders(folder); },
        [self](const QList<FolderFinding>& findings) { self->foldersFound(findings); });
}

void FolderAnalysis::foldersFound(const QList<FolderFinding>& findings)
{
    QList<FolderFinding> kept;
    for (const FolderFinding& finding : findings) {
        if (!m_profile || !m_profile->isProtected(finding.url()))
            kept.append(finding);
    }
    m_findingCount = kept.size();
    for (const FolderFinding& finding : std::as_const(kept))
        m_findingPaths.append(finding.url());

    // A pair inside a folder that goes as a whole is not proposed on its own. Nor is
    // one whose kept copy lies in such a folder: ticking everything would otherwise
    // send every copy to the Trash.
    const auto insideFinding = [this](const QString& path) {
        return std::any_of(m_findingPaths.cbegin(), m_findingPaths.cend(),
                           [&path](const QString& finding) { return path.startsWith(finding + u'/'); });
    };
    m_pairs.removeIf([&](const DuplicatePair& pair) { return insideFinding(pair.duplicate) || insideFinding(pair.kept); });
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        m_keptFiles.insert(pair.kept);

    m_useModel = AgentAI::isAvailable();

    for (const FolderFinding& finding : std::as_const(kept))
        m_proposals.append(AgentProposal(AgentProposal::Kind::trash, finding.url(), std::nullopt, finding.reason(),
                                         false, finding.preselected(), true, false));
    for (const DuplicatePair& pair : std::as_const(m_pairs)) {
        const QString reason = u"Doppelt – gleicher Inhalt wie „" + Paths::fileName(pair.kept) + u"“ in "
            + Paths::fileName(Paths::parent(pair.kept));
        m_proposals.append(AgentProposal(AgentProposal::Kind::trash, pair.duplicate, std::nullopt, reason, false));
    }

    const QString folder = m_folder;
    auto self = shared_from_this();
    inBackground(
        utilityPriority, [folder] { return CleanupAgent::scriptTexts(folder); },
        [self](const QList<CleanupAgent::ScriptText>& scripts) { self->scriptsRead(scripts); });
}

void FolderAnalysis::scriptsRead(const QList<CleanupAgent::ScriptText>& scripts)
{
    m_scripts = scripts;
    const QString folder = m_folder;
    auto self = shared_from_this();
    if (!m_profile) {
        inBackground(
            utilityPriority,
            [folder] { return std::make_pair(CleanupAgent::looseFiles(folder), CleanupAgent::subfolderNames(folder)); },
            [self](const std::pair<QStringList, QStringList>& listed) {
                self->looseFilesListed(listed.first, listed.second);
            });
        return;
    }
    if (!m_profile->tidyAllowed) {
        finish();
        return;
    }
    inBackground(
        utilityPriority,
        [folder] {
            QStringList entries;
            FolderWalker::Options options;
            options.recursive = false;
            FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
                entries.append(entry.path());
                return FolderWalker::Step::next;
            });
            return entries;
        },
        [self](const QStringList& entries) { self->profileEntriesListed(entries); });
}

// --- Profile pass ---

void FolderAnalysis::profileEntriesListed(const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (m_profile->isProtected(entry) || m_profile->groups.contains(Paths::fileName(entry))
            || m_duplicates.contains(entry) || m_findingPaths.contains(entry))
            continue;
        m_items.append(entry);
    }
    nextProfileEntry(0);
}

void FolderAnalysis::nextProfileEntry(qsizetype index)
{
    if (index >= std::min(m_items.size(), CleanupAgent::maxProfileEntries)) {
        finish();
        return;
    }
    m_agent->setStatus(u"Ordne ein: " + number(index + 1) + u" von " + number(m_items.size()) + u" …");
    const QString entry = m_items.at(index);
    const FolderProfile profile = *m_profile;
    const QList<CleanupAgent::ScriptText> scripts = m_scripts;
    const bool useModel = m_useModel;
    // The copy that stays of a duplicate is never put in the Trash as an unused video.
    const bool kept = m_keptFiles.contains(entry);
    auto self = shared_from_this();
    inBackground(
        defaultPriority,
        [entry, profile, scripts, useModel, kept] {
            EntryFacts facts;
            facts.check = CleanupAgent::check(entry, scripts);
            if (facts.check.skip)
                return facts;
            facts.usage = CleanupAgent::usage(entry);
            facts.path = pathFacts(entry);
            const qint64 videoDays = profile.suggestDeleteUnusedVideosDays;
            facts.unusedVideo = !kept && isMovie(entry) && videoDays > 0 && facts.usage.neverOpened
                && facts.usage.size > CleanupAgent::unusedVideoBytes && facts.usage.days >= videoDays;
            if (!facts.unusedVideo)
                facts.group = CleanupAgent::groupFor(entry, profile.groups, useModel);
            return facts;
        },
        [self, index](const EntryFacts& facts) { self->profileEntryJudged(index, facts); });
}

void FolderAnalysis::profileEntryJudged(qsizetype index, const EntryFacts& facts)
{
    const QString entry = m_items.at(index);
    if (facts.check.skip) {
        ++m_skipped;
        nextProfileEntry(index + 1);
        return;
    }
    const qint64 days = facts.usage.days;
    const QString sizeText = ByteCount::format(facts.usage.size);
    if (facts.unusedVideo) {
        m_proposals.append(AgentProposal(AgentProposal::Kind::trash, entry, std::nullopt,
                                         u"Nie geöffnet · " + sizeText + u" · seit " + number(days)
                                             + u" Tagen – kann weg?",
                                         false, false, false, false));
        ++m_sorted;
        nextProfileEntry(index + 1);
        return;
    }

    const QString& group = facts.group;
    QString target = Paths::appending(m_folder, group);
    QString reason = u"Sammelordner „" + group + u"“ · zuletzt benutzt vor " + number(days)
        + (days == 1 ? QStringLiteral(" Tag") : QStringLiteral(" Tagen"));
    const qint64 archiveDays = m_profile->archiveAfterDays;
    if (archiveDays >= 1 && days >= archiveDays && days < 9999) {
        QString archive = QStringLiteral("Archiv");
        for (const QString& name : std::as_const(m_profile->groups)) {
            if (name.compare(archive, Qt::CaseInsensitive) == 0) {
                archive = name;
                break;
            }
        }
        const int year = QDateTime::currentDateTime().addSecs(-days * 86'400).date().year();
        target = Paths::appending(Paths::appending(m_folder, archive), number(year));
        if (group != archive)
            target = Paths::appending(target, group);
        reason = u"Seit " + number(days) + u" Tagen nicht benutzt → Archiv";
    } else if (CleanupAgent::isMedia(entry) && facts.path.created) {
        target = Paths::appending(target, u"Aufnahmen " + facts.path.created->toLocalTime().toString(u"yyyy-MM"));
    }
    if (facts.usage.isDir || facts.usage.size > CleanupAgent::sizeShownBytes)
        reason += u" · " + sizeText;
    m_proposals.append(AgentProposal(AgentProposal::Kind::move, entry,
                                     Paths::appending(target, Paths::fileName(entry)), reason + facts.check.note, false,
                                     false, facts.path.isDir, facts.check.review));
    ++m_sorted;
    nextProfileEntry(index + 1);
}

// --- Loose-file pass ---

void FolderAnalysis::looseFilesListed(const QStringList& files, const QStringList& subfolders)
{
    for (const QString& file : files) {
        if (!m_duplicates.contains(file))
            m_items.append(file);
    }
    m_subfolders = subfolders;
    nextLooseFile(0);
}

void FolderAnalysis::nextLooseFile(qsizetype index)
{
    const qsizetype handled = std::min(m_items.size(), CleanupAgent::maxLooseFiles);
    if (index >= handled) {
        finish();
        return;
    }
    // With the model the total is what will be handled; without it the whole count.
    const QString progress = m_useModel
        ? QString(u"KI ordnet ein: " + number(index + 1) + u" von " + number(handled) + u" …")
        : QString(u"Ordne ein: " + number(index + 1) + u" von " + number(m_items.size()) + u" …");
    m_agent->setStatus(progress);
    const QString file = m_items.at(index);
    const QStringList subfolders = m_subfolders;
    const QList<CleanupAgent::ScriptText> scripts = m_scripts;
    const bool useModel = m_useModel;
    auto self = shared_from_this();
    inBackground(
        defaultPriority,
        [file, subfolders, scripts, useModel] {
            LooseFacts facts;
            facts.chosen = useModel ? AgentAI::folderName(file, subfolders)
                                    : FileTypes::categoryName(FileTypes::category(Paths::fileName(file)));
            if (facts.chosen && !facts.chosen->isEmpty())
                facts.check = CleanupAgent::check(file, scripts);
            return facts;
        },
        [self, index](const LooseFacts& facts) { self->looseFileJudged(index, facts); });
}

void FolderAnalysis::looseFileJudged(qsizetype index, const LooseFacts& facts)
{
    if (!facts.chosen || facts.chosen->isEmpty()) {
        nextLooseFile(index + 1);
        return;
    }
    if (facts.check.skip) {
        ++m_skipped;
        nextLooseFile(index + 1);
        return;
    }
    const QString file = m_items.at(index);
    const QString name = Paths::fileName(file);
    const QString extension = Paths::extension(name);
    const QString cleaned = CleanupAgent::cleanName(Paths::baseName(name));
    const QString newName = cleaned.isEmpty() ? name : extension.isEmpty() ? cleaned : cleaned + u'.' + extension;
    QString reason = (m_useModel ? QStringLiteral("KI: „") : QStringLiteral("Dateiart: „")) + *facts.chosen + u'“';
    if (newName != name)
        reason += QStringLiteral(" · Name bereinigt");
    m_proposals.append(AgentProposal(AgentProposal::Kind::move, file,
                                     Paths::appending(Paths::appending(m_folder, *facts.chosen), newName), reason, false,
                                     false, false, false));
    ++m_sorted;
    nextLooseFile(index + 1);
}

// --- Closing step ---

void FolderAnalysis::finish()
{
    CleanupAgent& agent = *m_agent;
    // A source already listed, by an earlier run or earlier in this one, gets no
    // second proposal.
    QSet<QString> listed;
    for (const AgentProposal& proposal : agent.proposals())
        listed.insert(proposal.source());
    QList<AgentProposal> added;
    for (const AgentProposal& proposal : std::as_const(m_proposals)) {
        if (listed.contains(proposal.source()))
            continue;
        listed.insert(proposal.source());
        added.append(proposal);
    }
    if (!added.isEmpty())
        agent.editProposals([&added](QList<AgentProposal>& proposals) { proposals.append(added); });
    if (std::any_of(added.cbegin(), added.cend(), [](const AgentProposal& proposal) { return proposal.preselected; }))
        agent.editChosen([&added](QSet<QUuid>& chosen) {
            for (const AgentProposal& proposal : std::as_const(added)) {
                if (proposal.preselected)
                    chosen.insert(proposal.id());
            }
        });
    agent.setRunning(false);

    QString summary = u'„' + Paths::fileName(m_folder) + u'“';
    if (m_profile)
        summary += u" (Profil: " + number(m_profile->protectedEntries.size()) + u" geschützt)";
    summary += u": " + number(m_findingCount) + u" Ordner · " + number(m_pairs.size()) + u" doppelt · "
        + number(m_sorted) + u" zum Einsortieren · " + number(added.size()) + u" Vorschläge";
    if (m_skipped >= 1)
        summary += u" · " + number(m_skipped) + u" bleiben (von Skripten benutzt)";
    if (std::any_of(added.cbegin(), added.cend(), [](const AgentProposal& proposal) { return proposal.needsReview; }))
        summary += QStringLiteral(" · ⚠️ Prüfung empfohlen");
    agent.setStatus(summary);
    m_promise.finish();
}
