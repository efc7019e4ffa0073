#include "app/ScaffoldWindow.h"

#include "app/CommandKeys.h"
#include "app/Edition.h"
#include "app/TransferOverlay.h"
#include "app/TransferPanel.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "app/pane/PreviewPane.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

ScaffoldWindow::ScaffoldWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_model(new BrowserModel(KnownFolders::home(), this))
{
    setWindowTitle(Edition::appName());
    resize(1400, 860);
    setMinimumSize(900, 520);
    setupViews();
    setupActions();
    setupModel();
}

void ScaffoldWindow::setupViews()
{
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_pane = new PaneView(*m_model, split);
    // The pane's copies and moves show their panel over it and ask their questions there.
    new TransferOverlay(m_model, m_pane);
    m_preview = new PreviewPane(split);
    m_preview->setMinimumWidth(220);
    split->addWidget(m_pane);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({1100, 300});
    setCentralWidget(split);
    m_pane->fileArea()->currentView()->setFocus();
}

void ScaffoldWindow::setupActions()
{
    // Stand-in for the menu bar of the browser window: the pane commands on their keys.
    BrowserModel* model = m_model;
    const auto add = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* command = new QAction(this);
        command->setShortcut(keys);
        command->setShortcutContext(Qt::WindowShortcut);
        connect(command, &QAction::triggered, this, std::move(action));
        addAction(command);
    };
    add(CommandKeys::back().keys, [model] { model->goBack(); });
    add(CommandKeys::forward().keys, [model] { model->goForward(); });
    add(CommandKeys::up().keys, [model] { model->goUp(); });
    add(CommandKeys::reload().keys, [model] { model->reload(); });
    add(CommandKeys::zoomIn().keys, [model] { model->zoomIcons(24); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [model] { model->zoomIcons(24); });
    add(CommandKeys::zoomOut().keys, [model] { model->zoomIcons(-24); });
    add(QKeySequence(Qt::CTRL | Qt::Key_1), [model] { model->setViewMode(ViewMode::details); });
    add(QKeySequence(Qt::CTRL | Qt::Key_2), [model] { model->setViewMode(ViewMode::icons); });
    add(QKeySequence(Qt::CTRL | Qt::Key_H), [model] { model->setShowHidden(!model->showHidden()); });
    add(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [model] { model->setShowPreview(!model->showPreview()); });
    add(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { m_pane->addressBar()->beginEditing(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        m_pane->addressBar()->searchField()->setFocus(Qt::ShortcutFocusReason);
        m_pane->addressBar()->searchField()->selectAll();
    });
}

void ScaffoldWindow::setupModel()
{
    connect(m_model, &BrowserModel::selectionChanged, this, &ScaffoldWindow::updatePreview);
    connect(m_model, &BrowserModel::itemsChanged, this, &ScaffoldWindow::updatePreview);
    connect(m_model, &BrowserModel::showPreviewChanged, this, &ScaffoldWindow::updatePreview);
    connect(m_model, &BrowserModel::currentChanged, this, [this] { setWindowTitle(m_model->title()); });
    connect(m_model, &BrowserModel::errorMessageChanged, this, [this] {
        // Shown after the change that set it has finished.
        if (m_model->errorMessage())
            QTimer::singleShot(0, this, &ScaffoldWindow::showError);
    });
    setWindowTitle(m_model->title());
    updatePreview();
}

void ScaffoldWindow::updatePreview()
{
    m_preview->setVisible(m_model->showPreview());
    const QList<FileItem> selected = m_model->selectedItems();
    m_preview->setUrl(m_model->showPreview() && !selected.isEmpty() ? std::optional<QString>(selected.first().url)
                                                                   : std::nullopt);
}

void ScaffoldWindow::showError()
{
    if (!m_model->errorMessage())
        return;
    // A message that arrives while the alert is open replaces its text.
    if (m_alert) {
        m_alert->setText(*m_model->errorMessage());
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Hinweis"), *m_model->errorMessage(),
                                  QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPointer<BrowserModel> model(m_model);
    connect(alert, &QMessageBox::finished, this, [model] {
        if (model)
            model->setErrorMessage(std::nullopt);
    });
    m_alert = alert;
    alert->open();
}
