#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class BusySpinner;
class ElidedLabel;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;
class StorageModel;
class VolumeBar;

// The sheet that shows what fills a folder and its volume: the volume's bar with used,
// free and total space, then every entry of the folder, largest first, with a bar and
// its share, filling in and re-sorting as folder sizes arrive. A click on a folder
// goes one level down, "Zurück" one level back. The folder can be handed to the
// browser pane or to the cleanup agent; either closes the sheet.
class StorageView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageView)

public:
    // What the sheet asks of the window that shows it.
    struct Actions {
        // Moves the browser pane to a folder.
        std::function<void(const QString& folder)> open;
        // Shows an item selected in a new tab.
        std::function<void(const QString& url)> reveal;
        // Brings the cleanup agent into view and has it analyse the folder.
        std::function<void(const QString& folder)> analyze;
        // Ends the sheet.
        std::function<void()> close;
    };

    StorageView(const QString& start, Actions actions, QWidget* parent = nullptr);

    StorageModel& model() const { return *m_model; }
    // The header button's and the row menu's text that hands a folder to the pane:
    // "In " and the program's name, "In Kelvora öffnen".
    static QString openText();

private:
    void setupViews();
    void setupHeader(QVBoxLayout* layout);
    void updateHeader();
    void updateFigures();
    void updateVolume();
    void showRowMenu(const QPoint& at);
    void openAndClose(const QString& folder);
    void analyze();

    Actions m_actions;
    StorageModel* m_model = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_path = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_volumeName = nullptr;
    QLabel* m_volumeText = nullptr;
    VolumeBar* m_volumeBar = nullptr;
    QLabel* m_info = nullptr;
    BusySpinner* m_spinner = nullptr;
    QListView* m_list = nullptr;
};
