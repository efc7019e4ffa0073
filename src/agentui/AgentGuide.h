#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

class QPushButton;

// The agent's built-in manual: a fixed-size sheet of nine cards, each a symbol, a
// title, a short text and a few numbered hints, that explain proposals, rules, photos,
// recipes, receipts, project protection, the history and the settings. The cards come
// from one constant table; the edition decides one hint of the proposals card and the
// product name in the last card. "Fertig" and Return close it.
class AgentGuide final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentGuide)

public:
    // The colour a card's symbol is drawn in.
    enum class Tint { accent, blue, indigo, green, orange, teal, purple, gray };

    // One card.
    struct Part {
        QUuid id;
        QString icon;
        Tint color;
        QString title;
        QString text;
        QStringList steps;
    };

    // receiptNaming: whether "KI benennt Belege" is ticked, which the receipts card
    // follows.
    explicit AgentGuide(bool receiptNaming, QWidget* parent = nullptr);

    // The nine cards as this edition and this machine show them.
    const QList<Part>& parts() const { return m_parts; }
    static QList<Part> makeParts(bool receiptNaming);

    static QColor color(Tint tint, const QPalette& palette);

    // --- Parts, for tests ---
    QPushButton* doneButton() const { return m_done; }
    // The widget of each card, in order.
    QList<QWidget*> cards() const { return m_cards; }

private:
    void setupViews();
    QWidget* makeCard(const Part& part, QWidget* parent);

    const QList<Part> m_parts;
    QPushButton* m_done = nullptr;
    QList<QWidget*> m_cards;
};
