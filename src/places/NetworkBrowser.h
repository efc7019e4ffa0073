#pragma once

#include "platform/MountTable.h"
#include "platform/ServiceDiscovery.h"
#include "platform/ShareMounter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Finds file servers on the local network (SMB and AFP announcements) and mounts
// network shares, from a found server or from an address the user typed. It keeps the
// servers sorted by name, one entry per name, reports what it is doing in one status
// line and hands the mount point of a mount that worked to onMounted. Credentials are
// asked for through credentialsRequested; the view answers with answerCredentials().
// Main thread only.
class NetworkBrowser final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkBrowser)
    Q_PROPERTY(QList<ServiceDiscovery::Service> services READ services NOTIFY servicesChanged)
    Q_PROPERTY(std::optional<QString> status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool discoveryAvailable READ discoveryAvailable NOTIFY discoveryAvailableChanged)

public:
    using Service = ServiceDiscovery::Service;

    static constexpr int resolveTimeoutMs = 8000;

    // Uses the system's discovery (Avahi) and mounting (GIO).
    explicit NetworkBrowser(QObject* parent = nullptr);
    // Uses the given discovery and mounter, which must outlive this object.
    NetworkBrowser(ServiceDiscovery& discovery, ShareMounter& mounter, QObject* parent = nullptr);
    ~NetworkBrowser() override;

    const QList<Service>& services() const { return m_services; }
    const std::optional<QString>& status() const { return m_status; }
    // False while the network search cannot run (no Avahi daemon); connecting by
    // address works all the same.
    bool discoveryAvailable() const { return m_discovery->isAvailable(); }
    ShareMounter& mounter() const { return *m_mounter; }

    // Called with the mount point after a mount that worked.
    std::function<void(const QString& mountPoint)> onMounted;

    // Starts the searches, once per browser.
    void start();
    // Resolves a found server and mounts it.
    void connect(const Service& service);
    // Mounts the share a typed address names: trimmed, "smb://" put in front when it
    // names no scheme.
    void mount(const QString& address);

    // The pending resolve's timer of a server, for tests that drive the time-out.
    QTimer* resolveTimer(const Service& service) const;

    // The host name of a resolved server made fit for an address: dots at both ends
    // dropped; nothing when the name would change the address's meaning or has an
    // empty label. Letters of every script stay.
    static std::optional<QString> validHost(const QString& hostName);

    // The address a typed text names: trimmed, "smb://" in front when it has no
    // scheme; nothing when it does not parse.
    static std::optional<QString> addressFor(const QString& typed);

    // The status line of a finished mount; nothing for one that worked or was
    // cancelled. A failure names its code, or its text where the code is the
    // generic one.
    static std::optional<QString> failureText(const Expected<std::optional<QString>>& outcome);

    // The network shares mounted now, in the system's order: the kernel's network
    // file systems (the gvfs bridge's own mount point aside) and the shares GIO
    // lists, each kept while Volumes does not count it as local; names starting with
    // "." are hidden volumes and left out. Each entry's name is GIO's name where it
    // has one, else the folder's name.
    static QList<ShareMounter::Share> mountedShares(const QList<MountTable::Mount>& kernel,
                                                    const QList<ShareMounter::Share>& gio);

    // Answers the pending credentials question (nothing cancels the mount).
    void answerCredentials(std::optional<ShareMounter::Credentials> credentials);

Q_SIGNALS:
    void servicesChanged();
    void statusChanged();
    void discoveryAvailableChanged();
    // A mount wants credentials: the view asks and calls answerCredentials().
    void credentialsRequested(const ShareMounter::Question& question);

private:
    void listen();
    void setStatus(std::optional<QString> status);
    void handleFound(const Service& service);
    void handleRemoved(const Service& service);
    void handleResolved(const Service& service, const QString& hostName);
    void handleResolveFailed(const Service& service);
    void stopResolve(const Service& service);
    void finishMount(const Expected<std::optional<QString>>& outcome);

    std::unique_ptr<ServiceDiscovery> m_ownDiscovery;
    std::unique_ptr<ShareMounter> m_ownMounter;
    ServiceDiscovery* m_discovery;
    ShareMounter* m_mounter;
    bool m_started = false;
    QList<Service> m_services;
    std::optional<QString> m_status;
    // Reports per name and type still standing (one per interface and IP version).
    QHash<QString, int> m_reports;
    QList<std::pair<Service, QTimer*>> m_resolves;
    std::shared_ptr<ShareMounter::Answer> m_pendingAnswer;
};
