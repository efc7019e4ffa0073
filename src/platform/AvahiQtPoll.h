#pragma once

struct AvahiPoll;

// Runs the Avahi client library's I/O on Qt's event loop: its watches become socket
// notifiers and its time-outs single-shot timers, so every Avahi callback runs on the
// thread that owns this object (the main thread). Free every Avahi object made with
// poll() before this object goes.
class AvahiQtPoll final {
public:
    AvahiQtPoll();
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const ::AvahiPoll* poll() const;

private:
    struct Api;
    Api* m_api;
};
