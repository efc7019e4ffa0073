#pragma once

#include <QBrush>
#include <QWidget>

#include <functional>

// One dot of a colour row: a filled circle of the given diameter with the help text
// as its tooltip, ringed 3 pixels outside its edge while chosen. A single click calls
// onTap. The style sheets of folders and pins build their colour rows from it.
class ColourDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColourDot)

public:
    ColourDot(const QBrush& fill, int diameter, const QString& help, std::function<void()> onTap,
              QWidget* parent = nullptr);

    bool isRinged() const { return m_ringed; }
    void setRinged(bool ringed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QBrush m_fill;
    int m_diameter;
    std::function<void()> m_onTap;
    bool m_ringed = false;
};
