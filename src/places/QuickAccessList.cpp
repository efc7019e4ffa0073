/*
 * Shows the pins of the quick access list and turns mouse, drag and menu actions into changes of
 * them. Pins::shared() holds the data: an action alters it there, entriesChanged comes back, and
 * rebuild makes the rows anew, so rows are never edited directly. Each row carries the pin's id,
 * by which entryAt finds the current pin again. Drops from elsewhere go to the folder under the
 * pointer through the model, while a drag within the list only reorders the pins. Renaming and
 * choosing a symbol run in dialogs that do not block.
 */
#include "places/QuickAccessList.h"

#include "core/BrowserModel.h"
#include "core/PaneDrops.h"
#include "core/Pins.h"
#include "places/QuickSymbolSheet.h"
#include "places/SidebarItem.h"
#include "places/SymbolTint.h"
#include "platform/TextTrim.h"
#include "platform/Thumbnailer.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each row stores two values: the SidebarItem it stands for, read by folderAt, and the id of its
// pin, read by entryAt.
constexpr int kValueRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kIconSize = 18;
// The header "Schnellzugriff" and the room below the last pin.
constexpr int kExtra = 46;

// A logo drawn at 18 × 18 points (twice that for sharp screens), fitted and kept in
// the pixmap cache; nothing when the file holds no picture.
QIcon logoIcon(const QString& path)
{
    // The pixmap cache is shared by the whole application, so the prefix keeps these paths apart
    // from other keys.
    const QString key = QStringLiteral("orvalis-logo:") + path;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Read here, on the main thread: only from a regular file, so that a pipe put
        // in the logo's place gives the symbol at once instead of holding the window.
        const QImage image = Thumbnailer::picture(path, 2 * kIconSize);
        // A failure is not cached, so the file is tried again at the next rebuild.
        if (image.isNull())
            return {};
        // The longer side becomes 36 pixels and the proportions stay: a picture of 200 × 100 ends
        // as 36 × 18.
        pixmap = QPixmap::fromImage(
            image.scaled(2 * kIconSize, 2 * kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QPixmapCache::insert(key, pixmap);
    }
    return QIcon(pixmap);
}

// A logo wins over the symbol. The tinted symbol also steps in when a logo is set but cannot be
// read, so a missing file does not leave the row without its icon.
QIcon pinIcon(const QuickEntry& entry)
{
    if (entry.imagePath)
        if (QIcon logo = logoIcon(*entry.imagePath); !logo.isNull())
            return logo;
    return SymbolTint::icon(entry.symbol, entry.color);
}

} // namespace

QuickAccessList::QuickAccessList(BrowserModel& model, QWidget* parent)
    : QListWidget(parent)
    , m_model(&model)
{
    setupViews();
    connect(&Pins::shared(), &Pins::entriesChanged, this, &QuickAccessList::rebuild);
    rebuild();
}

// The height the list needs to show this many pins; with no pins, the extra 46 remain. Both scroll
// bars are switched off, so a smaller height gives no visible hint of the pins below.
int QuickAccessList::heightFor(int pins)
{
    return rowHeight * pins + kExtra;
}

