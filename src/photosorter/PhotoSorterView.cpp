#include "photosorter/PhotoSorterView.h"

#include "core/BrowserModel.h"
#include "core/Edition.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "photosorter/PhotoLightbox.h"
#include "photosorter/PhotoSorter.h"
#include "photosorter/GroupTargets.h"
#include "platform/BusySpinner.h"
#include "platform/ButtonStyle.h"
#include "platform/Defaults.h"
#include "platform/Divider.h"
#include "platform/ElidedLabel.h"
#include "platform/EmptyStateView.h"
#include "platform/FutureWatch.h"
#include "platform/ImageClassifier.h"
#include "platform/Paths.h"
#include "platform/SegmentedControl.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"
#include "platform/VolumeName.h"
#include "recipes/RecipeBook.h"
#include "recipes/RecipeBrowser.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kDaysKey = QStringLiteral("photoLibraryDays");
constexpr int kDefaultDays = 365;

// Runs then(folder) once the chooser returns a folder; a cancelled choice does nothing.
void whenChosen(QObject* owner, const QString& title, const QString& prompt, const std::optional<QString>& start,
                std::function<void(const QString&)> then)
{
    QFuture<std::optional<QString>> chosen = FolderChooser::chooseFolder(title, prompt, start);
    FutureWatch::whenFinished(owner, chosen, [then = std::move(then)](const QFuture<std::optional<QString>>& future) {
        if (const auto folder = FutureWatch::result(future); folder && *folder)
            then(**folder);
    });
}

QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" › "));
}

// A light veil over the list of groups while a run goes on: it takes the clicks, keys
// and tooltips meant for the rows and lets the wheel through, so the list still
// scrolls. Switching the rows themselves off would have every button, field and menu
// of every row change its state and be drawn once more in its greyed look, at the
// start and again at the end of every run.
class ListVeil final : public QWidget {
public:
    explicit ListVeil(QWidget* viewport)
        : QWidget(viewport)
    {
        setFocusPolicy(Qt::NoFocus);
        viewport->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        QColor veil = palette().color(QPalette::Window);
        veil.setAlphaF(0.55);
        QPainter(this).fillRect(event->rect(), veil);
    }
};

} // namespace

PhotoSorterView::PhotoSorterView(BrowserModel& model, std::function<void()> showProposals, QWidget* parent)
    : PhotoSorterView(model, PhotoSorter::shared(), std::move(showProposals), parent)
{
}

