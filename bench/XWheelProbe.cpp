/*
 * Synthesises pointer, wheel and key input through XTest and times a window by its answers to
 * _NET_WM_PING, over one X connection. sendPing numbers each request and readUntil hands back the
 * numbers that return; the idle, burst and stall measurements are loops over these two that differ
 * in when they stop. The connection and the running number are shared without a lock, so one
 * thread at a time may use a probe. The constructor settles whether there is a connection, and
 * isReady() must be true before anything is sent, searched or measured.
 */
#include "XWheelProbe.h"

#include "BenchSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The wheel's buttons of the core protocol.
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
// How often the window is asked whether it answers.
constexpr auto kPingEvery = std::chrono::milliseconds(2);
// Answers within this count as "at once"; so many of them in a row end a burst.
constexpr double kPromptMs = 5;
// At one ping every 2 ms, ten in a row span about 18 ms, so a single quick answer between two busy
// stretches does not end a burst.
constexpr int kPromptAnswers = 10;
// Counted from the start of the burst, so the time spent sending the notches is included: 1,000
// notches 100 ms apart would not fit.
constexpr auto kGiveUp = std::chrono::seconds(60);

// Windows of other programs come and go while the probe walks the window tree or asks
// a window for its name or place: X then reports a window that no longer exists, and
// the call that met it returns its failure, which the probe takes as "no such window".
// Xlib's own handler would end the whole run for it. Any other error is a fault of the
// run and counts as a failed run.
int onXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    char text[256] = {};
    // The handler runs while Xlib is reading from the server and must send no request of its own;
    // the text is looked up on the client's side.
    XGetErrorText(display, error->error_code, text, sizeof text);
    Bench::failed(QStringLiteral("X error %1 of request %2.%3")
                      .arg(QString::fromLocal8Bit(text))
                      .arg(int(error->request_code))
                      .arg(int(error->minor_code)));
    return 0;
}

} // namespace

// Keeps Xlib's types and macros out of the header. The probe's const methods reach it through the
// pointer, so they can use the connection as well.
struct XWheelProbe::State {
    Display* display = nullptr;
    Window root = 0;
    Atom protocols = 0;
    Atom ping = 0;
    QString reason;
    // The number the next ping will carry. It is never reset, so a late answer to an earlier
    // measurement cannot pass for one of the current.
    long serial = 1;

    // Sends one liveness ping and returns its serial.
    long sendPing(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        // This slot is meant for a timestamp. A client returns the message with its data
        // unchanged, so a running number put here comes back and tells which ping was answered.
        event.xclient.data.l[1] = serial;
        event.xclient.data.l[2] = long(window);
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display, window, False, NoEventMask, &event);
        // Callers take the sending time just before; a ping left in Xlib's buffer would add its
        // delay there to the window's wait.
        XFlush(display);
        return serial++;
    }

    // Waits for the server's next events up to the deadline and hands each ping answer
    // (its serial) to answered.
    template<typename Answered>
    void readUntil(Window window, Clock::time_point deadline, Answered answered)
    {
        // Returns after the first batch of events, whatever they are, and so often before the
        // deadline; callers that need a certain answer must loop.
        const auto left = deadline - Clock::now();
        // Events that Xlib has already read from the socket would not wake the poll, so its queue
        // is asked first.
        if (XPending(display) == 0 && left > Clock::duration::zero()) {
            pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // Split for ppoll, which unlike poll takes parts of a millisecond: 1.5 ms left becomes
            // 0 s and 1,500,000 ns.
            const timespec wait{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
            ::ppoll(&descriptor, 1, &wait, nullptr);
        }
        // Runs even when the deadline has passed, so answers that arrived meanwhile are still
        // counted.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // The root's event mask also brings structure changes and other windows' ping answers;
            // these are read and dropped.
            if (event.type == ClientMessage && event.xclient.message_type == protocols
                && Atom(event.xclient.data.l[0]) == ping && Window(event.xclient.data.l[2]) == window)
                answered(event.xclient.data.l[1]);
        }
    }
};