void QuickAccessList::setupViews()
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIconSize(QSize(kIconSize, kIconSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void QuickAccessList::rebuild()
{
    {
    // Clearing and refilling would send selection signals that look like the user picking a row.
    // The blocker is confined to the inner block, because rebuilt has to be sent after it is gone
    // or it would be swallowed too.
    const QSignalBlocker quiet(this);
    clear();
    for (const QuickEntry& entry : Pins::shared().entries()) {
        auto* row = new QListWidgetItem(entry.name, this);
        row->setSizeHint(QSize(0, rowHeight));
        const std::optional<QString> url = entry.url();
        // A pin without a URL stands for the photo library; the tooltip below treats a missing
        // path the same way.
        row->setData(kValueRole, QVariant::fromValue(url ? SidebarItem::quick(*url) : SidebarItem::photos()));
        row->setData(kIdRole, entry.id);
        row->setToolTip(entry.path.value_or(QStringLiteral("Fotos-Mediathek")));
        row->setIcon(pinIcon(entry));
    }
    }
    Q_EMIT rebuilt();
}

// Looks the pin up by id instead of by position, so the result is the pin as it is stored now.
// Gives nothing for a row that does not exist or a pin removed since the last rebuild.
std::optional<QuickEntry> QuickAccessList::entryAt(int row) const
{
    const QListWidgetItem* shown = item(row);
    if (!shown)
        return std::nullopt;
    const QUuid id = shown->data(kIdRole).toUuid();
    for (const QuickEntry& entry : Pins::shared().entries())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

// ---- Moving and dropping ----------------------------------------------------------------

QList<QuickEntry> QuickAccessList::moved(const QList<QuickEntry>& entries, const QList<int>& from, int to)
{
    // The entries are split in one pass over the list, so the picked ones keep their relative
    // order whatever order the selection came in, and a row named twice is moved once.
    QList<QuickEntry> moving;
    QList<QuickEntry> rest;
    int before = 0; // moved rows that stood above the destination
    for (int i = 0; i < entries.size(); ++i) {
        if (from.contains(i)) {
            moving.append(entries.at(i));
            if (i < to)
                ++before;
        } else {
            rest.append(entries.at(i));
        }
    }
    // The destination is counted in the old list, so the moved rows above it are subtracted.
    // Moving row 0 of A B C D to 3 leaves B C D with one row before the destination, so A goes in
    // at 2: B C A D. The clamp keeps a destination outside the list at its nearest end.
    const int at = std::clamp(to - before, 0, int(rest.size()));
    for (int i = 0; i < moving.size(); ++i)
        rest.insert(at + i, moving.at(i));
    return rest;
}

// Gives nothing for the empty room below the pins and for the photo library, so neither can be a
// drop target.
std::optional<QString> QuickAccessList::folderAt(const QPoint& position) const
{
    const QListWidgetItem* row = itemAt(position);
    if (!row)
        return std::nullopt;
    const SidebarItem value = row->data(kValueRole).value<SidebarItem>();
    if (value.kind != SidebarItem::Kind::quick)
        return std::nullopt;
    return value.url;
}

bool QuickAccessList::acceptsExternal(QDropEvent* event) const
{
    return PaneDrops::offersDropContent(event->mimeData()) && folderAt(event->position().toPoint());
}

void QuickAccessList::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag of the list's own rows is left to the base class, here and in dragMoveEvent. It also
    // keeps track of the drop indicator, whose position dropEvent reads.
    if (event->source() == this) {
        QListWidget::dragEnterEvent(event);
        return;
    }
    // Without a hover mark: the pin list only takes what a folder pin takes.
    if (PaneDrops::offersDropContent(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Entering is judged by content alone; here the row under the pointer counts as well, so the
// answer is given anew with each move.
void QuickAccessList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() == this) {
        QListWidget::dragMoveEvent(event);
        return;
    }
    if (acceptsExternal(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QuickAccessList::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        const std::optional<QString> folder = folderAt(event->position().toPoint());
        // Without a folder under the pointer the model is not asked at all, and the drop is
        // refused.
        const bool taken = folder && m_model->handleDrop(event->mimeData(), *folder, event->modifiers());
        if (taken)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    // A row dragged within the list: the pins take the new order. The rows themselves
    // are rebuilt from the pins, so the drag must not remove anything.
    int to = count();
    // A drop in the empty room keeps count(), the end of the list. On a row it means the place
    // before that row, or the one after it when the indicator is below: below row 2 gives 3.
    if (const QListWidgetItem* target = itemAt(event->position().toPoint())) {
        to = row(target);
        if (dropIndicatorPosition() == QAbstractItemView::BelowItem)
            ++to;
    }
    QList<int> from;
    for (const QListWidgetItem* picked : selectedItems())
        from.append(row(picked));
    if (from.isEmpty() && currentRow() >= 0)
        from.append(currentRow());
    // The view removes the dragged rows itself when a drag ends as a move. Reporting a copy
    // prevents that.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (from.isEmpty())
        return;
    // New pins cause a rebuild, which deletes the rows, so this waits until the drop handler has
    // returned. With the list as context, the call is dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [from, to] {
        Pins& pins = Pins::shared();
        pins.setEntries(moved(pins.entries(), from, to));
    });
}

// ---- The pin's menu ----------------------------------------------------------------------

// Only the left button picks a row (and so opens it); the right one brings up the
// pin's menu, which has its own "Öffnen", and leaves the pane where it is.
void QuickAccessList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void QuickAccessList::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases are filtered like presses, so the base class does not see the end of a click whose
    // start was withheld.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void QuickAccessList::contextMenuEvent(QContextMenuEvent* event)
{
    const QListWidgetItem* row = itemAt(event->pos());
    if (!row)
        return;
    const std::optional<QuickEntry> entry = entryAt(this->row(row));
    if (!entry)
        return;
    QMenu* menu = menuFor(*entry, this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Builds the menu for one pin without showing it. The actions keep their own copy of the pin, so
// they do not depend on the row, which a rebuild may delete while the menu is open.
QMenu* QuickAccessList::menuFor(const QuickEntry& entry, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    Pins& pins = Pins::shared();
    const std::optional<QString> url = entry.url();
    BrowserModel* model = m_model;
    // The photo library has no URL, so opening, pasting and properties are left out for it.
    if (url) {
        menu->addAction(QStringLiteral("Öffnen"), model, [model, url] { model->navigate(*url, true); });
        QAction* paste = menu->addAction(QStringLiteral("Einfügen"), model, [model, url] { model->paste(*url); });
        // Decided once, when the menu is built; a later change of the clipboard does not alter the
        // open menu.
        paste->setEnabled(model->canPaste());
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("Umbenennen …"), this, [this, entry] { beginRename(entry); });
    menu->addAction(QStringLiteral("Symbol oder Logo ändern …"), this, [this, entry] { showSymbolSheet(entry); });
    QAction* up = menu->addAction(QStringLiteral("Nach oben"), &pins, [entry] { Pins::shared().move(entry, -1); });
    // The first pin cannot go up and the last cannot go down; a single pin has both actions
    // disabled.
    up->setEnabled(!pins.entries().isEmpty() && !(pins.entries().first() == entry));
    QAction* down = menu->addAction(QStringLiteral("Nach unten"), &pins, [entry] { Pins::shared().move(entry, 1); });
    down->setEnabled(!pins.entries().isEmpty() && !(pins.entries().last() == entry));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Aus Schnellzugriff entfernen"), &pins,
                    [entry] { Pins::shared().remove(entry); });
    menu->addSeparator();
    if (!pins.hasPhotos())
        menu->addAction(QStringLiteral("Fotos-Mediathek hinzufügen"), &pins, [] { Pins::shared().addPhotos(); });
    menu->addAction(QStringLiteral("Schnellzugriff auf Standard zurücksetzen"), &pins, [] { Pins::shared().reset(); });
    if (url) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Eigenschaften"), model,
                        [model, url] { model->setPropertiesTarget(QStringList{*url}); });
    }
    return menu;
}

// ---- Rename alert and symbol sheet ---------------------------------------------------------

std::optional<QuickEntry> QuickAccessList::renamed(const QuickEntry& entry, const QString& text)
{
    // Trimming serves only this test: a name of nothing but blanks or tabs is refused, while any
    // other is kept exactly as typed.
    if (TextTrim::trimmed(text, TextTrim::isBlankOrTab).isEmpty())
        return std::nullopt;
    QuickEntry copy = entry;
    copy.name = text;
    return copy;
}

void QuickAccessList::beginRename(const QuickEntry& entry)
{
    if (m_renameAlert)
        m_renameAlert->deleteLater();
    // The pin is remembered here until finishRename takes it, since the dialog's answer comes only
    // after this method has returned.
    m_renaming = entry;

    auto* alert = new QDialog(window());
    alert->setWindowTitle(QStringLiteral("Umbenennen"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(alert);
    auto* title = new QLabel(QStringLiteral("Umbenennen"), alert);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    layout->addWidget(title);
    auto* message = new QLabel(QStringLiteral("Name im Schnellzugriff (der Ordner selbst wird nicht umbenannt)."), alert);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* form = new QFormLayout;
    auto* field = new QLineEdit(entry.name, alert);
    field->setObjectName(QStringLiteral("name"));
    field->selectAll();
    form->addRow(QStringLiteral("Name"), field);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    // The field belongs to the dialog, whose deletion on close is deferred, so its text can still
    // be read here.
    connect(alert, &QDialog::finished, this,
            [this, field](int result) { finishRename(result == QDialog::Accepted, field->text()); });
    m_renameAlert = alert;
    alert->open();
}

QDialog* QuickAccessList::renameAlert() const
{
    return m_renameAlert;
}

QuickSymbolSheet* QuickAccessList::symbolSheet() const
{
    return m_symbolSheet;
}

void QuickAccessList::finishRename(bool confirmed, const QString& text)
{
    // Taking the pin out empties the member on cancelling as well, so one question cannot be
    // applied twice.
    const std::optional<QuickEntry> entry = std::exchange(m_renaming, std::nullopt);
    if (!confirmed || !entry)
        return;
    // A pin removed meanwhile stays removed: update changes nothing then.
    if (const std::optional<QuickEntry> changed = renamed(*entry, text))
        Pins::shared().update(*changed);
}

// Only one sheet is kept: an earlier one is discarded before the new one opens.
void QuickAccessList::showSymbolSheet(const QuickEntry& entry)
{
    if (m_symbolSheet)
        m_symbolSheet->deleteLater();
    // The sheet stores its changes itself.
    auto* sheet = new QuickSymbolSheet(entry, [] {}, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_symbolSheet = sheet;
    sheet->open();
}
