/*
 * Builds the import screen of one device and keeps it in step with the session. The constructor
 * creates the widgets, then connects the session's signals; from then on refresh() redraws the
 * screen from the session's state and the ticked keys. Ticks are held as CameraSession keys, not
 * as files, so they outlast a new listing of the device. An import goes from startImport(),
 * through the question in askBeforeDeleting() when deleting is ticked, to run(), which turns the
 * keys back into files and hands them to the session.
 */
#include "photos/DeviceImportView.h"

#include "photos/CameraPreview.h"
#include "photos/CameraSession.h"
#include "photos/DeviceTileGrid.h"

#include "core/FolderChooser.h"
#include "core/KnownFolders.h"

#include "platform/BusySpinner.h"
#include "platform/Defaults.h"
#include "platform/Divider.h"
#include "platform/ElidedLabel.h"
#include "platform/EmptyStateView.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Names under which the choices are stored. Renaming one leaves the value stored so far unread,
// and the default applies again.
const QString kTarget = QStringLiteral("deviceImportTarget");
const QString kByDate = QStringLiteral("deviceImportByDate");
const QString kToPhotos = QStringLiteral("deviceImportToPhotos");

QString defaultTarget()
{
    return KnownFolders::pictures() + QStringLiteral("/Import");
}

// A check box bound to a stored setting: read once, written at every change.
QCheckBox* storedCheckBox(const QString& text, const QString& key, bool fallback, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    // Set before the connection below, so showing the fallback does not store it; a value is
    // written once the box changes.
    box->setChecked(Defaults::shared().boolValue(key).value_or(fallback));
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { Defaults::shared().setValue(key, on); });
    return box;
}

} // namespace

DeviceImportView::DeviceImportView(const Camera& camera, QWidget* parent)
    : DeviceImportView(camera, CameraPorts::connect(camera.port), parent)
{
}

DeviceImportView::DeviceImportView(const Camera& camera, std::unique_ptr<CameraDevice> device, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_session(std::make_unique<CameraSession>(camera, std::move(device)))
{
    setObjectName(QStringLiteral("deviceImport"));
    // The views come first: refresh() writes to their widgets, and the session's signals can call
    // it as soon as setupModel() has connected them. The session already exists here, since the
    // grid takes a reference to it.
    setupViews();
    setupModel();
    refresh();
}

DeviceImportView::~DeviceImportView()
{
    // The grid and the sheets read the session: they go first.
    if (m_preview)
        delete m_preview.data();
    if (m_confirmation)
        delete m_confirmation.data();
    // The waiting, empty and tile pages are children of the area, so the grid goes with it. A
    // deleted child leaves its parent's list, so the QWidget destructor does not delete it a
    // second time.
    delete m_area;
    // A running import goes on without the screen: the session ends it, stores what
    // arrived, closes the device and then goes itself.
    CameraSession* session = m_session.release();
    // Cut before close(): a signal reaching refresh() from here on would use the area and the grid
    // that were just deleted. The session was made without a parent and is released from its
    // pointer, so it can outlive the screen.
    session->disconnect(this);
    if (session->running()) {
        // deleteLater() instead of delete, because finished is emitted from the session's own
        // code, which has to return before the object goes. Connected before close(), so that the
        // signal cannot be missed.
        connect(session, &CameraSession::finished, session, &QObject::deleteLater);
        session->close();
    } else {
        session->close();
        delete session;
    }
}

void DeviceImportView::setupModel()
{
    connect(m_session.get(), &CameraSession::changed, this, &DeviceImportView::refresh);
    // Whatever the result, a run ends with nothing ticked and the delete box off.
    connect(m_session.get(), &CameraSession::finished, this, [this] {
        setChosen({});
        m_deleteAfter->setChecked(false);
        refresh();
    });
}

void DeviceImportView::setupViews()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(Divider::make(this));

    m_area = new QStackedWidget(this);
    m_waiting = new QWidget(m_area);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setSpacing(10);
    waiting->addStretch(1);
    waiting->addWidget(new BusySpinner(24, m_waiting), 0, Qt::AlignHCenter);
    m_waitingStatus = TextStyles::label(QString(), TextStyle::body, m_waiting, TextTone::secondary);
    m_waitingStatus->setObjectName(QStringLiteral("waitingStatus"));
    m_waitingStatus->setAlignment(Qt::AlignCenter);
    m_waitingStatus->setWordWrap(true);
    waiting->addWidget(m_waitingStatus);
    waiting->addStretch(1);
    m_empty = new EmptyStateView(QStringLiteral("checkmark.circle"), QString(), QString(), m_area);
    // The first callback ticks or unticks a file, the second opens its preview. The grid changes
    // no ticks in m_chosen itself; setChosen() passes the resulting set back to it.
    m_grid = new DeviceTileGrid(*m_session,
                                {[this](const CameraItem& file) { toggle(file); },
                                 [this](const CameraItem& file) { open(file); }},
                                m_area);
    m_area->addWidget(m_waiting);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_grid);
    column->addWidget(m_area, 1);

    column->addWidget(Divider::make(this));
    column->addWidget(makeProgressRow());
    column->addWidget(makeBottomBar());
}

