#pragma once

#include <QMainWindow>
#include <QPointer>

class BrowserModel;
class PaneView;
class PreviewPane;
class QInputDialog;
class QMessageBox;

// A first window around one pane: the pane with its address bar, file area and status
// bar, the preview beside it while the pane asks for one, the pane's alert and rename
// prompt, and the pane commands on their keys. It stands until the real browser
// window exists.
class ScaffoldWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScaffoldWindow)

public:
    explicit ScaffoldWindow(QWidget* parent = nullptr);

    BrowserModel& model() const { return *m_model; }
    PaneView* pane() const { return m_pane; }

private:
    void setupActions();
    void setupViews();
    void setupModel();

    void updatePreview();
    void showError();
    void showRename();

    BrowserModel* m_model = nullptr;
    PaneView* m_pane = nullptr;
    PreviewPane* m_preview = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QInputDialog> m_rename;
};
