#include "app/WindowToolbar.h"

#include "app/AgentToolbarButton.h"
#include "app/CommandKeys.h"
#include "app/ContentView.h"
#include "core/BrowserModel.h"
#include "core/Pins.h"
#include "places/FolderColors.h"
#include "places/IconStore.h"
#include "platform/Defaults.h"
#include "platform/MenuText.h"
#include "platform/SymbolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSystemTint = QStringLiteral("system");
const QString kPin = QStringLiteral("pin");
const QString kPinned = QStringLiteral("pin.fill");
const QString kViewHelp = QStringLiteral("Details / Große Symbole");

} // namespace

WindowToolbar::WindowToolbar(ContentView& content, QWidget* parent)
    : QToolBar(parent)
    , m_content(&content)
{
    setObjectName(QStringLiteral("windowToolbar"));
    // The toolbar is part of the window: it is neither moved, torn off nor hidden.
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setupActions();
    setupModel();
}

WindowToolbar::~WindowToolbar() = default;

QList<QAction*> WindowToolbar::tintActions() const
{
    return m_tints->actions();
}

// ---- Items -----------------------------------------------------------------------------

void WindowToolbar::setupActions()
{
    BrowserModel& model = m_content->model();

    // The items stand together at the toolbar's right end, where the first-run sheet
    // points to the agent's button.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer)->setObjectName(QStringLiteral("spacer"));

    m_agent = new AgentToolbarButton(model, CleanupAgent::shared(), PhotoSorter::shared(), this);
    addWidget(m_agent)->setObjectName(QStringLiteral("agent"));

    m_newFolder = addAction(SymbolIcons::icon(QStringLiteral("folder.badge.plus")), QStringLiteral("Neuer Ordner"));
    m_newFolder->setObjectName(QStringLiteral("newFolder"));
    m_newFolder->setToolTip(CommandKeys::helpText(QStringLiteral("Neuer Ordner"), CommandKeys::newFolder()));
    connect(m_newFolder, &QAction::triggered, this, [this] {
        if (m_content)
            m_content->activeModel().newFolder();
    });

    // Tidying only asks: the first pane's dialogs confirm the window's tidy mode and
    // tidy after the user agrees.
    auto* tidyMenu = new QMenu(QStringLiteral("Aufräumen"), this);
    m_tidyByType = tidyMenu->addAction(QStringLiteral("Nach Dateityp (Bilder, Dokumente, Videos …)"));
    m_tidyByDate = tidyMenu->addAction(QStringLiteral("Nach Datum (Jahr-Monat)"));
    connect(m_tidyByType, &QAction::triggered, this, [this] {
        if (m_content)
            m_content->setTidyMode(BrowserModel::TidyMode::byType);
    });
    connect(m_tidyByDate, &QAction::triggered, this, [this] {
        if (m_content)
            m_content->setTidyMode(BrowserModel::TidyMode::byDate);
    });
    m_tidy = addMenuItem(QStringLiteral("Aufräumen"), QStringLiteral("wand.and.stars"),
                         QStringLiteral("Dateien automatisch in Unterordner sortieren"), tidyMenu);
    m_tidy->setObjectName(QStringLiteral("tidy"));

    auto* colorMenu = new QMenu(QStringLiteral("Ordnerfarbe"), this);
    // "&&" shows one ampersand; a single one would mark a mnemonic.
    m_styleFolder = colorMenu->addAction(QStringLiteral("Symbol && Farbe für Ordner ändern …"));
    connect(m_styleFolder, &QAction::triggered, this, &WindowToolbar::handleStyleFolder);
    colorMenu->addSection(QStringLiteral("Standardfarbe aller Ordner"));
    m_tints = new QActionGroup(this);
    // A tint stored by another program version may match no entry: then none is checked.
    m_tints->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The folder colours of the desktop theme, which is no particular colour on Linux.
    QAction* system = m_tints->addAction(QStringLiteral("Systemstandard (blau)"));
    system->setData(kSystemTint);
    for (const FolderColor& color : FolderColors::all())
        m_tints->addAction(MenuText::literal(color.name))->setData(color.name);
    for (QAction* tint : m_tints->actions()) {
        tint->setCheckable(true);
        colorMenu->addAction(tint);
        connect(tint, &QAction::triggered, this, [tint] { IconStore::shared().setTint(tint->data().toString()); });
    }
    m_folderColor = addMenuItem(QStringLiteral("Ordnerfarbe"), QStringLiteral("paintpalette"),
                                QStringLiteral("Ordnerfarbe und Symbole"), colorMenu);
    m_folderColor->setObjectName(QStringLiteral("folderColor"));

    m_pin = addAction(QStringLiteral("Anheften"));
    m_pin->setObjectName(QStringLiteral("pin"));
    m_pin->setToolTip(QStringLiteral("Ordner an Schnellzugriff anheften"));
    connect(m_pin, &QAction::triggered, this, [this] {
        if (m_content)
            Pins::shared().toggle(m_content->activeModel().current());
    });

    addWidget(makeViewModePicker())->setObjectName(QStringLiteral("viewMode"));

    m_storage = addAction(SymbolIcons::icon(QStringLiteral("chart.bar.xaxis")), QStringLiteral("Speicherplatz"));
    m_storage->setObjectName(QStringLiteral("storage"));
    m_storage->setToolTip(QStringLiteral("Was belegt den Platz? Größte Ordner und Dateien"));
    connect(m_storage, &QAction::triggered, this, [this] {
        if (m_content)
            m_content->activeModel().setShowStorage(true);
    });

    m_dualPane = addAction(SymbolIcons::icon(QStringLiteral("rectangle.split.2x1")), QStringLiteral("Zwei Ordner"));
    m_dualPane->setObjectName(QStringLiteral("dualPane"));
    m_dualPane->setCheckable(true);
    m_dualPane->setToolTip(QStringLiteral("Zwei Ordner nebeneinander – Dateien von links nach rechts ziehen"));
    // Only the user's click writes the setting; following it from elsewhere does not.
    connect(m_dualPane, &QAction::triggered, this, [](bool on) { ContentView::setDualPane(on); });

    m_preview = addAction(SymbolIcons::icon(QStringLiteral("sidebar.right")), QStringLiteral("Vorschau"));
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setCheckable(true);
    m_preview->setToolTip(CommandKeys::helpText(QStringLiteral("Vorschaufenster"), CommandKeys::preview()));
    connect(m_preview, &QAction::triggered, this, [this](bool on) {
        if (m_content)
            m_content->activeModel().setShowPreview(on);
    });
}

