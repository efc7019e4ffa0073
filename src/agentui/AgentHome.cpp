/*
 * Shows the agent's kinds of work as a grid of cards and turns clicks on them into signals that
 * name an area or a sheet. The cards are created once with empty counts; updateCounts then fills
 * them from the models, at the start and after each connected signal. Resizing moves the same
 * cards into another number of columns without creating new ones. The order in which setupCards
 * appends the cards is shared by updateCounts, which addresses them by index, and by arrange,
 * which places them.
 */
#include "agentui/AgentHome.h"

#include "agent/CleanupAgent.h"
#include "agentui/AgentCard.h"
#include "mail/MailScanner.h"
#include "photosorter/PhotoSorter.h"
#include "recipes/RecipeBook.h"

#include <QGridLayout>

namespace {

constexpr int kPadding = 16;
constexpr int kSpacing = 14;
constexpr int kColumnWidth = 230;

// The singular caption exactly for 1; 0 and every other count take the plural.
QString counted(qsizetype value, const QString& one, const QString& other)
{
    return value == 1 ? one : other;
}

} // namespace

AgentHome::AgentHome(CleanupAgent& agent, PhotoSorter& photos, MailScanner& mail, RecipeBook& recipes,
                     QWidget* parent)
    : QWidget(parent)
    , m_agent(agent)
    , m_photos(photos)
    , m_mail(mail)
    , m_recipes(recipes)
{
    setupCards();
    setupModels();
    updateCounts();
    // Gives the grid a valid arrangement before the first resize event supplies a real width.
    arrange(1);
}

int AgentHome::columns(int innerWidth)
{
    // Adding one gap to the width lets each column count as 230 + 14 = 244 pixels, although the
    // last has no gap after it. A width of 474 gives 488 / 244 = 2 columns, 473 gives 1; the lower
    // bound of 1 also covers tiny or negative widths.
    return std::max(1, (innerWidth + kSpacing) / (kColumnWidth + kSpacing));
}

void AgentHome::setupCards()
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(kSpacing);

    // Both helpers return a closure that holds its target by value, so it stays valid after
    // setupCards has returned.
    auto area = [this](AgentArea which) { return [this, which] { Q_EMIT areaRequested(which); }; };
    auto sheet = [this](AgentSheet which) { return [this, which] { Q_EMIT sheetRequested(which); }; };
    // Cards without a settings action pass an empty function.
    const auto card = [this](AgentArea which, std::function<void()> open, std::function<void()> settings = {}) {
        m_cards.append(new AgentCard(icon(which), title(which), 0, QString(), QString(), std::move(open),
                                     std::move(settings), this));
    };
    card(AgentArea::cleanup, area(AgentArea::cleanup), sheet(AgentSheet::cleanupRules));
    card(AgentArea::photos, area(AgentArea::photos));
    card(AgentArea::receipts, area(AgentArea::receipts), sheet(AgentSheet::receiptRules));
    m_cards.append(new AgentCard(QStringLiteral("fork.knife"), QStringLiteral("Rezepte"), 0, QString(), QString(),
                                 sheet(AgentSheet::recipes), {}, this));
    card(AgentArea::projects, area(AgentArea::projects));
    card(AgentArea::history, area(AgentArea::history));
}

void AgentHome::setupModels()
{
    connect(&m_agent, &AgentState::proposalsChanged, this, &AgentHome::updateCounts);
    connect(&m_agent, &AgentState::profilesChanged, this, &AgentHome::updateCounts);
    connect(&m_agent, &AgentState::historyChanged, this, &AgentHome::updateCounts);
    connect(&m_photos, &PhotoSorter::groupsChanged, this, &AgentHome::updateCounts);
    connect(&m_mail, &MailScanner::hitsChanged, this, &AgentHome::updateCounts);
    connect(&m_mail, &MailScanner::enabledChanged, this, &AgentHome::updateCounts);
    connect(&m_recipes, &RecipeBook::recipesChanged, this, &AgentHome::updateCounts);
}

// The indices follow the order of the append calls in setupCards; inserting or moving a card there
// means renumbering here. Any signal refreshes all six cards, not just the one it concerns.
void AgentHome::updateCounts()
{
    const qsizetype proposals = m_agent.proposals().size();
    m_cards[0]->setCounts(int(proposals),
                          counted(proposals, QStringLiteral("Vorschlag"), QStringLiteral("Vorschläge")),
                          QStringLiteral("Downloads, Doppelte, lose Dateien"));
    const qsizetype groups = m_photos.groups().size();
    m_cards[1]->setCounts(int(groups),
                          counted(groups, QStringLiteral("Gruppe erkannt"), QStringLiteral("Gruppen erkannt")),
                          QStringLiteral("Urlaube, Alben, Screenshots"));
    const qsizetype hits = m_mail.hits().size();
    m_cards[2]->setCounts(int(hits), counted(hits, QStringLiteral("neuer Beleg"), QStringLiteral("neue Belege")),
                          m_mail.enabled() ? QStringLiteral("Rechnungen und Zahlungsbelege")
                                           : QStringLiteral("ausgeschaltet"));
    m_cards[3]->setCounts(int(m_recipes.recipes().size()), QStringLiteral("Rezepte gesammelt"),
                          QStringLiteral("aus Fotos und Screenshots"));
    m_cards[4]->setCounts(int(m_agent.profiles().size()), QStringLiteral("geschützte Projekte"),
                          QStringLiteral("Code-Ordner, die nur vorsichtig aufgeräumt werden"));
    const qsizetype runs = m_agent.history().size();
    m_cards[5]->setCounts(int(runs), counted(runs, QStringLiteral("Lauf"), QStringLiteral("Läufe")),
                          QStringLiteral("alles lässt sich rückgängig machen"));
}

void AgentHome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(columns(width() - 2 * kPadding));
}

void AgentHome::arrange(int columns)
{
    // Most steps of a resize leave the number of columns unchanged and end here without touching
    // the layout.
    if (columns == m_columns)
        return;
    for (AgentCard* card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // Every column that fits takes an equal share, also those the six cards leave empty.
    for (int column = 0; column < std::max(m_columns, columns); ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
    // The row that took the spare height depends on the old number of columns, so all candidates
    // are reset. With one column that is the row after the last card, hence the bound includes
    // m_cards.size().
    for (int row = 0; row <= m_cards.size(); ++row)
        m_grid->setRowStretch(row, 0);
    m_columns = columns;
    // Fills row by row: with 4 columns, card 5 lands in row 1, column 1.
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    // The cards keep to the top; spare height stays below them.
    m_grid->setRowStretch(int(m_cards.size() + columns - 1) / columns, 1);
}
