/*
 * Builds a modal sheet around a private copy of a folder profile and hands the result to a
 * callback. The controls write into that copy at once and then redraw from it through
 * `updateProtected` or `updateControls`; the text of the collective folders is the exception and
 * is read in `save`. Saving, cancelling and closing the window all pass through `report`, whose
 * flag lets one answer out at most. `withdraw` sets the same flag beforehand and so closes the
 * sheet silently. The widgets must exist before either update function runs, so the constructor
 * calls `setupViews` first.
 */
#include "agentui/ProfileEditor.h"

#include "agentui/AgentStyle.h"
#include "core/FolderChooser.h"
#include "platform/ElidedLabel.h"
#include "platform/FutureWatch.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One click moves the archive delay by 15 days, so the way from 0 to 720 takes 48 clicks.
constexpr qint64 kArchiveStep = 15;
constexpr qint64 kArchiveMost = 720;
// Serves twice: as the value stored when the video proposal is switched on, and as the smallest
// number its title shows.
constexpr qint64 kVideoDays = 30;
const QColor kOrange(0xF0, 0x8C, 0x00);

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Blanks and tabs off both ends; line breaks stay.
QString trimBlanks(const QString& text)
{
    // The second loop stops at start, so a text made of blanks alone gives an empty string and not
    // a negative length.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

ProfileEditor::ProfileEditor(const FolderProfile& profile, bool isNew, Done onDone, QWidget* parent)
    : QDialog(parent)
    , m_profile(profile)
    , m_isNew(isNew)
    , m_onDone(std::move(onDone))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_isNew ? QStringLiteral("Software-Projekt erkannt") : QStringLiteral("Projekt"));
    setFixedSize(680, 700);
    setupViews();
    // Filled once here and not in updateControls, so that operating another control does not
    // overwrite what the user is typing.
    m_groups->setText(m_profile.groups.join(QStringLiteral(", ")));
    updateProtected();
    updateControls();
}

ProfileEditor::~ProfileEditor() = default;

QStringList ProfileEditor::parseGroups(const QString& text)
{
    QStringList names;
    // SkipEmptyParts drops pieces with nothing between the commas; pieces holding just blanks are
    // caught after trimming. "Unterlagen, ,Medien" therefore gives two names.
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = trimBlanks(piece);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString ProfileEditor::videoTitle(qint64 days)
{
    // While the proposal is off the stored number is 0, yet the title still has to name a delay: 0
    // reads as 30 Tagen, 90 stays 90.
    return QStringLiteral("Nie geöffnete große Videos (über 20 MB) nach ")
           + QString::number(std::max(days, kVideoDays)) + QStringLiteral(" Tagen zum Löschen vorschlagen");
}

QString ProfileEditor::archiveTitle(qint64 days)
{
    return QStringLiteral("Archivieren nach ") + QString::number(days) + QStringLiteral(" Tagen ohne Nutzung");
}

QString ProfileEditor::archiveNote(qint64 days)
{
    // A delay of 0 means that archiving is off, which the note spells out beside the title.
    return days != 0 ? QStringLiteral("→ Archiv › Jahr") : QStringLiteral("(aus)");
}

// --- Views ---

void ProfileEditor::setupViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(makeHeader());
    layout->addWidget(makeProtectedList(), 1);

    m_tidy = new QCheckBox(
        QStringLiteral("Den Rest aufräumen: nicht geschützte Ordner und Dateien in Sammelordner verschieben"), this);
    // toggled also fires when updateControls sets the box. The nested call ends there, because
    // setting the box to the state it already has emits nothing.
    connect(m_tidy, &QCheckBox::toggled, this, [this](bool on) {
        m_profile.tidyAllowed = on;
        updateControls();
    });
    layout->addWidget(m_tidy);

    m_groupsRow = new QWidget(this);
    auto* groups = new QHBoxLayout(m_groupsRow);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(new QLabel(QStringLiteral("Sammelordner:"), m_groupsRow));
    m_groups = new QLineEdit(m_groupsRow);
    m_groups->setPlaceholderText(QStringLiteral("Unterlagen, Medien, Archiv"));
    groups->addWidget(m_groups, 1);
    layout->addWidget(m_groupsRow);

    layout->addWidget(makeArchiveRow());

    m_videos = new QCheckBox(this);
    // clicked, unlike toggled, stays silent when updateControls sets the box. With toggled,
    // opening a profile that stores 90 days would run setVideosOn and replace the 90 with 30.
    connect(m_videos, &QCheckBox::clicked, this, &ProfileEditor::setVideosOn);
    layout->addWidget(m_videos);

    layout->addWidget(TextStyles::label(
        QStringLiteral("Verschieben passiert nie automatisch – du bekommst Vorschläge zum Abhaken, alles lässt sich "
                       "rückgängig machen."),
        TextStyle::caption, this, TextTone::secondary, true));
    layout->addWidget(makeButtons());
}

