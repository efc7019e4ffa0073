#include "agent/RulePass.h"

#include "agent/AgentFiles.h"
#include "agent/ScriptReferences.h"

#include "core/KnownFolders.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct KeptFile {
    QString path;
    QString name;
    qint64 size = 0;
    // One file reached through two paths (a linked folder, a hard link) is one file.
    FolderWalker::FileId id;
    QDateTime modified;
    std::optional<QDateTime> created;
};

// Blanks and tabs trimmed at both ends (other white space stays).
QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// A condition's values: its text split at ",", each piece trimmed of blanks and tabs,
// empty pieces dropped.
QStringList valuesOf(const QString& value)
{
    QStringList values;
    for (const QString& piece : value.split(u',')) {
        const QString trimmed = trimmedOfBlanks(piece);
        if (!trimmed.isEmpty())
            values.append(trimmed);
    }
    return values;
}

// A number as the user typed it, with a point as decimal separator. Blanks or any
// other characters make it unreadable.
std::optional<double> numberOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = c.toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString stripDots(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'.')
        ++begin;
    while (end > begin && text.at(end - 1) == u'.')
        --end;
    return text.mid(begin, end - begin);
}

bool conditionHolds(const RuleCondition& condition, const QString& name, const std::optional<qint64>& size,
                    const std::optional<QDateTime>& modified, const QDateTime& now)
{
    switch (condition.kind) {
    case ConditionKind::nameContains: {
        const QStringList values = valuesOf(condition.value);
        if (values.isEmpty())
            return true;
        for (const QString& value : values) {
            if (name.contains(value, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    case ConditionKind::extensionIs: {
        const QStringList values = valuesOf(condition.value);
        if (values.isEmpty())
            return true;
        const QString extension = Paths::extension(name).toLower();
        for (const QString& value : values) {
            if (stripDots(value.toLower()) == extension)
                return true;
        }
        return false;
    }
    case ConditionKind::category: {
        const QStringList values = valuesOf(condition.value);
        if (values.isEmpty())
            return true;
        const QString category = FileTypes::categoryName(FileTypes::category(name));
        for (const QString& value : values) {
            if (category.compare(value, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    case ConditionKind::olderThanDays: {
        const std::optional<double> days = numberOf(condition.value);
        if (!days || !modified)
            return false;
        const double age = modified->msecsTo(now) / 1000.0;
        return age >= *days * 86400.0;
    }
    case ConditionKind::largerThanMB: {
        QString text = condition.value;
        const std::optional<double> megabytes = numberOf(text.replace(u',', u'.'));
        if (!megabytes || !size)
            return false;
        return double(*size) >= *megabytes * 1'000'000.0;
    }
    }
    return false;
}

bool allConditionsHold(const CleanupRule& rule, const QString& name, const std::optional<qint64>& size,
                       const std::optional<QDateTime>& modified, const QDateTime& now)
{
    for (const RuleCondition& condition : rule.conditions) {
        if (!conditionHolds(condition, name, size, modified, now))
            return false;
    }
    return true;
}

// A path component that leads somewhere else than into a folder of that name.
bool hasDotComponent(const QString& path)
{
    for (const QString& part : path.split(u'/')) {
        if (part == u"." || part == u"..")
            return true;
    }
    return false;
}

// The walk of one rule: regular files of the source folder (and, when asked, of its
// subfolders), hidden entries, links, mail stores and mailboxes left out, at most
// kFilesPerRule of them.
QList<KeptFile> keptFiles(const CleanupRule& rule, const KeptFolders& stores)
{
    QList<KeptFile> kept;
    // A mail store's mails and its program's own files are its program's.
    if (stores.isMailStore(rule.sourcePath))
        return kept;
    FolderWalker::Options options;
    options.recursive = rule.includeSubfolders;
    FolderWalker::walk(rule.sourcePath, options, [&](const FolderWalker::Entry& entry) {
        if (Shutdown::requested())
            return FolderWalker::Step::stop;
        // Never entered: the photo library, whose originals belong to its index like a
        // package's contents, and a mail store. (Without subfolders nothing is entered.)
        if (entry.isFolder() && rule.includeSubfolders
            && (KnownFolders::isPhotoLibrary(entry.path()) || stores.isMailStore(entry.path(), KeptFolders::Look::met)))
            return FolderWalker::Step::skipContents;
        if (entry.isFile()) {
            const FolderWalker::Entry::Facts* facts = entry.facts();
            // A mailbox of its own (mutt's ~/mbox) stays where its mail program has it.
            if (facts && !KeptFolders::isMailbox(entry.path(), facts->size)) {
                KeptFile file;
                file.path = entry.path();
                file.name = entry.name();
                file.size = facts->size;
                file.id = facts->id;
                file.modified = FolderWalker::Entry::toDateTime(facts->modified);
                file.created = FolderWalker::Entry::toDateTime(facts->created());
                kept.append(std::move(file));
            }
        }
        return kept.size() >= RulePass::kFilesPerRule ? FolderWalker::Step::stop : FolderWalker::Step::next;
    });
    return kept;
}

std::optional<RulePass::Candidate> candidateFor(const CleanupRule& rule, const KeptFile& file, const QDateTime& date,
                                               AgentFiles::PlaceCheck& places)
{
    RulePass::Candidate candidate;
    candidate.source = file.path;
    candidate.reason = rule.name;
    candidate.automatic = rule.automatic;
    switch (rule.action) {
    case RuleAction::trash:
        candidate.kind = AgentProposal::Kind::trash;
        return candidate;
    case RuleAction::aiSort:
        if (rule.targetPath.isEmpty())
            return std::nullopt;
        candidate.kind = AgentProposal::Kind::move;
        candidate.reason = rule.name + u" (KI)";
        candidate.needsAI = true;
        candidate.aiBase = rule.targetPath;
        return candidate;
    case RuleAction::move:
    case RuleAction::copy: {
        if (rule.targetPath.isEmpty())
            return std::nullopt;
        const QString target = RulePass::expand(rule.targetPath, file.path, date);
        // A file name put in through a placeholder must not climb out of the target.
        if (!target.startsWith(u'/') || hasDotComponent(target))
            return std::nullopt;
        const QString folder = Paths::standardized(target);
        if (folder == Paths::standardized(Paths::parent(file.path)))
            return std::nullopt;
        candidate.kind = rule.action == RuleAction::move ? AgentProposal::Kind::move : AgentProposal::Kind::copy;
        candidate.destination = Paths::appending(folder, file.name);
        // The expanded target is held to the places the agent may touch, like the
        // target as written.
        if (!places.mayReceive(*candidate.destination))
            return std::nullopt;
        return candidate;
    }
    case RuleAction::rename: {
        const QString base = Paths::baseName(file.name);
        QString probe = rule.renamePattern;
        probe.replace(QStringLiteral("{Name}"), QStringLiteral(" "));
        const QStringList words = RulePass::expand(probe, file.path, date).split(u' ', Qt::SkipEmptyParts);
        bool renamedBefore = !words.isEmpty();
        for (const QString& word : words) {
            if (!base.contains(word)) {
                renamedBefore = false;
                break;
            }
        }
        if (renamedBefore)
            return std::nullopt;
        const QString stem = RulePass::expand(rule.renamePattern, file.path, date);
        // The new name stays a name in the same folder: not empty, no "/", never "." or "..".
        if (stem.isEmpty() || stem.contains(u'/') || stem == u"." || stem == u"..")
            return std::nullopt;
        const QString extension = Paths::extension(file.name);
        const QString newName = extension.isEmpty() ? stem : stem + u'.' + extension;
        if (newName == file.name)
            return std::nullopt;
        candidate.kind = AgentProposal::Kind::rename;
        candidate.destination = Paths::appending(Paths::parent(file.path), newName);
        return candidate;
    }
    }
    return std::nullopt;
}

// A source folder's walk, shared by every rule that walks it the same way in one pass:
// the kept files, which of them are scripts, and the folder's scripts once one is
// among them.
struct SourceFiles {
    QList<KeptFile> files;
    QList<bool> isScript;
    QList<ScriptReferences::ScriptText> scripts;
};

const SourceFiles& sourceFiles(QHash<std::pair<QString, bool>, SourceFiles>& walked, const CleanupRule& rule,
                               const KeptFolders& kept)
{
    const std::pair<QString, bool> key(rule.sourcePath, rule.includeSubfolders);
    auto found = walked.find(key);
    if (found != walked.end())
        return *found;
    SourceFiles source;
    source.files = keptFiles(rule, kept);
    source.isScript.reserve(source.files.size());
    for (const KeptFile& file : std::as_const(source.files))
        source.isScript.append(ScriptReferences::isScript(file.path));
    // The folder's scripts are read once, and only when a script is among its files.
    if (source.isScript.contains(true))
        source.scripts = ScriptReferences::scriptTexts(rule.sourcePath);
    return *walked.insert(key, std::move(source));
}

} // namespace

RulePass::Result RulePass::evaluate(const QList<CleanupRule>& rules, const QDateTime& now, const KeptFolders& kept)
{
    Result result;
    QSet<FolderWalker::FileId> taken;
    // The places every source and target is judged against, resolved once for the pass.
    AgentFiles::PlaceCheck places;
    QHash<std::pair<QString, bool>, SourceFiles> walked;
    for (const CleanupRule& rule : rules) {
        if (!places.isAllowed(rule.sourcePath))
            continue;
        if (const Expected<void> allowed = mayRun(rule); !allowed) {
            result.refusals.append({rule.id, u"Regel „" + rule.name + u"“ übersprungen: " + allowed.errorText()});
            continue;
        }
        const SourceFiles& source = sourceFiles(walked, rule, kept);
        const QList<KeptFile>& files = source.files;
        result.checked += files.size();

        for (qsizetype i = 0; i < files.size(); ++i) {
            const KeptFile& file = files.at(i);
            if (taken.contains(file.id))
                continue;
            // Scripts are never moved, copied, renamed or trashed by a rule.
            if (source.isScript.at(i))
                continue;
            if (!allConditionsHold(rule, file.name, file.size, file.modified, now))
                continue;
            // A file that a script of the folder refers to stays where it is.
            if (ScriptReferences::referencingScript(file.path, source.scripts))
                continue;
            const QDateTime date = file.created.value_or(now);
            if (std::optional<Candidate> candidate = candidateFor(rule, file, date, places)) {
                result.candidates.append(std::move(*candidate));
                taken.insert(file.id);
            }
        }
    }
    return result;
}

Expected<void> RulePass::mayRun(const CleanupRule& rule)
{
    switch (rule.action) {
    case RuleAction::move:
    case RuleAction::copy:
    case RuleAction::aiSort:
        // An empty target makes no candidate anyway; anything else must be a full path.
        if (rule.targetPath.isEmpty())
            return {};
        if (rule.targetPath.startsWith(u'~'))
            return Error::message(
                QStringLiteral("Der Zielordner beginnt mit „~“ – bitte den vollständigen Pfad angeben."));
        if (!rule.targetPath.startsWith(u'/'))
            return Error::message(
                QStringLiteral("Der Zielordner ist kein vollständiger Pfad – er muss mit „/“ beginnen."));
        if (hasDotComponent(rule.targetPath))
            return Error::message(QStringLiteral("Der Zielordner enthält „..“ oder „.“ als Ordnernamen."));
        // Settings, system folders and Trashes never receive files, also not through a link.
        if (!AgentFiles::mayReceive(rule.targetPath))
            return Error::message(QStringLiteral("Der Zielordner liegt an einem Ort, den der Agent nicht verändert."));
        return {};
    case RuleAction::rename:
        if (rule.renamePattern.contains(u'/'))
            return Error::message(
                QStringLiteral("Das Namensmuster enthält „/“ – ein neuer Name darf keinen Ordner enthalten."));
        if (rule.renamePattern == u"." || rule.renamePattern == u"..")
            return Error::message(
                QStringLiteral("Das Namensmuster „") + rule.renamePattern + QStringLiteral("“ ist kein Dateiname."));
        return {};
    case RuleAction::trash:
        return {};
    }
    return {};
}

bool RulePass::matches(const CleanupRule& rule, const QString& path, const QDateTime& now)
{
    if (rule.conditions.isEmpty())
        return true;
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    struct statx info {};
    if (::statx(AT_FDCWD, Paths::encode(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &info) == 0) {
        if (S_ISREG(info.stx_mode))
            size = qint64(info.stx_size);
        modified = FolderWalker::Entry::toDateTime(info.stx_mtime);
    }
    return allConditionsHold(rule, Paths::fileName(path), size, modified, now);
}

QString RulePass::expand(const QString& pattern, const QString& path, const QDateTime& date)
{
    if (!pattern.contains(u'{'))
        return pattern;
    const QString name = Paths::fileName(path);
    QString text = pattern;
    // Each value is worked out only when its placeholder is there (a pass expands the
    // target of every file a rule hits); the order of the replacements stays.
    const QDate day = date.toLocalTime().date();
    const auto put = [&text](QStringView placeholder, const auto& value) {
        if (text.contains(placeholder))
            text.replace(placeholder.toString(), value());
    };
    put(u"{Jahr}", [&] { return QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0')); });
    put(u"{Monat}", [&] { return QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')); });
    put(u"{Tag}", [&] { return QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0')); });
    put(u"{Datum}", [&] { return day.toString(Qt::ISODate); });
    put(u"{Kategorie}", [&] { return FileTypes::categoryName(FileTypes::category(name)); });
    put(u"{Name}", [&] { return cleanName(Paths::baseName(name)); });
    put(u"{Endung}", [&] { return Paths::extension(name); });
    return text;
}

QString RulePass::cleanName(const QString& baseName)
{
    static const QRegularExpression numberSuffix(QStringLiteral("\\s*\\(\\d+\\)$"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("[_]+"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = baseName;
    for (const QString& mark : {QStringLiteral(" - Kopie"), QStringLiteral(" Kopie"), QStringLiteral(" copy"),
                                QStringLiteral(" Copy")})
        name.remove(mark);
    name.remove(numberSuffix);
    name.replace(underscores, QStringLiteral(" "));
    name.replace(whitespace, QStringLiteral(" "));
    return trimmedOfBlanks(name);
}
