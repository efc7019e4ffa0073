#pragma once

#include "core/QuickEntry.h"

#include <QList>
#include <QListWidget>
#include <QPointer>

#include <optional>

class BrowserModel;
class QDialog;
class QMenu;
class QuickSymbolSheet;

// The quick-access pins as a list that never scrolls: one 30-point row per pin with
// its logo or symbol, the pin's path as tooltip. Rows are reordered by dragging, which
// stores the new order at once; files dropped on a folder pin go to the pane model.
// Each pin has its menu (open, paste, rename, symbol, order, remove, the Photos pin,
// reset, properties), the rename alert and the symbol sheet. Selecting a row is the
// sidebar's business.
class QuickAccessList final : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickAccessList)

public:
    static constexpr int rowHeight = 30;

    explicit QuickAccessList(BrowserModel& model, QWidget* parent = nullptr);

    // The pane that menus and drops act on from now on.
    void setPane(BrowserModel& model) { m_model = &model; }

    // The height the pins and their header take: 30 per pin and 46 besides.
    static int heightFor(int pins);

    // The pin shown in a row.
    std::optional<QuickEntry> entryAt(int row) const;
    // The pin's menu, built now; the caller owns it.
    QMenu* menuFor(const QuickEntry& entry, QWidget* parent = nullptr);

    // Applies a move of rows to the pins: the rows at `from` go before the row that
    // stood at `to` (the end when `to` is the number of pins).
    static QList<QuickEntry> moved(const QList<QuickEntry>& entries, const QList<int>& from, int to);
    // The pin renamed to the text typed, or nothing when the text is blanks only. The
    // text is kept as typed, blanks around it included.
    static std::optional<QuickEntry> renamed(const QuickEntry& entry, const QString& text);

    // Opens the rename alert for the pin; it stays open until answered.
    void beginRename(const QuickEntry& entry);
    QDialog* renameAlert() const;
    // Opens the symbol sheet for the pin.
    void showSymbolSheet(const QuickEntry& entry);
    QuickSymbolSheet* symbolSheet() const;

Q_SIGNALS:
    // The rows were rebuilt from the pins; the sidebar marks its selection again.
    void rebuilt();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setupViews();
    void rebuild();
    void finishRename(bool confirmed, const QString& text);
    std::optional<QString> folderAt(const QPoint& position) const;
    bool acceptsExternal(QDropEvent* event) const;

    BrowserModel* m_model;
    std::optional<QuickEntry> m_renaming;
    QPointer<QDialog> m_renameAlert;
    QPointer<QuickSymbolSheet> m_symbolSheet;
};
