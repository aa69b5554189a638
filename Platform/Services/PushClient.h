#pragma once
// The push-notification client: registers the app with the push service for the
// notification types it wants, takes the launch options (to count opens from a
// notification), device tags with a result callback, the device token the system
// hands over, and the remote notifications the app receives. No push service is
// reached from this machine: each step is kept (for the accessors) and recorded:
//   registration   kind "push.register",     detail: the type mask ("7")
//   launch options kind "push.launchOptions", detail: the keys present, comma-separated
//   tags           kind "push.tags",         detail: the tags, sorted, comma-separated
//   device token   kind "push.deviceToken",  detail: the token in lower-case hex
//   notification   kind "push.notification", detail: the payload's description
// The tag call's callback comes on a later turn of the main queue with result code 0
// (accepted), the tags as set and no alias.
//
// Safe from any thread; the tag callback always comes on the main queue.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

namespace Services {

class PushClient {
public:
    static constexpr const char* kRecordRegister = "push.register";
    static constexpr const char* kRecordLaunchOptions = "push.launchOptions";
    static constexpr const char* kRecordTags = "push.tags";
    static constexpr const char* kRecordDeviceToken = "push.deviceToken";
    static constexpr const char* kRecordNotification = "push.notification";
    static constexpr int kResultSuccess = 0;

    using TagsAliasCallback = std::function<void(int resultCode, const std::set<std::string>& tags,
                                                 const std::string& alias)>;

    static PushClient& sharedInstance();

    // Registers with the push service and asks the application for remote
    // notifications of `types` (UIRemoteNotificationType bits).
    void registerForRemoteNotificationTypes(unsigned types);
    void setupWithOptions(const UIKit::UIApplicationLaunchOptions& launchOptions);
    void setTags(std::set<std::string> tags, TagsAliasCallback callback);
    void registerDeviceToken(const Foundation::Data& deviceToken);
    void handleRemoteNotification(const Foundation::Dictionary& userInfo);

    unsigned registeredTypes() const;
    bool isRegistered() const;
    // The keys of the launch options handed over (none before setupWithOptions).
    std::vector<std::string> launchOptionKeys() const;
    bool hasLaunchOptions() const;
    std::set<std::string> tags() const;
    Foundation::Data deviceToken() const;
    std::vector<Foundation::Dictionary> handledNotifications() const;

    // Forgets everything (between tests).
    void reset();

private:
    mutable std::mutex mutex_;
    bool registered_ = false;
    unsigned types_ = 0;
    bool hasLaunchOptions_ = false;
    std::vector<std::string> launchOptionKeys_;
    std::set<std::string> tags_;
    Foundation::Data deviceToken_;
    std::vector<Foundation::Dictionary> notifications_;
};

}  // namespace Services
