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
#include <QInputDialog>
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
    const auto addTo = [this](QWidget* owner, Qt::ShortcutContext context, const QKeySequence& keys,
                              std::function<void()> action) {
        auto* command = new QAction(owner);
        command->setShortcut(keys);
        command->setShortcutContext(context);
        connect(command, &QAction::triggered, this, std::move(action));
        owner->addAction(command);
    };
    const auto add = [this, addTo](const QKeySequence& keys, std::function<void()> action) {
        addTo(this, Qt::WindowShortcut, keys, std::move(action));
    };
    // Clipboard keys act on files only while the file area has the focus, so that
    // the path and search fields keep their own.
    const auto addToFiles = [this, addTo](const QKeySequence& keys, std::function<void()> action) {
        addTo(m_pane->fileArea(), Qt::WidgetWithChildrenShortcut, keys, std::move(action));
    };
    addToFiles(QKeySequence::Copy, [model] { model->copySelection(); });
    addToFiles(QKeySequence::Cut, [model] { model->cutSelection(); });
    addToFiles(QKeySequence::Paste, [model] { model->paste(); });
    addToFiles(QKeySequence::SelectAll, [model] { model->selectAll(); });
    add(QKeySequence(Qt::Key_F2), [model] { model->beginRenameSelection(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [model] { model->newFolder(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_D), [model] { model->duplicateSelection(); });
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
    connect(m_model, &BrowserModel::renameTargetChanged, this, [this] {
        if (m_model->renameTarget())
            QTimer::singleShot(0, this, &ScaffoldWindow::showRename);
    });
    // Without tabs, an item is shown in this pane, selected.
    connect(m_model, &BrowserModel::revealRequested, this, [this](const QString& folder, const QStringList& selected) {
        m_model->navigate(folder, true);
        m_model->setSelection(QSet<QString>(selected.cbegin(), selected.cend()));
    });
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

void ScaffoldWindow::showRename()
{
    // Stand-in for the pane dialogs: the rename prompt.
    if (!m_model->renameTarget() || m_rename)
        return;
    auto* prompt = new QInputDialog(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setWindowTitle(QStringLiteral("Umbenennen"));
    prompt->setLabelText(QStringLiteral("Name"));
    prompt->setTextValue(m_model->renameText());
    prompt->setOkButtonText(QStringLiteral("Umbenennen"));
    prompt->setCancelButtonText(QStringLiteral("Abbrechen"));
    QPointer<BrowserModel> model(m_model);
    connect(prompt, &QInputDialog::textValueSelected, this, [model](const QString& name) {
        if (!model)
            return;
        model->setRenameText(name);
        model->commitRename();
    });
    connect(prompt, &QInputDialog::rejected, this, [model] {
        if (model)
            model->setRenameTarget(std::nullopt);
    });
    m_rename = prompt;
    prompt->open();
}
