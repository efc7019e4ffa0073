#include "agent/StepGuard.h"

#include "agent/AgentFiles.h"
#include "agent/JournalRun.h"

#include "core/CopyTree.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>

namespace StepGuard {

namespace {

// A place as the file system reaches it: the item itself, and where it leads when it
// is a link (the item again when it is none).
struct Reached {
    QString item;
    QString leadsTo;
};

bool onePlace(const Reached& a, const Reached& b)
{
    return a.item == b.item || a.leadsTo == b.item || b.leadsTo == a.item
        || FileTree::sameItem(a.item, b.item, FileTree::LastLink::keep);
}

// Why the item stays when it is the home folder or the root, or holds the home: the
// home as it is written (a link there is the home's own name) and as it really lies.
std::optional<QString> homeOrRoot(const QString& item)
{
    const QString home = Paths::home();
    if (Paths::isInside(home, item, true))
        return keptMessage(item, {KeptFolders::Kept::Reason::needed, home});
    const QString resolvedHome = FileTree::resolved(home);
    const QString realHome = resolvedHome.isEmpty() ? home : resolvedHome;
    if (item == u"/" || Paths::isInside(realHome, item, true))
        return keptMessage(item, {KeptFolders::Kept::Reason::needed, realHome});
    return std::nullopt;
}

} // namespace

QString keptMessage(const QString& item, const KeptFolders::Kept& kept)
{
    const QString standard = Paths::standardized(item);
    const bool store = kept.reason == KeptFolders::Kept::Reason::mailStore;
    if (kept.folder == standard) {
        if (!store)
            return QStringLiteral("Ordner, den das System oder das Programm braucht – bleibt, wo er ist");
        if (AgentFiles::isFolder(standard))
            return QStringLiteral("Ordner einer Mail-Ablage, die ein Mail-Programm führt – bleibt, wo er ist");
        return QStringLiteral("Teil einer Mail-Ablage, die ein Mail-Programm führt – bleibt, wo es ist");
    }
    // Named by its path below the item, as KeptFolders names it.
    const QString below = Paths::display(Paths::isInside(kept.folder, standard) ? Paths::below(kept.folder, standard)
                                                                                 : Paths::fileName(kept.folder));
    if (store)
        return u"Enthält „" + below + u"“, eine Mail-Ablage, die ein Mail-Programm führt – bleibt, wo er ist";
    return u"Enthält „" + below + u"“, einen Ordner, den das System oder das Programm braucht – bleibt, wo er ist";
}

Expected<QStringList> check(const QStringList& given, const KeptFolders& kept)
{
    QStringList places;
    QList<Reached> reached;
    for (const QString& place : given) {
        if (place.isEmpty()) {
            places.append(QString());
            continue;
        }
        const QString item = FileTree::resolvedItem(place);
        if (item.isEmpty())
            return Error::system(ELOOP);
        places.append(item);
        reached.append({item, FileTree::resolvedItem(item, FileTree::LastLink::follow)});
    }
    for (qsizetype i = 0; i < reached.size(); ++i) {
        for (qsizetype j = i + 1; j < reached.size(); ++j) {
            // Compared with itself, an item always matches its "copy" and goes.
            if (onePlace(reached.at(i), reached.at(j)))
                return Error::message(samePlaceMessage);
            if (Paths::isInside(reached.at(j).item, reached.at(i).item))
                return Error::message(CopyTree::intoItselfMessage);
            if (Paths::isInside(reached.at(i).item, reached.at(j).item))
                return Error::message(sourceInTargetMessage);
        }
    }
    // The home and the root stay, whatever the set of kept folders holds.
    for (const Reached& place : std::as_const(reached)) {
        if (const std::optional<QString> stays = homeOrRoot(place.item))
            return Error::message(*stays);
    }
    for (const Reached& place : std::as_const(reached)) {
        if (const std::optional<KeptFolders::Kept> stays = kept.keeps(place.item))
            return Error::message(keptMessage(place.item, *stays));
    }
    return places;
}

Expected<JournalStep> check(const JournalStep& step, const KeptFolders& kept)
{
    const Expected<QStringList> places =
        check({step.from, step.to.value_or(QString()), step.trashedOriginal.value_or(QString())}, kept);
    if (!places)
        return places.error();
    JournalStep reached = step;
    reached.from = places->at(0);
    if (step.to)
        reached.to = places->at(1);
    if (step.trashedOriginal)
        reached.trashedOriginal = places->at(2);
    return reached;
}

QStringList madeFolders(const JournalStep& step, const KeptFolders& kept)
{
    if (!step.to || step.to->isEmpty() || step.createdFolders.isEmpty())
        return {};
    const QString item = FileTree::resolvedItem(*step.to);
    QStringList mayGo;
    for (const QString& folder : step.createdFolders) {
        const QString made = FileTree::resolvedItem(folder);
        if (made.isEmpty() || item.isEmpty() || !Paths::isInside(item, made) || mayGo.contains(made)
            || homeOrRoot(made) || kept.keeps(made))
            continue;
        mayGo.append(made);
    }
    // A folder's path is longer than that of every folder above it.
    std::stable_sort(mayGo.begin(), mayGo.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    return mayGo;
}

} // namespace StepGuard
