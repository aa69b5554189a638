#pragma once
// The settings domain shared by the settings app and the home-screen agent: its name,
// its file, the names of its keys and their registration defaults. Both sides read
// these; the app owns the values.

#include <array>

#include "Platform/Foundation/Value.h"

namespace QVSettings {

constexpr const char* kDomain = "com.halvendor.Zenvarin";
constexpr const char* kPreferencesFile = "Library/Preferences/com.halvendor.Zenvarin.plist";

// Keys with registration defaults.
constexpr const char* kLockStatus = "LockStatus";
constexpr const char* kStatusBarIcon = "StatusBarIcon";
constexpr const char* kUnlockWithTouchID = "UnlockWithTouchID";
constexpr const char* kDelayLockStatus = "DelayLockStatus";
constexpr const char* kDelayLockSeconds = "DelayLockSeconds";
constexpr const char* kVibrationFeedback = "VibrationFeedback";
constexpr const char* kHideSnapshot = "HideSnapshot";
constexpr const char* kCustomLockScreen = "CustomLockScreen";
constexpr const char* kBlurLockScreenBackground = "BlurLockScreenBackground";
constexpr const char* kLatestBundleVersion = "LatestBundleVersion";
constexpr const char* kDislockInSafeWifi = "DislockInSafeWifi";
constexpr const char* kLockType = "LockType";
constexpr const char* kRandomPasscodeDialpad = "RandomPasscodeDialpad";
constexpr const char* kPatternInvisible = "PatternInvisible";
constexpr const char* kDebugMode = "DebugMode";
constexpr const char* kStagingServer = "StagingServer";
constexpr const char* kPreferLanguage = "PreferLanguage";
constexpr const char* kTarnwickPromoted = "TarnwickPromoted";
constexpr const char* kOpenCount = "OpenCount";
constexpr const char* kDeveloperDoorOpened = "DeveloperDoorOpened";
constexpr const char* kIsFreshInstallTracked = "IsFreshInstallTracked";

// Keys without registration defaults.
constexpr const char* kPasscode = "Passcode";
constexpr const char* kPatternCode = "PatternCode";
constexpr const char* kAuthEmail = "AuthEmail";
constexpr const char* kSafeWifiList = "SafeWifiList";
constexpr const char* kLastBundleVersion = "LastBundleVersion";
constexpr const char* kInstallTime = "InstallTime";
constexpr const char* kUserTrackId = "UserTrackId";

constexpr const char* kPreferLanguageAuto = "auto";
constexpr long long kDefaultDelayLockSeconds = 60;

// Lock types.
constexpr long long kLockTypePasscode = 0;
constexpr long long kLockTypePattern = 1;

// ---- Registration defaults ------------------------------------------------------------
//
// The one table of the domain's defaults. The settings app registers all of them at
// every start (Zenvarin/QVConfigHost); the home-screen agent overlays the stored values
// on the ones marked `agentReads` (ZenvarinTweak/QVTConfigHost). Constant data: nothing
// here runs at load time.

enum class DefaultKind { Bool, Integer, String };

struct RegistrationDefault {
    const char* key;
    DefaultKind kind;
    long long number;  // Bool (0 or 1) and Integer
    const char* text;  // String
    bool agentReads;
};

constexpr RegistrationDefault boolDefault(const char* key, bool value, bool agentReads) {
    return {key, DefaultKind::Bool, value ? 1 : 0, nullptr, agentReads};
}
constexpr RegistrationDefault integerDefault(const char* key, long long value, bool agentReads) {
    return {key, DefaultKind::Integer, value, nullptr, agentReads};
}
constexpr RegistrationDefault stringDefault(const char* key, const char* value, bool agentReads) {
    return {key, DefaultKind::String, 0, value, agentReads};
}

inline constexpr std::array<RegistrationDefault, 21> kRegistrationDefaults = {{
    boolDefault(kLockStatus, false, true),
    boolDefault(kStatusBarIcon, true, true),
    boolDefault(kUnlockWithTouchID, true, true),
    boolDefault(kDelayLockStatus, false, true),
    integerDefault(kDelayLockSeconds, kDefaultDelayLockSeconds, true),
    boolDefault(kVibrationFeedback, true, true),
    boolDefault(kHideSnapshot, true, true),
    boolDefault(kCustomLockScreen, false, true),
    boolDefault(kBlurLockScreenBackground, true, true),
    integerDefault(kLatestBundleVersion, 0, true),
    boolDefault(kDislockInSafeWifi, false, true),
    integerDefault(kLockType, kLockTypePasscode, true),
    boolDefault(kRandomPasscodeDialpad, false, true),
    boolDefault(kPatternInvisible, false, true),
    boolDefault(kDebugMode, false, true),
    boolDefault(kStagingServer, false, false),
    stringDefault(kPreferLanguage, kPreferLanguageAuto, false),
    boolDefault(kTarnwickPromoted, false, false),
    integerDefault(kOpenCount, 0, false),
    boolDefault(kDeveloperDoorOpened, false, false),
    boolDefault(kIsFreshInstallTracked, false, false),
}};

// The default as a property-list value.
inline Foundation::Value defaultValue(const RegistrationDefault& entry) {
    switch (entry.kind) {
        case DefaultKind::Bool:
            return Foundation::Value(entry.number != 0);
        case DefaultKind::Integer:
            return Foundation::Value(entry.number);
        case DefaultKind::String:
            break;
    }
    return Foundation::Value(entry.text);
}

// Lock-screen pictures, relative to the home directory.
constexpr const char* kLockScreenImageFile = "Documents/Zenvarin_LockScreen.png";
constexpr const char* kDarkenedLockScreenImageFile = "Documents/Zenvarin_LockScreenDarkened.png";
constexpr const char* kDarkenedAndBluredLockScreenImageFile = "Documents/Zenvarin_LockScreenDarkenedAndBlured.png";

}  // namespace QVSettings
