// `settings`: every key of the settings table as the settings store reads it,
// registered defaults included, one `KEY = VALUE` a line. A stored text (an e-mail
// address, a network's name) is shown as `apps` shows a name: a control character or
// a byte that is not UTF-8 in it is written as an escape, so that it cannot split its
// line or print a false setting under it.

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Device/DeviceCommands.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "Zenvarin/QVConfigHost.h"

namespace Device {
namespace {

// Shown for any optional setting that holds no value.
constexpr const char* kAbsent = "(none)";

std::string yesNo(bool b) { return b ? "YES" : "NO"; }

// A stored text is escaped with printableText; a missing one prints kAbsent.
std::string text(const std::optional<std::string>& s) { return s ? Foundation::printableText(*s) : kAbsent; }

// Joins the escaped items with ", " inside brackets: {"Home", "Office"} prints [Home, Office], an
// empty list prints [] and a missing list prints kAbsent.
std::string list(const std::optional<std::vector<std::string>>& items) {
    if (!items) return kAbsent;
    std::string out = "[";
    for (std::size_t i = 0; i < items->size(); ++i) out += (i ? ", " : "") + Foundation::printableText((*items)[i]);
    return out + "]";
}

std::string date(const std::optional<Foundation::Date>& d) {
    if (!d) return kAbsent;
    // Converts the seconds since 1970 to whole seconds and formats them in UTC, which the fixed
    // +0000 suffix states; 0 prints 1970-01-01 00:00:00 +0000.
    std::time_t t = static_cast<std::time_t>(d->timeIntervalSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

// One output line: the key, and a reader that fetches and formats its value only when called, so
// no setting is read until runSettings walks the rows.
struct Row {
    const char* key;
    std::function<std::string()> read;
};

std::vector<Row> rows() {
    using H = QVConfigHost;
    namespace K = QVSettings;
    // Formats the integer settings in decimal; the lambdas that need it capture it by copy.
    auto n = [](std::int64_t v) { return std::to_string(v); };
    // The order of this list is the printed order.
    return {
        {K::kLockStatus, [] { return yesNo(H::lockStatus()); }},
        {K::kStatusBarIcon, [] { return yesNo(H::statusBarIcon()); }},
        {K::kUnlockWithTouchID, [] { return yesNo(H::unlockWithTouchIdEnabled()); }},
        {K::kDelayLockStatus, [] { return yesNo(H::delayLockStatus()); }},
        {K::kDelayLockSeconds, [n] { return n(H::delayLockSeconds()); }},
        {K::kVibrationFeedback, [] { return yesNo(H::vibrationFeedback()); }},
        {K::kHideSnapshot, [] { return yesNo(H::hideSnapshotEnabled()); }},
        {K::kCustomLockScreen, [] { return yesNo(H::customLockScreen()); }},
        {K::kBlurLockScreenBackground, [] { return yesNo(H::blurLockScreenBackgroundEnabled()); }},
        {K::kLatestBundleVersion, [n] { return n(H::latestBundleVersion()); }},
        {K::kDislockInSafeWifi, [] { return yesNo(H::dislockInSafeWifiStatus()); }},
        {K::kLockType, [n] { return n(H::lockType()); }},
        {K::kRandomPasscodeDialpad, [] { return yesNo(H::randomPasscodeDialpad()); }},
        {K::kPatternInvisible, [] { return yesNo(H::patternInvisible()); }},
        {K::kDebugMode, [] { return yesNo(H::debugMode()); }},
        {K::kStagingServer, [] { return yesNo(H::stagingServer()); }},
        {K::kPreferLanguage, [] { return text(H::preferLanguage()); }},
        {K::kTarnwickPromoted, [] { return yesNo(H::tarnwickPromoted()); }},
        {K::kOpenCount, [n] { return n(H::openCount()); }},
        {K::kDeveloperDoorOpened, [] { return yesNo(H::developerDoorOpened()); }},
        {K::kIsFreshInstallTracked, [] { return yesNo(H::isFreshInstallTracked()); }},
        {K::kPasscode, [] { return text(H::passcode()); }},
        {K::kPatternCode, [] { return text(H::patternCode()); }},
        {K::kAuthEmail, [] { return text(H::authEmail()); }},
        {K::kSafeWifiList, [] { return list(H::safeWifiList()); }},
        {K::kLastBundleVersion, [n] { return n(H::lastBundleVersion()); }},
        {K::kInstallTime, [] { return date(H::installTime()); }},
        // Printing must not create the identifier, so the stored value is shown.
        {K::kUserTrackId, [] { return text(H::userDefaults()->stringForKey(K::kUserTrackId)); }},
    };
}

}  // namespace

// Points the main bundle, the device state and the standard defaults at the settings app, so that
// later QVConfigHost reads see its domain. A bundle path that does not open leaves the main bundle
// unchanged.
void adoptSettingsAppContext() {
    if (auto bundle = Foundation::Bundle::bundleWithPath(Foundation::Paths::settingsAppBundlePath())) {
        Foundation::Bundle::setMainBundle(bundle);
    }
    Foundation::Device::loadFromDeviceRoot();
    // The domain name is set before the reset, so the standard defaults made afresh use it.
    Foundation::UserDefaults::setStandardDomainName(QVSettings::kDomain);
    Foundation::UserDefaults::resetStandardUserDefaults();
}

int runSettings(const Args& args) {
    // Any argument is rejected with exit 2 before the context is touched.
    if (!args.empty()) {
        std::fprintf(stderr, "zenvarin-device: settings takes no arguments\n");
        return 2;
    }
    adoptSettingsAppContext();
    // Registered after the context switch, so a key the user never set prints its registered
    // default.
    QVConfigHost::registerDefaults();
    // Each row's reader runs once, in table order, just before its line is printed.
    for (const auto& row : rows()) std::printf("%s = %s\n", row.key, row.read().c_str());
    return 0;
}

}  // namespace Device
