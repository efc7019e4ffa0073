/*
 * Stacks an icon, a title and a text between two equal stretches, which keep the group vertically
 * centred. Both constructors build the labels first and then fill them, because the setters use
 * the label pointers unchecked. A symbol is turned into a tinted icon and from there takes the
 * same route as an icon passed in directly.
 */
#include "platform/EmptyStateView.h"

#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 48;
}

EmptyStateView::EmptyStateView(const QString& symbol, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setupViews();
    setContent(symbol, title, text);
}

EmptyStateView::EmptyStateView(const QIcon& icon, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setupViews();
    // Fills the labels itself, since setContent would build its icon from a symbol.
    setIcon(icon);
    m_title->setText(title);
    m_text->setText(text);
}

void EmptyStateView::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(6);
    layout->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(4);
    m_title = TextStyles::heading(QString(), TextStyle::title2, QFont::Bold, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_text = TextStyles::label(QString(), TextStyle::callout, this, TextTone::secondary, true);
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    layout->addStretch(1);
}

void EmptyStateView::setContent(const QString& symbol, const QString& title, const QString& text)
{
    setIcon(SymbolIcons::icon(symbol, TextStyles::secondary(palette())));
    m_title->setText(title);
    m_text->setText(text);
}

void EmptyStateView::setIcon(const QIcon& icon)
{
    // The size is in logical pixels: at a device pixel ratio of 2 the pixmap asked for is 96
    // pixels wide, which keeps it sharp.
    m_icon->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    // A hidden label takes no room in the layout, so without an icon the title and text are
    // centred alone.
    m_icon->setVisible(!icon.isNull());
}

QString EmptyStateView::title() const
{
    return m_title->text();
}

QString EmptyStateView::text() const
{
    return m_text->text();
}
