/*
 * Runs the agent's screen from a few optional values: the open area, sheet, guide, rule and
 * profile. A setter stores its value, lets the matching update method take down the old page or
 * dialog and build the new one, and then emits its signal. Control also flows back: a dialog
 * closed by the user, or an editor that reports, calls the setter with nothing, so state and
 * windows stay in step. The agent's signals feed the status line and the proposed profile, which
 * has no value here because the agent holds it. Dialogs sit in QPointer slots, and a slot must be
 * emptied or refilled whenever its dialog is replaced.
 */
#include "agentui/AgentView.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentGuide.h"
#include "agentui/AgentHeader.h"
#include "agentui/AgentHome.h"
#include "agentui/AgentStyle.h"
#include "agentui/HistoryArea.h"
#include "platform/LinesLabel.h"
#include "agentui/ProfileEditor.h"
#include "agentui/ProjectsArea.h"
#include "agentui/ProposalsArea.h"
#include "agentui/RuleEditor.h"
#include "agentui/RulesSheet.h"
#include "agentui/SettingsSheet.h"
#include "agentui/SheetFrame.h"
#include "mail/MailRulesEditor.h"
#include "mail/MailScanView.h"
#include "mail/MailScanner.h"
#include "photosorter/PhotoSorter.h"
#include "photosorter/PhotoSorterView.h"
#include "platform/BusySpinner.h"
#include "platform/Divider.h"
#include "platform/TextStyles.h"
#include "recipes/RecipeBook.h"
#include "recipes/RecipeBrowser.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QHideEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

// The agent's status text in at most two lines, cut with "…" after the second.
class AgentStatusText final : public LinesLabel {
public:
    explicit AgentStatusText(QWidget* parent)
        : LinesLabel(2, parent)
    {
        TextStyles::apply(this, TextStyle::callout, TextTone::secondary);
    }
};

namespace {

const QString declinedProfileStatus =
    QStringLiteral("Abgebrochen – ohne Schutzprofil wird ein Software-Projekt nicht aufgeräumt.");

// Closes a dialog this screen no longer wants, without its report; it goes once its
// own events are over.
void dismiss(QDialog* dialog)
{
    // An empty slot is fine here, so the update methods can call this without checking whether
    // something is open.
    if (!dialog)
        return;
    // Must come before closing: close() emits finished(), and the handler from present() would
    // take that for the user closing the dialog and reset the state just set.
    dialog->disconnect();
    // The editors report through a callback given to their constructor, not through a signal
    // connected here, so cutting the connections is not enough for them and they are withdrawn
    // instead.
    if (auto* editor = qobject_cast<ProfileEditor*>(dialog))
        editor->withdraw();
    else if (auto* rules = qobject_cast<RuleEditor*>(dialog))
        rules->withdraw();
    else
        dialog->close();
    // Harmless if closing has already scheduled the deletion through WA_DeleteOnClose, as Qt
    // accepts repeated calls.
    dialog->deleteLater();
}

} // namespace

AgentView::AgentView(BrowserModel& model, QWidget* parent)
    : AgentView(model, CleanupAgent::shared(), PhotoSorter::shared(), MailScanner::shared(), RecipeBook::shared(),
                parent)
{
}

