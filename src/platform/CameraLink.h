#pragma once

#include "platform/Background.h"
#include "platform/CameraDevice.h"

#include <QThreadPool>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// The worker of one camera: it owns the camera's connection, runs the jobs given to it
// one after another on a thread of its own, and hands every answer back to a context
// object on its thread. Dropping the link closes the connection after the jobs already
// queued (a running transfer among them) have ended.
class CameraLink final {
public:
    explicit CameraLink(std::unique_ptr<CameraDevice> device);
    ~CameraLink();
    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;

    // Runs job(device) on the camera's worker, then done(result) on context's thread,
    // only while context lives.
    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done)
    {
        Background::run(
            context,
            [state = m_state, job = std::move(job)]() mutable {
                std::lock_guard lock(state->mutex);
                return job(*state->device);
            },
            std::move(done), *m_pool);
    }

private:
    struct State {
        std::mutex mutex;
        std::unique_ptr<CameraDevice> device;
    };
    std::shared_ptr<State> m_state;
    QThreadPool* m_pool;
};
