#pragma once

#include "photosorter/PhotoGroup.h"
#include "platform/RunningWork.h"
#include "platform/WorkLocks.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

class PhotoSorter;

// One carry-out of ticked groups (PhotoSorter::apply): a snapshot of the groups taken
// at the start, each group handled by its target, kind and the sorter's source —
// recipes filed by the recipe book, pictures of a folder as move proposals of the
// cleanup agent, library assets exported with verification, albums made in the
// library — one group after the other. At the end the carried-out pictures leave the
// groups and the summary goes to the status line. The run waits at most once for
// folders another process holds (its lock patience); once that wait has run out, the
// groups left are not carried out and the summary ends with the reason. The run
// belongs to the sorter: it goes with it, and then hands back nothing. While it runs it
// is registered as the user's work under way (RunningWork); stopped there, it ends
// after the picture in hand: no further picture is filed or copied, no further group
// begun, and the pictures carried out leave their groups as at any end.
class CarryOutRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarryOutRun)

public:
    using Done = std::function<void(QString summary)>;

    // A run over the ticked groups for the sorter (a child of it); start() begins it,
    // done receives the summary on the main thread, and the run then deletes itself.
    CarryOutRun(PhotoSorter& sorter, const QSet<QUuid>& ticked, Done done);

    void start();
    // Stops the run without waiting, as described above.
    void cancel();

    // The one-line summary of the counts, "Nichts übernommen." when all are 0.
    static QString summary(int proposals, int albums, int copied, int recipes);

private:
    void next();
    void fileRecipes(const PhotoGroup& group);
    void propose(const PhotoGroup& group);
    void exportGroup(const PhotoGroup& group);
    void makeAlbum(const PhotoGroup& group);
    // doneApplied advanced by the group's items, then the progress rule.
    void groupDone(const PhotoGroup& group);
    void end();

    PhotoSorter& m_sorter;
    QList<PhotoGroup> m_list;
    qsizetype m_next = 0;
    Done m_done;
    int m_proposals = 0;
    int m_albums = 0;
    int m_copied = 0;
    int m_recipes = 0;
    // Set once the run is stopped; the filing and copying in hand see it too, and so
    // does a wait for a folder another process holds.
    std::shared_ptr<std::atomic_bool> m_stopped = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<WorkLocks::Patience> m_patience =
        std::make_shared<WorkLocks::Patience>([stopped = m_stopped] { return stopped->load(); });
    RunningWork::Ticket m_ticket;
    // The groups stopped on the way, with the pictures of each that were carried out.
    QHash<QUuid, QSet<QString>> m_partlyDone;
};
