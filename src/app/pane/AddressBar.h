#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class BrowserModel;
class BusySpinner;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QToolButton;

// The row at the top of a pane: back, forward, up and reload, the pane's folder as
// clickable breadcrumbs that take drops, a path field that replaces the breadcrumbs
// while the user types a path, and the pane's search field. Navigation and search
// belong to the model; the bar keeps only the path field's text and whether it is
// open.
class AddressBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressBar)

public:
    explicit AddressBar(BrowserModel& model, QWidget* parent = nullptr);

    // The folders shown as breadcrumbs for a folder: "/" first, down to the folder.
    // The demo edition leaves out the two shared folders above the demo root and, on
    // the way to a persona's home below the presenter's own ("~/Kelvora Demo/Talvi"),
    // the presenter's home and the folder between, so that the persona's folder
    // follows the users folder in either place and no login name shows.
    static QStringList components(const QString& current);
    // The same as in the demo edition with the persona's home at demoHome; an empty
    // demoHome gives every folder, as outside the demo edition.
    static QStringList components(const QString& current, const QString& demoHome);

    // Opens the path field with the current folder's path and gives it the focus.
    void beginEditing();
    // Closes the path field without navigating.
    void endEditing();
    bool isEditing() const { return m_editing; }

    // With two panes, the path of the pane the menu and its keys act on is outlined in
    // the accent colour.
    void setActivePane(bool active);
    bool isActivePane() const { return m_activePane; }

    QLineEdit* pathField() const { return m_pathField; }
    QLineEdit* searchField() const { return m_searchField; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupActions();
    void setupViews();
    void setupModel();

    void rebuildCrumbs();
    // The chevron between crumbs, and whether the one drawn last no longer matches the
    // palette or the screen's scale.
    const QPixmap& chevronPixmap();
    bool chevronStale() const;
    QLabel* makeChevron();
    static void discardCrumbWidget(QWidget* widget);
    void fitCrumbs();
    void updateHistoryButtons();
    void updateSearchField();
    void updateSearchPrompt();
    void handlePathReturn();

    BrowserModel& m_model;
    bool m_editing = false;
    bool m_activePane = false;

    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_reload = nullptr;
    QWidget* m_pathFrame = nullptr;
    QStackedWidget* m_pathStack = nullptr;
    QScrollArea* m_crumbScroll = nullptr;
    QWidget* m_crumbRow = nullptr;
    QHBoxLayout* m_crumbLayout = nullptr;
    // The crumbs in path order, each with the chevron after it (none after the last).
    struct Crumb {
        QWidget* button = nullptr;
        QWidget* chevron = nullptr;
        int width() const;
    };
    QList<Crumb> m_crumbs;
    QLabel* m_crumbEllipsis = nullptr;
    QPixmap m_chevron;
    QColor m_chevronColor;
    qreal m_chevronRatio = 0;
    QSpacerItem* m_crumbTail = nullptr;
    QLineEdit* m_pathField = nullptr;
    QWidget* m_searchFrame = nullptr;
    QLineEdit* m_searchField = nullptr;
    BusySpinner* m_searchSpinner = nullptr;
    QToolButton* m_clearSearch = nullptr;
};
