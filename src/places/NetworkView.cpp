/*
 * Builds the network screen and keeps it in step with a NetworkBrowser and with the shares mounted
 * now. The constructor creates the widgets, connects the signals and fills the lists once; the
 * first showEvent starts the search and reads the real mounts. After that, changes flow in by
 * signal: mount changes go through reloadMounted to the share rows, found servers through
 * rebuildTiles to layoutTiles, and status and credentials questions to their own handlers. Clicks
 * flow the other way, to the browser for connecting, to its mounter for disconnecting and to the
 * model for opening a folder.
 */
#include "places/NetworkView.h"

#include "core/BrowserModel.h"
#include "core/Volumes.h"
#include "places/CredentialsDialog.h"
#include "places/NetworkBrowser.h"
#include "platform/BusySpinner.h"
#include "platform/MountTable.h"
#include "platform/MountWatcher.h"
#include "platform/SymbolIcons.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The least width of a tile, used both as the widget's minimum and by layoutTiles to work out how
// many columns fit.
constexpr int tileMinWidth = 150;
constexpr int tileSpacing = 10;

// Grey at 8 % behind rows and tiles, with rounded corners.
const QString cardStyle = QStringLiteral("background-color: rgba(128, 128, 128, 20); border-radius: 8px;");

// Share names, paths and status texts may hold characters that look like markup, so the label is
// fixed to plain text and shows them literally. The colour is a palette role and therefore follows
// the theme.
QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The size is taken from the label's own font, so titles grow with the user's font setting: 10
// points become 11.
QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
    return label;
}

// One mounted share; a double click anywhere on it opens the share.
class ShareRow final : public QFrame {
public:
    ShareRow(const ShareMounter::Share& share, QWidget* parent)
        : QFrame(parent)
        , path(share.path)
    {
        // The name serves two purposes: the style's selector keeps the card background from
        // spreading to the labels and buttons inside, and openButton and disconnectButton find the
        // rows by it.
        setObjectName(QStringLiteral("shareRow"));
        setStyleSheet(u"#shareRow {"_s + cardStyle + u"}"_s);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* icon = new QLabel(this);
        icon->setFixedWidth(24);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(SymbolIcons::icon(QStringLiteral("externaldrive.connected.to.line.below")).pixmap(18, 18));
        layout->addWidget(icon);
        auto* name = new QLabel(share.name, this);
        name->setTextFormat(Qt::PlainText);
        layout->addWidget(name);
        auto* full = secondary(share.path, this);
        QFont small = full->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        full->setFont(small);
        // A long path gives way to the buttons rather than widening the screen.
        full->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label may be squeezed to less than its text needs, so the tooltip is where the whole
        // path can still be read.
        full->setToolTip(share.path);
        layout->addWidget(full, 1);
        open = new QPushButton(QStringLiteral("Öffnen"), this);
        disconnect = new QPushButton(QStringLiteral("Trennen"), this);
        layout->addWidget(open);
        layout->addWidget(disconnect);
    }

    // Empty until rebuildMountedRows sets it, which is why the event handler tests it before the
    // call.
    std::function<void()> onDoubleClick;
    QString path;
    QPushButton* open = nullptr;
    QPushButton* disconnect = nullptr;

protected:
    // The labels inside leave the event unhandled, so it travels up to the row; the two buttons
    // keep the clicks made on them.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onDoubleClick)
            onDoubleClick();
    }
};

// A found server: its symbol above its name in at most two lines.
QPushButton* makeTile(const QString& name, QWidget* parent)
{
    auto* tile = new QPushButton(parent);
    tile->setObjectName(QStringLiteral("serverTile"));
    tile->setFlat(true);
    tile->setToolTip(QStringLiteral("Klicken zum Verbinden"));
    // The button has no text of its own, only child labels, so assistive tools need the name set
    // here.
    tile->setAccessibleName(name);
    tile->setMinimumSize(tileMinWidth, 90);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    tile->setStyleSheet(u"#serverTile {"_s + cardStyle + u" border: none; }"_s);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* icon = new QLabel(tile);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("server.rack")).pixmap(34, 34));
    auto* label = new QLabel(name, tile);
    label->setObjectName(QStringLiteral("serverName"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Two lines at most; a longer name is cut after the second.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
    // Both labels let the mouse through, so a click anywhere on the tile reaches the button
    // beneath them.
    for (QLabel* part : {icon, label}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part);
    }
    return tile;
}

} // namespace

