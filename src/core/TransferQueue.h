#pragma once

#include "core/TransferConflict.h"
#include "core/TransferPlan.h"

#include <QList>
#include <QStringList>

#include <optional>

class BrowserModel;

// The copies and moves of one pane, one after another. A request is planned
// (TransferPlan), its conflicts are asked one after another as the pane's published
// conflict question, and the steps run in the background while the pane's job is
// set. An answer "für alle" settles the rest of the request's conflicts, "Abbrechen"
// drops the whole request; where no view answers questions, every conflict is
// answered "Abbrechen". Requests made while a request is planned or a job runs wait
// in the queue. At the end the failures go to errorMessage, the pane reloads, the
// results are selected (not after a cancel, and only while the pane still shows the
// target) and the next request starts. A request whose items or target may lie on a
// volume that may not answer is planned, and its conflicts settled, on a worker.
// Part of a BrowserModel; main thread only.
class TransferQueue final {
public:
    explicit TransferQueue(BrowserModel& pane);
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;

    void transfer(const TransferRequest& request);
    // Asks for a destination folder in the chooser and returns at once; a chosen
    // folder gets the items through transfer() on a later turn of the event loop,
    // while the pane still exists.
    void chooseFolderAndTransfer(const QStringList& urls, bool move);
    // Requests waiting, oldest first.
    const QList<TransferRequest>& queued() const { return m_queue; }

    // The conflict waiting for its answer, or nothing.
    const std::optional<ConflictQuestion>& question() const { return m_question; }
    // Answers it: a choice, or nothing for "Abbrechen". Without a question nothing happens.
    void answer(std::optional<ConflictChoice> choice, bool forAll);
    // Whether a view answers questions; switched off, a waiting question is answered
    // "Abbrechen".
    bool answered() const { return m_answered; }
    void setAnswered(bool answered);

private:
    // Plans and starts requests until one waits for an answer or a job runs.
    void pump();
    void publish(std::optional<ConflictQuestion> question);
    // Settles the next conflict of the request being planned, on a worker where the
    // request touches a volume that may not answer.
    void settle(ConflictChoice choice);
    // Takes over a plan made or settled on a worker and goes on.
    void plannedAway(TransferPlan plan);
    void run(const TransferPlan& plan);
    void finish(const TransferPlan& plan, const QStringList& failures, bool cancelled);

    BrowserModel& m_pane;
    QList<TransferRequest> m_queue;
    // The request being planned, and the choice an answer "für alle" gave it.
    std::optional<TransferPlan> m_planning;
    std::optional<ConflictChoice> m_forAll;
    std::optional<ConflictQuestion> m_question;
    bool m_answered = false;
    // True while requests are planned or a job is finished: requests made meanwhile
    // (from the handlers of the pane's changes) wait in the queue.
    bool m_busy = false;
    // True while a request touching a volume that may not answer is planned on a
    // worker: the requests behind it wait.
    bool m_planningAway = false;
    // What the request being planned touches, while any of it may not answer; else empty.
    QStringList m_touched;
};
