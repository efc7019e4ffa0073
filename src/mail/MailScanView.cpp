/*
 * Shows the receipts a mail scan has found and lets the user choose, hide, file and preview them.
 * A press calls a scanner method, the scanner's signal comes back, and the connected update method
 * redraws from the scanner's data. A scroll area of its own gives widgets only to the rows near
 * the visible part and hands them on to other hits. The view itself keeps just the state of its
 * controls: the open preview, a filing under way and the last looks at overview files, whose late
 * answers are dropped once the path has changed.
 */
#include "mail/MailScanView.h"

#include "mail/MailHitRow.h"
#include "mail/MailScanner.h"
#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/BusySpinner.h"
#include "platform/EmptyStateView.h"
#include "platform/FilePreview.h"
#include "platform/FileTree.h"
#include "platform/LinesLabel.h"
#include "platform/OpenNotice.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// One segment of the period choice. The length in days is also the button's id in the group, so a
// click hands the scanner its value directly.
struct Period {
    const char* text;
    int days;
};
constexpr Period periods[] = {{"30 Tage", 30}, {"90 Tage", 90}, {"1 Jahr", 365}};

} // namespace

// The list of found receipts: only the rows that can be seen are widgets. Every row
// has the same height, so the scroll range follows from the count alone, and a list
// of thousands of receipts lays out a screenful of rows. Rows that scroll out of
// sight are kept for the hits that scroll in.
class MailHitList final : public QAbstractScrollArea {
public:
    // The scanner is held by reference and must outlive the list. made runs once for each widget
    // created, not for each hit shown, so connections made in it are not doubled when a row is
    // reused.
    MailHitList(MailScanner& scanner, std::function<void(MailHitRow*)> made, QWidget* parent)
        : QAbstractScrollArea(parent)
        , m_scanner(scanner)
        , m_made(std::move(made))
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    }

    // The hits changed: the rows in sight follow.
    void update(const QList<MailHit>& hits)
    {
        // Hits and index must both be new before ranges() runs: a shorter list can clamp the
        // scroll value, which emits valueChanged and so calls place() from within ranges(). The
        // explicit place() covers a value that stays the same.
        m_hits = hits;
        m_index.clear();
        m_index.reserve(m_hits.size());
        for (qsizetype i = 0; i < m_hits.size(); ++i)
            m_index.insert(m_hits.at(i).id, i);
        ranges();
        place();
    }

    // The row of a hit, brought into sight first; nothing for a hit not listed.
    MailHitRow* row(const QUuid& id)
    {
        const auto at = m_index.constFind(id);
        if (at == m_index.cend())
            return nullptr;
        // Index 3 at a row height of 50 scrolls to 150. The bar clamps a value past its end, and
        // if that leaves the value unchanged no signal comes, so place() is called here as well. A
        // hit that already has a widget, even a partly covered one, causes no scrolling.
        if (!m_rows.contains(id)) {
            verticalScrollBar()->setValue(int(*at * rowHeight()));
            place();
        }
        return m_rows.value(id);
    }

    // The rows in sight, in list order.
    QList<MailHitRow*> rows() const
    {
        // The hash has no order of its own, so the rows are sorted by their index in the list.
        QList<std::pair<qsizetype, MailHitRow*>> shown;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            shown.append({m_index.value(it.key()), it.value()});
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<MailHitRow*> list;
        for (const auto& entry : shown)
            list.append(entry.second);
        return list;
    }

    const QHash<QUuid, MailHitRow*>& shownRows() const { return m_rows; }

protected:
    // A new size changes the scroll range, the number of rows that fit and their width. The range
    // comes first, because place() works from the scroll value it leaves.
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        ranges();
        place();
    }

