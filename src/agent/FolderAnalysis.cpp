#include "agent/FolderAnalysis.h"

#include "agent/AgentAI.h"
#include "agent/AgentFiles.h"
#include "agent/AgentState.h"
#include "agent/ProjectDetection.h"
#include "agent/RemovableFolders.h"
#include "agent/RulePass.h"
#include "agent/UsageFacts.h"

#include "core/KnownFolders.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/FileTree.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"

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
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_BTIME | STATX_MTIME, &info)
        != 0)
        return facts;
    facts.isDir = (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
    facts.created = FolderWalker::Entry::toDateTime(FileTree::creationTime(info));
    return facts;
}

bool isMovie(const QString& path)
{
    return FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
        .testFlag(FileTypes::Conformance::Movie);
}

QString categoryOf(const QString& name)
{
    return FileTypes::categoryName(FileTypes::category(name));
}

} // namespace

// What the profile pass needs to know of one entry, found on a pool thread.
struct FolderAnalysis::EntryFacts {
    ScriptReferences::ItemCheck check;
    ItemUsage usage;
    PathFacts path;
    // Only for entries that are no unused video.
    QString group;
    bool unusedVideo = false;
};

// What the loose-file pass needs to know of one file.
struct FolderAnalysis::LooseFacts {
    std::optional<QString> chosen;
    ScriptReferences::ItemCheck check;
};

QFuture<void> FolderAnalysis::start(AgentState& agent, const QString& folder)
{
    if (agent.running())
        return QtFuture::makeReadyFuture();
    const QString root = Paths::standardized(folder);
    if (!AgentFiles::isAllowed(root)) {
        agent.setStatus(QStringLiteral("Dieser Ordner ist geschützt und wird nicht angefasst."));
        return QtFuture::makeReadyFuture();
    }
    auto* run = new FolderAnalysis(agent, root, agent.profile(root));
    if (!run->m_profile && ProjectDetection::isProject(root)) {
        // The user confirms a protection profile first; that starts the run anew.
        agent.setStatus(QStringLiteral("Software-Projekt erkannt – bitte Schutzprofil prüfen …"));
        Background::run(
            run, [root] { return ProjectDetection::detectProtected(root); },
            [run](const QList<ProtectedEntry>& entries) {
                run->agent().setPendingProfile(FolderProfile(run->m_folder, Paths::fileName(run->m_folder), entries));
                run->end();
            }, Background::volumePool());
        return run->future();
    }
    agent.setRunning(true);
    agent.setStatus(u"Suche doppelte Dokumente in „" + Paths::fileName(root) + u"“ …");
    // The folder may lie on a share that stops answering: every look at it runs on the
    // pool that quitting leaves, and nothing of an analysis changes the disk.
    Background::run(
        run, [root, kept = run->m_kept] { return DuplicateFinder::findDocuments({root}, kept); },
        [run](const QList<DuplicatePair>& pairs) { run->duplicatesFound(pairs); }, Background::volumePool());
    return run->future();
}

FolderAnalysis::FolderAnalysis(AgentState& agent, QString folder, std::optional<FolderProfile> profile)
    : AgentRun(agent)
    , m_folder(std::move(folder))
    , m_profile(std::move(profile))
    , m_kept(KeptFolders::now())
{
}

void FolderAnalysis::duplicatesFound(const QList<DuplicatePair>& pairs)
{
    // Inside a profile only copies in backup and archive places are proposed, never
    // protected ones.
    for (const DuplicatePair& pair : pairs) {
        if (m_profile
            && (m_profile->isProtected(pair.duplicate)
                || !RemovableFolders::isBackupLike(m_profile->relative(pair.duplicate).value_or(QString()))))
            continue;
        m_pairs.append(pair);
    }
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        m_duplicates.insert(pair.duplicate);

    agent().setStatus(QStringLiteral("Suche Ordner, die weg können …"));
    Background::run(
        this, [folder = m_folder, kept = m_kept] { return RemovableFolders::find(folder, kept); },
        [this](const QList<FolderFinding>& findings) { foldersFound(findings); }, Background::volumePool());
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
    for (const DuplicatePair& pair : std::as_const(m_pairs))
        m_proposals.append(DuplicateFinder::proposal(pair, false));

    Background::run(
        this, [folder = m_folder] { return ScriptReferences::scriptTexts(folder); },
        [this](const QList<ScriptReferences::ScriptText>& scripts) { scriptsRead(scripts); }, Background::volumePool());
}

