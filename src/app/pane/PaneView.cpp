/*
 * Stacks the address bar, a middle area and the status bar, all bound to the same model. The
 * middle is a QStackedWidget that holds the file area for good and at most one screen beside it,
 * which setScreen() swaps.
 */
#include "app/pane/PaneView.h"

#include "app/pane/AddressBar.h"
#include "app/pane/Divider.h"
#include "app/pane/FileArea.h"
#include "app/pane/StatusBar.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using PaneStyle::divider;

PaneView::PaneView(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_addressBar = new AddressBar(model, this);
    m_middle = new QStackedWidget(this);
    m_fileArea = new FileArea(model, m_middle);
    m_middle->addWidget(m_fileArea);
    m_statusBar = new StatusBar(model, this);
    column->addWidget(m_addressBar);
    column->addWidget(divider(this));
    // The only part with a stretch, so it takes the spare height.
    column->addWidget(m_middle, 1);
    column->addWidget(divider(this));
    column->addWidget(m_statusBar);
    setMinimumWidth(320);
}

void PaneView::setScreen(QWidget* screen)
{
    if (screen == m_screen)
        return;
    // removeWidget() does not delete the old screen. The pointer is a plain one, so a screen has
    // to be taken out here before its owner deletes it.
    if (m_screen)
        m_middle->removeWidget(m_screen);
    m_screen = screen;
    if (screen) {
        m_middle->addWidget(screen);
        m_middle->setCurrentWidget(screen);
    } else {
        m_middle->setCurrentWidget(m_fileArea);
    }
}
