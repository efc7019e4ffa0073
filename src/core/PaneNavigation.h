#pragma once

#include "core/FileItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BrowserModel;

// Moving a pane between folders: navigating (which leaves every pane mode and the
// tag view, ends the search and brings the folder's own view settings), back and
// forward through the pane's history, up, and opening entries. A folder that does
// not exist is reported in the pane's errorMessage and the pane stays where it was;
// on a volume that may not answer (a share, a FUSE mount, a removable volume) the
// folder is entered without that question, and its listing reports what is wrong.
// Part of a BrowserModel; main thread only.
class PaneNavigation final {
public:
    // What an entry listed unresolved is, once read on a worker; nothing when it could
    // not be read.
    using Resolved = std::function<void(const std::optional<FileItem>&)>;

    // What the pane does for the folder it is to show: restore the folder's view
    // settings, and list it; and how it reads what an entry listed unresolved is
    // (PaneListing::resolve), handing it over while the pane lives.
    struct Hooks {
        std::function<void()> restoreView;
        std::function<void()> load;
        std::function<void(const QString& url, Resolved then)> resolve;
    };

    PaneNavigation(BrowserModel& pane, Hooks hooks);

    void navigate(const QString& to, bool recordHistory);
    // What a pane says of a folder it was to show that does not exist.
    static QString notFoundMessage(const QString& folder);
    void goBack();
    void goForward();
    void goUp();
    bool canGoBack() const { return !m_back.isEmpty(); }
    bool canGoForward() const { return !m_forward.isEmpty(); }
    // The folder shown was reached by going back or forward.
    bool arrivedByHistory() const { return m_arrivedByHistory; }

    // The folder shown went away with its volume (unmounted): the pane shows `to`
    // instead, without a history entry; a screen shown in its place stays, and so does
    // the tag view, while a search ends.
    void leaveVanished(const QString& to);

    // A folder is entered; a file goes to the pane's onOpenFile, or to its application
    // (a program's entry in the applications folder starts the program). Why a file
    // or program could not be opened goes to the pane's errorMessage. An entry listed
    // unresolved (a link onto a volume that may not answer, shown as a folder) is read
    // on a worker first, while the status bar says what the pane waits for, and then
    // opened as what it is, while the pane still shows the folder it was opened from.
    void open(const FileItem& item);
    // One selected folder is entered; otherwise the selected files are opened, and
    // folders among several selected entries are skipped.
    void openSelection();

private:
    enum class Folders { enter, skip };
    void open(const FileItem& item, Folders folders);
    void openResolved(const FileItem& item, Folders folders);

    // Goes to the last folder of from; the folder shown goes onto to.
    void travel(QStringList& from, QStringList& to);

    BrowserModel& m_pane;
    Hooks m_hooks;
    QStringList m_back;
    QStringList m_forward;
    bool m_travelling = false;
    bool m_arrivedByHistory = false;
};
