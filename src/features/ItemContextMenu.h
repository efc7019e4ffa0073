#pragma once

#include "core/FileItem.h"

#include <QMenu>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BrowserModel;

// The right-click menu of a pane's file area: the menu of the given entries, or, when
// none of them is listed in the pane (an empty set among them), the menu of the pane's
// folder itself. Every entry hands its work to the pane model; the menu never changes
// the selection by being opened. A submenu that would offer nothing ("Öffnen mit"
// without a program for the file, "Teilen" without an e-mail program or Bluetooth) is
// left out.
class ItemContextMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemContextMenu)

public:
    ItemContextMenu(BrowserModel& model, const QSet<QString>& urls, QWidget* parent = nullptr);

    // The pane's entries whose URL is in the set, in the pane's listing order.
    static QList<FileItem> listedItems(const BrowserModel& model, const QSet<QString>& urls);
    // The set as the list that the entries hand on: the listed ones in the pane's
    // order, then the rest sorted, so the same set always gives the same list.
    static QStringList orderedUrls(const BrowserModel& model, const QSet<QString>& urls);

    // How "In neuem Tab öffnen" opens a folder: the application sets it once, as
    // this layer cannot reach its windows. Without one the entry is left out.
    static void setTabOpener(std::function<void(const QString& path)> opener);

private:
    void buildBackgroundMenu();
    void buildItemsMenu(const QList<FileItem>& items);

    BrowserModel& m_model;
    QSet<QString> m_urls;
};
