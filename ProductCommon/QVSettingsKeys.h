#pragma once
// The settings domain shared by the settings app and the home-screen agent: its name,
// its file, and the names of its keys. Both sides read these; the app owns the values.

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

// Lock-screen pictures, relative to the home directory.
constexpr const char* kLockScreenImageFile = "Documents/Zenvarin_LockScreen.png";
constexpr const char* kDarkenedLockScreenImageFile = "Documents/Zenvarin_LockScreenDarkened.png";
constexpr const char* kDarkenedAndBluredLockScreenImageFile = "Documents/Zenvarin_LockScreenDarkenedAndBlured.png";

// Lock types.
constexpr long long kLockTypePasscode = 0;
constexpr long long kLockTypePattern = 1;

}  // namespace QVSettings
