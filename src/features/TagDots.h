#pragma once

#include <QIcon>
#include <QStringList>
#include <QWidget>

class QPainter;

// The tags of one entry as a row of small coloured dots beside its name: one dot of
// 9 × 9 for each of the first four tags, overlapping by 3, each with a thin ring in
// the text background colour so that overlapping dots stay apart. Its tooltip names
// all tags. Entries without tags get no TagDots at all. Item delegates draw the same
// row with paint().
class TagDots final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagDots)

public:
    static constexpr int kMaxDots = 4;
    static constexpr qreal kDiameter = 9;
    static constexpr qreal kOverlap = 3;
    static constexpr qreal kRing = 1;

    explicit TagDots(const QStringList& tags, QWidget* parent = nullptr);

    const QStringList& tags() const { return m_tags; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The space the dots of `count` tags take.
    static QSizeF sizeFor(qsizetype count);
    // Draws the dots into rect, centred vertically, starting at its leading edge.
    static void paint(QPainter& painter, const QRectF& rect, const QStringList& tags, const QColor& ring,
                      Qt::LayoutDirection direction = Qt::LeftToRight);
    // A tag's colour as an icon: a filled circle of `diameter` points in the middle of a
    // square of `side` points, with a white check mark over it when `checked`.
    static QIcon colorIcon(const QColor& color, qreal side, qreal diameter, bool checked = false);
    // "Rot, Projekt, …": the tooltip of a tag list.
    static QString toolTipFor(const QStringList& tags);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_tags;
};
