/*
 * Browses and resolves network services through the Avahi client library and passes its callbacks
 * on as signals. The client's state drives the work: browse() records a search, whose browser is
 * created once the daemon runs, and resolve() adds a resolver that lives until its first answer or
 * a cancel. When the daemon goes away, browsers and resolvers are freed and known services are
 * reported as removed, but the searches remain and start again at the next AVAHI_CLIENT_S_RUNNING.
 */
#include "platform/AvahiDiscovery.h"

#include "platform/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

// The library takes plain function pointers, so each hook gets the object back from the self
// pointer given at creation and calls its handler. Of a resolver's answer only the host name is
// passed on; address and port are dropped.
struct AvahiDiscovery::Hooks {
    static void client(AvahiClient* client, AvahiClientState state, void* self)
    {
        static_cast<AvahiDiscovery*>(self)->handleClientState(client, int(state));
    }
    static void browse(AvahiServiceBrowser* browser, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* self)
    {
        static_cast<AvahiDiscovery*>(self)->handleBrowse(browser, interfaceIndex, protocol, int(event), name, type,
                                                         domain);
    }
    static void resolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char*, const char*, const char*, const char* hostName, const AvahiAddress*, uint16_t,
                        AvahiStringList*, AvahiLookupResultFlags, void* self)
    {
        static_cast<AvahiDiscovery*>(self)->handleResolve(resolver, int(event), hostName);
    }
};

AvahiDiscovery::AvahiDiscovery(QObject* parent)
    : ServiceDiscovery(parent)
    , m_poll(std::make_unique<AvahiQtPoll>())
{
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one instead of failing. The state
    // callback runs inside avahi_client_new already, so it stores the client itself.
    AvahiClient* client =
        avahi_client_new(m_poll->poll(), AVAHI_CLIENT_NO_FAIL, &Hooks::client, this, &error);
    if (client)
        m_client = client;
    else
        setAvailable(false);
}

AvahiDiscovery::~AvahiDiscovery()
{
    // Resolvers and browsers before the client, the client before the poll.
    while (!m_resolves.isEmpty())
        freeResolve(m_resolves.size() - 1);
    for (Search& search : m_searches)
        if (search.browser)
            avahi_service_browser_free(std::exchange(search.browser, nullptr));
    if (m_client)
        avahi_client_free(m_client);
    m_poll.reset();
}

void AvahiDiscovery::browse(const QString& type, const QString& domain)
{
    // Recorded even while the daemon is away: the null browser marks the search as waiting, and
    // startSearches() fills it in later.
    m_searches.append({type, domain, nullptr});
    if (m_running)
        startSearches();
}

void AvahiDiscovery::resolve(const Service& service)
{
    // Drops an earlier resolver for the same service, so that its late answer cannot be taken for
    // this request's.
    cancelResolve(service);
    AvahiServiceResolver* resolver = nullptr;
    if (m_running)
        resolver = avahi_service_resolver_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              service.name.toUtf8().constData(), service.type.toUtf8().constData(),
                                              service.domain.toUtf8().constData(), AVAHI_PROTO_UNSPEC,
                                              AvahiLookupFlags(0), &Hooks::resolve, this);
    // Without a running daemon or a resolver the failure is emitted before resolve() returns, so
    // callers must be ready for it by then.
    if (!resolver) {
        Q_EMIT resolveFailed(service);
        return;
    }
    m_resolves.append({service, resolver});
}

void AvahiDiscovery::cancelResolve(const Service& service)
{
    // Backwards, because freeResolve() closes the gap and moves later entries down.
    for (qsizetype i = m_resolves.size() - 1; i >= 0; --i)
        if (m_resolves.at(i).service == service)
            freeResolve(i);
}

void AvahiDiscovery::freeResolve(qsizetype index)
{
    avahi_service_resolver_free(m_resolves.at(index).resolver);
    m_resolves.removeAt(index);
}

void AvahiDiscovery::handleClientState(AvahiClient* client, int state)
{
    m_client = client;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        m_running = true;
        setAvailable(true);
        startSearches();
        break;
    case AVAHI_CLIENT_CONNECTING:
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away (or was never there): its browsers and resolvers are
        // dead, and what it reported is no longer known.
        m_running = false;
        setAvailable(false);
        stopSearches();
        break;
    default:
        // Registering or resolving a name collision: the daemon answers.
        setAvailable(true);
        // m_running keeps its value here, so a client that has not been running yet creates no
        // browsers before AVAHI_CLIENT_S_RUNNING.
        break;
    }
}

void AvahiDiscovery::startSearches()
{
    for (Search& search : m_searches) {
        // Searches that already have a browser keep it, so browse() can call this after an
        // addition without doubling older ones.
        if (search.browser)
            continue;
        search.browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                   search.type.toUtf8().constData(),
                                                   search.domain.toUtf8().constData(), AvahiLookupFlags(0),
                                                   &Hooks::browse, this);
    }
}

void AvahiDiscovery::stopSearches()
{
    QList<Service> failed;
    while (!m_resolves.isEmpty()) {
        failed.append(m_resolves.constLast().service);
        freeResolve(m_resolves.size() - 1);
    }
    for (Search& search : m_searches)
        if (search.browser)
            avahi_service_browser_free(std::exchange(search.browser, nullptr));
    // Signals come last, from local copies: a slot that calls back finds the lists already
    // cleared, and services found after a restart count as new.
    const QList<Report> reports = std::exchange(m_reports, {});
    for (const Report& report : reports)
        Q_EMIT serviceRemoved(report.service);
    for (const Service& service : failed)
        Q_EMIT resolveFailed(service);
}

void AvahiDiscovery::handleBrowse(AvahiServiceBrowser*, int interfaceIndex, int protocol, int event,
                                  const char* name, const char* type, const char* domain)
{
    // Other events, such as AVAHI_BROWSER_ALL_FOR_NOW, name no service.
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
        return;
    const Report report{{QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)},
                        interfaceIndex,
                        protocol};
    // The list of reports keeps the signals paired: two equal NEW events and then one REMOVE give
    // one serviceFound and one serviceRemoved, and a REMOVE without a matching report emits
    // nothing.
    if (event == AVAHI_BROWSER_NEW) {
        if (m_reports.contains(report))
            return;
        m_reports.append(report);
        Q_EMIT serviceFound(report.service);
    } else if (m_reports.removeOne(report)) {
        Q_EMIT serviceRemoved(report.service);
    }
}

void AvahiDiscovery::handleResolve(AvahiServiceResolver* resolver, int event, const char* hostName)
{
    for (qsizetype i = 0; i < m_resolves.size(); ++i) {
        if (m_resolves.at(i).resolver != resolver)
            continue;
        // Copied first, since freeResolve() removes the entry. Freeing before the signal lets a
        // slot resolve the same service again, and the loop must end afterwards because the list
        // has changed.
        const Service service = m_resolves.at(i).service;
        freeResolve(i);
        if (event == AVAHI_RESOLVER_FOUND)
            Q_EMIT resolved(service, QString::fromUtf8(hostName ? hostName : ""));
        else
            Q_EMIT resolveFailed(service);
        return;
    }
}
