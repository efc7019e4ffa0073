#pragma once

#include "platform/ShareServices.h"

#include <QMenu>
#include <QStringList>

class BrowserModel;

// The "Senden an" submenu for the given items: one entry per target of SendTo, then
// a ZIP archive, an alias on the desktop, the share services that can work here
// (e-mail where a mail program is set up, Bluetooth) and "Ziele bearbeiten …". Built from the targets as
// they are when the menu is made; every entry hands its work to the pane model.
class SendToMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendToMenu)

public:
    SendToMenu(BrowserModel& model, const QStringList& urls, QWidget* parent = nullptr);

    // The text of a target's entry: its name, "  (verschieben)" after it for a target
    // that moves.
    static QString entryText(const QString& name, bool move);

    // Hands the items to a share service for the pane, as "Senden an" and "Teilen" do:
    // nothing happens to items that are not all regular files; an e-mail that does not
    // open is said in the pane's error message.
    static void share(BrowserModel& pane, ShareServices::Service service, const QStringList& urls);
};