QWidget* ProfileEditor::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* shield = new QLabel(header);
    // The shield is as tall as a line of the sized font, and the pixmap is requested with the
    // device pixel ratio so that it stays sharp on dense screens.
    const int size = QFontMetrics(AgentStyle::sized(30)).height();
    shield->setPixmap(SymbolIcons::icon(QStringLiteral("shield.lefthalf.filled"), AgentStyle::tint(palette()))
                          .pixmap(QSize(size, size), devicePixelRatioF()));
    row->addWidget(shield, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = TextStyles::heading(m_isNew ? QStringLiteral("Software-Projekt erkannt: „") + m_profile.name + u'“'
                                          : QStringLiteral("Projekt „") + m_profile.name + u'“',
                                  TextStyle::title2, QFont::Bold, header);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    const QString subtitle = m_isNew ? QStringLiteral("Diese Einträge werden für Veröffentlichung, Skripte oder "
                                                      "Werkzeuge gebraucht. Der Agent fasst sie nie an – bitte prüfen.")
                                     : QStringLiteral("Geschützte Einträge werden nie verschoben, umbenannt oder "
                                                      "gelöscht.");
    texts->addWidget(TextStyles::label(subtitle, TextStyle::callout, header, TextTone::secondary, true));
    row->addLayout(texts, 1);
    return header;
}

QWidget* ProfileEditor::makeProtectedList()
{
    auto* scroll = new QScrollArea(this);
    scroll->setMinimumHeight(280);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    m_protectedHeader = TextStyles::heading(QString(), TextStyle::subheadline, QFont::DemiBold, list, TextTone::secondary);
    column->addWidget(m_protectedHeader);
    // The entries get a layout of their own, so updateProtected can empty it completely without
    // touching the heading above or the button below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    QPushButton* add = AgentStyle::button(QStringLiteral("Ordner schützen …"), QStringLiteral("plus"), list);
    connect(add, &QPushButton::clicked, this, &ProfileEditor::addProtected);
    column->addWidget(add, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget* ProfileEditor::makeArchiveRow()
{
    m_archiveRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_archiveRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_archive = new QLabel(m_archiveRow);
    row->addWidget(m_archive);
    // A stepper: one step down and one step up.
    auto* stepper = new QWidget(m_archiveRow);
    auto* buttons = new QHBoxLayout(stepper);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    m_archiveDown = new QToolButton(stepper);
    m_archiveDown->setText(QStringLiteral("−"));
    m_archiveDown->setAccessibleName(QStringLiteral("Weniger Tage"));
    // Holding the button down repeats clicked, so the delay keeps moving until updateControls
    // disables the button at the end of the range.
    m_archiveDown->setAutoRepeat(true);
    connect(m_archiveDown, &QToolButton::clicked, this, [this] { stepArchive(-1); });
    m_archiveUp = new QToolButton(stepper);
    m_archiveUp->setText(QStringLiteral("+"));
    m_archiveUp->setAccessibleName(QStringLiteral("Mehr Tage"));
    m_archiveUp->setAutoRepeat(true);
    connect(m_archiveUp, &QToolButton::clicked, this, [this] { stepArchive(1); });
    buttons->addWidget(m_archiveDown);
    buttons->addWidget(m_archiveUp);
    row->addWidget(stepper);
    m_archiveNote = TextStyles::label(QString(), TextStyle::body, m_archiveRow, TextTone::secondary);
    row->addWidget(m_archiveNote);
    row->addStretch(1);
    return m_archiveRow;
}

QWidget* ProfileEditor::makeButtons()
{
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_cancel = new QPushButton(m_isNew ? QStringLiteral("Nicht aufräumen") : QStringLiteral("Abbrechen"), buttons);
    // In a dialog, a focused auto-default button takes over the Return key. Switching that off
    // here keeps Return from cancelling through this button; the save button is the default.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ProfileEditor::cancel);
    row->addWidget(m_cancel);
    m_save = AgentStyle::button(m_isNew ? QStringLiteral("Profil anlegen und analysieren") : QStringLiteral("Sichern"),
                                QString(), buttons, AgentStyle::ButtonKind::prominent);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ProfileEditor::save);
    row->addWidget(m_save);
    return buttons;
}

void ProfileEditor::updateProtected()
{
    // A row may go from a click of its own button.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // A layout item does not own its widget, so the two are disposed of separately. The widget
        // goes through AgentStyle::retire because its own button's click handler may still be
        // running.
        AgentStyle::retire(item->widget());
        delete item;
    }
    m_protectedHeader->setText(QStringLiteral("Geschützt (") + QString::number(m_profile.protectedEntries.size())
                               + u')');
    // The heading sits in the scrolled list widget, so its parent is the right parent for the rows
    // too.
    QWidget* list = m_protectedHeader->parentWidget();
    for (const ProtectedEntry& entry : std::as_const(m_profile.protectedEntries)) {
        auto* rowWidget = new QWidget(list);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(AgentStyle::symbolLabel(QStringLiteral("lock.fill"), TextStyle::body, kOrange, rowWidget));
        row->addWidget(TextStyles::heading(entry.path, TextStyle::body, QFont::Medium, rowWidget));
        auto* reason = new ElidedLabel(entry.reason, Qt::ElideRight, rowWidget);
        TextStyles::apply(reason, TextStyle::caption, TextTone::secondary);
        row->addWidget(reason, 1);
        QToolButton* remove =
            AgentStyle::symbolButton(QStringLiteral("minus.circle"), QStringLiteral("Schutz aufheben"), TextStyle::body,
                                     rowWidget);
        // The id is captured by value: entry refers into the list that removeProtected changes,
        // while the connection lives as long as the button.
        connect(remove, &QToolButton::clicked, this, [this, id = entry.id] { removeProtected(id); });
        row->addWidget(remove);
        m_rows->addWidget(rowWidget);
    }
}

