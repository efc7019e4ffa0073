#pragma once

#include "app/OrvalisPanel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AddressBar;
class BrowserModel;
class FileArea;
class ICloudDrive;
class Pins;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class VolumeList;

// The content of a chooser window: the places on the left (quick access, this
// computer, mounted volumes), and on the right the chooser's pane with its address bar
// and file area, above a bar that shows what would be chosen, switches the view mode,
// creates a folder (folder mode only), cancels (Escape) or chooses (Return). The
// pane's alerts and sheets appear over the chooser window. The view keeps no state of
// its own: everything comes from the pane model and the quick-access list.
class PickerView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickerView)

public:
    // Ends the chooser with a path or with nothing; only its first call counts.
    using Finish = std::function<void(const std::optional<QString>&)>;

    // One row of the places column as shown.
    struct Place {
        QString title;
        QString symbol;
        QString folder;
        bool highlighted = false;

        friend bool operator==(const Place&, const Place&) = default;
    };

    PickerView(BrowserModel& model, Pins& pins, OrvalisPanel::Mode mode, const QString& prompt, Finish finish,
               QWidget* parent = nullptr);

    BrowserModel& model() const { return m_model; }
    OrvalisPanel::Mode mode() const { return m_mode; }

    // What the choose button returns. Image mode: the one selected entry when it is a
    // file, else nothing. Folder mode: the one selected entry when it is a folder,
    // else the folder shown, so never nothing.
    std::optional<QString> chosen() const;

    // The section titles of the places column and its rows, top to bottom.
    QStringList sections() const;
    QList<Place> places() const;
    // Presses the place row with that title; false when there is none.
    bool clickPlace(const QString& title);
    // The hint at the left of the bottom bar.
    QString hint() const;

    AddressBar* addressBar() const { return m_addressBar; }
    FileArea* fileArea() const { return m_fileArea; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Null in image mode.
    QPushButton* newFolderButton() const { return m_newFolder; }
    QToolButton* detailsButton() const { return m_details; }
    QToolButton* iconsButton() const { return m_icons; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void setupActions();
    void setupModel();
    QWidget* makePlacesColumn();
    QWidget* makeMainColumn();
    QWidget* makeBottomBar();

    void rebuildPlaces();
    void refreshVolumes();
    void updateHighlight();
    void updateBottomBar();
    void updateViewModeSwitch();
    QWidget* sectionTitle(const QString& text);
    QWidget* placeRow(const QString& title, const QString& symbol, const QString& folder);

    void chooseNow();
    void cancel();

    BrowserModel& m_model;
    Pins& m_pins;
    const OrvalisPanel::Mode m_mode;
    const QString m_prompt;
    const Finish m_finish;
    ICloudDrive* m_iCloud;
    VolumeList* m_volumeList;
    bool m_iCloudShown = false;

    QWidget* m_placesBox = nullptr;
    QVBoxLayout* m_placesLayout = nullptr;
    QList<QPointer<QWidget>> m_placeWidgets;
    AddressBar* m_addressBar = nullptr;
    FileArea* m_fileArea = nullptr;
    QLabel* m_hintIcon = nullptr;
    QLabel* m_hintText = nullptr;
    QToolButton* m_details = nullptr;
    QToolButton* m_icons = nullptr;
    QPushButton* m_newFolder = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_choose = nullptr;
};
