#pragma once

#include <QObject>
#include <QString>

// Finds services that machines of the local network announce (DNS service discovery
// over multicast DNS) and resolves one to its host name. Reports arrive on the main
// thread. A service may be reported several times, once per network interface and IP
// version that sees it; each report is withdrawn on its own, so a listener counts.
// While the service that does the searching cannot be reached, isAvailable() is false
// and nothing is found.
class ServiceDiscovery : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceDiscovery)

public:
    struct Service {
        QString name;   // "Büro-NAS"
        QString type;   // "_smb._tcp"
        QString domain; // "local"
        friend bool operator==(const Service&, const Service&) = default;
    };

    using QObject::QObject;
    ~ServiceDiscovery() override = default;

    // Whether the searching service answers; availabilityChanged() follows each change.
    bool isAvailable() const { return m_available; }

    // Starts looking for services of one type in one domain; the search runs until
    // this object goes.
    virtual void browse(const QString& type, const QString& domain) = 0;

    // Starts resolving a service: resolved() or resolveFailed() follows, unless
    // cancelResolve() comes first. A second resolve of the same service replaces the
    // first.
    virtual void resolve(const Service& service) = 0;
    virtual void cancelResolve(const Service& service) = 0;

Q_SIGNALS:
    void serviceFound(const ServiceDiscovery::Service& service);
    void serviceRemoved(const ServiceDiscovery::Service& service);
    // hostName is the name the service's machine announces ("nas.local"), untrusted
    // outside input; empty when it announced none.
    void resolved(const ServiceDiscovery::Service& service, const QString& hostName);
    void resolveFailed(const ServiceDiscovery::Service& service);
    void availabilityChanged();

protected:
    void setAvailable(bool available)
    {
        if (m_available == available)
            return;
        m_available = available;
        Q_EMIT availabilityChanged();
    }

private:
    bool m_available = true;
};
