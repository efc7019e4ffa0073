#include "agent/StepGuard.h"

#include "agent/AgentFiles.h"
#include "agent/JournalRun.h"

#include "core/CopyTree.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

#include <sys/stat.h>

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

// The place as the file system reaches it; its item empty when the folders above it
// lead into a loop of links.
Reached reach(const QString& place)
{
    const QString item = FileTree::resolvedItem(place);
    if (item.isEmpty() || FileTree::typeAt(Paths::encode(item)) != S_IFLNK)
        return {item, item};
    // A link that leads nowhere (a loop) is a place of its own.
    const QString leadsTo = FileTree::resolvedItem(item, FileTree::LastLink::follow);
    return {item, leadsTo.isEmpty() ? item : leadsTo};
}

// The home as it is written (a link there is the home's own name) and as it really
// lies.
struct Home {
    QString written = Paths::home();
    QString real = FileTree::resolved(written);

    // Why the item stays when it is the home folder or the root, or holds the home.
    std::optional<QString> keeps(const QString& item) const
    {
        if (Paths::isInside(written, item, true))
            return keptMessage(item, {KeptFolders::Kept::Reason::needed, written});
        const QString lies = real.isEmpty() ? written : real;
        if (item == u"/" || Paths::isInside(lies, item, true))
            return keptMessage(item, {KeptFolders::Kept::Reason::needed, lies});
        return std::nullopt;
    }
};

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
        const Reached one = reach(place);
        if (one.item.isEmpty())
            return Error::system(ELOOP);
        places.append(one.item);
        reached.append(one);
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
    const Home home;
    for (const Reached& place : std::as_const(reached)) {
        if (const std::optional<QString> stays = home.keeps(place.item))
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
    const Home home;
    QStringList mayGo;
    for (const QString& folder : step.createdFolders) {
        const QString made = FileTree::resolvedItem(folder);
        if (made.isEmpty() || item.isEmpty() || !Paths::isInside(item, made) || mayGo.contains(made)
            || home.keeps(made) || kept.keeps(made))
            continue;
        mayGo.append(made);
    }
    // A folder's path is longer than that of every folder above it.
    std::stable_sort(mayGo.begin(), mayGo.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    return mayGo;
}

} // namespace StepGuard
