#pragma once

#include "support/TestSupport.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

// Every thread of a pool kept busy while this lives; what is handed to the pool meanwhile
// waits until it goes. By default the pool Qt 6.4 hands its image work to in pieces (the
// smooth scaling and the conversion of large images, the raster engine's large fills):
// its global pool, which the window's painting waits on. Made, released and destroyed on
// one thread; let go from any.
class HeldPool final {
public:
    explicit HeldPool(QThreadPool& pool = *QThreadPool::globalInstance())
        : m_pool(pool)
        , m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            m_pool.start([this] {
                m_started.release();
                m_released.acquire();
            });
        m_holding = m_started.tryAcquire(m_threads, TestSupport::kPatience);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    // True while every thread of the pool is held.
    bool holding() const { return m_holding && !m_let; }

    // Lets the pool go, and waits until what was handed to it meanwhile is done.
    void release()
    {
        letGo();
        if (!m_done) {
            m_done = true;
            m_pool.waitForDone();
        }
    }

    // Lets the pool go at once: for a watch on another thread that frees what waits on
    // the pool, so that a test fails instead of hanging.
    void letGo()
    {
        if (!m_let.exchange(true))
            m_released.release(m_threads);
    }

private:
    QThreadPool& m_pool;
    const int m_threads;
    bool m_holding = false;
    bool m_done = false;
    std::atomic<bool> m_let = false;
    QSemaphore m_started;
    QSemaphore m_released;
};