private:
    // Measured once on a probe row that is not shown, then kept; 0 stands for not measured yet.
    int rowHeight()
    {
        if (m_rowHeight == 0) {
            MailHit probe;
            probe.subject = QStringLiteral("Probe");
            MailHitRow row(m_scanner, probe);
            row.updatePreviews();
            m_rowHeight = std::max(row.sizeHint().height(), row.minimumSizeHint().height());
        }
        return m_rowHeight;
    }

    // Scroll range in pixels: ten hits at a row height of 50 make 500 plus 8 for the margins, and
    // a viewport 300 high leaves 208 to scroll. A list that fits gives 0. The total is built in 64
    // bits, so that a long list does not overflow before the subtraction.
    void ranges()
    {
        const qint64 total = qint64(m_hits.size()) * rowHeight() + 2 * margin;
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, int(std::max<qint64>(0, total - viewport()->height())));
        bar->setPageStep(viewport()->height());
        bar->setSingleStep(rowHeight() / 3);
    }

    // Gives the hits in sight their widgets and positions. With a row height of 50, a scroll value
    // of 120 and a viewport 300 high, first is 116 / 50 = 2 and last is 420 / 50 + 1 = 9, so rows
    // 2 to 8 are placed. Row 2 starts at 4 + 100 - 120 = -16, cut by the upper edge.
    void place()
    {
        const int height = rowHeight();
        const int top = verticalScrollBar()->value();
        const qsizetype first = std::max<qsizetype>(0, (top - margin) / height);
        // Before the list is shown its height is not known yet: a screenful of rows.
        const int seen = isVisible() ? viewport()->height() : 10 * height;
        const qsizetype last = std::min<qsizetype>(m_hits.size(), (top + seen) / height + 1);
        // Rows of hits out of sight go back to the spare ones.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            // A hit that has left the list gets -1, which lies below first, so its row is put
            // aside like one scrolled out. This loop runs before the placing, so that freed
            // widgets can be taken at once. erase() returns the next position, hence no step
            // forward in that case.
            const qsizetype index = m_index.value(it.key(), -1);
            if (index >= first && index < last) {
                ++it;
                continue;
            }
            it.value()->hide();
            m_spare.append(it.value());
            it = m_rows.erase(it);
        }
        const int width = viewport()->width() - 2 * margin;
        for (qsizetype index = first; index < last; ++index) {
            const MailHit& hit = m_hits.at(index);
            MailHitRow* row = m_rows.value(hit.id);
            if (!row) {
                // A new widget is made only when no spare one is left, so their number grows no
                // further than the most rows placed at one time.
                if (!m_spare.isEmpty()) {
                    row = m_spare.takeLast();
                } else {
                    row = new MailHitRow(m_scanner, hit, viewport());
                    m_made(row);
                }
                m_rows.insert(hit.id, row);
            }
            // Done for kept rows too: a reused widget still holds its former hit, and a kept one
            // may have a hit whose area or folder changed. Ticks and previews are refreshed here
            // because the view's own updates reach only rows that have a widget at that moment.
            row->setHit(hit);
            row->updateTick();
            row->updatePreviews();
            row->setGeometry(margin, int(margin + index * height - top), width, height);
            row->show();
        }
    }

    static constexpr int margin = 4;
    MailScanner& m_scanner;
    std::function<void(MailHitRow*)> m_made;
    QList<MailHit> m_hits;
    // Position of each id in m_hits; both must change together.
    QHash<QUuid, qsizetype> m_index;
    // Outside place() a row widget is either here or in m_spare. Both kinds are children of the
    // viewport, which deletes them in the end.
    QHash<QUuid, MailHitRow*> m_rows;
    QList<MailHitRow*> m_spare;
    int m_rowHeight = 0;
};

MailScanView::MailScanView(QWidget* parent)
    : MailScanView(MailScanner::shared(), parent)
{
}