// The new browser has no parent yet; the constructor it is passed on to takes ownership.
NetworkView::NetworkView(BrowserModel& model, QWidget* parent)
    : NetworkView(model, new NetworkBrowser, parent)
{
}

NetworkView::NetworkView(BrowserModel& model, NetworkBrowser* browser, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_browser(browser)
{
    // As a child of the view, the browser is deleted together with it, so callers must not delete
    // it themselves.
    m_browser->setParent(this);
    // The order matters: everything after setupViews uses the widgets it creates. The three fills
    // at the end are called by hand because no signal announces the state the browser already has.
    setupViews();
    setupConnections();
    rebuildMountedRows();
    rebuildTiles();
    updateStatus();
}

NetworkView::~NetworkView() = default;

void NetworkView::setupViews()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content takes on the viewport's width. As there is no horizontal scroll bar, wrapped
    // labels and the tile columns have to adapt to that width instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setBackgroundRole(QPalette::Base);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(18);

    // Adds a titled section and returns its layout. The title is item 0 of that layout, and
    // rebuildMountedRows relies on this when it clears the rest and when it looks up the parent
    // for new rows.
    auto section = [&](const QString& title) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(headline(title, content));
        stack->addLayout(box);
        return box;
    };

    m_mountedRows = section(QStringLiteral("Verbundene Netzlaufwerke"));

    QVBoxLayout* found = section(QStringLiteral("Im Netzwerk gefunden"));
    // The spinner row, the notice and the tile area all sit in this section for good;
    // updateSearching only shows or hides the first two.
    m_searching = new QWidget(content);
    auto* searching = new QHBoxLayout(m_searching);
    searching->setContentsMargins(0, 0, 0, 0);
    searching->addWidget(new BusySpinner(14, m_searching));
    searching->addWidget(secondary(QStringLiteral("Suche nach Servern …"), m_searching));
    searching->addStretch(1);
    found->addWidget(m_searching);
    // Without the Avahi daemon there is nothing to wait for: the screen says so, and
    // connecting by address below still works.
    m_noDiscovery = secondary(unavailableText(), content);
    m_noDiscovery->setObjectName(QStringLiteral("noDiscovery"));
    m_noDiscovery->setWordWrap(true);
    found->addWidget(m_noDiscovery);
    m_tileArea = new QWidget(content);
    m_tiles = new QGridLayout(m_tileArea);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setHorizontalSpacing(tileSpacing);
    m_tiles->setVerticalSpacing(tileSpacing);
    m_tiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    found->addWidget(m_tileArea);

    QVBoxLayout* byAddress = section(QStringLiteral("Mit Server verbinden"));
    auto* row = new QHBoxLayout;
    m_address = new QLineEdit(content);
    m_address->setPlaceholderText(QStringLiteral("z. B. smb://nas.local oder smb://192.0.2.10/Freigabe"));
    m_address->setClearButtonEnabled(false);
    m_connect = new QPushButton(QStringLiteral("Verbinden"), content);
    // The field starts empty and textChanged comes only with a change, so the matching initial
    // state is set here.
    m_connect->setEnabled(false);
    row->addWidget(m_address, 1);
    row->addWidget(m_connect);
    byAddress->addLayout(row);

    m_status = secondary(QString(), content);
    m_status->setWordWrap(true);
    stack->addWidget(m_status);
    stack->addStretch(1);
    scroll->setWidget(content);
}