PhotoSorterView::PhotoSorterView(BrowserModel& model, PhotoSorter& sorter, std::function<void()> showProposals,
                                 QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_sorter(sorter)
    , m_showProposals(std::move(showProposals))
    , m_deletion(this, [&sorter] { return sorter.deletionQuestion(); },
                 [&sorter](bool accepted) { sorter.answerDeletion(accepted); })
{
    m_rowsTimer.setSingleShot(true);
    m_rowsTimer.setInterval(0);
    connect(&m_rowsTimer, &QTimer::timeout, this, &PhotoSorterView::syncRows);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(250);
    connect(&m_releaseTimer, &QTimer::timeout, this, &PhotoSorterView::releaseUnseenPictures);
    m_preparationTimer.setInterval(0);
    connect(&m_preparationTimer, &QTimer::timeout, this, [this] {
        if (m_preparationSteps.isEmpty())
            m_preparationTimer.stop();
        else
            m_preparationSteps.takeFirst()();
    });
    setupViews();
    setupModel();
    syncRows();
    refreshState();
    m_deletion.follow();
}

PhotoSorterView::~PhotoSorterView()
{
    // The rows go after this object is only a widget, and their focus with them.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// --- Target menu ---

QString PhotoSorterView::serverLabel(const QString& base, const QString& name, const QList<MountTable::Mount>& mounts)
{
    const MountTable::Mount* volume = nullptr;
    for (const MountTable::Mount& mount : mounts) {
        if (mount.path == QLatin1String("/"))
            continue;
        if (base == mount.path || base.startsWith(mount.path + QLatin1Char('/')))
            if (!volume || mount.path.size() > volume->path.size())
                volume = &mount;
    }
    QStringList parts;
    if (volume) {
        // The file system's label or the desktop's name of a share, as the sidebar has
        // them; in place of its generic "Laufwerk" the mount point's own name, which
        // at least tells the shares apart.
        const std::optional<QString> label = VolumeName::label(volume->path);
        if (label && !label->isEmpty())
            parts << *label;
        else if (VolumeName::isGvfsShare(volume->path))
            parts << VolumeName::of(volume->path, std::nullopt);
        else
            parts << Paths::fileName(volume->path);
        parts << base.mid(volume->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    } else {
        parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts).mid(1);
    }
    parts << name;
    return QStringLiteral("Server: ") + joined(parts);
}

GroupRow::Targets PhotoSorterView::targets(const PhotoGroup& group, const PhotoSorter& sorter)
{
    GroupRow::Targets list;
    const QString& name = group.name;
    const QString pictures = KnownFolders::pictures();
    list.append({QStringLiteral("Nicht verschieben"), GroupTarget::none()});
    if (group.kind == PhotoGroup::Kind::recipe)
        list.append({RecipeBook::sortsByCategory() ? QStringLiteral("Rezepte-Ordner (nach Kategorie, durchsuchbar)")
                                                   : QStringLiteral("Rezepte-Ordner (durchsuchbar)"),
                     GroupTarget::folder(sorter.recipeBook().folder())});
    if (sorter.sourceIsLibrary())
        list.append({QStringLiteral("Als Album in Fotos"), GroupTarget::album()});
    list.append({joined({QStringLiteral("Bilder"), QStringLiteral("Urlaub"), name}),
                 GroupTarget::folder(GroupTargets::appending(pictures, {QStringLiteral("Urlaub"), name}))});
    list.append({joined({QStringLiteral("Bilder"), name}), GroupTarget::folder(GroupTargets::appending(pictures, {name}))});
    // The bases of the last grouping run: the network volumes are not asked again here.
    const QStringList& bases = sorter.serverBases();
    if (!bases.isEmpty()) {
        const QList<MountTable::Mount> mounts = MountTable::read(Volumes::mountTableFile());
        for (const QString& base : bases)
            list.append({serverLabel(base, name, mounts), GroupTarget::folder(GroupTargets::appending(base, {name}))});
    }
    // The product folder is offered only where product photos are recognised, as its
    // row in the settings is shown only there.
    if (ImageClassifier::seesThings())
        list.append({QStringLiteral("Produktfotos-Ordner"), GroupTarget::folder(sorter.productFolder())});
    if (group.target.isFolder()) {
        const bool listed = std::any_of(list.cbegin(), list.cend(), [&](const auto& entry) { return entry.second == group.target; });
        if (!listed)
            list.append({Paths::shortenedHome(group.target.path(), KnownFolders::home()), group.target});
    }
    list.append({QStringLiteral("Anderer Ordner …"), GroupTarget::folder(GroupRow::chooseMarker)});
    return list;
}

// --- Views ---

void PhotoSorterView::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_source = sourceRow();
    layout->addWidget(m_source);
    m_settings = settingsRow();
    layout->addWidget(m_settings);

    auto* status = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(12, 0, 12, 6);
    m_spinner = new BusySpinner(14, status);
    statusLayout->addWidget(m_spinner);
    m_status = TextStyles::label(QString(), TextStyle::callout, status, TextTone::secondary);
    statusLayout->addWidget(m_status, 1);
    layout->addWidget(status);
    layout->addWidget(Divider::make(this));

    m_stack = new QStackedWidget(this);
    m_empty = new EmptyStateView(
        QStringLiteral("photo.stack"), QStringLiteral("Fotos & Videos sortieren"),
        QStringLiteral("Wähle einen Ordner oder die Fotos-Mediathek. Der Agent erkennt Reisen über Datum und Ort "
                       "(z. B. „Südtirol September 2026“), Rezepte am Text (auch Bildschirmfotos von Instagram)")
            + (ImageClassifier::seesThings() ? QStringLiteral(", Produktfotos am Bildinhalt") : QString())
            + QStringLiteral(" sowie Bildschirmfotos und Belege – und schlägt passende Ziele vor: Ordner auf diesem "
                             "Rechner oder einem verbundenen Netzlaufwerk, oder ein Album in Fotos."),
        m_stack);
    m_stack->addWidget(m_empty);

    auto* content = new QWidget(m_stack);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* scroll = m_scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    // Rows come below those shown: the list grows without the shown rows being drawn again.
    m_list->setAttribute(Qt::WA_StaticContents);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(12, 0, 12, 0);
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_list);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, &m_releaseTimer, qOverload<>(&QTimer::start));
    m_veil = new ListVeil(scroll->viewport());
    contentLayout->addWidget(scroll, 1);
    contentLayout->addWidget(Divider::make(content));

    m_progressBar = new QWidget(content);
    m_progressBar->setAutoFillBackground(true);
    QPalette tinted = m_progressBar->palette();
    QColor accent = tinted.color(QPalette::Highlight);
    accent.setAlphaF(0.12);
    tinted.setColor(QPalette::Window, accent);
    m_progressBar->setPalette(tinted);
    auto* progressLayout = new QHBoxLayout(m_progressBar);
    progressLayout->setContentsMargins(12, 8, 12, 8);
    progressLayout->setSpacing(10);
    m_progress = new QProgressBar(m_progressBar);
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(360);
    m_progress->setTextVisible(false);
    progressLayout->addWidget(m_progress);
    m_progressStatus = TextStyles::label(QString(), TextStyle::callout, m_progressBar);
    QFont bold = m_progressStatus->font();
    bold.setBold(true);
    m_progressStatus->setFont(bold);
    progressLayout->addWidget(m_progressStatus);
    progressLayout->addStretch(1);
    progressLayout->addWidget(
        TextStyles::label(QStringLiteral("Bitte warten – ") + Edition::appName() + QStringLiteral(" arbeitet"),
                          TextStyle::callout, m_progressBar, TextTone::secondary));
    contentLayout->addWidget(m_progressBar);
    contentLayout->addWidget(bottomBar());
    m_stack->addWidget(content);
    layout->addWidget(m_stack, 1);
}

