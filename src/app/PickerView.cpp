/*
 * Builds the content of a chooser window: a column of places beside a browsing pane, above a bar
 * with the choice and its buttons. Clicks on places and buttons mostly change the shared model,
 * and the model's signals then refresh the highlight, the hint, the choose button and the view
 * switch. The result of chosen() decides what the hint shows, whether choosing is possible and
 * what goes to the finish callback. The places are rebuilt as a whole whenever pins, mounts or the
 * iCloud state change. Widgets must exist before the actions and model signals are connected to
 * them.
 */
#include "app/PickerView.h"

#include "app/Dialogs.h"
#include "app/pane/AddressBar.h"
#include "app/pane/DetailsView.h"
#include "app/pane/Divider.h"
#include "app/pane/FileArea.h"
#include "app/pane/IconsView.h"
#include "app/pane/PaneStyle.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "core/Pins.h"
#include "core/Volumes.h"
#include "places/ICloudDrive.h"
#include "places/MountedVolumes.h"
#include "places/SidebarView.h"
#include "places/VolumeList.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPlacesWidth = 210;
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 480;
constexpr int kRowIcon = 16;
constexpr int kSwitchWidth = 80;

// These object names also serve as type tags: rowsOf() and sections() cast a widget by its name
// alone, so no other kind of widget in the column may carry them.
const QString kPlaceRowName = QStringLiteral("placeRow");
const QString kSectionName = QStringLiteral("placeSection");

