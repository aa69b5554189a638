/*
 * Keeps one shared container slot behind a mutex that both functions lock. The mutex and the slot
 * are function-local statics, so they come into being on first use from any thread.
 */
#include "Zenvarin/QVContainerSingleton.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& containerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Services::RemoteConfigContainer>& storedContainer() {
    static std::shared_ptr<Services::RemoteConfigContainer> container;
    return container;
}

}  // namespace

std::shared_ptr<Services::RemoteConfigContainer> QVContainerSingleton::sharedContainer() {
    std::lock_guard lock(containerMutex());
    return storedContainer();
}

void QVContainerSingleton::setSharedContainer(std::shared_ptr<Services::RemoteConfigContainer> container) {
    std::shared_ptr<Services::RemoteConfigContainer> former;
    {
        std::lock_guard lock(containerMutex());
        // The swap happens under the lock. The old container's last reference drops only when
        // `former` leaves scope, so its destructor can itself call sharedContainer without
        // deadlocking.
        former = std::exchange(storedContainer(), std::move(container));
    }
    // `former` is released outside the lock.
}
