#pragma once
// Wi-Fi availability: a monitor that answers whether a local Wi-Fi network is
// reachable and, once its notifier is started, calls its change handler on the main
// run loop whenever the device's Wi-Fi changes.
//
//   auto wifi = SystemConfiguration::Reachability::reachabilityForLocalWiFi();
//   wifi->setChangeHandler([](Reachability&) { ... });
//   wifi->startNotifier();
//
// The device's Wi-Fi facts (joined network name, reachability) live in
// Foundation::Device. Whatever changes them in a running process (the device's
// driver, a test) goes through `setLocalWiFi`, which stores the facts and tells every
// started notifier of this process: each handler runs on the next turn of the main run
// loop, never inside the caller.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace SystemConfiguration {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    using ChangeHandler = std::function<void(Reachability&)>;

    // A monitor of the local Wi-Fi network; its notifier is stopped.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    // ReachableViaWiFi while the device reports a reachable Wi-Fi network, else
    // NotReachable.
    NetworkStatus currentReachabilityStatus() const;

    void setChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }
    // From now on the change handler runs at every change of the device's Wi-Fi.
    // Always succeeds here; true.
    bool startNotifier();
    void stopNotifier();
    bool isNotifierRunning() const { return running_; }

    // Sets the device's Wi-Fi facts (the name is dropped while not reachable) and
    // notifies every started monitor of the process on the main run loop.
    static void setLocalWiFi(std::optional<std::string> ssid, bool reachable);

    Reachability() = default;
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

private:
    ChangeHandler handler_;
    bool running_ = false;
};

}  // namespace SystemConfiguration
