/*
 * Builds one row of widgets in two forms, the home page's and an open area's, and keeps its
 * buttons in step with the agent, the mail scanner and the recipe book. A change of area empties
 * the row and fills it again; a change in a model leaves the widgets in place and passes through
 * updateState, which rewrites texts and enabled flags. Both paths meet in the QPointer members,
 * where null means that the current form lacks that widget. Clicks either start work in the models
 * or leave as signals for the owner to act on.
 */
#include "agentui/AgentHeader.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentStyle.h"
#include "core/BrowserModel.h"
#include "core/FolderChooser.h"
#include "mail/MailScanner.h"
#include "platform/DateText.h"
#include "platform/FutureWatch.h"
#include "platform/TextStyles.h"
#include "recipes/RecipeBook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

AgentHeader::AgentHeader(BrowserModel& model, CleanupAgent& agent, MailScanner& mail, RecipeBook& recipes,
                         QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_agent(agent)
    , m_mail(mail)
    , m_recipes(recipes)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 12, 12, 12);
    m_row->setSpacing(10);
    // The connections are made once, to this object and not to single buttons, so they outlast
    // every rebuild; updateState finds the current widgets through the member pointers.
    setupModels();
    rebuild();
}

QString AgentHeader::lastCheckText(const std::optional<QDateTime>& lastRun)
{
    return lastRun ? QStringLiteral("Zuletzt geprüft: ") + DateText::abbreviated(*lastRun)
                   : QStringLiteral("Noch nie geprüft");
}

// Counts the rules whose enabled flag is set: with five rules, two of them switched off, the
// result is 3 and the button reads "Regeln (3)".
int AgentHeader::enabledRules(const CleanupAgent& agent)
{
    return int(std::count_if(agent.rules().cbegin(), agent.rules().cend(),
                             [](const CleanupRule& rule) { return rule.enabled; }));
}

void AgentHeader::setArea(std::optional<AgentArea> area)
{
    // Setting the area that is already open keeps the existing widgets. The constructor calls
    // rebuild directly, because m_area starts out empty and an empty area would return here.
    if (area == m_area)
        return;
    m_area = area;
    rebuild();
}

// These signals cover the inputs of updateState that announce themselves. A new widget that
// depends on another model value needs its signal connected here as well, or it goes stale until
// the next rebuild or show.
void AgentHeader::setupModels()
{
    connect(&m_agent, &AgentState::runningChanged, this, &AgentHeader::updateState);
    connect(&m_agent, &AgentState::lastRunChanged, this, &AgentHeader::updateState);
    connect(&m_agent, &AgentState::rulesChanged, this, &AgentHeader::updateState);
    connect(&m_mail, &MailScanner::runningChanged, this, &AgentHeader::updateState);
    connect(&m_mail, &MailScanner::enabledChanged, this, &AgentHeader::updateState);
    connect(&m_recipes, &RecipeBook::recipesChanged, this, &AgentHeader::updateState);
}

void AgentHeader::showEvent(QShowEvent* event)
{
    // Whether a mail store exists is asked afresh, not announced.
    updateState();
    QWidget::showEvent(event);
}

// Empties the row, then adds the parts of the current form from left to right, since their
// position follows from the order of the calls.
void AgentHeader::rebuild()
{
    // The row may be rebuilt from a click of one of its own buttons.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // A stretch has no widget, so retire receives null and does nothing. The layout item
        // itself belongs to the caller after takeAt and is deleted here.
        AgentStyle::retire(item->widget());
        delete item;
    }
    // The retired widgets live on until their deferred deletion, so the QPointers would not be
    // null yet. Clearing them by hand keeps updateState from treating a button of the old form as
    // present in the new one.
    for (QPointer<QPushButton>* button :
         {&m_checkAll, &m_rules, &m_analyze, &m_checkNow, &m_recipesButton, &m_checkMail})
        *button = nullptr;
    m_lastCheck = nullptr;
    if (m_area)
        addArea(*m_area);
    else
        addHome();
    addClosingButtons();
    // Has to come last: some widgets are created without text, and new buttons start out enabled
    // whatever the models are doing.
    updateState();
}

