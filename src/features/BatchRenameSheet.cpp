#include "features/BatchRenameSheet.h"

#include "core/PaneWait.h"
#include "features/BatchRenameRun.h"
#include "platform/Background.h"
#include "platform/BusySpinner.h"
#include "platform/CountText.h"
#include "platform/ImageMetadata.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kGreen(0x28, 0xA7, 0x45);
const QColor kRed(0xD7, 0x2C, 0x20);

enum Column { oldName, arrow, newName, ColumnCount };

void colour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

BatchRenameSheet::BatchRenameSheet(const QStringList& urls, std::function<void()> onDone, QWidget* parent)
    : QDialog(parent)
    , m_planner(urls)
    , m_onDone(std::move(onDone))
{
    // The new names are looked for in the items' folders: they decide, not the items
    // (a thousand items share a few folders).
    QStringList folders;
    for (const QString& url : urls) {
        if (const QString folder = Paths::parent(url); !folders.contains(folder))
            folders.append(folder);
    }
    m_mayHang = PaneWait::mayHang(folders);
    setupViews();
    settle();
    refresh();
    // What the user types at once is the first field's: the name.
    focusFirstField();
}

QThreadPool& BatchRenameSheet::workPool() const
{
    return m_mayHang ? Background::volumePool() : Background::pool();
}

BatchRenameSheet::~BatchRenameSheet()
{
    // The dates are of no use once the sheet is gone, and a batch under way stops
    // before its next step: the sheet gone is the sheet left.
    m_closed->store(true);
    if (m_run)
        m_run->stop();
}

void BatchRenameSheet::setupViews()
{
    setWindowTitle(QStringLiteral("Umbenennen"));
    setFixedWidth(720);
    setMinimumHeight(380);
    resize(720, 540);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_title = TextStyles::heading(QString(), TextStyle::title, QFont::Bold, this);
    m_title->setObjectName(QStringLiteral("title"));
    layout->addWidget(m_title);
    layout->addWidget(makeModeSwitch(), 0, Qt::AlignLeft);
    layout->addWidget(makeFields());
    layout->addWidget(TextStyles::heading(QStringLiteral("Vorschau"), TextStyle::headline, QFont::DemiBold, this));
    layout->addWidget(makePreview(), 1);
    m_message = TextStyles::label(QString(), TextStyle::callout, this, TextTone::primary, true);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colour(m_message, kRed);
    layout->addWidget(m_message);
    layout->addWidget(makeControls());
}

QWidget* BatchRenameSheet::makeModeSwitch()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_modes = new QButtonGroup(box);
    for (const Mode mode : BatchRename::allModes()) {
        auto* segment = new QPushButton(BatchRename::text(mode), box);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setChecked(mode == m_planner.fields.mode);
        m_modes->addButton(segment, int(mode));
        row->addWidget(segment);
    }
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
    return box;
}

QLineEdit* BatchRenameSheet::field(const QString& objectName, const QString& placeholder,
                                   QString BatchRename::Fields::*member)
{
    auto* edit = new QLineEdit(m_planner.fields.*member, this);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    connect(edit, &QLineEdit::textChanged, this, [this, member](const QString& text) {
        m_planner.fields.*member = text;
        refresh();
    });
    return edit;
}

