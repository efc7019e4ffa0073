#pragma once

#include "agent/CleanupRule.h"
#include "agent/FolderProfile.h"
#include "agentui/AgentArea.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AgentHeader;
class AgentHome;
class BrowserModel;
class BusySpinner;
class CleanupAgent;
class MailScanner;
class PhotoSorter;
class ProfileEditor;
class QScrollArea;
class QStackedWidget;
class RecipeBook;
class AgentStatusText;

// The cleanup agent's screen for one browser window, shown in place of the file panes
// while the first pane's agent mode is on: the header row, the agent's status line
// (while it runs or has something to tell), a divider, and below it the home page or
// the open area. It opens the sheets (rules, receipt rules, settings, recipes), the
// guide, the rule and profile editors, and the profile the agent proposes for a
// software project, which appears whenever the agent holds one, over whatever is
// open. It keeps only view state, which goes with it: each time the window shows the
// agent anew it starts on the home page. Everything it lists and changes belongs to
// the models. While it is shown, the agent counts nothing new for its badge.
class AgentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentView)

public:
    // The screen over the process-wide agent, sorter, receipt scanner and recipe book.
    explicit AgentView(BrowserModel& model, QWidget* parent = nullptr);
    AgentView(BrowserModel& model, CleanupAgent& agent, PhotoSorter& photos, MailScanner& mail, RecipeBook& recipes,
              QWidget* parent = nullptr);
    ~AgentView() override;

    // --- View state ---

    // The open area; nothing is the home page. Changing it closes no sheet.
    std::optional<AgentArea> area() const { return m_area; }
    void setArea(std::optional<AgentArea> area);
    // The open sheet; closing it returns this to nothing.
    std::optional<AgentSheet> sheet() const { return m_sheet; }
    void setSheet(std::optional<AgentSheet> sheet);
    // The rule in the rule editor, which opens over the rules sheet.
    const std::optional<CleanupRule>& editing() const { return m_editing; }
    void setEditing(const std::optional<CleanupRule>& rule);
    // The stored profile in the profile editor.
    const std::optional<FolderProfile>& editingProfile() const { return m_editingProfile; }
    void setEditingProfile(const std::optional<FolderProfile>& profile);
    // The guide is shown.
    bool showGuide() const { return m_showGuide; }
    void setShowGuide(bool show);

    // --- What the editors report ---

    // A rule replaces the one with its id in place, or is appended; nothing keeps the
    // rules. Closes the rule editor either way.
    void handleRuleDone(const std::optional<CleanupRule>& rule);
    // The proposed profile confirmed: the cleanup area opens, then the agent stores the
    // profile and analyses its folder again. Declined: the proposal is dropped and the
    // status line says why the project is not tidied.
    void handleProposedProfileDone(const std::optional<FolderProfile>& profile);
    // An edited profile replaces the stored one with its id; one deleted meanwhile is
    // dropped. Closes the profile editor either way.
    void handleEditedProfileDone(const std::optional<FolderProfile>& profile);

    // --- Parts, for the window and for tests ---

    AgentHeader* header() const { return m_header; }
    AgentHome* home() const { return m_home; }
    // The page below the divider: the home page's scroll area or the open area.
    QWidget* page() const;
    bool isStatusLineShown() const;
    bool isSpinnerShown() const;
    QString statusText() const;
    // The status text as the line shows it: at most two lines, cut with "…".
    QStringList statusLines() const;
    QDialog* sheetDialog() const { return m_sheetDialog; }
    QDialog* guideDialog() const { return m_guideDialog; }
    QDialog* ruleEditorDialog() const { return m_ruleEditor; }
    ProfileEditor* proposedProfileEditor() const;
    ProfileEditor* editedProfileEditor() const;

Q_SIGNALS:
    void areaChanged();
    void sheetChanged();
    void editingChanged();
    void editingProfileChanged();
    void showGuideChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupViews();
    void setupModels();

    void updateStatusLine();
    void updatePage();
    QWidget* makeAreaPage(AgentArea area);
    QDialog* makeSheet(AgentSheet sheet);
    void updateSheet();
    void updateGuide();
    void updateRuleEditor();
    void updateEditedProfile();
    void updateProposedProfile();
    // Opens a dialog this screen keeps in slot; closed calls what its closing means.
    void present(QDialog* dialog, QPointer<QDialog>& slot, const std::function<void()>& closed);
    // Opens a profile editor kept in slot, whose report goes to handler.
    void openProfileEditor(const FolderProfile& profile, bool isNew, QPointer<ProfileEditor>& slot,
                           void (AgentView::*handler)(const std::optional<FolderProfile>&));
    // The dialog a new sheet opens over: the topmost one this screen shows, else the
    // screen itself.
    QWidget* topmost() const;

    BrowserModel& m_model;
    CleanupAgent& m_agent;
    PhotoSorter& m_photos;
    MailScanner& m_mail;
    RecipeBook& m_recipes;

    // View state.
    std::optional<AgentArea> m_area;
    std::optional<AgentSheet> m_sheet;
    std::optional<CleanupRule> m_editing;
    std::optional<FolderProfile> m_editingProfile;
    bool m_showGuide = false;

    // Views.
    AgentHeader* m_header = nullptr;
    QWidget* m_statusLine = nullptr;
    BusySpinner* m_spinner = nullptr;
    AgentStatusText* m_statusText = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_homePage = nullptr;
    AgentHome* m_home = nullptr;
    QWidget* m_areaPage = nullptr;
    QPointer<QDialog> m_sheetDialog;
    QPointer<QDialog> m_guideDialog;
    QPointer<QDialog> m_ruleEditor;
    QPointer<ProfileEditor> m_proposedEditor;
    QPointer<ProfileEditor> m_editedEditor;
};
