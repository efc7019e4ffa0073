#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class QPainterPath;
class QToolButton;

// One card of the agent's home page: a symbol, a title, a large number with its
// caption and a short grey hint, on a rounded field that darkens under the pointer.
// A click anywhere on the card calls open; a card with a settings action carries a
// gear button in its top right corner that calls only that action.
class AgentCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentCard)

public:
    AgentCard(const QString& icon, const QString& title, int value, const QString& caption, const QString& hint,
              std::function<void()> open, std::function<void()> settings = {}, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return text(); }
    int value() const { return m_value; }
    QString caption() const { return m_caption; }
    QString hint() const { return m_hint; }
    void setCounts(int value, const QString& caption, const QString& hint);

    // The pointer is over the card.
    bool hovered() const { return m_hover; }
    // The gear button, or null on a card without settings.
    QToolButton* gearButton() const { return m_gear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    struct Fonts;
    Fonts fonts() const;
    int contentHeight() const;
    QPainterPath shape() const;

    QString m_icon;
    int m_value;
    QString m_caption;
    QString m_hint;
    bool m_hover = false;
    QToolButton* m_gear = nullptr;
};
