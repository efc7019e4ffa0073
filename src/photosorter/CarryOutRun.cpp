/*
 * Carries out a fixed list of photo groups one at a time. start() registers the work and calls
 * next(), which picks a handler by target, kind and source; each handler calls next() again when
 * its group is finished, directly or from a callback. The stop flag and the lock patience are
 * shared with the filing and exporting services, and next() checks both between groups. end() then
 * removes the handled pictures from the sorter's groups, publishes the summary and lets the run
 * delete itself.
 */
#include "photosorter/CarryOutRun.h"

#include "agent/CleanupAgent.h"
#include "photosorter/PhotoSorter.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "recipes/RecipeBook.h"

#include <QPointer>

#include <algorithm>

namespace {

// Items without an asset identifier are left out, so the result can be shorter than the group.
QStringList assetIDs(const QList<MediaItem>& items)
{
    QStringList ids;
    for (const MediaItem& item : items)
        if (item.assetID())
            ids.append(*item.assetID());
    return ids;
}

QList<QString> itemIDs(const QList<MediaItem>& items)
{
    QList<QString> ids;
    for (const MediaItem& item : items)
        ids.append(item.id());
    return ids;
}

} // namespace

CarryOutRun::CarryOutRun(PhotoSorter& sorter, const QSet<QUuid>& ticked, Done done)
    : QObject(&sorter)
    , m_sorter(sorter)
    , m_done(std::move(done))
{
    // The snapshot: later edits of the groups on the screen change nothing here.
    for (const PhotoGroup& group : sorter.groups()) {
        // Groups without a target never enter the list, and neither do groups whose included
        // pictures are none, so each listed group has work to do.
        if (!ticked.contains(group.id) || group.target.kind() == GroupTarget::Kind::none)
            continue;
        PhotoGroup copy = group;
        copy.items = group.included();
        if (!copy.items.isEmpty())
            m_list.append(std::move(copy));
    }
}

QString CarryOutRun::summary(int proposals, int albums, int copied, int recipes)
{
    // Counts of 0 leave no trace: 3 proposals and 12 copies give "3 Verschiebungen als Vorschlag
    // angelegt (Reiter „Vorschläge“) · 12 Fotos in Ordner kopiert".
    QStringList parts;
    if (proposals > 0)
        parts << QString::number(proposals)
                     + QStringLiteral(" Verschiebungen als Vorschlag angelegt (Reiter „Vorschläge“)");
    if (albums > 0)
        parts << QString::number(albums) + QStringLiteral(" Album/Alben in Fotos angelegt");
    if (copied > 0)
        parts << QString::number(copied) + QStringLiteral(" Fotos in Ordner kopiert");
    if (recipes > 0)
        parts << QString::number(recipes) + QStringLiteral(" Rezepte abgelegt (Knopf „Rezepte“ zum Durchsuchen)");
    return parts.isEmpty() ? QStringLiteral("Nichts übernommen.") : parts.join(QStringLiteral(" · "));
}

void CarryOutRun::start()
{
    m_ticket = RunningWork::shared().begin(QStringLiteral("Fotosortierer: Gruppen übernehmen"), this, &CarryOutRun::cancel);
    m_sorter.setRunning(true);
    // Progress is measured in pictures, not groups: groups of 3 and 5 give a total of 8.
    qint64 total = 0;
    for (const PhotoGroup& group : std::as_const(m_list))
        total += group.items.size();
    m_sorter.totalToApply = total;
    m_sorter.doneApplied = 0;
    m_sorter.setProgress(0.0);
    // With an empty list this goes straight to end(), which still reports a summary and resets the
    // sorter.
    next();
}

void CarryOutRun::cancel()
{
    // The work in hand sees it and ends; its end then ends the run (next()).
    m_stopped->store(true);
}

void CarryOutRun::next()
{
    // A folder held by another process past the run's one wait stops the rest, and so
    // does stopping the run.
    if (m_next == m_list.size() || m_patience->exhausted() || m_stopped->load()) {
        end();
        return;
    }
    // The index moves on before the work starts, so end() counts this group among those begun even
    // if it is stopped halfway. The reference stays valid because m_list does not change after the
    // constructor.
    const PhotoGroup& group = m_list.at(m_next++);
    // What the group's own services start from here is the run's.
    const RunningWork::Serving serving(m_ticket);
    switch (group.target.kind()) {
    case GroupTarget::Kind::album:
        makeAlbum(group);
        return;
    case GroupTarget::Kind::folder:
        // Recipes are recognised before the source is looked at, so they go to the recipe book
        // from a folder as well as from the library.
        if (group.kind == PhotoGroup::Kind::recipe)
            fileRecipes(group);
        // The source as it is when the group's turn comes.
        else if (m_sorter.sourceIsLibrary())
            exportGroup(group);
        else
            propose(group);
        return;
    case GroupTarget::Kind::none:
        break;
    }
    next();
}

