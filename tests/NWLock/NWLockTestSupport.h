#pragma once
// The lock-screen kit's test fixture: a fresh device root on a virtual clock whose
// settings-app bundle (<root>/Applications/Zenvarin.app, also the main bundle) is a
// copy of Zenvarin/Resources, so that the kit's storyboards and texts load as on the
// device; and delegates that record what the screens tell them.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWLockPasscodeValidateDelegate.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWLock/NWLockViewControllerDelegate.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "support/TestSupport.h"

namespace nwlocktest {

namespace fs = std::filesystem;

// Records the outcomes; answers the optional operations it is told to.
class RecordingScreenDelegate : public NWLockViewControllerDelegate {
public:
    bool answersEnter = true;
    bool answersCancel = true;
    int entered = 0;
    int cancelled = 0;

    bool respondsToNWLockViewControllerDidEnterPasscode() const override { return answersEnter; }
    void NWLockViewControllerDidEnterPasscode(const std::shared_ptr<NWPasscodeLockViewController>&) override {
        ++entered;
    }
    bool respondsToNWLockViewControllerDidCancel() const override { return answersCancel; }
    void NWLockViewControllerDidCancel(const std::shared_ptr<NWPasscodeLockViewController>&) override { ++cancelled; }
};

// Accepts one passcode and records every entry it is asked about.
class RecordingValidator : public NWLockPasscodeValidateDelegate {
public:
    std::string rightPasscode = "1234";
    bool answersReset = false;
    std::vector<std::string> asked;

    bool isInputedPasscodeCorrect(const std::string& passcode) override {
        asked.push_back(passcode);
        return passcode == rightPasscode;
    }
    bool respondsToResetPasscode() const override { return answersReset; }
    std::string resetPasscode() override { return rightPasscode; }
};

// A passcode lock screen made from the kit's storyboard and shown as the root of a
// visible key window (as the home-screen lock window shows it).
struct ShownLock {
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<NWPasscodeLockViewController> lock;

    void close() {
        if (window) window->setHidden(true);
        Foundation::RunLoop::main().drain();
        window.reset();
        nav.reset();
        lock.reset();
    }
};

class NWLockTest : public zvtest::DeviceRootTest {
protected:
    static constexpr const char* kEnterPrompt = "Enter Passcode";
    static constexpr const char* kEnterPromptTouchId = "Enter Passcode or Use Touch ID";
    static constexpr const char* kLockedOutFormat = "Too many attempts. Try again in %ld s";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kDeleteTitle = "Delete";
    static constexpr const char* kAuthEmail = "someone@example.com";

    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        bundlePath = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundlePath);
        fs::copy(ZV_RESOURCES_DIR, bundlePath, fs::copy_options::recursive);
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(bundlePath));
        NWLockUtil::resetCachedBundle();
        UIKit::UIView::setAnimationsEnabled(true);
        screenDelegate = std::make_shared<RecordingScreenDelegate>();
        validator = std::make_shared<RecordingValidator>();
    }

    void TearDown() override {
        shown.close();
        NWLockUtil::resetCachedBundle();
        Foundation::Bundle::setMainBundle(nullptr);
        zvtest::DeviceRootTest::TearDown();
    }

    static void drain() { Foundation::RunLoop::main().drain(); }
    // Moves the virtual clock (and the main run loop) forward.
    static void advance(double seconds) { UIKit::Automation::advance(seconds); }

    // Opens a lock screen with the fixture's delegates; `configure` runs before it shows.
    ShownLock openLock(const std::function<void(NWPasscodeLockViewController&)>& configure = {}) {
        ShownLock s;
        auto storyboard = NWPasscodeLockViewController::storyboardWithBundle(nullptr);
        EXPECT_TRUE(storyboard);
        if (!storyboard) return s;
        s.nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        EXPECT_TRUE(s.nav);
        if (!s.nav || s.nav->viewControllers().empty()) return s;
        s.lock = std::dynamic_pointer_cast<NWPasscodeLockViewController>(s.nav->viewControllers().front());
        EXPECT_TRUE(s.lock);
        if (!s.lock) return s;
        s.lock->setDelegate(screenDelegate);
        s.lock->setPasscodeValidateDelegate(validator);
        if (configure) configure(*s.lock);
        s.window = std::make_shared<UIKit::UIWindow>();
        s.window->setRootViewController(s.nav);
        s.window->makeKeyAndVisible();
        drain();
        return s;
    }
    // Opens the fixture's own screen (closed at tear-down).
    NWPasscodeLockViewController& open(const std::function<void(NWPasscodeLockViewController&)>& configure = {}) {
        shown = openLock(configure);
        return *shown.lock;
    }

    static std::string prompt(const NWPasscodeLockViewController& lock) { return lock.promptLabel()->text(); }
    static std::string lockedOutPrompt(long seconds) {
        return NWLockUtil::textWithLongValue(kLockedOutFormat, seconds);
    }
    static std::size_t vibrations() { return Foundation::Recorder::records(AudioToolbox::kRecordVibrate).size(); }
    // The bottom button's title when it is shown, else "" (hidden).
    static std::string bottomButton(const NWPasscodeLockViewController& lock) {
        const auto& button = lock.deleteButon();
        if (!UIKit::Automation::isVisible(*button)) return "";
        return button->currentTitle().value_or("");
    }
    static bool tapBottomButton() { return UIKit::Automation::tap(NWPasscodeLockViewController::kDeleteButtonIdentifier); }
    // Types four wrong digits `times` times.
    static void failTimes(int times) {
        for (int i = 0; i < times; ++i) ASSERT_TRUE(UIKit::Automation::typeDigits("0000"));
    }

    // Writes the lockout file with `contents` as its property list.
    void writeLockoutFile(const Foundation::Value& contents) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(NWLockUtil::lockoutFilePath(), contents));
    }
    double now() const { return clock->now(); }

    std::string bundlePath;
    std::shared_ptr<RecordingScreenDelegate> screenDelegate;
    std::shared_ptr<RecordingValidator> validator;
    ShownLock shown;
};

}  // namespace nwlocktest
