/*
 * Converts between SBProfile and the two things that select it: the Foundation version the device
 * reports, and the --ios word.
 */
#include "Platform/SpringBoard/SBProfile.h"

#include "Platform/Foundation/Device.h"

namespace SpringBoard {
namespace {
constexpr const char* kProfile6 = "6";
constexpr const char* kProfile7 = "7";
constexpr const char* kProfile8 = "8";
}  // namespace

// The comparisons are strict, so a version equal to a threshold falls to the older profile:
// exactly kFoundationVersionIOS7 gives iOS 7, and exactly kFoundationVersionIOS6 gives iOS 6.
SBProfile profileForFoundationVersion(double foundationVersion) {
    if (foundationVersion > Foundation::Device::kFoundationVersionIOS7) return SBProfile::iOS8;
    if (foundationVersion > Foundation::Device::kFoundationVersionIOS6) return SBProfile::iOS7;
    return SBProfile::iOS6;
}

SBProfile currentProfile() { return profileForFoundationVersion(Foundation::Device::current().foundationVersion); }

bool currentDeviceIsPad() { return Foundation::Device::current().idiom == Foundation::UserInterfaceIdiom::Pad; }

std::optional<SBProfile> profileFromString(const std::string& text) {
    if (text == kProfile6) return SBProfile::iOS6;
    if (text == kProfile7) return SBProfile::iOS7;
    if (text == kProfile8) return SBProfile::iOS8;
    return std::nullopt;
}

// Returns the enum's underlying value, which the enumerators fix at 6, 7 and 8.
int profileNumber(SBProfile profile) { return static_cast<int>(profile); }

}  // namespace SpringBoard
