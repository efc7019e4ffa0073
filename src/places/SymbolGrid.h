#pragma once

#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// One painted grid of symbol cells: 13 columns of 34 pixels with 6 between them, rows
// 6 apart, each cell a 32 × 32 rounded square holding a symbol value's mark (or the
// "no symbol" mark for nothing), tinted like the grid it belongs to. It reports clicks
// by cell. Only the cells in the exposed area are drawn.
class SymbolCells final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolCells)

public:
    using Pick = std::function<void(const std::optional<QString>&)>;

    SymbolCells(QList<std::optional<QString>> values, Pick onPick, QWidget* parent = nullptr);

    const QList<std::optional<QString>>& values() const { return m_values; }

    // The cell of index i, in this widget's coordinates; -1 for a point between cells.
    QRect cellRect(int i) const;
    int cellAt(const QPoint& point) const;

    void setSelected(const std::optional<QString>& selected);
    void setTint(const std::optional<QString>& tint);
    bool isMarked(int i) const;

    // The tooltip of a cell: "Kein Symbol", the emoji itself or the symbol name.
    static QString help(const std::optional<QString>& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintMark(QPainter& painter, const QRect& cell, const std::optional<QString>& value) const;

    QList<std::optional<QString>> m_values;
    Pick m_onPick;
    std::optional<QString> m_selected;
    std::optional<QString> m_tint;
};

// The picker of a folder's or a pin's mark: optionally a cell for no mark, the heading
// "Emojis" with a field for an emoji of the user's own and the grid of the catalogue's
// emoji, then a heading and a grid per symbol category (a category left empty keeps
// its heading), all in a vertically scrolling area. The grid keeps no choice: the
// sheet that embeds it holds the chosen value, hands it in as `selected` and updates
// it from onPick. Main thread.
class SymbolGrid final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolGrid)

public:
    SymbolGrid(const std::optional<QString>& selected, bool includeNone, const std::optional<QString>& tint,
               SymbolCells::Pick onPick, QWidget* parent = nullptr);

    // Whether a cell for value counts as chosen under selected: equal values (nothing
    // equals nothing), or a symbol cell whose filled form is selected. An empty
    // selected text marks no cell at all.
    static bool marks(const std::optional<QString>& value, const std::optional<QString>& selected);

    // "emoji:" and the first character of text with spaces and tabs trimmed; nothing
    // when only those were typed.
    static std::optional<QString> customValue(const QString& text);

    const std::optional<QString>& selected() const { return m_selected; }
    void setSelected(const std::optional<QString>& selected);
    void setTint(const std::optional<QString>& tint);

    // Picks the typed emoji and empties the field; blanks only change nothing.
    void useCustom();

    QLineEdit* customField() const { return m_field; }
    QPushButton* useButton() const { return m_use; }
    QList<SymbolCells*> grids() const { return m_grids; }
    // The values of the marked cells, top to bottom.
    QList<std::optional<QString>> markedValues() const;

private:
    void setupViews(bool includeNone);
    SymbolCells* addGrid(QList<std::optional<QString>> values);

    std::optional<QString> m_selected;
    std::optional<QString> m_tint;
    SymbolCells::Pick m_onPick;
    QLineEdit* m_field = nullptr;
    QPushButton* m_use = nullptr;
    QList<SymbolCells*> m_grids;
};