void NetworkView::setupConnections()
{
    connect(m_address, &QLineEdit::textChanged, this, [this](const QString& text) { m_connect->setEnabled(!text.isEmpty()); });
    // Return in the field does what the button does, even while the field is empty.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_browser->mount(m_address->text()); });
    connect(m_connect, &QPushButton::clicked, this, [this] { m_browser->mount(m_address->text()); });
    connect(m_browser, &NetworkBrowser::servicesChanged, this, &NetworkView::rebuildTiles);
    connect(m_browser, &NetworkBrowser::statusChanged, this, &NetworkView::updateStatus);
    // Only the spinner and the notice depend on availability, so the tiles are left as they are.
    connect(m_browser, &NetworkBrowser::discoveryAvailableChanged, this, &NetworkView::updateSearching);
    connect(m_browser, &NetworkBrowser::credentialsRequested, this, &NetworkView::handleCredentialsRequested);
    // Shares of the kernel change the mount table; the desktop's gvfs shares do not,
    // GIO reports those.
    if (MountWatcher* watcher = MountWatcher::shared())
        connect(watcher, &MountWatcher::mountsChanged, this, &NetworkView::reloadMounted);
    connect(&m_browser->mounter(), &ShareMounter::sharesChanged, this, &NetworkView::reloadMounted);
}

// The search and the first reading of the mounts wait until the screen is first shown. Later shows
// skip both, as the signals keep the lists current from then on.
void NetworkView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_browser->onMounted = [this](const QString& mountPoint) { handleMounted(mountPoint); };
    m_browser->start();
    reloadMounted();
}

// Another width may hold another number of columns; layoutTiles returns early when it does not.
void NetworkView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// The one path by which m_mounted changes: the list is read anew as a whole and the rows are
// rebuilt from it, whatever caused the call.
void NetworkView::reloadMounted()
{
    // mountedShares depends on which mounts Volumes counts as local, so Volumes is brought up to
    // date before the table is judged.
    Volumes::refresh();
    m_mounted = NetworkBrowser::mountedShares(MountTable::read(Volumes::mountTableFile()),
                                              m_browser->mounter().shares());
    rebuildMountedRows();
}

