/*
 * Builds the shared state for lock-window tests and the helpers that drive the window. SetUp
 * resets the controller and status-bar singletons, copies the resources into the settings app's
 * bundle path, writes the installed app's Info.plist and installs the fake home-screen classes. It
 * then stores the lock settings through user defaults and hands the freshly loaded config host to
 * the shared controller. Tests call show to request the lock, which drains the main run loop, then
 * feed input through enterPasscode or finger and move time with advance. The launches and failures
 * counters record which of the controller's two blocks ran.
 */
#pragma once
// The lock window's test fixture: a fresh device root on a virtual clock with the
// settings app's bundle (a copy of Zenvarin/Resources, so the kit's storyboards,
// texts and default codes load as on the device), one installed app ("Mail"), the
// home-screen classes the agent looks up at run time (fakes that record their
// calls), and the settings of a passcode lock on that app.

#include <any>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/Analytics.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"
#include "support/TestSupport.h"

namespace lockwindowtest {

namespace fs = std::filesystem;
namespace SBR = SpringBoardRuntime;
using ObjectPtr = std::shared_ptr<Foundation::Object>;

inline const std::string kApp = "com.example.mail";
inline const std::string kAppName = "Mail";
inline const std::string kOtherApp = "com.example.notes";  // not installed
inline const std::string kPasscode = "1234";
inline const std::string kPattern = "03678";
// The fake icon renderer fills its 120 by 120 image with this colour, so a test can recognise the
// app's icon in the window by its pixels.
inline constexpr CoreGraphics::RGBA kIconColor{1, 0, 0, 1};

// Every log line written while it lives.
class LogLines {
public:
    // Saves the current mask before changing it so the destructor can put it back. All output goes
    // to a ring buffer that keeps only the newest 1024 lines. The "%v" pattern keeps just the
    // message text, with no time or level.
    explicit LogLines(int mask = Log::kMaskDefault)
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) {
        previousMask_ = Log::mask();
        Log::setMask(mask);
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    }
    // Restores the default sinks first and the saved mask second, so later tests log as they did
    // before.
    ~LogLines() {
        Log::resetToDefault();
        Log::setMask(previousMask_);
    }
    // Flushes first so that lines still held by the loggers reach the ring buffer. Each line ends
    // with a newline, so an empty log gives an empty string.
    std::string all() {
        Log::flush();
        std::string text;
        for (const auto& line : sink_->last_formatted()) text += line + "\n";
        return text;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    int previousMask_ = 0;
};

// The home screen's classes as the agent finds them: an application controller that
// knows the installed apps, an icon class that renders a red icon, a UI controller
// that counts Home presses. Classes live for the process; their behaviour is reset
// per test.
struct FakeHomeScreen {
    // Only these bundle ids make applicationWithBundleIdentifier return an object; any other id
    // gets an empty result, as for an app that is not installed.
    std::vector<std::string> knownApps = {kApp};
    // Records the first argument of each icon render, or -1 when it is missing or not an int64.
    std::vector<std::int64_t> iconFormats;
    int homePresses = 0;
    bool throwOnHomePress = false;
    bool throwOnIcon = false;

    // One instance per process. The methods registered below reach it through this call each time
    // they run, so the reset in install affects classes that were registered earlier.
    static FakeHomeScreen& current() {
        static FakeHomeScreen fake;
        return fake;
    }

