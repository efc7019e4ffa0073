#pragma once

#include <QWidget>

// A text wrapped to the widget's width in at most a given number of lines, the last
// cut with "…" when text is left over; the whole text is its tooltip. Its height
// follows its width.
class LinesLabel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinesLabel)

public:
    LinesLabel(int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines shown at a width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maxLines;
    QString m_text;
};
