/*
 * Gives typed access to the app's settings in the standard user defaults, and to the lock-screen
 * pictures stored as PNG files under the home directory. Every setter goes through store, which
 * writes the value and synchronizes. For most keys store also sends a preferences-changed message
 * through QVRpcClient; keys stored with Announce::No change only the defaults. Getters read the
 * defaults on each call, and nothing is cached here. The darkened pictures are read from their own
 * files when present and otherwise derived from the base picture. resetPreferences removes the
 * settings domain together with the base picture.
 */
#include "Zenvarin/QVConfigHost.h"

#include <algorithm>
#include <cctype>

#include "ProductCommon/NWUtil.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "Zenvarin/QVRpcClient.h"

using namespace QVSettings;
using Foundation::Value;

namespace {

// Filled with the error text from removeItem.
constexpr const char* kRemoveImageFailed = "Remove custom screen image file failed, {}";
// Logged when setObject reports failure; nothing is announced in that case.
constexpr const char* kStoreFailed = "Fail to store \"{}\"; the setting keeps its former value";
constexpr const char* kResetFailed = "Fail to remove the settings domain";

enum class Announce { No, Yes };

// Store, synchronize, then (for the keys the agent uses) announce. A value that did not
// reach the disk is not announced.
bool store(const char* key, const Value& value, Announce announce) {
    auto defaults = QVConfigHost::userDefaults();
    const bool written = defaults->setObject(key, value);
    // Synchronize runs even after a failed write. When the write succeeds but synchronize fails,
    // the key is still announced and false is returned; when the write fails, the result is false
    // and no message is sent.
    const bool synchronized = defaults->synchronize();
    if (!written) {
        ZLOG_ERROR(kStoreFailed, key);
        return false;
    }
    if (announce == Announce::Yes) QVRpcClient::sendMessageOfPreferencesChangedWithItem(key);
    return synchronized;
}

// Each read goes through userDefaults() again, so a value stored elsewhere in the process is seen
// at once.
bool boolValue(const char* key) { return QVConfigHost::userDefaults()->boolForKey(key); }
std::int64_t integerValue(const char* key) { return QVConfigHost::userDefaults()->integerForKey(key); }
std::optional<std::string> stringValue(const char* key) { return QVConfigHost::userDefaults()->stringForKey(key); }

std::string homePath(const char* relative) {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::homeDirectory(), relative);
}

// Null when the path is missing or is not a regular file; otherwise whatever fromPNGFile decodes.
std::shared_ptr<CoreGraphics::Image> loadImage(const char* relative) {
    const std::string path = homePath(relative);
    if (!Foundation::Files::isRegularFile(path)) return nullptr;
    return CoreGraphics::Image::fromPNGFile(path);
}

bool saveImage(const std::shared_ptr<CoreGraphics::Image>& image, const char* relative) {
    // A null image writes nothing and counts as success.
    if (!image) return true;
    const std::string path = homePath(relative);
    // Parent folders are created first so the PNG has a directory to land in.
    Foundation::Files::createDirectories(Foundation::Files::deletingLastPathComponent(path));
    if (image->writePNG(path)) return true;
    ZLOG_ERROR("Fail to write lock screen image to file {}", path);
    return false;
}

// The stored derived picture, else the base picture put through `derive`.
template <typename Derive>
std::shared_ptr<CoreGraphics::Image> derivedImage(const char* relative, Derive derive) {
    // A stored derived file wins; otherwise the base is derived afresh on each call and the result
    // is not saved. Null when neither file exists.
    if (auto stored = loadImage(relative)) return stored;
    auto base = loadImage(kLockScreenImageFile);
    return base ? derive(base) : nullptr;
}

}  // namespace

std::shared_ptr<Foundation::UserDefaults> QVConfigHost::userDefaults() {
    return Foundation::UserDefaults::standardUserDefaults();
}

Foundation::Dictionary QVConfigHost::defaultConfig() {
    Foundation::Dictionary defaults;
    for (const auto& entry : kRegistrationDefaults) defaults.emplace(entry.key, defaultValue(entry));
    return defaults;
}

void QVConfigHost::registerDefaults() { userDefaults()->registerDefaults(defaultConfig()); }

