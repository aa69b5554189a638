/*
 * Looks up localized strings from a bundle found once and then cached, and fills in a single
 * printf-style placeholder. It also keeps the lockout deadline in a property-list file in the
 * temporary directory. Every read failure yields 0, which runningLockoutDeadline treats as no
 * lockout.
 */
#include "ProductCommon/NWLock/NWLockUtil.h"

#include <cmath>
#include <algorithm>
#include <limits>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

constexpr const char* kLogBundleMissing = "Fail to load bundle of {}";
constexpr const char* kLogMainBundleMissing = "Fail to load main bundle";
constexpr const char* kLogLockoutUnreadable = "The lockout file {} is unreadable: {}";
constexpr const char* kLogLockoutNotDictionary = "The lockout file {} holds a {} instead of a dictionary";
constexpr const char* kLogLockoutNoDeadline = "The lockout file {} has no \"{}\"";
constexpr const char* kLogLockoutBadDeadline = "The lockout file {} holds a {} under \"{}\" instead of a number";
constexpr const char* kLogLockoutWriteFailed = "Fail to write the lockout deadline to {}";
constexpr const char* kLogLockoutRemoveFailed = "Fail to remove the lockout file {}: {}";
constexpr const char* kNoSuchFile = "no such file";

constexpr unsigned kLockoutFileMode = 0600;

constexpr char kPercent = '%';
constexpr const char* kLongPlaceholder = "ld";
constexpr const char* kStringPlaceholder = "@";

// Shared by l, cachedBundle and resetCachedBundle, and filled on first use.
std::shared_ptr<Foundation::Bundle>& bundleCache() {
    static std::shared_ptr<Foundation::Bundle> bundle;
    return bundle;
}

// `text` with its single placeholder `%<conversion>` replaced by `value` and "%%"
// by "%"; `text` as it stands when it holds any other conversion or not exactly one.
std::string substituteOne(const std::string& text, const std::string& conversion, const std::string& value) {
    std::string out;
    out.reserve(text.size() + value.size());
    int placeholders = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kPercent) {
            out.push_back(text[i]);
            continue;
        }
        // "%%" is copied as one "%". For example, "%ld tries, 100%%" with 3 becomes "3 tries,
        // 100%".
        if (i + 1 < text.size() && text[i + 1] == kPercent) {
            out.push_back(kPercent);
            ++i;
            continue;
        }
        // Any other conversion, including a lone "%" at the end, returns the text unchanged.
        if (text.compare(i + 1, conversion.size(), conversion) != 0) return text;
        // "%@ or %@" holds two placeholders, so it comes back unchanged.
        if (++placeholders > 1) return text;
        out += value;
        i += conversion.size();
    }
    return placeholders == 1 ? out : text;
}

}  // namespace

std::string NWLockUtil::l(const std::string& key) {
    auto& cached = bundleCache();
    // Looks first in the settings app bundle, then in the main bundle. When neither loads, the key
    // itself is returned and nothing is cached, so the next call tries again.
    if (!cached) {
        const std::string path = Foundation::Paths::settingsAppBundlePath();
        cached = Foundation::Bundle::bundleWithPath(path);
        if (!cached) {
            ZLOG_INFO(kLogBundleMissing, path);
            cached = Foundation::Bundle::mainBundle();
        }
        if (!cached) {
            ZLOG_ERROR(kLogMainBundleMissing);
            return key;
        }
    }
    return cached->localizedStringForKey(key, "", kStringTable);
}

std::string NWLockUtil::textWithLongValue(const std::string& text, std::int64_t value) {
    return substituteOne(text, kLongPlaceholder, std::to_string(value));
}

std::string NWLockUtil::textWithStringValue(const std::string& text, const std::string& value) {
    return substituteOne(text, kStringPlaceholder, value);
}

std::string NWLockUtil::lockoutFilePath() {
    return Foundation::Files::appendingPathComponent(Foundation::Paths::temporaryDirectory(), kLockoutFileName);
}

double NWLockUtil::loadLockoutDeadLine() {
    const std::string path = lockoutFilePath();
    if (!Foundation::Files::exists(path)) return 0;
    std::string error;
    auto contents = Foundation::PropertyList::readFile(path, &error);
    if (!contents) {
        ZLOG_WARN(kLogLockoutUnreadable, path, error);
        return 0;
    }
    if (!contents->isDictionary()) {
        ZLOG_WARN(kLogLockoutNotDictionary, path, contents->typeName());
        return 0;
    }
    const auto* deadline = contents->find(kLockoutDeadlineKey);
    if (!deadline) {
        ZLOG_WARN(kLogLockoutNoDeadline, path, kLockoutDeadlineKey);
        return 0;
    }
    auto seconds = deadline->numberAsDouble();
    if (!seconds) {
        ZLOG_WARN(kLogLockoutBadDeadline, path, deadline->typeName(), kLockoutDeadlineKey);
        return 0;
    }
    return *seconds;
}

double NWLockUtil::storeLockoutDeadLine() {
    // The deadline is returned even when the write fails, so the caller's lockout still starts. It
    // will not be found on a later load.
    const double deadline = Foundation::Clock::shared()->now() + kLockoutDuration;
    const std::string path = lockoutFilePath();
    Foundation::Dictionary contents{{kLockoutDeadlineKey, Foundation::Value(deadline)}};
    if (!Foundation::PropertyList::writeFile(path, Foundation::Value(std::move(contents)),
                                             Foundation::PropertyList::Format::Binary, kLockoutFileMode)) {
        ZLOG_ERROR(kLogLockoutWriteFailed, path);
    }
    return deadline;
}

bool NWLockUtil::clearLockoutDeadLine() {
    const std::string path = lockoutFilePath();
    // A missing file is reported as a failure, which the recovery flow logs and then carries on
    // past.
    if (!Foundation::Files::exists(path)) {
        ZLOG_WARN(kLogLockoutRemoveFailed, path, kNoSuchFile);
        return false;
    }
    std::string error;
    if (!Foundation::Files::removeItem(path, &error)) {
        ZLOG_WARN(kLogLockoutRemoveFailed, path, error);
        return false;
    }
    return true;
}

std::optional<double> NWLockUtil::runningLockoutDeadline() {
    const double deadline = loadLockoutDeadLine();
    const double now = Foundation::Clock::shared()->now();
    // Only a deadline in the future and less than kLockoutHorizon away counts. Zero from a failed
    // load is never greater than now.
    if (deadline > now && deadline - now < kLockoutHorizon) return deadline;
    return std::nullopt;
}

std::int64_t NWLockUtil::lockoutSecondsLeft(double deadline, double now) {
    // Rounds up, so a deadline of 1030 at now 1000.2 leaves 29.8, shown as 30. NaN and values at
    // or below 0 give 0, and the result is capped at the int32 maximum.
    const double left = std::ceil(deadline - now);
    if (std::isnan(left) || left <= 0) return 0;
    constexpr double kLargest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::min(left, kLargest));
}

// Returns whatever is cached without loading anything, so it may be null.
std::shared_ptr<Foundation::Bundle> NWLockUtil::cachedBundle() { return bundleCache(); }

// The next call to l then finds the bundle again.
void NWLockUtil::resetCachedBundle() { bundleCache().reset(); }
