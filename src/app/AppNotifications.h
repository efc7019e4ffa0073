#pragma once

#include <QObject>

// Process-wide notifications between parts of the program that do not know each
// other. Any part may post one; every browser window listens. Main thread only.
class AppNotifications final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNotifications)

public:
    static AppNotifications& shared();

    explicit AppNotifications(QObject* parent = nullptr);

    // Posts "OrvalisShowAgent".
    void postShowAgent();

Q_SIGNALS:
    // "OrvalisShowAgent": every browser window and tab switches its first pane to the
    // cleanup agent (the storage view posts it after handing a folder to the agent).
    void showAgent();
};
