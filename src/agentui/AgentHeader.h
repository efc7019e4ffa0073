#pragma once

#include "agentui/AgentArea.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class BrowserModel;
class CleanupAgent;
class MailScanner;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class RecipeBook;

// The top row of the agent window. On the home page it names the agent, tells when it
// last checked and offers "Alles prüfen" (the rules with the duplicate search, then
// the mailbox); inside an area it leads back to the home page, names the area and
// carries the area's own buttons. The settings and guide buttons close the row on
// every page. The buttons that start work follow the models' running flags live; the
// work itself reports in the models' status texts.
class AgentHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentHeader)

public:
    AgentHeader(BrowserModel& model, CleanupAgent& agent, MailScanner& mail, RecipeBook& recipes,
                QWidget* parent = nullptr);

    // The open area (nothing: the home page); the row is rebuilt for it.
    std::optional<AgentArea> area() const { return m_area; }
    void setArea(std::optional<AgentArea> area);

    // "Zuletzt geprüft: 3. Feb. 2025, 14:05", or "Noch nie geprüft".
    static QString lastCheckText(const std::optional<QDateTime>& lastRun);

    // The number of switched-on rules, shown on the rules button.
    static int enabledRules(const CleanupAgent& agent);

    // The buttons' actions, as their clicks run them.
    void checkAll();
    void checkNow();
    void analyzeFolder();
    void checkMailbox();

Q_SIGNALS:
    void homeRequested();
    void sheetRequested(AgentSheet sheet);
    void guideRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupModels();
    void rebuild();
    void addHome();
    void addArea(AgentArea area);
    void addAreaActions(AgentArea area);
    void addClosingButtons();
    void updateState();

    BrowserModel& m_model;
    CleanupAgent& m_agent;
    MailScanner& m_mail;
    RecipeBook& m_recipes;
    std::optional<AgentArea> m_area;
    QHBoxLayout* m_row = nullptr;

    // The parts that change with the models; null where the form has none.
    QPointer<QLabel> m_lastCheck;
    QPointer<QPushButton> m_checkAll;
    QPointer<QPushButton> m_rules;
    QPointer<QPushButton> m_analyze;
    QPointer<QPushButton> m_checkNow;
    QPointer<QPushButton> m_recipesButton;
    QPointer<QPushButton> m_checkMail;
};
