#include "platform/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent)
    , m_segments(segments)
    , m_buttons(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Not exclusive, so that a value of no segment can show none chosen; choose()
    // keeps at most one checked.
    m_buttons->setExclusive(false);
    for (int i = 0; i < m_segments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(m_segments.at(i).text);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The control is one stop of the focus chain; the arrow keys move inside it.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons->addButton(button, i);
        row->addWidget(button);
    }
    setFocusPolicy(Qt::StrongFocus);
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int position) { choose(m_segments.at(position).value); });
}

int SegmentedControl::chosenPosition() const
{
    // Not checkedId(): a group that is not exclusive keeps naming a button unchecked since.
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_buttons->button(i)->isChecked())
            return i;
    return -1;
}

std::optional<int> SegmentedControl::value() const
{
    const int position = chosenPosition();
    if (position < 0)
        return std::nullopt;
    return m_segments.at(position).value;
}

void SegmentedControl::setValue(int value)
{
    for (int i = 0; i < m_segments.size(); ++i)
        m_buttons->button(i)->setChecked(m_segments.at(i).value == value);
}

QToolButton* SegmentedControl::segment(int position) const
{
    return qobject_cast<QToolButton*>(m_buttons->button(position));
}

void SegmentedControl::choose(int value)
{
    setValue(value);
    Q_EMIT valueChosen(value);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier || m_segments.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int position = chosenPosition();
    const int next = position < 0 ? (step > 0 ? 0 : int(m_segments.size()) - 1)
                                   : std::clamp(position + step, 0, int(m_segments.size()) - 1);
    if (next != position)
        choose(m_segments.at(next).value);
}
