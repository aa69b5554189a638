/*
 * Turns the home-screen process's command-line words into SBDeviceOptions and applies them to the
 * shared device state. parse walks the arguments once: --virtual-clock is a flag, and every other
 * known option takes the next word. factsOver lays the chosen profile's Foundation version, idiom,
 * platform string and screen over existing facts. apply runs after parse and does its steps in
 * order: it sets the device root, loads that root's facts file, installs the overlaid facts and
 * then the clock.
 */
#include "Platform/SpringBoard/SBDeviceOptions.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/SpringBoard/DeviceControl.h"

namespace SpringBoard {
namespace {

constexpr const char* kIdiomPhone = "phone";
constexpr const char* kIdiomPad = "pad";

constexpr const char* kPlatformIOS8Phone = "iPhone7,2";
constexpr const char* kPlatformIOS7Phone = "iPhone6,1";
constexpr const char* kPlatformIOS6Phone = "iPhone5,1";
constexpr const char* kPlatformPad = "iPad4,1";

constexpr double kScale = 2;
constexpr double kIOS8PhoneWidth = 375, kIOS8PhoneHeight = 667;
constexpr double kOlderPhoneWidth = 320, kOlderPhoneHeight = 568;
constexpr double kPadWidth = 768, kPadHeight = 1024;

constexpr const char* kErrorNeedsValue = "option {} needs a value";
constexpr const char* kErrorBadIOS = "--ios takes 6, 7 or 8, not \"{}\"";
constexpr const char* kErrorBadIdiom = "--idiom takes phone or pad, not \"{}\"";
constexpr const char* kErrorUnknown = "unknown option \"{}\"";
constexpr const char* kErrorBadTime = "--virtual-time takes seconds since 1970, not \"{}\"";
constexpr const char* kUsage =
    "usage: SpringBoard --root DIR [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock [--virtual-time SECONDS]]";
constexpr const char* kLogNoFacts = "No device facts at {}; using the profile's own";

// The trailing return is reached only for an SBProfile value outside the three enumerators, such
// as one produced by a cast.
double foundationVersionOf(SBProfile profile) {
    switch (profile) {
        case SBProfile::iOS6: return Foundation::Device::kFoundationVersionIOS6;
        case SBProfile::iOS7: return Foundation::Device::kFoundationVersionIOS7;
        case SBProfile::iOS8: return Foundation::Device::kFoundationVersionIOS8;
    }
    return Foundation::Device::kFoundationVersionIOS8;
}

}  // namespace

std::optional<SBDeviceOptions> SBDeviceOptions::parse(const std::vector<std::string>& args, std::string* error) {
    SBDeviceOptions options;
    // The reason is stored only when the caller passed an error pointer; with a null pointer the
    // caller still gets nullopt.
    auto fail = [error](std::string why) -> std::optional<SBDeviceOptions> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Only these four options consume the next word. --virtual-clock is tested first, so it
        // never reaches the unknown-option failure below.
        const bool takesValue = option == DeviceControl::kOptionRoot || option == DeviceControl::kOptionIOS ||
                                option == DeviceControl::kOptionIdiom || option == DeviceControl::kOptionVirtualTime;
        if (option == DeviceControl::kOptionVirtualClock) {
            options.virtualClock = true;
            continue;
        }
        // Anything else, including a stray value or an empty word, stops parsing at the first
        // error, and later arguments are not looked at.
        if (!takesValue) return fail(fmt::format(kErrorUnknown, option));
        // A value-taking option given as the last word has nothing to consume: ["--root"] fails
        // with "option --root needs a value".
        if (i + 1 >= args.size()) return fail(fmt::format(kErrorNeedsValue, option));
        // The pre-increment steps over the value, so the loop's ++i lands on the next option.
        // Repeating an option overwrites its earlier value.
        const std::string& value = args[++i];
        if (option == DeviceControl::kOptionRoot) {
            // An empty root is rejected with the same message as a missing one.
            if (value.empty()) return fail(fmt::format(kErrorNeedsValue, option));
            options.root = value;
        } else if (option == DeviceControl::kOptionVirtualTime) {
            double seconds = 0;
            // The whole word must parse to a finite, non-negative number. "12.5" gives 12.5, while
            // "12s" (stops early), "-1" and "inf" all fail.
            const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (failure != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) || seconds < 0) {
                return fail(fmt::format(kErrorBadTime, value));
            }
            options.virtualTime = seconds;
        } else if (option == DeviceControl::kOptionIOS) {
            // Only the exact words "6", "7" and "8" are accepted, so "8.0" or " 8" fails.
            auto profile = profileFromString(value);
            if (!profile) return fail(fmt::format(kErrorBadIOS, value));
            options.profile = *profile;
        } else if (value == kIdiomPhone) {
            options.idiom = Foundation::UserInterfaceIdiom::Phone;
        } else if (value == kIdiomPad) {
            options.idiom = Foundation::UserInterfaceIdiom::Pad;
        } else {
            return fail(fmt::format(kErrorBadIdiom, value));
        }
    }
    return options;
}

