#include "agent/StepGuard.h"

#include "agent/AgentFiles.h"
#include "agent/JournalRun.h"

#include "core/CopyTree.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace StepGuard {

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

Expected<void> check(const QStringList& given, const KeptFolders& kept)
{
    // Each place as written and as it really lies; an item that is a link is the link.
    QStringList places;
    QStringList real;
    for (const QString& place : given) {
        if (place.isEmpty())
            continue;
        places.append(Paths::standardized(place));
        real.append(FileTree::resolvedItem(place));
    }
    for (qsizetype i = 0; i < places.size(); ++i) {
        for (qsizetype j = i + 1; j < places.size(); ++j) {
            // Compared with itself, an item always matches its "copy" and goes.
            if (places.at(i) == places.at(j) || real.at(i) == real.at(j)
                || FileTree::sameItem(places.at(i), places.at(j), FileTree::LastLink::keep))
                return Error::message(samePlaceMessage);
            if (Paths::isInside(places.at(j), places.at(i)) || Paths::isInside(real.at(j), real.at(i)))
                return Error::message(CopyTree::intoItselfMessage);
            if (Paths::isInside(places.at(i), places.at(j)) || Paths::isInside(real.at(i), real.at(j)))
                return Error::message(sourceInTargetMessage);
        }
    }
    // The home and the root stay, whatever the set of kept folders holds.
    const QString home = Paths::home();
    const QString resolvedHome = FileTree::resolved(home);
    const QString realHome = resolvedHome.isEmpty() ? home : resolvedHome;
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (Paths::isInside(home, places.at(i), true))
            return Error::message(keptMessage(places.at(i), {KeptFolders::Kept::Reason::needed, home}));
        if (places.at(i) == u"/" || Paths::isInside(realHome, real.at(i), true))
            return Error::message(keptMessage(real.at(i), {KeptFolders::Kept::Reason::needed, realHome}));
    }
    for (const QString& place : std::as_const(places)) {
        if (const std::optional<KeptFolders::Kept> stays = kept.keeps(place))
            return Error::message(keptMessage(place, *stays));
    }
    return {};
}

Expected<void> check(const JournalStep& step, const KeptFolders& kept)
{
    return check({step.from, step.to.value_or(QString()), step.trashedOriginal.value_or(QString())}, kept);
}

} // namespace StepGuard
