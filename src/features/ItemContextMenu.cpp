#include "features/ItemContextMenu.h"

#include "core/BrowserModel.h"
#include "core/Pins.h"
#include "features/FolderSizes.h"
#include "features/TagMenu.h"

// Stand-in: this menu offers the entries whose operations the program has so far.
// Paste, new folder and file, folder styling, terminal, path copying, showing in a tab,
// properties, sharing, "Senden an", copying and moving elsewhere, duplicating,
// renaming, aliases and compressing join it as those operations arrive.

ItemContextMenu::ItemContextMenu(BrowserModel& model, const QSet<QString>& urls, QWidget* parent)
    : QMenu(parent)
    , m_model(model)
    , m_urls(urls)
{
    const QList<FileItem> items = listedItems(model, urls);
    if (items.isEmpty())
        buildBackgroundMenu();
    else
        buildItemsMenu(items);
}

QList<FileItem> ItemContextMenu::listedItems(const BrowserModel& model, const QSet<QString>& urls)
{
    QList<FileItem> listed;
    if (urls.isEmpty())
        return listed;
    for (const FileItem& item : model.items()) {
        if (urls.contains(item.url))
            listed.append(item);
    }
    return listed;
}

void ItemContextMenu::buildBackgroundMenu()
{
    BrowserModel* model = &m_model;
    QMenu* view = addMenu(QStringLiteral("Ansicht"));
    view->addAction(QStringLiteral("Details"), model, [model] { model->setViewMode(ViewMode::details); });
    view->addAction(QStringLiteral("Symbole"), model, [model] { model->setViewMode(ViewMode::icons); });
    view->addAction(QStringLiteral("Größere Symbole"), model, [model] { model->zoomIcons(24); });
    view->addAction(QStringLiteral("Kleinere Symbole"), model, [model] { model->zoomIcons(-24); });
    view->addSeparator();
    QAction* preview = view->addAction(QStringLiteral("Vorschaufenster"));
    preview->setCheckable(true);
    preview->setChecked(model->showPreview());
    connect(preview, &QAction::toggled, model, [model](bool on) { model->setShowPreview(on); });
    QAction* hidden = view->addAction(QStringLiteral("Versteckte Dateien"));
    hidden->setCheckable(true);
    hidden->setChecked(model->showHidden());
    connect(hidden, &QAction::toggled, model, [model](bool on) { model->setShowHidden(on); });
    view->addSeparator();
    FolderSizes& sizes = FolderSizes::shared();
    QAction* computeSizes = view->addAction(QStringLiteral("Ordnergrößen berechnen"));
    computeSizes->setCheckable(true);
    computeSizes->setChecked(sizes.enabled());
    connect(computeSizes, &QAction::toggled, model, [model](bool on) {
        FolderSizes::shared().setEnabled(on);
        model->reload();
    });
    // Usable also while sizes are off.
    QAction* onNetwork = view->addAction(QStringLiteral("… auch auf Netzlaufwerken (langsam)"));
    onNetwork->setCheckable(true);
    onNetwork->setChecked(sizes.onNetwork());
    connect(onNetwork, &QAction::toggled, model, [model](bool on) {
        FolderSizes::shared().setOnNetwork(on);
        model->reload();
    });

    QMenu* sort = addMenu(QStringLiteral("Sortieren nach"));
    const std::pair<const char16_t*, SortComparator> keys[] = {
        {u"Name", {SortComparator::Key::name, Qt::AscendingOrder}},
        {u"Änderungsdatum", {SortComparator::Key::modified, Qt::DescendingOrder}},
        {u"Typ", {SortComparator::Key::kind, Qt::AscendingOrder}},
        {u"Größe", {SortComparator::Key::size, Qt::DescendingOrder}},
    };
    for (const auto& [title, comparator] : keys) {
        sort->addAction(QString::fromUtf16(title), model, [model, comparator] { model->setSortOrder({comparator}); });
    }
    addAction(QStringLiteral("Aktualisieren"), model, [model] { model->reload(); });
}

void ItemContextMenu::buildItemsMenu(const QList<FileItem>& items)
{
    BrowserModel* model = &m_model;
    const bool singleFolder = items.size() == 1 && items.first().isFolder;

    addAction(QStringLiteral("Öffnen"), model, [model, items] {
        for (const FileItem& item : items)
            model->open(item);
    });
    if (singleFolder) {
        const QString folder = items.first().url;
        if (BrowserModel* other = model->partner()) {
            QPointer<BrowserModel> target(other);
            addAction(QStringLiteral("Auf der anderen Seite öffnen"), model, [target, folder] {
                if (target)
                    target->navigate(folder, true);
            });
        }
        Pins& pins = Pins::shared();
        addAction(pins.contains(folder) ? QStringLiteral("Vom Schnellzugriff lösen")
                                        : QStringLiteral("An Schnellzugriff anheften"),
                  &pins, [folder] { Pins::shared().toggle(folder); });
    }
    addSeparator();
    const QStringList urls(m_urls.cbegin(), m_urls.cend());
    QPointer<BrowserModel> guard(model);
    auto* tags = new TagMenu(urls, [guard] {
        if (guard)
            guard->reload();
    }, this);
    addMenu(tags);
}
