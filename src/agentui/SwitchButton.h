#pragma once

#include <QAbstractButton>

// A checkable button drawn as a switch: a rounded track, filled with the accent colour
// while on, and a round knob at its end. With a text, the text stands on the left and
// the switch on the right edge, as in a settings form; without one, only the switch
// is drawn and the text given as accessible name stands for it. Space and a click
// toggle it.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchButton)

public:
    explicit SwitchButton(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRect trackRect() const;
};
