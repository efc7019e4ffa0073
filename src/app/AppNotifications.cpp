/*
 * Relays posts as a signal from one shared object, which static destruction leaves alone.
 */
#include "app/AppNotifications.h"

AppNotifications& AppNotifications::shared()
{
    static AppNotifications* instance = new AppNotifications();
    return *instance;
}

AppNotifications::AppNotifications(QObject* parent)
    : QObject(parent)
{
}

void AppNotifications::postShowAgent()
{
    Q_EMIT showAgent();
}