QWidget* BatchRenameSheet::makeFields()
{
    m_fields = new QStackedWidget(this);
    const auto page = [this] {
        auto* widget = new QWidget(m_fields);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        m_fields->addWidget(widget);
        return row;
    };
    using Fields = BatchRename::Fields;

    // The pages follow the order of the modes.
    QHBoxLayout* number = page();
    number->addWidget(field(QStringLiteral("base"), QStringLiteral("Name, z. B. Achensee 2026"), &Fields::base), 1);
    QLineEdit* separator = field(QStringLiteral("separator"), QStringLiteral("Trenner"), &Fields::separator);
    separator->setFixedWidth(60);
    number->addWidget(separator);
    auto* start = new QSpinBox(this);
    start->setObjectName(QStringLiteral("startNumber"));
    start->setPrefix(QStringLiteral("ab "));
    start->setRange(0, 99999);
    start->setValue(m_planner.fields.startNumber);
    start->setFixedWidth(110);
    connect(start, &QSpinBox::valueChanged, this, [this](int value) {
        m_planner.fields.startNumber = value;
        refresh();
    });
    number->addWidget(start);
    auto* digitsBox = new QWidget(this);
    digitsBox->setFixedWidth(130);
    auto* digitsRow = new QHBoxLayout(digitsBox);
    digitsRow->setContentsMargins(0, 0, 0, 0);
    digitsRow->addWidget(new QLabel(QStringLiteral("Stellen"), digitsBox));
    auto* digits = new QComboBox(digitsBox);
    digits->setObjectName(QStringLiteral("digits"));
    for (int count = 1; count <= 4; ++count)
        digits->addItem(QString(count - 1, u'0') + u'1', count);
    digits->setCurrentIndex(digits->findData(m_planner.fields.digits));
    connect(digits, &QComboBox::currentIndexChanged, this, [this, digits](int index) {
        m_planner.fields.digits = digits->itemData(index).toInt();
        refresh();
    });
    digitsRow->addWidget(digits, 1);
    number->addWidget(digitsBox);

    QHBoxLayout* replace = page();
    replace->addWidget(field(QStringLiteral("find"), QStringLiteral("Suchen"), &Fields::find));
    replace->addWidget(field(QStringLiteral("replaceWith"), QStringLiteral("Ersetzen durch"), &Fields::replaceWith));

    QHBoxLayout* add = page();
    add->addWidget(field(QStringLiteral("prefix"), QStringLiteral("Vorne anfügen"), &Fields::prefix));
    add->addWidget(field(QStringLiteral("suffix"), QStringLiteral("Hinten anfügen (vor der Endung)"), &Fields::suffix));

    QHBoxLayout* date = page();
    QLabel* hint = TextStyles::label(QStringLiteral("Setzt das Aufnahmedatum (bei Fotos) bzw. das Erstelldatum vor den "
                                                    "Namen: „2026-09-14 IMG_1234.jpg“."),
                                     TextStyle::callout, this, TextTone::secondary, true);
    date->addWidget(hint);

    // Each page as tall as it needs, not as the tallest one.
    m_fields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return m_fields;
}

QWidget* BatchRenameSheet::makePreview()
{
    m_preview = new QTreeWidget(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setColumnCount(ColumnCount);
    m_preview->setHeaderHidden(true);
    m_preview->setRootIsDecorated(false);
    m_preview->setUniformRowHeights(true);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setTextElideMode(Qt::ElideMiddle);
    m_preview->setMinimumHeight(220);
    QHeaderView* header = m_preview->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(oldName, QHeaderView::Stretch);
    header->setSectionResizeMode(arrow, QHeaderView::Fixed);
    header->resizeSection(arrow, 28);
    header->setSectionResizeMode(newName, QHeaderView::Stretch);
    showItems();
    return m_preview;
}

void BatchRenameSheet::showItems()
{
    m_title->setText(CountText::number(urls().size()) + QStringLiteral(" Elemente umbenennen"));
    m_preview->clear();
    const QColor secondary = TextStyles::secondary(palette());
    const QIcon arrowIcon = SymbolIcons::icon(QStringLiteral("arrow.right"), secondary);
    // One row per item: once settled, the list of items never changes, only the new
    // names.
    for (const QString& url : urls()) {
        auto* row = new QTreeWidgetItem(m_preview);
        row->setText(oldName, Paths::display(Paths::fileName(url)));
        row->setForeground(oldName, secondary);
        row->setIcon(arrow, arrowIcon);
    }
}

QWidget* BatchRenameSheet::makeControls()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_count = TextStyles::label(QString(), TextStyle::body, box);
    m_count->setObjectName(QStringLiteral("count"));
    colour(m_count, kGreen);
    row->addWidget(m_count);
    m_undo = new QPushButton(QStringLiteral("Rückgängig"), box);
    m_undo->setAutoDefault(false);
    connect(m_undo, &QPushButton::clicked, this, &BatchRenameSheet::undo);
    row->addWidget(m_undo);
    row->addStretch(1);
    m_spinner = new BusySpinner(14, box);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_leave = new QPushButton(box);
    m_leave->setAutoDefault(false);
    connect(m_leave, &QPushButton::clicked, this, &BatchRenameSheet::leave);
    row->addWidget(m_leave);
    m_rename = new QPushButton(QStringLiteral("Umbenennen"), box);
    m_rename->setDefault(true);
    connect(m_rename, &QPushButton::clicked, this, &BatchRenameSheet::rename);
    row->addWidget(m_rename);
    return box;
}