// Enter on the numeric keypad arrives with KeypadModifier, which is masked out so that it counts
// like Return. With Ctrl or Shift held a modifier bit remains, and the key is not taken as a
// choice.
bool isReturn(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// One place of the column: its symbol and title on a plain button that fills the
// column's width, on a wash of the accent colour while the pane shows its folder.
class PlaceRow final : public QAbstractButton {
public:
    PlaceRow(const QString& title, const QString& symbol, const QString& folder, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_folder(folder)
    {
        setObjectName(kPlaceRowName);
        setText(title);
        setIcon(SymbolIcons::icon(symbol));
        // The row shows only the title, possibly shortened, so the tooltip carries the whole path.
        setToolTip(folder);
        // A click on a place leaves the keyboard focus where it was, for example in the file view.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const QString& symbol() const { return m_symbol; }
    const QString& folder() const { return m_folder; }
    bool isHighlighted() const { return m_highlighted; }

    void setHighlighted(bool highlighted)
    {
        // updateHighlight() calls this for each row on every change of folder; only rows whose
        // state really changes are repainted.
        if (m_highlighted == highlighted)
            return;
        m_highlighted = highlighted;
        update();
    }

    QSize sizeHint() const override
    {
        // A title 80 pixels wide in a font 15 high gives 6 + 16 + 6 + 80 + 6 = 114 by 4 + 16 + 4 =
        // 24: the icon sets the height until the font grows taller than it.
        const QFontMetrics metrics = fontMetrics();
        return {kPadX + kRowIcon + kGap + metrics.horizontalAdvance(text()) + kPadX,
                kPadY + std::max(kRowIcon, metrics.height()) + kPadY};
    }

    // Only the icon and its padding, 6 * 2 + 16 = 28, are demanded in width, so a long title is
    // elided instead of widening the column.
    QSize minimumSizeHint() const override { return {kPadX * 2 + kRowIcon, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            QColor wash = PaneStyle::accent(palette());
            wash.setAlphaF(0.2f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(shape, wash);
        }
        // The icon is centred vertically: a row 24 high puts it at y = (24 - 16) / 2 = 4.
        const QRect iconRect(kPadX, (height() - kRowIcon) / 2, kRowIcon, kRowIcon);
        icon().paint(&painter, iconRect);
        // The text starts after the icon at 6 + 16 + 6 = 28 and stops 6 before the right edge, so
        // a row 190 wide leaves 156 for the title before it is elided.
        const QRect textRect = rect().adjusted(kPadX + kRowIcon + kGap, 0, -kPadX, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    static constexpr int kPadX = 6;
    static constexpr int kPadY = 4;
    static constexpr int kGap = 6;

    QString m_symbol;
    QString m_folder;
    bool m_highlighted = false;
};

// A label that stays on one line and shortens its text to the room it gets.
class HintLabel final : public QLabel {
public:
    explicit HintLabel(QWidget* parent)
        : QLabel(parent)
    {
        // With the Ignored policy the layout disregards the width of the text and gives the label
        // whatever room is left.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        // The text is kept here and not in QLabel's own text, because paintEvent() draws it
        // elided. Read it back with fullText(); QLabel::text() stays empty.
        m_text = text;
        setToolTip(text);
        // sizeHint() is computed from the text, so the layout has to be told that it changed.
        updateGeometry();
        update();
    }
    const QString& fullText() const { return m_text; }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(PaneStyle::secondaryText(palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// Picks the place rows out of the mixed list of titles and rows, keeping their order from top to
// bottom. Entries whose widget is already destroyed read as null and are skipped. PlaceRow has no
// Q_OBJECT, so the object name stands in for a qobject_cast.
QList<PlaceRow*> rowsOf(const QList<QPointer<QWidget>>& widgets)
{
    QList<PlaceRow*> rows;
    for (const QPointer<QWidget>& widget : widgets)
        if (widget && widget->objectName() == kPlaceRowName)
            rows.append(static_cast<PlaceRow*>(widget.data()));
    return rows;
}

} // namespace

PickerView::PickerView(BrowserModel& model, Pins& pins, OrvalisPanel::Mode mode, const QString& prompt,
                       Finish finish, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_pins(pins)
    , m_mode(mode)
    , m_prompt(prompt)
    , m_finish(std::move(finish))
    , m_iCloud(new ICloudDrive(this))
    , m_volumeList(new VolumeList(this))
{
    // The order matters: the volume list is refreshed before setupViews() builds the first rows
    // from it, setupActions() needs the finished widgets, and setupModel() ends by filling the
    // bottom bar and the view switch.
    refreshVolumes();
    setupViews();
    setupActions();
    setupModel();
}

std::optional<QString> PickerView::chosen() const
{
    const QList<FileItem> selected = m_model.selectedItems();
    // Two or more selected entries count like none: image mode then offers nothing, and folder
    // mode falls back to the folder shown. A single selected file in folder mode falls back in the
    // same way.
    const bool one = selected.size() == 1;
    if (m_mode == OrvalisPanel::Mode::image) {
        if (one && !selected.first().isFolder)
            return selected.first().url();
        return std::nullopt;
    }
    if (one && selected.first().isFolder)
        return selected.first().url();
    return m_model.current();
}

// ---- Views ----------------------------------------------------------------------------

void PickerView::setupViews()
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makePlacesColumn());
    row->addWidget(PaneStyle::divider(this, QFrame::VLine));
    // The places column has a fixed width, so all extra width of the window goes to the pane.
    row->addWidget(makeMainColumn(), 1);
    // The pane's alert "Hinweis", its rename prompt and its sheets, over this window.
    // A chooser never tidies, so no tidy mode is bound, and it asks no conflict
    // question: a conflict of a copy into the chooser's pane cancels that copy.
    new Dialogs(m_model, this, {}, Dialogs::Conflicts::cancel);
}

QWidget* PickerView::makePlacesColumn()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("places"));
    scroll->setFixedWidth(kPlacesWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The box follows the width of the viewport. Together with the hidden horizontal scroll bar
    // this makes long titles elide instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setBackgroundRole(QPalette::Window);

    m_placesBox = new QWidget(scroll);
    m_placesBox->setBackgroundRole(QPalette::Window);
    m_placesLayout = new QVBoxLayout(m_placesBox);
    m_placesLayout->setContentsMargins(10, 10, 10, 10);
    m_placesLayout->setSpacing(2);
    // This stretch keeps the rows at the top and must stay the last item, because rebuildPlaces()
    // inserts in front of it.
    m_placesLayout->addStretch(1);
    scroll->setWidget(m_placesBox);
    // Needs the box and its layout from above. The main column does not exist yet at this point,
    // so rebuildPlaces() must not touch the address bar, the file area or the bottom bar.
    rebuildPlaces();
    return scroll;
}

QWidget* PickerView::makeMainColumn()
{
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_addressBar = new AddressBar(m_model, main);
    m_fileArea = new FileArea(m_model, main);
    column->addWidget(m_addressBar);
    column->addWidget(PaneStyle::divider(main));
    column->addWidget(m_fileArea, 1);
    column->addWidget(PaneStyle::divider(main));
    column->addWidget(makeBottomBar());
    return main;
}

QWidget* PickerView::makeBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    auto* hint = new QWidget(bar);
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(4);
    m_hintIcon = new QLabel(hint);
    m_hintIcon->setFixedSize(kRowIcon, kRowIcon);
    // The member is declared as a QLabel but must hold a HintLabel: updateBottomBar() and hint()
    // cast it without a check.
    m_hintText = new HintLabel(hint);
    hintRow->addWidget(m_hintIcon);
    hintRow->addWidget(m_hintText, 1);
    // A long folder or file name must not push the buttons aside or widen the window.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(hint, 1);

    // The two halves of the view-mode switch, side by side like one control.
    auto* modeSwitch = new QWidget(bar);
    modeSwitch->setFixedWidth(kSwitchWidth);
    auto* switchRow = new QHBoxLayout(modeSwitch);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(0);
    // A button group is exclusive by default, so checking one half unchecks the other, and a click
    // on the checked half leaves it checked.
    auto* group = new QButtonGroup(modeSwitch);
    const auto segment = [&](const QString& symbol) {
        auto* button = new QToolButton(modeSwitch);
        button->setCheckable(true);
        button->setIcon(SymbolIcons::icon(symbol));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Reachable with Tab, but a mouse click does not take the focus out of the file view.
        button->setFocusPolicy(Qt::TabFocus);
        group->addButton(button);
        switchRow->addWidget(button);
        return button;
    };
    m_details = segment(QStringLiteral("list.bullet"));
    m_icons = segment(QStringLiteral("square.grid.2x2"));
    row->addWidget(modeSwitch);

    if (m_mode == OrvalisPanel::Mode::folder) {
        // Made in folder mode only; in image mode the pointer stays null, which setupActions()
        // checks before connecting.
        m_newFolder = new QPushButton(QStringLiteral("Neuer Ordner"), bar);
        // Push buttons in a dialog are auto-default and would take over Return while focused.
        // Switching that off here and for the cancel button leaves the choose button as the
        // default.
        m_newFolder->setAutoDefault(false);
        row->addWidget(m_newFolder);
    }
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), bar);
    m_cancel->setAutoDefault(false);
    row->addWidget(m_cancel);
    m_choose = new QPushButton(m_prompt, bar);
    m_choose->setDefault(true);
    row->addWidget(m_choose);
    return bar;
}

QWidget* PickerView::sectionTitle(const QString& text)
{
    auto* label = new QLabel(text, m_placesBox);
    label->setObjectName(kSectionName);
    QFont font = PaneStyle::captionFont(label->font());
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // The dimmed colour is derived from the label's own palette before it is replaced there.
    palette.setColor(QPalette::WindowText, PaneStyle::secondaryText(palette));
    label->setPalette(palette);
    label->setContentsMargins(0, 10, 0, 2);
    return label;
}

QWidget* PickerView::placeRow(const QString& title, const QString& symbol, const QString& folder)
{
    auto* row = new PlaceRow(title, symbol, folder, m_placesBox);
    // The folder is captured by value, so the click does not depend on the list the row was built
    // from.
    connect(row, &QAbstractButton::clicked, this, [this, folder] { m_model.navigate(folder, true); });
    return row;
}

void PickerView::rebuildPlaces()
{
    // A row may be the sender of the click being handled: old rows go later.
    for (const QPointer<QWidget>& widget : std::as_const(m_placeWidgets)) {
        if (!widget)
            continue;
        // Deletion waits for the event loop, so the old row is hidden at once to leave the visible
        // column immediately.
        widget->hide();
        // Without its name a retired row is no longer found by object name while it waits to be
        // deleted.
        widget->setObjectName(QString());
        widget->deleteLater();
    }
    m_placeWidgets.clear();

    QList<QWidget*> widgets;
    widgets.append(sectionTitle(QStringLiteral("Schnellzugriff")));
    // The Photos-library entry has no folder and is left out.
    for (const QuickEntry& entry : m_pins.entries())
        if (const std::optional<QString> url = entry.url())
            widgets.append(placeRow(entry.name, entry.symbol, *url));

    widgets.append(sectionTitle(QStringLiteral("Dieser Computer")));
    widgets.append(placeRow(SidebarView::startupVolumeTitle(), QStringLiteral("internaldrive"), QStringLiteral("/")));
    widgets.append(placeRow(Edition::demo() ? QStringLiteral("Talvi") : MountedVolumes::loginName(),
                            QStringLiteral("house"), KnownFolders::home()));
    widgets.append(placeRow(QStringLiteral("Dokumente"), QStringLiteral("doc"), KnownFolders::documents()));
    // iCloud Drive is a folder like any other here: listed only while it exists.
    m_iCloudShown = m_iCloud->there();
    if (m_iCloudShown)
        widgets.append(placeRow(QStringLiteral("iCloud Drive"), QStringLiteral("icloud"), KnownFolders::iCloud()));

    // The demo keeps the machine's own volumes out of sight; "/" is listed above.
    QStringList volumes = m_volumeList->volumes();
    // With "/" and "/media/usb" mounted, one row remains under the volumes title; with "/" alone
    // the list becomes empty and the title is left out too.
    volumes.removeAll(QStringLiteral("/"));
    if (!volumes.isEmpty()) {
        widgets.append(sectionTitle(QStringLiteral("Laufwerke")));
        for (const QString& volume : std::as_const(volumes))
            widgets.append(placeRow(Paths::fileName(volume),
                                    Volumes::isLocal(volume) ? QStringLiteral("externaldrive")
                                                             : QStringLiteral("server.rack"),
                                    volume));
    }

    // Before the closing stretch.
    for (QWidget* widget : std::as_const(widgets)) {
        // On the first build the layout holds only the stretch, so the widgets go in at 0, 1, 2
        // and so on, with the stretch always behind them. In a later build, retired rows still in
        // the layout only shift these positions; the order of the new ones stays the same.
        m_placesLayout->insertWidget(m_placesLayout->count() - 1, widget);
        m_placeWidgets.append(widget);
    }
    // New rows start without a highlight, so it has to be set again after each rebuild.
    updateHighlight();
}

void PickerView::refreshVolumes()
{
    // The demo keeps the machine's own volumes out of sight.
    if (Edition::demo())
        return;
    // Callers refresh before they rebuild the rows, since rebuildPlaces() uses both the list of
    // volumes and the test for local ones.
    Volumes::refresh();
    m_volumeList->refresh();
}

void PickerView::updateHighlight()
{
    // Both sides are brought to the same form before comparing. Only an equal path matches, so a
    // subfolder of a place highlights nothing, while a folder that is both pinned and listed below
    // highlights both of its rows.
    const QString current = Paths::standardized(m_model.current());
    for (PlaceRow* row : rowsOf(m_placeWidgets))
        row->setHighlighted(Paths::standardized(row->folder()) == current);
}

void PickerView::updateBottomBar()
{
    // Folder mode always has a choice, so the branch without one, with its hint about images and
    // the disabled button, is reached in image mode only.
    const std::optional<QString> choice = chosen();
    auto* hint = static_cast<HintLabel*>(m_hintText);
    if (choice) {
        const QString symbol = m_mode == OrvalisPanel::Mode::folder ? QStringLiteral("folder") : QStringLiteral("photo");
        // The pixmap is requested for the screen's scale: at a ratio of 2 the 16 logical pixels
        // are drawn from 32 real ones.
        m_hintIcon->setPixmap(SymbolIcons::icon(symbol).pixmap(QSize(kRowIcon, kRowIcon), devicePixelRatioF()));
        m_hintIcon->show();
        hint->setFullText(KnownFolders::title(*choice));
    } else {
        m_hintIcon->hide();
        hint->setFullText(QStringLiteral("Bild anklicken – Doppelklick wählt direkt"));
    }
    m_choose->setEnabled(choice.has_value());
}

void PickerView::updateViewModeSwitch()
{
    // The buttons follow the model, also when the mode is changed elsewhere. setChecked() does not
    // emit clicked, so this does not call back into setViewMode().
    const bool icons = m_model.viewMode() == ViewMode::icons;
    m_icons->setChecked(icons);
    m_details->setChecked(!icons);
}

// ---- Actions and model ------------------------------------------------------------------

void PickerView::setupActions()
{
    connect(m_details, &QToolButton::clicked, this, [this] { m_model.setViewMode(ViewMode::details); });
    connect(m_icons, &QToolButton::clicked, this, [this] { m_model.setViewMode(ViewMode::icons); });
    if (m_newFolder)
        connect(m_newFolder, &QPushButton::clicked, this, [this] { m_model.newFolder(); });
    connect(m_cancel, &QPushButton::clicked, this, &PickerView::cancel);
    connect(m_choose, &QPushButton::clicked, this, &PickerView::chooseNow);

    // Return in the file views chooses, as the window's default button; the address
    // bar's fields keep Return for themselves (the path field navigates).
    m_fileArea->detailsView()->installEventFilter(this);
    m_fileArea->iconsView()->installEventFilter(this);
    m_addressBar->installEventFilter(this);
}

void PickerView::setupModel()
{
    // The choice depends on the selection, on the folder shown and on the entries themselves, so
    // each of the three signals refreshes the hint and the choose button.
    for (auto signal : {&BrowserModel::selectionChanged, &BrowserModel::currentChanged, &BrowserModel::itemsChanged})
        connect(&m_model, signal, this, &PickerView::updateBottomBar);
    connect(&m_model, &BrowserModel::currentChanged, this, &PickerView::updateHighlight);
    connect(&m_model, &BrowserModel::viewModeChanged, this, &PickerView::updateViewModeSwitch);
    connect(&m_pins, &Pins::entriesChanged, this, &PickerView::rebuildPlaces);
    if (MountWatcher* mounts = MountWatcher::shared())
        connect(mounts, &MountWatcher::mountsChanged, this, [this] {
            // The volumes must be fresh before the rows are rebuilt. If the iCloud state changes
            // only after this rebuild, the handler of answered below catches it.
            refreshVolumes();
            m_iCloud->look();
            rebuildPlaces();
        });
    connect(m_volumeList, &VolumeList::changed, this, &PickerView::rebuildPlaces);
    connect(m_iCloud, &ICloudDrive::answered, this, [this] {
        if (m_iCloud->there() != m_iCloudShown)
            rebuildPlaces();
    });
    // The signals report only later changes, so the starting state is set by hand.
    updateBottomBar();
    updateViewModeSwitch();
}

void PickerView::chooseNow()
{
    // The check is needed beside the disabled button, because Return reaches this method through
    // keyPressEvent() as well: in image mode without a selected file nothing happens and the
    // chooser stays open.
    if (const std::optional<QString> choice = chosen())
        m_finish(choice);
}

void PickerView::cancel()
{
    m_finish(std::nullopt);
}

void PickerView::keyPressEvent(QKeyEvent* event)
{
    // What the focused widget left unhandled: Escape cancels, Return chooses.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // An accepted key goes no further up, so an enclosing dialog does not also act on Escape
        // or Return.
        event->accept();
        cancel();
        return;
    }
    if (isReturn(event)) {
        event->accept();
        chooseNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PickerView::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first, because only a key event may be cast to QKeyEvent. Everything but
    // a plain Return or Enter press passes through untouched.
    if (event->type() != QEvent::KeyPress || !isReturn(static_cast<QKeyEvent*>(event)))
        return QWidget::eventFilter(watched, event);
    // Swallowed here, a Return that comes up from the bar's fields does not travel on to
    // keyPressEvent(), where it would choose and close while the user is only entering a path.
    if (watched == m_addressBar)
        return true;
    // In a file view: choose when there is something to choose, else the view opens
    // what is selected (a folder in image mode).
    if (chosen()) {
        chooseNow();
        return true;
    }
    // Passes the key on to the view.
    return false;
}

// ---- For tests and the window ------------------------------------------------------------

QStringList PickerView::sections() const
{
    // Reads the titles from the live widgets, so the list matches the column as last rebuilt.
    QStringList titles;
    for (const QPointer<QWidget>& widget : m_placeWidgets)
        if (widget && widget->objectName() == kSectionName)
            titles.append(static_cast<QLabel*>(widget.data())->text());
    return titles;
}

QList<PickerView::Place> PickerView::places() const
{
    QList<Place> places;
    for (PlaceRow* row : rowsOf(m_placeWidgets))
        places.append({row->text(), row->symbol(), row->folder(), row->isHighlighted()});
    return places;
}

bool PickerView::clickPlace(const QString& title)
{
    for (PlaceRow* row : rowsOf(m_placeWidgets))
        if (row->text() == title) {
            // click() runs the navigation before it returns. With equal titles the topmost row
            // wins, so a pinned folder goes before a fixed place of the same name.
            row->click();
            return true;
        }
    return false;
}

QString PickerView::hint() const
{
    // Returns the whole text, even where the label shows it shortened.
    return static_cast<const HintLabel*>(m_hintText)->fullText();
}