MailScanView::MailScanView(MailScanner& scanner, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
{
    // The widgets must exist before any update method runs, as these use them unchecked. The calls
    // at the end bring in the state the scanner already has; the empty text needs none, since
    // build() sets it.
    build();
    connect(&m_scanner, &MailScanner::statusChanged, this, &MailScanView::updateStatus);
    connect(&m_scanner, &MailScanner::enabledChanged, this, &MailScanView::updateStatus);
    // A mail store set up meanwhile is found when the search is switched or a scan ends.
    connect(&m_scanner, &MailScanner::enabledChanged, this, &MailScanView::updateEmptyText);
    connect(&m_scanner, &MailScanner::runningChanged, this, &MailScanView::updateEmptyText);
    connect(&m_scanner, &MailScanner::runningChanged, this, &MailScanView::updateRunning);
    connect(&m_scanner, &MailScanner::daysChanged, this, &MailScanView::updateDays);
    connect(&m_scanner, &MailScanner::hitsChanged, this, &MailScanView::updateRows);
    connect(&m_scanner, &MailScanner::chosenChanged, this, &MailScanView::updateChosen);
    connect(&m_scanner, &MailScanner::previewsChanged, this, &MailScanView::updatePreviews);
    // The hits stay the same when a target path changes, but the rows in sight get theirs set
    // again.
    connect(&m_scanner, &MailScanner::privatePathChanged, this, &MailScanView::updateRows);
    connect(&m_scanner, &MailScanner::businessPathChanged, this, &MailScanView::updateRows);
    updateStatus();
    updateDays();
    updateRows();
    updateRunning();
}

MailScanView::~MailScanView() = default;

void MailScanView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(10);
    auto* periodLabel = new QLabel(QStringLiteral("Zeitraum"), this);
    periodLabel->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(periodLabel);
    auto* segments = new QWidget(this);
    segments->setFixedWidth(220);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_period = new QButtonGroup(this);
    // Not exclusive, so that a stored period of another length shows no segment.
    m_period->setExclusive(false);
    for (const Period& period : periods) {
        auto* segment = new QToolButton(segments);
        segment->setText(QString::fromUtf8(period.text));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segmentRow->addWidget(segment);
        m_period->addButton(segment, period.days);
    }
    // Without exclusivity a click only toggles its own segment: with 30 checked, a click on 90
    // leaves both checked, and a second click on 90 unchecks it. updateDays() puts all segments
    // right from the scanner's value.
    connect(m_period, &QButtonGroup::idClicked, this, [this](int days) {
        m_scanner.setDays(days);
        updateDays(); // also when the value was the stored one
    });
    header->addWidget(segments);
    m_spinner = new BusySpinner(14, this);
    header->addWidget(m_spinner);
    m_status = new LinesLabel(2, this);
    TextStyles::apply(m_status, TextStyle::callout, TextTone::secondary);
    header->addWidget(m_status, 1, Qt::AlignVCenter);
    auto* overview = new QPushButton(SymbolIcons::icon(QStringLiteral("tablecells")), QStringLiteral("Übersicht"), this);
    overview->setAutoDefault(false);
    overview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(overview);
    for (MailArea area : allMailAreas) {
        QAction* sheet = m_menu->addAction(toText(area) + QStringLiteral(": Übersicht öffnen"));
        // Only the overview entries carry an area as data. The methods that update the menu skip
        // entries without it, so the folder entries stay enabled.
        sheet->setData(QVariant::fromValue(static_cast<int>(area)));
        connect(sheet, &QAction::triggered, this, [this, area] { OpenNotice::open(m_scanner.overview(area), this); });
        QAction* folder = m_menu->addAction(toText(area) + QStringLiteral(": Ordner öffnen"));
        connect(folder, &QAction::triggered, this, [this, area] { showAreaFolder(area); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &MailScanView::updateOverviewItems);
    overview->setMenu(m_menu);
    header->addWidget(overview);
    column->addLayout(header);
    column->addWidget(divider(this));

    // The order of the pages matters: updateRows() and showsList() rely on index 0 for the empty
    // state and 1 for the list.
    m_body = new QStackedWidget(this);
    m_empty = new EmptyStateView(QStringLiteral("envelope.open"), emptyTitle(), emptyText(), m_body);
    m_body->addWidget(m_empty);

    auto* listPage = new QWidget(m_body);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_list = new MailHitList(
        m_scanner,
        [this](MailHitRow* row) {
            connect(row, &MailHitRow::previewRequested, this, [this](const QString& file) { setPreviewFile(file); });
        },
        listPage);
    listColumn->addWidget(m_list, 1);
    listColumn->addWidget(divider(listPage));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(8); // the list's column has no spacing to hand down
    auto* all = new QPushButton(QStringLiteral("Alle"), listPage);
    connect(all, &QPushButton::clicked, this, [this] {
        // Takes all hits of the scanner, also those that have no widget at the moment.
        QSet<QUuid> ids;
        for (const MailHit& hit : m_scanner.hits())
            ids.insert(hit.id);
        m_scanner.setChosen(ids);
    });
    auto* none = new QPushButton(QStringLiteral("Keine"), listPage);
    connect(none, &QPushButton::clicked, this, [this] { m_scanner.setChosen({}); });
    bar->addWidget(all);
    bar->addWidget(none);
    bar->addStretch();
    m_count = new QLabel(listPage);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    bar->addWidget(m_count);
    m_hideChosen = new QPushButton(QStringLiteral("Ausgewählte ausblenden"), listPage);
    m_hideChosen->setToolTip(QStringLiteral("Nicht ablegen und nicht mehr anzeigen"));
    connect(m_hideChosen, &QPushButton::clicked, this, [this] { m_scanner.hide(m_scanner.chosen()); });
    bar->addWidget(m_hideChosen);
    m_file = new QPushButton(QStringLiteral("Ausgewählte Belege ablegen"), listPage);
    m_file->setDefault(true);
    connect(m_file, &QPushButton::clicked, this, [this] {
        // Off at the press; the scanner leaves out ids a running filing holds, so a
        // press that slips through files nothing twice.
        m_filingStarted = true;
        updateChosen();
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture(), so that a filing that has already finished is reported
        // too. The watcher serves one press and uses deleteLater(), as it is still emitting its
        // own signal here.
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
            watcher->deleteLater();
            m_filingStarted = false;
            updateChosen();
        });
        watcher->setFuture(m_scanner.save(m_scanner.chosen()));
    });
    bar->addWidget(m_file);
    listColumn->addLayout(bar);
    m_body->addWidget(listPage);
    column->addWidget(m_body, 1);
}

