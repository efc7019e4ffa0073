#pragma once

#include "platform/ServiceDiscovery.h"
#include "platform/ShareMounter.h"

#include <QList>
#include <QStringList>

#include <functional>

// Discovery that reports what the test tells it to.
class FakeDiscovery final : public ServiceDiscovery {
public:
    // Type and domain joined by a dot, such as _smb._tcp.local.
    QStringList browsed;
    QList<Service> resolving;
    QList<Service> cancelled;

    void browse(const QString& type, const QString& domain) override { browsed.append(type + u'.' + domain); }
    void resolve(const Service& service) override { resolving.append(service); }
    // Leaves resolving as it is, so a test can still answer a cancelled request.
    void cancelResolve(const Service& service) override { cancelled.append(service); }

    static Service smb(const QString& name) { return {name, QStringLiteral("_smb._tcp"), QStringLiteral("local")}; }
    static Service afp(const QString& name)
    {
        return {name, QStringLiteral("_afpovertcp._tcp"), QStringLiteral("local")};
    }
    void found(const Service& service) { Q_EMIT serviceFound(service); }
    void removed(const Service& service) { Q_EMIT serviceRemoved(service); }
    void answer(const Service& service, const QString& host) { Q_EMIT resolved(service, host); }
    void fail(const Service& service) { Q_EMIT resolveFailed(service); }
    // The searching service going away (no daemon) or coming (back).
    void reachable(bool on) { setAvailable(on); }
};

// Mounting that records each call; the test finishes a mount when it likes.
class FakeMounter final : public ShareMounter {
public:
    // The callbacks are kept here until the test calls them.
    struct Call {
        QString url;
        Asker asker;
        MountDone done;
    };
    QList<Call> calls;
    QList<Share> gioShares;
    QStringList unmounted;
    bool refuseUnmount = false;

    void mount(const QString& url, Asker asker, MountDone done) override
    {
        calls.append({url, std::move(asker), std::move(done)});
    }
    void unmount(const QString& mountPoint, std::function<void(bool)> done) override
    {
        unmounted.append(mountPoint);
        // The share goes before done() runs, so a callback that reads shares() no longer sees it.
        // A refusal leaves the list alone and reports false.
        if (!refuseUnmount)
            gioShares.removeIf([&](const Share& share) { return share.path == mountPoint; });
        done(!refuseUnmount);
    }
    QList<Share> shares() const override { return gioShares; }
    // Changes to gioShares are not announced until the test calls this.
    void changed() { Q_EMIT sharesChanged(); }
};