    static void install() {
        // The state is reset on every call, but the classes and their methods are registered only
        // on the first call, because they outlive each test.
        current() = FakeHomeScreen{};
        static bool registered = false;
        if (registered) return;
        registered = true;

        Foundation::Class* application = Foundation::Class::registerClass(SBR::kSBApplication);
        Foundation::Class* controller = Foundation::Class::registerClass(SBR::kSBApplicationController);
        // Static, so sharedInstance returns the same controller object on every call.
        static ObjectPtr sharedController = std::make_shared<Foundation::Object>(controller);
        controller->metaClass()->addMethod(SBR::kSharedInstance,
                                           [](Foundation::Object&, const Foundation::Args&) -> std::any {
                                               return sharedController;
                                           });
        controller->addMethod(SBR::kApplicationWithBundleIdentifier,
                              [application](Foundation::Object&, const Foundation::Args& args) -> std::any {
                                  // A missing or non-string argument leaves id empty, so nothing
                                  // matches and the lookup returns an empty any.
                                  auto id = Foundation::argumentAs<std::string>(args, 0);
                                  for (const auto& known : current().knownApps) {
                                      if (id && *id == known) {
                                          auto app = std::make_shared<Foundation::Object>(application);
                                          // Each lookup creates a new object carrying the id, so
                                          // two lookups of the same app never return the same
                                          // pointer.
                                          app->setIvar("id", *id);
                                          return ObjectPtr(app);
                                      }
                                  }
                                  return {};
                              });

        Foundation::Class* icon = Foundation::Class::registerClass(SBR::kSBApplicationIcon);
        icon->metaClass()->addMethod(SBR::kInitWithApplication,
                                     [icon](Foundation::Object&, const Foundation::Args& args) -> std::any {
                                         auto made = std::make_shared<Foundation::Object>(icon);
                                         // The app is kept only when the first argument is an
                                         // ObjectPtr; otherwise the icon has no "app" ivar.
                                         if (auto app = Foundation::argumentAs<ObjectPtr>(args, 0)) {
                                             made->setIvar("app", *app);
                                         }
                                         return ObjectPtr(made);
                                     });
        icon->addMethod(SBR::kGenerateIconImage, [](Foundation::Object&, const Foundation::Args& args) -> std::any {
            // The flag is checked before recording, so a failed render leaves iconFormats
            // unchanged.
            if (current().throwOnIcon) throw std::runtime_error("icon renderer failed");
            current().iconFormats.push_back(Foundation::argumentAs<std::int64_t>(args, 0).value_or(-1));
            return UIKit::UIImage::imageWithCGImage(CoreGraphics::Image::filled(120, 120, kIconColor), 2.0);
        });

        Foundation::Class* ui = Foundation::Class::registerClass(SBR::kSBUIController);
        static ObjectPtr sharedUI = std::make_shared<Foundation::Object>(ui);
        ui->metaClass()->addMethod(SBR::kSharedInstance, [](Foundation::Object&, const Foundation::Args&) -> std::any {
            return sharedUI;
        });
        ui->addMethod(SBR::kClickedMenuButton, [](Foundation::Object&, const Foundation::Args&) -> std::any {
            // The press is counted before the optional throw, so a failing press still shows up in
            // homePresses.
            ++current().homePresses;
            if (current().throwOnHomePress) throw std::runtime_error("menu button failed");
            return {};
        });
    }
};

class LockWindowTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        // The singletons are reset before any files or settings exist, so the controller built
        // below starts from this test's state only.
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        UIKit::UIView::setAnimationsEnabled(true);

        bundlePath = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(bundlePath);
        // Recursive copy into the freshly created bundle directory, so the lock kit loads its real
        // storyboards, texts and default codes.
        fs::copy(ZV_RESOURCES_DIR, bundlePath, fs::copy_options::recursive);
        // Drops any bundle cached by an earlier test, so lookups read the copy made just above.
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        fs::create_directories(Foundation::Paths::preferencesDirectory());
        installApp("Mail", kApp, kAppName);
        FakeHomeScreen::install();