XWheelProbe::XWheelProbe()
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // Xlib has one error handler per process: it serves every connection of the program and stays
    // after the probe is gone.
    XSetErrorHandler(onXError);
    s.display = XOpenDisplay(nullptr);
    if (!s.display) {
        s.reason = QStringLiteral("no X display");
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(s.display, &event, &error, &major, &minor)) {
        s.reason = QStringLiteral("the X server has no XTest extension");
        // Closed and cleared together: the null pointer makes isReady() false and keeps the
        // destructor from closing the connection again.
        XCloseDisplay(s.display);
        s.display = nullptr;
        return;
    }
    s.root = DefaultRootWindow(s.display);
    s.protocols = XInternAtom(s.display, "WM_PROTOCOLS", False);
    s.ping = XInternAtom(s.display, "_NET_WM_PING", False);
    // A client sends its answer to the root window for whoever listens to the root's
    // structure (Qt names the root's own structure, others its children's): a window
    // manager, or this probe; both may listen.
    XSelectInput(s.display, s.root, StructureNotifyMask | SubstructureNotifyMask);
    // Waits until the server has taken the event selection, so that no answer to a later ping can
    // come before it.
    XSync(s.display, False);
}

XWheelProbe::~XWheelProbe()
{
    if (m_state->display)
        XCloseDisplay(m_state->display);
}

bool XWheelProbe::isReady() const
{
    return m_state->display != nullptr;
}

QString XWheelProbe::reason() const
{
    return m_state->reason;
}

// Searches breadth first, so a match nearer the root wins over a deeper one.
unsigned long XWheelProbe::findWindow(const QString& programClass) const
{
    State& s = *m_state;
    // Top-level windows are children of the root, or (under a window manager) one level
    // below its frames.
    std::vector<Window> level{s.root};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            Window rootReturn = 0, parentReturn = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(s.display, parent, &rootReturn, &parentReturn, &children, &count))
                continue;
            for (unsigned i = 0; i < count; ++i) {
                XClassHint hint{};
                if (XGetClassHint(s.display, children[i], &hint)) {
                    const bool named = programClass.compare(QString::fromLocal8Bit(hint.res_class), Qt::CaseInsensitive) == 0
                                       || programClass.compare(QString::fromLocal8Bit(hint.res_name), Qt::CaseInsensitive) == 0;
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                    XWindowAttributes attributes{};
                    // Viewable means that the window and all its ancestors are mapped. The width
                    // must exceed 200 pixels, so a program's small helper windows of the same
                    // class are passed over.
                    if (named && XGetWindowAttributes(s.display, children[i], &attributes)
                        && attributes.map_state == IsViewable && attributes.width > 200) {
                        const Window found = children[i];
                        XFree(children);
                        return found;
                    }
                }
                // A window that matched by name but is hidden or narrow is searched further too,
                // as its children may hold the real one.
                next.push_back(children[i]);
            }
            if (children)
                XFree(children);
        }
        level = std::move(next);
    }
    return 0;
}

QPoint XWheelProbe::pointIn(unsigned long window, double fx, double fy) const
{
    State& s = *m_state;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(s.display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // For a window of 800 x 600 at (100, 50), the fractions 0.5 and 0.25 give (400, 150) inside it
    // and (500, 200) on the screen.
    XTranslateCoordinates(s.display, window, s.root, int(attributes.width * fx), int(attributes.height * fy), &x, &y,
                          &child);
    return {x, y};
}

void XWheelProbe::movePointer(int x, int y)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(m_state->display, -1, x, y, CurrentTime);
    XSync(m_state->display, False);
}

bool XWheelProbe::waitIdle(unsigned long window, int answers, int withinMs, int timeoutMs)
{
    State& s = *m_state;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int inRow = 0;
    while (Clock::now() < giveUp && inRow < answers) {
        const auto sent = Clock::now();
        const long serial = s.sendPing(window);
        bool back = false;
        // readUntil comes back at any event, so this repeats until the ping's own number has
        // returned or time is up.
        while (!back && Clock::now() < giveUp)
            s.readUntil(window, giveUp, [&](long answer) { back = back || answer == serial; });
        // One late answer starts the count anew: with a limit of 20 ms, waits of 4, 30, 5 and 6 ms
        // count 1, 0, 1, 2.
        inRow = back && millisecondsBetween(sent, Clock::now()) <= withinMs ? inRow + 1 : 0;
        // A short rest between pings, so asking does not keep the window busy.
        s.readUntil(window, Clock::now() + std::chrono::milliseconds(5), [](long) {});
    }
    return inRow >= answers;
}

