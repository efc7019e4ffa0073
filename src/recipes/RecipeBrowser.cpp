/*
 * Shows the recipe book as a filtered list beside a detail page. Signals from the book lead to
 * updateFromBook, which refills status and category picker and then calls updateList; the search
 * field and the picker write into m_filter and call updateList directly. updateList builds the
 * rows from shown() and keeps that result in m_listed, where handleRowChosen finds the chosen
 * row's recipe, copies it into m_selected and has updateDetail build the page. The widgets must
 * exist before any of these update methods runs. Showing the recipe folder or a recipe's file ends
 * in handOver, which closes the sheet.
 */
#include "recipes/RecipeBrowser.h"

#include "recipes/RecipeBook.h"
#include "recipes/RecipeThumb.h"
#include "core/Volumes.h"
#include "platform/Background.h"
#include "platform/Divider.h"
#include "platform/EmptyStateView.h"
#include "platform/FileTree.h"
#include "platform/OpenNotice.h"
#include "platform/Opener.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor orange(0xF0, 0x8C, 0x00);
constexpr QSize kRowThumb(44, 44);
constexpr QSize kDetailThumb(360, 520);
constexpr int kSearchMinimum = 240;
constexpr int kSearchMaximum = 360;
constexpr int kStatusMaximum = 260;

// Recipe text comes from outside the program, and a QLabel left to itself guesses whether a string
// is rich text. With the format fixed, a title such as "<b>Suppe</b>" appears with its brackets,
// and later setText calls on the same label keep to that.
QLabel* plainText(const QString& text, TextStyle style, QWidget* parent, TextTone tone = TextTone::primary)
{
    QLabel* label = TextStyles::label(text, style, parent, tone);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

RecipeBrowser::RecipeBrowser(QWidget* parent)
    : RecipeBrowser(RecipeBook::shared(), parent)
{
}

RecipeBrowser::RecipeBrowser(RecipeBook& book, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
{
    setWindowTitle(QStringLiteral("Rezepte"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(900, 600);
    // The views come first because updateFromBook writes to the status label, the picker and the
    // list without a null check. The direct call after the connects shows what the book already
    // holds, without waiting for a signal.
    setupViews();
    connect(&m_book, &RecipeBook::recipesChanged, this, &RecipeBrowser::updateFromBook);
    connect(&m_book, &RecipeBook::statusChanged, this, &RecipeBrowser::updateFromBook);
    connect(&m_book, &RecipeBook::folderChanged, this, &RecipeBrowser::updateFromBook);
    updateFromBook();
    updateDetail();
}

RecipeBrowser* RecipeBrowser::openSheet(RecipeBook& book, QWidget* over)
{
    auto* sheet = new RecipeBrowser(book, over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the caller gets the pointer while the sheet is
    // still up. With delete-on-close set, that pointer is good only until the sheet closes.
    sheet->open();
    return sheet;
}

QList<Recipe> RecipeBrowser::shown() const
{
    // Filters the book's current recipes anew on each call; updateList compares the result with
    // m_listed to see whether the rows are out of date.
    return m_filter.shown(m_book.recipes());
}

void RecipeBrowser::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(Divider::make(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_list = new QListWidget(split);
    m_list->setObjectName(QStringLiteral("recipeList"));
    m_list->setMinimumWidth(320);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &RecipeBrowser::handleRowChosen);

    m_detailStack = new QStackedWidget(split);
    m_detailStack->setMinimumWidth(380);
    // The order of adding fixes the page numbers updateDetail uses: 0 is this hint, 1 the scroll
    // area with the recipe.
    m_detailStack->addWidget(new EmptyStateView(QStringLiteral("fork.knife"), QStringLiteral("Rezept auswählen"),
                                                QStringLiteral("Links ein Rezept anklicken. Oben nach Titel oder "
                                                               "Zutaten suchen."),
                                                m_detailStack));
    m_detail = new QScrollArea(m_detailStack);
    m_detail->setObjectName(QStringLiteral("recipeDetail"));
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    // With the bar there all the time, the wrapped text has the same width for a short recipe as
    // for a long one.
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_detailStack->addWidget(m_detail);
    split->addWidget(m_list);
    split->addWidget(m_detailStack);
    // Index 1 is the detail side, so it takes the extra width when the sheet grows. The starting
    // sizes add up to 340 + 560 = 900, the sheet's minimum width.
    split->setStretchFactor(1, 1);
    split->setSizes({340, 560});
    layout->addWidget(split, 1);
}

QWidget* RecipeBrowser::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("fork.knife"), orange).pixmap(24, 24));
    row->addWidget(icon);
    row->addWidget(TextStyles::heading(QStringLiteral("Rezepte"), TextStyle::title2, QFont::Bold, header));

    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(QStringLiteral("Suchen: Titel oder Zutat, z. B. Zucchini Feta"));
    // The field takes the header's free room first, up to its largest width; at the
    // sheet's smallest width it still shows most of its hint, and the hint is its
    // tooltip.
    m_search->setMinimumWidth(kSearchMinimum);
    m_search->setMaximumWidth(kSearchMaximum);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->setToolTip(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    // textChanged also reports the clear button and text set by code, so m_filter.query stays
    // equal to what the field shows.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.query = text;
        updateList();
    });
    row->addWidget(m_search, 1);

    m_picker = new QComboBox(header);
    m_picker->setFixedWidth(180);
    m_picker->setAccessibleName(QStringLiteral("Kategorie"));
    // activated fires only on a choice by the user. Refilling the picker in updateFromBook
    // therefore never overwrites the category in m_filter.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_filter.category = m_picker->itemData(index).toString();
        updateList();
    });
    row->addWidget(m_picker);
    row->addStretch(0);

    // A long status ("Noch keine Rezepte in …") breaks into two lines rather than
    // taking the search field's room.
    m_status = plainText(QString(), TextStyle::callout, header, TextTone::secondary);
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(kStatusMaximum);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_status);
    auto* folder = new QPushButton(SymbolIcons::icon(QStringLiteral("folder")), QStringLiteral("Ordner"), header);
    // In a dialog, a focused auto-default button takes over the Return key; switched off here,
    // Return stays with "Fertig".
    folder->setAutoDefault(false);
    connect(folder, &QPushButton::clicked, this, &RecipeBrowser::handleFolderClicked);
    row->addWidget(folder);
    auto* done = new QPushButton(QStringLiteral("Fertig"), header);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    return header;
}