QWidget* DeviceImportView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* symbol = new QLabel(header);
    // The symbol gets the height of a title2 line, so it scales with the font.
    const int edge = QFontMetrics(TextStyles::font(TextStyle::title2, font())).height();
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("camera"), palette().color(QPalette::Highlight)).pixmap(edge, edge));
    row->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = TextStyles::heading(m_camera.name.isEmpty() ? QStringLiteral("Gerät") : m_camera.name,
                                     TextStyle::title3, QFont::Bold, header);
    name->setObjectName(QStringLiteral("deviceName"));
    names->addWidget(name);
    m_status = TextStyles::label(QString(), TextStyle::caption, header, TextTone::secondary);
    m_status->setObjectName(QStringLiteral("deviceStatus"));
    names->addWidget(m_status);
    row->addLayout(names);
    row->addStretch(1);
    m_onlyNew = new QCheckBox(QStringLiteral("Nur neue zeigen"), header);
    m_onlyNew->setObjectName(QStringLiteral("onlyNew"));
    // Ticked before the connection: otherwise the change would call refresh() while the file area,
    // the progress row and the bottom bar do not exist yet.
    m_onlyNew->setChecked(true);
    connect(m_onlyNew, &QCheckBox::toggled, this, &DeviceImportView::refresh);
    row->addWidget(m_onlyNew);
    auto* all = new QPushButton(QStringLiteral("Alle wählen"), header);
    all->setObjectName(QStringLiteral("selectAll"));
    connect(all, &QPushButton::clicked, this, &DeviceImportView::selectAll);
    row->addWidget(all);
    auto* none = new QPushButton(QStringLiteral("Keine"), header);
    none->setObjectName(QStringLiteral("selectNone"));
    connect(none, &QPushButton::clicked, this, [this] { setChosen({}); });
    row->addWidget(none);
    return header;
}

QWidget* DeviceImportView::makeProgressRow()
{
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    // A child widget does not paint its own background by default; without this the tint set below
    // would not show.
    m_progressRow->setAutoFillBackground(true);
    QPalette tinted = m_progressRow->palette();
    // The two colours are mixed channel by channel: a base of 1.0 and an accent of 0.5 give 0.88 +
    // 0.06 = 0.94. The weights add up to 1, so the result stays within the 0 to 1 that fromRgbF()
    // expects.
    QColor accent = palette().color(QPalette::Highlight);
    const QColor base = palette().color(QPalette::Window);
    // The accent at 12 % over the window's colour.
    tinted.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.88 + accent.redF() * 0.12,
                                                       base.greenF() * 0.88 + accent.greenF() * 0.12,
                                                       base.blueF() * 0.88 + accent.blueF() * 0.12));
    m_progressRow->setPalette(tinted);
    auto* row = new QHBoxLayout(m_progressRow);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(360);
    row->addWidget(m_progress, 1);
    m_progressStatus = TextStyles::heading(QString(), TextStyle::callout, QFont::Bold, m_progressRow);
    m_progressStatus->setObjectName(QStringLiteral("progressStatus"));
    row->addWidget(m_progressStatus);
    row->addStretch(1);
    row->addWidget(TextStyles::label(QStringLiteral("Bitte warten – Gerät nicht abstecken"), TextStyle::body,
                                     m_progressRow, TextTone::secondary));
    // Hidden until refresh() finds the session running.
    m_progressRow->hide();
    return m_progressRow;
}

