/*
 * Finds file servers on the local network and mounts shares, from a listed server or a typed
 * address. connect() asks the discovery for a server's host name, handleResolved() turns the
 * answer into an address, and mount() hands that to the mounter, whose outcome ends in
 * finishMount(). m_resolves holds the resolves still awaited, each with its timer; an answer for a
 * service that is not in it is ignored. A question for credentials waits in m_pendingAnswer until
 * answerCredentials() takes it.
 */
#include "places/NetworkBrowser.h"

#include "core/Volumes.h"
#include "platform/AvahiDiscovery.h"
#include "platform/GioMounts.h"
#include "platform/Paths.h"
#include "platform/StandardCompare.h"

#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QStringList& searchedTypes()
{
    static const QStringList types = {QStringLiteral("_smb._tcp"), QStringLiteral("_afpovertcp._tcp")};
    return types;
}

// Reports that agree in name and type share one key, and so one counter in m_reports.
QString reportKey(const ServiceDiscovery::Service& service)
{
    return service.name + u'\n' + service.type;
}

// Characters that would turn a host name into something else inside an address: a
// path, a user, a port, a query, a fragment, an escape or a second word.
bool changesAddress(QChar c)
{
    static const QString reserved = QStringLiteral("/@:?#\\%[]<>\"'`^{}|");
    // isSpace() does not match invisible format characters such as the zero-width space U+200B, so
    // the category is tested too.
    return reserved.contains(c) || c.isSpace() || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format;
}

} // namespace

// The owning pointers must be declared before the plain ones: members are initialised in the order
// of their declaration, and the plain ones are taken from them.
NetworkBrowser::NetworkBrowser(QObject* parent)
    : QObject(parent)
    , m_ownDiscovery(std::make_unique<AvahiDiscovery>())
    , m_ownMounter(std::make_unique<GioShareMounter>())
    , m_discovery(m_ownDiscovery.get())
    , m_mounter(m_ownMounter.get())
{
    listen();
}

NetworkBrowser::NetworkBrowser(ServiceDiscovery& discovery, ShareMounter& mounter, QObject* parent)
    : QObject(parent)
    , m_discovery(&discovery)
    , m_mounter(&mounter)
{
    listen();
}

void NetworkBrowser::listen()
{
    // The class has its own connect(), which hides the one of QObject, so the qualified name is
    // needed here.
    QObject::connect(m_discovery, &ServiceDiscovery::serviceFound, this, &NetworkBrowser::handleFound);
    QObject::connect(m_discovery, &ServiceDiscovery::serviceRemoved, this, &NetworkBrowser::handleRemoved);
    QObject::connect(m_discovery, &ServiceDiscovery::resolved, this, &NetworkBrowser::handleResolved);
    QObject::connect(m_discovery, &ServiceDiscovery::resolveFailed, this, &NetworkBrowser::handleResolveFailed);
    QObject::connect(m_discovery, &ServiceDiscovery::availabilityChanged, this,
                     &NetworkBrowser::discoveryAvailableChanged);
}

NetworkBrowser::~NetworkBrowser()
{
    // A question still open cancels its mount.
    m_pendingAnswer.reset();
    for (const auto& [service, timer] : std::as_const(m_resolves))
        m_discovery->cancelResolve(service);
    // ~QObject() would disconnect only after the members are destroyed; until then a signal could
    // still reach a handler that uses them.
    if (m_discovery)
        m_discovery->disconnect(this);
}

void NetworkBrowser::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void NetworkBrowser::start()
{
    if (m_started)
        return;
    m_started = true;
    for (const QString& type : searchedTypes())
        m_discovery->browse(type, QStringLiteral("local"));
}

void NetworkBrowser::handleFound(const Service& service)
{
    // Counted even when the name is listed already, because handleRemoved() takes one off for each
    // withdrawal. Two reports of one type make 2; the first withdrawal leaves 1 and the server
    // stays.
    ++m_reports[reportKey(service)];
    // Only the name is compared: a server that offers both types is listed once, with the type
    // reported first, and that type later decides the scheme.
    const bool listed = std::any_of(m_services.cbegin(), m_services.cend(),
                                    [&](const Service& s) { return s.name == service.name; });
    if (listed)
        return;
    m_services.append(service);
    const QCollator collator = StandardCompare::collator();
    std::stable_sort(m_services.begin(), m_services.end(),
                     [&](const Service& a, const Service& b) { return collator.compare(a.name, b.name) < 0; });
    Q_EMIT servicesChanged();
}

