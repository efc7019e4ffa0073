#pragma once

#include "core/BrowserModel.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

class QInputDialog;
class QWidget;

// The modal user interface of one pane. The pane model presents nothing itself: its
// operations set request properties (conflict, styleTarget, batchRename,
// showSendToEditor, propertiesTarget, renameTarget, errorMessage), and Dialogs turns
// each into a sheet or an alert on the pane's window and clears the property (or
// answers the conflict question) when it closes. The tidy confirmation follows a tidy
// mode held by the window (only the first pane has one). Requests made at the same
// time are shown one after another, in the order of Presentation; a presentation
// whose request is withdrawn closes. Nothing is shown while the pane is off screen;
// its requests come up when it is shown, over the window once that is on screen.
class Dialogs final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dialogs)

public:
    enum class Presentation { none, conflict, folderStyle, batchRename, sendToEditor, properties, rename, notice, tidy };

    // Whether these dialogs answer the pane's conflict questions; without, the pane
    // answers every conflict "Abbrechen" itself.
    enum class Conflicts { ask, cancel };

    // The window's tidy mode, read and cleared by the confirmation; empty functions
    // stand for a mode that is never set.
    struct TidyBinding {
        std::function<std::optional<BrowserModel::TidyMode>()> get;
        std::function<void(std::optional<BrowserModel::TidyMode>)> set;
    };

    // Sheets and alerts are window-modal to host's window.
    Dialogs(BrowserModel& model, QWidget* host, TidyBinding tidy = {}, Conflicts conflicts = Conflicts::ask);
    ~Dialogs() override;

    // What is open now, and its dialog (null when nothing is).
    Presentation shown() const { return m_shown; }
    QDialog* dialog() const { return m_dialog; }

    // Looks at the requests again after the current changes; the owner of the tidy
    // binding calls it when the mode changes.
    void update();

    // The confirmation's text with the list of subfolders tidying fills.
    static QString tidyMessage(const BrowserModel& model, const QString& list);

Q_SIGNALS:
    // A presentation was opened.
    void presented(Dialogs::Presentation presentation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isRequested(Presentation presentation) const;
    Presentation firstRequested() const;
    void evaluate();
    void readTidyList();
    void open(Presentation presentation);
    QDialog* make(Presentation presentation);
    QDialog* makeRename();
    static void preselectBaseName(QInputDialog* input, bool folder);
    QDialog* makeNotice();
    QDialog* makeConflict();
    QDialog* makeTidy();
    void handleFinished(Presentation presentation, const QDialog& dialog, int result);
    void refreshShown();

    BrowserModel& m_model;
    QPointer<QWidget> m_host;
    TidyBinding m_tidy;
    // The tidy confirmation's list, for the mode it was read for; it is read (on a
    // worker where the folder may not answer) before the confirmation shows.
    std::optional<std::pair<BrowserModel::TidyMode, QString>> m_tidyList;
    bool m_tidyReading = false;
    Conflicts m_conflicts = Conflicts::ask;
    // The model whose questions these dialogs answer, while it lives (the window may
    // release it first).
    QPointer<BrowserModel> m_answering;
    QPointer<QDialog> m_dialog;
    Presentation m_shown = Presentation::none;
    bool m_scheduled = false;
    // Set while a dialog is closed because its request was withdrawn: nothing to clear.
    bool m_withdrawing = false;
};
