#include "mail/MailScanView.h"

#include "mail/MailHitRow.h"
#include "mail/MailScanner.h"
#include "platform/BusySpinner.h"
#include "platform/EmptyStateView.h"
#include "platform/FilePreview.h"
#include "platform/FileTree.h"
#include "platform/LinesLabel.h"
#include "platform/Opener.h"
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
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

MailScanView::FolderOpener& folderOpener()
{
    static MailScanView::FolderOpener opener;
    return opener;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

struct Period {
    const char* text;
    int days;
};
constexpr Period periods[] = {{"30 Tage", 30}, {"90 Tage", 90}, {"1 Jahr", 365}};

} // namespace

void MailScanView::setFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

MailScanView::MailScanView(QWidget* parent)
    : MailScanView(MailScanner::shared(), parent)
{
}

MailScanView::MailScanView(MailScanner& scanner, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
{
    build();
    connect(&m_scanner, &MailScanner::statusChanged, this, &MailScanView::updateStatus);
    connect(&m_scanner, &MailScanner::enabledChanged, this, &MailScanView::updateStatus);
    connect(&m_scanner, &MailScanner::runningChanged, this, &MailScanView::updateRunning);
    connect(&m_scanner, &MailScanner::daysChanged, this, &MailScanView::updateDays);
    connect(&m_scanner, &MailScanner::hitsChanged, this, &MailScanView::updateRows);
    connect(&m_scanner, &MailScanner::chosenChanged, this, &MailScanView::updateChosen);
    connect(&m_scanner, &MailScanner::previewsChanged, this, &MailScanView::updatePreviews);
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
        sheet->setData(QVariant::fromValue(static_cast<int>(area)));
        connect(sheet, &QAction::triggered, this, [this, area] { Opener::open(m_scanner.overview(area), this); });
        QAction* folder = m_menu->addAction(toText(area) + QStringLiteral(": Ordner öffnen"));
        connect(folder, &QAction::triggered, this, [this, area] {
            const QString path = m_scanner.folder(area);
            if (folderOpener())
                folderOpener()(path);
            else
                Opener::open(path, this);
        });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &MailScanView::updateOverviewItems);
    overview->setMenu(m_menu);
    header->addWidget(overview);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_body = new QStackedWidget(this);
    m_empty = new EmptyStateView(
        QStringLiteral("envelope.open"), QStringLiteral("Rechnungen & Zahlungsbelege aus E-Mails"),
        QStringLiteral("„Postfach prüfen“ sucht Mails mit PDF- oder Bild-Anhang, deren Betreff oder Absender zu "
                       "deinen Regeln passt (z. B. Rechnung, Zahlungsbestätigung, PayPal). Die Anhänge werden in "
                       "Rechnungen › Jahr bzw. Zahlungsbelege › Jahr abgelegt und in der Belege-Übersicht (CSV) "
                       "eingetragen."),
        m_body);
    m_body->addWidget(m_empty);

    auto* listPage = new QWidget(m_body);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* scroll = new QScrollArea(listPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(4, 4, 4, 4);
    m_list->setSpacing(0);
    m_list->addStretch();
    scroll->setWidget(rows);
    listColumn->addWidget(scroll, 1);
    listColumn->addWidget(divider(listPage));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(8); // the list's column has no spacing to hand down
    auto* all = new QPushButton(QStringLiteral("Alle"), listPage);
    connect(all, &QPushButton::clicked, this, [this] {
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

void MailScanView::updateDays()
{
    for (QAbstractButton* segment : m_period->buttons())
        segment->setChecked(m_period->id(segment) == m_scanner.days());
}

void MailScanView::updateRows()
{
    const QList<MailHit>& hits = m_scanner.hits();
    QSet<QUuid> listed;
    for (const MailHit& hit : hits)
        listed.insert(hit.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it.value()->hide();
        m_list->removeWidget(it.value());
        it = m_rows.erase(it);
    }
    for (qsizetype index = 0; index < hits.size(); ++index) {
        const MailHit& hit = hits.at(index);
        MailHitRow* row = m_rows.value(hit.id);
        if (!row) {
            row = new MailHitRow(m_scanner, hit, m_list->parentWidget());
            connect(row, &MailHitRow::previewRequested, this, [this](const QString& file) { setPreviewFile(file); });
            m_rows.insert(hit.id, row);
        } else {
            row->setHit(hit);
        }
        if (m_list->indexOf(row) != index) {
            m_list->removeWidget(row);
            m_list->insertWidget(static_cast<int>(index), row);
        }
    }
    m_body->setCurrentIndex(hits.isEmpty() ? 0 : 1);
    updateChosen();
}

void MailScanView::updateChosen()
{
    for (MailHitRow* row : std::as_const(m_rows))
        row->updateTick();
    const auto count = m_scanner.chosen().size();
    m_count->setText(QString::number(count) + QStringLiteral(" ausgewählt"));
    const bool usable = count > 0 && !m_scanner.running();
    m_hideChosen->setEnabled(usable);
    m_file->setEnabled(usable && !m_filingStarted);
}

void MailScanView::updatePreviews()
{
    for (MailHitRow* row : std::as_const(m_rows))
        row->updatePreviews();
}

void MailScanView::updateOverviewItems()
{
    for (QAction* item : m_menu->actions())
        if (item->data().isValid())
            item->setEnabled(FileTree::exists(m_scanner.overview(static_cast<MailArea>(item->data().toInt()))));
}

QList<MailHitRow*> MailScanView::rows() const
{
    QList<MailHitRow*> shown;
    for (int index = 0; index < m_list->count(); ++index)
        if (auto* row = qobject_cast<MailHitRow*>(m_list->itemAt(index)->widget()))
            shown.append(row);
    return shown;
}

bool MailScanView::showsList() const
{
    return m_body->currentIndex() == 1;
}

void MailScanView::setPreviewFile(const std::optional<QString>& file)
{
    if (file == m_previewFile)
        return;
    m_previewFile = file;
    if (m_sheet) {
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
    connect(open, &QPushButton::clicked, this, [this, path = *file] { Opener::open(path, this); });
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
