/*
 * Builds a pane's right-click menu once, in the constructor: the given URLs are matched against
 * the model's listing, and the result chooses between the entries for the folder and those for the
 * items. Check marks and enabled states are worked out at that moment, while the work itself waits
 * in handlers that run when an entry is chosen. The handlers keep the model's pointer and their
 * own copies of the URLs, and most are tied to the model as their context, so Qt drops them when
 * the model is destroyed. The function that opens tabs is shared by the menus of the whole
 * program.
 */
#include "features/ItemContextMenu.h"

#include "core/BrowserModel.h"
#include "core/FolderSizes.h"
#include "core/PaneFileOperations.h"
#include "core/PaneWait.h"
#include "core/Pins.h"
#include "features/SendToMenu.h"
#include "features/TagMenu.h"
#include "platform/DesktopApps.h"
#include "platform/MenuText.h"
#include "platform/ShareServices.h"
#include "platform/SymbolIcons.h"

#include <QPointer>

#include <algorithm>
#include <functional>

namespace {

// One opener for the whole program, made on first use. It is empty until setTabOpener runs, and
// buildItemsMenu tests for that.
std::function<void(const QString&)>& tabOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

// A switch of the menu, checked as `on` says; toggled runs on every change.
void addSwitch(QMenu* menu, const QString& text, bool on, QObject* context, std::function<void(bool)> toggled)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    // Set before the connection is made: otherwise building a menu with a switch that is on would
    // already run toggled and, for the folder sizes, reload the pane.
    action->setChecked(on);
    QObject::connect(action, &QAction::toggled, context, std::move(toggled));
}

} // namespace

ItemContextMenu::ItemContextMenu(BrowserModel& model, const QSet<QString>& urls, QWidget* parent)
    : QMenu(parent)
    , m_model(model)
    , m_urls(urls)
{
    // One listed entry is enough for the items menu. With {a, b} given and only b listed, the menu
    // is built for b, yet m_urls keeps both and the entries that use it hand on both.
    const QList<FileItem> items = listedItems(model, urls);
    if (items.isEmpty())
        buildBackgroundMenu();
    else
        buildItemsMenu(items);
}

QList<FileItem> ItemContextMenu::listedItems(const BrowserModel& model, const QSet<QString>& urls)
{
    QList<FileItem> listed;
    // An empty set can match nothing, so the walk over the listing is spared.
    if (urls.isEmpty())
        return listed;
    for (const FileItem& item : model.items()) {
        if (urls.contains(item.url()))
            listed.append(item);
    }
    return listed;
}

QStringList ItemContextMenu::orderedUrls(const BrowserModel& model, const QSet<QString>& urls)
{
    QStringList ordered;
    // Starts as the whole set and loses each URL found in the listing, so what is left is the
    // unlisted part. With the listing c, x, a and the set {a, b, c, d}, ordered becomes c, a and
    // rest keeps b, d; the result is c, a, b, d.
    QSet<QString> rest = urls;
    for (const FileItem& item : listedItems(model, urls)) {
        ordered.append(item.url());
        rest.remove(item.url());
    }
    QStringList unlisted(rest.cbegin(), rest.cend());
    // A QSet has no dependable order, so without sorting the same set could give different lists.
    unlisted.sort();
    return ordered + unlisted;
}

