#include "app/QuitGuard.h"

#include "app/Sheets.h"
#include "core/Edition.h"
#include "platform/BusySpinner.h"
#include "platform/VolumeName.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// How often the threads of the work are looked at while a quit is pending.
constexpr int kLookMs = 200;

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

// The sheet takes the size its text needs at the font it has (a wrapped line grows it
// in height) and lies centred over the window that asked, also after its text changed:
// the platform places a dialog only when it first shows it.
void fitOver(QDialog* sheet, QWidget* window)
{
    sheet->layout()->activate();
    if (!window)
        return;
    QRect frame = sheet->frameGeometry();
    frame.moveCenter(window->frameGeometry().center());
    if (frame.topLeft() != sheet->frameGeometry().topLeft())
        sheet->move(frame.topLeft());
}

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
    , m_waits(new WorkWaits(work, this))
    , m_look(new QTimer(this))
{
    m_look->setInterval(kLookMs);
    connect(m_look, &QTimer::timeout, this, &QuitGuard::evaluate);
    connect(&m_work, &RunningWork::changed, this, &QuitGuard::evaluate);
    connect(m_waits, &WorkWaits::changed, this, &QuitGuard::evaluate);
}

QuitGuard::~QuitGuard()
{
    delete m_question;
    delete m_wait;
}

void QuitGuard::begin(QWidget* over, std::function<void()> proceed)
{
    m_over = over;
    m_proceed = std::move(proceed);
    m_look->start();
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
    begin(over, std::move(proceed));
    m_phase = Phase::looking;
    evaluate();
}

void QuitGuard::stopNow(QWidget* over, std::function<void()> proceed)
{
    switch (m_phase) {
    case Phase::proceeding:
    case Phase::stopping:
        return;
    case Phase::idle:
        begin(over, std::move(proceed));
        if (m_work.isEmpty())
            return this->proceed();
        break;
    case Phase::looking:
    case Phase::asking:
    case Phase::finishing:
    case Phase::leaving:
        break;
    }
    if (m_question) {
        // Answered by the session: the question goes without an answer of its own.
        QMessageBox* question = std::exchange(m_question, nullptr);
        question->disconnect(this);
        question->deleteLater();
    }
    stop();
}

QuitGuard::Sorted QuitGuard::sorted()
{
    Sorted sorted;
    const QHash<quint64, WorkWaits::Judgement> judged = m_waits->judge();
    for (const RunningWork::Work& work : m_work.works()) {
        const WorkWaits::Judgement judgement = judged.value(work.id);
        switch (judgement.state) {
        case WorkWaits::State::waitsOnSilentVolume:
            sorted.left.append({work, judgement});
            break;
        case WorkWaits::State::undecided:
            sorted.undecided = true;
            sorted.held.append(work);
            break;
        case WorkWaits::State::working:
            sorted.held.append(work);
            break;
        }
    }
    return sorted;
}

