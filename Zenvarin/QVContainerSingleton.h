#pragma once
// The opened remote configuration container, held for the rest of the app. Written
// once it is available (on the main queue), read by the background fetch, the
// promotion and the More screen's new-version check (a background queue): every read
// and write is atomic.

#include <memory>

#include "Platform/Services/RemoteConfig.h"

class QVContainerSingleton {
public:
    // The stored container, or null until one has been opened.
    static std::shared_ptr<Services::RemoteConfigContainer> sharedContainer();
    static void setSharedContainer(std::shared_ptr<Services::RemoteConfigContainer> container);
};
