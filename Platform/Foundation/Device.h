#pragma once
// Facts about the device that the system reads from its environment. Each is
// injectable per process: tests set them directly; a process on a simulated device
// loads them from the device root's facts file (written by the driver).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace Foundation {

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

struct DeviceFacts {
    // Foundation version number: above 1047.25 iOS 8, above 993.0 iOS 7, above 890.1 iOS 6.
    double foundationVersion = 1141.1;
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    std::string platform = "iPhone7,2";          // hw.machine
    double screenWidth = 375, screenHeight = 667, screenScale = 2;
    std::vector<std::string> preferredLanguages = {"en"};
    std::optional<std::string> serialNumber = std::string("F17NX0ZEG5MN");
    std::optional<std::string> wifiSSID;            // joined network, if any
    bool wifiReachable = false;
    bool mailAccountConfigured = true;              // the mail composer can send
    // The social services with an account set up, by service type identifier
    // ("com.apple.social.twitter", ...).
    std::vector<std::string> socialAccounts;

    // Bounds of what is read: a text (a string fact, or one entry of a list) that is not
    // UTF-8 or is longer than kMaxTextBytes is left out, and so is a list's entry past
    // kMaxListEntries. The facts the home screen hands the app thus stay far below the
    // app channel's frame, whatever the file holds.
    static constexpr std::size_t kMaxTextBytes = 1024;
    static constexpr std::size_t kMaxListEntries = 64;
    // The file's key of `socialAccounts`.
    static constexpr const char* kSocialAccountsKey = "SocialAccounts";

    Dictionary toDictionary() const;
    // Missing or wrongly typed entries keep the defaults above; a text past the bounds
    // above is left out as if missing, and a list keeps its other entries (each logged).
    static DeviceFacts fromDictionary(const Dictionary& dict);
};

class Device {
public:
    static const DeviceFacts& current();
    static void setCurrent(const DeviceFacts& facts);
    // Reads Paths::deviceFactsPath(); keeps the current facts when there is no file.
    static bool loadFromDeviceRoot();
    static bool saveToDeviceRoot(const DeviceFacts& facts);

    // Foundation version numbers of the three system profiles.
    static constexpr double kFoundationVersionIOS6 = 993.0;
    static constexpr double kFoundationVersionIOS7 = 1047.25;
    static constexpr double kFoundationVersionIOS8 = 1141.1;
    static constexpr double kFoundationVersionUnsupported = 890.1;
};

}  // namespace Foundation
