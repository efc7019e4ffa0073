#pragma once

#include <QWidget>

class CleanupAgent;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SwitchButton;
class UpdateSection;
class Updater;

// The content of the sheet "Einstellungen": the update block, the schedule of
// automatic scans, the folders searched for duplicates and whether duplicates go to
// the Trash without asking, the state of the language model, and the safety notes.
// It keeps no state: it shows the agent at every change, and each control writes its
// setting through the agent (or the updater), which stores it and acts on it at once.
class SettingsSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSheet)

public:
    explicit SettingsSheet(CleanupAgent& agent, QWidget* parent = nullptr);
    SettingsSheet(CleanupAgent& agent, Updater& updater, QWidget* parent = nullptr);
    ~SettingsSheet() override;

    // The actions of the controls.
    // Picks the schedule choice with that index (0 … 4) and stores its interval.
    void pickInterval(int index);
    // Removes every entry equal to the path.
    void removeDuplicateFolder(const QString& path);
    // "Ordner hinzufügen …": asks for a folder and appends it.
    void addDuplicateFolder();

    // --- Parts shown, for tests ---

    UpdateSection* updateSection() const { return m_updates; }
    QComboBox* intervalPicker() const { return m_interval; }
    // The folder rows: the paths as shown.
    QStringList shownFolders() const;
    QPushButton* addFolderButton() const { return m_addFolder; }
    SwitchButton* autoDuplicatesSwitch() const { return m_autoDuplicates; }
    QLabel* modelLabel() const { return m_modelText; }

private:
    void setupViews(Updater& updater);
    QWidget* makeSchedule();
    QWidget* makeDuplicates();
    QWidget* makeModel();
    QWidget* makeSafety();
    void updateInterval();
    void updateFolders();

    CleanupAgent& m_agent;
    UpdateSection* m_updates = nullptr;
    QComboBox* m_interval = nullptr;
    QVBoxLayout* m_folderRows = nullptr;
    QList<QLabel*> m_folderLabels;
    QPushButton* m_addFolder = nullptr;
    SwitchButton* m_autoDuplicates = nullptr;
    QLabel* m_modelText = nullptr;
};
