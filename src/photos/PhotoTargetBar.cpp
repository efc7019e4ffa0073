/*
 * Turns a click on a target button or menu entry into a PhotosModel::exportTo call. Send-to
 * targets go straight to startTransfer with their own move flag; other folders pass through send,
 * which may first update the recent folders. The two switches and the recent folders live in
 * Defaults, so a change made elsewhere comes back through valueChanged and the bar follows it.
 * rebuildTargets replaces the whole button row when one of its sources changes, while refresh
 * adapts the status, the enabled state and the progress to the model. setupViews has to run first
 * because the other steps use its widgets.
 */
#include "photos/PhotoTargetBar.h"

#include "photos/PhotoTargets.h"
#include "photos/PhotosModel.h"

#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "core/Pins.h"
#include "core/SendTo.h"

#include "platform/Defaults.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kByDate = QStringLiteral("photosByDate");
const QString kRemove = QStringLiteral("photosRemove");
const QString kRecent = QStringLiteral("recentPhotoTargets");

QPushButton* targetButton(const QString& text, const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol), text, parent);
    button->setToolTip(tip);
    // A mouse click then leaves the keyboard focus where it was; the button is still reachable
    // with Tab.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The send-to targets stand out in the accent colour.
void makeProminent(QPushButton* button)
{
    // The colours are read from the palette when the button is built. The caller must have set the
    // "symbol" property before, because the icon is made again from it: the style sheet colours
    // the text but not the icon, which needs the highlighted-text colour itself.
    const QPalette palette = button->palette();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px;"
                       " padding: 4px 10px; } QPushButton:disabled { background: %3; }")
            .arg(palette.color(QPalette::Highlight).name(), palette.color(QPalette::HighlightedText).name(),
                 palette.color(QPalette::Disabled, QPalette::Highlight).name()));
    button->setIcon(SymbolIcons::icon(button->property("symbol").toString(),
                                      palette.color(QPalette::HighlightedText)));
}

} // namespace

PhotoTargetBar::PhotoTargetBar(BrowserModel& browser, PhotosModel& photos, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_photos(photos)
{
    // rebuildTargets fills the layout made in setupViews, and refresh sets the row's enabled state
    // and hides the progress row, so neither may come earlier.
    setupViews();
    setupModel();
    rebuildTargets();
    refresh();
}

void PhotoTargetBar::setupViews()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* selection = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("selectionStatus"));
    QFont headline = m_status->font();
    headline.setBold(true);
    m_status->setFont(headline);
    selection->addWidget(m_status);
    m_delete = new QPushButton(SymbolIcons::icon(QStringLiteral("trash")), QStringLiteral("Löschen"), this);
    m_delete->setObjectName(QStringLiteral("deleteSelected"));
    m_delete->setToolTip(
        QStringLiteral("Ausgewählte Fotos aus der Mediathek löschen (Entf) – sie kommen in den Papierkorb"));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: #c62828; }"));
    connect(m_delete, &QPushButton::clicked, this, &PhotoTargetBar::deleteRequested);
    selection->addWidget(m_delete);
    selection->addStretch(1);
    Defaults& defaults = Defaults::shared();
    m_byDate = new QCheckBox(QStringLiteral("Unterordner nach Monat (JJJJ-MM)"), this);
    // The stored value is set before toggled is connected, so building the bar writes nothing back
    // to the settings. A switch never stored counts as off.
    m_byDate->setChecked(defaults.boolValue(kByDate).value_or(false));
    connect(m_byDate, &QCheckBox::toggled, this, [](bool on) { Defaults::shared().setValue(kByDate, on); });
    m_remove = new QCheckBox(QStringLiteral("Danach aus Fotos löschen (verschieben)"), this);
    m_remove->setChecked(defaults.boolValue(kRemove).value_or(false));
    connect(m_remove, &QCheckBox::toggled, this, [](bool on) { Defaults::shared().setValue(kRemove, on); });
    selection->addWidget(m_byDate);
    selection->addWidget(m_remove);
    column->addLayout(selection);

    // The targets sit in a widget of their own so that refresh can disable the label and the
    // buttons with one call.
    m_targetRow = new QWidget(this);
    m_targetRow->setObjectName(QStringLiteral("targetRow"));
    auto* row = new QHBoxLayout(m_targetRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Übertragen nach:"), m_targetRow);
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label);
    auto* scroll = new QScrollArea(m_targetRow);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder fills the visible width and grows beyond it when the buttons need more. With both
    // scroll bars off, a long row neither widens the window nor takes extra height.
    scroll->setWidgetResizable(true);
    auto* buttons = new QWidget(scroll);
    m_targetButtons = new QHBoxLayout(buttons);
    m_targetButtons->setContentsMargins(0, 0, 0, 0);
    m_targetButtons->setSpacing(6);
    scroll->setWidget(buttons);
    // One row of buttons high.
    scroll->setFixedHeight(QPushButton(QStringLiteral("X")).sizeHint().height() + 4);
    row->addWidget(scroll, 1);
    column->addWidget(m_targetRow);

    m_progressRow = new QWidget(this);
    auto* progress = new QVBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(2);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setTextVisible(false);
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    QFont caption = m_progressText->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_progressText->setFont(caption);
    progress->addWidget(m_progress);
    progress->addWidget(m_progressText);
    column->addWidget(m_progressRow);
}

