#pragma once

#include "platform/ServiceDiscovery.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

class AvahiQtPoll;
struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

// Service discovery through the Avahi daemon of the system bus. Without a daemon
// nothing is found and the discovery is not available; when one starts later (or
// restarts), it is, and the searches begin then. Reports from a daemon that went away
// are withdrawn. Without a system bus it stays unavailable.
class AvahiDiscovery final : public ServiceDiscovery {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvahiDiscovery)

public:
    explicit AvahiDiscovery(QObject* parent = nullptr);
    ~AvahiDiscovery() override;

    void browse(const QString& type, const QString& domain) override;
    void resolve(const Service& service) override;
    void cancelResolve(const Service& service) override;

    // The Avahi callbacks; not for other callers.
    struct Hooks;

private:
    struct Search {
        QString type;
        QString domain;
        AvahiServiceBrowser* browser = nullptr;
    };
    struct Report {
        Service service;
        int interfaceIndex = 0;
        int protocol = 0;
        friend bool operator==(const Report&, const Report&) = default;
    };
    struct Resolve {
        Service service;
        AvahiServiceResolver* resolver = nullptr;
    };

    void handleClientState(AvahiClient* client, int state);
    void startSearches();
    void stopSearches();
    void handleBrowse(AvahiServiceBrowser* browser, int interfaceIndex, int protocol, int event, const char* name,
                      const char* type, const char* domain);
    void handleResolve(AvahiServiceResolver* resolver, int event, const char* hostName);
    void freeResolve(qsizetype index);

    std::unique_ptr<AvahiQtPoll> m_poll;
    AvahiClient* m_client = nullptr;
    bool m_running = false;
    QList<Search> m_searches;
    QList<Report> m_reports;
    QList<Resolve> m_resolves;
};