QWidget* PhotoSorterView::sourceRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(10);
    auto* folder = new QPushButton(SymbolIcons::icon(QStringLiteral("folder")), QStringLiteral("Ordner wählen …"), row);
    connect(folder, &QPushButton::clicked, this, &PhotoSorterView::analyzeFolder);
    layout->addWidget(folder);
    QFrame* divider = Divider::make(row, QFrame::VLine);
    divider->setFixedHeight(20);
    layout->addWidget(divider);

    m_days = new SegmentedControl({{QStringLiteral("30 Tage"), 30},
                                   {QStringLiteral("90 Tage"), 90},
                                   {QStringLiteral("1 Jahr"), 365},
                                   {QStringLiteral("Alles"), 36500}},
                                  row);
    m_days->setFixedWidth(260);
    m_days->setAccessibleName(QStringLiteral("Zeitraum der Mediathek"));
    connect(m_days, &SegmentedControl::valueChosen, this, &PhotoSorterView::setLibraryDays);
    layout->addWidget(m_days);

    auto* library = new QPushButton(SymbolIcons::icon(QStringLiteral("photo.on.rectangle.angled")),
                                    QStringLiteral("Mediathek analysieren"), row);
    connect(library, &QPushButton::clicked, this, [this] { runLibrary(libraryDays()); });
    layout->addWidget(library);
    layout->addStretch(1);
    m_ignoredButton = new QPushButton(row);
    m_ignoredButton->setToolTip(QStringLiteral(
        "Auf dem Gerät gelassene und schon übertragene Fotos wieder in Analysen zeigen (Klick = zurückholen)"));
    connect(m_ignoredButton, &QPushButton::clicked, this, [this] { m_sorter.forgetIgnored(); });
    layout->addWidget(m_ignoredButton);
    auto* recipes = new QPushButton(SymbolIcons::icon(QStringLiteral("fork.knife")), QStringLiteral("Rezepte"), row);
    recipes->setToolTip(QStringLiteral("Abgelegte Rezepte durchsuchen – nach Titel, Zutat oder Kategorie"));
    connect(recipes, &QPushButton::clicked, this, &PhotoSorterView::showRecipes);
    layout->addWidget(recipes);
    return row;
}

