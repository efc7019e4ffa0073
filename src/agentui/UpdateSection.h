#pragma once

#include <QGroupBox>

class BusySpinner;
class QLabel;
class QPushButton;
class SwitchButton;
class Updater;

// The block "Updates" of the agent's settings: the installed version, a spinner while
// the updater works, the button that installs a newer release once one is known, the
// button that looks for one, the switch for automatic checks and a status line (the
// updater's status, or what the edition's updater does while it has none). It keeps
// no state: it shows the updater at every change and hands every action to it.
class UpdateSection final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateSection)

public:
    explicit UpdateSection(QWidget* parent = nullptr);
    explicit UpdateSection(Updater& updater, QWidget* parent = nullptr);

    // What the edition's updater does, shown while it has no status.
    static QString editionDescription();

    // Parts shown, for tests.
    QLabel* versionLabel() const { return m_version; }
    bool isSpinnerShown() const;
    // The install button; hidden while no release is known.
    QPushButton* installButton() const { return m_install; }
    QPushButton* checkButton() const { return m_check; }
    SwitchButton* autoCheckSwitch() const { return m_autoCheck; }
    QLabel* statusLabel() const { return m_status; }

private:
    void setupViews();
    void updateContents();

    Updater& m_updater;
    QLabel* m_version = nullptr;
    BusySpinner* m_spinner = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_check = nullptr;
    SwitchButton* m_autoCheck = nullptr;
    QLabel* m_status = nullptr;
};