void BatchRenameSheet::settle()
{
    // A batch that an earlier run left unfinished here is settled before anything is
    // planned, and the items are shown under the names they have now. The folders may
    // lie on a share that answers slowly or not at all: the window goes on meanwhile,
    // and nothing is renamed before the settling has ended.
    m_settling = true;
    Background::run(
        this, [urls = urls()] { return BatchRename::settled(urls); },
        [this](const QStringList& settled) {
            BatchRename planner(settled);
            planner.fields = m_planner.fields;
            m_planner = std::move(planner);
            m_settling = false;
            showItems();
            // The dates of the items under the names they have now.
            readDates();
            refresh();
            Q_EMIT itemsSettled();
        },
        workPool());
}

void BatchRenameSheet::readDates()
{
    Background::run(
        this,
        [urls = urls(), closed = m_closed] {
            // Exiv2's shared state is set up here, before the reads (loading the readers'
            // module on the first use, off the window's thread).
            ImageMetadata::setUp();
            return BatchRename::readDates(urls, [closed] { return closed->load(); });
        },
        [this](const QHash<QString, QDateTime>& dates) {
            m_planner.dates = dates;
            m_datesRead = true;
            refresh();
            Q_EMIT datesArrived();
        },
        workPool());
}

void BatchRenameSheet::setMode(Mode mode)
{
    m_planner.fields.mode = mode;
    if (QAbstractButton* segment = m_modes->button(int(mode)))
        segment->setChecked(true);
    m_fields->setCurrentIndex(int(BatchRename::allModes().indexOf(mode)));
    refresh();
    focusFirstField();
}

void BatchRenameSheet::focusFirstField()
{
    // The date rule has no field: the focus stays where it is.
    const auto fields = m_fields->currentWidget()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fields.isEmpty())
        fields.constFirst()->setFocus(Qt::OtherFocusReason);
}

QString BatchRenameSheet::message() const
{
    return m_message->text();
}

QStringList BatchRenameSheet::previewNames() const
{
    QStringList names;
    for (int row = 0; row < m_preview->topLevelItemCount(); ++row)
        names.append(m_preview->topLevelItem(row)->text(newName));
    return names;
}

void BatchRenameSheet::refresh()
{
    const QList<BatchRename::Planned> plan = m_planner.plan();
    QFont regular = m_preview->font();
    QFont changed = regular;
    changed.setWeight(QFont::DemiBold);
    for (int row = 0; row < plan.size(); ++row) {
        QTreeWidgetItem* item = m_preview->topLevelItem(row);
        const bool differs = plan.at(row).newName != Paths::fileName(plan.at(row).url);
        item->setText(newName, Paths::display(plan.at(row).newName));
        item->setFont(newName, differs ? changed : regular);
    }

    const bool editing = m_done.isEmpty();
    // The check tests the disk; after a batch its answer is not shown, and while the
    // folders are being settled the names there may still change.
    bool waiting = m_settling && m_mayHang;
    const std::optional<QString> problem = editing && !m_settling ? problemOf(plan, waiting) : std::nullopt;
    m_message->setText(m_error.value_or(problem.value_or(waiting ? PaneWait::text() : QString())));
    colour(m_message, m_error || problem ? kRed : TextStyles::secondary(palette()));
    m_message->setVisible(!m_message->text().isEmpty());
    m_count->setText(QString::number(m_done.size()) + QStringLiteral(" umbenannt."));
    m_count->setVisible(!editing);
    m_undo->setVisible(!editing);
    m_undo->setEnabled(!m_busy);
    m_leave->setText(editing ? QStringLiteral("Abbrechen") : QStringLiteral("Fertig"));
    m_rename->setEnabled(!m_busy && !m_settling && editing && !problem && !waiting);
    m_spinner->setVisible(m_busy || m_settling || waiting);
}