void ProfileEditor::updateControls()
{
    // Brings the controls in line with m_profile, so an action changes the profile first and calls
    // this afterwards. With tidying off, the groups and archive rows are greyed out but their
    // values stay in the profile; the video box does not depend on tidying.
    m_tidy->setChecked(m_profile.tidyAllowed);
    m_groupsRow->setEnabled(m_profile.tidyAllowed);
    m_archiveRow->setEnabled(m_profile.tidyAllowed);
    m_archive->setText(archiveTitle(m_profile.archiveAfterDays));
    m_archiveNote->setText(archiveNote(m_profile.archiveAfterDays));
    m_archiveDown->setEnabled(m_profile.archiveAfterDays > 0);
    m_archiveUp->setEnabled(m_profile.archiveAfterDays < kArchiveMost);
    m_videos->setText(videoTitle(m_profile.suggestDeleteUnusedVideosDays));
    m_videos->setChecked(m_profile.suggestDeleteUnusedVideosDays > 0);
}

// --- Actions ---

void ProfileEditor::stepArchive(int direction)
{
    // Values off the 15-day grid are not rounded, just clamped at the ends: 7 days one step down
    // is -8 and becomes 0, 710 one step up is 725 and becomes 720.
    m_profile.archiveAfterDays =
        std::clamp(m_profile.archiveAfterDays + direction * kArchiveStep, qint64(0), kArchiveMost);
    updateControls();
}

void ProfileEditor::setVideosOn(bool on)
{
    // Switching on stores 30 days whatever was stored earlier, and switching off stores 0, which
    // is how the profile records "no proposal".
    m_profile.suggestDeleteUnusedVideosDays = on ? kVideoDays : 0;
    updateControls();
}

void ProfileEditor::removeProtected(const QUuid& id)
{
    // Matches by id, not by path. An unknown id leaves the entries as they are, and the rows are
    // simply rebuilt.
    m_profile.protectedEntries.removeIf([&id](const ProtectedEntry& entry) { return entry.id == id; });
    updateProtected();
}

void ProfileEditor::addProtected()
{
    // An answer that arrives after the sheet has gone changes nothing.
    FutureWatch::whenFinished(this,
                              FolderChooser::chooseFolder(QStringLiteral("Welcher Ordner soll geschützt werden?"),
                                                          QStringLiteral("Schützen"), m_profile.rootPath),
                              [this](const QFuture<std::optional<QString>>& choice) {
                                  // Flattens two levels of optional, so a future without a result
                                  // and a dialog closed without a choice both end here without any
                                  // change.
                                  if (const auto folder = FutureWatch::result(choice).value_or(std::nullopt))
                                      protect(*folder);
                              });
}

void ProfileEditor::protect(const QString& folder)
{
    // Entries are stored relative to the root. No value or an empty path gives nothing to protect,
    // and both leave the profile untouched.
    const std::optional<QString> path = m_profile.relative(folder);
    if (!path || path->isEmpty())
        return;
    for (const ProtectedEntry& entry : std::as_const(m_profile.protectedEntries))
        if (entry.path == *path)
            return;
    // The fresh id is what the new row's remove button will pass to removeProtected.
    m_profile.protectedEntries.append(ProtectedEntry{QUuid::createUuid(), *path, QStringLiteral("Von dir geschützt")});
    updateProtected();
}

void ProfileEditor::save()
{
    // A field without a usable name, such as one holding just commas and blanks, keeps the groups
    // the profile had before.
    if (const QStringList names = parseGroups(m_groups->text()); !names.isEmpty())
        m_profile.groups = names;
    // The callback runs while the sheet is still open, and accept() is called on this object
    // afterwards, so the callback must not destroy the sheet directly.
    report(m_profile);
    accept();
}

void ProfileEditor::cancel()
{
    report(std::nullopt);
    // Must name the base class: the override of reject() calls cancel(), so a plain reject() here
    // would recurse without end.
    QDialog::reject();
}

void ProfileEditor::reject()
{
    // Escape and closing the window cancel, like the cancel button.
    cancel();
}

void ProfileEditor::withdraw()
{
    // Set before closing, so that report() stays silent from now on. The base class's reject() is
    // called directly and does not pass through cancel().
    m_reported = true;
    QDialog::reject();
}

void ProfileEditor::report(const std::optional<FolderProfile>& profile)
{
    if (m_reported)
        return;
    // Set before the callback runs, so a callback that closes or withdraws the sheet cannot
    // trigger a second report. The flag is set even when there is no callback.
    m_reported = true;
    if (m_onDone)
        m_onDone(profile);
}
