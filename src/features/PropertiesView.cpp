/*
 * Shows the properties sheet in steps that must keep their order: read the first item's facts,
 * build the widgets from them, then start the count, whose result fills labels made in the step
 * before. Where the first item's volume may not answer, the reading goes to a worker and the other
 * steps follow in its result handler. The count runs in the background in either case. The sheet
 * and the counting worker share one stop flag, which is set on closing and on destruction.
 */
#include "features/PropertiesView.h"

#include "core/PaneWait.h"
#include "core/Volumes.h"
#include "features/EntryIcons.h"
#include "platform/Background.h"
#include "platform/ByteCount.h"
#include "platform/CountText.h"
#include "platform/DateText.h"
#include "platform/DesktopProperties.h"
#include "platform/Divider.h"
#include "platform/Paths.h"
#include "platform/TextStyles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kUnknown = QStringLiteral("–");

QString contentText(const ItemCount& count)
{
    return CountText::number(count.files) + QStringLiteral(" Dateien, ") + CountText::number(count.folders)
           + QStringLiteral(" Ordner");
}

QString dateText(const std::optional<QDateTime>& date)
{
    return date ? DateText::longForm(*date) : kUnknown;
}

} // namespace

PropertiesView::PropertiesView(const QStringList& urls, std::function<void()> onClose, QWidget* parent)
    : QDialog(parent)
    , m_urls(urls)
    , m_onClose(std::move(onClose))
{
    // value(0) yields an empty string for an empty list, where first() would not be allowed.
    const QString first = m_urls.value(0);
    if (first.isEmpty() || !Volumes::mayHang(first)) {
        if (!first.isEmpty())
            m_facts = ItemDetails::read(first);
        setupViews();
        computeSize();
        return;
    }
    // An item on a volume that may not answer is read on a worker; until then the sheet
    // says what it waits for.
    setWindowTitle(QStringLiteral("Eigenschaften"));
    setFixedWidth(440);
    auto* waiting = new QLabel(PaneWait::text(), this);
    waiting->setObjectName(QStringLiteral("waiting"));
    waiting->setContentsMargins(20, 20, 20, 20);
    // No layout exists yet, since setupViews installs it, so the label has to take its size by
    // itself.
    waiting->adjustSize();
    // The reading function captures only a copy of the path and touches neither the sheet nor its
    // widgets.
    Background::run(
        this, [first] { return ItemDetails::read(first); },
        [this, waiting](const ItemDetails& facts) {
            // Removed before the views are built; the label is no part of their layout and would
            // stay lying over them.
            delete waiting;
            m_facts = facts;
            setupViews();
            computeSize();
        },
        Background::volumePool());
}

PropertiesView::~PropertiesView()
{
    // Covers a sheet that is destroyed without done having run. The worker holds its own share of
    // the flag and can still read it when the sheet is gone.
    m_stop->store(true);
}

QString PropertiesView::sizeText(qint64 bytes)
{
    return ByteCount::format(bytes) + QStringLiteral(" (") + CountText::number(bytes) + QStringLiteral(" Bytes)");
}

void PropertiesView::done(int result)
{
    // Stops the walk on closing, even if the dialog object lives on. It comes before the base
    // call, which hides the dialog and sends its signals.
    m_stop->store(true);
    QDialog::done(result);
}

void PropertiesView::setupViews()
{
    setWindowTitle(QStringLiteral("Eigenschaften"));
    setFixedWidth(440);
    const QString first = m_urls.value(0);
    const bool single = m_urls.size() == 1;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    // Uses the facts to tell folder from file, so they must be set before this method runs.
    icon->setPixmap(EntryIcons::icon(first, m_facts.isFolder).pixmap(56, 56));
    icon->setFixedSize(56, 56);
    header->addWidget(icon);
    // The root folder has an empty file name and is shown as a slash.
    const QString name = Paths::fileName(first).isEmpty() ? QStringLiteral("/") : Paths::fileName(first);
    QLabel* title = TextStyles::heading(
        single ? Paths::display(name) : CountText::number(m_urls.size()) + QStringLiteral(" Elemente"), TextStyle::title3,
        QFont::Bold, this);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapped title gets the height of two text lines at most, so a very long name cannot
    // stretch the sheet.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addWidget(Divider::make(this));

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(1, 1);
    if (single)
        row(QStringLiteral("Typ"), m_facts.kind.value_or(kUnknown));
    row(QStringLiteral("Ort"), Paths::display(Paths::parent(Paths::standardized(first))));
    m_size = row(QStringLiteral("Größe"), QStringLiteral("wird berechnet …"));
    // A single file has nothing inside, so it gets no such row and m_content stays null. Otherwise
    // the row starts from an empty count until the walk has ended.
    if (!single || m_facts.isFolder)
        m_content = row(QStringLiteral("Inhalt"), contentText({}));
    if (single) {
        m_grid->addWidget(Divider::make(this), m_grid->rowCount(), 0, 1, 2);
        row(QStringLiteral("Erstellt"), dateText(m_facts.created));
        row(QStringLiteral("Geändert"), dateText(m_facts.modified));
    }
    layout->addLayout(m_grid);

    auto* buttons = new QHBoxLayout;
    // The desktop's own window, where a file manager of the desktop offers one.
    if (DesktopProperties::isAvailable()) {
        auto* desktop = new QPushButton(QStringLiteral("Im Eigenschaften-Fenster des Desktops öffnen"), this);
        desktop->setObjectName(QStringLiteral("desktopProperties"));
        // Push buttons in a dialog are auto-default, so with the focus here Enter would press this
        // button in place of "OK".
        desktop->setAutoDefault(false);
        connect(desktop, &QPushButton::clicked, this, [urls = m_urls] { DesktopProperties::show(urls); });
        buttons->addWidget(desktop);
    }
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

QLabel* PropertiesView::row(const QString& label, const QString& value)
{
    // Each call adds below the last row in use, so the order of the calls is the order on the
    // sheet. The divider is placed by the same count.
    const int at = m_grid->rowCount();
    QLabel* name = TextStyles::label(label + QStringLiteral(":"), TextStyle::body, this, TextTone::secondary);
    m_grid->addWidget(name, at, 0, Qt::AlignRight | Qt::AlignTop);
    QLabel* shown = TextStyles::label(value, TextStyle::body, this, TextTone::primary, true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Makes the value findable by its label without the colon, as in "value:Größe".
    shown->setObjectName(QStringLiteral("value:") + label);
    m_grid->addWidget(shown, at, 1, Qt::AlignTop);
    return shown;
}

void PropertiesView::computeSize()
{
    // The worker gets its own copy of the URLs and a share of the flag, so the counting itself
    // does not depend on the sheet.
    Background::run(
        this, [urls = m_urls, stop = m_stop] { return ItemCount::of(urls, stop.get()); },
        [this](const ItemCount& count) {
            m_count = count;
            showCount();
        },
        // Nothing is changed: the count may be left when the program quits, also while
        // it waits on a share.
        Background::volumePool());
}

// Needs m_count to be stored and setupViews to have run. The signal comes last, so whoever
// receives it finds the labels already up to date.
void PropertiesView::showCount()
{
    m_size->setText(sizeText(m_count->bytes));
    if (m_content)
        m_content->setText(contentText(*m_count));
    Q_EMIT counted();
}
