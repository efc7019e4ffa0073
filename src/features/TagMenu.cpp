#include "features/TagMenu.h"

#include "core/FileTags.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The entry's symbol in the tag's colour: a filled circle, with a check mark when
// every item carries the tag.
QIcon symbolIcon(const QColor& color, bool checked)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        const int side = int(16 * scale);
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        if (checked) {
            QPainterPath check;
            check.moveTo(4.8, 8.2);
            check.lineTo(7.0, 10.4);
            check.lineTo(11.2, 5.8);
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TagMenu::TagMenu(const QStringList& urls, std::function<void()> onChange, QWidget* parent)
    : QMenu(QStringLiteral("Markierung"), parent)
    , m_urls(urls)
    , m_onChange(std::move(onChange))
{
    setupActions();
    updateMarks();
    connect(this, &QMenu::aboutToShow, this, &TagMenu::updateMarks);
}

void TagMenu::setupActions()
{
    for (const FileTags::Tag& tag : FileTags::all()) {
        QAction* action = addAction(tag.name);
        action->setIconVisibleInMenu(true);
        const QString name = tag.name;
        connect(action, &QAction::triggered, this, [this, name] { handleTagChosen(name); });
        m_tagActions.append(action);
    }
    addSeparator();
    QAction* removeAll = addAction(QStringLiteral("Alle Markierungen entfernen"));
    connect(removeAll, &QAction::triggered, this, &TagMenu::handleRemoveAll);
}

void TagMenu::updateMarks()
{
    const QList<FileTags::Tag>& tags = FileTags::all();
    for (qsizetype i = 0; i < m_tagActions.size(); ++i) {
        const bool carried = FileTags::carries(tags.at(i).name, m_urls);
        QAction* action = m_tagActions.at(i);
        action->setProperty(kSymbolProperty, carried ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"));
        action->setIcon(symbolIcon(tags.at(i).color, carried));
    }
}

void TagMenu::handleTagChosen(const QString& tag)
{
    // The menu offers only the standard tags, none of which has a comma.
    (void)FileTags::toggle(tag, m_urls);
    updateMarks();
    if (m_onChange)
        m_onChange();
}

void TagMenu::handleRemoveAll()
{
    FileTags::removeAll(m_urls);
    updateMarks();
    if (m_onChange)
        m_onChange();
}
