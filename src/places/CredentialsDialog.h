#pragma once

#include "platform/ShareMounter.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The window-modal question a share asks before it mounts: user, domain and password,
// as a guest where the share allows it, and "Passwort merken" only where the desktop's
// keyring can keep it. The answer lives only in the fields until the dialog goes.
class CredentialsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialsDialog)

public:
    CredentialsDialog(const ShareMounter::Question& question, QWidget* parent);
    ~CredentialsDialog() override;

    // What the user entered; nothing after "Abbrechen".
    std::optional<ShareMounter::Credentials> credentials() const;

    // The fields, for tests that answer the dialog as a user would.
    QLineEdit* userField() const { return m_user; }
    QLineEdit* domainField() const { return m_domain; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* guestBox() const { return m_guest; }
    QCheckBox* rememberBox() const { return m_remember; }
    QPushButton* connectButton() const { return m_connect; }

private:
    void handleGuestToggled(bool guest);

    QLineEdit* m_user = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_guest = nullptr;
    QCheckBox* m_remember = nullptr;
    QPushButton* m_connect = nullptr;
};
