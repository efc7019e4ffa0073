#include "app/pane/AddressBar.h"

#include "app/CommandKeys.h"
#include "app/pane/PaneDrops.h"
#include "app/pane/PaneStyle.h"
#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "platform/BusySpinner.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kFieldHeight = 24;
constexpr int kButtonWidth = 24;
constexpr int kSearchWidth = 240;
// In a narrow pane the search field gives up width before the breadcrumbs do.
constexpr int kNarrowSearchWidth = 100;
constexpr int kSearchShare = 30; // per cent of the bar
// The empty stretch after the crumbs that opens the path field; shorter in a narrow bar.
constexpr int kCrumbTail = 40;
constexpr int kNarrowCrumbTail = 12;
constexpr int kNarrowPath = 240;

// A row drawn like a text field: rounded, filled with the text background, outlined.
class FieldFrame final : public QWidget {
public:
    explicit FieldFrame(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(kFieldHeight);
    }

    // Outlined in the accent colour: the path of the pane the keys act on.
    void setMarked(bool marked)
    {
        if (marked == m_marked)
            return;
        m_marked = marked;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_marked ? PaneStyle::accent(palette()) : PaneStyle::separator(palette()), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

private:
    bool m_marked = false;
};

// The row that holds the crumbs; a press anywhere outside a crumb opens the path field.
class CrumbRow final : public QWidget {
public:
    std::function<void()> onBackgroundClick;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onBackgroundClick) {
            event->accept();
            onBackgroundClick();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

// One folder of the path: a borderless button with the folder's title that takes drops
// into that folder. It has no hover highlight; a drag that it would take tints it.
class CrumbButton final : public QAbstractButton {
public:
    CrumbButton(BrowserModel& model, QString url, QWidget* parent)
        : QAbstractButton(parent)
        , m_model(model)
        , m_url(std::move(url))
    {
        setText(KnownFolders::title(m_url));
        setCursor(Qt::PointingHandCursor);
        setAcceptDrops(true);
        setFocusPolicy(Qt::NoFocus);
    }

    const QString& url() const { return m_url; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 8, kFieldHeight - 4};
    }

    QSize minimumSizeHint() const override { return {0, kFieldHeight - 4}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_targeted) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(PaneStyle::accentWash(palette()));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 4, 4);
        }
        QColor color = palette().color(QPalette::Text);
        if (isDown())
            color.setAlphaF(0.6f);
        painter.setPen(color);
        // A crumb narrower than its name (the last one in a narrow bar) shortens it.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 4);
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (PaneDrops::acceptDrag(event))
            setTargeted(true);
    }

    void dragLeaveEvent(QDragLeaveEvent*) override { setTargeted(false); }

    void dropEvent(QDropEvent* event) override
    {
        setTargeted(false);
        PaneDrops::drop(m_model, event, m_url);
    }

private:
    void setTargeted(bool targeted)
    {
        m_targeted = targeted;
        update();
    }

    BrowserModel& m_model;
    QString m_url;
    bool m_targeted = false;
};

// The path field: Escape and losing the focus close it.
class PathField final : public QLineEdit {
public:
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && onClose) {
            event->accept();
            onClose();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        // A menu or another window taking the focus for a moment keeps the field open.
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason && onClose)
            onClose();
    }
};

// The search field: Escape empties it, which ends the search.
class SearchField final : public QLineEdit {
public:
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !text().isEmpty() && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

QToolButton* makeBarButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonWidth, kFieldHeight);
    return button;
}

} // namespace

AddressBar::AddressBar(BrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setupViews();
    setupActions();
    setupModel();
}

QStringList AddressBar::components(const QString& current)
{
    return components(current, Edition::demo() ? KnownFolders::demoHome() : QString());
}

QStringList AddressBar::components(const QString& current, const QString& demoHome)
{
    const QString shown = Paths::standardized(current);
    QStringList folders;
    for (QString folder = shown; !folder.isEmpty() && folder != u"/"; folder = Paths::parent(folder))
        folders.prepend(folder);
    folders.prepend(QStringLiteral("/"));
    if (demoHome.isEmpty())
        return folders;
    // The persona's home follows the users folder directly: the two folders above it
    // go ("/" always stays).
    const auto hideAbove = [&folders](const QString& home) {
        for (QString above : {Paths::parent(home), Paths::parent(Paths::parent(home))}) {
            if (above != u"/")
                folders.removeAll(above);
        }
    };
    const QString root = Paths::standardized(Edition::demoRoot());
    hideAbove(root);
    // A home below the presenter's own keeps their login name out of sight too; their
    // own folders, opened by themselves, show as they are.
    const QString home = Paths::standardized(demoHome);
    if (home != root && Paths::isInside(shown, home, true))
        hideAbove(home);
    return folders;
}