void AgentHeader::addHome()
{
    m_row->addWidget(AgentStyle::symbolLabel(QStringLiteral("wand.and.sparkles"), TextStyle::title2,
                                             AgentStyle::tint(palette()), this));
    // The two lines of text sit in a widget of their own, so that the row holds them as one item
    // and retiring that widget takes both labels along.
    auto* column = new QWidget(this);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(TextStyles::heading(QStringLiteral("Aufräum-Agent"), TextStyle::title3, QFont::Bold, column));
    m_lastCheck = TextStyles::label(QString(), TextStyle::caption, column, TextTone::secondary);
    lines->addWidget(m_lastCheck);
    m_row->addWidget(column);
    m_row->addStretch(1);

    m_checkAll = AgentStyle::button(QStringLiteral("Alles prüfen"), QStringLiteral("arrow.triangle.2.circlepath"),
                                    this, AgentStyle::ButtonKind::prominent);
    m_checkAll->setToolTip(QStringLiteral("Aufräum-Regeln und Mail-Belege prüfen"));
    connect(m_checkAll, &QPushButton::clicked, this, &AgentHeader::checkAll);
    m_row->addWidget(m_checkAll);
}

void AgentHeader::addArea(AgentArea area)
{
    QPushButton* back = AgentStyle::button(QStringLiteral("Übersicht"), QStringLiteral("chevron.left"), this);
    back->setToolTip(QStringLiteral("Zurück zur Startseite des Agenten"));
    connect(back, &QPushButton::clicked, this, &AgentHeader::homeRequested);
    m_row->addWidget(back);
    m_row->addWidget(AgentStyle::symbolLabel(icon(area), TextStyle::title3, AgentStyle::tint(palette()), this));
    m_row->addWidget(TextStyles::heading(title(area), TextStyle::title3, QFont::Bold, this));
    // The stretch takes the spare width, which keeps the title on the left and pushes the area's
    // actions and the closing buttons to the right edge.
    m_row->addStretch(1);
    addAreaActions(area);
}

void AgentHeader::addAreaActions(AgentArea area)
{
    // Buttons whose text, tooltip or enabled state changes later are stored in members; the others
    // stay local and are owned by this widget as their parent.
    switch (area) {
    case AgentArea::cleanup: {
        // Created without a title, because updateState writes it together with the current count.
        m_rules = AgentStyle::button(QString(), QStringLiteral("slider.horizontal.3"), this);
        connect(m_rules, &QPushButton::clicked, this, [this] { Q_EMIT sheetRequested(AgentSheet::cleanupRules); });
        m_row->addWidget(m_rules);
        m_analyze = AgentStyle::button(QStringLiteral("Ordner analysieren …"),
                                       QStringLiteral("folder.badge.questionmark"), this);
        m_analyze->setToolTip(QStringLiteral(
            "Einen bestimmten Ordner prüfen: Doppelte finden und lose Dateien sinnvoll einsortieren"));
        connect(m_analyze, &QPushButton::clicked, this, &AgentHeader::analyzeFolder);
        m_row->addWidget(m_analyze);
        m_checkNow = AgentStyle::button(QStringLiteral("Jetzt prüfen"), QStringLiteral("arrow.triangle.2.circlepath"),
                                        this, AgentStyle::ButtonKind::prominent);
        connect(m_checkNow, &QPushButton::clicked, this, &AgentHeader::checkNow);
        m_row->addWidget(m_checkNow);
        return;
    }
    case AgentArea::photos:
        m_recipesButton = AgentStyle::button(QString(), QStringLiteral("fork.knife"), this);
        connect(m_recipesButton, &QPushButton::clicked, this, [this] { Q_EMIT sheetRequested(AgentSheet::recipes); });
        m_row->addWidget(m_recipesButton);
        return;
    case AgentArea::receipts: {
        QPushButton* rules = AgentStyle::button(QStringLiteral("Regeln und Ablage"),
                                                QStringLiteral("slider.horizontal.3"), this);
        connect(rules, &QPushButton::clicked, this, [this] { Q_EMIT sheetRequested(AgentSheet::receiptRules); });
        m_row->addWidget(rules);
        m_checkMail = AgentStyle::button(QStringLiteral("Postfach prüfen"), QStringLiteral("envelope.badge"), this,
                                         AgentStyle::ButtonKind::prominent);
        connect(m_checkMail, &QPushButton::clicked, this, &AgentHeader::checkMailbox);
        m_row->addWidget(m_checkMail);
        return;
    }
    // These areas add nothing of their own; their row goes straight from the stretch to the
    // closing buttons.
    case AgentArea::projects:
    case AgentArea::history: return;
    }
}

