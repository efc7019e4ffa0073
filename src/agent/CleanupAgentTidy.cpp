// The pieces the tidying passes of the folder analysis are built from: the item check
// against the folder's scripts, the choice of a profile's group folder, the most
// frequent category of a folder, the media test and the list of loose files.

#include "agent/AgentAI.h"
#include "agent/CleanupAgent.h"

#include "platform/FileTypes.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool isFolder(const QString& path)
{
    struct statx info {};
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE,
                   &info)
        == 0
        && (info.stx_mask & STATX_TYPE) && S_ISDIR(info.stx_mode);
}

QString categoryOf(const QString& name)
{
    return FileTypes::categoryName(FileTypes::category(name));
}

} // namespace

CleanupAgent::ItemCheck CleanupAgent::check(const QString& item, const QList<ScriptText>& scripts)
{
    if (isScript(item))
        return {true, false, QString()};
    if (const std::optional<QString> script = referencingScript(item, scripts))
        return {true, false, *script};
    if (isFolder(item) && containsScripts(item))
        return {false, true, QStringLiteral(" · ⚠️ enthält Skripte – bitte prüfen")};
    return {};
}

QString CleanupAgent::groupFor(const QString& entry, const QStringList& groups, bool useAI)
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
    if (isBackupLike(name) || name.toLower().contains(u"archiv"))
        return pick(QStringLiteral("Archiv"));
    if (isMedia(entry))
        return pick(QStringLiteral("Medien"));
    const QString category = isFolder(entry) ? dominantCategory(entry).value_or(QStringLiteral("Sonstiges"))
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

std::optional<QString> CleanupAgent::dominantCategory(const QString& folder)
{
    // Counted in the order the categories are first met, so that a tie goes to the
    // category met first.
    QStringList order;
    QHash<QString, int> counts;
    int counted = 0;
    const bool opened = FolderWalker::walk(folder, {}, [&](const FolderWalker::Entry& entry) {
        if (entry.isFolder())
            return FolderWalker::Step::next;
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

bool CleanupAgent::isMedia(const QString& path)
{
    using FileTypes::Conformance;
    return FileTypes::conformances(Paths::extension(Paths::fileName(path)).toLower())
        .testAnyFlags(Conformance::Image | Conformance::Movie | Conformance::Audio);
}

QStringList CleanupAgent::looseFiles(const QString& folder)
{
    QStringList files;
    FolderWalker::Options options;
    options.recursive = false;
    FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
        if (entry.isFile())
            files.append(entry.path());
        return FolderWalker::Step::next;
    });
    return files;
}