void AddressBar::setupViews()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);

    m_back = makeBarButton(QStringLiteral("arrow.left"), CommandKeys::helpText(QStringLiteral("Zurück"), CommandKeys::back()),
                           this);
    m_forward = makeBarButton(QStringLiteral("arrow.right"),
                              CommandKeys::helpText(QStringLiteral("Vorwärts"), CommandKeys::forward()), this);
    m_up = makeBarButton(QStringLiteral("arrow.up"),
                         CommandKeys::helpText(QStringLiteral("Übergeordneter Ordner"), CommandKeys::up()), this);
    m_reload = makeBarButton(QStringLiteral("arrow.clockwise"),
                             CommandKeys::helpText(QStringLiteral("Aktualisieren"), CommandKeys::reload()), this);
    m_back->setObjectName(QStringLiteral("back"));
    m_forward->setObjectName(QStringLiteral("forward"));
    m_up->setObjectName(QStringLiteral("up"));
    m_reload->setObjectName(QStringLiteral("reload"));
    for (QToolButton* button : {m_back, m_forward, m_up, m_reload})
        row->addWidget(button);

    // Path area: breadcrumbs, or the path field while editing.
    auto* pathFrame = new FieldFrame(this);
    m_pathFrame = pathFrame;
    auto* pathLayout = new QHBoxLayout(pathFrame);
    pathLayout->setContentsMargins(4, 1, 4, 1);
    m_pathStack = new QStackedWidget(pathFrame);
    pathLayout->addWidget(m_pathStack);

    m_crumbScroll = new QScrollArea(m_pathStack);
    m_crumbScroll->setFrameShape(QFrame::NoFrame);
    m_crumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbScroll->setWidgetResizable(true);
    m_crumbScroll->viewport()->setAutoFillBackground(false);
    m_crumbScroll->viewport()->installEventFilter(this);
    m_crumbScroll->setToolTip(QStringLiteral("Klicken, um einen Pfad einzugeben"));
    // A long path shows its end, the folder the pane is in, whatever the width.
    connect(m_crumbScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, m_crumbScroll,
            [bar = m_crumbScroll->horizontalScrollBar()](int, int maximum) { bar->setValue(maximum); });
    auto* crumbRow = new CrumbRow;
    crumbRow->onBackgroundClick = [this] { beginEditing(); };
    crumbRow->setAutoFillBackground(false);
    m_crumbRow = crumbRow;
    m_crumbRow->setObjectName(QStringLiteral("crumbs"));
    m_crumbLayout = new QHBoxLayout(m_crumbRow);
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(0);
    m_crumbScroll->setWidget(m_crumbRow);
    m_pathStack->addWidget(m_crumbScroll);

    auto* pathField = new PathField;
    pathField->onClose = [this] { endEditing(); };
    m_pathField = pathField;
    m_pathField->setFrame(false);
    m_pathField->setPlaceholderText(QStringLiteral("Pfad"));
    m_pathStack->addWidget(m_pathField);
    row->addWidget(pathFrame, 1);

    // Search field.
    auto* searchFrame = new FieldFrame(this);
    searchFrame->setFixedWidth(kSearchWidth);
    m_searchFrame = searchFrame;
    auto* searchLayout = new QHBoxLayout(searchFrame);
    searchLayout->setContentsMargins(6, 1, 4, 1);
    searchLayout->setSpacing(4);
    auto* glass = new QLabel(searchFrame);
    glass->setPixmap(SymbolIcons::icon(QStringLiteral("magnifyingglass")).pixmap(QSize(14, 14), devicePixelRatioF()));
    searchLayout->addWidget(glass);
    auto* searchField = new SearchField;
    searchField->onEscape = [this] { m_model.setSearchText(QString()); };
    m_searchField = searchField;
    m_searchField->setParent(searchFrame);
    m_searchField->setFrame(false);
    searchLayout->addWidget(m_searchField, 1);
    m_searchSpinner = new BusySpinner(12, searchFrame);
    m_searchSpinner->setObjectName(QStringLiteral("searchSpinner"));
    searchLayout->addWidget(m_searchSpinner);
    m_clearSearch = new QToolButton(searchFrame);
    m_clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill")));
    m_clearSearch->setIconSize(QSize(14, 14));
    m_clearSearch->setFocusPolicy(Qt::NoFocus);
    m_clearSearch->setCursor(Qt::ArrowCursor);
    searchLayout->addWidget(m_clearSearch);
    row->addWidget(searchFrame);
}

void AddressBar::setupActions()
{
    connect(m_back, &QToolButton::clicked, this, [this] { m_model.goBack(); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_model.goForward(); });
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.goUp(); });
    connect(m_reload, &QToolButton::clicked, this, [this] { m_model.reload(); });
    connect(m_pathField, &QLineEdit::returnPressed, this, &AddressBar::handlePathReturn);
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSearchText(text); });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_model.setSearchText(QString()); });
}