void FolderAnalysis::scriptsRead(const QList<ScriptReferences::ScriptText>& scripts)
{
    m_scripts = scripts;
    if (!m_profile) {
        Background::run(
            this,
            [folder = m_folder, kept = m_kept] {
                // The mails of a mail store are its mail program's to sort, and a
                // mailbox of its own (mutt's ~/mbox) stays where its program has it.
                if (kept.isMailStore(folder))
                    return std::make_pair(QStringList(), QStringList());
                QStringList files = AgentFiles::looseFiles(folder);
                files.removeIf([&kept](const QString& file) { return kept.isMailStore(file, KeptFolders::Look::met); });
                return std::make_pair(files, AgentFiles::subfolderNames(folder));
            },
            [this](const std::pair<QStringList, QStringList>& listed) { looseFilesListed(listed.first, listed.second); }, Background::volumePool());
        return;
    }
    if (!m_profile->tidyAllowed) {
        finish();
        return;
    }
    Background::run(
        this,
        [folder = m_folder, kept = m_kept] {
            // A folder the desktop or the program needs, or one that holds such a folder,
            // keeps its place: it is never sorted into a group.
            QStringList entries = AgentFiles::entries(folder);
            entries.removeIf([&kept](const QString& entry) { return kept.keptWithin(entry).has_value(); });
            return entries;
        },
        [this](const QStringList& entries) { profileEntriesListed(entries); }, Background::volumePool());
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
    if (index >= std::min(m_items.size(), maxProfileEntries)) {
        finish();
        return;
    }
    agent().setStatus(u"Ordne ein: " + number(index + 1) + u" von " + number(m_items.size()) + u" …");
    const QString entry = m_items.at(index);
    const FolderProfile profile = *m_profile;
    const QList<ScriptReferences::ScriptText> scripts = m_scripts;
    const bool useModel = m_useModel;
    // The copy that stays of a duplicate is never put in the Trash as an unused video.
    const bool kept = m_keptFiles.contains(entry);
    Background::run(
        this,
        [entry, profile, scripts, useModel, kept] {
            EntryFacts facts;
            facts.check = ScriptReferences::check(entry, scripts);
            if (facts.check.skip)
                return facts;
            facts.usage = UsageFacts::usage(entry);
            facts.path = pathFacts(entry);
            const qint64 videoDays = profile.suggestDeleteUnusedVideosDays;
            facts.unusedVideo = !kept && isMovie(entry) && videoDays > 0 && facts.usage.neverOpened
                && facts.usage.size > unusedVideoBytes && facts.usage.days >= videoDays;
            if (!facts.unusedVideo)
                facts.group = groupFor(entry, profile.groups, useModel);
            return facts;
        },
        [this, index](const EntryFacts& facts) { profileEntryJudged(index, facts); }, Background::volumePool());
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
    } else if (AgentFiles::isMedia(entry) && facts.path.created) {
        target = Paths::appending(target, u"Aufnahmen " + facts.path.created->toLocalTime().toString(u"yyyy-MM"));
    }
    if (facts.usage.isDir || facts.usage.size > sizeShownBytes)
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
    const qsizetype handled = std::min(m_items.size(), maxLooseFiles);
    if (index >= handled) {
        finish();
        return;
    }
    // With the model the total is what will be handled; without it the whole count.
    const QString progress = m_useModel
        ? QString(u"KI ordnet ein: " + number(index + 1) + u" von " + number(handled) + u" …")
        : QString(u"Ordne ein: " + number(index + 1) + u" von " + number(m_items.size()) + u" …");
    agent().setStatus(progress);
    const QString file = m_items.at(index);
    const QStringList subfolders = m_subfolders;
    const QList<ScriptReferences::ScriptText> scripts = m_scripts;
    const bool useModel = m_useModel;
    Background::run(
        this,
        [file, subfolders, scripts, useModel] {
            LooseFacts facts;
            facts.chosen = useModel ? AgentAI::folderName(file, subfolders) : categoryOf(Paths::fileName(file));
            if (facts.chosen && !facts.chosen->isEmpty())
                facts.check = ScriptReferences::check(file, scripts);
            return facts;
        },
        [this, index](const LooseFacts& facts) { looseFileJudged(index, facts); }, Background::volumePool());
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
    const QString cleaned = RulePass::cleanName(Paths::baseName(name));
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
    AgentState& agent = this->agent();
    // A source already listed, by an earlier run or earlier in this one, gets no
    // second proposal.
    const QList<AgentProposal> added = AgentProposal::unlisted(m_proposals, agent.proposals());
    if (!added.isEmpty())
        agent.editProposals([&added](QList<AgentProposal>& proposals) { proposals.append(added); });
    if (std::any_of(added.cbegin(), added.cend(), [](const AgentProposal& proposal) { return proposal.preselected; }))
        agent.editChosen([&added](QSet<QUuid>& chosen) {
            for (const AgentProposal& proposal : added) {
                if (proposal.preselected)
                    chosen.insert(proposal.id());
            }
        });
    agent.setRunning(false);

    QString before = u'„' + Paths::fileName(m_folder) + u'“';
    if (m_profile)
        before += u" (Profil: " + number(m_profile->protectedEntries.size()) + u" geschützt)";
    before += u": " + number(m_findingCount) + u" Ordner · " + number(m_pairs.size()) + u" doppelt · "
        + number(m_sorted) + u" zum Einsortieren · ";
    // The proposals named are those in the list, as long as the line stands.
    QString after = QStringLiteral(" Vorschläge");
    if (m_skipped >= 1)
        after += u" · " + number(m_skipped) + u" bleiben (von Skripten benutzt)";
    if (std::any_of(added.cbegin(), added.cend(), [](const AgentProposal& proposal) { return proposal.needsReview; }))
        after += QStringLiteral(" · ⚠️ Prüfung empfohlen");
    agent.setListSummary(before, after);
    end();
}