bool QVConfigHost::lockStatus() { return boolValue(kLockStatus); }
// Announce::Yes: after a successful write, a QVRpcClient message names this key.
bool QVConfigHost::setLockStatus(bool value) { return store(kLockStatus, Value(value), Announce::Yes); }
bool QVConfigHost::statusBarIcon() { return boolValue(kStatusBarIcon); }
bool QVConfigHost::setStatusBarIcon(bool value) { return store(kStatusBarIcon, Value(value), Announce::Yes); }
bool QVConfigHost::unlockWithTouchIdEnabled() { return boolValue(kUnlockWithTouchID); }
bool QVConfigHost::setUnlockWithTouchIdEnabled(bool value) { return store(kUnlockWithTouchID, Value(value), Announce::Yes); }
bool QVConfigHost::delayLockStatus() { return boolValue(kDelayLockStatus); }
bool QVConfigHost::setDelayLockStatus(bool value) { return store(kDelayLockStatus, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::delayLockSeconds() { return integerValue(kDelayLockSeconds); }
// Widened to long long for the Value constructor; the stored number is unchanged.
bool QVConfigHost::setDelayLockSeconds(std::int64_t value) { return store(kDelayLockSeconds, Value(static_cast<long long>(value)), Announce::Yes); }
bool QVConfigHost::vibrationFeedback() { return boolValue(kVibrationFeedback); }
bool QVConfigHost::setVibrationFeedback(bool value) { return store(kVibrationFeedback, Value(value), Announce::Yes); }
bool QVConfigHost::hideSnapshotEnabled() { return boolValue(kHideSnapshot); }
bool QVConfigHost::setHideSnapshotEnabled(bool value) { return store(kHideSnapshot, Value(value), Announce::Yes); }
bool QVConfigHost::customLockScreen() { return boolValue(kCustomLockScreen); }
bool QVConfigHost::setCustomLockScreen(bool value) { return store(kCustomLockScreen, Value(value), Announce::Yes); }
bool QVConfigHost::blurLockScreenBackgroundEnabled() { return boolValue(kBlurLockScreenBackground); }
bool QVConfigHost::setBlurLockScreenBackgroundEnabled(bool value) { return store(kBlurLockScreenBackground, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::latestBundleVersion() { return integerValue(kLatestBundleVersion); }
// Announce::No: only the defaults change and no message goes out.
bool QVConfigHost::setLatestBundleVersion(std::int64_t value) { return store(kLatestBundleVersion, Value(static_cast<long long>(value)), Announce::No); }
bool QVConfigHost::dislockInSafeWifiStatus() { return boolValue(kDislockInSafeWifi); }
bool QVConfigHost::setDislockInSafeWifiStatus(bool value) { return store(kDislockInSafeWifi, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::lockType() { return integerValue(kLockType); }
bool QVConfigHost::setLockType(std::int64_t value) { return store(kLockType, Value(static_cast<long long>(value)), Announce::Yes); }
bool QVConfigHost::randomPasscodeDialpad() { return boolValue(kRandomPasscodeDialpad); }
bool QVConfigHost::setRandomPasscodeDialpad(bool value) { return store(kRandomPasscodeDialpad, Value(value), Announce::Yes); }
bool QVConfigHost::patternInvisible() { return boolValue(kPatternInvisible); }
bool QVConfigHost::setPatternInvisible(bool value) { return store(kPatternInvisible, Value(value), Announce::Yes); }
bool QVConfigHost::debugMode() { return boolValue(kDebugMode); }
bool QVConfigHost::setDebugMode(bool value) { return store(kDebugMode, Value(value), Announce::Yes); }
bool QVConfigHost::stagingServer() { return boolValue(kStagingServer); }
bool QVConfigHost::setStagingServer(bool value) { return store(kStagingServer, Value(value), Announce::No); }
std::optional<std::string> QVConfigHost::preferLanguage() { return stringValue(kPreferLanguage); }
bool QVConfigHost::setPreferLanguage(const std::string& value) { return store(kPreferLanguage, Value(value), Announce::No); }
bool QVConfigHost::tarnwickPromoted() { return boolValue(kTarnwickPromoted); }
bool QVConfigHost::setTarnwickPromoted(bool value) { return store(kTarnwickPromoted, Value(value), Announce::No); }
// There is no setter; openCount moves only through increaseOpenCount.
std::int64_t QVConfigHost::openCount() { return integerValue(kOpenCount); }
bool QVConfigHost::developerDoorOpened() { return boolValue(kDeveloperDoorOpened); }
bool QVConfigHost::setDeveloperDoorOpened(bool value) { return store(kDeveloperDoorOpened, Value(value), Announce::No); }
bool QVConfigHost::isFreshInstallTracked() { return boolValue(kIsFreshInstallTracked); }
bool QVConfigHost::setIsFreshInstallTracked(bool value) { return store(kIsFreshInstallTracked, Value(value), Announce::No); }

bool QVConfigHost::increaseOpenCount() {
    // Reads the count, then stores one more without announcing it: 4 becomes 5. A failed store
    // leaves the old count.
    return store(kOpenCount, Value(static_cast<long long>(openCount() + 1)), Announce::No);
}

std::optional<std::string> QVConfigHost::passcode() { return stringValue(kPasscode); }
// Stores the string as given; no hashing happens here.
bool QVConfigHost::setPasscode(const std::string& digest) { return store(kPasscode, Value(digest), Announce::Yes); }
std::optional<std::string> QVConfigHost::patternCode() { return stringValue(kPatternCode); }
bool QVConfigHost::setPatternCode(const std::string& digest) { return store(kPatternCode, Value(digest), Announce::Yes); }
std::optional<std::string> QVConfigHost::authEmail() { return stringValue(kAuthEmail); }
bool QVConfigHost::setAuthEmail(const std::string& value) { return store(kAuthEmail, Value(value), Announce::Yes); }
std::optional<std::vector<std::string>> QVConfigHost::safeWifiList() {
    // An empty optional when the key holds no string array.
    return userDefaults()->stringArrayForKey(kSafeWifiList);
}
bool QVConfigHost::setSafeWifiList(const std::vector<std::string>& value) {
    // Converted to a string-array Value before storing.
    return store(kSafeWifiList, Foundation::stringArrayValue(value), Announce::Yes);
}
std::int64_t QVConfigHost::lastBundleVersion() { return integerValue(kLastBundleVersion); }
bool QVConfigHost::setLastBundleVersion(std::int64_t value) { return store(kLastBundleVersion, Value(static_cast<long long>(value)), Announce::No); }
std::optional<Foundation::Date> QVConfigHost::installTime() { return userDefaults()->dateForKey(kInstallTime); }
bool QVConfigHost::setInstallTime(Foundation::Date value) { return store(kInstallTime, Value(value), Announce::No); }

std::string QVConfigHost::userTrackId() {
    // Once stored, the same id is returned on every call.
    if (auto stored = stringValue(kUserTrackId)) return *stored;
    std::string created = Foundation::makeUUIDString();
    // A new UUID string, in lower case.
    std::transform(created.begin(), created.end(), created.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The store result is not checked: if the store fails, this call still returns the new id and
    // the next call makes another.
    store(kUserTrackId, Value(created), Announce::No);
    return created;
}

std::shared_ptr<CoreGraphics::Image> QVConfigHost::lockScreenImage() { return loadImage(kLockScreenImageFile); }

std::shared_ptr<CoreGraphics::Image> QVConfigHost::darkenedLockScreenImage() {
    // Falls back to darkening the base picture when no darkened file is stored.
    return derivedImage(kDarkenedLockScreenImageFile, [](const auto& base) { return NWUtil::darkenedImage(base); });
}

std::shared_ptr<CoreGraphics::Image> QVConfigHost::darkenedAndBluredLockScreenImage() {
    return derivedImage(kDarkenedAndBluredLockScreenImageFile,
                        [](const auto& base) { return NWUtil::darkenedAndBlurredImage(base); });
}

bool QVConfigHost::saveLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    // Saving a new base leaves the darkened files as they are, and the getters above return a
    // stored darkened file before deriving from the base.
    return saveImage(image, kLockScreenImageFile);
}
bool QVConfigHost::saveDarkenedLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    return saveImage(image, kDarkenedLockScreenImageFile);
}
bool QVConfigHost::saveDarkenedAndBluredLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    return saveImage(image, kDarkenedAndBluredLockScreenImageFile);
}

std::string QVConfigHost::preferencesFilePath() { return homePath(kPreferencesFile); }
std::string QVConfigHost::lockScreenImageFilePath() { return homePath(kLockScreenImageFile); }

bool QVConfigHost::resetPreferences() {
    auto defaults = userDefaults();
    const bool removed = defaults->removePersistentDomain();
    // Synchronized whether or not the removal succeeded.
    defaults->synchronize();
    // On failure the picture file is left in place and false is returned.
    if (!removed) {
        ZLOG_ERROR(kResetFailed);
        return false;
    }
    const std::string image = lockScreenImageFilePath();
    // Only the base picture is removed, and only when it exists and is not a folder; the darkened
    // files stay.
    if (Foundation::Files::exists(image) && !Foundation::Files::isDirectory(image)) {
        std::string error;
        // A failed removal is logged, yet the reset still reports success, because the settings
        // domain is already gone.
        if (!Foundation::Files::removeItem(image, &error)) ZLOG_ERROR(kRemoveImageFailed, error);
    }
    return true;
}
