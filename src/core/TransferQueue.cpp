#include "core/TransferQueue.h"

#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/PaneWait.h"
#include "core/TransferEngine.h"
#include "core/TransferJob.h"
#include "platform/Background.h"
#include "platform/CountText.h"
#include "platform/Paths.h"

#include <utility>

TransferQueue::TransferQueue(BrowserModel& pane)
    : m_pane(pane)
{
}

void TransferQueue::transfer(const TransferRequest& request)
{
    m_queue.append(request);
    pump();
}

void TransferQueue::chooseFolderAndTransfer(const QStringList& urls, bool move)
{
    const qsizetype count = urls.size();
    const QString title = CountText::items(count)
                          + (move ? QStringLiteral(" verschieben nach …") : QStringLiteral(" kopieren nach …"));
    const QString prompt = move ? QStringLiteral("Hierhin verschieben") : QStringLiteral("Hierhin kopieren");
    // The pane, or the whole program, may be gone by the time the chooser answers
    // (on the main thread): the answer reaches the pane through a channel that drops
    // it once the pane is gone.
    auto back = Background::Handback::to(&m_pane);
    FolderChooser::chooseFolder(title, prompt, m_pane.current())
        .then([this, back, urls, move](const std::optional<QString>& folder) {
            if (folder)
                back->post([this, urls, move, to = *folder] { transfer(TransferRequest{urls, to, move}); });
        });
}

void TransferQueue::setAnswered(bool answered)
{
    m_answered = answered;
    if (!answered && m_question)
        answer(std::nullopt, false);
}

void TransferQueue::answer(std::optional<ConflictChoice> choice, bool forAll)
{
    if (!m_question || !m_planning)
        return;
    publish(std::nullopt);
    if (!choice) {
        m_planning.reset(); // "Abbrechen" ends the whole request, its free items too
    } else {
        if (forAll)
            m_forAll = choice;
        settle(*choice);
    }
    pump();
}

void TransferQueue::publish(std::optional<ConflictQuestion> question)
{
    m_question = std::move(question);
    Q_EMIT m_pane.conflictChanged();
}

void TransferQueue::pump()
{
    // An answer given while the question is being published comes back here; the
    // loop below, still running, takes it up.
    if (m_busy)
        return;
    m_busy = true;
    while (!m_question) {
        if (m_planning) {
            if (std::optional<ConflictQuestion> next = m_planning->nextConflict()) {
                if (m_forAll)
                    settle(*m_forAll);
                else if (!m_answered)
                    m_planning.reset(); // nobody to ask: "Abbrechen"
                else
                    publish(std::move(next));
                continue;
            }
            const TransferPlan plan = std::move(*m_planning);
            m_planning.reset();
            run(plan);
            continue;
        }
        // A request that ends without a job does not hold up the ones behind it.
        if (m_pane.job() || m_queue.isEmpty() || m_planningAway)
            break;
        const TransferRequest request = m_queue.takeFirst();
        m_forAll.reset();
        // Planning looks at every item and at the target: on a worker when one of them
        // may keep the window waiting.
        const QStringList touched = QStringList(request.sources) << request.destination;
        m_touched.clear();
        if (PaneWait::mayHang(touched)) {
            m_touched = touched;
            m_planningAway = true;
            PaneWait::run(m_pane, touched, [request] { return TransferPlan::make(request); },
                          [this](TransferPlan plan) { plannedAway(std::move(plan)); });
            break;
        }
        m_planning = TransferPlan::make(request);
    }
    m_busy = false;
}

void TransferQueue::settle(ConflictChoice choice)
{
    if (m_touched.isEmpty()) {
        m_planning->settle(choice);
        return;
    }
    // Settling looks for free names and at the items, as planning did: on a worker
    // too, the rest of the conflicts with it when the answer was "für alle".
    TransferPlan plan = std::move(*m_planning);
    m_planning.reset();
    m_planningAway = true;
    auto settled = [plan = std::move(plan), choice, forAll = m_forAll]() mutable {
        plan.settle(choice);
        while (forAll && plan.nextConflict())
            plan.settle(*forAll);
        return plan;
    };
    PaneWait::run(m_pane, m_touched, std::move(settled), [this](TransferPlan plan) { plannedAway(std::move(plan)); });
}

void TransferQueue::plannedAway(TransferPlan plan)
{
    m_planningAway = false;
    m_planning = std::move(plan);
    pump();
}

void TransferQueue::run(const TransferPlan& plan)
{
    if (plan.steps().isEmpty()) {
        if (!plan.failures().isEmpty())
            m_pane.setErrorMessage(plan.failures().join(u'\n'));
        return;
    }
    auto* job = new TransferJob(plan.move(), KnownFolders::title(plan.target()), int(plan.steps().size()),
                                Clock::system(), &m_pane);
    // The job is the sender: while this runs it exists, and only the pane's own job counts.
    QObject::connect(job, &TransferJob::finished, &m_pane,
                     [this, job, plan](const QStringList& failures, bool cancelled) {
                         if (m_pane.job() == job)
                             finish(plan, failures, cancelled);
                     });
    m_pane.setJob(job);
    TransferEngine::start(job, plan.steps(), plan.move());
}

void TransferQueue::finish(const TransferPlan& plan, const QStringList& failures, bool cancelled)
{
    m_busy = true;
    TransferJob* finished = m_pane.job();
    finished->stop();
    m_pane.setJob(nullptr);
    finished->deleteLater();

    const QStringList lines = plan.failures() + failures;
    if (!lines.isEmpty())
        m_pane.setErrorMessage(lines.join(u'\n'));
    m_pane.reload();
    if (!cancelled && Paths::standardized(m_pane.current()) == plan.target()) {
        QSet<QString> results;
        for (const TransferStep& step : plan.steps())
            results.insert(step.dst);
        m_pane.setSelection(results);
    }
    m_busy = false;
    pump();
}