void ItemContextMenu::setTabOpener(std::function<void(const QString&)> opener)
{
    tabOpener() = std::move(opener);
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
    addSwitch(view, QStringLiteral("Vorschaufenster"), model->showPreview(), model,
              [model](bool on) { model->setShowPreview(on); });
    addSwitch(view, QStringLiteral("Versteckte Dateien"), model->showHidden(), model,
              [model](bool on) { model->setShowHidden(on); });
    view->addSeparator();
    FolderSizes& sizes = FolderSizes::shared();
    // The switch belongs to the shared FolderSizes and not to the model, so the handler reloads
    // the pane itself after the change.
    addSwitch(view, QStringLiteral("Ordnergrößen berechnen"), sizes.enabled(), model, [model](bool on) {
        FolderSizes::shared().setEnabled(on);
        model->reload();
    });
    // Usable also while sizes are off.
    addSwitch(view, QStringLiteral("… auch auf Netzlaufwerken (langsam)"), sizes.onNetwork(), model, [model](bool on) {
        FolderSizes::shared().setOnNetwork(on);
        model->reload();
    });

    QMenu* sort = addMenu(QStringLiteral("Sortieren nach"));
    // Each key brings its own direction: names and types ascending, dates and sizes descending, so
    // that the newest or largest come first. Choosing one replaces the whole sort order with that
    // single comparator.
    const std::pair<const char16_t*, SortComparator> keys[] = {
        {u"Name", {SortComparator::Key::name, Qt::AscendingOrder}},
        {u"Änderungsdatum", {SortComparator::Key::modified, Qt::DescendingOrder}},
        {u"Typ", {SortComparator::Key::kind, Qt::AscendingOrder}},
        {u"Größe", {SortComparator::Key::size, Qt::DescendingOrder}},
    };
    for (const auto& [title, comparator] : keys) {
        // The comparator is captured by value because the keys array is gone by the time an entry
        // is chosen.
        sort->addAction(QString::fromUtf16(title), model, [model, comparator] { model->setSortOrder({comparator}); });
    }
    addAction(QStringLiteral("Aktualisieren"), model, [model] { model->reload(); });
    addSeparator();
    // Inside a Trash nothing new is written, as nothing is put in the Trash from there;
    // nor in a folder the pane does not show (a tag view lists files from anywhere).
    const bool receives = model->receivesNewItems();
    // Both conditions must hold for pasting here and for the whole "Neu" submenu. Pasting also
    // needs something to paste, as it stands when the menu is built.
    const bool makesHere = receives && model->showsFolder();
    QAction* paste = addAction(QStringLiteral("Einfügen"), model, [model] { model->paste(); });
    paste->setEnabled(makesHere && model->canPaste());
    addSeparator();
    QMenu* fresh = addMenu(QStringLiteral("Neu"));
    fresh->menuAction()->setEnabled(makesHere);
    fresh->addAction(SymbolIcons::icon(QStringLiteral("folder")), QStringLiteral("Ordner"), model,
                     [model] { model->newFolder(); });
    fresh->addAction(SymbolIcons::icon(QStringLiteral("doc.text")), QStringLiteral("Textdokument"), model,
                     [model] { model->newTextFile(); });
    addSeparator();
    // The entries for the folder itself act on the folder shown: a tag view shows none.
    const bool shown = model->showsFolder();
    // The doubled ampersand shows as a single one; one alone would mark the next character as the
    // entry's shortcut key. The folder is asked for when the entry is chosen, not when the menu is
    // built.
    addAction(QStringLiteral("Symbol && Farbe dieses Ordners …"), model,
              [model] { model->setStyleTarget(model->current()); })
        ->setEnabled(receives && shown);
    addAction(QStringLiteral("Terminal hier öffnen"), model, [model] { model->openTerminal(); })->setEnabled(shown);
    addAction(QStringLiteral("Pfad kopieren"), model, [model] {
        // The copying goes by the selection, so it is emptied first: this entry is about the
        // folder, not about items that are still selected.
        model->setSelection({});
        model->copyPathOfSelection();
    })->setEnabled(shown);
    addAction(QStringLiteral("In neuem Tab zeigen"), model, [model] { model->reveal({}); })->setEnabled(shown);
    addSeparator();
    addAction(QStringLiteral("Eigenschaften"), model, [model] { model->setPropertiesTarget(QStringList{model->current()}); })
        ->setEnabled(shown);
}