        // The host must exist before setSetting, because each setSetting reloads the host's
        // preferences.
        host = std::make_shared<QVTConfigHost>();
        setSetting(QVSettings::kLockStatus, Foundation::Value(true));
        // Codes are stored as SHA-1 hashes of their digits, in the same form the settings app
        // writes them.
        setSetting(QVSettings::kPasscode, Foundation::Value(NWUtil::sha1WithString(kPasscode)));
        setSetting(QVSettings::kPatternCode, Foundation::Value(NWUtil::sha1WithString(kPattern)));
        // The locked list is set on the host directly rather than read from a file.
        host->setLockedAppsForTesting(std::vector<std::string>{kApp});
        controller = QVTController::sharedInstance();
        // Called after every setting is stored, so the controller's configuration sees all of
        // them.
        controller->updateConfig(host);
    }

    void TearDown() override {
        // The fixture's reference is released before the singleton is reset.
        controller.reset();
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        // Drained after the resets, so blocks still queued run now instead of during the next
        // test.
        Foundation::RunLoop::main().drain();
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        zvtest::DeviceRootTest::TearDown();
    }

    static void installApp(const std::string& folder, const std::string& id, const std::string& name) {
        const fs::path app = fs::path(Foundation::Paths::applicationsDirectory()) / (folder + ".app");
        fs::create_directories(app);
        Foundation::Dictionary info{{"CFBundleIdentifier", Foundation::Value(id)},
                                    {"CFBundleDisplayName", Foundation::Value(name)}};
        // A failed write fails the test but returns only from this helper, and SetUp goes on.
        ASSERT_TRUE(Foundation::PropertyList::writeFile((app / "Info.plist").string(), Foundation::Value(info)));
    }

    // Stores a setting as the settings app does, and lets the agent re-read.
    void setSetting(const char* key, const Foundation::Value& value) {
        Foundation::UserDefaults(QVSettings::kDomain).setObject(key, value);
        // Reloads only the host. The controller sees the change after its next updateConfig, which
        // is why enableTouchId calls it.
        host->loadPreferences();
    }
    void enableTouchId() {
        setSetting(QVSettings::kUnlockWithTouchID, Foundation::Value(true));
        controller->updateConfig(host);
        ASSERT_TRUE(controller->touchIdEnabled());
    }

    // Shows the lock for kApp, counting the launch and failure blocks' runs.
    void show(QVTLaunchReason reason, const std::string& app = kApp) {
        // Drains after the request so the window appears and any block the controller queued has
        // already run.
        controller->showLockWindowForBundleIdReasonAtUnlockSucceededAtUnlockFailed(
            app, reason, [this] { ++launches; }, [this] { ++failures; });
        drain();
    }

    // Types a four-digit code on the shown dial pad. The pad takes a key at touch-down,
    // so a right code takes the window away before the last key's touch ends (the
    // automation then reports that tap as not delivered): only the first keys are
    // checked here; the outcome is what the tests look at.
    static void enterPasscode(const std::string& code) {
        // Fails the test and returns when the code is not exactly four digits, before any key is
        // typed.
        ASSERT_EQ(code.size(), 4u);
        ASSERT_TRUE(UIKit::Automation::typeDigits(code.substr(0, 3)));
        UIKit::Automation::typeDigits(code.substr(3));
    }

    static void drain() { Foundation::RunLoop::main().drain(); }
    static void advance(double seconds) { UIKit::Automation::advance(seconds); }
    // Drains after the simulated scan so the controller's handling on the main run loop has run
    // before the test checks anything.
    static void finger(bool matches) {
        BiometricKit::simulateFingerprint(matches);
        drain();
    }
    static std::size_t analyticsEvents(const std::string& detail) {
        std::size_t n = 0;
        // Counts only records whose detail matches the argument exactly.
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordEvent)) n += r.detail == detail;
        return n;
    }
    static std::size_t screenViews(const std::string& name) {
        std::size_t n = 0;
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordScreen)) n += r.detail == name;
        return n;
    }
    // Joins category, action and label with "|". For example, the action "show" gives
    // "<category>|show|<label>".
    static std::string noWindowEvent(const char* action) {
        return std::string(QVTController::kAnalyticsExceptionCategory) + "|" + action + "|" +
               QVTController::kAnalyticsNoWindowLabel;
    }
    // True only when the window is not hidden and is, by pointer identity, among the application's
    // visible windows.
    bool visible(const std::shared_ptr<QVTLockWindow>& window) const {
        if (!window || window->isHidden()) return false;
        for (const auto& w : UIKit::UIApplication::sharedApplication().visibleWindows()) {
            if (w == window) return true;
        }
        return false;
    }

    std::string bundlePath;
    std::shared_ptr<QVTConfigHost> host;
    std::shared_ptr<QVTController> controller;
    // Bumped by the success and failure blocks passed in show; they start at zero for each test.
    int launches = 0;
    int failures = 0;
};

}  // namespace lockwindowtest