void AddressBar::setupModel()
{
    connect(&m_model, &BrowserModel::currentChanged, this, [this] {
        rebuildCrumbs();
        updateSearchPrompt();
    });
    connect(&m_model, &BrowserModel::tagFilterChanged, this, &AddressBar::updateSearchPrompt);
    connect(&m_model, &BrowserModel::showsTrashChanged, this, &AddressBar::updateSearchPrompt); // its title
    connect(&m_model, &BrowserModel::canGoBackChanged, this, &AddressBar::updateHistoryButtons);
    connect(&m_model, &BrowserModel::canGoForwardChanged, this, &AddressBar::updateHistoryButtons);
    connect(&m_model, &BrowserModel::searchTextChanged, this, &AddressBar::updateSearchField);
    connect(&m_model, &BrowserModel::searchingChanged, this, &AddressBar::updateSearchField);
    rebuildCrumbs();
    updateHistoryButtons();
    updateSearchField();
    updateSearchPrompt();
}

void AddressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_searchFrame->setFixedWidth(std::clamp(width() * kSearchShare / 100, kNarrowSearchWidth, kSearchWidth));
}

bool AddressBar::eventFilter(QObject* watched, QEvent* event)
{
    // The crumbs are fitted to the width they finally get, which the layouts settle
    // after the bar's own resize (the search field's width changes with it); fitted
    // on the next pass, outside the layout that resizes them.
    if (watched == m_crumbScroll->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &AddressBar::fitCrumbs, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void AddressBar::fitCrumbs()
{
    // A path longer than the area shows its end, the folder the pane is in: leading
    // crumbs that do not fit in full give way to "…", and a last crumb wider than the
    // area is shortened. No crumb is ever cut at the edge.
    const int area = m_crumbScroll->viewport()->width();
    const int tail = area >= kNarrowPath ? kCrumbTail : kNarrowCrumbTail;
    m_crumbTail->changeSize(tail, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    const int ellipsis = m_crumbEllipsis->sizeHint().width();
    int budget = area - tail;
    int total = 0;
    for (const Crumb& crumb : std::as_const(m_crumbs))
        total += crumb.width();
    const bool all = total <= budget;
    // A last crumb that must be shortened shows its own "…"; else "…" stands for the
    // crumbs left out.
    const bool lastCut = !m_crumbs.isEmpty() && m_crumbs.constLast().width() + ellipsis > budget;
    const bool ellipsisShown = !all && !lastCut;
    if (ellipsisShown)
        budget -= ellipsis;
    int used = 0;
    bool fits = true;
    for (qsizetype i = m_crumbs.size() - 1; i >= 0; --i) {
        const Crumb& crumb = m_crumbs.at(i);
        const bool last = i == m_crumbs.size() - 1;
        fits = fits && (all || last || used + crumb.width() <= budget);
        crumb.button->setVisible(fits);
        if (crumb.chevron)
            crumb.chevron->setVisible(fits);
        crumb.button->setMaximumWidth(last ? std::max(0, budget) : QWIDGETSIZE_MAX);
        used += crumb.width();
    }
    m_crumbEllipsis->setVisible(ellipsisShown);
    m_crumbLayout->invalidate();
}

int AddressBar::Crumb::width() const
{
    return button->sizeHint().width() + (chevron ? chevron->sizeHint().width() : 0);
}

void AddressBar::rebuildCrumbs()
{
    const QString current = Paths::standardized(m_model.current());
    const QStringList folders = components(m_model.current());
    // The crumbs the paths share stay as they are (a step down or up changes one or two
    // at the end); only the rest are made anew. Each kept crumb gets or loses its chevron
    // as needed. Chevrons drawn in another colour or scale than now make all anew.
    const bool chevronsStay = !chevronStale();
    qsizetype kept = 0;
    int keptItems = 1; // the "…" comes first
    while (chevronsStay && kept < m_crumbs.size() && kept < folders.size()
           && static_cast<CrumbButton*>(m_crumbs.at(kept).button)->url() == folders.at(kept)) {
        Crumb& crumb = m_crumbs[kept];
        const bool wanted = folders.at(kept) != current;
        ++keptItems; // its button
        if (wanted && !crumb.chevron) {
            crumb.chevron = makeChevron();
            m_crumbLayout->insertWidget(keptItems, crumb.chevron);
        } else if (!wanted && crumb.chevron) {
            delete m_crumbLayout->takeAt(keptItems);
            discardCrumbWidget(crumb.chevron);
            crumb.chevron = nullptr;
        }
        if (crumb.chevron)
            ++keptItems;
        ++kept;
    }
    while (QLayoutItem* item = m_crumbLayout->takeAt(keptItems)) {
        if (QWidget* widget = item->widget())
            discardCrumbWidget(widget);
        delete item;
    }
    m_crumbs.resize(kept);
    if (!m_crumbEllipsis) {
        m_crumbEllipsis = new QLabel(QStringLiteral("…"), m_crumbRow);
        m_crumbEllipsis->setObjectName(QStringLiteral("crumbEllipsis"));
        m_crumbEllipsis->setContentsMargins(4, 0, 2, 0);
        m_crumbEllipsis->hide();
        m_crumbLayout->insertWidget(0, m_crumbEllipsis);
    }
    // A kept folder may have been renamed in the known folders' table (the Trash, iCloud
    // Drive): its title follows.
    for (const Crumb& crumb : std::as_const(m_crumbs)) {
        auto* button = static_cast<CrumbButton*>(crumb.button);
        const QString title = KnownFolders::title(button->url());
        if (button->text() != title)
            button->setText(title);
    }
    for (qsizetype i = kept; i < folders.size(); ++i) {
        const QString& folder = folders.at(i);
        auto* crumb = new CrumbButton(m_model, folder, m_crumbRow);
        crumb->setObjectName(QStringLiteral("crumb"));
        connect(crumb, &QAbstractButton::clicked, this, [this, folder] { m_model.navigate(folder, true); });
        m_crumbLayout->addWidget(crumb);
        m_crumbs.append({crumb, nullptr});
        if (folder == current)
            continue;
        QLabel* separator = makeChevron();
        m_crumbLayout->addWidget(separator);
        m_crumbs.last().chevron = separator;
    }
    m_crumbTail = new QSpacerItem(kCrumbTail, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_crumbLayout->addSpacerItem(m_crumbTail);
    m_crumbLayout->addStretch(1);
    fitCrumbs();
}

QLabel* AddressBar::makeChevron()
{
    auto* separator = new QLabel(m_crumbRow);
    separator->setObjectName(QStringLiteral("chevron"));
    const QPixmap& chevron = chevronPixmap();
    if (chevron.isNull()) {
        separator->setText(QStringLiteral("›"));
        separator->setFont(PaneStyle::captionFont(font()));
    } else {
        separator->setPixmap(chevron);
    }
    separator->setContentsMargins(1, 0, 1, 0);
    return separator;
}

void AddressBar::discardCrumbWidget(QWidget* widget)
{
    // A crumb may be the sender of the click that navigated here: it goes later.
    widget->hide();
    widget->setObjectName(QString());
    widget->deleteLater();
}

bool AddressBar::chevronStale() const
{
    return m_chevronColor != PaneStyle::secondaryText(palette()) || m_chevronRatio != devicePixelRatioF();
}

const QPixmap& AddressBar::chevronPixmap()
{
    // Drawn once for the colour and the screen's scale it is shown in.
    if (m_chevron.isNull() || chevronStale()) {
        m_chevronColor = PaneStyle::secondaryText(palette());
        m_chevronRatio = devicePixelRatioF();
        m_chevron = SymbolIcons::icon(QStringLiteral("chevron.right"), m_chevronColor)
                        .pixmap(QSize(10, 10), m_chevronRatio);
    }
    return m_chevron;
}

void AddressBar::updateHistoryButtons()
{
    m_back->setEnabled(m_model.canGoBack());
    m_forward->setEnabled(m_model.canGoForward());
}

void AddressBar::updateSearchField()
{
    if (m_searchField->text() != m_model.searchText())
        m_searchField->setText(m_model.searchText());
    m_searchSpinner->setVisible(m_model.searching());
    m_clearSearch->setVisible(!m_model.searchText().isEmpty());
}

void AddressBar::updateSearchPrompt()
{
    m_searchField->setPlaceholderText(QStringLiteral("„") + m_model.title() + QStringLiteral("“ durchsuchen"));
}

void AddressBar::setActivePane(bool active)
{
    m_activePane = active;
    static_cast<FieldFrame*>(m_pathFrame)->setMarked(active);
}

void AddressBar::beginEditing()
{
    m_pathField->setText(m_model.current());
    m_editing = true;
    m_pathStack->setCurrentWidget(m_pathField);
    m_pathField->setFocus(Qt::MouseFocusReason);
    m_pathField->selectAll();
}

void AddressBar::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_pathStack->setCurrentWidget(m_crumbScroll);
}

void AddressBar::handlePathReturn()
{
    // "~" stands for the real home folder of the logged-in user (also in the demo
    // edition); relative paths start at the program's working folder.
    const QString target = Paths::expandUser(m_pathField->text(), Paths::currentFolder(), Paths::home());
    endEditing();
    m_model.navigate(target, true);
}
