/*
 * Connects the settings app's messages to the agent. initializeMessagingCenter starts the named
 * centre's server and registers one lambda per message, each holding only a weak pointer back to
 * the communicator. Each handler reads its payload through stringForKey, then calls the
 * QVTConfigHost given at construction or the shared QVTController. With a null host, the settings
 * re-read is skipped with a log line and the locked-apps handler stops.
 */
#include "ZenvarinTweak/QVTCommunicator.h"

#include <utility>

#include "Platform/Foundation/Log.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTHelper.h"

namespace {

// The string under `key`, or null when absent (quietly) or not a string (logged).
const std::string* stringForKey(const Foundation::Dictionary* userInfo, const char* key,
                                const std::string& messageName) {
    // A message sent without a payload behaves like one missing the key: null, and no log line.
    if (!userInfo) return nullptr;
    auto it = userInfo->find(key);
    if (it == userInfo->end()) return nullptr;
    const std::string* text = it->second.stringValue();
    // A present but non-string value is logged yet still yields null, so the caller handles it
    // exactly like a missing key.
    if (!text) {
        ZLOG_WARN("Ignoring \"{}\" of message {}: a {}, not a string", key, messageName, it->second.typeName());
    }
    return text;
}

// Exact, case-sensitive comparison against each key; an empty list never matches.
bool isOneOf(const std::string& item, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (item == key) return true;
    }
    return false;
}

}  // namespace

QVTCommunicator::QVTCommunicator(std::shared_ptr<QVTConfigHost> configHost) : configHost_(std::move(configHost)) {}

bool QVTCommunicator::initializeMessagingCenter() {
    // weak_from_this is empty unless a std::shared_ptr already owns the object, so a call from the
    // constructor or on a stack object fails here before any centre is touched.
    std::weak_ptr<QVTCommunicator> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        ZLOG_ERROR("Fail to start the message server: the communicator is not shared");
        return false;
    }
    center_ = AppSupport::MessagingCenter::centerNamed(QVMessages::kCenterName);
    // On failure no handler is registered, though center_ may still hold the centre when only
    // starting its server failed.
    if (!center_ || !center_->runServerOnCurrentThread()) {
        ZLOG_ERROR("Fail to start the message server of {}", QVMessages::kCenterName);
        return false;
    }
    using Dictionary = Foundation::Dictionary;
    // Each lambda captures weakSelf rather than this, so a message arriving after the communicator
    // is released finds an expired pointer and does nothing.
    center_->registerForMessageName(QVMessages::kPreferencesChanged, weakSelf,
                                    [weakSelf](const std::string& name, const Dictionary* userInfo) {
                                        if (auto self = weakSelf.lock())
                                            self->handlePreferencesChangedWithMessageNamed(name, userInfo);
                                    });
    center_->registerForMessageName(QVMessages::kLockedAppsChanged, weakSelf,
                                    [weakSelf](const std::string& name, const Dictionary*) {
                                        if (auto self = weakSelf.lock()) self->handleLockedAppsChangedWithMessageNamed(name);
                                    });
    center_->registerForMessageName(QVMessages::kOpenApp, weakSelf,
                                    [weakSelf](const std::string& name, const Dictionary* userInfo) {
                                        if (auto self = weakSelf.lock()) self->handleOpenAppWithMessageNamed(name, userInfo);
                                    });
    center_->registerForMessageName(QVMessages::kReturnToSpringBoard, weakSelf,
                                    [weakSelf](const std::string& name, const Dictionary*) {
                                        if (auto self = weakSelf.lock())
                                            self->handleReturnToSpringBoardWithMessageNamed(name);
                                    });
    ZLOG_INFO("Serving messages of {}", QVMessages::kCenterName);
    return true;
}

void QVTCommunicator::handlePreferencesChangedWithMessageNamed(const std::string& name,
                                                               const Foundation::Dictionary* userInfo) {
    // Every message re-reads all settings, whatever it carries.
    if (configHost_) {
        // The reload comes before the item is read, so even a message with no Item, or a malformed
        // one, still refreshes the settings.
        configHost_->loadPreferences();
    } else {
        ZLOG_ERROR("No settings reader to re-read for message {}", name);
    }
    const std::string* item = stringForKey(userInfo, QVMessages::kItemKey, name);
    if (!item) return;
    ZLOG_DEBUG("Settings changed: {}", *item);

    auto controller = QVTController::sharedInstance();
    // Each group is tested on its own: "LockStatus" belongs to two.
    if (isOneOf(*item, {QVSettings::kLockStatus, QVSettings::kDelayLockStatus, QVSettings::kDelayLockSeconds})) {
        // Runs after loadPreferences above, so the controller acts on the newly read delay
        // settings.
        controller->resetDelayLock();
    }
    if (isOneOf(*item, {QVSettings::kDislockInSafeWifi, QVSettings::kSafeWifiList})) {
        controller->refreshDislockInSafeWifi();
    }
    if (isOneOf(*item, {QVSettings::kLockStatus, QVSettings::kStatusBarIcon})) {
        controller->refreshLockStatusBarItem();
    }
}

void QVTCommunicator::handleLockedAppsChangedWithMessageNamed(const std::string& name) {
    // Without a host no background load starts, so the status-bar icon is not refreshed either.
    if (!configHost_) {
        ZLOG_ERROR("No settings reader to re-read the locked apps for message {}", name);
        return;
    }
    // The key derivations and the decryption run on a global queue; the list is swapped
    // in on the main queue, and the status-bar icon follows a list that became readable
    // (or unreadable).
    QVTConfigHost::loadLockedAppsInBackground(configHost_,
                                              [] { QVTController::sharedInstance()->refreshLockStatusBarItem(); });
}

void QVTCommunicator::handleOpenAppWithMessageNamed(const std::string& name, const Foundation::Dictionary* userInfo) {
    const std::string* bundleId = stringForKey(userInfo, QVMessages::kBundleIdKey, name);
    if (!bundleId) return;  // a pending exception stays
    QVTController::sharedInstance()->skipLockingForNextAppLaunchingWithBundleId(*bundleId);
}

void QVTCommunicator::handleReturnToSpringBoardWithMessageNamed(const std::string& name) {
    // The message names no app: the Home press sends away whatever is in front.
    if (!QVTHelper::returnToSpringBoardFromApp(std::string())) {
        ZLOG_WARN("No home screen to return to for message {}", name);
    }
}