void RecipeBrowser::handleFolderClicked()
{
    // Before the first recipe the folder may not exist yet: it is made, as the first
    // filing would make it, and then shown. One on a share is made on a worker.
    const QString folder = m_book.folder();
    // Runs at once for a local folder and after the worker for one that may hang. It holds its own
    // copy of the path, and an error text it writes stays in the status label until the next
    // updateFromBook replaces it.
    const auto show = [this, folder](const Expected<void>& made) {
        if (made)
            handOver([folder] { Opener::showFolder(folder); });
        else
            m_status->setText(QStringLiteral("Der Ordner „") + Paths::fileName(folder)
                              + QStringLiteral("“ konnte nicht angelegt werden: ") + made.errorText());
    };
    if (!Volumes::mayHang(folder))
        return show(FileTree::makePath(folder));
    // The worker function captures only the path and touches no widget; everything that does is
    // left to show.
    Background::run(
        this,
        [folder]() -> Expected<void> {
            // A folder that is already there counts as success, so makePath is reached only when
            // this look does not find it.
            if (FileTree::isFolder(folder))
                return {};
            // The look may have waited long on the share: once the program quits,
            // nothing is made.
            if (Shutdown::requested())
                return Error::system(ECANCELED);
            return FileTree::makePath(folder);
        },
        show, Background::volumePool());
}

// Takes the action as a function so that it can run between noting the window behind and closing
// the sheet.
void RecipeBrowser::handOver(const std::function<void()>& show)
{
    // The folder comes in a tab of the window this sheet covers: asked while the sheet
    // is still open, so the tab goes into that window; then the sheet makes way and
    // that window comes to the front.
    const QPointer<QWidget> behind = parentWidget() ? parentWidget()->window() : nullptr;
    show();
    // Closing a sheet made by openSheet also schedules its deletion, so what follows uses only the
    // local pointer and no member. The QPointer turns null if that window has gone in the
    // meantime.
    accept();
    if (behind) {
        behind->raise();
        behind->activateWindow();
    }
}

void RecipeBrowser::showEvent(QShowEvent* event)
{
    // Nothing is refreshed here: what the load changes reaches the views through the book's
    // signals connected in the constructor.
    m_book.load();
    QDialog::showEvent(event);
}

void RecipeBrowser::updateFromBook()
{
    m_status->setText(m_book.status());
    const QList<RecipeFilter::Entry> entries = RecipeFilter::pickerEntries(m_book.recipes());
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    // The choice is found again by its value, because a category gained or lost can move it to
    // another index. Right after an entry is added its index is count() - 1, so the third one has
    // index 2.
    int current = 0;
    for (const RecipeFilter::Entry& entry : entries) {
        m_picker->addItem(entry.label, entry.value);
        // "Alle" shows as "Alle Kategorien"; a category of that name is the same choice.
        if (entry.value == m_filter.category && current == 0)
            current = m_picker->count() - 1;
    }
    m_picker->setCurrentIndex(current);
    updateList();
}

