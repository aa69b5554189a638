/*
 * Implements the four senders on one named messaging center. Each call looks the center up by name
 * and sends one message. The item and bundle-id messages carry a one-entry dictionary; the other
 * two carry no user info.
 */
#include "Zenvarin/QVRpcClient.h"

#include "Platform/AppSupport/MessagingCenter.h"

namespace QVRpcClient {
namespace {

// One way: no reply, no retry; the result is not acted on.
void send(const char* name, const Foundation::Dictionary* userInfo) {
    auto center = AppSupport::MessagingCenter::centerNamed(kCenterName);
    center->sendMessageName(name, userInfo);
}

}  // namespace

void sendMessageOfPreferencesChangedWithItem(const std::string& item) {
    // The dictionary lives on the stack and is passed by address only for the length of the send.
    Foundation::Dictionary info{{kItemKey, Foundation::Value(item)}};
    send(kMessagePreferencesChanged, &info);
}

void sendMessageOfLockedAppsChanged() { send(kMessageLockedAppsChanged, nullptr); }

void sendMessageOfOpenAppWithBundleId(const std::string& bundleId) {
    Foundation::Dictionary info{{kBundleIdKey, Foundation::Value(bundleId)}};
    send(kMessageOpenApp, &info);
}

void sendMessageOfReturnToSpringBoard() { send(kMessageReturnToSpringBoard, nullptr); }

}  // namespace QVRpcClient
