/*
 * Lets the Avahi library wait for sockets and times through Qt's event loop. The constructor fills
 * a table of functions, which Avahi calls to make, change and free its watches and time-outs. A
 * watch owns two socket notifiers and a time-out one timer; when one fires, it calls the stored
 * callback with its userdata.
 */
#include "platform/AvahiQtPoll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <avahi-common/watch.h>

#include <sys/time.h>

#include <algorithm>

// Avahi's opaque watch and time-out types are ours to define.
struct AvahiWatch {
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    // The event handed to the latest callback, 0 before the first; one direction, never both.
    AvahiWatchEvent last = AvahiWatchEvent(0);
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

// Keeps the full AvahiPoll type out of the header, which only declares it.
struct AvahiQtPoll::Api {
    ::AvahiPoll poll{};
};

namespace {

void applyEvents(AvahiWatch* watch, AvahiWatchEvent events)
{
    watch->wanted = events;
    watch->read->setEnabled(events & AVAHI_WATCH_IN);
    watch->write->setEnabled(events & AVAHI_WATCH_OUT);
}

// The callback may free the watch; nothing touches it afterwards.
void dispatch(AvahiWatch* watch, AvahiWatchEvent event)
{
    // Set before the callback, which may ask for it through watchGetEvents.
    watch->last = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
}

AvahiWatch* watchNew(const ::AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->fd = fd;
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read,
                     [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write,
                     [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    // Qt makes notifiers enabled; without this, an unwanted write notifier would keep firing while
    // the socket is writable.
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events)
{
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    return watch->last;
}

void watchFree(AvahiWatch* watch)
{
    // The watch may be freed from its own callback: the notifiers go once control is
    // back in the event loop.
    for (QSocketNotifier* notifier : {watch->read, watch->write}) {
        notifier->setEnabled(false);
        // The connected lambda holds the raw watch, which is deleted below, before the notifiers
        // are.
        notifier->disconnect();
        notifier->deleteLater();
    }
    delete watch;
}

void arm(AvahiTimeout* timeout, const struct timeval* when)
{
    // No time disarms the time-out but keeps its timer, so a later update can arm it again.
    if (!when) {
        timeout->timer->stop();
        return;
    }
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // Avahi's time is an absolute wall-clock time, the timer needs an interval: from 10 s 900000
    // µs to 12 s 100000 µs is 2000 - 800 = 1200 ms.
    const qint64 ms = (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    // A time already past becomes 0 and fires from the event loop, not inside this call; the cap
    // of one day keeps the value within int.
    timeout->timer->start(int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
}

AvahiTimeout* timeoutNew(const ::AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback, void* userdata)
{
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    arm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when)
{
    arm(timeout, when);
}

void timeoutFree(AvahiTimeout* timeout)
{
    timeout->timer->stop();
    timeout->timer->disconnect();
    // Deleted later because the time-out may be freed from its own callback, while the timer is
    // still emitting.
    timeout->timer->deleteLater();
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll()
    : m_api(new Api)
{
    m_api->poll.userdata = this;
    m_api->poll.watch_new = watchNew;
    m_api->poll.watch_update = watchUpdate;
    m_api->poll.watch_get_events = watchGetEvents;
    m_api->poll.watch_free = watchFree;
    m_api->poll.timeout_new = timeoutNew;
    m_api->poll.timeout_update = timeoutUpdate;
    m_api->poll.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll()
{
    delete m_api;
}

const ::AvahiPoll* AvahiQtPoll::poll() const
{
    // Points into m_api, so it is valid only as long as this object.
    return &m_api->poll;
}
