/*
 * Shows the mailbox choice as a one-line summary and lets the user change it in a sheet of cards.
 * Neither widget keeps the choice itself: a click goes to the MailScanner, and the scanner's
 * signals come back to redraw the row and the sheet. A changed list of mailboxes rebuilds the
 * sheet's cards, while a changed choice only updates ticks and counts. Loading runs behind a
 * future, and a counter of loads under way drives the spinner and the state line.
 */
#include "mail/MailBoxPicker.h"

#include "mail/MailScanner.h"
#include "platform/BusySpinner.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString loadingText = QStringLiteral("Lese Konten aus der Mail-Ablage …");
const QString noAccountsText =
    QStringLiteral("Keine Konten gefunden – ist ein Mail-Programm mit lokaler Ablage (Maildir, Thunderbird) eingerichtet?");

// Distinct accounts in the order they first appear, which is also the order of the cards. Boxes of
// accounts A, B, A give A, B.
QStringList accountsOf(const QList<MailBoxRef>& boxes)
{
    QStringList accounts;
    for (const MailBoxRef& box : boxes)
        if (!accounts.contains(box.account))
            accounts.append(box.account);
    return accounts;
}

// The dimmed colour is taken as a palette role, not as a fixed value, so the label follows a
// change of palette.
QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A card with a faint fill behind an account's mailboxes.
class AccountCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The text colour at 4 % opacity gives a faint contrast on a light palette as well as on a
        // dark one.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

// --- MailBoxPicker ---

MailBoxPicker::MailBoxPicker(MailScanner& scanner, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(secondary(QStringLiteral("Postfächer"), this));
    m_summary = new QLabel(this);
    row->addWidget(m_summary);
    auto* choose = new QPushButton(QStringLiteral("Postfächer wählen …"), this);
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &MailBoxPicker::openSheet);
    row->addWidget(choose);
    row->addStretch();
    // Run once by hand below, since the label would otherwise stay empty until the scanner's first
    // signal.
    const auto update = [this] { m_summary->setText(summary(m_scanner)); };
    connect(&m_scanner, &MailScanner::availableBoxesChanged, this, update);
    connect(&m_scanner, &MailScanner::selectedBoxesChanged, this, update);
    connect(&m_scanner, &MailScanner::extraFoldersChanged, this, update);
    update();
}

// Without a list of mailboxes only the stored choice can be described: its size, or the default
// text when there is none. With a list, the boxes the scanner counts as selected are counted, so a
// stored choice missing from the list does not show. Three selected boxes in one account and one
// in another, of three accounts, give "4 Ordner in 2 von 3 Konten".
QString MailBoxPicker::summary(const MailScanner& scanner)
{
    const QList<MailBoxRef>& boxes = scanner.availableBoxes();
    if (boxes.isEmpty())
        return scanner.selectedBoxes() ? QString::number(scanner.selectedBoxes()->size()) + QStringLiteral(" Ordner gewählt")
                                       : QStringLiteral("alle Posteingänge und Beleg-Ordner");
    qsizetype chosen = 0;
    QSet<QString> chosenAccounts;
    for (const MailBoxRef& box : boxes)
        if (scanner.isSelected(box)) {
            ++chosen;
            chosenAccounts.insert(box.account);
        }
    return QStringLiteral("%1 Ordner in %2 von %3 Konten")
        .arg(chosen)
        .arg(chosenAccounts.size())
        .arg(accountsOf(boxes).size());
}

QString MailBoxPicker::summaryText() const
{
    return m_summary->text();
}

// The returned future is not kept; the row learns of a new list through availableBoxesChanged.
void MailBoxPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_scanner.availableBoxes().isEmpty())
        m_scanner.loadMailboxes();
}