AgentView::AgentView(BrowserModel& model, CleanupAgent& agent, PhotoSorter& photos, MailScanner& mail,
                     RecipeBook& recipes, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_agent(agent)
    , m_photos(photos)
    , m_mail(mail)
    , m_recipes(recipes)
{
    // The views come first, because setupModels() ends by filling the status line widgets created
    // here.
    setupViews();
    setupModels();
}

AgentView::~AgentView()
{
    // Needed besides hideEvent(): once QWidget's own destructor runs, the override in this class
    // can no longer be reached, and the agent would go on counting this screen as shown.
    m_agent.setShown(this, false);
    // The dialogs are children and go with the screen; none of them reports any more.
    for (QDialog* dialog : {m_sheetDialog.data(), m_guideDialog.data(), m_ruleEditor.data(),
                            static_cast<QDialog*>(m_proposedEditor.data()),
                            static_cast<QDialog*>(m_editedEditor.data())})
        if (dialog)
            dialog->disconnect(this);
}

void AgentView::setupViews()
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new AgentHeader(m_model, m_agent, m_mail, m_recipes, this);
    connect(m_header, &AgentHeader::homeRequested, this, [this] { setArea(std::nullopt); });
    connect(m_header, &AgentHeader::sheetRequested, this, [this](AgentSheet sheet) { setSheet(sheet); });
    connect(m_header, &AgentHeader::guideRequested, this, [this] { setShowGuide(true); });
    layout->addWidget(m_header);

    // Spinner and text share one container, so hiding it removes the whole row and gives its
    // height back to the pages.
    m_statusLine = new QWidget(this);
    auto* status = new QHBoxLayout(m_statusLine);
    status->setContentsMargins(12, 0, 12, 6);
    status->setSpacing(8);
    m_spinner = new BusySpinner(14, m_statusLine);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_statusText = new AgentStatusText(m_statusLine);
    status->addWidget(m_statusText, 1, Qt::AlignVCenter);
    layout->addWidget(m_statusLine);

    layout->addWidget(Divider::make(this));

    // The home page stays in the stack for the life of the screen, while an area's page is added
    // when it opens and removed when it is left.
    m_pages = new QStackedWidget(this);
    m_homePage = new QScrollArea(m_pages);
    m_homePage->setFrameShape(QFrame::NoFrame);
    m_homePage->setWidgetResizable(true);
    m_homePage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_homePage->viewport()->setBackgroundRole(QPalette::Base);
    m_home = new AgentHome(m_agent, m_photos, m_mail, m_recipes, m_homePage);
    connect(m_home, &AgentHome::areaRequested, this, [this](AgentArea area) { setArea(area); });
    connect(m_home, &AgentHome::sheetRequested, this, [this](AgentSheet sheet) { setSheet(sheet); });
    m_homePage->setWidget(m_home);
    m_pages->addWidget(m_homePage);
    layout->addWidget(m_pages, 1);
}

void AgentView::setupModels()
{
    connect(&m_agent, &AgentState::runningChanged, this, &AgentView::updateStatusLine);
    connect(&m_agent, &AgentState::statusChanged, this, &AgentView::updateStatusLine);
    connect(&m_agent, &AgentState::pendingProfileChanged, this, &AgentView::updateProposedProfile);
    // Shows a status the agent already had before the connections existed. A profile already
    // pending is not looked for here, since the screen is not visible yet; showEvent() does that.
    updateStatusLine();
}

void AgentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What the agent finds while the user looks at it is no news for the badge.
    m_agent.setShown(this, true);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The agent is told before this test because hideEvent() signs the screen off for
    // those as well; the loading and the proposal below are left to a real show.
    if (event->spontaneous())
        return;
    // The recipe counts of the home page and the photo area need the recipes loaded;
    // a book that found none looks again each time the screen appears.
    if (m_recipes.recipes().isEmpty())
        m_recipes.load();
    // Catches up on a proposal that arrived while the screen was hidden, when
    // updateProposedProfile() declined to open it. Qt marks the widget visible before it sends
    // this event, so the visibility test there passes now.
    updateProposedProfile();
}

void AgentView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_agent.setShown(this, false);
}

// --- Status line and page ---

void AgentView::updateStatusLine()
{
    // The two conditions are independent: a finished agent with a message shows text without the
    // spinner, and a running agent without a message shows the spinner alone.
    const bool running = m_agent.running();
    m_statusLine->setVisible(running || !m_agent.status().isEmpty());
    m_spinner->setVisible(running);
    m_statusText->setText(m_agent.status());
}

bool AgentView::isStatusLineShown() const
{
    // Asks isHidden() and not isVisible(), so the answer reflects what updateStatusLine() decided
    // even while the screen itself is not on display.
    return !m_statusLine->isHidden();
}

bool AgentView::isSpinnerShown() const
{
    return isStatusLineShown() && !m_spinner->isHidden();
}

