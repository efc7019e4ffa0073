#pragma once

#include "support/TestSupport.h"

#include <QSemaphore>
#include <QThreadPool>

// Every thread of a pool kept busy while this lives; what is handed to the pool meanwhile
// waits until it goes. By default the pool Qt 6.4 hands its image work to in pieces (the
// smooth scaling and the conversion of large images, the raster engine's large fills):
// its global pool, which the window's painting waits on. Made and destroyed on one thread.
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

    // True once every thread of the pool is held.
    bool holding() const { return m_holding; }

    // Lets the pool go, and waits until what was handed to it meanwhile is done.
    void release()
    {
        if (m_threads == 0)
            return;
        m_released.release(m_threads);
        m_threads = 0;
        m_holding = false;
        m_pool.waitForDone();
    }

private:
    QThreadPool& m_pool;
    int m_threads;
    bool m_holding = false;
    QSemaphore m_started;
    QSemaphore m_released;
};