void NetworkView::rebuildMountedRows()
{
    // Everything below the section's title goes.
    while (m_mountedRows->count() > 1) {
        // A row's own button may have started this: rows go once control is back in
        // the event loop.
        QLayoutItem* item = m_mountedRows->takeAt(1);
        if (QWidget* widget = item->widget()) {
            // The old row lives on until the event loop deletes it. Without its name, the lookups
            // in openButton and disconnectButton no longer find it and cannot return a button of a
            // row that is going away.
            widget->setObjectName(QString());
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller. Deleting it leaves the widget alone,
        // which is deleted separately.
        delete item;
    }
    auto* parent = m_mountedRows->itemAt(0)->widget()->parentWidget();
    if (m_mounted.isEmpty()) {
        QLabel* none = secondary(QStringLiteral("Keine verbunden."), parent);
        m_mountedRows->addWidget(none);
        none->show();
        return;
    }
    for (const ShareMounter::Share& share : std::as_const(m_mounted)) {
        auto* row = new ShareRow(share, parent);
        // The handlers hold their own copy of the path, because a reload replaces m_mounted and
        // the loop's reference would then point at nothing.
        const QString path = share.path;
        row->onDoubleClick = [this, path] { openShare(path); };
        connect(row->open, &QPushButton::clicked, this, [this, path] { openShare(path); });
        connect(row->disconnect, &QPushButton::clicked, this, [this, path] { disconnectShare(path); });
        m_mountedRows->addWidget(row);
        row->show();
    }
}

// Replaces the tiles as a whole, in the order of the browser's services. Old tiles are deleted
// later rather than now, since a click on one of them may have led here.
void NetworkView::rebuildTiles()
{
    for (QPushButton* tile : std::as_const(m_tileButtons)) {
        m_tiles->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    m_tileButtons.clear();
    const QList<NetworkBrowser::Service>& services = m_browser->services();
    updateSearching();
    for (const NetworkBrowser::Service& service : services) {
        QPushButton* tile = makeTile(service.name, m_tileArea);
        // The service is captured by value, so the tile stays usable when the browser's list
        // changes before the click.
        connect(tile, &QPushButton::clicked, this, [this, service] { m_browser->connect(service); });
        m_tileButtons.append(tile);
    }
    // Zero never equals a computed column count, so layoutTiles is forced to place the new tiles.
    // With the old count kept, it would return early and leave them outside the grid.
    m_columns = 0;
    layoutTiles();
}

void NetworkView::layoutTiles()
{
    // Adaptive columns: as many of at least 150 points as the width holds.
    const int width = std::max(m_tileArea->width(), tileMinWidth);
    // The last column has no gap after it, so one spacing is added to the width before dividing.
    // At 630 this is 640 / 160 = 4 columns, exactly 4 × 150 plus 3 × 10; at 629 it is 3.
    const int columns = std::max(1, (width + tileSpacing) / (tileMinWidth + tileSpacing));
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QPushButton* tile : std::as_const(m_tileButtons))
        m_tiles->removeWidget(tile);
    // Fills row by row: with three columns, the tile at index 4 goes to row 1, column 1.
    for (qsizetype i = 0; i < m_tileButtons.size(); ++i) {
        m_tiles->addWidget(m_tileButtons.at(i), int(i / columns), int(i % columns));
        m_tileButtons.at(i)->show();
    }
    for (int c = 0; c < columns; ++c)
        m_tiles->setColumnStretch(c, 1);
}

QString NetworkView::unavailableText()
{
    return QStringLiteral("Netzwerksuche nicht verfügbar – der Avahi-Dienst läuft nicht.");
}

// Asks for the widget's own hidden flag. isVisible would also be false whenever the whole screen
// is not shown, whatever the state of the search.
bool NetworkView::isSearching() const
{
    return !m_searching->isHidden();
}

bool NetworkView::saysSearchIsUnavailable() const
{
    return !m_noDiscovery->isHidden();
}

// At most one of the two hints shows. Available with no servers gives the spinner, available with
// two servers gives neither, and unavailable gives the notice even while servers are still listed.
void NetworkView::updateSearching()
{
    const bool available = m_browser->discoveryAvailable();
    m_searching->setVisible(available && m_browser->services().isEmpty());
    m_noDiscovery->setVisible(!available);
}

// Without a status the label is hidden rather than left empty, so it takes no room in the layout.
void NetworkView::updateStatus()
{
    const std::optional<QString>& status = m_browser->status();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
}

void NetworkView::openShare(const QString& mountPoint)
{
    m_model.navigate(mountPoint, true);
}

void NetworkView::disconnectShare(const QString& mountPoint)
{
    // A refusal is not reported: the share simply stays in the list.
    QPointer<NetworkView> self(this);
    // The callback holds a QPointer, which becomes null when the view is destroyed, so a late
    // answer does nothing. The list is read again after success and refusal alike.
    m_browser->mounter().unmount(mountPoint, [self](bool) {
        if (self)
            self->reloadMounted();
    });
}

void NetworkView::handleMounted(const QString& mountPoint)
{
    // Comes before the navigation, so Volumes and the rows already know the new mount when the
    // model goes there.
    reloadMounted();
    m_model.navigate(mountPoint, true);
}

// open() returns at once, so the answer arrives through finished, which is sent for confirming and
// for cancelling. Either way the browser gets a reply to its question.
void NetworkView::handleCredentialsRequested(const ShareMounter::Question& question)
{
    auto* dialog = new CredentialsDialog(question, this);
    // Deletion on close is deferred to the event loop, so the dialog can still be read in the
    // finished handler below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog] { m_browser->answerCredentials(dialog->credentials()); });
    dialog->open();
}

QList<QPushButton*> NetworkView::serverTiles() const
{
    return m_tileButtons;
}

// The cast holds because only ShareRow objects carry the name "shareRow". Gives null when no
// current row has this exact mount point.
QPushButton* NetworkView::openButton(const QString& mountPoint) const
{
    for (auto* row : findChildren<QFrame*>(QStringLiteral("shareRow")))
        if (auto* share = static_cast<ShareRow*>(row); share->path == mountPoint)
            return share->open;
    return nullptr;
}

QPushButton* NetworkView::disconnectButton(const QString& mountPoint) const
{
    for (auto* row : findChildren<QFrame*>(QStringLiteral("shareRow")))
        if (auto* share = static_cast<ShareRow*>(row); share->path == mountPoint)
            return share->disconnect;
    return nullptr;
}
