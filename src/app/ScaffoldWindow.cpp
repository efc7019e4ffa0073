/*
 * Puts one ContentView into a main window and wires it both ways. setupActions turns keys into
 * QActions that call the first pane's model or the content; setupModel carries signals back, into
 * the window title and the pane's folder and selection. Both reach the model through m_content,
 * which the constructor therefore creates before calling them. The lambdas hold the model as a
 * bare pointer, so it has to live as long as they can run.
 */
#include "app/ScaffoldWindow.h"

#include "app/CommandKeys.h"
#include "app/ContentView.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"

#include <QAction>
#include <QLineEdit>

ScaffoldWindow::ScaffoldWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_content(new ContentView(KnownFolders::home(), this))
{
    resize(1400, 860);
    setCentralWidget(m_content);
    setupActions();
    setupModel();
}

BrowserModel& ScaffoldWindow::model() const
{
    return m_content->model();
}

void ScaffoldWindow::setupActions()
{
    // Stand-in for the menu bar of the browser window: the commands of the first pane
    // on their keys.
    BrowserModel* model = &m_content->model();
    // The owner does two things here: it is the action's parent, so the action goes with it, and
    // it is the widget by which Qt judges the shortcut context. The connection has the window as
    // its context, so no callback runs once the window is destroyed.
    const auto addTo = [this](QWidget* owner, Qt::ShortcutContext context, const QKeySequence& keys,
                              std::function<void()> action) {
        auto* command = new QAction(owner);
        command->setShortcut(keys);
        command->setShortcutContext(context);
        connect(command, &QAction::triggered, this, std::move(action));
        // A shortcut works only for an action that has been added to a widget; being its child is
        // not enough.
        owner->addAction(command);
    };
    const auto add = [this, addTo](const QKeySequence& keys, std::function<void()> action) {
        addTo(this, Qt::WindowShortcut, keys, std::move(action));
    };
    // Clipboard keys act on files only while the file area has the focus, so that
    // the path and search fields keep their own.
    const auto addToFiles = [this, addTo](const QKeySequence& keys, std::function<void()> action) {
        addTo(m_content->fileArea(), Qt::WidgetWithChildrenShortcut, keys, std::move(action));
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
    // On layouts where plus is Shift and equals, this lets the key zoom in without Shift, by the
    // same step as above.
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [model] { model->zoomIcons(24); });
    add(CommandKeys::zoomOut().keys, [model] { model->zoomIcons(-24); });
    add(QKeySequence(Qt::CTRL | Qt::Key_1), [model] { model->setViewMode(ViewMode::details); });
    add(QKeySequence(Qt::CTRL | Qt::Key_2), [model] { model->setViewMode(ViewMode::icons); });
    // The current value is read when the key is pressed, not when the action is made, so the
    // toggle stays right after a change made elsewhere.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), [model] { model->setShowHidden(!model->showHidden()); });
    add(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), [model] { model->setShowPreview(!model->showPreview()); });
    // This key and the next two only switch their view on; pressing them again asks for the same
    // state and does not toggle.
    add(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), [model] { model->setShowStorage(true); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [model] { model->setShowPhotos(true); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), [model] { model->setShowAgent(true); });
    add(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), [] { ContentView::setDualPane(!ContentView::dualPane()); });
    add(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { m_content->addressBar()->beginEditing(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        m_content->addressBar()->searchField()->setFocus(Qt::ShortcutFocusReason);
        // Typing then replaces an earlier search text instead of adding to it.
        m_content->addressBar()->searchField()->selectAll();
    });
}

void ScaffoldWindow::setupModel()
{
    // The signal reports only later changes, so the title the content already has is copied once
    // by hand.
    setWindowTitle(m_content->windowTitle());
    connect(m_content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    // Without tabs, an item is shown in the first pane, selected.
    BrowserModel* model = &m_content->model();
    connect(model, &BrowserModel::revealRequested, this, [model](const QString& folder, const QStringList& selected) {
        // The folder goes first, as the selection names items in it. The set below drops
        // duplicates from the list.
        model->navigate(folder, true);
        model->setSelection(QSet<QString>(selected.cbegin(), selected.cend()));
    });
}