QAction* WindowToolbar::addMenuItem(const QString& text, const QString& symbol, const QString& help, QMenu* menu)
{
    QAction* action = menu->menuAction();
    action->setIcon(SymbolIcons::icon(symbol));
    action->setIconText(text);
    action->setToolTip(help);
    addAction(action);
    // A click anywhere on the item opens its menu.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
    return action;
}

// The view mode as two joined buttons over the caption "Ansicht", so that the choice
// reads as one item beside the others' icon and text.
QWidget* WindowToolbar::makeViewModePicker()
{
    m_viewModes = new QActionGroup(this);
    m_details = m_viewModes->addAction(SymbolIcons::icon(QStringLiteral("list.bullet")), QStringLiteral("Details"));
    m_icons = m_viewModes->addAction(SymbolIcons::icon(QStringLiteral("square.grid.2x2")),
                                     QStringLiteral("Große Symbole"));
    m_details->setObjectName(QStringLiteral("viewDetails"));
    m_icons->setObjectName(QStringLiteral("viewIcons"));
    for (QAction* mode : {m_details, m_icons}) {
        mode->setCheckable(true);
        mode->setToolTip(kViewHelp);
    }
    for (auto [action, mode] : {std::pair(m_details, ViewMode::details), std::pair(m_icons, ViewMode::icons)}) {
        connect(action, &QAction::triggered, this, [this, mode] {
            if (m_content)
                m_content->activeModel().setViewMode(mode);
        });
    }

    auto* picker = new QWidget(this);
    picker->setToolTip(kViewHelp);
    auto* column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QAction* mode : {m_details, m_icons}) {
        auto* button = new QToolButton(picker);
        button->setDefaultAction(mode);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(iconSize());
        connect(this, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
        row->addWidget(button);
    }
    column->addLayout(row);
    auto* caption = new QLabel(QStringLiteral("Ansicht"), picker);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(caption);
    return picker;
}