QString AgentView::statusText() const
{
    return isStatusLineShown() ? m_statusText->text() : QString();
}

QStringList AgentView::statusLines() const
{
    // The line breaks depend on the label's current width, so the result can change when the
    // window is resized.
    return isStatusLineShown() ? m_statusText->lines(m_statusText->width()) : QStringList();
}

// Defined here because QPointer casts down from QObject to hand out its pointer, which needs the
// complete ProfileEditor type; the header only declares it.
ProfileEditor* AgentView::proposedProfileEditor() const
{
    return m_proposedEditor;
}

ProfileEditor* AgentView::editedProfileEditor() const
{
    return m_editedEditor;
}

QWidget* AgentView::page() const
{
    return m_pages->currentWidget();
}

void AgentView::setArea(std::optional<AgentArea> area)
{
    // Choosing the open area again keeps its page, and with it the page's view state, and emits
    // nothing.
    if (area == m_area)
        return;
    m_area = area;
    m_header->setArea(area);
    updatePage();
    Q_EMIT areaChanged();
}

void AgentView::updatePage()
{
    // An area's page keeps its view state only while it is open; it may be left from
    // one of its own controls, so it goes once that event is over.
    if (m_areaPage) {
        // QStackedWidget does not delete a widget it removes, so the page has to be retired
        // separately. The pointer is cleared at once, so nothing here uses a page on its way out.
        m_pages->removeWidget(m_areaPage);
        AgentStyle::retire(m_areaPage);
        m_areaPage = nullptr;
    }
    if (!m_area) {
        m_pages->setCurrentWidget(m_homePage);
        return;
    }
    m_areaPage = makeAreaPage(*m_area);
    m_pages->addWidget(m_areaPage);
    m_pages->setCurrentWidget(m_areaPage);
}

QWidget* AgentView::makeAreaPage(AgentArea area)
{
    // A new AgentArea needs its case here, as updatePage() puts the result into the stack without
    // a check.
    switch (area) {
    case AgentArea::cleanup: return new ProposalsArea(m_model, m_agent, m_pages);
    case AgentArea::photos: return new PhotoSorterView(m_model, [this] { setArea(AgentArea::cleanup); }, m_pages);
    case AgentArea::receipts: return new MailScanView(m_pages);
    case AgentArea::projects: {
        auto* projects = new ProjectsArea(m_agent, m_pages);
        connect(projects, &ProjectsArea::areaRequested, this, [this](AgentArea area) { setArea(area); });
        // The editor belongs to the screen and not to this page, so it stays open if the area
        // changes meanwhile.
        connect(projects, &ProjectsArea::editRequested, this,
                [this](const FolderProfile& profile) { setEditingProfile(profile); });
        return projects;
    }
    case AgentArea::history: return new HistoryArea(m_model, m_agent, m_pages);
    }
    return nullptr;
}

// --- Sheets ---

void AgentView::setSheet(std::optional<AgentSheet> sheet)
{
    // Also ends the way back from a closing dialog: the first call with nothing clears the state,
    // and a second one stops here.
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    updateSheet();
    Q_EMIT sheetChanged();
}

QDialog* AgentView::makeSheet(AgentSheet sheet)
{
    switch (sheet) {
    case AgentSheet::cleanupRules: {
        // The rule editor opens over this sheet.
        auto* rules = new RulesSheet(m_agent);
        connect(rules, &RulesSheet::editRequested, this, [this](const CleanupRule& rule) { setEditing(rule); });
        return new SheetFrame(QStringLiteral("Aufräum-Regeln"),
                              QStringLiteral("Was der Agent wohin sortiert – von oben nach unten, die erste passende "
                                             "gewinnt."),
                              rules, QSize(820, 600), this);
    }
    case AgentSheet::receiptRules:
        // The editor's own way to close goes through setSheet(), so the state is cleared together
        // with the dialog.
        return new SheetFrame(QStringLiteral("Belege – Regeln und Ablage"),
                              QStringLiteral("Welche Mails als Beleg gelten, wo sie landen und welche Postfächer "
                                             "durchsucht werden."),
                              new MailRulesEditor([this] { setSheet(std::nullopt); }, true), QSize(980, 720), this);
    case AgentSheet::settings:
        return new SheetFrame(QStringLiteral("Einstellungen"), QStringLiteral("Zeitplan, Doppelte, KI und Updates."),
                              new SettingsSheet(m_agent), QSize(640, 600), this);
    case AgentSheet::recipes: return RecipeBrowser::openSheet(m_recipes, this);
    }
    return nullptr;
}