std::optional<QString> BatchRenameSheet::problemOf(const QList<BatchRename::Planned>& plan, bool& waiting)
{
    if (std::optional<QString> named = m_planner.nameProblem())
        return named;
    if (!m_mayHang)
        return m_planner.takenName();
    if (m_checked && m_checked->plan == plan)
        return m_checked->taken;
    waiting = true;
    check();
    return std::nullopt;
}

void BatchRenameSheet::check()
{
    // One check at a time: on a share that stopped answering each would hold a thread
    // for good. What was edited meanwhile is asked when the running check ends; its
    // answer, for an older plan, then only starts that.
    if (m_checking)
        return;
    m_checking = true;
    Background::run(
        this, [planner = m_planner] { return Checked{planner.plan(), planner.takenName()}; },
        [this](const Checked& checked) {
            m_checking = false;
            m_checked = checked;
            refresh();
        },
        workPool());
}

void BatchRenameSheet::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void BatchRenameSheet::rename()
{
    const QList<BatchRename::Planned> plan = m_planner.plan();
    if (m_busy || m_settling || !m_done.isEmpty() || m_planner.nameProblem())
        return;
    // On a folder that may not answer, only once its answer for this plan is in.
    if (m_mayHang && !(m_checked && m_checked->plan == plan && !m_checked->taken))
        return;
    m_error.reset();
    // A name may have been taken since the last check: asked again just before the
    // batch, on its worker, and the sheet says which.
    follow(BatchRenameRun::rename(m_planner, workPool()), [this, plan](const BatchRenameRun::Outcome& outcome) {
        m_checked.reset();
        if (outcome.taken) {
            // Nothing was renamed; the sheet says which name is taken.
            m_checked = Checked{plan, outcome.taken};
            return;
        }
        if (outcome.renamed)
            m_done = *outcome.renamed;
        else
            m_error = outcome.renamed.errorText();
    });
}

void BatchRenameSheet::undo()
{
    if (m_busy || m_done.isEmpty())
        return;
    m_error.reset();
    follow(BatchRenameRun::undo(m_done, workPool()), [this](const BatchRenameRun::Outcome& outcome) {
        // A failed undo says so and keeps the batch, so it can be tried again.
        if (outcome.renamed)
            m_done.clear();
        else
            m_error = outcome.renamed.errorText();
        // The names in the folders changed: they are asked anew.
        m_checked.reset();
    });
}

void BatchRenameSheet::follow(BatchRenameRun* run, std::function<void(const BatchRenameRun::Outcome&)> show)
{
    m_run = run;
    setBusy(true);
    connect(run, &BatchRenameRun::finished, this, [this, show = std::move(show)](const BatchRenameRun::Outcome& outcome) {
        m_run = nullptr;
        show(outcome);
        setBusy(false);
        Q_EMIT workFinished();
    });
    // Quitting stopped it: the sheet goes as after "Abbrechen".
    connect(run, &BatchRenameRun::cancelled, this, &BatchRenameSheet::leave);
}

void BatchRenameSheet::reject()
{
    // Escape and the window's close button leave also while items are on their way.
    leave();
}

void BatchRenameSheet::leave()
{
    // A batch under way stops before its next step: each item keeps the name it has
    // then, and what waits on a share that does not answer is not done once it does.
    if (m_run)
        m_run->stop();
    if (m_onDone)
        m_onDone();
}
