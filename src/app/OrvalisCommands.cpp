#include "app/OrvalisCommands.h"

#include "app/CommandKeys.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "platform/Paths.h"
#include "update/Updater.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr double kZoomStep = 24;

// The text field that has the keyboard focus, or null.
QWidget* focusedText()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        focus = combo->lineEdit();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        ? focus
        : nullptr;
}

} // namespace

OrvalisCommands::OrvalisCommands(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void OrvalisCommands::populate(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    add(file, QStringLiteral("Neuer Tab"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { openWindowHere(); });
    add(file, QStringLiteral("Neues Fenster"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { openWindowHere(); });
    file->addSeparator();
    m_writing << addPaneItem(file, QStringLiteral("Neuer Ordner"), CommandKeys::newFolder().keys, Reach::folder,
                             [](BrowserModel& model) { model.newFolder(); });
    m_writing << addPaneItem(file, QStringLiteral("Umbenennen"), QKeySequence(Qt::Key_F2), Reach::items,
                             [](BrowserModel& model) { model.beginRenameSelection(); });
    // Ctrl+Backspace (Strg+Rücktaste) from every pane; the file views keep the plain
    // Delete key (Entf) for their own pane.
    m_trash = addPaneItem(file, QStringLiteral("In den Papierkorb"), QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                          Reach::items, [](BrowserModel& model) { model.trashSelection(); });
    file->addSeparator();
    // The archive is made in the folder shown.
    m_writing << addPaneItem(file, QStringLiteral("Als ZIP komprimieren"), {}, Reach::folder,
                             [](BrowserModel& model) { model.compressSelection(); });
    file->addSeparator();
    add(file, QStringLiteral("Schließen"), QKeySequence::Close, [this] {
        if (m_hooks.closeTab)
            m_hooks.closeTab();
    });
    add(file, QStringLiteral("Beenden"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });

    QMenu* edit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    addTextItem(edit, QStringLiteral("Ausschneiden"), QKeySequence::Cut, TextAction::cut, Reach::items,
                [](BrowserModel& model) { model.cutSelection(); });
    addTextItem(edit, QStringLiteral("Kopieren"), QKeySequence::Copy, TextAction::copy, Reach::items,
                [](BrowserModel& model) { model.copySelection(); });
    m_writing << addTextItem(edit, QStringLiteral("Einfügen"), QKeySequence::Paste, TextAction::paste, Reach::folder,
                             [](BrowserModel& model) { model.paste(); });
    m_writing << addPaneItem(edit, QStringLiteral("Duplizieren"), QKeySequence(Qt::CTRL | Qt::Key_D), Reach::items,
                             [](BrowserModel& model) { model.duplicateSelection(); });
    m_copyTo = addPaneItem(edit, QStringLiteral("Kopieren nach …"), {}, Reach::items,
                           [](BrowserModel& model) { transferSelection(model, false); });
    m_moveTo = addPaneItem(edit, QStringLiteral("Verschieben nach …"), {}, Reach::items,
                           [](BrowserModel& model) { transferSelection(model, true); });
    edit->addSeparator();
    addTextItem(edit, QStringLiteral("Alles auswählen"), QKeySequence::SelectAll, TextAction::selectAll, Reach::items,
                [](BrowserModel& model) { model.selectAll(); });
    addPaneItem(edit, QStringLiteral("Pfad kopieren"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
                Reach::itemsElseFolder, [](BrowserModel& model) { model.copyPathOfSelection(); });
    connect(file, &QMenu::aboutToShow, this, &OrvalisCommands::updateActions);
    connect(edit, &QMenu::aboutToShow, this, &OrvalisCommands::updateActions);

    QMenu* view = bar->addMenu(QStringLiteral("&Ansicht"));
    QAction* zoomIn = addPaneItem(view, QStringLiteral("Größere Symbole"), CommandKeys::zoomIn().keys, Reach::view,
                                  [](BrowserModel& model) { model.zoomIcons(kZoomStep); });
    // Ctrl+= as well: on most keyboards "+" needs Shift.
    zoomIn->setShortcuts({CommandKeys::zoomIn().keys, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addPaneItem(view, QStringLiteral("Kleinere Symbole"), CommandKeys::zoomOut().keys, Reach::view,
                [](BrowserModel& model) { model.zoomIcons(-kZoomStep); });
    addPaneItem(view, QStringLiteral("Speicherplatz …"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), Reach::view,
                [](BrowserModel& model) { model.setShowStorage(true); });
    view->addSeparator();
    addPaneItem(view, QStringLiteral("Versteckte Dateien ein/aus"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period),
                Reach::view,
                [](BrowserModel& model) { model.setShowHidden(!model.showHidden()); });
    addPaneItem(view, QStringLiteral("Vorschaufenster ein/aus"), CommandKeys::preview().keys, Reach::view,
                [](BrowserModel& model) { model.setShowPreview(!model.showPreview()); });

    QMenu* go = bar->addMenu(QStringLiteral("&Gehe zu"));
    addPaneItem(go, QStringLiteral("Zurück"), CommandKeys::back().keys, Reach::view,
                [](BrowserModel& model) { model.goBack(); });
    addPaneItem(go, QStringLiteral("Vorwärts"), CommandKeys::forward().keys, Reach::view,
                [](BrowserModel& model) { model.goForward(); });
    addPaneItem(go, QStringLiteral("Übergeordneter Ordner"), CommandKeys::up().keys, Reach::view,
                [](BrowserModel& model) { model.goUp(); });
    addPaneItem(go, QStringLiteral("Aktualisieren"), CommandKeys::reload().keys, Reach::view,
                [](BrowserModel& model) { model.reload(); });
    go->addSeparator();
    // The logged-in user's own home, also in the demo edition, whose standard folders
    // (Downloads among them) live in the demo persona's home.
    addPaneItem(go, QStringLiteral("Benutzerordner"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), Reach::view,
                [](BrowserModel& model) { model.navigate(Paths::home(), true); });
    addPaneItem(go, QStringLiteral("Downloads"), CommandKeys::downloads().keys, Reach::view,
                [](BrowserModel& model) { model.navigate(KnownFolders::downloads(), true); });
    addScreenItem(go, QStringLiteral("Fotos-Mediathek"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                  [](BrowserModel& model) { model.setShowPhotos(true); });
    addScreenItem(go, QStringLiteral("Aufräum-Agent"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
                  [](BrowserModel& model) { model.setShowAgent(true); });

    QMenu* help = bar->addMenu(QStringLiteral("&Hilfe"));
    add(help, QStringLiteral("Nach Updates suchen …"), {}, [] { Updater::shared().check(true); });
    add(help, QStringLiteral("Über ") + Edition::appName(), {}, [] {
        QMessageBox::about(QApplication::activeWindow(), QStringLiteral("Über ") + Edition::appName(),
                           QStringLiteral("<b>") + Edition::appName()
                               + QStringLiteral("</b><p>Dateien verwalten wie gewohnt – und aufräumen lassen.</p>"));
    });

    updateActions();
}

QAction* OrvalisCommands::action(const QString& title) const
{
    for (QAction* action : m_actions)
        if (action->text() == title)
            return action;
    return nullptr;
}

void OrvalisCommands::updateActions()
{
    BrowserModel* model = this->model();
    watchSelection(model);
    // Nothing acts on what the user does not see: the items and the folder behind a
    // screen, the folder behind a tag view. A text field takes its own items first.
    const bool typing = textHasFocus();
    for (auto reach = m_reaches.cbegin(); reach != m_reaches.cend(); ++reach) {
        reach.key()->setEnabled(!model || reaches(*model, reach.value())
                                || (typing && m_textItems.contains(reach.key())));
    }
    const auto narrow = [](QAction* action, bool on) {
        if (action && !on)
            action->setEnabled(false);
    };
    const bool selected = model && model->hasSelection();
    narrow(m_copyTo, selected);
    narrow(m_moveTo, selected);
    // What lies in a Trash is trashed already; the key does nothing there either.
    narrow(m_trash, !model || model->canTrashSelection());
    // Nor is anything new written there or renamed. Both are asked at every change of
    // the selection: the pane answers from what its listing found, never from the disk.
    const bool writes = !model || model->receivesNewItems();
    for (QAction* action : std::as_const(m_writing))
        narrow(action, writes);
}

bool OrvalisCommands::reaches(const BrowserModel& model, Reach reach)
{
    if (reach == Reach::view)
        return true;
    // A screen stands in the place of the panes.
    if (model.mode() != PaneMode::files)
        return false;
    switch (reach) {
    case Reach::view: return true;
    case Reach::folder: return model.showsFolder();
    case Reach::itemsElseFolder:
        if (!model.hasSelection())
            return model.showsFolder();
        [[fallthrough]];
    case Reach::items: {
        // A folder's listing keeps only its own entries selected; a tag view, listing
        // other files, may stand before a selection made in the folder.
        if (!model.tagFilter())
            return true;
        // Every selected path is an entry's, and that entry is shown.
        const std::shared_ptr<const DisplayRows> rows = model.displayRows();
        const std::vector<int>& positions = model.selectedPositions();
        return positions.size() == size_t(model.selectionCount())
            && std::all_of(positions.cbegin(), positions.cend(),
                           [&rows](int position) { return rows->rowOfPosition(position) >= 0; });
    }
    }
    return false;
}

QAction* OrvalisCommands::add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> run)
{
    auto* action = new QAction(title, this);
    if (!keys.isEmpty())
        action->setShortcut(keys);
    connect(action, &QAction::triggered, this, std::move(run));
    menu->addAction(action);
    m_actions.append(action);
    return action;
}

QAction* OrvalisCommands::addPaneItem(QMenu* menu, const QString& title, const QKeySequence& keys, Reach reach,
                                      std::function<void(BrowserModel&)> run)
{
    QAction* action = add(menu, title, keys, [this, reach, run = std::move(run)] {
        if (BrowserModel* model = reachedModel(reach))
            run(*model);
    });
    m_reaches.insert(action, reach);
    return action;
}

QAction* OrvalisCommands::addScreenItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                                        std::function<void(BrowserModel&)> run)
{
    return add(menu, title, keys, [this, run = std::move(run)] {
        BrowserModel* model = m_hooks.screens ? m_hooks.screens() : this->model();
        if (model)
            run(*model);
    });
}

QAction* OrvalisCommands::addTextItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                                      TextAction textAction, Reach reach, std::function<void(BrowserModel&)> run)
{
    QAction* action = add(menu, title, keys, [this, textAction, reach, run = std::move(run)] {
        if (redirectToText(textAction))
            return;
        if (BrowserModel* model = reachedModel(reach))
            run(*model);
    });
    m_reaches.insert(action, reach);
    m_textItems.append(action);
    return action;
}

BrowserModel* OrvalisCommands::model() const
{
    return m_hooks.model ? m_hooks.model() : nullptr;
}

BrowserModel* OrvalisCommands::reachedModel(Reach reach) const
{
    // Asked again when the item acts: its key may come before the menu has followed
    // a change of the pane.
    BrowserModel* model = this->model();
    return model && reaches(*model, reach) ? model : nullptr;
}

bool OrvalisCommands::textHasFocus()
{
    return focusedText() != nullptr;
}

bool OrvalisCommands::redirectToText(TextAction action)
{
    // The keys themselves never get here while a text field has the focus (the
    // field takes its standard keys first); the menu items do.
    QWidget* focus = focusedText();
    const auto apply = [action](auto* text) {
        switch (action) {
        case TextAction::cut: text->cut(); break;
        case TextAction::copy: text->copy(); break;
        case TextAction::paste: text->paste(); break;
        case TextAction::selectAll: text->selectAll(); break;
        }
        return true;
    };
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return apply(line);
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return apply(text);
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus))
        return apply(text);
    return false;
}

void OrvalisCommands::openWindowHere()
{
    BrowserModel* model = this->model();
    if (m_hooks.openWindow)
        m_hooks.openWindow(TabTarget(model ? model->current() : KnownFolders::home()));
}

void OrvalisCommands::transferSelection(BrowserModel& model, bool move)
{
    if (!model.hasSelection())
        return;
    // The selection in its own order, unsorted.
    const QStringList urls(model.selection().cbegin(), model.selection().cend());
    model.chooseFolderAndTransfer(urls, move);
}

void OrvalisCommands::watchSelection(BrowserModel* model)
{
    if (m_watched == model)
        return;
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    m_watched = model;
    if (model) {
        // The listing tells where the folder lies towards the Trash; the screens and
        // the tag view whether a folder is shown at all, and the tag view's hits
        // whether the selection is among them.
        for (auto signal : {&BrowserModel::selectionChanged, &BrowserModel::currentChanged,
                            &BrowserModel::folderLoaded, &BrowserModel::tagFilterChanged,
                            &BrowserModel::displayedItemsChanged,
                            &BrowserModel::showPhotosChanged, &BrowserModel::showNetworkChanged,
                            &BrowserModel::showAgentChanged, &BrowserModel::showDeviceChanged})
            m_watches.append(connect(model, signal, this, &OrvalisCommands::updateActions));
    }
}