void MailBoxPicker::openSheet()
{
    // One sheet at a time: m_sheet is set from here until the dialog finishes.
    if (m_sheet)
        return;
    m_sheet = new MailBoxSheet(m_scanner, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the window ends in finished too, as accepting does. The deletion by WA_DeleteOnClose
    // is deferred, so the pointer is cleared before the dialog is gone.
    connect(m_sheet, &QDialog::finished, this, [this] { m_sheet = nullptr; });
    // open() returns at once, unlike exec(), so the load below starts with the sheet already
    // showing.
    m_sheet->open();
    m_sheet->loadIfEmpty();
}

// --- MailBoxSheet ---

MailBoxSheet::MailBoxSheet(MailScanner& scanner, QWidget* parent)
    : QDialog(parent)
    , m_scanner(scanner)
{
    setWindowTitle(QStringLiteral("Postfächer"));
    setFixedSize(620, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Welche Postfächer durchsuchen?"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    auto* explanation = secondary(QStringLiteral("Standard: alle Posteingänge und die Beleg-Ordner. Ordner wie Gesendet "
                                                 "oder Papierkorb brauchst du meist nicht."),
                                  this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the width left for the columns does not change when the cards
    // outgrow the sheet.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);
    // Spinner and text share one widget, so updateState can hide the whole line and its space.
    m_stateRow = new QWidget(content);
    auto* stateLine = new QHBoxLayout(m_stateRow);
    stateLine->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(14, m_stateRow);
    stateLine->addWidget(m_spinner);
    m_state = secondary({}, m_stateRow);
    m_state->setWordWrap(true);
    stateLine->addWidget(m_state, 1);
    inner->addWidget(m_stateRow);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(14);
    inner->addLayout(m_cards);
    inner->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    auto* reload = new QPushButton(QStringLiteral("Neu einlesen"), this);
    // A push button in a dialog is an auto-default one unless told otherwise; switched off here,
    // so Return stays with "Fertig".
    reload->setAutoDefault(false);
    connect(reload, &QPushButton::clicked, this, &MailBoxSheet::reload);
    bar->addWidget(reload);
    m_restore = new QPushButton(QStringLiteral("Standard wiederherstellen"), this);
    m_restore->setAutoDefault(false);
    // nullopt means no choice of one's own, which is the default; an empty set would be a choice
    // of nothing.
    connect(m_restore, &QPushButton::clicked, this, [this] { m_scanner.setSelectedBoxes(std::nullopt); });
    bar->addWidget(m_restore);
    bar->addStretch();
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    column->addLayout(bar);

    connect(&m_scanner, &MailScanner::availableBoxesChanged, this, &MailBoxSheet::rebuild);
    // Must not be rebuild: a click on a box changes the choice, and rebuilding would delete that
    // box while its clicked signal is still being handled.
    connect(&m_scanner, &MailScanner::selectedBoxesChanged, this, &MailBoxSheet::refresh);
    connect(&m_scanner, &MailScanner::extraFoldersChanged, this, &MailBoxSheet::refresh);
    // Has to come after the widgets above are made, since it ends in updateState, which uses the
    // state line, the spinner and the restore button.
    rebuild();
}

void MailBoxSheet::loadIfEmpty()
{
    if (m_scanner.availableBoxes().isEmpty())
        load();
}

void MailBoxSheet::reload()
{
    load();
}

// Loads are counted, not flagged, because "Neu einlesen" can be pressed while one is running. With
// two under way the first to end leaves m_loads at 1 and the spinner on; the second brings it to
// 0.
void MailBoxSheet::load()
{
    ++m_loads;
    updateState();
    Q_EMIT loadingChanged();
    // A child of the sheet, so closing the sheet during a load drops the callback with it. The
    // signal is connected before setFuture, so the end of a future that is already finished is not
    // missed.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Lowered before updateState, which reads loading().
        --m_loads;
        updateState();
        Q_EMIT loadingChanged();
    });
    watcher->setFuture(m_scanner.loadMailboxes());
}

// Loading comes first: while a list is being read, an empty one does not yet mean that there are
// no accounts.
QString MailBoxSheet::stateText() const
{
    if (loading())
        return loadingText;
    return m_scanner.availableBoxes().isEmpty() ? noAccountsText : QString();
}

// An empty state text hides the line; the no-accounts text shows without the spinner. The restore
// button is enabled only while a choice differs from "none stored".
void MailBoxSheet::updateState()
{
    m_state->setText(stateText());
    m_spinner->setVisible(loading());
    m_stateRow->setVisible(!stateText().isEmpty());
    m_restore->setEnabled(m_scanner.selectedBoxes().has_value());
}

