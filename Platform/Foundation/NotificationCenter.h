#pragma once
// The process's notification centre: named notifications posted and observed inside one
// process. A post calls, synchronously and in registration order, every observer that
// was registered for the name when the post began; an observer removed during the post
// is no longer called. Observers are blocks; removing one uses the token its
// registration gave.
//
//   auto token = NotificationCenter::defaultCenter().addObserverForName(
//       UIKit::UIApplication::UIApplicationDidChangeStatusBarFrameNotification,
//       [weakSelf](const std::string&) { ... });
//   ...
//   NotificationCenter::defaultCenter().removeObserver(token);
//
// Main thread only, as the platform's notifications are posted there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Foundation {

class NotificationCenter {
public:
    using ObserverToken = std::uint64_t;  // 0 is never a token
    using Block = std::function<void(const std::string& name)>;

    static NotificationCenter& defaultCenter();

    // Registers `block` for `name`. An empty name or block registers nothing: 0.
    ObserverToken addObserverForName(const std::string& name, Block block);
    // Ends the registration (unknown tokens are ignored).
    void removeObserver(ObserverToken token);
    void postNotificationName(const std::string& name);

    std::size_t observerCount(const std::string& name) const;
    // Forgets every registration (tests).
    void reset();

private:
    struct Entry {
        ObserverToken token;
        std::string name;
        Block block;
    };
    std::vector<Entry> entries_;
    ObserverToken next_ = 1;
};

}  // namespace Foundation
