/*
 * Answers device questions by reading Foundation::Device::current() on each call and mapping its
 * facts onto UIKit values: the idiom onto UIUserInterfaceIdiom, the Foundation version onto a
 * fixed version string, and the idiom again onto a model name.
 */
#include "Platform/UIKit/UIDevice.h"

#include "Platform/Foundation/Device.h"

namespace UIKit {

namespace {
constexpr const char* kVersion8 = "8.0";
constexpr const char* kVersion7 = "7.0";
constexpr const char* kVersion6 = "6.0";
constexpr const char* kVersionOld = "5.1";
}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    // Made once, on the first call, and shared by every caller after that.
    static const auto device = std::make_shared<UIDevice>();
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    switch (Foundation::Device::current().idiom) {
        case Foundation::UserInterfaceIdiom::Pad: return UIUserInterfaceIdiom::Pad;
        case Foundation::UserInterfaceIdiom::Phone: return UIUserInterfaceIdiom::Phone;
    }
    return UIUserInterfaceIdiom::Unspecified;
}

std::string UIDevice::systemVersion() const {
    const double v = Foundation::Device::current().foundationVersion;
    // Checked from the newest threshold down, each strictly greater, so a version equal to a
    // threshold falls to the next lower string.
    if (v > Foundation::Device::kFoundationVersionIOS7) return kVersion8;
    if (v > Foundation::Device::kFoundationVersionIOS6) return kVersion7;
    if (v > Foundation::Device::kFoundationVersionUnsupported) return kVersion6;
    return kVersionOld;
}

std::string UIDevice::model() const {
    return userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? kModelPad : kModelPhone;
}

}  // namespace UIKit