void PhotoTargetBar::setupModel()
{
    // These signals cover the sources of the row: the send-to targets, the quick-access folders
    // and the current folder. The fourth, the recent folders, is a setting and arrives through
    // valueChanged below.
    connect(&SendTo::shared(), &SendTo::targetsChanged, this, &PhotoTargetBar::rebuildTargets);
    connect(&Pins::shared(), &Pins::entriesChanged, this, &PhotoTargetBar::rebuildTargets);
    connect(&m_browser, &BrowserModel::currentChanged, this, &PhotoTargetBar::rebuildTargets);
    // Every screen of every window shares the settings.
    connect(&Defaults::shared(), &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == kRecent) {
            rebuildTargets();
        } else if (key == kByDate || key == kRemove) {
            QCheckBox* box = key == kByDate ? m_byDate : m_remove;
            // Without the blocker, setChecked would emit toggled and write the value just received
            // back into Defaults. The box still repaints.
            const QSignalBlocker quiet(box);
            box->setChecked(Defaults::shared().boolValue(key).value_or(false));
        }
    });
    connect(&m_photos, &PhotosModel::selectedChanged, this, &PhotoTargetBar::refresh);
    connect(&m_photos, &PhotosModel::progressChanged, this, &PhotoTargetBar::refresh);
}

QStringList PhotoTargetBar::recentTargets() const
{
    return PhotoTargets::recent(Defaults::shared().string(kRecent).value_or(QString()));
}

QStringList PhotoTargetBar::targets() const
{
    return PhotoTargets::offered(m_browser.current(), SendTo::shared().targets(), Pins::shared().folders(),
                                 recentTargets());
}