void AgentView::updateSheet()
{
    // The old sheet goes before the new one is made. Switching from the rules to the settings, for
    // instance, dismisses the rules silently, empties the slot and then fills it again, so m_sheet
    // keeps the new value throughout.
    dismiss(m_sheetDialog);
    m_sheetDialog = nullptr;
    if (!m_sheet)
        return;
    present(makeSheet(*m_sheet), m_sheetDialog, [this] { setSheet(std::nullopt); });
}

void AgentView::setShowGuide(bool show)
{
    if (show == m_showGuide)
        return;
    m_showGuide = show;
    updateGuide();
    Q_EMIT showGuideChanged();
}

void AgentView::updateGuide()
{
    dismiss(m_guideDialog);
    m_guideDialog = nullptr;
    if (!m_showGuide)
        return;
    present(new AgentGuide(m_mail.aiNaming(), this), m_guideDialog, [this] { setShowGuide(false); });
}

// --- Editors ---

void AgentView::setEditing(const std::optional<CleanupRule>& rule)
{
    // Unlike setSheet() this compares nothing: asking for the same rule again replaces the open
    // editor with a fresh one, and the signal is emitted on each call.
    m_editing = rule;
    updateRuleEditor();
    Q_EMIT editingChanged();
}

void AgentView::updateRuleEditor()
{
    dismiss(m_ruleEditor);
    m_ruleEditor = nullptr;
    if (!m_editing)
        return;
    // The editor reports once, cancelling included, and then closes itself; it opens
    // over the rules sheet, the only place that asks for it.
    auto* editor = new RuleEditor(*m_editing,
                                  [this](const std::optional<CleanupRule>& rule) {
                                      // Emptied before the report is handled, because
                                      // handleRuleDone() leads back to updateRuleEditor(), which
                                      // would otherwise dismiss an editor that is still inside its
                                      // own callback.
                                      m_ruleEditor = nullptr;
                                      handleRuleDone(rule);
                                  },
                                  topmost());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_ruleEditor = editor;
    editor->open();
}

void AgentView::handleRuleDone(const std::optional<CleanupRule>& rule)
{
    if (rule) {
        // Replacing in place keeps the rule's position, which matters because the first matching
        // rule wins. With the ids A, B, C an edited B stays second, while an unknown D becomes
        // fourth and is tried last. The lambda holds rule by reference, so it has to run before
        // editRules() returns.
        m_agent.editRules([&rule](QList<CleanupRule>& rules) {
            for (CleanupRule& stored : rules) {
                if (stored.id == rule->id) {
                    stored = *rule;
                    return;
                }
            }
            rules.append(*rule);
        });
    }
    setEditing(std::nullopt);
}

void AgentView::setEditingProfile(const std::optional<FolderProfile>& profile)
{
    // As with setEditing(), there is no comparison, so a repeated call opens a new editor on the
    // profile passed in.
    m_editingProfile = profile;
    updateEditedProfile();
    Q_EMIT editingProfileChanged();
}

void AgentView::updateEditedProfile()
{
    dismiss(m_editedEditor);
    m_editedEditor = nullptr;
    if (!m_editingProfile)
        return;
    openProfileEditor(*m_editingProfile, false, m_editedEditor, &AgentView::handleEditedProfileDone);
}