void NetworkBrowser::handleRemoved(const Service& service)
{
    // Each interface and IP version reports a server on its own; the server is gone
    // for a type only when its last report of that type is withdrawn.
    const QString key = reportKey(service);
    const auto it = m_reports.find(key);
    if (it == m_reports.end())
        return;
    if (--it.value() > 0)
        return;
    m_reports.erase(it);
    const qsizetype removed =
        m_services.removeIf([&](const Service& s) { return s.name == service.name; });
    if (removed > 0)
        Q_EMIT servicesChanged();
}

void NetworkBrowser::connect(const Service& service)
{
    setStatus(u"Suche „"_s + service.name + u"“ …"_s);
    // An earlier attempt for the same service is dropped first, so its timer cannot end the new
    // one.
    stopResolve(service);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(resolveTimeoutMs);
    QObject::connect(timer, &QTimer::timeout, this, [this, service] {
        // The entry goes before the cancel, so a failure reported while cancelling finds no timer
        // and is ignored.
        stopResolve(service);
        m_discovery->cancelResolve(service);
        setStatus(u"Server nicht erreichbar."_s);
    });
    // Entry and timer are in place before resolve() is called, so an answer that arrives during
    // the call is still accepted.
    m_resolves.append({service, timer});
    timer->start();
    m_discovery->resolve(service);
}

QTimer* NetworkBrowser::resolveTimer(const Service& service) const
{
    for (const auto& [pending, timer] : m_resolves)
        if (pending == service)
            return timer;
    return nullptr;
}

void NetworkBrowser::stopResolve(const Service& service)
{
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (qsizetype i = m_resolves.size() - 1; i >= 0; --i) {
        if (m_resolves.at(i).first == service) {
            m_resolves.at(i).second->stop();
            // Not deleted at once: the call may come from this timer's own timeout, whose lambda
            // is still running.
            m_resolves.at(i).second->deleteLater();
            m_resolves.removeAt(i);
        }
    }
}

void NetworkBrowser::handleResolved(const Service& service, const QString& hostName)
{
    if (!resolveTimer(service))
        return; // timed out already
    stopResolve(service);
    // Without a host name the service's name is tried, which validHost() refuses if it holds a
    // space, for example.
    const std::optional<QString> host = validHost(hostName.isEmpty() ? service.name : hostName);
    if (!host) {
        setStatus(u"Server nicht erreichbar."_s);
        return;
    }
    const QString scheme = service.type.startsWith(u"_afp") ? u"afp"_s : u"smb"_s;
    mount(scheme + u"://"_s + *host);
}

void NetworkBrowser::handleResolveFailed(const Service& service)
{
    if (!resolveTimer(service))
        return;
    stopResolve(service);
    setStatus(u"Server nicht erreichbar."_s);
}

// Strips the dots at both ends, then refuses what is empty, holds a character that changes an
// address or has an empty label. "nas.local." becomes "nas.local", while "a..b" splits into "a",
// "" and "b" and is refused.
std::optional<QString> NetworkBrowser::validHost(const QString& hostName)
{
    qsizetype first = 0;
    qsizetype last = hostName.size();
    while (first < last && hostName.at(first) == u'.')
        ++first;
    while (last > first && hostName.at(last - 1) == u'.')
        --last;
    const QString host = hostName.mid(first, last - first);
    if (host.isEmpty())
        return std::nullopt;
    if (std::any_of(host.cbegin(), host.cend(), changesAddress))
        return std::nullopt;
    if (host.split(u'.').contains(QString()))
        return std::nullopt;
    return host;
}

std::optional<QString> NetworkBrowser::addressFor(const QString& typed)
{
    qsizetype first = 0;
    qsizetype last = typed.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(typed.at(first)))
        ++first;
    while (last > first && blank(typed.at(last - 1)))
        --last;
    QString address = typed.mid(first, last - first);
    if (!address.contains(u"://"))
        address.prepend(u"smb://"_s);
    if (!QUrl(address, QUrl::StrictMode).isValid())
        return std::nullopt;
    return address;
}

