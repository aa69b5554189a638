#pragma once
// The device: interface idiom, system version and model, from the device's facts
// (Foundation::Device::current()), read on every call.

#include <memory>
#include <string>

namespace UIKit {

enum class UIUserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

class UIDevice {
public:
    static constexpr const char* kModelPhone = "iPhone";
    static constexpr const char* kModelPad = "iPad";
    static constexpr const char* kSystemName = "iPhone OS";

    static std::shared_ptr<UIDevice> currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    // "8.0", "7.0", "6.0" or "5.1", from the Foundation version number.
    std::string systemVersion() const;
    std::string systemName() const { return kSystemName; }
    // "iPhone" or "iPad".
    std::string model() const;
};

}  // namespace UIKit
