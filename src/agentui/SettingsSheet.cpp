/*
 * Builds a scrolling column of group boxes and ties their controls to the agent in a loop. A
 * user's action calls a setter or an edit on the agent, and the agent's change signals lead back
 * to the methods that refresh the interval, the folder rows and the switch. The controls report
 * through signals that a programmatic change does not emit, so a refresh is not written back. The
 * constructor first makes the widgets, then connects, then fills them once by hand. The language
 * model's state and the safety notes are set while the widgets are made and are not refreshed
 * afterwards.
 */
#include "agentui/SettingsSheet.h"

#include "agent/AgentAI.h"
#include "agent/AgentSchedule.h"
#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "agentui/SwitchButton.h"
#include "agentui/UpdateSection.h"
#include "core/Edition.h"
#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "platform/FutureWatch.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"
#include "update/Updater.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fixed colours that do not follow the palette: green for an available model, red for the symbol
// that removes a folder.
const QColor kGreen(0x28, 0xA7, 0x45);
const QColor kRed(0xE0, 0x3E, 0x36);

QLabel* caption(const QString& text, QWidget* parent)
{
    return TextStyles::label(text, TextStyle::caption, parent, TextTone::secondary, true);
}

} // namespace

// Uses the shared updater; the other constructor lets a caller pass its own.
SettingsSheet::SettingsSheet(CleanupAgent& agent, QWidget* parent)
    : SettingsSheet(agent, Updater::shared(), parent)
{
}

// The agent is kept by reference and must outlive the sheet. The updater is not kept here: it is
// handed on to the update section, which holds its own reference to it.
SettingsSheet::SettingsSheet(CleanupAgent& agent, Updater& updater, QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
{
    // Has to come first: the update methods and the lambda below use m_interval, m_folderRows,
    // m_addFolder and m_autoDuplicates, which are null until the views exist.
    setupViews(updater);
    connect(&m_agent, &AgentState::intervalHoursChanged, this, &SettingsSheet::updateInterval);
    connect(&m_agent, &AgentState::duplicateFoldersChanged, this, &SettingsSheet::updateFolders);
    // setChecked emits toggled but not clicked, so showing the agent's value does not run the
    // handler in makeDuplicates that writes it.
    connect(&m_agent, &AgentState::autoDuplicatesChanged, this,
            [this] { m_autoDuplicates->setChecked(m_agent.autoDuplicates()); });
    // The signals above report later changes only, so the current values are fetched here once.
    updateInterval();
    updateFolders();
    m_autoDuplicates->setChecked(m_agent.autoDuplicates());
}

SettingsSheet::~SettingsSheet() = default;

void SettingsSheet::setupViews(Updater& updater)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the viewport, which is why the horizontal scroll bar can stay
    // off; height beyond the viewport scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    m_updates = new UpdateSection(updater, form);
    column->addWidget(m_updates);
    // The make methods return group boxes without a parent. Adding them to the column, which is
    // already installed on the form, makes them the form's children, and the form then owns them.
    column->addWidget(makeSchedule());
    column->addWidget(makeDuplicates());
    column->addWidget(makeModel());
    column->addWidget(makeSafety());
    // Takes up spare height, so that the groups stay together at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll);
}

QWidget* SettingsSheet::makeSchedule()
{
    auto* section = new QGroupBox(QStringLiteral("Zeitplan"));
    auto* column = new QVBoxLayout(section);
    auto* form = new QFormLayout;
    m_interval = new QComboBox(section);
    // Items are added in the order of intervalOptions(), and pickInterval relies on this when it
    // uses the item's index to look up the option. The hours go along as item data, by which
    // updateInterval finds the item for a stored interval.
    for (const AgentSchedule::IntervalOption& option : AgentSchedule::intervalOptions())
        m_interval->addItem(option.title, option.hours);
    // Only a choice of the user writes the interval: its setter restarts the schedule
    // and may start a scan at once.
    connect(m_interval, &QComboBox::activated, this, &SettingsSheet::pickInterval);
    form->addRow(QStringLiteral("Automatisch prüfen"), m_interval);
    column->addLayout(form);
    column->addWidget(caption(QStringLiteral("Läuft, solange ") + Edition::appName()
                                  + QStringLiteral(" geöffnet ist. Regeln ohne „automatisch“ erscheinen als Vorschlag "
                                                   "zum Bestätigen."),
                              section));
    return section;
}