QWidget* PhotoSorterView::settingsRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(16);
    auto group = [&](const QString& title) {
        auto* box = new QHBoxLayout;
        box->setSpacing(6);
        box->addWidget(TextStyles::label(title, TextStyle::callout, row, TextTone::secondary));
        layout->addLayout(box);
        return box;
    };
    QHBoxLayout* home = group(QStringLiteral("Wohnort:"));
    m_home = new QLineEdit(row);
    m_home->setFixedWidth(130);
    m_home->setFont(TextStyles::font(TextStyle::callout));
    m_home->setToolTip(QStringLiteral("Reisen = mehr als 60 km vom Wohnort entfernt. Ort eintippen und Enter."));
    connect(m_home, &QLineEdit::returnPressed, this, &PhotoSorterView::submitHome);
    home->addWidget(m_home);

    // Without product recognition there is no product group to send anywhere: its
    // folder's row stays hidden.
    auto folderGroup = [&](const QString& title, ElidedLabel*& path, void (PhotoSorterView::*change)(), bool shown) {
        QHBoxLayout* box = group(title);
        path = new ElidedLabel(QString(), Qt::ElideMiddle, row);
        // As wide as the path, at most 260, narrower where the row has no room.
        path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        path->setMaximumWidth(260);
        path->setFont(TextStyles::font(TextStyle::callout));
        box->addWidget(path);
        auto* button = new QPushButton(QStringLiteral("Ändern …"), row);
        connect(button, &QPushButton::clicked, this, change);
        box->addWidget(button);
        for (int i = 0; i < box->count(); ++i)
            if (QWidget* widget = box->itemAt(i)->widget())
                widget->setVisible(shown);
    };
    folderGroup(QStringLiteral("Produktfotos nach:"), m_productPath, &PhotoSorterView::changeProductFolder,
                ImageClassifier::seesThings());
    folderGroup(QStringLiteral("Rezepte nach:"), m_recipePath, &PhotoSorterView::changeRecipeFolder, true);
    layout->addStretch(1);
    return row;
}

QWidget* PhotoSorterView::bottomBar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* all = new QPushButton(QStringLiteral("Alle"), bar);
    connect(all, &QPushButton::clicked, this, &PhotoSorterView::chooseAll);
    layout->addWidget(all);
    auto* none = new QPushButton(QStringLiteral("Keine"), bar);
    connect(none, &QPushButton::clicked, this, &PhotoSorterView::chooseNone);
    layout->addWidget(none);
    // The hint and the note wrap where the window is narrow: on one line each they
    // would make the screen wider than most windows.
    m_selection = TextStyles::label(QString(), TextStyle::callout, bar, TextTone::secondary, true);
    layout->addWidget(m_selection, 1);
    layout->addStretch(1);
    m_deleteToggle = new QCheckBox(QStringLiteral("Nach geprüfter Kopie aus Fotos löschen (verschieben)"), bar);
    m_deleteToggle->setToolTip(QStringLiteral("Nur wenn alle Fotos der Gruppe geprüft kopiert wurden. Vorher wird "
                                              "noch einmal gefragt; die Fotos kommen dann in den Papierkorb."));
    connect(m_deleteToggle, &QCheckBox::clicked, this, [this](bool on) { m_sorter.setDeleteFromLibraryAfterCopy(on); });
    layout->addWidget(m_deleteToggle);
    m_folderNote = TextStyles::label(
        QStringLiteral("Ordner: Es entstehen Vorschläge zum Abhaken – mit Rückgängig. Auf ein anderes Laufwerk wird "
                       "geprüft kopiert."),
        TextStyle::caption, bar, TextTone::secondary, true);
    m_folderNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_folderNote, 2);
    m_apply = new QPushButton(QStringLiteral("Ausgewählte übernehmen"), bar);
    m_apply->setDefault(true);
    ButtonStyle::makeProminent(m_apply);
    connect(m_apply, &QPushButton::clicked, this, &PhotoSorterView::applyChosen);
    layout->addWidget(m_apply);
    return bar;
}

