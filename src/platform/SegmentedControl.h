#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QToolButton;

// A row of joined segments of which at most one is chosen, each standing for a
// value: a picker of a few fixed choices. A value that matches no segment shows none
// chosen. A click chooses its segment (also the one already chosen) and reports the
// value; the left and right arrow keys step to the neighbouring segment.
class SegmentedControl final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedControl)

public:
    struct Segment {
        QString text;
        int value = 0;
    };

    explicit SegmentedControl(const QList<Segment>& segments, QWidget* parent = nullptr);

    // The chosen segment's value; none when no segment is chosen.
    std::optional<int> value() const;
    // Shows the segment of this value chosen, or none; reports nothing.
    void setValue(int value);
    QToolButton* segment(int position) const;

Q_SIGNALS:
    // The user chose the segment of this value.
    void valueChosen(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int value);
    int chosenPosition() const;

    QList<Segment> m_segments;
    QButtonGroup* m_buttons = nullptr;
};
