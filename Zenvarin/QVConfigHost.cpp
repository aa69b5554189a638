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

constexpr const char* kRemoveImageFailed = "Remove custom screen image file failed, {}";

enum class Announce { No, Yes };

// Store, synchronize, then (for the keys the agent uses) announce.
void store(const char* key, const Value& value, Announce announce) {
    auto defaults = QVConfigHost::userDefaults();
    defaults->setObject(key, value);
    defaults->synchronize();
    if (announce == Announce::Yes) QVRpcClient::sendMessageOfPreferencesChangedWithItem(key);
}

bool boolValue(const char* key) { return QVConfigHost::userDefaults()->boolForKey(key); }
std::int64_t integerValue(const char* key) { return QVConfigHost::userDefaults()->integerForKey(key); }
std::optional<std::string> stringValue(const char* key) { return QVConfigHost::userDefaults()->stringForKey(key); }

std::string homePath(const char* relative) {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::homeDirectory(), relative);
}

std::shared_ptr<CoreGraphics::Image> loadImage(const char* relative) {
    const std::string path = homePath(relative);
    if (!Foundation::Files::isRegularFile(path)) return nullptr;
    return CoreGraphics::Image::fromPNGFile(path);
}

void saveImage(const std::shared_ptr<CoreGraphics::Image>& image, const char* relative) {
    if (!image) return;
    const std::string path = homePath(relative);
    Foundation::Files::createDirectories(Foundation::Files::deletingLastPathComponent(path));
    if (!image->writePNG(path)) ZLOG_ERROR("Fail to write lock screen image to file {}", path);
}

