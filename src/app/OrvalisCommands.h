#pragma once

#include "app/TabTarget.h"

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

    // Enables the items that need a selection, and the Trash item and the items that
    // write into the folder outside the Trash, according to the active pane.
    void updateActions();

private:
    enum class TextAction { cut, copy, paste, selectAll };

    QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> run);
    QAction* addPaneItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                         std::function<void(BrowserModel&)> run);
    // An item that shows a screen in place of the panes.
    QAction* addScreenItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                           std::function<void(BrowserModel&)> run);
    QAction* addTextItem(QMenu* menu, const QString& title, const QKeySequence& keys, TextAction textAction,
                         std::function<void(BrowserModel&)> run);
    static bool redirectToText(TextAction action);
    BrowserModel* model() const;
    void openWindowHere();
    void transferSelection(bool move);
    void watchSelection(BrowserModel* model);

    Hooks m_hooks;
    QList<QAction*> m_actions;
    QAction* m_copyTo = nullptr;
    QAction* m_moveTo = nullptr;
    QAction* m_trash = nullptr;
    // What writes into the pane's folder or renames in it: off inside a Trash.
    QList<QAction*> m_writing;
    // Of these, what makes new items in the folder shown: off too while no folder is
    // shown (a screen or a tag view in its place).
    QList<QAction*> m_makingHere;
    QPointer<BrowserModel> m_watched;
    QList<QMetaObject::Connection> m_watches;
};