QString MailScanView::emptyTitle()
{
    return QStringLiteral("Rechnungen & Zahlungsbelege aus E-Mails");
}

QString MailScanView::emptyText() const
{
    const QString purpose =
        QStringLiteral("„Postfach prüfen“ sucht Mails mit PDF- oder Bild-Anhang, deren Betreff oder Absender zu "
                       "deinen Regeln passt (z. B. Rechnung, Zahlungsbestätigung, PayPal). Die Anhänge werden in "
                       "Rechnungen › Jahr bzw. Zahlungsbelege › Jahr abgelegt und in der Belege-Übersicht (CSV) "
                       "eingetragen.");
    // Without a mail store, or with the search switched off, the button is greyed out:
    // the screen says why first.
    const QString why = m_scanner.whyNoCheck();
    return why.isEmpty() ? purpose : why + QStringLiteral("\n\n") + purpose;
}

void MailScanView::updateEmptyText()
{
    m_empty->setContent(QStringLiteral("envelope.open"), emptyTitle(), emptyText());
}

// A status from the scanner wins. Without one the switch decides the text, which is why
// updateStatus() follows enabledChanged as well as statusChanged.
QString MailScanView::statusText() const
{
    if (!m_scanner.status().isEmpty())
        return m_scanner.status();
    return m_scanner.enabled()
               ? QStringLiteral("Liest die Mail-Ablage deiner Mail-Programme auf diesem Rechner – keine Passwörter nötig.")
               : QStringLiteral("Belege-Suche ist ausgeschaltet (Regeln und Ablage).");
}

