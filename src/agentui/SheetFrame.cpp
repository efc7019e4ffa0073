/*
 * Sets up the whole dialog in its constructor: window properties first, then a column with the
 * title bar, the divider and the content. The button's click is connected to accept, so it closes
 * the dialog with the accepted result.
 */
#include "agentui/SheetFrame.h"

#include "agentui/AgentStyle.h"
#include "platform/Divider.h"
#include "platform/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SheetFrame::SheetFrame(const QString& title, const QString& subtitle, QWidget* content, const QSize& size,
                       QWidget* parent)
    : QDialog(parent)
    , m_content(content)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(size);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(TextStyles::heading(title, TextStyle::title2, QFont::DemiBold, this));
    texts->addWidget(TextStyles::label(subtitle, TextStyle::callout, this, TextTone::secondary, true));
    bar->addLayout(texts, 1);
    m_done = AgentStyle::button(QStringLiteral("Fertig"), QString(), this, AgentStyle::ButtonKind::prominent);
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_done, 0, Qt::AlignTop);
    layout->addLayout(bar);

    layout->addWidget(Divider::make(this));

    if (m_content) {
        // The content may come with another parent or none; from here on the dialog owns and
        // deletes it.
        m_content->setParent(this);
        layout->addWidget(m_content, 1);
    } else {
        // Without content, the stretch takes the free height and keeps the title bar at the top.
        layout->addStretch(1);
    }
}