void PhotoSorterView::setupModel()
{
    connect(qApp, &QApplication::focusChanged, this, &PhotoSorterView::keepFocusOffList);
    connect(&m_sorter, &PhotoSorter::groupsChanged, this, &PhotoSorterView::syncRows);
    // The bar follows an analysis picture by picture; nothing else needs redoing then.
    connect(&m_sorter, &PhotoSorter::analysisProgressChanged, this, &PhotoSorterView::refreshProgress);
    // The status line changes every few pictures: only its two labels follow.
    connect(&m_sorter, &PhotoSorter::statusChanged, this, [this] {
        m_status->setText(m_sorter.status());
        m_progressStatus->setText(m_sorter.status());
    });
    for (auto signal : {&PhotoSorter::runningChanged, &PhotoSorter::progressChanged,
                        &PhotoSorter::ignoredChanged, &PhotoSorter::sourceIsLibraryChanged,
                        &PhotoSorter::productFolderChanged, &PhotoSorter::homeNameChanged,
                        &PhotoSorter::deleteFromLibraryAfterCopyChanged})
        connect(&m_sorter, signal, this, &PhotoSorterView::refreshState);
    // What the target menus list besides the groups themselves.
    connect(&m_sorter, &PhotoSorter::sourceIsLibraryChanged, this, &PhotoSorterView::refreshRows);
    connect(&m_sorter, &PhotoSorter::productFolderChanged, this, &PhotoSorterView::refreshRows);
    connect(&m_sorter.recipeBook(), &RecipeBook::folderChanged, this, [this] {
        refreshState();
        refreshRows();
    });
    connect(&m_sorter, &PhotoSorter::deletionQuestionChanged, &m_deletion, &DeletionAlert::follow);
    // The span is a preference: another window may change it.
    connect(&Defaults::shared(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == kDaysKey)
            m_days->setValue(libraryDays());
    });
}

// Rows follow the sorter's groups by id: a row whose group stays keeps its state, rows
// of gone groups go, new groups get rows, and the order is the sorter's. A row of a gone
// group serves a new group before a row is built: at once for a group alike in all but
// its id (an analysis run again hands back the same groups), otherwise as one of the
// rows of a turn. New rows are set up a screenful at a time, the first groups first,
// each batch in a turn of the event loop of its own, and rows no group takes are hidden
// at once and deleted a few at a time once all groups have theirs: an analysis that
// hands over dozens of groups shows its first groups at once and does not hold the
// window while all the rows are built, laid out and drawn.
void PhotoSorterView::syncRows()
{
    // A few rows in any case (small groups cost little), more while they fit a screen.
    constexpr int fewestRowsPerTurn = 3;
    constexpr int mostRowsPerTurn = 6;
    constexpr int retiredPerTurn = 8;
    m_rowsTimer.stop();
    const QList<PhotoGroup>& groups = m_sorter.groups();
    QSet<QUuid> present;
    present.reserve(groups.size());
    for (const PhotoGroup& group : groups)
        present.insert(group.id);
    // The rows of gone groups, in the list's order, then those already hidden.
    QList<GroupRow*> spare;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        spare.append(it.value());
        it = m_rows.erase(it);
    }
    std::sort(spare.begin(), spare.end(), [this](GroupRow* a, GroupRow* b) {
        return m_rowsLayout->indexOf(a) < m_rowsLayout->indexOf(b);
    });
    spare += std::exchange(m_retired, {});

    const int screenful = std::max(200, m_scroll->viewport()->height());
    int position = 0;
    int built = 0;
    int builtHeight = 0;
    bool waiting = false;
    for (const PhotoGroup& group : groups) {
        GroupRow* row = m_rows.value(group.id);
        if (!row) {
            const auto alike = std::find_if(spare.begin(), spare.end(), [&](GroupRow* each) { return each->shows(group); });
            if (alike != spare.end()) {
                row = *alike;
                spare.erase(alike);
            } else if (built == mostRowsPerTurn || (built >= fewestRowsPerTurn && builtHeight >= screenful)) {
                waiting = true;
                continue;
            } else {
                ++built;
                builtHeight += rowHeightGuess(group);
                row = spare.isEmpty() ? nullptr : spare.takeFirst();
            }
            if (row)
                row->rebind(group.id, hooks(group.id));
            else
                row = new GroupRow(m_sorter, group.id, hooks(group.id), m_list);
            m_rows.insert(group.id, row);
        }
        if (m_rowsLayout->indexOf(row) != position) {
            m_rowsLayout->removeWidget(row);
            m_rowsLayout->insertWidget(position, row);
        }
        if (row->isHidden())
            row->show();
        ++position;
    }
    // Rows no group took wait hidden for the groups still to come; once every group has
    // its row, a few go per turn.
    for (GroupRow* gone : std::as_const(spare)) {
        if (m_rowsLayout->indexOf(gone) >= 0) {
            m_rowsLayout->removeWidget(gone);
            gone->hide();
        }
    }
    m_retired = std::move(spare);
    if (!waiting) {
        // Fewer in a turn that set up rows.
        for (int n = built > 0 ? retiredPerTurn / 4 : retiredPerTurn; n > 0 && !m_retired.isEmpty(); --n)
            delete m_retired.takeLast();
    }
    followRows();
    refreshState();
    if (waiting || !m_retired.isEmpty())
        m_rowsTimer.start();
}

