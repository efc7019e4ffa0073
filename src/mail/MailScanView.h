#pragma once

#include "platform/Background.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class BusySpinner;
class EmptyStateView;
class LinesLabel;
class MailHitList;
class MailHitRow;
class MailScanner;
enum class MailArea;
class QAction;
class QButtonGroup;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The receipt screen, the agent window's area "Belege aus Mail": the scan period, the
// scanner's status line and the menu of overviews and folders above either the empty
// state or the list of found receipts with its bottom bar; a click on an attachment
// opens it in a preview sheet. The screen keeps no copy of the scanner's data: it
// follows the scanner's signals and changes only what changed, so rows keep their
// widgets while the status line runs through a filing. Only the rows in sight are
// widgets, so thousands of found receipts cost a screenful of rows. An overview on a
// volume that may not answer is looked at on a worker; its menu item says meanwhile
// that the folder waits.
class MailScanView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailScanView)

public:
    explicit MailScanView(QWidget* parent = nullptr);
    MailScanView(MailScanner& scanner, QWidget* parent);
    ~MailScanView() override;

    // The status line as shown (before it is cut after two lines).
    QString statusText() const;
    // The empty screen's text: what "Postfach prüfen" does, after the reason it cannot
    // be pressed when no mail store is found.
    QString emptyText() const;
    // The row of a listed hit, scrolled into sight; only rows in sight are widgets.
    MailHitRow* row(const QUuid& id) const;
    // The rows in sight, in list order.
    QList<MailHitRow*> rows() const;
    bool showsList() const;
    // The preview sheet while it is open.
    QDialog* previewSheet() const { return m_sheet; }
    const std::optional<QString>& previewFile() const { return m_previewFile; }
    void setPreviewFile(const std::optional<QString>& file);
    QMenu* overviewMenu() const { return m_menu; }

private:
    void build();
    void updateStatus();
    void updateEmptyText();
    static QString emptyTitle();
    void updateRunning();
    void updateDays();
    void updateRows();
    void updateChosen();
    void updatePreviews();
    void updateOverviewItems();
    // The look at an area's overview on a volume that may not answer, on a worker.
    void lookAtOverview(MailArea area);
    void overviewLookedAt(MailArea area, const QString& path, bool exists);
    void showOverviewItem(QAction* item, MailArea area, bool exists, bool waiting);
    // Shows the area's folder in a tab; says so instead when it is not there yet.
    void showAreaFolder(MailArea area);

    MailScanner& m_scanner;
    QButtonGroup* m_period = nullptr;
    BusySpinner* m_spinner = nullptr;
    LinesLabel* m_status = nullptr;
    QMenu* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    EmptyStateView* m_empty = nullptr;
    MailHitList* m_list = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_hideChosen = nullptr;
    QPushButton* m_file = nullptr;
    std::optional<QString> m_previewFile;
    QDialog* m_sheet = nullptr;
    // Set at the press of the filing button until the scanner reports its run.
    bool m_filingStarted = false;
    // What is known of each area's overview on a volume that may not answer: its
    // path, whether it was there at the last look, and the looks under way.
    struct OverviewLook {
        QString path;
        std::optional<bool> exists;
        Background::OneRunAtATime runs;
    };
    std::map<MailArea, OverviewLook> m_overviewLooks;
};