void AgentView::handleEditedProfileDone(const std::optional<FolderProfile>& profile)
{
    if (profile) {
        // A profile deleted while it was being edited stays deleted.
        const auto sameId = [&profile](const FolderProfile& stored) { return stored.id == profile->id; };
        // Looking first means the agent's list is not touched for a deleted profile. The lookup
        // inside editProfiles() is dereferenced without a check and relies on this test having
        // found the id.
        const QList<FolderProfile>& stored = m_agent.profiles();
        if (std::any_of(stored.cbegin(), stored.cend(), sameId))
            m_agent.editProfiles([&](QList<FolderProfile>& profiles) {
                *std::find_if(profiles.begin(), profiles.end(), sameId) = *profile;
            });
    }
    setEditingProfile(std::nullopt);
}

void AgentView::updateProposedProfile()
{
    // Runs on each change of the proposal and on showing. If profile 1 is replaced by profile 2
    // while its editor is open, the first block closes that editor and the second opens one for 2.
    // If the same id is announced again, the editor stays, with whatever the user has entered.
    const std::optional<FolderProfile>& pending = m_agent.pendingProfile();
    // Answered elsewhere (another window) or replaced: the sheet closes without a word.
    if (m_proposedEditor && (!pending || pending->id != m_proposedEditor->profile().id)) {
        dismiss(m_proposedEditor);
        m_proposedEditor = nullptr;
    }
    // While hidden, the proposal simply remains with the agent until showEvent() asks again.
    if (!pending || m_proposedEditor || !isVisible())
        return;
    // At once, over whatever this screen shows.
    openProfileEditor(*pending, true, m_proposedEditor, &AgentView::handleProposedProfileDone);
}

void AgentView::handleProposedProfileDone(const std::optional<FolderProfile>& profile)
{
    if (!profile) {
        // Announces a change that leads back to updateProposedProfile(). The editor's slot is
        // already empty by then, so nothing is dismissed from within its own report.
        m_agent.setPendingProfile(std::nullopt);
        m_agent.setStatus(declinedProfileStatus);
        return;
    }
    // With the area opened first, its page already exists when the agent acts on the confirmation.
    setArea(AgentArea::cleanup);
    m_agent.confirmPendingProfile(*profile);
}

// The slot is captured by reference and read when the dialog finishes, so it must be a member of
// this screen and not a local variable. The closed callback is expected to reset the state behind
// the dialog; the resulting update then empties the slot.
void AgentView::present(QDialog* dialog, QPointer<QDialog>& slot, const std::function<void()>& closed)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the user, however: the state that drives it returns to nothing. A
    // dialog this screen replaced or dismissed no longer counts.
    connect(dialog, &QDialog::finished, this, [this, dialog, &slot, closed] {
        if (slot == dialog)
            closed();
    });
    // Filled before the dialog opens, so that the comparison above already recognises it if it
    // finishes straight away.
    slot = dialog;
    dialog->open();
}

// Serves both the proposed and the edited profile; slot and handler must belong together. As in
// present(), the slot is held by reference and has to be a member.
void AgentView::openProfileEditor(const FolderProfile& profile, bool isNew, QPointer<ProfileEditor>& slot,
                                  void (AgentView::*handler)(const std::optional<FolderProfile>&))
{
    // The editor reports once, cancelling included, and then closes itself.
    auto* editor = new ProfileEditor(profile, isNew,
                                     [this, &slot, handler](const std::optional<FolderProfile>& result) {
                                         // Emptied before the handler runs, since both handlers
                                         // lead back to an update method that dismisses whatever
                                         // the slot still holds.
                                         slot = nullptr;
                                         (this->*handler)(result);
                                     },
                                     topmost());
    editor->setWindowModality(Qt::WindowModal);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    slot = editor;
    editor->open();
}

QWidget* AgentView::topmost() const
{
    // The order is the stacking order: the rule editor opens over the rules sheet and is therefore
    // asked first. If a proposal arrives while both are open, its editor gets the rule editor as
    // parent. The visibility test passes over a dialog that has closed but is not yet deleted.
    for (QDialog* dialog : {m_ruleEditor.data(), m_sheetDialog.data(), m_guideDialog.data(),
                            static_cast<QDialog*>(m_editedEditor.data())})
        if (dialog && dialog->isVisible())
            return dialog;
    return const_cast<AgentView*>(this);
}
