#pragma once

#include "features/BatchRename.h"
#include "features/BatchRenameRun.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QThreadPool;
class QTreeWidget;

// The sheet that renames several items of a pane at once: one of four naming rules,
// a live preview of every old and new name, the first fault of the new names, and
// "Umbenennen", which renames on a worker (renames on a share are slow, BatchRenameRun)
// while "Umbenennen" and "Rückgängig" rest and the sheet stays open. The last batch can
// be undone while the sheet is open. The dates of the date rule are read on a worker
// once per opening. The sheet never closes itself: its leave button, Escape and its
// close button call onDone, which is its only way to end, at any time: a batch or undo
// under way stops before its next step, so that one waiting on a share that does not
// answer renames nothing once it does; the sheet going stops it too. Nothing is kept
// between openings. A batch that an earlier run of the program left unfinished in the
// items' folder is settled on a worker as the sheet opens (a folder on a share that
// stops answering must not freeze the window); until then the sheet checks no name
// against the folder and "Umbenennen" rests, and afterwards it shows the items under
// the names they have now. Whether a new name is taken is asked
// of a local folder at once, at every edit; of a folder that may not answer (a share,
// a FUSE or removable volume) on a worker, one check at a time, while the message line
// says "Warte auf das Laufwerk …" and "Umbenennen" rests: an edit made meanwhile is
// checked as soon as the running check ends, whose answer is never shown. The batch
// asks once more on its worker just before it renames. The focus starts in the first
// field of the rule.
class BatchRenameSheet final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchRenameSheet)

public:
    using Mode = BatchRename::Mode;

    BatchRenameSheet(const QStringList& urls, std::function<void()> onDone, QWidget* parent = nullptr);
    ~BatchRenameSheet() override;

    const QStringList& urls() const { return m_planner.urls(); }
    // The renames of the last batch, the unit of undo; empty while editing.
    const QList<BatchRename::Renamed>& done() const { return m_done; }
    // The message of a failed batch or undo.
    const std::optional<QString>& error() const { return m_error; }
    // A batch or an undo is running on a worker.
    bool busy() const { return m_busy; }
    // What an earlier batch left unfinished in the items' folders is being settled.
    bool settling() const { return m_settling; }
    bool datesRead() const { return m_datesRead; }

    // The text in the message line, and the new names the preview shows, in order.
    QString message() const;
    QStringList previewNames() const;

    void setMode(Mode mode);

public Q_SLOTS:
    void reject() override; // Escape and the window's close button: onDone

Q_SIGNALS:
    // A batch or an undo ended and the sheet shows its outcome.
    void workFinished();
    // Settling has ended and the sheet shows the items under the names they have now.
    void itemsSettled();
    void datesArrived();

private:
    void setupViews();
    QWidget* makeModeSwitch();
    QWidget* makeFields();
    QWidget* makePreview();
    QWidget* makeControls();
    void showItems();
    void settle();
    QLineEdit* field(const QString& objectName, const QString& placeholder, QString BatchRename::Fields::*member);
    void readDates();
    void refresh();
    // The first fault of the plan shown, or none; waiting tells that the answer for a
    // folder that may not answer is still to come.
    std::optional<QString> problemOf(const QList<BatchRename::Planned>& plan, bool& waiting);
    // Asks on a worker whether a new name of the plan is taken.
    void check();
    void focusFirstField();
    void rename();
    void undo();
    // Shows the run as busy until it finishes, then what show() makes of its outcome.
    void follow(BatchRenameRun* run, std::function<void(const BatchRenameRun::Outcome&)> show);
    void setBusy(bool busy);
    // The pool of the sheet's work: the one quitting leaves when the folders may not
    // answer, so that a wait there never holds the program.
    QThreadPool& workPool() const;
    void leave();

    BatchRename m_planner;
    std::function<void()> m_onDone;
    QList<BatchRename::Renamed> m_done;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_settling = false;
    bool m_datesRead = false;
    // The items' folders may lie on a volume that may not answer.
    bool m_mayHang = false;
    // The last answer from such a folder, for the plan it was asked for.
    struct Checked {
        QList<BatchRename::Planned> plan;
        std::optional<QString> taken;
    };
    std::optional<Checked> m_checked;
    bool m_checking = false;
    // The batch or undo under way.
    QPointer<BatchRenameRun> m_run;
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);

    QLabel* m_title = nullptr;
    QButtonGroup* m_modes = nullptr;
    QStackedWidget* m_fields = nullptr;
    QTreeWidget* m_preview = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_leave = nullptr;
    QPushButton* m_rename = nullptr;
    QWidget* m_spinner = nullptr;
};