void PhotoTargetBar::rebuildTargets()
{
    // takeAt hands over the layout item, which is deleted at once, but the button itself has to
    // wait: a click can lead here through send and the changed recent folders, while that button's
    // signal and its captured folder are still in use. The stretch at the end is an item without a
    // widget.
    while (QLayoutItem* item = m_targetButtons->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* holder = m_targetButtons->parentWidget();
    for (const SendTarget& target : SendTo::shared().targets()) {
        auto* button = targetButton(target.name + (target.move ? QStringLiteral(" ➜") : QString()), target.symbol,
                                    (target.move ? QStringLiteral("Verschieben") : QStringLiteral("Kopieren"))
                                        + QStringLiteral(" nach ") + target.path,
                                    holder);
        button->setProperty("symbol", target.symbol);
        makeProminent(button);
        // The handler keeps copies of the path and the flag, not a reference into the target list,
        // which may change while the button exists.
        const QString dest = Paths::standardized(target.url());
        const bool move = target.move;
        // This goes past send, so a send-to target is not added to the recent folders. The flag is
        // always given here: with move false the photos stay in the library even when the delete
        // switch is on.
        connect(button, &QPushButton::clicked, this, [this, dest, move] { startTransfer(dest, move); });
        m_targetButtons->addWidget(button);
    }
    // targets() returns standardized paths, so the current folder is brought to the same form
    // before the comparison. A folder that is both current and pinned gets the current folder's
    // symbol.
    const QString current = Paths::standardized(m_browser.current());
    for (const QString& folder : targets()) {
        const QString symbol = folder == current                  ? QStringLiteral("folder.fill")
                               : Pins::shared().contains(folder) ? QStringLiteral("pin.fill")
                                                                 : QStringLiteral("clock");
        // When the path yields no file name, the whole path serves as the label, so the button is
        // not left blank.
        auto* button = targetButton(Paths::fileName(folder).isEmpty() ? folder : Paths::fileName(folder), symbol,
                                    folder, holder);
        button->setProperty("symbol", symbol);
        button->setProperty("folder", folder);
        // No flag means that the delete switch decides, and that the folder may be remembered.
        connect(button, &QPushButton::clicked, this, [this, folder] { send(folder, std::nullopt); });
        m_targetButtons->addWidget(button);
    }
    auto* other = targetButton(QStringLiteral("Anderer Ordner …"), QStringLiteral("folder.badge.questionmark"),
                               QString(), holder);
    connect(other, &QPushButton::clicked, this, &PhotoTargetBar::chooseFolder);
    m_targetButtons->addWidget(other);
    auto* edit = targetButton(QStringLiteral("Ziele bearbeiten …"), QStringLiteral("slider.horizontal.3"), QString(),
                              holder);
    connect(edit, &QPushButton::clicked, this, &PhotoTargetBar::showEditor);
    m_targetButtons->addWidget(edit);
    m_targetButtons->addStretch(1);
}

void PhotoTargetBar::refresh()
{
    const qsizetype selected = m_photos.selected().size();
    m_status->setText(selected == 0 ? QStringLiteral("Bilder anklicken zum Auswählen (Umschalt für Bereich)")
                                    : QStringLiteral("%1 ausgewählt").arg(selected));
    m_delete->setVisible(selected > 0);
    const auto& progress = m_photos.progress();
    // The targets wait for a selection, and a running transfer locks them so that the row cannot
    // start a second one. The two buttons at the end of the row are disabled along with them.
    m_targetRow->setEnabled(selected > 0 && !progress);
    m_progressRow->setVisible(progress.has_value());
    if (progress) {
        // A range from 0 to 0 would turn the bar into Qt's busy indicator. With a total of 0 the
        // range becomes 0 to 1 and the bar stays empty.
        m_progress->setRange(0, std::max(progress->total, 1));
        m_progress->setValue(progress->done);
        m_progressText->setText(QStringLiteral("Übertrage %1 von %2 …").arg(progress->done).arg(progress->total));
    }
}

void PhotoTargetBar::send(const QString& to, std::optional<bool> removeFromPhotos)
{
    const QString dest = Paths::standardized(to);
    // A given flag marks a target with its own rule, and such a transfer leaves the recent folders
    // alone.
    if (!removeFromPhotos) {
        Defaults& defaults = Defaults::shared();
        // remembering returns nothing for the current or a pinned folder, and the setting then
        // stays untouched. Otherwise the new text is stored before the transfer starts, whatever
        // its outcome.
        if (const auto raw = PhotoTargets::remembering(defaults.string(kRecent).value_or(QString()), dest,
                                                       m_browser.current(), Pins::shared().contains(dest)))
            defaults.setValue(kRecent, *raw);
    }
    startTransfer(dest, removeFromPhotos);
}

void PhotoTargetBar::startTransfer(const QString& dest, std::optional<bool> removeFromPhotos)
{
    // The switches count as they are when the transfer starts.
    Defaults& defaults = Defaults::shared();
    // The target's flag wins over the switch. A given false stays false with the switch on; the
    // switch is used when no flag was given, and without a stored value nothing is deleted.
    const bool remove = removeFromPhotos.value_or(defaults.boolValue(kRemove).value_or(false));
    const bool byDate = defaults.boolValue(kByDate).value_or(false);
    // The handler has to remove its own connection after the first exportFinished, or each
    // transfer would leave one behind that reacts to all later ones. The handle exists only once
    // connect has returned, so the handler shares a pointer to it that is filled in then.
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(&m_photos, &PhotosModel::exportFinished, this, [this, dest, finished] {
        QObject::disconnect(*finished);
        // The pane shows the destination: the new files and month folders appear.
        if (Paths::standardized(m_browser.current()) == dest)
            m_browser.reload();
    });
    // Called after connecting, so that even a finish reported during this call would reach the
    // handler.
    m_photos.exportTo(dest, byDate, remove);
}

void PhotoTargetBar::chooseFolder()
{
    // The dialog opens at the pane's current folder and its answer arrives later through the
    // callback. The switches are read then, not when the dialog opens.
    QFuture<std::optional<QString>> chosen = FolderChooser::chooseFolder(
        QStringLiteral("Fotos übertragen nach …"), QStringLiteral("Hierhin übertragen"), m_browser.current());
    FutureWatch::whenFinished(this, chosen, [this](const QFuture<std::optional<QString>>& future) {
        // Both the future's result and the folder inside it can be missing. In either case nothing
        // is sent.
        if (const auto folder = FutureWatch::result(future); folder && *folder)
            send(**folder, std::nullopt);
    });
}

void PhotoTargetBar::showEditor()
{
    // The editor is requested through the browser model; the bar has no view of its own for it.
    m_browser.setShowSendToEditor(true);
}

void PhotoTargetBar::fillSendToMenu(QMenu& menu, const std::function<void()>& takeClicked)
{
    const QList<SendTarget>& sendTo = SendTo::shared().targets();
    for (const SendTarget& target : sendTo) {
        const QString dest = Paths::standardized(target.url());
        const bool move = target.move;
        menu.addAction(SymbolIcons::icon(target.symbol),
                       target.name + (move ? QStringLiteral("  (verschieben)") : QString()), this,
                       [this, dest, move, takeClicked] {
                           // takeClicked runs first because exportTo is given no photos and works
                           // from the model: what the caller changes in the selection here has to
                           // be in place before the transfer starts. The action holds its own copy
                           // of the function, since the menu is used after fillSendToMenu has
                           // returned.
                           takeClicked();
                           startTransfer(dest, move);
                       });
    }
    // The separator is left out when no send-to entry stands above it. The next one needs no such
    // test, because targets() holds at least the current folder.
    if (!sendTo.isEmpty())
        menu.addSeparator();
    for (const QString& folder : targets())
        menu.addAction(Paths::fileName(folder).isEmpty() ? folder : Paths::fileName(folder), this,
                       [this, folder, takeClicked] {
                           takeClicked();
                           send(folder, std::nullopt);
                       });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Anderer Ordner …"), this, [this, takeClicked] {
        takeClicked();
        chooseFolder();
    });
    // Opening the editor transfers nothing, so this entry does not call takeClicked.
    menu.addAction(QStringLiteral("Ziele bearbeiten …"), this, &PhotoTargetBar::showEditor);
}
