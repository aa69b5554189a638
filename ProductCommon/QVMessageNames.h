#pragma once
// The one-way messages from the settings app to the home-screen lock agent: the
// messaging centre's name, the four message names and the user-info keys. The app
// sends them (QVRpcClient); the agent serves them (QVTCommunicator).

namespace QVMessages {

constexpr const char* kCenterName = "com.halvendor.Zenvarin.message";

constexpr const char* kPreferencesChanged = "PreferencesChanged";    // "Item": the settings key
constexpr const char* kLockedAppsChanged = "LockedAppsChanged";      // no user info
constexpr const char* kOpenApp = "OpenApp";                          // "BundleId": the app
constexpr const char* kReturnToSpringBoard = "ReturnToSpringBoard";  // no user info

constexpr const char* kItemKey = "Item";
constexpr const char* kBundleIdKey = "BundleId";

}  // namespace QVMessages