QWidget* DeviceImportView::makeBottomBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_count = TextStyles::label(QString(), TextStyle::body, bar, TextTone::secondary);
    m_count->setObjectName(QStringLiteral("chosenCount"));
    row->addWidget(m_count);
    QFrame* line = Divider::make(bar, QFrame::VLine);
    line->setFixedHeight(18);
    row->addWidget(line);
    row->addWidget(TextStyles::label(QStringLiteral("Nach:"), TextStyle::body, bar, TextTone::secondary));
    m_target = new ElidedLabel(QString(), Qt::ElideMiddle, bar);
    m_target->setObjectName(QStringLiteral("targetPath"));
    // As wide as the path up to 260, cut in the middle beyond.
    m_target->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_target->setMinimumWidth(60);
    m_target->setMaximumWidth(260);
    row->addWidget(m_target);
    auto* choose = new QPushButton(QStringLiteral("Ordner wählen …"), bar);
    choose->setObjectName(QStringLiteral("chooseTarget"));
    connect(choose, &QPushButton::clicked, this, &DeviceImportView::chooseTarget);
    row->addWidget(choose);
    m_byDate = storedCheckBox(QStringLiteral("nach Datum ordnen (Jahr › Monat)"), kByDate, true, bar);
    m_byDate->setObjectName(QStringLiteral("byDate"));
    row->addWidget(m_byDate);
    m_toPhotos = storedCheckBox(QStringLiteral("auch in Fotos-Mediathek"), kToPhotos, false, bar);
    m_toPhotos->setObjectName(QStringLiteral("toPhotos"));
    row->addWidget(m_toPhotos);
    // Not stored, unlike the two boxes before it: it starts off on a new screen and is cleared
    // when a run finishes, so deleting has to be chosen again for the next import.
    m_deleteAfter = new QCheckBox(QStringLiteral("danach vom Gerät löschen"), bar);
    m_deleteAfter->setObjectName(QStringLiteral("deleteAfter"));
    row->addWidget(m_deleteAfter);
    row->addStretch(1);
    m_import = new QPushButton(QStringLiteral("Importieren"), bar);
    m_import->setObjectName(QStringLiteral("import"));
    m_import->setDefault(true);
    connect(m_import, &QPushButton::clicked, this, &DeviceImportView::startImport);
    row->addWidget(m_import);
    m_target->setText(Paths::shortenedHome(target(), KnownFolders::home()));
    return bar;
}

// Read back from the page on show instead of kept in a field, so the two cannot disagree.
DeviceImportView::Area DeviceImportView::area() const
{
    if (m_area->currentWidget() == m_waiting)
        return Area::waiting;
    return m_area->currentWidget() == m_empty ? Area::empty : Area::tiles;
}

QList<CameraItem> DeviceImportView::shown() const
{
    if (!m_onlyNew->isChecked())
        return m_session->files();
    // Worked out anew at each call: once a file's key is in the session's imported set, the next
    // refresh() leaves its tile out.
    QList<CameraItem> fresh;
    for (const CameraItem& file : m_session->files())
        if (!m_session->imported().contains(CameraSession::key(file)))
            fresh.append(file);
    return fresh;
}

QMessageBox* DeviceImportView::confirmation() const
{
    // Null again once the box has closed, because it deletes itself on close and the QPointer
    // notices.
    return m_confirmation.data();
}

CameraPreview* DeviceImportView::preview() const
{
    return m_preview.data();
}

QString DeviceImportView::target() const
{
    // The default is returned but not stored, so it applies until setTarget() has saved a folder.
    return Defaults::shared().string(kTarget).value_or(defaultTarget());
}

// Redraws everything without asking what changed, so it may be called after a change of the
// session, the filter or the ticks. It alters neither the ticks nor the session.
void DeviceImportView::refresh()
{
    const CameraSession& session = *m_session;
    m_status->setText(session.status());
    const QList<CameraItem> files = shown();
    // Tested before the empty list: until the session is ready, no files means not listed yet, not
    // that there is nothing to import.
    if (!session.ready()) {
        m_waitingStatus->setText(session.status());
        m_area->setCurrentWidget(m_waiting);
    } else if (files.isEmpty()) {
        if (m_onlyNew->isChecked())
            m_empty->setContent(QStringLiteral("checkmark.circle"), QStringLiteral("Alles schon importiert"),
                                QStringLiteral("Schalte „Nur neue zeigen“ aus, um alle Bilder auf dem Gerät zu sehen."));
        else
            m_empty->setContent(QStringLiteral("checkmark.circle"), QStringLiteral("Keine Bilder"), QString());
        m_area->setCurrentWidget(m_empty);
    } else {
        m_area->setCurrentWidget(m_grid);
    }
    // Done whichever page is on show, so the grid does not hold on to files that are no longer in
    // the list.
    m_grid->setFiles(files);
    m_grid->setEnabled(!session.running());

    m_progressRow->setVisible(session.running());
    // The bar counts in thousandths: a progress of 0.256 becomes 256 of 1000, and no progress
    // becomes 0.
    m_progress->setValue(int(session.progress().value_or(0.0) * 1000));
    m_progressStatus->setText(session.status());

    // Counts the ticked keys, not the tiles. With five files ticked, two of them imported earlier,
    // turning the filter on hides those two, but the count stays at five and run() still passes on
    // all five.
    m_count->setText(QString::number(m_chosen.size()) + QStringLiteral(" ausgewählt"));
    m_import->setText(session.running() ? QStringLiteral("Läuft …") : QStringLiteral("Importieren"));
    m_import->setEnabled(!m_chosen.isEmpty() && !session.running());
}