void NetworkBrowser::mount(const QString& typed)
{
    const std::optional<QString> address = addressFor(typed);
    if (!address) {
        setStatus(u"Ungültige Adresse."_s);
        return;
    }
    const QUrl url(*address, QUrl::StrictMode);
    const QString host = url.host().isEmpty() ? *address : url.host();
    setStatus(u"Verbinde mit "_s + host + u" …"_s);

    // The mounter may call back after the browser is gone, so both callbacks hold a guarded
    // pointer and test it first.
    QPointer<NetworkBrowser> self(this);
    auto ask = [self](const ShareMounter::Question& question, std::shared_ptr<ShareMounter::Answer> answer) {
        if (!self)
            return; // the answer goes unanswered and cancels
        // Stored before the signal, so that a slot may call answerCredentials() directly.
        self->m_pendingAnswer = std::move(answer);
        Q_EMIT self->credentialsRequested(question);
    };
    m_mounter->mount(url.toString(QUrl::FullyEncoded), ask, [self](Expected<std::optional<QString>> outcome) {
        if (self)
            self->finishMount(outcome);
    });
}

void NetworkBrowser::answerCredentials(std::optional<ShareMounter::Credentials> credentials)
{
    // The answer is taken out before it is given: a new question raised by give() can store its
    // own, and a second call finds nothing to answer.
    if (std::shared_ptr<ShareMounter::Answer> answer = std::exchange(m_pendingAnswer, nullptr))
        answer->give(std::move(credentials));
}

std::optional<QString> NetworkBrowser::failureText(const Expected<std::optional<QString>>& outcome)
{
    const QString failed = u"Verbindung fehlgeschlagen"_s;
    // A share that mounted without a folder to open failed all the same.
    if (outcome.ok())
        return outcome.value() ? std::nullopt : std::optional<QString>(failed + u'.');
    const int code = outcome.errorCode();
    // Returning no text clears the status: a cancelled mount, or a failure already handled
    // elsewhere, shows no message.
    if (code == ShareMounter::cancelledCode || code == ShareMounter::failedHandledCode)
        return std::nullopt;
    if (code != ShareMounter::failedCode)
        return failed + u" (Fehler "_s + QString::number(code) + u")."_s;
    // The generic failure has no number worth showing ("Fehler 0"); the system's own
    // text, in the desktop's language, says what went wrong.
    QString reason = outcome.errorText().simplified();
    // The sentence gets its own full stop after the bracket, so "Zugriff verweigert." ends as
    // "Verbindung fehlgeschlagen (Zugriff verweigert)."
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (reason.isEmpty())
        return failed + u'.';
    return failed + u" ("_s + reason + u")."_s;
}

void NetworkBrowser::finishMount(const Expected<std::optional<QString>>& outcome)
{
    // Replaces the progress text set by mount(), or clears it when there is nothing to tell,
    // before onMounted runs; that callback may be unset.
    setStatus(failureText(outcome));
    if (outcome.ok() && outcome.value() && onMounted)
        onMounted(*outcome.value());
}

// Joins both lists into one without local or hidden folders. The kernel's mounts come first, so a
// share found in both keeps its folder name and not the name GIO gives it.
QList<ShareMounter::Share> NetworkBrowser::mountedShares(const QList<MountTable::Mount>& kernel,
                                                         const QList<ShareMounter::Share>& gio)
{
    QList<ShareMounter::Share> result;
    QSet<QString> seen;
    auto keep = [&](const QString& path, const QString& name) {
        // Standardized before comparing, so that two spellings of one path count as the same
        // share.
        const QString standard = Paths::standardized(path);
        if (seen.contains(standard) || Volumes::isLocal(standard))
            return;
        const QString fileName = QFileInfo(standard).fileName();
        if (fileName.startsWith(u'.'))
            return;
        seen.insert(standard);
        result.append({standard, name.isEmpty() ? fileName : name});
    };
    for (const MountTable::Mount& mount : kernel) {
        // The gvfs bridge's mount point only holds the shares listed below.
        if (mount.network && !mount.type.contains(u"gvfsd"))
            keep(mount.path, QString());
    }
    for (const ShareMounter::Share& share : gio)
        keep(share.path, share.name);
    return result;
}