QWidget* SettingsSheet::makeDuplicates()
{
    auto* section = new QGroupBox(QStringLiteral("Doppelte Dateien"));
    auto* column = new QVBoxLayout(section);
    // Stays empty here; updateFolders fills it and later empties and refills it, while the button
    // and the switch below keep their places.
    m_folderRows = new QVBoxLayout;
    m_folderRows->setSpacing(4);
    column->addLayout(m_folderRows);
    m_addFolder = new QPushButton(QStringLiteral("Ordner hinzufügen …"), section);
    // A push button in a dialog is auto-default unless told otherwise and would take over Return
    // while it has the focus.
    m_addFolder->setAutoDefault(false);
    connect(m_addFolder, &QPushButton::clicked, this, &SettingsSheet::addDuplicateFolder);
    column->addWidget(m_addFolder, 0, Qt::AlignLeft);
    m_autoDuplicates = new SwitchButton(QStringLiteral("Doppelte automatisch in den Papierkorb (ohne Nachfrage)"),
                                        section);
    // clicked comes after the button has changed its state, so the argument is the new value, not
    // the one before the click.
    connect(m_autoDuplicates, &SwitchButton::clicked, this, [this](bool on) { m_agent.setAutoDuplicates(on); });
    column->addWidget(m_autoDuplicates);
    column->addWidget(
        caption(QStringLiteral("Verglichen wird der Inhalt, nicht der Name. Die älteste Datei bleibt immer erhalten."),
                section));
    return section;
}

QWidget* SettingsSheet::makeModel()
{
    auto* section = new QGroupBox(QStringLiteral("KI"));
    auto* column = new QVBoxLayout(section);
    // Asked once, when the section is made. No signal is connected for it, so an open sheet keeps
    // showing the state it found then.
    const bool available = AgentAI::isAvailable();
    const QColor colour = available ? kGreen : TextStyles::secondary(palette());
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(AgentStyle::symbolLabel(available ? QStringLiteral("checkmark.circle.fill")
                                                     : QStringLiteral("info.circle"),
                                           TextStyle::body, colour, section),
                   0, Qt::AlignTop);
    m_modelText = TextStyles::label(AgentAI::statusText(), TextStyle::body, section, TextTone::primary, true);
    // Works on a copy of the label's palette and changes the text colour alone, so the status text
    // matches the symbol beside it and the other roles stay as they were.
    QPalette textPalette = m_modelText->palette();
    textPalette.setColor(QPalette::WindowText, colour);
    m_modelText->setPalette(textPalette);
    row->addWidget(m_modelText, 1);
    column->addLayout(row);
    column->addWidget(caption(QStringLiteral("Regeln mit „Mit KI einsortieren“ lassen die KI anhand von Name und Inhalt "
                                             "einen passenden Unterordner wählen – bevorzugt einen vorhandenen."),
                              section));
    return section;
}

QWidget* SettingsSheet::makeSafety()
{
    auto* section = new QGroupBox(QStringLiteral("Sicherheit"));
    auto* column = new QVBoxLayout(section);
    column->addWidget(TextStyles::label(QStringLiteral("• Es wird nie endgültig gelöscht – nur in den Papierkorb.\n"
                                                       "• Jede Aktion steht im Verlauf und lässt sich rückgängig "
                                                       "machen.\n"
                                                       "• System, Programme und Einstellungsordner werden nie "
                                                       "angefasst."),
                                        TextStyle::callout, section, TextTone::primary, true));
    return section;
}

void SettingsSheet::updateInterval()
{
    // A stored interval that is none of the choices selects none until the user picks.
    m_interval->setCurrentIndex(m_interval->findData(m_agent.intervalHours()));
}