// The two lists hold plain pointers to widgets inside the cards, so they are emptied before the
// cards are deleted.
void MailBoxSheet::rebuild()
{
    // Cards are few and small: built anew when the list changes.
    m_checks.clear();
    m_counts.clear();
    // takeAt hands over the layout item, and deleting an item does not delete its widget; both
    // have to go.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<MailBoxRef>& boxes = m_scanner.availableBoxes();
    for (const QString& account : accountsOf(boxes)) {
        QList<MailBoxRef> own;
        for (const MailBoxRef& box : boxes)
            if (box.account == account)
                own.append(box);
        auto* card = new AccountCard;
        card->setObjectName(account);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(6);
        auto* header = new QHBoxLayout;
        auto* person = new QLabel(card);
        person->setPixmap(SymbolIcons::icon(QStringLiteral("person.crop.circle.fill"), palette().color(QPalette::Highlight))
                              .pixmap(16, 16));
        header->addWidget(person);
        // Names that are no UTF-8 show the replacement mark where a byte does not read.
        auto* name = new QLabel(Paths::display(account), card);
        QFont semibold = name->font();
        semibold.setWeight(QFont::DemiBold);
        name->setFont(semibold);
        header->addWidget(name);
        auto* count = secondary({}, card);
        count->setObjectName(QStringLiteral("count"));
        // The label is kept with its account's boxes, so refresh can count again without searching
        // the list.
        m_counts.append({own, count});
        header->addWidget(count);
        header->addStretch();
        for (const bool on : {true, false}) {
            auto* link = new QPushButton(on ? QStringLiteral("Alle") : QStringLiteral("Keine"), card);
            link->setFlat(true);
            link->setAutoDefault(false);
            link->setCursor(Qt::PointingHandCursor);
            QPalette linkPalette = link->palette();
            linkPalette.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
            link->setPalette(linkPalette);
            // The boxes are captured by value, as the button outlives this pass of the loop. They
            // go one by one through the same call as a single tick.
            connect(link, &QPushButton::clicked, this, [this, own, on] {
                for (const MailBoxRef& box : own)
                    m_scanner.setSelected(box, on);
            });
            header->addWidget(link);
        }
        column->addLayout(header);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(24, 0, 0, 0);
        grid->setVerticalSpacing(6);
        // Columns of at least 160 px in the sheet's 620 px less margins and the card.
        constexpr int columns = 3;
        // Three cells take 510 px. The sheet's 620 less 40 of margins, 20 of the card and 24 of
        // indent leaves 536, so 26 px remain for the scroll bar and the gaps between columns.
        constexpr int cellWidth = 170;
        for (qsizetype index = 0; index < own.size(); ++index) {
            const MailBoxRef& box = own.at(index);
            auto* check = new QCheckBox(card);
            check->setMinimumWidth(160);
            check->setMaximumWidth(cellWidth);
            // A name longer than its column is cut to one line with "…" (whole in the tooltip).
            const int textRoom = cellWidth - check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check)
                - check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) - 4;
            // With an indicator of 16 px and a spacing of 6, for example, 170 - 16 - 6 - 4 leaves
            // 144 px for the text. An inbox shows a fixed word here and its own name in the
            // tooltip.
            check->setText(check->fontMetrics().elidedText(
                box.isInbox() ? QStringLiteral("Posteingang") : Paths::display(box.name), Qt::ElideRight, textRoom));
            check->setToolTip(Paths::display(box.name));
            m_checks.append({box, check});
            // clicked, not toggled: setChecked in refresh also emits toggled, which would write
            // the shown state back to the scanner.
            connect(check, &QCheckBox::clicked, this, [this, box](bool on) { m_scanner.setSelected(box, on); });
            // Filled row by row: index 4 lands in row 1, column 1.
            grid->addWidget(check, static_cast<int>(index / columns), static_cast<int>(index % columns),
                            Qt::AlignLeft);
        }
        column->addLayout(grid);
        m_cards->addWidget(card);
    }
    // The new boxes are unticked and the counts empty until this call.
    refresh();
}

// Ticks and counts are both asked of the scanner, not read from the check boxes, so a change made
// elsewhere shows as well.
void MailBoxSheet::refresh()
{
    for (const auto& [box, check] : std::as_const(m_checks))
        check->setChecked(m_scanner.isSelected(box));
    for (const auto& [own, count] : std::as_const(m_counts)) {
        const auto ticked =
            std::ranges::count_if(own, [this](const MailBoxRef& box) { return m_scanner.isSelected(box); });
        count->setText(QStringLiteral("%1 von %2").arg(ticked).arg(own.size()));
    }
    updateState();
}