void MailScanView::updateStatus()
{
    m_status->setText(statusText());
}

void MailScanView::updateRunning()
{
    m_spinner->setVisible(m_scanner.running());
    updateChosen();
}

// setChecked() does not emit idClicked, so this does not lead back to setDays().
void MailScanView::updateDays()
{
    for (QAbstractButton* segment : m_period->buttons())
        segment->setChecked(m_period->id(segment) == m_scanner.days());
}

// The list is filled before its page comes to the front. While it is hidden, place() reckons with
// ten row heights: from the top, that is up to eleven rows.
void MailScanView::updateRows()
{
    const QList<MailHit>& hits = m_scanner.hits();
    m_list->update(hits);
    m_body->setCurrentIndex(hits.isEmpty() ? 0 : 1);
    updateChosen();
}

// Both buttons need at least one chosen id and a scanner that is not running. Filing is also held
// back by m_filingStarted, from the press until the future of save() finishes. Rows without a
// widget get their tick from place() when they scroll in.
void MailScanView::updateChosen()
{
    for (MailHitRow* row : m_list->shownRows())
        row->updateTick();
    const auto count = m_scanner.chosen().size();
    m_count->setText(QString::number(count) + QStringLiteral(" ausgewählt"));
    const bool usable = count > 0 && !m_scanner.running();
    m_hideChosen->setEnabled(usable);
    m_file->setEnabled(usable && !m_filingStarted);
}

void MailScanView::updatePreviews()
{
    for (MailHitRow* row : m_list->shownRows())
        row->updatePreviews();
}

// Runs each time the menu opens, since the files can come and go. A path on a volume that does not
// hang is checked right here, and its record is erased so that a late answer from a worker finds
// nothing to change. Otherwise a file not looked at yet counts as absent.
void MailScanView::updateOverviewItems()
{
    for (QAction* item : m_menu->actions()) {
        if (!item->data().isValid())
            continue;
        const auto area = static_cast<MailArea>(item->data().toInt());
        const QString overview = m_scanner.overview(area);
        if (!Volumes::mayHang(overview)) {
            m_overviewLooks.erase(area);
            showOverviewItem(item, area, FileTree::exists(overview), false);
            continue;
        }
        // A share, a FUSE mount or a stick may not answer: the file is looked at on a
        // worker, and until it answers the item shows what was known and says that the
        // folder waits. Openings meanwhile fold into one more look.
        OverviewLook& look = m_overviewLooks[area];
        // The run state is replaced along with the path: the answer for the old path is dropped
        // before finish() is reached, so the old state would count as running for good and hold
        // back the look at the new path.
        if (look.path != overview)
            look = OverviewLook{overview, std::nullopt, {}};
        showOverviewItem(item, area, look.exists.value_or(false), true);
        lookAtOverview(area);
    }
}

// While a look is under way start() refuses, and finish() later asks for one more. The worker gets
// a copy of the path, because the record can be replaced or erased meanwhile; the same copy
// returns with the answer for comparison.
void MailScanView::lookAtOverview(MailArea area)
{
    OverviewLook& look = m_overviewLooks[area];
    if (!look.runs.start())
        return;
    Background::run(
        this, [path = look.path] { return FileTree::exists(path); },
        [this, area, path = look.path](bool exists) { overviewLookedAt(area, path, exists); },
        Background::volumePool());
}

// Takes the worker's answer. If the menu was opened again during the look, finish() returns true:
// the item shows the new result but keeps its waiting note, and another look starts. Once a look
// ends with no opening in between, the note goes.
void MailScanView::overviewLookedAt(MailArea area, const QString& path, bool exists)
{
    const auto look = m_overviewLooks.find(area);
    // The area's folder changed meanwhile, or it no longer lies on such a volume.
    if (look == m_overviewLooks.end() || look->second.path != path)
        return;
    look->second.exists = exists;
    const bool again = look->second.runs.finish();
    for (QAction* item : m_menu->actions()) {
        if (item->data().isValid() && static_cast<MailArea>(item->data().toInt()) == area)
            showOverviewItem(item, area, exists, again);
    }
    if (again)
        lookAtOverview(area);
}