void QuitGuard::evaluate()
{
    if (m_phase == Phase::idle || m_phase == Phase::proceeding)
        return;
    const Sorted works = sorted();
    switch (m_phase) {
    case Phase::idle:
    case Phase::proceeding:
        return;
    case Phase::looking:
        // A volume a thread of the work waits on is given its time to answer before the
        // question, so that work that only waits on a silent one does not hold the quit,
        // and work on a busy one is asked about.
        if (works.undecided)
            return;
        if (works.held.isEmpty())
            proceed();
        else
            ask(works.held);
        return;
    case Phase::asking:
        // What finished while the user read the question asks nothing more.
        if (works.held.isEmpty())
            proceed();
        return;
    case Phase::finishing:
    case Phase::leaving:
        if (works.held.isEmpty() && works.left.isEmpty())
            return proceed();
        // What cannot finish, because its volume does not answer, is named before the
        // window goes; what goes on (the volume answered again) is waited for.
        if (const Phase now = works.held.isEmpty() ? Phase::leaving : Phase::finishing; now != m_phase || !m_wait) {
            m_phase = now;
            showWait(works);
        } else {
            updateWait(works);
        }
        return;
    case Phase::stopping:
        if (works.held.isEmpty())
            proceed();
        else if (!m_wait)
            showWait(works);
        else
            updateWait(works);
        return;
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
    QPushButton* finishButton = box->addButton(QStringLiteral("Fertigstellen und beenden"), QMessageBox::AcceptRole);
    QPushButton* stopButton = box->addButton(QStringLiteral("Abbrechen und beenden"), QMessageBox::DestructiveRole);
    QPushButton* stay = box->addButton(QStringLiteral("Nicht beenden"), QMessageBox::RejectRole);
    box->setDefaultButton(finishButton);
    box->setEscapeButton(stay);
    connect(box, &QMessageBox::finished, this, [this, box, finishButton, stopButton] {
        QAbstractButton* clicked = box->clickedButton();
        answered(clicked == finishButton ? 0 : clicked == stopButton ? 1 : 2);
    });
    m_question = box;
    Sheets::present(box);
}

void QuitGuard::answered(int choice)
{
    if (m_phase != Phase::asking)
        return;
    m_question = nullptr;
    if (choice == 0)
        finish();
    else if (choice == 1)
        stop();
    else
        reset();
}

void QuitGuard::finish()
{
    m_phase = Phase::finishing;
    evaluate();
}

void QuitGuard::stop()
{
    m_phase = Phase::stopping;
    // The finishing sheet gives way to the one that says the work is being stopped.
    dropWait();
    m_work.stopAll();
    evaluate();
}

void QuitGuard::dropWait()
{
    // Its button may be the one being clicked: it goes once the click is done.
    m_waitText = nullptr;
    if (QDialog* sheet = std::exchange(m_wait, nullptr)) {
        sheet->hide();
        sheet->deleteLater();
    }
}

void QuitGuard::showWait(const Sorted& works)
{
    dropWait();
    QWidget* window = m_over ? m_over->window() : nullptr;
    auto* sheet = new WaitSheet(window);
    sheet->setObjectName(QStringLiteral("quitWait"));
    sheet->setWindowTitle(Edition::appName());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    // The spinner tells that the work goes on; its progress shows in the window below.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (m_phase != Phase::leaving)
        row->addWidget(new BusySpinner(18, sheet), 0, Qt::AlignTop);
    m_waitText = new QLabel(sheet);
    m_waitText->setObjectName(QStringLiteral("quitWaitText"));
    m_waitText->setTextFormat(Qt::PlainText);
    m_waitText->setWordWrap(true);
    m_waitText->setMinimumWidth(380);
    row->addWidget(m_waitText, 1);
    layout->addLayout(row);
    if (m_phase == Phase::finishing || m_phase == Phase::leaving) {
        sheet->leavable = true;
        auto* buttons = new QDialogButtonBox(sheet);
        if (m_phase == Phase::finishing) {
            QPushButton* stopNow = buttons->addButton(QStringLiteral("Jetzt abbrechen und beenden"),
                                                      QDialogButtonBox::DestructiveRole);
            connect(stopNow, &QPushButton::clicked, this, &QuitGuard::stop);
        } else {
            QPushButton* quit = buttons->addButton(QStringLiteral("Beenden"), QDialogButtonBox::AcceptRole);
            quit->setDefault(true);
            connect(quit, &QPushButton::clicked, this, [this] {
                if (m_phase == Phase::leaving)
                    proceed();
            });
        }
        QPushButton* stay = buttons->addButton(QStringLiteral("Nicht beenden"), QDialogButtonBox::RejectRole);
        connect(stay, &QPushButton::clicked, sheet, &QDialog::reject);
        connect(sheet, &QDialog::rejected, this, [this, sheet] {
            if (m_wait == sheet && (m_phase == Phase::finishing || m_phase == Phase::leaving))
                reset();
        });
        layout->addWidget(buttons);
    }
    m_wait = sheet;
    // Its text first: the sheet comes up in the size of what it says. Once shown, the
    // frame the platform gives it is known, and it is centred again with it.
    updateWait(works);
    Sheets::present(sheet, [this, sheet] { fitOver(sheet, m_over ? m_over->window() : nullptr); });
}

void QuitGuard::updateWait(const Sorted& works)
{
    if (!m_wait || !m_waitText)
        return;
    QString text;
    if (m_phase == Phase::leaving) {
        QStringList lines;
        for (const auto& [work, judgement] : works.left) {
            // As the sidebar names the volume: a share of the desktop's gvfs mount by the
            // share the work waits in, not by the folder that holds all such shares.
            const QString name = judgement.place.isEmpty() ? VolumeName::of(judgement.volume)
                                                           : VolumeName::ofFolder(judgement.place, judgement.volume);
            lines.append(QStringLiteral("• %1 – „%2“ antwortet nicht").arg(work.title, name));
        }
        text = QStringLiteral("Das kann %1 nicht fertigstellen, weil es auf ein Laufwerk wartet, das nicht "
                              "antwortet:")
                   .arg(Edition::appName())
            + QStringLiteral("\n\n") + lines.join(u'\n')
            + QStringLiteral("\n\nBeim Beenden wird es abgebrochen und bleibt unvollständig.");
    } else {
        const QString head = m_phase == Phase::finishing
            ? QStringLiteral("%1 wird beendet, sobald das fertig ist:").arg(Edition::appName())
            : QStringLiteral("Wird abgebrochen, dann wird %1 beendet:").arg(Edition::appName());
        text = head + QStringLiteral("\n\n") + listed(works.held);
    }
    if (m_waitText->text() == text)
        return;
    m_waitText->setText(text);
    fitOver(m_wait, m_over ? m_over->window() : nullptr);
}

void QuitGuard::closeSheets()
{
    // No quit waits on the work any more.
    m_look->stop();
    m_waits->forget();
    if (m_question)
        m_question->deleteLater();
    m_question = nullptr;
    dropWait();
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