void RecipeBrowser::updateList()
{
    const QList<Recipe> recipes = shown();
    // Compares content and order. A signal that changed only the status stops here, and the list
    // keeps its rows, scroll position and highlight.
    if (recipes == m_listed)
        return;
    m_listed = recipes;
    // Clearing and reselecting would otherwise emit itemSelectionChanged, and handleRowChosen
    // would rebuild the detail page and lose its scroll position while the user types a search.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const Recipe& recipe : recipes) {
        auto* item = new QListWidgetItem(m_list);
        // The text file's path is the row's key: handleRowChosen uses it to find the recipe, and
        // the check below uses it to highlight the chosen one again after a rebuild.
        item->setData(Qt::UserRole, recipe.textFile);
        item->setToolTip(recipe.title);
        QWidget* row = makeRow(recipe);
        // A list widget does not measure the widget set on an item, so the height has to be given.
        // setItemWidget then takes ownership of the row, which makeRow creates without a parent.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        if (m_selected && m_selected->textFile == recipe.textFile)
            item->setSelected(true);
    }
}

QWidget* RecipeBrowser::makeRow(const Recipe& recipe)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(10);
    layout->addWidget(new RecipeThumb(recipe.image, kRowThumb, RecipeThumb::Sizing::fixedBox, row));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* title = plainText(recipe.title, TextStyle::headline, row);
    QLabel* caption = plainText(RecipeFilter::caption(recipe), TextStyle::caption, row, TextTone::secondary);
    for (QLabel* label : {title, caption}) {
        label->setWordWrap(false);
        label->setMinimumWidth(1);
        // Ignored, together with the minimum width of 1, keeps a long title from widening the row
        // beyond the list; it is cut off instead, and the item's tooltip has it in full.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lines->addWidget(label);
    }
    caption->setObjectName(QStringLiteral("caption"));
    layout->addLayout(lines, 1);
    return row;
}

void RecipeBrowser::handleRowChosen()
{
    const QList<QListWidgetItem*> items = m_list->selectedItems();
    // An empty selection, as after a Ctrl-click on the chosen row, leaves m_selected and the page
    // as they are.
    if (items.isEmpty())
        return;
    const QString textFile = items.first()->data(Qt::UserRole).toString();
    for (const Recipe& recipe : m_listed) {
        if (recipe.textFile == textFile) {
            // A copy, not a pointer into m_listed: the recipe stays on the right even when a new
            // search drops it from the list.
            m_selected = recipe;
            break;
        }
    }
    updateDetail();
}

// Builds a fresh page from m_selected each time instead of updating the old labels, so parts the
// recipe lacks simply get no widget.
void RecipeBrowser::updateDetail()
{
    if (!m_selected) {
        m_detailStack->setCurrentIndex(0);
        return;
    }
    const Recipe& recipe = *m_selected;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QLabel* title = TextStyles::heading(recipe.title, TextStyle::title, QFont::Bold, page);
    // This heading does not come from plainText, so its format is set here for the same reason.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    column->addWidget(title);
    // With a time the line reads like "Suppen · 35 Min"; without one the category stands alone,
    // with no trailing dot.
    QString line = recipe.category;
    if (!recipe.time.isEmpty())
        line += QStringLiteral(" · ") + recipe.time;
    column->addWidget(plainText(line, TextStyle::body, page, TextTone::secondary));
    if (!recipe.ingredients.isEmpty()) {
        column->addWidget(plainText(QStringLiteral("Zutaten"), TextStyle::headline, page));
        for (const QString& ingredient : recipe.ingredients) {
            QLabel* label = plainText(QStringLiteral("• ") + ingredient, TextStyle::body, page);
            label->setWordWrap(true);
            column->addWidget(label);
        }
    }
    if (!recipe.steps.isEmpty()) {
        column->addWidget(plainText(QStringLiteral("Zubereitung"), TextStyle::headline, page));
        QLabel* steps = plainText(recipe.steps, TextStyle::body, page);
        steps->setWordWrap(true);
        steps->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(steps);
    }
    if (recipe.image) {
        auto* picture = new RecipeThumb(recipe.image, kDetailThumb, RecipeThumb::Sizing::fitToPicture, page);
        picture->setToolTip(QStringLiteral("Doppelklick öffnet das Bild"));
        connect(picture, &RecipeThumb::doubleClicked, this, [this, path = *recipe.image] { OpenNotice::open(path, this); });
        column->addWidget(picture);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* open = new QPushButton(QStringLiteral("Bild öffnen"), page);
    open->setAutoDefault(false);
    // The handlers on this page capture copies, since the recipe reference points into m_selected,
    // which the next choice overwrites. Opening the picture leaves the sheet up, while the button
    // beside it goes through handOver and closes it.
    connect(open, &QPushButton::clicked, this, [this, image = recipe.image] {
        if (image)
            OpenNotice::open(*image, this);
    });
    auto* reveal = new QPushButton(QStringLiteral("Im Ordner zeigen"), page);
    reveal->setAutoDefault(false);
    connect(reveal, &QPushButton::clicked, this,
            [this, textFile = recipe.textFile] { handOver([textFile] { Opener::reveal(textFile); }); });
    buttons->addWidget(open);
    buttons->addWidget(reveal);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // The scroll area takes ownership of the page and deletes the previous one along with its
    // buttons and their connections. The layout has to be on the page before this call for the
    // content to show.
    m_detail->setWidget(page);
    m_detailStack->setCurrentIndex(1);
}
