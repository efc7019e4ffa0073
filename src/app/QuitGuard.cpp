#include "app/QuitGuard.h"

#include "app/Sheets.h"
#include "core/Edition.h"
#include "core/VolumeAnswers.h"
#include "platform/BusySpinner.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The waiting sheet: it can be left only while leaving is offered.
class WaitSheet final : public QDialog {
public:
    using QDialog::QDialog;
    bool leavable = false;

protected:
    void reject() override
    {
        if (leavable)
            QDialog::reject();
    }
};

QString listed(const QList<RunningWork::Work>& works)
{
    QStringList lines;
    for (const RunningWork::Work& work : works)
        lines.append(QStringLiteral("• ") + work.title);
    return lines.join(u'\n');
}

} // namespace

QuitGuard::QuitGuard(RunningWork& work, QObject* parent)
    : QObject(parent)
    , m_work(work)
    , m_answers(new VolumeAnswers(this))
{
    connect(&m_work, &RunningWork::changed, this, &QuitGuard::evaluate);
    connect(m_answers, &VolumeAnswers::changed, this, &QuitGuard::evaluate);
}

QuitGuard::~QuitGuard()
{
    delete m_question;
    delete m_wait;
}

void QuitGuard::request(QWidget* over, std::function<void()> proceed)
{
    if (m_phase == Phase::proceeding)
        return;
    if (pending()) {
        if (QWidget* shown = m_question ? static_cast<QWidget*>(m_question) : m_wait.data())
            Sheets::activate(shown->parentWidget() ? shown->parentWidget()->window() : shown);
        return;
    }
    m_over = over;
    m_proceed = std::move(proceed);
    m_phase = Phase::looking;
    evaluate();
}

QList<RunningWork::Work> QuitGuard::held(bool* undecided) const
{
    QList<RunningWork::Work> works;
    for (const RunningWork::Work& work : m_work.works()) {
        m_answers->watch(work.places);
        const VolumeAnswers::State state = m_answers->stateOf(work.places);
        if (state == VolumeAnswers::State::silent)
            continue;
        if (state == VolumeAnswers::State::unknown && undecided)
            *undecided = true;
        works.append(work);
    }
    return works;
}

void QuitGuard::evaluate()
{
    switch (m_phase) {
    case Phase::idle:
    case Phase::proceeding:
        return;
    case Phase::looking: {
        // A volume that may not answer is given its grace before the question, so that
        // work that only waits on a silent one does not hold the quit.
        bool undecided = false;
        const QList<RunningWork::Work> works = held(&undecided);
        if (undecided)
            return;
        if (works.isEmpty())
            proceed();
        else
            ask(works);
        return;
    }
    case Phase::asking:
        // What finished while the user read the question asks nothing more.
        if (held().isEmpty())
            proceed();
        return;
    case Phase::finishing:
    case Phase::stopping: {
        const QList<RunningWork::Work> works = held();
        if (works.isEmpty())
            proceed();
        else
            updateWait(works);
        return;
    }
    }
}

void QuitGuard::ask(const QList<RunningWork::Work>& works)
{
    m_phase = Phase::asking;
    QWidget* window = m_over ? m_over->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Question, Edition::appName(),
                                QStringLiteral("%1 arbeitet noch.").arg(Edition::appName()), QMessageBox::NoButton,
                                window);
    box->setObjectName(QStringLiteral("quitQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(listed(works)
                            + QStringLiteral("\n\nSoll %1 das fertigstellen und sich dann beenden, oder es jetzt "
                                             "abbrechen?")
                                  .arg(Edition::appName()));
    QPushButton* finish = box->addButton(QStringLiteral("Fertigstellen und beenden"), QMessageBox::AcceptRole);
    QPushButton* stopButton = box->addButton(QStringLiteral("Abbrechen und beenden"), QMessageBox::DestructiveRole);
    QPushButton* stay = box->addButton(QStringLiteral("Nicht beenden"), QMessageBox::RejectRole);
    box->setDefaultButton(finish);
    box->setEscapeButton(stay);
    connect(box, &QMessageBox::finished, this, [this, box, finish, stopButton] {
        QAbstractButton* clicked = box->clickedButton();
        answered(clicked == finish ? 0 : clicked == stopButton ? 1 : 2);
    });
    m_question = box;
    Sheets::present(box);
}

void QuitGuard::answered(int choice)
{
    if (m_phase != Phase::asking)
        return;
    m_question = nullptr;
    if (choice == 0) {
        m_phase = Phase::finishing;
        showWait();
        evaluate();
    } else if (choice == 1) {
        stop();
    } else {
        reset();
    }
}

void QuitGuard::stop()
{
    m_phase = Phase::stopping;
    showWait();
    m_work.stopAll();
    evaluate();
}

void QuitGuard::showWait()
{
    delete m_wait;
    QWidget* window = m_over ? m_over->window() : nullptr;
    auto* sheet = new WaitSheet(window);
    sheet->setObjectName(QStringLiteral("quitWait"));
    sheet->setWindowTitle(Edition::appName());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    // The spinner tells that the work goes on; its progress shows in the window below.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new BusySpinner(18, sheet), 0, Qt::AlignTop);
    m_waitText = new QLabel(sheet);
    m_waitText->setTextFormat(Qt::PlainText);
    m_waitText->setWordWrap(true);
    m_waitText->setMinimumWidth(380);
    row->addWidget(m_waitText, 1);
    layout->addLayout(row);
    if (m_phase == Phase::finishing) {
        sheet->leavable = true;
        auto* buttons = new QDialogButtonBox(sheet);
        QPushButton* stopNow =
            buttons->addButton(QStringLiteral("Jetzt abbrechen und beenden"), QDialogButtonBox::DestructiveRole);
        QPushButton* stay = buttons->addButton(QStringLiteral("Nicht beenden"), QDialogButtonBox::RejectRole);
        connect(stopNow, &QPushButton::clicked, this, &QuitGuard::stop);
        connect(stay, &QPushButton::clicked, sheet, &QDialog::reject);
        connect(sheet, &QDialog::rejected, this, [this] {
            if (m_phase == Phase::finishing)
                reset();
        });
        layout->addWidget(buttons);
    }
    m_wait = sheet;
    Sheets::present(sheet);
}

void QuitGuard::updateWait(const QList<RunningWork::Work>& works)
{
    if (!m_waitText)
        return;
    const QString head = m_phase == Phase::finishing
        ? QStringLiteral("%1 wird beendet, sobald das fertig ist:").arg(Edition::appName())
        : QStringLiteral("Wird abgebrochen, dann wird %1 beendet:").arg(Edition::appName());
    m_waitText->setText(head + QStringLiteral("\n\n") + listed(works));
}

void QuitGuard::closeSheets()
{
    // No quit waits on the volumes any more.
    m_answers->forget();
    if (m_question)
        m_question->deleteLater();
    if (m_wait)
        m_wait->deleteLater();
    m_question = nullptr;
    m_wait = nullptr;
}

void QuitGuard::proceed()
{
    m_phase = Phase::proceeding;
    closeSheets();
    // What still runs waits on a volume that does not answer: stopped, it does nothing
    // once that volume answers, and nothing new begins while the program ends.
    m_work.stopAll();
    if (std::function<void()> call = std::exchange(m_proceed, {}))
        call();
}

void QuitGuard::reset()
{
    m_phase = Phase::idle;
    m_proceed = {};
    closeSheets();
}