// ---- Following the models ------------------------------------------------------------

void WindowToolbar::setupModel()
{
    connect(&Pins::shared(), &Pins::entriesChanged, this, &WindowToolbar::updatePin);
    connect(&IconStore::shared(), &IconStore::tintChanged, this, &WindowToolbar::updateTint);
    // The items show the state of the pane the user works in, and follow it when the
    // user moves to the other pane.
    for (BrowserModel* pane : {&m_content->model(), &m_content->model2()}) {
        connect(pane, &BrowserModel::currentChanged, this, &WindowToolbar::updatePin);
        connect(pane, &BrowserModel::folderLoaded, this, &WindowToolbar::updatePin); // where the listing found it
        for (auto shown : {&BrowserModel::tagFilterChanged, &BrowserModel::showPhotosChanged,
                           &BrowserModel::showNetworkChanged, &BrowserModel::showAgentChanged,
                           &BrowserModel::showDeviceChanged})
            connect(pane, shown, this, &WindowToolbar::updatePin);
        connect(pane, &BrowserModel::viewModeChanged, this, &WindowToolbar::updateViewMode);
        connect(pane, &BrowserModel::showPreviewChanged, this, &WindowToolbar::updatePreview);
    }
    connect(m_content, &ContentView::activePaneChanged, this, [this] {
        updatePin();
        updateViewMode();
        updatePreview();
    });
    // The second pane is switched for every window at once, from any window's toolbar
    // or menu: follow the shared setting, not this window.
    connect(&Defaults::shared(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == ContentView::dualPaneKey)
            updateDualPane();
    });
    updatePin();
    updateTint();
    updateViewMode();
    updateDualPane();
    updatePreview();
}

void WindowToolbar::handleStyleFolder()
{
    if (!m_content)
        return;
    BrowserModel& model = m_content->activeModel();
    // The first selected folder in listing order; files are skipped. Without one the
    // shown folder itself is styled.
    for (const FileItem& item : model.selectedItems()) {
        if (item.isFolder) {
            model.setStyleTarget(item.url());
            return;
        }
    }
    model.setStyleTarget(model.current());
}

void WindowToolbar::updatePin()
{
    if (!m_content)
        return;
    const bool pinned = Pins::shared().contains(m_content->activeModel().current());
    // None in a Trash, nor while no folder is shown (a screen or a tag view in its place).
    const BrowserModel& active = m_content->activeModel();
    m_newFolder->setEnabled(active.receivesNewItems() && active.showsFolder());
    // The theme draws both forms alike; the accent colour shows the pinned one. A new
    // icon lays out the whole tool bar and with it the window: only a change makes one.
    const QString symbol = pinned ? kPinned : kPin;
    const QColor tint = pinned ? palette().color(QPalette::Highlight) : QColor();
    if (symbol == m_pinSymbol && tint == m_pinTint && !m_pin->icon().isNull())
        return;
    m_pinSymbol = symbol;
    m_pinTint = tint;
    m_pin->setIcon(SymbolIcons::icon(m_pinSymbol, tint));
}

void WindowToolbar::updateTint()
{
    const QString tint = IconStore::shared().tint();
    for (QAction* action : m_tints->actions())
        action->setChecked(action->data().toString() == tint);
}

void WindowToolbar::updateViewMode()
{
    if (!m_content)
        return;
    const ViewMode mode = m_content->activeModel().viewMode();
    m_details->setChecked(mode == ViewMode::details);
    m_icons->setChecked(mode == ViewMode::icons);
}

void WindowToolbar::updateDualPane()
{
    m_dualPane->setChecked(ContentView::dualPane());
}

void WindowToolbar::updatePreview()
{
    if (m_content)
        m_preview->setChecked(m_content->activeModel().showPreview());
}
