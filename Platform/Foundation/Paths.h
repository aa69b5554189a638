#pragma once
// The simulated device's directory tree. Every absolute path of the system resolves
// under the device root: `--root DIR`, else $ZENVARIN_ROOT, else
// $XDG_DATA_HOME/zenvarin/device (~/.local/share/zenvarin/device).

#include <string>
#include <string_view>

namespace Foundation::Paths {

std::string defaultDeviceRoot();
// The process's device root (defaultDeviceRoot() until set).
std::string deviceRoot();
void setDeviceRoot(std::string root);

// "/var/mobile/x" becomes "<root>/var/mobile/x"; a relative path is taken as relative
// to the root too.
std::string resolve(std::string_view devicePath);

std::string homeDirectory();          // <root>/var/mobile
std::string documentsDirectory();     // home/Documents
std::string preferencesDirectory();   // home/Library/Preferences
// home/tmp, created with mode 0700 (and corrected to it) on every call.
std::string temporaryDirectory();
// <root>/var/run, created with mode 0700: sockets.
std::string runDirectory();
std::string applicationsDirectory();  // <root>/Applications
std::string injectionDirectory();     // <root>/Library/MobileSubstrate/DynamicLibraries
// The settings app's bundle: <root>/Applications/Zenvarin.app
std::string settingsAppBundlePath();
// The photo library, the pictures a photo picker offers: home/Media/DCIM
std::string photoLibraryDirectory();
// The device's facts file (see Device.h): <root>/System/Library/DeviceFacts.plist
std::string deviceFactsPath();

}  // namespace Foundation::Paths
