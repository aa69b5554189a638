/*
 * Records push-notification calls and keeps their state in one instance that is never destroyed.
 * Each mutator updates its fields under mutex_ and then records an entry through
 * Foundation::Recorder outside the lock; getters return copies taken under the same lock, and
 * reset clears everything. Registration is also forwarded to UIApplication, and a tags callback is
 * answered later on the main queue.
 */
#include "Platform/Services/PushClient.h"

#include <cstdio>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/UIKit/UIApplication.h"

namespace Services {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    // Example: {"a", "b", "c"} gives "a,b,c"; an empty list gives "".
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

std::string hex(const Foundation::Data& bytes) {
    std::string out;
    char buffer[3];
    for (auto b : bytes) {
        // Each element becomes two lower-case hex digits, so {0x0a, 0xff} gives "0aff"; the buffer
        // holds two digits and the terminator.
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        out += buffer;
    }
    return out;
}

}  // namespace

PushClient& PushClient::sharedInstance() {
    // Allocated and never deleted, so it outlives static destruction at exit.
    static auto* client = new PushClient();
    return *client;
}

void PushClient::registerForRemoteNotificationTypes(unsigned types) {
    {
        // The lock is released before recording and forwarding, so those calls never run while
        // mutex_ is held.
        std::lock_guard lock(mutex_);
        registered_ = true;
        types_ = types;
    }
    ZLOG_DEBUG("Push client registered for notification types {}", types);
    Foundation::Recorder::record(kRecordRegister, std::to_string(types));
    UIKit::UIApplication::sharedApplication().registerForRemoteNotificationTypes(types);
}

void PushClient::setupWithOptions(const UIKit::UIApplicationLaunchOptions& launchOptions) {
    auto keys = launchOptions.keys();
    {
        std::lock_guard lock(mutex_);
        hasLaunchOptions_ = true;
        launchOptionKeys_ = keys;
    }
    Foundation::Recorder::record(kRecordLaunchOptions, joined(keys));
}

void PushClient::setTags(std::set<std::string> tags, TagsAliasCallback callback) {
    {
        std::lock_guard lock(mutex_);
        // Copied here because tags is moved into the callback's block below.
        tags_ = tags;
    }
    Foundation::Recorder::record(kRecordTags, joined(std::vector<std::string>(tags.begin(), tags.end())));
    if (!callback) return;
    // The callback always gets success, the tags as given and an empty message, and it runs later
    // on the main queue, never inside setTags.
    Foundation::DispatchQueue::main().async([tags = std::move(tags), callback = std::move(callback)] {
        callback(kResultSuccess, tags, std::string());
    });
}

void PushClient::registerDeviceToken(const Foundation::Data& deviceToken) {
    {
        std::lock_guard lock(mutex_);
        deviceToken_ = deviceToken;
    }
    Foundation::Recorder::record(kRecordDeviceToken, hex(deviceToken));
}

void PushClient::handleRemoteNotification(const Foundation::Dictionary& userInfo) {
    {
        std::lock_guard lock(mutex_);
        // Every notification is appended in arrival order, with no removal of duplicates.
        notifications_.push_back(userInfo);
    }
    Foundation::Recorder::record(kRecordNotification, Foundation::Value(userInfo).description());
}

unsigned PushClient::registeredTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

bool PushClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<std::string> PushClient::launchOptionKeys() const {
    std::lock_guard lock(mutex_);
    return launchOptionKeys_;
}

bool PushClient::hasLaunchOptions() const {
    std::lock_guard lock(mutex_);
    return hasLaunchOptions_;
}

std::set<std::string> PushClient::tags() const {
    std::lock_guard lock(mutex_);
    return tags_;
}

Foundation::Data PushClient::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

std::vector<Foundation::Dictionary> PushClient::handledNotifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

void PushClient::reset() {
    // Clears the stored state without recording anything or touching UIApplication.
    std::lock_guard lock(mutex_);
    registered_ = false;
    types_ = 0;
    hasLaunchOptions_ = false;
    launchOptionKeys_.clear();
    tags_.clear();
    deviceToken_.clear();
    notifications_.clear();
}

}  // namespace Services
