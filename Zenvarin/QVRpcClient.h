/*
 * Aliases the shared message names, center name and dictionary keys under this namespace and
 * declares four senders. Two of them carry one string (the changed preferences item, the bundle id
 * to open); the other two carry nothing.
 */
#pragma once
// The one-way sender of the messages that the home-screen lock agent serves.

#include <string>

#include "ProductCommon/QVMessageNames.h"

namespace QVRpcClient {

constexpr const char* kCenterName = QVMessages::kCenterName;
constexpr const char* kMessagePreferencesChanged = QVMessages::kPreferencesChanged;
constexpr const char* kMessageLockedAppsChanged = QVMessages::kLockedAppsChanged;
constexpr const char* kMessageOpenApp = QVMessages::kOpenApp;
constexpr const char* kMessageReturnToSpringBoard = QVMessages::kReturnToSpringBoard;
constexpr const char* kItemKey = QVMessages::kItemKey;
constexpr const char* kBundleIdKey = QVMessages::kBundleIdKey;

void sendMessageOfPreferencesChangedWithItem(const std::string& item);
void sendMessageOfLockedAppsChanged();
void sendMessageOfOpenAppWithBundleId(const std::string& bundleId);
void sendMessageOfReturnToSpringBoard();

}  // namespace QVRpcClient
