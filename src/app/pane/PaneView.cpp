#include "app/pane/PaneView.h"

#include "app/pane/AddressBar.h"
#include "app/pane/Divider.h"
#include "app/pane/FileArea.h"
#include "app/pane/StatusBar.h"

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
    m_fileArea = new FileArea(model, this);
    m_statusBar = new StatusBar(model, this);
    column->addWidget(m_addressBar);
    column->addWidget(divider(this));
    column->addWidget(m_fileArea, 1);
    column->addWidget(divider(this));
    column->addWidget(m_statusBar);
    setMinimumWidth(320);
}