// Wheel events go to the window under the pointer, so movePointer must have put it there first.
// Notches and pings share one loop, and pings go out without waiting for earlier answers.
XWheelProbe::Burst XWheelProbe::wheelBurst(unsigned long window, int notches, double paceMs)
{
    State& s = *m_state;
    const unsigned button = notches < 0 ? kWheelUp : kWheelDown;
    notches = std::abs(notches);
    Burst burst;
    const auto start = Clock::now();
    const auto pace = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(paceMs));
    struct Ping {
        Clock::time_point sent;
        bool answered = false;
    };
    std::vector<Ping> pings; // by serial - firstSerial
    // Read before the first ping: each one sent adds one entry to pings and one to the serial, so
    // with 41 here the answer 43 belongs to pings[2].
    const long firstSerial = s.serial;
    long firstAfterNotches = -1;
    int sentNotches = 0;
    int promptInRow = 0;
    auto nextNotch = start;
    auto nextPing = start;
    while (true) {
        const auto now = Clock::now();
        if (now - start > kGiveUp)
            return burst; // answered stays false
        if (sentNotches < notches && now >= nextNotch) {
            const int due = paceMs <= 0 ? notches - sentNotches : 1;
            for (int i = 0; i < due; ++i) {
                XTestFakeButtonEvent(s.display, button, True, CurrentTime);
                XTestFakeButtonEvent(s.display, button, False, CurrentTime);
            }
            sentNotches += due;
            // Advances from the planned time, not from now, so a delayed loop catches up one notch
            // a round and the average pace holds.
            nextNotch += pace;
            if (sentNotches == notches) {
                // Once the server has made every notch's events, a ping sent now reaches
                // the window after all of them.
                XSync(s.display, False);
                firstAfterNotches = s.serial;
            } else {
                XFlush(s.display);
            }
        }
        if (Clock::now() >= nextPing) {
            pings.push_back(Ping{Clock::now()});
            s.sendPing(window);
            nextPing += kPingEvery;
            // Pings missed during a delay are dropped rather than sent in a bunch.
            if (nextPing < Clock::now())
                nextPing = Clock::now() + kPingEvery;
        }
        const auto wakeUp = sentNotches < notches ? std::min(nextNotch, nextPing) : nextPing;
        s.readUntil(window, wakeUp, [&](long serial) {
            const long index = serial - firstSerial;
            // Skips answers to pings of an earlier measurement (a negative index) and repeated
            // answers.
            if (index < 0 || index >= long(pings.size()) || pings[index].answered)
                return;
            pings[index].answered = true;
            const double waited = millisecondsBetween(pings[index].sent, Clock::now());
            burst.longestWaitMs = std::max(burst.longestWaitMs, waited);
            if (firstAfterNotches < 0 || serial < firstAfterNotches)
                return;
            promptInRow = waited <= kPromptMs ? promptInRow + 1 : 0;
            // The start of the current row, by the time its ping was sent. A slow answer breaks
            // the row, and the next prompt one overwrites this value.
            if (promptInRow == 1)
                burst.settledMs = millisecondsBetween(start, pings[index].sent);
        });
        // A ping still waiting counts as well: the window has not answered it yet.
        for (const Ping& ping : pings) {
            // Without this, a window that hangs until the time limit would show no long wait at
            // all.
            if (!ping.answered)
                burst.longestWaitMs = std::max(burst.longestWaitMs, millisecondsBetween(ping.sent, Clock::now()));
        }
        const bool allAnswered
            = std::all_of(pings.begin(), pings.end(), [](const Ping& ping) { return ping.answered; });
        if (promptInRow >= kPromptAnswers && allAnswered) {
            burst.answered = true;
            return burst;
        }
    }
}

