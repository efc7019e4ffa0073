/*
 * Builds the storage dialog and keeps it in step with its model. The constructor creates the
 * widgets, connects the model's signals to the update methods and starts the first load; from then
 * on each update method reads the model's current state and writes it into labels, bar, spinner or
 * back button. The list takes its rows straight from the model, and a delegate paints them as
 * columns. Clicks on rows and on the back button go to the model, whose signals bring the result
 * back. Leaving the dialog, or handing over a folder, goes through the callbacks in m_actions,
 * which may be unset.
 */
#include "features/StorageView.h"

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "features/EntryIcons.h"
#include "features/StorageModel.h"
#include "platform/BusySpinner.h"
#include "platform/Divider.h"
#include "platform/ElidedLabel.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

// The volume's bar: the used part over a faint track, red when more than 90 % is used.
class VolumeBar final : public QWidget {
public:
    explicit VolumeBar(QWidget* parent)
        : QWidget(parent)
    {
        // The height is fixed and the width expands, so the layout stretches the bar only
        // sideways.
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Keeps its own copy of the figures, so painting never reaches back into the model. update()
    // only schedules the repaint.
    void setVolume(const StorageModel::Volume& volume)
    {
        m_volume = volume;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = TextStyles::secondary(palette());
        track.setAlphaF(0.15);
        painter.setBrush(track);
        painter.drawRoundedRect(rect(), 4, 4);
        // A total of 0 is what a default Volume holds, so without figures only the empty track is
        // shown.
        if (m_volume.total < 1)
            return;
        // With 100 GB in total and 25 GB free, fill() is 0.75, which covers 600 of 800 pixels.
        const qreal filled = width() * m_volume.fill();
        // The comparison in nearlyFull() is strict: exactly 90 % used still gets the highlight
        // colour.
        painter.setBrush(m_volume.nearlyFull() ? QColor(Qt::red) : palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(0, 0, filled, height()), 4, 4);
    }

private:
    StorageModel::Volume m_volume;
};

namespace {

// Icon, name, size and share have fixed widths so that they line up as columns from row to row;
// the bar gets whatever width is left between name and size.
constexpr int kRowHeight = 30;
constexpr int kIconSize = 20;
constexpr int kNameWidth = 260;
constexpr int kSizeWidth = 90;
constexpr int kShareWidth = 50;
constexpr int kGap = 10;

// One row: icon, name, bar, size and share.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the same for each row, which setUniformItemSizes(true) on the list relies on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the row's background and state only. Text and icon have to be cleared
        // after initStyleOption(), which fills them from the model; otherwise the style would draw
        // the name a second time beneath the columns.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        // The view hands the same painter to one row after another, so pen, brush, font and render
        // hints are put back by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(8, 0, -8, 0);
        const bool isFolder = index.data(StorageModel::isFolderRole).toBool();
        int x = row.left();
        const QIcon icon = EntryIcons::icon(index.data(StorageModel::urlRole).toString(), isFolder);
        icon.paint(painter, QRect(x, row.center().y() - kIconSize / 2, kIconSize, kIconSize));
        x += kIconSize + kGap;

        const QPalette& palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect nameRect(x, row.top(), kNameWidth, row.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, kNameWidth));
        x += kNameWidth + kGap;

        // The bar's right end is worked out backwards from the row's edge. For an option.rect of
        // 960 pixels starting at 0, the row spans 8 to 951, the bar starts at 308 and ends at 951
        // - 50 - 10 - 90 - 10 = 791, so the track is 483 wide. The max with 0 keeps the width from
        // turning negative in a very narrow list.
        const int right = row.right() - kShareWidth - kGap - kSizeWidth - kGap;
        const QRectF track(x, row.center().y() - 6, std::max(0, right - x), 12);
        QColor trackColour = TextStyles::secondary(palette);
        trackColour.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(trackColour);
        painter->drawRoundedRect(track, 3, 3);
        const qreal fraction = std::clamp(index.data(StorageModel::barRole).toDouble(), 0.0, 1.0);
        painter->setBrush(isFolder ? palette.color(QPalette::Highlight) : QColor(255, 149, 0));
        // At least 2 pixels are drawn, so a tiny entry or one with a bar value of 0 still shows a
        // mark: on a track of 483, a fraction of 0.001 would give less than half a pixel.
        painter->drawRoundedRect(QRectF(track.left(), track.top(), std::max(2.0, track.width() * fraction), 12), 3, 3);

