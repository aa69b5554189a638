#pragma once
// The one-way sender of the messages that the home-screen lock agent serves.

#include <string>

namespace QVRpcClient {

constexpr const char* kCenterName = "com.halvendor.Zenvarin.message";
constexpr const char* kMessagePreferencesChanged = "PreferencesChanged";
constexpr const char* kMessageLockedAppsChanged = "LockedAppsChanged";
constexpr const char* kMessageOpenApp = "OpenApp";
constexpr const char* kMessageReturnToSpringBoard = "ReturnToSpringBoard";
constexpr const char* kItemKey = "Item";
constexpr const char* kBundleIdKey = "BundleId";

void sendMessageOfPreferencesChangedWithItem(const std::string& item);
void sendMessageOfLockedAppsChanged();
void sendMessageOfOpenAppWithBundleId(const std::string& bundleId);
void sendMessageOfReturnToSpringBoard();

}  // namespace QVRpcClient