// The one place that writes m_chosen, so the grid's marks, the count and the import button follow
// each change of the ticks.
void DeviceImportView::setChosen(const QSet<QString>& chosen)
{
    m_chosen = chosen;
    m_grid->setChosen(chosen);
    refresh();
}

void DeviceImportView::toggle(const CameraItem& file)
{
    QSet<QString> chosen = m_chosen;
    const QString key = CameraSession::key(file);
    // remove() reports whether the key was there: a ticked file is unticked by the call itself, an
    // unticked one is inserted. Files that give the same key are ticked together.
    if (!chosen.remove(key))
        chosen.insert(key);
    setChosen(chosen);
}

void DeviceImportView::selectAll()
{
    // Exactly what is shown: ticked files the filter hides are unticked.
    QSet<QString> chosen;
    for (const CameraItem& file : shown())
        chosen.insert(CameraSession::key(file));
    setChosen(chosen);
}

void DeviceImportView::open(const CameraItem& file)
{
    // One preview at a time. The pointer turns null when the sheet deletes itself on close, and
    // the next file can be opened.
    if (m_preview)
        return;
    m_preview = new CameraPreview(*m_session, file, this);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->open();
}

void DeviceImportView::startImport()
{
    // The same conditions that disable the button in refresh(). run() makes neither check itself.
    if (m_chosen.isEmpty() || m_session->running())
        return;
    if (m_deleteAfter->isChecked())
        askBeforeDeleting();
    else
        run();
}

void DeviceImportView::askBeforeDeleting()
{
    // Still set while a question is open, so a second call cannot stack another box over it.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nach dem Import vom Gerät löschen?"),
                                QStringLiteral("Nach dem Import vom Gerät löschen?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setInformativeText(QStringLiteral("Gelöscht wird nur, wenn alle ausgewählten Dateien sicher angekommen sind."));
    QPushButton* both = box->addButton(QStringLiteral("Importieren und vom Gerät löschen"), QMessageBox::DestructiveRole);
    QPushButton* only = box->addButton(QStringLiteral("Nur importieren"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so a hasty Enter or Escape starts no
    // import; the handler below does nothing for it.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, both, only](QAbstractButton* clicked) {
        // Must come before run(), which reads the box to tell the session whether to delete.
        if (clicked == only)
            m_deleteAfter->setChecked(false);
        if (clicked == both || clicked == only)
            run();
    });
    m_confirmation = box;
    // Returns at once; the import starts later from the handler above. The files are gathered only
    // then, so one that left the session's list meanwhile is not requested.
    box->open();
}

void DeviceImportView::run()
{
    QList<CameraItem> files;
    // Walks the session's list and not the keys, which fixes the order and drops keys without a
    // file: with three files ticked and one gone from the list, two are handed over. The filter
    // plays no part here.
    for (const CameraItem& file : m_session->files())
        if (m_chosen.contains(CameraSession::key(file)))
            files.append(file);
    m_session->download(files, target(), m_byDate->isChecked(), m_toPhotos->isChecked(), m_deleteAfter->isChecked());
}

void DeviceImportView::chooseTarget()
{
    QFuture<std::optional<QString>> chosen =
        FolderChooser::chooseFolder(QStringLiteral("Wohin importieren?"), QStringLiteral("Hierhin"));
    FutureWatch::whenFinished(this, chosen, [this](const QFuture<std::optional<QString>>& future) {
        // Two optionals lie inside each other: the outer one from reading the future, the inner
        // one the chooser's answer. Unless both hold a value, the target stays as it was.
        if (const auto folder = FutureWatch::result(future); folder && *folder)
            setTarget(**folder);
    });
}

void DeviceImportView::setTarget(const QString& path)
{
    // The full path goes into the settings, where target() and so run() read it. The label gets a
    // shortened form for display and is no source for the path.
    Defaults::shared().setValue(kTarget, path);
    m_target->setText(Paths::shortenedHome(path, KnownFolders::home()));
}
