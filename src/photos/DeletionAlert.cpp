#include "photos/DeletionAlert.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

DeletionAlert::DeletionAlert(QWidget* screen, Question question, Answer answer)
    : m_screen(screen)
    , m_question(std::move(question))
    , m_answer(std::move(answer))
{
}

DeletionAlert::~DeletionAlert()
{
    // A question left open is answered no: nothing is deleted without the user's yes.
    // Forgotten first: the answer changes the question, and follow() must find no alert.
    const bool open = !std::exchange(m_alert, nullptr).isNull();
    if (open && m_question())
        m_answer(false);
}

QMessageBox* DeletionAlert::alert() const
{
    return m_alert;
}

void DeletionAlert::follow()
{
    const std::optional<QString> question = m_question();
    if (m_alert && (!question || *question != m_asked)) {
        // Forgotten first, so that its closing does not answer the question now open.
        QMessageBox* old = std::exchange(m_alert, nullptr);
        old->close();
    }
    if (!question || m_alert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Question, QStringLiteral("Fotos löschen"), *question,
                                  QMessageBox::NoButton, m_screen);
    QPushButton* remove = alert->addButton(QStringLiteral("In den Papierkorb"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    alert->setDefaultButton(remove);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    m_asked = *question;
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (m_alert != alert)
            return;
        m_alert = nullptr;
        if (m_question())
            m_answer(alert->clickedButton() == remove);
    });
    alert->open();
}