GroupRow::Hooks PhotoSorterView::hooks(const QUuid& id)
{
    return GroupRow::Hooks{
        [this, id] { return m_chosen.contains(id); },
        [this, id](bool on) { setChosen(id, on); },
        [this](const PhotoGroup& g) { return targets(g, m_sorter); },
        [this, id](const QList<MediaItem>& items, int index) { open(id, items, index); },
        [this, id](const std::optional<QList<MediaItem>>& only) { keep(id, only); },
    };
}

// About how tall a group's row is in the list's width, before it is built: its
// thumbnail lines and the lines of text and buttons around them.
int PhotoSorterView::rowHeightGuess(const PhotoGroup& group) const
{
    constexpr int cellLine = GroupRow::kCellEdge + 6;
    const int perLine = std::max(1, (m_scroll->viewport()->width() - 40 + 6) / cellLine);
    const qsizetype shown = std::min<qsizetype>(group.items.size(), GroupRow::kShownAtFirst);
    return int((shown + perLine - 1) / perLine) * cellLine + 110;
}

void PhotoSorterView::refreshRows()
{
    for (GroupRow* row : std::as_const(m_rows))
        row->refresh();
}

void PhotoSorterView::releaseUnseenPictures()
{
    // A screenful above and below the part in view is kept: scrolling a little back
    // finds the pictures still there.
    QWidget* viewport = m_scroll->viewport();
    const int screenful = viewport->height();
    for (GroupRow* row : std::as_const(m_rows)) {
        MediaThumbGrid* grid = row->grid();
        const QPoint top = grid->mapFrom(viewport, QPoint(0, -screenful));
        grid->keepPicturesWithin(QRect(QPoint(grid->rect().left(), top.y()), QSize(grid->width(), 3 * screenful)));
    }
}

void PhotoSorterView::followRows()
{
    for (GroupRow* row : std::as_const(m_rows))
        row->refreshIfChanged();
}

void PhotoSorterView::refreshState()
{
    const bool running = m_sorter.running();
    // The window waits while a run goes on: what the rows draw with is prepared then
    // rather than with the first rows.
    if (running && !m_prepared) {
        m_prepared = true;
        m_preparationSteps = GroupRow::preparationSteps(m_list);
        m_preparationTimer.start();
    }
    m_source->setEnabled(!running);
    m_settings->setEnabled(!running);
    veilList(running);
    m_days->setValue(libraryDays());
    const qsizetype ignored = m_sorter.ignored().size();
    m_ignoredButton->setVisible(ignored > 0);
    m_ignoredButton->setText(QString::number(ignored) + QStringLiteral(" ausgeblendet"));
    m_home->setPlaceholderText(m_sorter.homeName().isEmpty() ? QStringLiteral("wird erkannt") : m_sorter.homeName());
    const QString home = KnownFolders::home();
    m_productPath->setText(Paths::shortenedHome(m_sorter.productFolder(), home));
    m_recipePath->setText(Paths::shortenedHome(m_sorter.recipeBook().folder(), home));
    m_spinner->setVisible(running);
    m_status->setText(m_sorter.status());

    m_stack->setCurrentIndex(m_sorter.groups().isEmpty() ? 0 : 1);
    m_progressBar->setVisible(running);
    refreshProgress();
    m_progressStatus->setText(m_sorter.status());
    m_selection->setText(selectionText());
    m_deleteToggle->setVisible(m_sorter.sourceIsLibrary());
    m_deleteToggle->setChecked(m_sorter.deleteFromLibraryAfterCopy());
    m_folderNote->setVisible(!m_sorter.sourceIsLibrary());
    m_apply->setText(running ? QStringLiteral("Läuft …") : QStringLiteral("Ausgewählte übernehmen"));
    m_apply->setEnabled(anyShownChosen() && !running);
}

