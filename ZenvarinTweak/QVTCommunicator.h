#pragma once
// The agent's message server: serves the settings app's one-way messages on the
// home-screen process's main run loop and turns each into a re-read of the app's data
// or a change of the lock controller's state.
//
//   "PreferencesChanged" ("Item": the settings key): re-reads every setting, then by key
//       "LockStatus", "DelayLockStatus", "DelayLockSeconds": ends a running delay period;
//       "DislockInSafeWifi", "SafeWifiList": re-evaluates safe Wi-Fi;
//       "LockStatus", "StatusBarIcon": refreshes the status-bar icon.
//   "LockedAppsChanged": re-reads the locked-apps list off the main thread
//       (QVTConfigHost::loadLockedAppsInBackground), then refreshes the status-bar icon.
//   "OpenApp" ("BundleId"): lets the next launch of that app through once, if it comes
//       within a few seconds (QVTController::kSkipLockingLifetime).
//   "ReturnToSpringBoard": sends the user from the front app to the home screen.
//
// The messaging centre accepts messages only from the settings app (its peer check);
// an "Item" or "BundleId" that is not a string is ignored with a log line. No handler
// replies.
//
// Main thread only.

#include <memory>
#include <string>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Value.h"
#include "ProductCommon/QVMessageNames.h"
#include "ZenvarinTweak/QVTConfigHost.h"

class QVTCommunicator : public std::enable_shared_from_this<QVTCommunicator> {
public:
    explicit QVTCommunicator(std::shared_ptr<QVTConfigHost> configHost);

    const std::shared_ptr<QVTConfigHost>& configHost() const { return configHost_; }

    // Serves the centre "com.halvendor.Zenvarin.message" on the current (main) thread's
    // run loop and registers the four handlers, this object as their (weak) target: they
    // stop when it is released. The object must be owned by a std::shared_ptr. False,
    // with a log line, when the server could not start.
    bool initializeMessagingCenter();
    // The centre served, once initializeMessagingCenter ran.
    const std::shared_ptr<AppSupport::MessagingCenter>& messagingCenter() const { return center_; }

    // ---- The four handlers ------------------------------------------------------------
    void handlePreferencesChangedWithMessageNamed(const std::string& name, const Foundation::Dictionary* userInfo);
    void handleLockedAppsChangedWithMessageNamed(const std::string& name);
    void handleOpenAppWithMessageNamed(const std::string& name, const Foundation::Dictionary* userInfo);
    // Presses the Home button (QVTHelper::returnToSpringBoardFromApp).
    void handleReturnToSpringBoardWithMessageNamed(const std::string& name);

private:
    std::shared_ptr<QVTConfigHost> configHost_;
    std::shared_ptr<AppSupport::MessagingCenter> center_;
};