std::string SBDeviceOptions::usage() { return kUsage; }

// Starts from a copy of base and overwrites only the version, idiom, scale, platform and screen;
// every other fact in base passes through unchanged.
Foundation::DeviceFacts SBDeviceOptions::factsOver(const Foundation::DeviceFacts& base) const {
    Foundation::DeviceFacts facts = base;
    facts.foundationVersion = foundationVersionOf(profile);
    facts.idiom = idiom;
    facts.screenScale = kScale;
    // The pad idiom gets one platform and screen whatever the profile. For example, --ios 6
    // --idiom pad still reports iPad4,1 at 768x1024, and only the Foundation version differs.
    if (idiom == Foundation::UserInterfaceIdiom::Pad) {
        facts.platform = kPlatformPad;
        facts.screenWidth = kPadWidth;
        facts.screenHeight = kPadHeight;
        return facts;
    }
    // Phones differ by profile: iOS 8 gets 375x667, while iOS 7 and 6 share 320x568, all at scale
    // 2.
    switch (profile) {
        case SBProfile::iOS8:
            facts.platform = kPlatformIOS8Phone;
            facts.screenWidth = kIOS8PhoneWidth;
            facts.screenHeight = kIOS8PhoneHeight;
            break;
        case SBProfile::iOS7:
            facts.platform = kPlatformIOS7Phone;
            facts.screenWidth = kOlderPhoneWidth;
            facts.screenHeight = kOlderPhoneHeight;
            break;
        case SBProfile::iOS6:
            facts.platform = kPlatformIOS6Phone;
            facts.screenWidth = kOlderPhoneWidth;
            facts.screenHeight = kOlderPhoneHeight;
            break;
    }
    return facts;
}

// The order of steps matters. The root must be set before loadFromDeviceRoot reads its facts file,
// and the overlay reads Device::current() after that load, so the profile's values win over the
// file's.
void SBDeviceOptions::apply() const {
    if (root) Foundation::Paths::setDeviceRoot(*root);
    // A failed load is only logged; the overlay is then applied to whatever Device::current()
    // already held.
    if (!Foundation::Device::loadFromDeviceRoot()) ZLOG_INFO(kLogNoFacts, Foundation::Paths::deviceFactsPath());
    Foundation::Device::setCurrent(factsOver(Foundation::Device::current()));
    // virtualTime is used only when --virtual-clock was also given; on its own it is parsed and
    // then ignored.
    if (virtualClock) {
        Foundation::Clock::setShared(virtualTime ? std::make_shared<Foundation::VirtualClock>(*virtualTime)
                                                 : std::make_shared<Foundation::VirtualClock>());
    } else {
        Foundation::Clock::setShared(std::make_shared<Foundation::RealClock>());
    }
}

}  // namespace SpringBoard