// The last known state decides whether the item can be chosen, even while the waiting note is
// shown.
void MailScanView::showOverviewItem(QAction* item, MailArea area, bool exists, bool waiting)
{
    const QString text = toText(area) + QStringLiteral(": Übersicht öffnen");
    item->setText(waiting ? text + QStringLiteral(" (") + PaneWait::text() + u')' : text);
    item->setEnabled(exists);
}

// Two answers decide. A folder is opened; something else at the path, with isFolder false and
// exists true, is reported as not being a folder; nothing there gives the note that it is made
// later. The direct way and the worker both end in show.
void MailScanView::showAreaFolder(MailArea area)
{
    // The area folder is made by the first filing into it; until then there is nothing
    // to show, and the screen says so. One on a share is looked at on a worker.
    const QString folder = m_scanner.folder(area);
    const auto show = [this, folder](bool isFolder, bool exists) {
        if (isFolder) {
            Opener::showFolder(folder);
            return;
        }
        const QString name = QStringLiteral("„") + Paths::display(folder) + QStringLiteral("“");
        // open() returns at once instead of blocking, so the box lives on the heap and deletes
        // itself when closed.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Hinweis"),
                                    exists ? QString(name + QStringLiteral(" ist kein Ordner."))
                                           : QString(QStringLiteral("Den Ordner ") + name
                                                     + QStringLiteral(" gibt es noch nicht. Er wird angelegt, sobald "
                                                                      "der erste Beleg dorthin abgelegt wird.")),
                                    QMessageBox::Ok, this);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box->setEscapeButton(QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    };
    const auto look = [folder] { return std::pair(FileTree::isFolder(folder), FileTree::exists(folder)); };
    if (!Volumes::mayHang(folder)) {
        const auto [isFolder, exists] = look();
        show(isFolder, exists);
        return;
    }
    Background::run(
        this, look, [show](std::pair<bool, bool> seen) { show(seen.first, seen.second); }, Background::volumePool());
}

QList<MailHitRow*> MailScanView::rows() const
{
    return m_list->rows();
}

MailHitRow* MailScanView::row(const QUuid& id) const
{
    return m_list->row(id);
}

bool MailScanView::showsList() const
{
    return m_body->currentIndex() == 1;
}

// Opens, replaces or, with no file, closes the sheet. The same file again changes nothing. A sheet
// closed by the user comes back here through finished, which resets m_previewFile, so the same
// attachment can be opened again.
void MailScanView::setPreviewFile(const std::optional<QString>& file)
{
    if (file == m_previewFile)
        return;
    m_previewFile = file;
    if (m_sheet) {
        // Cut off first, so that a late finished from the old sheet cannot clear the file of the
        // new one. deleteLater() is needed because this call may come from the sheet's own
        // finished signal.
        m_sheet->disconnect(this);
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (!file)
        return;
    m_sheet = new QDialog(this);
    const QString name = QFileInfo(*file).fileName();
    m_sheet->setWindowTitle(name);
    m_sheet->setMinimumSize(760, 600);
    m_sheet->resize(900, 900);
    auto* column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(name, m_sheet);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch();
    auto* open = new QPushButton(QStringLiteral("Im Standardprogramm öffnen"), m_sheet);
    open->setAutoDefault(false);
    // The path is captured by value, as the reference passed in may be gone by the time of the
    // click.
    connect(open, &QPushButton::clicked, this, [this, path = *file] { OpenNotice::open(path, this); });
    header->addWidget(open);
    auto* done = new QPushButton(QStringLiteral("Fertig"), m_sheet);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, m_sheet, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(FilePreview::make(*file, m_sheet), 1);
    connect(m_sheet, &QDialog::finished, this, [this] { setPreviewFile(std::nullopt); });
    m_sheet->open();
}
