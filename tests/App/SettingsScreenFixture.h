#pragma once
// The settings screen as the "Setting" storyboard makes it, in its navigation
// controller on a window, driven as the device's `tap`, `type` and `draw` drive it,
// with the "PreferencesChanged" items the app sends. The screen is tall enough for
// every row of the table to show unless a test asks for the phone's own height.

#include <memory>
#include <string>
#include <vector>

#include "App/AppTestSupport.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "ProductCommon/NWLock/NWPatternLock/NWSetPatternViewController.h"
#include "ProductCommon/QVMessageNames.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVLockTypeViewController.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "Zenvarin/QVPasscodeViewController.h"
#include "Zenvarin/QVSettingsViewController.h"

namespace apptest {

// A phone with Touch ID on iOS 8 unless a test says otherwise.
struct System {
    double foundationVersion = 1141.1;
    const char* platform = "iPhone7,2";
    Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone;
    // Tall enough for every row; else the phone's own 667 points.
    bool tall = true;
};

class SettingsScreenFixture : public AppTest {
public:
    // Lets transitions, delayed calls and queued work finish.
    static void pass(double seconds = 1) {
        Foundation::RunLoop::main().advanceBy(seconds);
        settle();
    }
    static void tap(const std::string& text) {
        const auto outcome = UIKit::UIApplicationHostScreen::tapText(text);
        ASSERT_TRUE(outcome.ok) << text << ": " << outcome.error;
        pass();
    }
    static void type(const std::string& digits) {
        const auto outcome = UIKit::UIApplicationHostScreen::typeText(digits);
        ASSERT_TRUE(outcome.error.empty()) << outcome.error;
        pass();
    }
    static void draw(const std::string& dots) {
        const auto outcome = UIKit::UIApplicationHostScreen::drawPattern(dots);
        ASSERT_TRUE(outcome.ok) << dots << ": " << outcome.error;
        pass();
    }

protected:
    void SetUp() override {
        AppTest::SetUp();
        collectPreferenceChanges(changed);
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        nav.reset();
        settings.reset();
        AppTest::TearDown();
    }

    void show(const System& system = {}) {
        if (window) window->setHidden(true);
        Foundation::DeviceFacts facts;
        facts.foundationVersion = system.foundationVersion;
        facts.platform = system.platform;
        facts.idiom = system.idiom;
        if (system.tall) facts.screenHeight = 1400;
        Foundation::Device::setCurrent(facts);
        auto board = UIKit::UIStoryboard::storyboardWithName("Setting", nullptr);
        ASSERT_TRUE(board);
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(board->instantiateInitialViewController());
        ASSERT_TRUE(nav);
        settings = std::dynamic_pointer_cast<QVSettingsViewController>(nav->topViewController());
        ASSERT_TRUE(settings);
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        pass();
        takeChanges();
    }

    static std::string text(const char* key) { return QVAppText::localized(key); }

    // The `row:` lines of the device's `screen`.
    static std::vector<std::string> rows() {
        std::vector<std::string> lines;
        for (const auto& line : UIKit::UIApplicationHostScreen::screenLines()) {
            if (line.starts_with("row: ")) lines.push_back(line.substr(5));
        }
        return lines;
    }
    // The "Item" of each "PreferencesChanged" that reached the server since the last call.
    std::vector<std::string> takeChanges() {
        Foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        auto items = changed;
        changed.clear();
        return items;
    }

    // The presented prompts (null when something else, or nothing, is presented).
    std::shared_ptr<QVPasscodeViewController> passcodePrompt() const {
        auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(nav->presentedViewController());
        return container ? std::dynamic_pointer_cast<QVPasscodeViewController>(container->topViewController()) : nullptr;
    }
    std::shared_ptr<NWSetPatternViewController> patternPrompt() const {
        auto container = std::dynamic_pointer_cast<UIKit::UINavigationController>(nav->presentedViewController());
        return container ? std::dynamic_pointer_cast<NWSetPatternViewController>(container->topViewController()) : nullptr;
    }
    std::shared_ptr<QVLockTypeViewController> lockTypeScreen() const {
        return std::dynamic_pointer_cast<QVLockTypeViewController>(nav->topViewController());
    }

    std::shared_ptr<UIKit::UITableViewCell> cell(long row, long section) const {
        return settings->staticCellForRowAtIndexPath(UIKit::NSIndexPath(row, section));
    }
    static std::shared_ptr<UIKit::UISwitch> switchOf(const std::shared_ptr<UIKit::UITableViewCell>& cell) {
        return cell ? std::dynamic_pointer_cast<UIKit::UISwitch>(cell->accessoryView()) : nullptr;
    }
    UIKit::CGFloat height(long row, long section) const {
        return settings->tableView()->rectForRowAtIndexPath(UIKit::NSIndexPath(row, section)).height();
    }

    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<QVSettingsViewController> settings;
    std::shared_ptr<UIKit::UIWindow> window;
    std::vector<std::string> changed;
};

}  // namespace apptest
