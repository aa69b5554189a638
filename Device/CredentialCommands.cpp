// `passcode set DIGITS` and `pattern set DOTS`: store a code through the app's
// credential store (only its digest reaches the settings domain, announced as the app
// announces it) and choose the matching lock type, so that a device can be prepared
// without the app's screens.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "Device/DeviceCommands.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"
#include "Zenvarin/QVConfigHost.h"
#include "Zenvarin/QVPasscodeHost.h"

namespace Device {
namespace {

constexpr const char* kPasscodeUsage = "usage: zenvarin-device passcode set DIGITS   (four digits, e.g. 1234)\n";
constexpr const char* kPatternUsage =
    "usage: zenvarin-device pattern set DOTS   (dots 0 to 8 in drawing order, row by row, e.g. 03678)\n";
constexpr const char* kVerbSet = "set";

constexpr std::size_t kPasscodeLength = 4;
constexpr std::int64_t kLockTypePasscode = 0;
constexpr std::int64_t kLockTypePattern = 1;
constexpr std::int64_t kDotCount = 9;

// Why a passcode cannot be stored, or nothing when it can.
std::optional<std::string> passcodeProblem(const std::string& digits) {
    const std::string shown = "'" + Foundation::printableText(digits) + "'";
    if (digits.size() != kPasscodeLength) {
        return "a passcode is exactly " + std::to_string(kPasscodeLength) + " digits, not " + shown;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') return "a passcode holds digits only, not " + shown;
    }
    return std::nullopt;
}

// Why a pattern cannot be stored, or nothing when it can: the rules of the set-pattern
// screen (each dot once, at least four dots), and drawable on the pad, which adds an
// untouched dot that a stroke passes over (0 to 2 goes through 1).
std::optional<std::string> patternProblem(const std::string& dots) {
    const std::size_t minimum = NWSetPatternViewController::kMinNewPatternDots;
    bool used[kDotCount] = {};
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const char c = dots[i];
        if (c < '0' || c >= '0' + kDotCount) {
            // The whole character, or the one byte that starts no UTF-8 character.
            const std::size_t length = std::max<std::size_t>(Foundation::validUTF8CharacterLength(dots, i), 1);
            return "a pattern is made of the dots 0 to 8, not '" + Foundation::printableText(dots.substr(i, length)) + "'";
        }
        const std::int64_t dot = c - '0';
        if (used[dot]) return "dot " + std::to_string(dot) + " is used twice; each dot can be drawn once";
        if (previous >= 0) {
            for (std::int64_t middle : NWPatternpadView::middleCodesBetween(previous, dot)) {
                if (!used[middle]) {
                    return "the stroke from dot " + std::to_string(previous) + " to dot " + std::to_string(dot) +
                           " passes over dot " + std::to_string(middle) +
                           ", which the pad would add; draw it in order instead";
                }
            }
        }
        used[dot] = true;
        previous = dot;
    }
    if (dots.size() < minimum) {
        return "a pattern needs at least " + std::to_string(minimum) + " dots, not " + std::to_string(dots.size());
    }
    return std::nullopt;
}

// The code, then its lock type: a code that was not written leaves the lock type as it
// was (the former code stays in force).
int storeCode(bool codeStored, std::int64_t lockType, const char* what) {
    if (!codeStored || !QVConfigHost::setLockType(lockType)) {
        std::fprintf(stderr, "zenvarin-device: the %s could not be stored: the settings file could not be written\n", what);
        return 1;
    }
    return 0;
}

bool takeCode(const Args& args, const char* usage, std::string* code) {
    if (args.size() != 2 || args[0] != kVerbSet) {
        std::fputs(usage, stderr);
        return false;
    }
    *code = args[1];
    return true;
}

}  // namespace

int runPasscode(const Args& args) {
    std::string digits;
    if (!takeCode(args, kPasscodeUsage, &digits)) return 2;
    if (auto problem = passcodeProblem(digits)) {
        std::fprintf(stderr, "zenvarin-device: %s\n", problem->c_str());
        return 2;
    }
    adoptSettingsAppContext();
    return storeCode(QVPasscodeHost::storePasscode(digits), kLockTypePasscode, "passcode");
}

int runPattern(const Args& args) {
    std::string dots;
    if (!takeCode(args, kPatternUsage, &dots)) return 2;
    if (auto problem = patternProblem(dots)) {
        std::fprintf(stderr, "zenvarin-device: %s\n", problem->c_str());
        return 2;
    }
    adoptSettingsAppContext();
    return storeCode(QVPasscodeHost::storePatternCode(dots), kLockTypePattern, "pattern");
}

}  // namespace Device
