/*
 * Sets up a camera's shared state and queues its closing on the same pool.
 */
#include "platform/CameraLink.h"

CameraLink::CameraLink(std::unique_ptr<CameraDevice> device)
    : m_state(std::make_shared<State>())
    , m_pool(&Background::ownPool(1))
{
    m_state->device = std::move(device);
}

CameraLink::~CameraLink()
{
    // The captured state keeps the device alive once the link is gone.
    Background::start(
        [state = m_state] {
            std::lock_guard lock(state->mutex);
            state->device->close();
        },
        *m_pool);
}