void PhotoSorterView::refreshProgress()
{
    // A carry-out's share where one runs, else an analysis's.
    const std::optional<double> done = m_sorter.progress() ? m_sorter.progress() : m_sorter.analysisProgress();
    m_progress->setValue(int(done.value_or(0) * 1000));
}

void PhotoSorterView::veilList(bool on)
{
    if (m_veil->isHidden() != on)
        return;
    if (!on) {
        m_veil->hide();
        return;
    }
    m_veil->setGeometry(m_scroll->viewport()->rect());
    m_veil->raise();
    m_veil->show();
    if (QWidget* focus = window()->focusWidget(); focus && m_list->isAncestorOf(focus))
        m_veil->setFocus(Qt::OtherFocusReason);
}

// Keys go to the focused widget, not to what lies on top: while the list is veiled,
// focus that comes into a row (by Tab) moves on to the first widget past the list,
// and to the first one before it when it came backwards from there.
void PhotoSorterView::keepFocusOffList(QWidget* old, QWidget* now)
{
    if (!now || m_veil->isHidden() || !m_list->isAncestorOf(now))
        return;
    const auto past = [this, now](QWidget* (QWidget::*step)() const) -> QWidget* {
        for (QWidget* each = (now->*step)(); each && each != now; each = (each->*step)())
            if (!m_list->isAncestorOf(each) && each != m_veil && (each->focusPolicy() & Qt::TabFocus)
                && each->isEnabled() && each->isVisibleTo(window()) && each->window() == window())
                return each;
        return nullptr;
    };
    QWidget* next = past(&QWidget::nextInFocusChain);
    if (next && next == old)
        next = past(&QWidget::previousInFocusChain);
    if (next)
        next->setFocus(Qt::OtherFocusReason);
    else
        m_veil->setFocus(Qt::OtherFocusReason);
}

bool PhotoSorterView::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

QList<GroupRow*> PhotoSorterView::rows() const
{
    QList<GroupRow*> list;
    for (const PhotoGroup& group : m_sorter.groups())
        if (GroupRow* row = m_rows.value(group.id))
            list.append(row);
    return list;
}

GroupRow* PhotoSorterView::row(const QUuid& group) const
{
    return m_rows.value(group);
}

// --- Selection ---

void PhotoSorterView::setChosen(const QUuid& group, bool on)
{
    if (on)
        m_chosen.insert(group);
    else
        m_chosen.remove(group);
    if (GroupRow* row = m_rows.value(group))
        row->refreshIfChanged();
    refreshState();
}

void PhotoSorterView::chooseAll()
{
    m_chosen.clear();
    for (const PhotoGroup& group : m_sorter.groups())
        m_chosen.insert(group.id);
    followRows();
    refreshState();
}

void PhotoSorterView::chooseNone()
{
    m_chosen.clear();
    followRows();
    refreshState();
}

qsizetype PhotoSorterView::selectionCount() const
{
    qsizetype count = 0;
    for (const PhotoGroup& group : m_sorter.groups())
        if (m_chosen.contains(group.id) && group.target != GroupTarget::none())
            count += group.included().size();
    return count;
}

// Ticks of groups that are gone (a rebuild gives new ids) tick nothing on screen.
bool PhotoSorterView::anyShownChosen() const
{
    const QList<PhotoGroup>& groups = m_sorter.groups();
    return std::any_of(groups.cbegin(), groups.cend(), [this](const PhotoGroup& g) { return m_chosen.contains(g.id); });
}

QString PhotoSorterView::selectionText() const
{
    if (!anyShownChosen())
        return QStringLiteral("Haken setzen bei den Gruppen, die übernommen werden sollen");
    return QString::number(selectionCount()) + QStringLiteral(" Fotos/Videos ausgewählt");
}

int PhotoSorterView::libraryDays() const
{
    return int(Defaults::shared().integer(kDaysKey).value_or(kDefaultDays));
}

void PhotoSorterView::setLibraryDays(int days)
{
    Defaults::shared().setValue(kDaysKey, days);
    refreshState();
}

// --- Actions ---

void PhotoSorterView::analyzeFolder()
{
    QPointer<PhotoSorterView> self(this);
    whenChosen(this, QStringLiteral("Welchen Ordner mit Fotos/Videos sortieren?"), QStringLiteral("Analysieren"),
               m_model.current(), [self](const QString& folder) {
                   self->m_sorter.analyze(folder, [self] {
                       if (self)
                           self->chooseNone();
                   });
               });
}

