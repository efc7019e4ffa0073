#include "features/TagMenu.h"

#include "core/FileTags.h"
#include "core/PaneWait.h"
#include "features/TagDots.h"
#include "platform/Background.h"
#include "platform/MenuText.h"
#include "platform/Shutdown.h"

#include <QCoreApplication>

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
    const QList<FileTags::Tag> tags = FileTags::all();
    auto read = [tags, urls = m_urls] {
        QList<bool> carried;
        for (const FileTags::Tag& tag : tags)
            carried.append(FileTags::carries(tag.name, urls));
        return carried;
    };
    if (!PaneWait::mayHang(m_urls)) {
        showMarks(read());
        return;
    }
    // Items on a volume that may not answer are asked on a worker; the marks show
    // unset until it answers.
    if (!m_marksShown)
        showMarks(QList<bool>(tags.size(), false));
    Background::run(
        this, std::move(read), [this](const QList<bool>& carried) { showMarks(carried); }, Background::volumePool());
}

void TagMenu::showMarks(const QList<bool>& carried)
{
    m_marksShown = true;
    const QList<FileTags::Tag>& tags = FileTags::all();
    for (qsizetype i = 0; i < m_tagActions.size() && i < carried.size() && i < tags.size(); ++i) {
        QAction* action = m_tagActions.at(i);
        action->setProperty(kSymbolProperty,
                            carried.at(i) ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"));
        action->setIcon(TagDots::colorIcon(tags.at(i).color, 16, 13, carried.at(i)));
    }
}

void TagMenu::change(std::function<void()> write)
{
    if (!PaneWait::mayHang(m_urls)) {
        write();
        updateMarks();
        if (m_onChange)
            m_onChange();
        return;
    }
    // Written on a worker; the menu may be gone by then, the pane is told all the same.
    // Not once the program quits: a change that waited for the volume stays undone.
    Background::run(
        QCoreApplication::instance(),
        [write = std::move(write)] {
            if (!Shutdown::requested())
                write();
            return true;
        },
        [onChange = m_onChange](bool) {
            if (onChange)
                onChange();
        },
        Background::volumePool());
}

void TagMenu::handleTagChosen(const QString& tag)
{
    // The menu offers only the standard tags, none of which has a comma.
    change([tag, urls = m_urls] { (void)FileTags::toggle(tag, urls); });
}

void TagMenu::handleRemoveAll()
{
    change([urls = m_urls] { FileTags::removeAll(urls); });
}
