#pragma once

#include <QWidget>

class BrowserModel;
class DetailsView;
class IconsView;
class QLabel;
class QStackedWidget;

// The part of a pane that shows its entries: the details table or the icons grid, as
// the pane's view mode says. The whole area takes drops into the pane's folder and is
// outlined while such a drag hovers over it; when the folder has no entries it says
// so in the middle.
class FileArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileArea)

public:
    explicit FileArea(BrowserModel& model, QWidget* parent = nullptr);

    DetailsView* detailsView() const { return m_details; }
    IconsView* iconsView() const { return m_icons; }
    // The view that shows the entries now.
    QWidget* currentView() const;

    // The centred text for a pane without entries, or empty while there are entries.
    static QString emptyText(const BrowserModel& model);
    // The text shown now (empty while entries are listed).
    QString shownEmptyText() const;
    bool isDropTargeted() const { return m_dropTargeted; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setupViews();
    void setupModel();

    void updateView();
    void updateEmptyText();
    void setDropTargeted(bool targeted);

    BrowserModel& m_model;
    QStackedWidget* m_stack = nullptr;
    DetailsView* m_details = nullptr;
    IconsView* m_icons = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_outline = nullptr;
    bool m_dropTargeted = false;
};
