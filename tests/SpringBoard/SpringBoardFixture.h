/*
 * Sets up each test with a device root from the base class, fresh Darwin notification and status
 * bar item states, and three apps written under the applications directory: Notes and Maps with
 * icons, Plain without. A test then calls boot with a profile, and optionally the pad idiom, which
 * sets the current device facts and creates and starts the SBDevice that tests drive through
 * `device`. The hook helper swaps a class's method through Substrate and returns the replaced one
 * so the replacement can call it. TearDown drops the device before the base class tears the root
 * down.
 */
#pragma once
// A device root with a few installed apps and a started home screen of a chosen
// profile, on the virtual clock, with no library loaded.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoard/SBDevice.h"
#include "Platform/SpringBoard/SBDeviceOptions.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/Substrate/DarwinNotifications.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/Substrate/Substrate.h"
#include "support/TestSupport.h"

namespace sbtest {

inline constexpr const char* kNotes = "com.apple.mobilenotes";
inline constexpr const char* kMaps = "com.apple.Maps";
inline constexpr const char* kPlain = "com.example.plain";  // no icon
// Never written to disk, so launching it gives the not-installed status.
inline constexpr const char* kMissing = "com.example.missing";

class SpringBoardTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        // Both services are reset so each test starts without registrations or items from earlier
        // tests.
        Substrate::DarwinNotifications::reset();
        Substrate::StatusBarItemService::reset();
        writeApp("MobileNotes.app", kNotes, "Notes", true);
        writeApp("Maps.app", kMaps, "Maps", true);
        writeApp("Plain.app", kPlain, "Plain", false);
    }
    void TearDown() override {
        // The device is released while the base class's root still exists.
        device.reset();
        zvtest::DeviceRootTest::TearDown();
    }

    // Puts the device facts on the profile and starts a home screen.
    void boot(SpringBoard::SBProfile profile, bool pad = false) {
        SpringBoard::SBDeviceOptions options;
        options.profile = profile;
        options.idiom = pad ? Foundation::UserInterfaceIdiom::Pad : Foundation::UserInterfaceIdiom::Phone;
        // The profile and idiom are laid over the current facts before create, so the new device
        // is built on them.
        Foundation::Device::setCurrent(options.factsOver(Foundation::Device::current()));
        device = SpringBoard::SBDevice::create();
        // Like every ASSERT in a helper, a failure here ends only boot, and the test carries on.
        ASSERT_TRUE(device->start());
    }

    static void writeApp(const std::string& folder, const std::string& id, const std::string& name, bool icon) {
        const std::string path = Foundation::Paths::applicationsDirectory() + "/" + folder;
        ASSERT_TRUE(Foundation::Files::createDirectories(path));
        Foundation::Dictionary info;
        info["CFBundleIdentifier"] = Foundation::Value(id);
        info["CFBundleDisplayName"] = Foundation::Value(name);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path + "/Info.plist", Foundation::Value(info)));
        if (icon) {
            // A 120 by 120 PNG filled with a single colour serves as the app's icon.
            auto image = CoreGraphics::Image::filled(120, 120, {0.2, 0.6, 0.9, 1});
            ASSERT_TRUE(image && image->writePNG(path + "/Icon.png"));
        }
    }

    // Replaces the method and hands back the one it replaced.
    static Foundation::Method hook(const std::string& cls, const std::string& selector, Foundation::Method replacement) {
        // MSHookMessageEx fills this with the replaced method; a failed hook is recorded as a test
        // failure naming the class and selector.
        Foundation::Method original;
        EXPECT_TRUE(Substrate::MSHookMessageEx(cls, selector, std::move(replacement), &original))
            << cls << " " << selector;
        return original;
    }

    // Null until boot creates it; reset in TearDown.
    std::shared_ptr<SpringBoard::SBDevice> device;
};

}  // namespace sbtest
