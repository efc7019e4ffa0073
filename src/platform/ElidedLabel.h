#pragma once

#include <QWidget>

// One line of text that never wraps and never widens its row: where it does not fit,
// its font may first shrink (see setMinimumScale), then the text is cut with "…" at the
// end, in the middle (paths) or at the start. The whole text is its tooltip.
class ElidedLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Where the text does not fit, its font shrinks down to this share of its size
    // before the text is cut; 1.0, the default, never shrinks it.
    void setMinimumScale(double scale);
    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont shownFont() const;

    QString m_text;
    Qt::TextElideMode m_mode;
    double m_minimumScale = 1.0;
};
