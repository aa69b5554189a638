#pragma once
// App side: the settings app's store (the home-screen agent's reader is ZenvarinTweak/QVTConfigHost).
//
// The settings store: the app's only access to its settings domain
// "com.halvendor.Zenvarin". One getter and one setter per key; every setter writes
// its key, synchronizes the domain, and for the keys the home-screen agent uses,
// then announces "PreferencesChanged" with the key.
//
// A setter answers whether its value reached the disk. A write that fails (a full
// disk, say) is logged, announces nothing, and leaves the getter answering the value
// the file still holds; the caller tells the user.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Value.h"

namespace Foundation {
class UserDefaults;
}

class QVConfigHost {
public:
    // The registration defaults (QVSettings::kRegistrationDefaults), registered at
    // every app start.
    static Foundation::Dictionary defaultConfig();
    static void registerDefaults();

    static bool lockStatus();
    static bool setLockStatus(bool value);
    static bool statusBarIcon();
    static bool setStatusBarIcon(bool value);
    static bool unlockWithTouchIdEnabled();
    static bool setUnlockWithTouchIdEnabled(bool value);
    static bool delayLockStatus();
    static bool setDelayLockStatus(bool value);
    static std::int64_t delayLockSeconds();
    static bool setDelayLockSeconds(std::int64_t value);
    static bool vibrationFeedback();
    static bool setVibrationFeedback(bool value);
    static bool hideSnapshotEnabled();
    static bool setHideSnapshotEnabled(bool value);
    static bool customLockScreen();
    static bool setCustomLockScreen(bool value);
    static bool blurLockScreenBackgroundEnabled();
    static bool setBlurLockScreenBackgroundEnabled(bool value);
    static std::int64_t latestBundleVersion();
    static bool setLatestBundleVersion(std::int64_t value);
    static bool dislockInSafeWifiStatus();
    static bool setDislockInSafeWifiStatus(bool value);
    static std::int64_t lockType();
    static bool setLockType(std::int64_t value);
    static bool randomPasscodeDialpad();
    static bool setRandomPasscodeDialpad(bool value);
    static bool patternInvisible();
    static bool setPatternInvisible(bool value);
    static bool debugMode();
    static bool setDebugMode(bool value);
    static bool stagingServer();
    static bool setStagingServer(bool value);
    static std::optional<std::string> preferLanguage();
    static bool setPreferLanguage(const std::string& value);
    static bool tarnwickPromoted();
    static bool setTarnwickPromoted(bool value);
    static std::int64_t openCount();
    static bool increaseOpenCount();
    static bool developerDoorOpened();
    static bool setDeveloperDoorOpened(bool value);
    static bool isFreshInstallTracked();
    static bool setIsFreshInstallTracked(bool value);

    static std::optional<std::string> passcode();
    static bool setPasscode(const std::string& digest);
    static std::optional<std::string> patternCode();
    static bool setPatternCode(const std::string& digest);
    static std::optional<std::string> authEmail();
    static bool setAuthEmail(const std::string& value);
    // Nothing when absent or not an array of strings.
    static std::optional<std::vector<std::string>> safeWifiList();
    static bool setSafeWifiList(const std::vector<std::string>& value);
    static std::int64_t lastBundleVersion();
    static bool setLastBundleVersion(std::int64_t value);
    static std::optional<Foundation::Date> installTime();
    static bool setInstallTime(Foundation::Date value);

    // The analytics client identifier, a lower-case UUID created (without a message)
    // when none is stored.
    static std::string userTrackId();

    static std::shared_ptr<CoreGraphics::Image> lockScreenImage();
    // The stored derived picture, else one computed from the base picture (not saved).
    static std::shared_ptr<CoreGraphics::Image> darkenedLockScreenImage();
    static std::shared_ptr<CoreGraphics::Image> darkenedAndBluredLockScreenImage();
    // A null image writes nothing (and answers true); false when the file could not be written.
    static bool saveLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);
    static bool saveDarkenedLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);
    static bool saveDarkenedAndBluredLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);

    static std::string preferencesFilePath();
    static std::string lockScreenImageFilePath();

    // Empties the domain and removes the base picture (the derived ones stay). False
    // (logged) when the domain could not be removed.
    static bool resetPreferences();

    // The domain every operation above works on.
    static std::shared_ptr<Foundation::UserDefaults> userDefaults();
};