        painter->setFont(option.font);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(right + kGap, row.top(), kSizeWidth, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                          index.data(StorageModel::sizeTextRole).toString());
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : TextStyles::secondary(palette));
        painter->drawText(QRect(row.right() - kShareWidth, row.top(), kShareWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight, index.data(StorageModel::shareTextRole).toString());
        painter->restore();
    }
};

} // namespace

// The order matters. setupViews() comes first because the update methods write to the widgets it
// creates, and load() comes last so that its results meet connected signals. The three direct
// updates fill the dialog for the time until the first signal. The model is a child of the dialog
// and is deleted with it.
StorageView::StorageView(const QString& start, Actions actions, QWidget* parent)
    : QDialog(parent)
    , m_actions(std::move(actions))
    , m_model(new StorageModel(start, this))
{
    setupViews();
    // Another folder can change all three parts: title, path and back button, the sums being
    // computed, and the volume it lies on.
    connect(m_model, &StorageModel::folderChanged, this, [this] {
        updateHeader();
        updateFigures();
        updateVolume();
    });
    connect(m_model, &StorageModel::figuresChanged, this, &StorageView::updateFigures);
    connect(m_model, &StorageModel::volumeChanged, this, &StorageView::updateVolume);
    updateHeader();
    updateFigures();
    updateVolume();
    m_model->load();
}

// Stacks the dialog from top to bottom: header, volume line with its bar, info line, divider and
// list. The labels start empty and get their text from the update methods.
void StorageView::setupViews()
{
    setWindowTitle(QStringLiteral("Speicherplatz"));
    setMinimumSize(860, 440);
    resize(960, 680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setupHeader(layout);

    auto* volume = new QVBoxLayout;
    volume->setContentsMargins(16, 0, 16, 8);
    volume->setSpacing(4);
    auto* volumeLine = new QHBoxLayout;
    m_volumeName = TextStyles::heading(QString(), TextStyle::callout, QFont::Bold, this);
    volumeLine->addWidget(m_volumeName);
    volumeLine->addStretch(1);
    m_volumeText = TextStyles::label(QString(), TextStyle::callout, this, TextTone::secondary);
    volumeLine->addWidget(m_volumeText);
    volume->addLayout(volumeLine);
    m_volumeBar = new VolumeBar(this);
    volume->addWidget(m_volumeBar);
    layout->addLayout(volume);

    auto* info = new QHBoxLayout;
    info->setContentsMargins(16, 0, 16, 6);
    info->setSpacing(6);
    m_info = TextStyles::label(QString(), TextStyle::callout, this, TextTone::secondary);
    m_info->setObjectName(QStringLiteral("info"));
    info->addWidget(m_info);
    m_spinner = new BusySpinner(12, this);
    info->addWidget(m_spinner);
    info->addStretch(1);
    info->addWidget(
        TextStyles::label(QStringLiteral("Klick auf einen Ordner: hineinschauen"), TextStyle::caption, this, TextTone::secondary));
    layout->addLayout(info);
    layout->addWidget(Divider::make(this));

    m_list = new QListView(this);
    m_list->setModel(m_model);
    // setItemDelegate() does not take ownership, so the list is made the delegate's parent to have
    // it deleted along.
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    // A click means navigation here, so no row stays selected; clicked() is emitted all the same.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The rows are in the order of sorted(), not of entries(), so a row number is valid only as an
    // index into sorted(). What is not a folder is passed on too; open() ignores it.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_model->open(m_model->sorted().at(index.row()));
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &StorageView::showRowMenu);
    // The stretch of 1 gives the list all extra height when the dialog grows.
    layout->addWidget(m_list, 1);
}

