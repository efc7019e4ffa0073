/*
 * Builds a login form from the flags of a Question and turns what was entered into Credentials
 * once the dialog is accepted. The three text fields are created for every question and merely
 * hidden when not asked for, so code may use them without a null check. The guest and remember
 * boxes exist only when the question allows them, so their pointers can stay null. Ticking the
 * guest box greys out the rest, and credentials() then leaves those fields out of the answer.
 */
#include "places/CredentialsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CredentialsDialog::CredentialsDialog(const ShareMounter::Question& question, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Anmelden"));
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(question.message.isEmpty() ? QStringLiteral("Der Server verlangt eine Anmeldung.")
                                                          : question.message,
                               this);
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);

    if (question.guestAllowed) {
        m_guest = new QCheckBox(QStringLiteral("Als Gast verbinden"), this);
        layout->addWidget(m_guest);
        // Connected before the fields exist; nothing toggles the box until the constructor is
        // done, so the slot finds them set.
        connect(m_guest, &QCheckBox::toggled, this, &CredentialsDialog::handleGuestToggled);
    }

    auto* form = new QFormLayout;
    m_user = new QLineEdit(question.defaultUser, this);
    form->addRow(QStringLiteral("Benutzername:"), m_user);
    m_domain = new QLineEdit(question.defaultDomain, this);
    form->addRow(QStringLiteral("Domäne:"), m_domain);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Passwort:"), m_password);
    layout->addLayout(form);
    // Only what the share asks for is shown.
    form->setRowVisible(m_user, question.needsUser || question.needsPassword);
    form->setRowVisible(m_domain, question.needsDomain);
    form->setRowVisible(m_password, question.needsPassword);

    if (question.canRemember) {
        m_remember = new QCheckBox(QStringLiteral("Passwort merken"), this);
        layout->addWidget(m_remember);
    }

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    m_connect = buttons->addButton(QStringLiteral("Verbinden"), QDialogButtonBox::AcceptRole);
    m_connect->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    (m_user->text().isEmpty() ? m_user : m_password)->setFocus();
}

CredentialsDialog::~CredentialsDialog()
{
    // The password leaves no copy in the field's buffer behind.
    m_password->clear();
}

void CredentialsDialog::handleGuestToggled(bool guest)
{
    for (QLineEdit* field : {m_user, m_domain, m_password})
        field->setEnabled(!guest);
    // Null when the question did not allow remembering.
    if (m_remember)
        m_remember->setEnabled(!guest);
}

std::optional<ShareMounter::Credentials> CredentialsDialog::credentials() const
{
    // A dialog's result starts as Rejected, so this also yields nothing while the dialog is still
    // open.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    ShareMounter::Credentials credentials;
    credentials.guest = m_guest && m_guest->isChecked();
    // A guest answer carries no typed text, even if the fields were filled before the box was
    // ticked. Otherwise hidden rows count too: a default domain is returned although its row was
    // not shown.
    if (!credentials.guest) {
        credentials.user = m_user->text();
        credentials.domain = m_domain->text();
        credentials.password = m_password->text();
        credentials.remember = m_remember && m_remember->isChecked();
    }
    return credentials;
}
