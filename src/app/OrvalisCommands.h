#pragma once

#include "app/TabTarget.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class BrowserModel;
class QAction;
class QMenu;
class QMenuBar;

// The main menu of a browser window and the source of its keyboard shortcuts. Almost
// every item acts on one pane: the active pane of the active browser window, the one
// the user works in (with one pane, the first); the items that show a screen in place
// of the panes (Photos, the agent) act on its first pane. Without an active browser
// window the pane items do nothing, while "Neuer Tab", "Neues Fenster" and "Nach
// Updates suchen …" still act. Cut, copy, paste and select all serve a focused text
// field first. The items hold no state: each calls an operation of the pane model,
// the window group or the updater.
class OrvalisCommands final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrvalisCommands)

public:
    struct Hooks {
        // The active pane of the active browser window, or null.
        std::function<BrowserModel*()> model;
        // Opens a window of the group (a tab of the active window when there is one).
        std::function<void(const TabTarget&)> openWindow;
        // Closes the active tab ("Schließen"); may be empty.
        std::function<void()> closeTab;
        // Quits, keeping the windows for the next launch ("Beenden"); may be empty.
        std::function<void()> quit;
        // The first pane of the active browser window, whose place the screens (Photos,
        // the agent) take, or null; may be empty, then the screens go to model().
        std::function<BrowserModel*()> screens;
    };

    explicit OrvalisCommands(Hooks hooks, QObject* parent = nullptr);

    // Adds the menus to a window's menu bar: "Datei", "Bearbeiten", "Ansicht",
    // "Gehe zu" and "Hilfe".
    void populate(QMenuBar* bar);

    // Every item, by its title; null for an unknown title.
    QAction* action(const QString& title) const;
    const QList<QAction*>& actions() const { return m_actions; }

    // What a pane item acts on, and so what of the pane the user must see for it to act.
    enum class Reach {
        view,   // the pane's place or view (going somewhere, view settings): always
        items,  // the selected items: not while a screen stands in the panes' place, nor
                // while one of them is not listed (a tag view lists other files)
        folder, // the folder shown, or what is made in it: neither while a screen nor
                // while a tag view stands in its place
        itemsElseFolder, // the selected items, or the folder while nothing is selected
    };
    // True while the user sees in the pane what an item of that reach acts on.
    static bool reaches(const BrowserModel& model, Reach reach);

    // Enables the items that need a selection, and the Trash item and the items that
    // write into the folder outside the Trash, according to the active pane; none that
    // acts on what the user does not see.
    void updateActions();

private:
    enum class TextAction { cut, copy, paste, selectAll };

    QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> run);
    QAction* addPaneItem(QMenu* menu, const QString& title, const QKeySequence& keys, Reach reach,
                         std::function<void(BrowserModel&)> run);
    // An item that shows a screen in place of the panes.
    QAction* addScreenItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                           std::function<void(BrowserModel&)> run);
    QAction* addTextItem(QMenu* menu, const QString& title, const QKeySequence& keys, TextAction textAction,
                         Reach reach, std::function<void(BrowserModel&)> run);
    static bool redirectToText(TextAction action);
    static bool textHasFocus();
    BrowserModel* model() const;
    // The active pane when it shows what an item of that reach acts on, else null.
    BrowserModel* reachedModel(Reach reach) const;
    void openWindowHere();
    static void transferSelection(BrowserModel& model, bool move);
    void watchSelection(BrowserModel* model);

    Hooks m_hooks;
    QList<QAction*> m_actions;
    QAction* m_copyTo = nullptr;
    QAction* m_moveTo = nullptr;
    QAction* m_trash = nullptr;
    // What writes into the pane's folder or renames in it: off inside a Trash.
    QList<QAction*> m_writing;
    // The pane items with what each acts on; the text items among them serve a text
    // field first.
    QHash<QAction*, Reach> m_reaches;
    QList<QAction*> m_textItems;
    QPointer<BrowserModel> m_watched;
    QList<QMetaObject::Connection> m_watches;
};