void ItemContextMenu::buildItemsMenu(const QList<FileItem>& items)
{
    BrowserModel* model = &m_model;
    // The handlers take copies of this set and of the list below, so they never reach back into
    // the menu. The set serves the model calls that work through the selection, the list those
    // that take URLs directly.
    const QSet<QString> urlSet = m_urls;
    const QStringList urls = orderedUrls(*model, m_urls);
    // Both tests count the listed items. The URL list can be longer, since it also carries URLs
    // that the pane does not list.
    const bool singleFolder = items.size() == 1 && items.first().isFolder;
    const bool singleFile = items.size() == 1 && !items.first().isFolder;
    const QString folder = singleFolder ? items.first().url() : QString();
    // The other pane can be absent now or go away while the menu is open. The pointer turns null
    // in that case, so handlers that use it test it again before acting.
    QPointer<BrowserModel> other(model->partner());
    // Inside a Trash nothing new is written and nothing is renamed: the items here, or
    // the pane's folder, are in a Trash exactly when they could not be put in it.
    const bool itemsTrashed = !model->canTrash(urls);
    const bool hereReceives = model->receivesNewItems();
    // Nothing is made in a folder the user does not see: the pane's behind a tag view,
    // which lists files from anywhere, nor the other pane's behind its tag view.
    const bool madeHere = hereReceives && model->showsFolder();

    addAction(QStringLiteral("Öffnen"), model, [model, items] {
        for (const FileItem& item : items)
            model->open(item);
    });
    // Items on a volume that may not answer are judged by their names and by what
    // their listing said, never by reading them here.
    const bool mayHang = PaneWait::mayHang(urls);
    // A submenu with nothing to offer is left out rather than shown empty.
    if (singleFile) {
        const QString file = items.first().url();
        const QList<DesktopApps::Application> apps =
            mayHang ? DesktopApps::forMimeType(DesktopApps::mimeTypeOfName(file)) : DesktopApps::forFile(file);
        // Null only when there are no programs, and then the loop below does not run, so the
        // pointer is never used while null. The share submenu further down relies on the same
        // pairing.
        QMenu* openWith = apps.isEmpty() ? nullptr : addMenu(QStringLiteral("Öffnen mit"));
        for (const DesktopApps::Application& app : apps) {
            // A failed start is not reported: the program reports its own troubles.
            openWith->addAction(MenuText::literal(app.name), model,
                                [entry = app.entryPath, file] { (void)DesktopApps::openWith(entry, file); });
        }
    }
    if (singleFolder) {
        // The handler keeps its own copy of the opener, so setting another one later does not
        // change a menu that is already built.
        if (const auto& opener = tabOpener()) {
            addAction(QStringLiteral("In neuem Tab öffnen"), model, [opener, folder] { opener(folder); });
        }
        if (other) {
            addAction(QStringLiteral("Auf der anderen Seite öffnen"), model, [other, folder] {
                if (other)
                    other->navigate(folder, true);
            });
        }
        Pins& pins = Pins::shared();
        // The text follows the pin's state at building time, while the handler toggles whatever
        // state it finds when chosen. Its context is the pins object, since the model has no part
        // in it.
        addAction(pins.contains(folder) ? QStringLiteral("Vom Schnellzugriff lösen")
                                        : QStringLiteral("An Schnellzugriff anheften"),
                  &pins, [folder] { Pins::shared().toggle(folder); });
    }
    addSeparator();
    const bool allFiles = std::none_of(items.cbegin(), items.cend(), [](const FileItem& item) { return item.isFolder; });
    // Three cases: items that can be read are judged by forItems. On a volume that may not answer,
    // files alone get every installed service, while a single folder among them empties the list.
    // Two files on such a share thus keep "Teilen", and adding a folder to them removes it.
    const QList<ShareServices::Service> services =
        mayHang ? (allFiles ? ShareServices::installed() : QList<ShareServices::Service>()) : ShareServices::forItems(urls);
    QMenu* share = services.isEmpty() ? nullptr : addMenu(QStringLiteral("Teilen"));
    for (const ShareServices::Service service : services) {
        share->addAction(ShareServices::title(service), model,
                         [model, service, urls] { SendToMenu::share(*model, service, urls); });
    }
    // QMenu::addMenu does not take ownership of a menu passed to it, so this menu is handed over
    // as the parent. The tag menu below is made the same way.
    addMenu(new SendToMenu(*model, urls, this));
    addSeparator();
    addAction(QStringLiteral("Ausschneiden"), model, [model, urls] { model->cut(urls); });
    addAction(QStringLiteral("Kopieren"), model, [model, urls] { model->copy(urls); });
    if (singleFolder) {
        QAction* pasteInto = addAction(QStringLiteral("Einfügen in „") + MenuText::literal(items.first().name) + QStringLiteral("“"),
                                       model, [model, folder] { model->paste(folder); });
        // The target is the clicked folder and not the pane's own, so the Trash test on the items
        // decides here, and a tag view does not rule it out.
        pasteInto->setEnabled(!itemsTrashed && model->canPaste());
    }
    // The last argument is false for copying and true for moving, here and in the next entry.
    addAction(QStringLiteral("Kopieren nach …"), model, [model, urls] { model->chooseFolderAndTransfer(urls, false); });
    addAction(QStringLiteral("Verschieben nach …"), model, [model, urls] { model->chooseFolderAndTransfer(urls, true); });
    addAction(QStringLiteral("Duplizieren"), model, [model, urlSet] {
        // Duplicating works on the model's selection, so the menu's URLs must become the selection
        // first. This happens only when the entry is chosen; compressing and copying the path do
        // the same.
        model->setSelection(urlSet);
        model->duplicateSelection();
    })->setEnabled(hereReceives);
    if (other) {
        const bool otherReceives = other->receivesNewItems() && other->showsFolder();
        // Copying comes first because false does. Each pass captures its own value of move, so the
        // two handlers stay apart.
        for (const bool move : {false, true}) {
            const QString text = (move ? QStringLiteral("Verschieben nach „") : QStringLiteral("Kopieren nach „"))
                + MenuText::literal(other->title()) + QStringLiteral("“ (andere Seite)");
            addAction(text, model, [model, other, urls, move] {
                if (!other)
                    return;
                // The destination is the folder that the other pane shows at the moment of
                // choosing.
                model->transfer(urls, other->current(), move);
                other->reload();
            })->setEnabled(otherReceives);
        }
    }
    addSeparator();
    if (items.size() >= 2) {
        addAction(QStringLiteral("Umbenennen …"), model, [model, urlSet] {
            // Collected afresh when chosen, in the order the pane displays then. With b, x, a
            // displayed and {a, b, c} in the set, the list is b, a: entries that are not displayed
            // drop out.
            QStringList ordered;
            for (const FileItem& item : model->displayedItems()) {
                if (urlSet.contains(item.url()))
                    ordered.append(item.url());
            }
            model->setBatchRename(ordered);
        })->setEnabled(!itemsTrashed);
    }
    // The callback goes to the tag menu as a plain function, without a context object that would
    // disconnect it, so the guarded pointer takes over that part.
    QPointer<BrowserModel> guard(model);
    addMenu(new TagMenu(urls, [guard] {
        if (guard)
            guard->reload();
    }, this));
    addAction(QStringLiteral("Verknüpfung erstellen"), model, [model, urls] { model->makeAlias(urls, model->current()); })
        ->setEnabled(madeHere);
    // Items in the Trash are trashed already.
    addAction(QStringLiteral("Löschen (Papierkorb)"), model, [model, urls] { model->trash(urls); })
        ->setEnabled(model->canTrash(urls));
    // The list of items is never empty here, so exactly one of the two rename entries is built:
    // this one or the batch one above.
    if (items.size() == 1) {
        const FileItem item = items.first();
        addAction(QStringLiteral("Umbenennen"), model, [model, item] { model->beginRename(item); })
            ->setEnabled(!itemsTrashed);
    }
    addSeparator();
    addAction(QStringLiteral("Als ZIP komprimieren"), model, [model, urlSet] {
        model->setSelection(urlSet);
        model->compressSelection();
    })->setEnabled(madeHere);
    if (singleFolder) {
        addAction(QStringLiteral("Symbol && Farbe ändern …"), model, [model, folder] { model->setStyleTarget(folder); })
            ->setEnabled(!itemsTrashed);
        addAction(QStringLiteral("Terminal hier öffnen"), model, [model, folder] { model->openTerminal(folder); });
    }
    addAction(QStringLiteral("Pfad kopieren"), model, [model, urlSet] {
        model->setSelection(urlSet);
        model->copyPathOfSelection();
    });
    addAction(QStringLiteral("In neuem Tab zeigen"), model, [model, urls] { model->reveal(urls); });
    addSeparator();
    addAction(QStringLiteral("Eigenschaften"), model, [model, urls] { model->setPropertiesTarget(urls); });
}
