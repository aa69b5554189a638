/*
 * Keeps a process-wide list of started monitors, held weakly, and fans each Wi-Fi change out to
 * them. setLocalWiFi writes the device facts, snapshots the list under its mutex, and posts one
 * main-run-loop task per monitor. Each task re-checks that its monitor is alive, running and has a
 * handler, so a monitor stopped or destroyed after the post gets no call.
 */
#include "Platform/SystemConfiguration/Reachability.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/RunLoop.h"

namespace SystemConfiguration {

namespace {

// The monitors whose notifier runs, weakly held.
struct NotifierList {
    std::mutex mutex;
    std::vector<std::weak_ptr<Reachability>> monitors;
};

NotifierList& notifiers() {
    // Never deleted, so monitors destroyed at process exit can still reach it.
    static NotifierList* list = new NotifierList;  // outlives every monitor
    return *list;
}

void forget(const Reachability* monitor) {
    auto& list = notifiers();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Also prunes entries whose monitor no longer exists.
    std::erase_if(list.monitors, [monitor](const std::weak_ptr<Reachability>& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == monitor;
    });
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return std::make_shared<Reachability>();
}

Reachability::~Reachability() {
    // Inside the destructor the monitor's own weak entry already fails to lock, so it is removed
    // as expired rather than by the pointer match.
    if (running_) forget(this);
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    return Foundation::Device::current().wifiReachable ? NetworkStatus::ReachableViaWiFi
                                                       : NetworkStatus::NotReachable;
}

bool Reachability::startNotifier() {
    // Starting twice adds no second entry, so each change calls the handler once.
    if (running_) return true;
    running_ = true;
    auto& list = notifiers();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.monitors.push_back(weak_from_this());
    return true;
}

void Reachability::stopNotifier() {
    if (!running_) return;
    running_ = false;
    forget(this);
}

void Reachability::setLocalWiFi(std::optional<std::string> ssid, bool reachable) {
    Foundation::DeviceFacts facts = Foundation::Device::current();
    facts.wifiReachable = reachable;
    // For example, ("Home", false) stores no name, because the name is kept only while reachable.
    facts.wifiSSID = reachable ? std::move(ssid) : std::nullopt;
    Foundation::Device::setCurrent(facts);

    std::vector<std::weak_ptr<Reachability>> monitors;
    {
        auto& list = notifiers();
        std::lock_guard<std::mutex> lock(list.mutex);
        monitors = list.monitors;
    }
    for (auto& weak : monitors) {
        // The task holds only a weak pointer, so a pending notification does not keep its monitor
        // alive.
        Foundation::RunLoop::main().perform([weak] {
            auto monitor = weak.lock();
            if (monitor && monitor->running_ && monitor->handler_) monitor->handler_(*monitor);
        });
    }
}

}  // namespace SystemConfiguration
