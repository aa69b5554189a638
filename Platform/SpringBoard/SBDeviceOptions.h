#pragma once
// The home-screen process's options (DeviceControl.h):
//
//   SpringBoard --root DIR [--ios 6|7|8] [--idiom phone|pad] [--virtual-clock [--virtual-time SECONDS]]
//
// and the device set-up they ask for: the device root, the device facts of the
// profile (the root's facts file first, then the profile's Foundation version,
// idiom, platform string and screen over it) and the clock.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Device.h"
#include "Platform/SpringBoard/SBProfile.h"

namespace SpringBoard {

class SBDeviceOptions {
public:
    std::optional<std::string> root;  // none: the default device root
    SBProfile profile = SBProfile::iOS8;
    Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone;
    bool virtualClock = false;
    std::optional<double> virtualTime;  // the virtual clock's start, else its default

    // The options after the program name. Nullopt with `error` set on an unknown
    // option, a missing value or a value out of range.
    static std::optional<SBDeviceOptions> parse(const std::vector<std::string>& args, std::string* error);
    static std::string usage();

    // `base` with the profile's facts over it: Foundation version, idiom, platform
    // string and screen (iPhone7,2 375x667@2 on iOS 8, iPhone6,1 320x568@2 on iOS 7,
    // iPhone5,1 320x568@2 on iOS 6; iPad4,1 768x1024@2 for the pad idiom).
    Foundation::DeviceFacts factsOver(const Foundation::DeviceFacts& base) const;

    // Sets the device root, loads its facts file and puts the profile over it
    // (Foundation::Device), and installs the virtual or the real clock.
    void apply() const;
};

}  // namespace SpringBoard