void AgentHeader::addClosingButtons()
{
    QToolButton* settings =
        AgentStyle::symbolButton(QStringLiteral("gearshape"), QStringLiteral("Einstellungen"), TextStyle::title3, this);
    connect(settings, &QToolButton::clicked, this, [this] { Q_EMIT sheetRequested(AgentSheet::settings); });
    m_row->addWidget(settings);
    QToolButton* guide = AgentStyle::symbolButton(QStringLiteral("questionmark.circle"),
                                                  QStringLiteral("Was der Agent kann und wie er funktioniert"),
                                                  TextStyle::title3, this);
    connect(guide, &QToolButton::clicked, this, &AgentHeader::guideRequested);
    m_row->addWidget(guide);
}

// Brings the widgets present in the current form up to date. It reads the models afresh and keeps
// nothing between calls, so it may run at any time and in any order of signals.
void AgentHeader::updateState()
{
    const bool agentRunning = m_agent.running();
    const bool mailRunning = m_mail.running();
    if (m_lastCheck)
        m_lastCheck->setText(lastCheckText(m_agent.lastRun()));
    // Covers both kinds of work, so it waits until neither is running. The cleanup buttons below
    // look at the agent alone and stay usable during a mailbox check.
    if (m_checkAll)
        m_checkAll->setEnabled(!agentRunning && !mailRunning);
    if (m_rules)
        m_rules->setText(QStringLiteral("Regeln (") + QString::number(enabledRules(m_agent)) + u')');
    if (m_analyze)
        m_analyze->setEnabled(!agentRunning);
    if (m_checkNow)
        m_checkNow->setEnabled(!agentRunning);
    if (m_recipesButton)
        m_recipesButton->setText(QStringLiteral("Rezepte (") + QString::number(m_recipes.recipes().size()) + u')');
    if (m_checkMail) {
        // An empty reason means that a check is possible. While a check is running the button is
        // disabled even with an empty reason, and then has no tooltip.
        const QString why = m_mail.whyNoCheck();
        m_checkMail->setEnabled(!mailRunning && why.isEmpty());
        // A button greyed out for want of mail or with the search switched off says why.
        m_checkMail->setToolTip(why);
    }
}

void AgentHeader::checkAll()
{
    // The mailbox check follows the scan also when the screen is closed meanwhile: the
    // scanner, not this row, waits for the scan.
    MailScanner* mail = &m_mail;
    // The scanner is passed as the context and captured as a local pointer, so the continuation
    // does not touch this widget.
    FutureWatch::whenFinished(mail, m_agent.scan(true), [mail](const QFuture<void>& scan) {
        // A cancelled scan ends the chain. The other two conditions are read when the scan has
        // finished, not at the click, so switching the mail search off meanwhile still takes
        // effect.
        if (!scan.isCanceled() && mail->enabled() && mail->mailInstalled())
            mail->scan();
    });
}

// The end of the scan is not awaited here; it reaches the row through runningChanged, which
// enables the buttons again.
void AgentHeader::checkNow()
{
    m_agent.scan(true);
}

void AgentHeader::analyzeFolder()
{
    // A choice that arrives after the screen is gone changes nothing.
    FutureWatch::whenFinished(this,
                              FolderChooser::chooseFolder(QStringLiteral("Welchen Ordner aufräumen?"),
                                                          QStringLiteral("Analysieren"), m_model.current()),
                              [this](const QFuture<std::optional<QString>>& choice) {
                                  // The result is an optional within an optional: value_or turns
                                  // an empty outer one into an empty choice, so a missing result
                                  // and a missing folder both end without an analysis.
                                  if (const auto folder = FutureWatch::result(choice).value_or(std::nullopt))
                                      m_agent.analyze(*folder);
                              });
}

void AgentHeader::checkMailbox()
{
    m_mail.scan();
}