void PhotoSorterView::runLibrary(int days)
{
    QPointer<PhotoSorterView> self(this);
    m_sorter.analyzeLibrary(days, [self] {
        if (self)
            self->chooseNone();
    });
}

void PhotoSorterView::submitHome()
{
    QPointer<PhotoSorterView> self(this);
    m_sorter.setHome(m_home->text(), [self](bool found) {
        if (self && found)
            self->m_home->clear();
    });
}

void PhotoSorterView::changeProductFolder()
{
    whenChosen(this, QStringLiteral("Ordner für Produktfotos"), QStringLiteral("Wählen"), std::nullopt,
               [this](const QString& folder) { m_sorter.setProductFolder(folder); });
}

void PhotoSorterView::changeRecipeFolder()
{
    whenChosen(this, QStringLiteral("Ordner für Rezepte"), QStringLiteral("Wählen"), std::nullopt,
               [this](const QString& folder) { m_sorter.setRecipeFolder(folder); });
}

void PhotoSorterView::applyChosen()
{
    if (!(m_sorter.sourceIsLibrary() && m_sorter.deleteFromLibraryAfterCopy())) {
        runApply();
        return;
    }
    if (m_confirm)
        m_confirm->close();
    auto* alert = new QMessageBox(QMessageBox::Question, QStringLiteral("Fotos nach dem Kopieren aus Fotos löschen?"),
                                  QStringLiteral("Fotos nach dem Kopieren aus Fotos löschen?"), QMessageBox::NoButton, this);
    alert->setInformativeText(QStringLiteral("Erst wird jede Datei geprüft kopiert. Danach kommen die Fotos aus der "
                                             "Mediathek in den Papierkorb; vorher wird noch einmal gefragt."));
    QPushButton* remove = alert->addButton(QStringLiteral("Kopieren und danach aus Fotos löschen"), QMessageBox::DestructiveRole);
    QPushButton* copyOnly = alert->addButton(QStringLiteral("Nur kopieren"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_confirm = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, remove, copyOnly] {
        QAbstractButton* answer = alert->clickedButton();
        if (answer == copyOnly) {
            m_sorter.setDeleteFromLibraryAfterCopy(false);
            runApply();
        } else if (answer == remove) {
            runApply();
        }
    });
    alert->open();
}

void PhotoSorterView::runApply()
{
    QPointer<PhotoSorterView> self(this);
    m_sorter.apply(m_chosen, [self](const QString& summary) {
        if (!self)
            return;
        self->chooseNone();
        if (!self->m_sorter.sourceIsLibrary() && summary.contains(QStringLiteral("Verschiebungen")) && self->m_showProposals)
            self->m_showProposals();
        Q_EMIT self->applied(summary);
    });
}

void PhotoSorterView::keep(const QUuid& group, const std::optional<QList<MediaItem>>& only)
{
    m_chosen.remove(group);
    m_sorter.keepOnDevice(group, only);
    if (GroupRow* row = m_rows.value(group))
        row->refreshIfChanged();
    refreshState();
}

void PhotoSorterView::open(const QUuid& group, const QList<MediaItem>& items, int index)
{
    if (m_lightbox)
        m_lightbox->close();
    QPointer<PhotoSorter> sorter(&m_sorter);
    PhotoLightbox::Excluded excluded{
        [sorter, group]() -> QSet<QString> {
            if (sorter)
                for (const PhotoGroup& each : sorter->groups())
                    if (each.id == group)
                        return each.excluded;
            return {};
        },
        [sorter, group](const QSet<QString>& set) {
            if (!sorter)
                return;
            const auto& groups = sorter->groups();
            if (std::none_of(groups.cbegin(), groups.cend(), [&](const PhotoGroup& g) { return g.id == group; }))
                return;
            sorter->editGroups([&](QList<PhotoGroup>& list) {
                for (PhotoGroup& each : list)
                    if (each.id == group) {
                        each.excluded = set;
                        return;
                    }
            });
        },
    };
    auto* box = new PhotoLightbox(items, index, std::move(excluded), m_sorter.library(), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_lightbox = box;
    box->open();
}

void PhotoSorterView::showRecipes()
{
    RecipeBrowser::openSheet(m_sorter.recipeBook(), this);
}
