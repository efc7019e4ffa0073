#pragma once

#include "photosorter/PhotoGroup.h"
#include "platform/WorkLocks.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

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
// belongs to the sorter: it goes with it, and then hands back nothing.
class CarryOutRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarryOutRun)

public:
    using Done = std::function<void(QString summary)>;

    // A run over the ticked groups for the sorter (a child of it); start() begins it,
    // done receives the summary on the main thread, and the run then deletes itself.
    CarryOutRun(PhotoSorter& sorter, const QSet<QUuid>& ticked, Done done);

    void start();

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
    std::shared_ptr<WorkLocks::Patience> m_patience = std::make_shared<WorkLocks::Patience>();
};