void XWheelProbe::focus(unsigned long window)
{
    // The window must be viewable: otherwise the server answers BadMatch, which onXError counts as
    // a failed run. Should the window vanish later, the focus follows the pointer.
    XSetInputFocus(m_state->display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_state->display, False);
}

void XWheelProbe::pressKey(const char* keySymbol)
{
    State& s = *m_state;
    // Takes names without the XK_ prefix. No modifier is pressed with the key, which goes to the
    // window that has the focus.
    const KeyCode code = XKeysymToKeycode(s.display, XStringToKeysym(keySymbol));
    XTestFakeKeyEvent(s.display, code, True, CurrentTime);
    XTestFakeKeyEvent(s.display, code, False, CurrentTime);
    XSync(s.display, False);
}

QSize XWheelProbe::screenSize() const
{
    XWindowAttributes screen{};
    // Asks the server each time, so a change of the screen's size is seen.
    XGetWindowAttributes(m_state->display, m_state->root, &screen);
    return QSize(screen.width, screen.height);
}

QRect XWheelProbe::frame(unsigned long window) const
{
    State& s = *m_state;
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(s.display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // Measured from the window's own inner corner, so a window manager's title bar and borders are
    // not part of the result.
    XTranslateCoordinates(s.display, window, s.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

std::vector<quint32> XWheelProbe::screenPixels(const QRect& rect) const
{
    State& s = *m_state;
    // XGetImage on an area that leaves the root window raises BadMatch, which would count as a
    // failed run.
    if (rect.isEmpty() || !QRect(QPoint(0, 0), screenSize()).contains(rect))
        return {};
    XImage* image = XGetImage(s.display, s.root, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<quint32> pixels;
    pixels.reserve(size_t(rect.width()) * size_t(rect.height()));
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x)
            pixels.push_back(quint32(XGetPixel(image, x, y)) & 0xFFFFFFu);
    }
    // Frees the pixel data along with the image.
    XDestroyImage(image);
    return pixels;
}

XWheelProbe::Stall XWheelProbe::pingUntil(unsigned long window,
                                          const std::function<bool(double elapsedMs, double promptMs)>& enough,
                                          double giveUpMs)
{
    State& s = *m_state;
    constexpr double kAtOnceMs = 10;
    Stall stall;
    const auto start = Clock::now();
    // The last moment at which a ping was known to have waited over 10 ms; the time since then is
    // the promptMs given to enough.
    auto promptSince = start;
    struct Ping {
        long serial;
        Clock::time_point sent;
    };
    // Holds unanswered pings only, as answered ones are erased.
    std::vector<Ping> waiting;
    auto nextPing = start;
    while (true) {
        const auto now = Clock::now();
        stall.elapsedMs = millisecondsBetween(start, now);
        for (const Ping& ping : waiting) {
            const double waited = millisecondsBetween(ping.sent, now);
            stall.longestWaitMs = std::max(stall.longestWaitMs, waited);
            if (waited > kAtOnceMs)
                promptSince = now;
        }
        // Asked before the time limit is checked, and for the first time before any ping is sent,
        // with both times at 0.
        if (enough(stall.elapsedMs, millisecondsBetween(promptSince, now))) {
            stall.ended = true;
            return stall;
        }
        if (stall.elapsedMs > giveUpMs)
            return stall;
        if (Clock::now() >= nextPing) {
            // The serial is noted before sendPing raises it.
            waiting.push_back(Ping{s.serial, Clock::now()});
            s.sendPing(window);
            nextPing = std::max(nextPing + kPingEvery, Clock::now());
        }
        s.readUntil(window, nextPing, [&](long serial) {
            const auto answered = std::find_if(waiting.begin(), waiting.end(),
                                               [serial](const Ping& ping) { return ping.serial == serial; });
            if (answered == waiting.end())
                return;
            const double waited = millisecondsBetween(answered->sent, Clock::now());
            stall.longestWaitMs = std::max(stall.longestWaitMs, waited);
            // A late answer restarts the quiet time: one that took 14 ms and came at 500 ms leaves
            // promptMs at 200 when 700 ms have passed.
            if (waited > kAtOnceMs)
                promptSince = Clock::now();
            waiting.erase(answered);
        });
    }
}
