#include "features/TagMenu.h"

#include "core/FileTags.h"
#include "features/TagDots.h"
#include "platform/MenuText.h"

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
        QAction* action = addAction(MenuText::literal(tag.name));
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
        action->setIcon(TagDots::colorIcon(tags.at(i).color, 16, 13, carried));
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