// Rebuilds the rows from scratch out of the agent's list instead of comparing old and new. Rows
// follow the order of the list, and a path that is listed twice gets two rows.
void SettingsSheet::updateFolders()
{
    // A row may go from a click of its own button.
    while (QLayoutItem* item = m_folderRows->takeAt(0)) {
        // takeAt hands over the layout item but does not touch the row widget, so the two are
        // dealt with separately. The widget has to be read from the item before the item is
        // deleted.
        AgentStyle::retire(item->widget());
        delete item;
    }
    // The labels belonged to the rows just retired, so their pointers must not stay in the list
    // that shownFolders reads.
    m_folderLabels.clear();
    // The button was made as a child of the group box in makeDuplicates, so its parent is the
    // section in which the new rows belong.
    QWidget* section = m_addFolder->parentWidget();
    const QString home = KnownFolders::home();
    for (const QString& path : m_agent.duplicateFolders()) {
        auto* rowWidget = new QWidget(section);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(AgentStyle::symbolLabel(QStringLiteral("folder"), TextStyle::body,
                                               AgentStyle::tint(palette()), rowWidget));
        QLabel* label = TextStyles::label(Paths::shortenedHome(path, home), TextStyle::body, rowWidget);
        // The label shows the path with the home folder shortened; the full path remains readable
        // here.
        label->setToolTip(path);
        m_folderLabels.append(label);
        row->addWidget(label, 1);
        QToolButton* remove = AgentStyle::symbolButton(QStringLiteral("minus.circle"), QStringLiteral("Entfernen"),
                                                       TextStyle::body, rowWidget);
        // A destructive button: its symbol is drawn in red.
        remove->setIcon(SymbolIcons::icon(QStringLiteral("minus.circle"), kRed));
        // The path is captured by value, since the loop variable is a reference into a list that
        // does not last until the click. The full path is passed on, not the shortened text of the
        // label, because removal compares whole entries.
        connect(remove, &QToolButton::clicked, this, [this, path] { removeDuplicateFolder(path); });
        row->addWidget(remove);
        m_folderRows->addWidget(rowWidget);
    }
}

// Reads the texts back from the labels, so the result has the shortened form and the order on
// screen, not the agent's stored paths.
QStringList SettingsSheet::shownFolders() const
{
    QStringList shown;
    for (const QLabel* label : m_folderLabels)
        shown.append(label->text());
    return shown;
}

// --- Actions ---

void SettingsSheet::pickInterval(int index)
{
    // The method can also be called directly, so the index is checked before it is used; -1, the
    // combo box's value for no selection, leaves the agent unchanged.
    const QList<AgentSchedule::IntervalOption> options = AgentSchedule::intervalOptions();
    if (index < 0 || index >= options.size())
        return;
    // Lets a direct call show the same choice as a pick by hand. setCurrentIndex does not emit
    // activated, so this does not lead back into pickInterval.
    m_interval->setCurrentIndex(index);
    m_agent.setIntervalHours(options.at(index).hours);
}

// With the entries A, B, A, a click on either row of A leaves just B. The rows are not touched
// here; they follow when the agent reports the change.
void SettingsSheet::removeDuplicateFolder(const QString& path)
{
    m_agent.editDuplicateFolders([&path](QStringList& folders) { folders.removeAll(path); });
}

// Returns without waiting for the answer; the list is edited later, in the callback.
void SettingsSheet::addDuplicateFolder()
{
    // An answer that arrives after the sheet has gone changes nothing.
    FutureWatch::whenFinished(this,
                              FolderChooser::chooseFolder(QStringLiteral("Ordner nach Doppelten durchsuchen"),
                                                          QStringLiteral("Hinzufügen")),
                              [this](const QFuture<std::optional<QString>>& choice) {
                                  // The result is an optional within an optional: there may be no
                                  // result at all, or a result without a folder. value_or folds
                                  // both cases into one empty value, and then the list stays as it
                                  // is.
                                  if (const auto folder = FutureWatch::result(choice).value_or(std::nullopt))
                                      m_agent.editDuplicateFolders(
                                          [&folder](QStringList& folders) { folders.append(*folder); });
                              });
}