// The stored derived picture, else the base picture put through `derive`.
template <typename Derive>
std::shared_ptr<CoreGraphics::Image> derivedImage(const char* relative, Derive derive) {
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
void QVConfigHost::setLockStatus(bool value) { store(kLockStatus, Value(value), Announce::Yes); }
bool QVConfigHost::statusBarIcon() { return boolValue(kStatusBarIcon); }
void QVConfigHost::setStatusBarIcon(bool value) { store(kStatusBarIcon, Value(value), Announce::Yes); }
bool QVConfigHost::unlockWithTouchIdEnabled() { return boolValue(kUnlockWithTouchID); }
void QVConfigHost::setUnlockWithTouchIdEnabled(bool value) { store(kUnlockWithTouchID, Value(value), Announce::Yes); }
bool QVConfigHost::delayLockStatus() { return boolValue(kDelayLockStatus); }
void QVConfigHost::setDelayLockStatus(bool value) { store(kDelayLockStatus, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::delayLockSeconds() { return integerValue(kDelayLockSeconds); }
void QVConfigHost::setDelayLockSeconds(std::int64_t value) { store(kDelayLockSeconds, Value(static_cast<long long>(value)), Announce::Yes); }
bool QVConfigHost::vibrationFeedback() { return boolValue(kVibrationFeedback); }
void QVConfigHost::setVibrationFeedback(bool value) { store(kVibrationFeedback, Value(value), Announce::Yes); }
bool QVConfigHost::hideSnapshotEnabled() { return boolValue(kHideSnapshot); }
void QVConfigHost::setHideSnapshotEnabled(bool value) { store(kHideSnapshot, Value(value), Announce::Yes); }
bool QVConfigHost::customLockScreen() { return boolValue(kCustomLockScreen); }
void QVConfigHost::setCustomLockScreen(bool value) { store(kCustomLockScreen, Value(value), Announce::Yes); }
bool QVConfigHost::blurLockScreenBackgroundEnabled() { return boolValue(kBlurLockScreenBackground); }
void QVConfigHost::setBlurLockScreenBackgroundEnabled(bool value) { store(kBlurLockScreenBackground, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::latestBundleVersion() { return integerValue(kLatestBundleVersion); }
void QVConfigHost::setLatestBundleVersion(std::int64_t value) { store(kLatestBundleVersion, Value(static_cast<long long>(value)), Announce::No); }
bool QVConfigHost::dislockInSafeWifiStatus() { return boolValue(kDislockInSafeWifi); }
void QVConfigHost::setDislockInSafeWifiStatus(bool value) { store(kDislockInSafeWifi, Value(value), Announce::Yes); }
std::int64_t QVConfigHost::lockType() { return integerValue(kLockType); }
void QVConfigHost::setLockType(std::int64_t value) { store(kLockType, Value(static_cast<long long>(value)), Announce::Yes); }
bool QVConfigHost::randomPasscodeDialpad() { return boolValue(kRandomPasscodeDialpad); }
void QVConfigHost::setRandomPasscodeDialpad(bool value) { store(kRandomPasscodeDialpad, Value(value), Announce::Yes); }
bool QVConfigHost::patternInvisible() { return boolValue(kPatternInvisible); }
void QVConfigHost::setPatternInvisible(bool value) { store(kPatternInvisible, Value(value), Announce::Yes); }
bool QVConfigHost::debugMode() { return boolValue(kDebugMode); }
void QVConfigHost::setDebugMode(bool value) { store(kDebugMode, Value(value), Announce::Yes); }
bool QVConfigHost::stagingServer() { return boolValue(kStagingServer); }
void QVConfigHost::setStagingServer(bool value) { store(kStagingServer, Value(value), Announce::No); }
std::optional<std::string> QVConfigHost::preferLanguage() { return stringValue(kPreferLanguage); }
void QVConfigHost::setPreferLanguage(const std::string& value) { store(kPreferLanguage, Value(value), Announce::No); }
bool QVConfigHost::tarnwickPromoted() { return boolValue(kTarnwickPromoted); }
void QVConfigHost::setTarnwickPromoted(bool value) { store(kTarnwickPromoted, Value(value), Announce::No); }
std::int64_t QVConfigHost::openCount() { return integerValue(kOpenCount); }
bool QVConfigHost::developerDoorOpened() { return boolValue(kDeveloperDoorOpened); }
void QVConfigHost::setDeveloperDoorOpened(bool value) { store(kDeveloperDoorOpened, Value(value), Announce::No); }
bool QVConfigHost::isFreshInstallTracked() { return boolValue(kIsFreshInstallTracked); }
void QVConfigHost::setIsFreshInstallTracked(bool value) { store(kIsFreshInstallTracked, Value(value), Announce::No); }

void QVConfigHost::increaseOpenCount() {
    store(kOpenCount, Value(static_cast<long long>(openCount() + 1)), Announce::No);
}

std::optional<std::string> QVConfigHost::passcode() { return stringValue(kPasscode); }
void QVConfigHost::setPasscode(const std::string& digest) { store(kPasscode, Value(digest), Announce::Yes); }
std::optional<std::string> QVConfigHost::patternCode() { return stringValue(kPatternCode); }
void QVConfigHost::setPatternCode(const std::string& digest) { store(kPatternCode, Value(digest), Announce::Yes); }
std::optional<std::string> QVConfigHost::authEmail() { return stringValue(kAuthEmail); }
void QVConfigHost::setAuthEmail(const std::string& value) { store(kAuthEmail, Value(value), Announce::Yes); }
std::optional<std::vector<std::string>> QVConfigHost::safeWifiList() {
    return userDefaults()->stringArrayForKey(kSafeWifiList);
}
void QVConfigHost::setSafeWifiList(const std::vector<std::string>& value) {
    store(kSafeWifiList, Foundation::stringArrayValue(value), Announce::Yes);
}
std::int64_t QVConfigHost::lastBundleVersion() { return integerValue(kLastBundleVersion); }
void QVConfigHost::setLastBundleVersion(std::int64_t value) { store(kLastBundleVersion, Value(static_cast<long long>(value)), Announce::No); }
std::optional<Foundation::Date> QVConfigHost::installTime() { return userDefaults()->dateForKey(kInstallTime); }
void QVConfigHost::setInstallTime(Foundation::Date value) { store(kInstallTime, Value(value), Announce::No); }

std::string QVConfigHost::userTrackId() {
    if (auto stored = stringValue(kUserTrackId)) return *stored;
    std::string created = Foundation::makeUUIDString();
    std::transform(created.begin(), created.end(), created.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    store(kUserTrackId, Value(created), Announce::No);
    return created;
}

std::shared_ptr<CoreGraphics::Image> QVConfigHost::lockScreenImage() { return loadImage(kLockScreenImageFile); }

std::shared_ptr<CoreGraphics::Image> QVConfigHost::darkenedLockScreenImage() {
    return derivedImage(kDarkenedLockScreenImageFile, [](const auto& base) { return NWUtil::darkenedImage(base); });
}

std::shared_ptr<CoreGraphics::Image> QVConfigHost::darkenedAndBluredLockScreenImage() {
    return derivedImage(kDarkenedAndBluredLockScreenImageFile,
                        [](const auto& base) { return NWUtil::darkenedAndBlurredImage(base); });
}

void QVConfigHost::saveLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    saveImage(image, kLockScreenImageFile);
}
void QVConfigHost::saveDarkenedLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    saveImage(image, kDarkenedLockScreenImageFile);
}
void QVConfigHost::saveDarkenedAndBluredLockScreenImage(const std::shared_ptr<CoreGraphics::Image>& image) {
    saveImage(image, kDarkenedAndBluredLockScreenImageFile);
}

std::string QVConfigHost::preferencesFilePath() { return homePath(kPreferencesFile); }
std::string QVConfigHost::lockScreenImageFilePath() { return homePath(kLockScreenImageFile); }

void QVConfigHost::resetPreferences() {
    auto defaults = userDefaults();
    defaults->removePersistentDomain();
    defaults->synchronize();
    const std::string image = lockScreenImageFilePath();
    if (Foundation::Files::exists(image) && !Foundation::Files::isDirectory(image)) {
        std::string error;
        if (!Foundation::Files::removeItem(image, &error)) ZLOG_ERROR(kRemoveImageFailed, error);
    }
}