void StorageView::setupHeader(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 14);
    header->setSpacing(10);
    auto* symbol = new QLabel(this);
    const int symbolSize = QFontMetrics(TextStyles::font(TextStyle::title2)).height();
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("chart.bar.xaxis"), palette().color(QPalette::Highlight))
                          .pixmap(symbolSize, symbolSize));
    header->addWidget(symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = TextStyles::heading(QString(), TextStyle::title3, QFont::Bold, this);
    titles->addWidget(m_title);
    // Eliding in the middle keeps both the beginning of a long path and the folder's own name
    // readable.
    m_path = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    TextStyles::apply(m_path, TextStyle::caption, TextTone::secondary);
    titles->addWidget(m_path);
    header->addLayout(titles, 1);

    m_back = new QPushButton(SymbolIcons::icon(QStringLiteral("chevron.left")), QStringLiteral("Zurück"), this);
    // Buttons in a QDialog are auto-default unless told otherwise, and one with the focus would
    // then take the Enter key. With this off on the other buttons, Enter stays with "Fertig", the
    // default button.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { m_model->goBack(); });
    header->addWidget(m_back);
    auto* open = new QPushButton(openText(), this);
    open->setAutoDefault(false);
    // The folder is read at the moment of the click, since the user may have moved to another one
    // after the button was made.
    connect(open, &QPushButton::clicked, this, [this] { openAndClose(m_model->folder()); });
    header->addWidget(open);
    auto* agent = new QPushButton(SymbolIcons::icon(QStringLiteral("wand.and.sparkles")),
                                  QStringLiteral("Mit Agent aufräumen"), this);
    agent->setToolTip(QStringLiteral("Der Aufräum-Agent sucht hier Doppeltes, alte Downloads, leere Ordner …"));
    agent->setAutoDefault(false);
    connect(agent, &QPushButton::clicked, this, &StorageView::analyze);
    header->addWidget(agent);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    header->addWidget(done);
    layout->addLayout(header);
}

// Runs at the start and on folderChanged. The back button is enabled only while the history holds
// a folder to return to.
void StorageView::updateHeader()
{
    const QString& folder = m_model->folder();
    m_title->setText(QStringLiteral("Speicherplatz: ") + Paths::display(KnownFolders::title(folder)));
    m_path->setText(Paths::display(Paths::shortenedHome(folder, KnownFolders::home())));
    m_back->setEnabled(!m_model->history().isEmpty());
}

void StorageView::updateFigures()
{
    m_info->setText(m_model->infoText());
    // Before the folder is listed there may be no subfolder to compute yet, so waiting for the
    // listing keeps the spinner visible as well.
    m_spinner->setVisible(m_model->computing() > 0 || m_model->waitsForListing());
}

// While the view waits, a default Volume stands in: its name is "Laufwerk" and its total 0, so the
// bar paints just its track, while volumeText() supplies the waiting message.
void StorageView::updateVolume()
{
    // Nothing of another volume, and no bar, while the figures are not read yet.
    const StorageModel::Volume volume = m_model->waitsForVolume() ? StorageModel::Volume() : m_model->volume();
    m_volumeName->setText(volume.name);
    m_volumeText->setText(m_model->volumeText());
    m_volumeBar->setVolume(volume);
}

QString StorageView::openText()
{
    // The program's name stands without an article: "In Kelvora öffnen".
    return QStringLiteral("In ") + Edition::appName() + QStringLiteral(" öffnen");
}

void StorageView::showRowMenu(const QPoint& at)
{
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return;
    // The item is copied because menu.exec() runs an event loop of its own: sizes may arrive and
    // re-sort the rows while the menu is open, and a row number or reference could then mean
    // another entry.
    const FileItem item = m_model->sorted().at(index.row());
    QMenu menu(this);
    menu.addAction(openText(), this, [this, item] {
        // A folder is opened itself; for anything else the folder that contains it is opened.
        openAndClose(item.isFolder ? item.url() : Paths::parent(item.url()));
    });
    // Unlike the entry above, this one leaves the dialog open.
    menu.addAction(QStringLiteral("In neuem Tab zeigen"), this, [this, item] {
        if (m_actions.reveal)
            m_actions.reveal(item.url());
    });
    // The position is relative to the list's viewport, so it is mapped to the screen from there
    // and not from the dialog.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

// Hands the folder over first and ends the dialog second. Each callback is checked because calling
// an empty std::function throws.
void StorageView::openAndClose(const QString& folder)
{
    if (m_actions.open)
        m_actions.open(folder);
    if (m_actions.close)
        m_actions.close();
}

void StorageView::analyze()
{
    // A copy, not a reference into the model, because the folder is needed again after the first
    // callback has run.
    const QString folder = m_model->folder();
    // Moving the pane leaves every pane mode; the agent is shown after that.
    if (m_actions.open)
        m_actions.open(folder);
    if (m_actions.analyze)
        m_actions.analyze(folder);
    if (m_actions.close)
        m_actions.close();
}
