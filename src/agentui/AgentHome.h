#pragma once

#include "agentui/AgentArea.h"

#include <QList>
#include <QWidget>

class AgentCard;
class CleanupAgent;
class MailScanner;
class PhotoSorter;
class QGridLayout;
class RecipeBook;

// The agent window's home page: six cards, one per kind of work (cleanup proposals,
// photo groups, receipts, recipes, protected projects, history), each with its count,
// leading into an area or a sheet. The cards fill as many columns of at least 230
// pixels as fit, left to right; the counts follow the models live.
class AgentHome final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentHome)

public:
    AgentHome(CleanupAgent& agent, PhotoSorter& photos, MailScanner& mail, RecipeBook& recipes,
              QWidget* parent = nullptr);

    // The number of columns for the width inside the page's padding: the largest n
    // with n × 230 + (n − 1) × 14 ≤ innerWidth, at least 1.
    static int columns(int innerWidth);

    // The cards in their order.
    const QList<AgentCard*>& cards() const { return m_cards; }
    int columnCount() const { return m_columns; }

Q_SIGNALS:
    void areaRequested(AgentArea area);
    void sheetRequested(AgentSheet sheet);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupCards();
    void setupModels();
    void updateCounts();
    void arrange(int columns);

    CleanupAgent& m_agent;
    PhotoSorter& m_photos;
    MailScanner& m_mail;
    RecipeBook& m_recipes;
    QGridLayout* m_grid = nullptr;
    QList<AgentCard*> m_cards;
    int m_columns = 0;
};