// --- The pieces of the profile pass ---

QString FolderAnalysis::groupFor(const QString& entry, const QStringList& groups, bool useAI)
{
    // The group of that name in the profile's own spelling, else the last group.
    const auto pick = [&groups](const QString& name) {
        if (groups.isEmpty())
            return name;
        for (const QString& group : groups) {
            if (group.compare(name, Qt::CaseInsensitive) == 0)
                return group;
        }
        return groups.last();
    };

    const QString name = Paths::fileName(entry);
    if (RemovableFolders::isBackupLike(name) || name.toLower().contains(u"archiv"))
        return pick(QStringLiteral("Archiv"));
    if (AgentFiles::isMedia(entry))
        return pick(QStringLiteral("Medien"));
    const QString category = AgentFiles::isFolder(entry)
        ? dominantCategory(entry).value_or(QStringLiteral("Sonstiges"))
        : categoryOf(name);
    if (category == u"Sonstiges" && useAI) {
        const std::optional<QString> answer = AgentAI::folderName(entry, groups);
        if (answer && groups.contains(*answer))
            return *answer;
    }
    if (category == u"Bilder" || category == u"Videos" || category == u"Musik")
        return pick(QStringLiteral("Medien"));
    if (category == u"Archive")
        return pick(QStringLiteral("Archiv"));
    return pick(QStringLiteral("Unterlagen"));
}

std::optional<QString> FolderAnalysis::dominantCategory(const QString& folder)
{
    // Counted in the order the categories are first met, so that a tie goes to the
    // category met first.
    QStringList order;
    QHash<QString, int> counts;
    int counted = 0;
    const bool opened = FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder())
            return KnownFolders::isPhotoLibrary(entry.path()) ? FolderWalker::Step::skipContents
                                                              : FolderWalker::Step::next;
        const QString category = categoryOf(entry.name());
        if (!counts.contains(category))
            order.append(category);
        ++counts[category];
        return ++counted >= maxCategoryFiles ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    if (!opened || order.isEmpty())
        return std::nullopt;
    QString best = order.first();
    for (const QString& category : std::as_const(order)) {
        if (counts.value(category) > counts.value(best))
            best = category;
    }
    return best;
}