void CarryOutRun::fileRecipes(const PhotoGroup& group)
{
    // Guards the status text: a progress call that comes after the sorter is gone does nothing.
    QPointer<PhotoSorter> sorter(&m_sorter);
    const auto progress = [sorter](const QString& text) {
        if (sorter)
            sorter->setStatus(text);
    };
    const QFuture<int> filed =
        m_sorter.recipeBook().file(group.items, group.target.path(), progress, m_patience, m_stopped);
    FutureWatch::whenFinished(this, filed, [this, group](const QFuture<int>& future) {
        // A filing that yields no result counts as 0 recipes, and the run goes on.
        m_recipes += FutureWatch::result(future).value_or(0);
        // Stopped on the way: which pictures were filed is not known here, so the group
        // stays as it is; a later filing skips those filed already.
        if (m_stopped->load())
            m_partlyDone.insert(group.id, {});
        else
            m_sorter.ignore(itemIDs(group.items));
        groupDone(group);
        next();
    });
}

// Moves no file itself: each picture becomes a proposal for the cleanup agent, already marked as
// chosen. It finishes without a callback, so the next group follows directly.
void CarryOutRun::propose(const PhotoGroup& group)
{
    CleanupAgent& agent = m_sorter.agent();
    const QString reason = QStringLiteral("Fotos: „") + group.name + QStringLiteral("“");
    for (const MediaItem& item : group.items) {
        // An item without a path yields no proposal and is not counted in the summary, though
        // groupDone() still counts it towards the progress.
        if (!item.url())
            continue;
        const AgentProposal proposal(AgentProposal::Kind::move, *item.url(),
                                     Paths::appending(group.target.path(), Paths::fileName(*item.url())), reason,
                                     false, true, false, false);
        agent.editProposals([&](QList<AgentProposal>& proposals) { proposals.append(proposal); });
        agent.editChosen([&](QSet<QUuid>& chosen) { chosen.insert(proposal.id()); });
        ++m_proposals;
    }
    groupDone(group);
    next();
}

void CarryOutRun::exportGroup(const PhotoGroup& group)
{
    const auto copied = [this, group](int count) {
        m_copied += count;
        m_sorter.ignore(m_sorter.lastVerified);
        // Stopped on the way: the pictures not copied stay in their group.
        if (m_stopped->load()) {
            // lastVerified is searched by asset identifier while end() removes by item id, so the
            // verified pictures are translated here.
            QSet<QString> done;
            for (const MediaItem& item : group.items) {
                if (item.assetID() && m_sorter.lastVerified.contains(*item.assetID()))
                    done.insert(item.id());
            }
            m_partlyDone.insert(group.id, done);
        }
        // Called last, since the next group may start another export and lastVerified has to be
        // read before that.
        next();
    };
    m_sorter.exportAssets(assetIDs(group.items), group.target.path(), copied, m_patience, m_stopped);
}

void CarryOutRun::makeAlbum(const PhotoGroup& group)
{
    m_sorter.setStatus(QStringLiteral("Lege Album „") + group.name + QStringLiteral("“ an …"));
    m_sorter.createAlbum(group.name, assetIDs(group.items), [this, group](bool made) {
        // Only an album that was made is counted and has its pictures ignored; a failure does not
        // stop the run.
        if (made) {
            ++m_albums;
            m_sorter.ignore(itemIDs(group.items));
        }
        groupDone(group);
        next();
    });
}

void CarryOutRun::groupDone(const PhotoGroup& group)
{
    m_sorter.doneApplied += group.items.size();
    m_sorter.advanceProgress();
}

void CarryOutRun::end()
{
    // The carried-out pictures leave their groups, found by id as the groups are now.
    m_sorter.editGroups([this](QList<PhotoGroup>& groups) {
        // Groups whose turn never came (the run stopped) stay as they are.
        for (const PhotoGroup& done : m_list.first(m_next)) {
            const auto found = std::find_if(groups.begin(), groups.end(),
                                            [&](const PhotoGroup& group) { return group.id == done.id; });
            // The user may have removed the group while the run was working; there is then nothing
            // left to clear.
            if (found == groups.end())
                continue;
            QSet<QString> gone = m_partlyDone.value(done.id);
            // An entry with an empty set differs from no entry: the first keeps all pictures in
            // the group, the second means the group ran to its end and its snapshot items leave.
            // Pictures not included at the start are not in the snapshot and stay.
            if (!m_partlyDone.contains(done.id)) {
                for (const MediaItem& item : done.items)
                    gone.insert(item.id());
            }
            found->items.removeIf([&](const MediaItem& item) { return gone.contains(item.id()); });
        }
        groups.removeIf([](const PhotoGroup& group) { return group.items.isEmpty(); });
    });
    QString text = summary(m_proposals, m_albums, m_copied, m_recipes);
    // The lock failure is added after the counts, so the user sees both what was done and why the
    // rest was not.
    if (const std::optional<Error> locked = m_patience->failure())
        text += QStringLiteral(" · ") + locked->text;
    m_sorter.setStatus(text);
    m_sorter.setRunning(false);
    m_sorter.setProgress(std::nullopt);
    m_sorter.setDeleteFromLibraryAfterCopy(false);
    // Called after the sorter has been reset, so the receiver finds it no longer running and can
    // begin something new.
    if (m_done)
        m_done(text);
    m_ticket.end();
    // Deferred because end() can be reached from inside this object's own callbacks, which still
    // have to return through it.
    deleteLater();
}
