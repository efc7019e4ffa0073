#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Drives a window on an X server from outside, as a user's mouse does, and measures how
// long the window does not answer meanwhile. It holds an X connection of its own: wheel
// notches go through the server's XTest extension, so they reach the window as a real
// wheel's do, one event after the other; and every few milliseconds it asks the window
// for the window manager's liveness ping (_NET_WM_PING), which a client answers from its
// event loop: the longest wait for an answer is the longest time the window's thread was
// busy. The same measure serves our window and any other program's window, so their
// figures compare. The answers go to the root window, where the probe listens beside a
// window manager, if one runs. Keys go through XTest as well, and what the screen shows
// can be read back, so a benchmark can tell when a window has drawn something.
class XWheelProbe final {
public:
    XWheelProbe();
    ~XWheelProbe();
    XWheelProbe(const XWheelProbe&) = delete;
    XWheelProbe& operator=(const XWheelProbe&) = delete;

    // False when the display cannot be opened, lacks XTest, or another client already
    // receives the root window's redirected messages; reason() says why.
    bool isReady() const;
    QString reason() const;

    // The mapped top-level window whose WM_CLASS names the program, or 0.
    unsigned long findWindow(const QString& programClass) const;
    // The point of the screen at the given fractions of the window's width and height.
    QPoint pointIn(unsigned long window, double fx, double fy) const;
    // Moves the pointer to a point of the screen.
    void movePointer(int x, int y);
    // Waits until the window has answered each of `answers` pings in a row within
    // `withinMs`, for at most timeoutMs: a window that has finished its loading.
    bool waitIdle(unsigned long window, int answers, int withinMs, int timeoutMs);

    struct Burst {
        double longestWaitMs = 0; // the longest a ping waited for its answer
        double settledMs = 0;     // from the first notch until the window answered again at once
        bool answered = false;    // false when the window stopped answering altogether
    };
    // Sends `notches` wheel notches downwards (upwards where negative) with `paceMs` between them (0: all at once),
    // pinging the window every 2 ms from the first notch until it answers a ping sent
    // after the last notch, within 2 ms. Blocks the calling thread; run it off the
    // window's own thread when the window is in this process.
    Burst wheelBurst(unsigned long window, int notches, double paceMs);

    // Gives the window the keyboard focus, as a window manager does when it is clicked.
    void focus(unsigned long window);
    // Presses and releases the key of the named key symbol ("Return", "Down").
    void pressKey(const char* keySymbol);

    // The screen's size.
    QSize screenSize() const;
    // The window's place on the screen; empty when it is gone or not mapped.
    QRect frame(unsigned long window) const;
    // What the screen shows in rect, one 0xRRGGBB value a pixel, row after row; empty
    // where rect leaves the screen.
    std::vector<quint32> screenPixels(const QRect& rect) const;

    struct Stall {
        double longestWaitMs = 0; // the longest a ping waited for its answer (or waits still)
        double elapsedMs = 0;     // how long the window was pinged
        bool ended = false;       // false when enough said no before the window gave up
    };
    // Pings the window every 2 ms and asks enough after each round, with the time since
    // the start and how long the window has answered every ping within 10 ms, whether
    // to stop; gives up after giveUpMs. Blocks the calling thread.
    Stall pingUntil(unsigned long window, const std::function<bool(double elapsedMs, double promptMs)>& enough,
                    double giveUpMs = 60000);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
