#pragma once
// The home screen's system profile: which of its private classes and methods exist
// (SpringBoardRuntime.h) depends on the Foundation version the device reports.

#include <optional>
#include <string>

namespace SpringBoard {

enum class SBProfile { iOS6 = 6, iOS7 = 7, iOS8 = 8 };

// Above 1047.25 iOS 8, above 993.0 iOS 7, else iOS 6 (the oldest the home screen
// knows; versions at 890.1 or below run it too).
SBProfile profileForFoundationVersion(double foundationVersion);
// The profile of Foundation::Device::current().
SBProfile currentProfile();
// Whether Foundation::Device::current() reports the iPad idiom.
bool currentDeviceIsPad();

// "6", "7" or "8"; nullopt for anything else.
std::optional<SBProfile> profileFromString(const std::string& text);
int profileNumber(SBProfile profile);

}  // namespace SpringBoard
