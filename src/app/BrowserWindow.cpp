#include "app/BrowserWindow.h"

#include "app/ContentView.h"
#include "app/OrvalisApp.h"
#include "app/OrvalisCommands.h"
#include "app/QuitGuard.h"
#include "app/WindowToolbar.h"
#include "app/pane/AddressBar.h"
#include "app/pane/FileArea.h"
#include "app/pane/PaneView.h"
#include "core/BrowserModel.h"
#include "core/KnownFolders.h"
#include "platform/MenuText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>

BrowserWindow::BrowserWindow(OrvalisApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1400, 860);
    setupTabs();
    setupActions();
}

BrowserWindow::~BrowserWindow()
{
    m_app.forget(this);
}

void BrowserWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The menu acts on the active window's pane: its items follow the window that
    // becomes active, for their keys too, before any menu opens.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_commands->updateActions();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    QuitGuard& guard = m_app.quitGuard();
    const bool last = m_app.windows().size() == 1 && m_app.windows().constFirst() == this;
    if (!guard.proceeding() && (guard.pending() || (last && guard.workRuns()))) {
        // Closing the last window quits: while work runs, the guard decides when, and
        // closes the window then (on a later turn: this close is still being refused).
        event->ignore();
        QPointer<BrowserWindow> self = this;
        guard.request(this, [self] {
            if (self)
                QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
        });
        return;
    }
    QMainWindow::closeEvent(event);
}

void BrowserWindow::setupTabs()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    // Like a window group: the bar appears once a second tab joins.
    m_tabs->setTabBarAutoHide(true);
    m_tabs->tabBar()->setExpanding(true);
    m_tabs->tabBar()->setElideMode(Qt::ElideMiddle);
    setCentralWidget(m_tabs);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &BrowserWindow::closeTab);
    connect(m_tabs, &QTabWidget::currentChanged, this, &BrowserWindow::handleCurrentChanged);
}

void BrowserWindow::setupActions()
{
    m_commands = new OrvalisCommands(
        {[this] { return m_app.focusedModel(); },
         [this](const TabTarget& target) { m_app.openWindow(target); },
         [this] {
             if (BrowserWindow* active = m_app.activeWindow())
                 active->closeTab(active->m_tabs->currentIndex());
         },
         [this] { m_app.quit(); },
         // The screens take the place of the panes: they go to the first one.
         [this]() -> BrowserModel* {
             BrowserWindow* active = m_app.activeWindow();
             ContentView* content = active ? active->currentTab() : nullptr;
             return content ? &content->model() : nullptr;
         }},
        this);
    m_commands->populate(menuBar());

    // The path and search fields of the active pane of the shown tab, like the menu's
    // commands.
    auto* editPath = new QAction(this);
    editPath->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(editPath, &QAction::triggered, this, [this] {
        if (ContentView* content = currentTab())
            content->activePane()->addressBar()->beginEditing();
    });
    auto* search = new QAction(this);
    search->setShortcut(QKeySequence::Find);
    connect(search, &QAction::triggered, this, [this] {
        if (ContentView* content = currentTab()) {
            QLineEdit* field = content->activePane()->addressBar()->searchField();
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
        }
    });
    addActions({editPath, search});
}

ContentView* BrowserWindow::addTab(const std::optional<TabTarget>& target)
{
    const QString start = target ? target->path : KnownFolders::home();
    auto* content = new ContentView(start, m_tabs);
    for (BrowserModel* model : {&content->model(), &content->model2()})
        connect(model, &BrowserModel::revealRequested, &m_app, &OrvalisApp::reveal);
    connect(content, &QWidget::windowTitleChanged, this, [this, content](const QString& title) {
        const int index = m_tabs->indexOf(content);
        if (index >= 0) {
            m_tabs->setTabText(index, MenuText::literal(title));
            m_tabs->setTabToolTip(index, title);
        }
        if (content == currentTab())
            updateTitle();
    });
    // The menu follows the pane the user works in.
    connect(content, &ContentView::activePaneChanged, m_commands, &OrvalisCommands::updateActions);
    auto* toolbar = new WindowToolbar(*content, this);
    toolbar->setVisible(false);
    addToolBar(Qt::TopToolBarArea, toolbar);
    m_tabData.insert(content, {toolbar, target});
    const int index = m_tabs->addTab(content, MenuText::literal(content->windowTitle()));
    m_tabs->setTabToolTip(index, content->windowTitle());
    m_tabs->setCurrentIndex(index);
    handleCurrentChanged();
    // Keys go to the new tab's files, ready for the arrows and the menu's keys.
    content->fileArea()->currentView()->setFocus(Qt::OtherFocusReason);
    return content;
}

void BrowserWindow::closeTab(int index)
{
    QWidget* content = m_tabs->widget(index);
    if (!content)
        return;
    // The last tab goes with its window, once the window may close.
    if (m_tabs->count() == 1) {
        close();
        return;
    }
    m_tabs->removeTab(index);
    if (WindowToolbar* toolbar = m_tabData.take(qobject_cast<ContentView*>(content)).toolbar) {
        removeToolBar(toolbar);
        toolbar->deleteLater();
    }
    content->deleteLater();
}

int BrowserWindow::tabCount() const
{
    return m_tabs->count();
}

ContentView* BrowserWindow::tab(int index) const
{
    return qobject_cast<ContentView*>(m_tabs->widget(index));
}

ContentView* BrowserWindow::currentTab() const
{
    return qobject_cast<ContentView*>(m_tabs->currentWidget());
}

void BrowserWindow::setCurrentTab(ContentView* content)
{
    m_tabs->setCurrentWidget(content);
}

std::optional<TabTarget> BrowserWindow::target(const ContentView* content) const
{
    return m_tabData.value(content).target;
}

BrowserModel* BrowserWindow::model() const
{
    ContentView* content = currentTab();
    return content ? &content->activeModel() : nullptr;
}

WindowToolbar* BrowserWindow::toolbar(const ContentView* content) const
{
    return m_tabData.value(content).toolbar;
}

void BrowserWindow::handleCurrentChanged()
{
    const ContentView* shown = currentTab();
    for (auto it = m_tabData.cbegin(); it != m_tabData.cend(); ++it)
        it.value().toolbar->setVisible(it.key() == shown);
    updateTitle();
    m_commands->updateActions();
}

void BrowserWindow::updateTitle()
{
    ContentView* content = currentTab();
    setWindowTitle(content ? content->windowTitle() : QString());
}
