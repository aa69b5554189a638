#pragma once
// App side: the settings app's store (the home-screen agent's reader is ZenvarinTweak/QVTConfigHost).
//
// The settings store: the app's only access to its settings domain
// "com.halvendor.Zenvarin". One getter and one setter per key; every setter writes
// its key, synchronizes the domain, and for the keys the home-screen agent uses,
// then announces "PreferencesChanged" with the key.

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
    static void setLockStatus(bool value);
    static bool statusBarIcon();
    static void setStatusBarIcon(bool value);
    static bool unlockWithTouchIdEnabled();
    static void setUnlockWithTouchIdEnabled(bool value);
    static bool delayLockStatus();
    static void setDelayLockStatus(bool value);
    static std::int64_t delayLockSeconds();
    static void setDelayLockSeconds(std::int64_t value);
    static bool vibrationFeedback();
    static void setVibrationFeedback(bool value);
    static bool hideSnapshotEnabled();
    static void setHideSnapshotEnabled(bool value);
    static bool customLockScreen();
    static void setCustomLockScreen(bool value);
    static bool blurLockScreenBackgroundEnabled();
    static void setBlurLockScreenBackgroundEnabled(bool value);
    static std::int64_t latestBundleVersion();
    static void setLatestBundleVersion(std::int64_t value);
    static bool dislockInSafeWifiStatus();
    static void setDislockInSafeWifiStatus(bool value);
    static std::int64_t lockType();
    static void setLockType(std::int64_t value);
    static bool randomPasscodeDialpad();
    static void setRandomPasscodeDialpad(bool value);
    static bool patternInvisible();
    static void setPatternInvisible(bool value);
    static bool debugMode();
    static void setDebugMode(bool value);
    static bool stagingServer();
    static void setStagingServer(bool value);
    static std::optional<std::string> preferLanguage();
    static void setPreferLanguage(const std::string& value);
    static bool tarnwickPromoted();
    static void setTarnwickPromoted(bool value);
    static std::int64_t openCount();
    static void increaseOpenCount();
    static bool developerDoorOpened();
    static void setDeveloperDoorOpened(bool value);
    static bool isFreshInstallTracked();
    static void setIsFreshInstallTracked(bool value);

    static std::optional<std::string> passcode();
    static void setPasscode(const std::string& digest);
    static std::optional<std::string> patternCode();
    static void setPatternCode(const std::string& digest);
    static std::optional<std::string> authEmail();
    static void setAuthEmail(const std::string& value);
    // Nothing when absent or not an array of strings.
    static std::optional<std::vector<std::string>> safeWifiList();
    static void setSafeWifiList(const std::vector<std::string>& value);
    static std::int64_t lastBundleVersion();
    static void setLastBundleVersion(std::int64_t value);
    static std::optional<Foundation::Date> installTime();
    static void setInstallTime(Foundation::Date value);

    // The analytics client identifier, a lower-case UUID created (without a message)
    // when none is stored.
    static std::string userTrackId();

    static std::shared_ptr<CoreGraphics::Image> lockScreenImage();
    // The stored derived picture, else one computed from the base picture (not saved).
    static std::shared_ptr<CoreGraphics::Image> darkenedLockScreenImage();
    static std::shared_ptr<CoreGraphics::Image> darkenedAndBluredLockScreenImage();
    // A null image writes nothing.
    static void saveLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);
    static void saveDarkenedLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);
    static void saveDarkenedAndBluredLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image);

    static std::string preferencesFilePath();
    static std::string lockScreenImageFilePath();

    // Empties the domain and removes the base picture (the derived ones stay).
    static void resetPreferences();

    // The domain every operation above works on.
    static std::shared_ptr<Foundation::UserDefaults> userDefaults();
};
