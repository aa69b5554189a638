// The agent's start-up and its replaced home-screen methods, on fake home screens of
// each system profile: which methods are replaced for which system, held-back
// launches, activations, the switcher, Home presses and their grace after a device
// unlock, system gestures, the device lock, switcher and gesture pictures, and the
// crash handler with its log file.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Platform/Foundation/Recorder.h"
#include "Platform/Substrate/Substrate.h"
#include "ZenvarinTweak/QVTCrashHandler.h"
#include "ZenvarinTweak/QVTFakeSnapshotImageView.h"
#include "ZenvarinTweak/QVTLockWindow.h"
#include "TweakHooks/TweakHooksSupport.h"

namespace tweakhookstest {
namespace {

using QVTTweak::InstalledHook;

// ---- Which methods are replaced ---------------------------------------------------------

struct Hook {
    // Class and selector name the home-screen method; replacement is the agent function expected
    // to sit there afterwards, compared by pointer identity in the checks below.
    const char* className;
    const char* selector;
    Replacement replacement;
};

// Order matters: asInstalled turns this list into the expectation for installHooks(), and
// EXPECT_EQ on the two vectors compares element by element. The gesture-snapshot entry is dropped
// on a phone by expectedHooks.
const std::vector<Hook> kIOS8Hooks = {
    {SBR::kSpringBoard, SBR::kMenuButtonDownPrivate, QVTTweak::SpringBoard_menuButtonDownPrivate},
    {SBR::kSpringBoard, SBR::kMenuButtonUpPrivate, QVTTweak::SpringBoard_menuButtonUpPrivate},
    {SBR::kSBApplication, SBR::kIconLaunchFromLocation, QVTTweak::SBApplication_iconLaunchFromLocation},
    {SBR::kSBApplication, SBR::kWillActivate, QVTTweak::SBApplication_willActivate},
    {SBR::kSBUIController, SBR::kAppSwitcherWantsToActivateDisplayLayout,
     QVTTweak::SBUIController_appSwitcherWantsToActivateDisplayLayout},
    {SBR::kSBUIController, SBR::kAllowSystemGestureTypeAtLocation, QVTTweak::SBUIController_allowSystemGestureTypeAtLocation},
    {SBR::kSBUIController, SBR::kSystemGestureSnapshotForApp, QVTTweak::SBUIController_systemGestureSnapshotForApp},
    {SBR::kSBAppSwitcherController, SBR::kSnapshotViewForDisplayItem,
     QVTTweak::SBAppSwitcherController_snapshotViewForDisplayItem},
};
// Differs from the iOS 8 list: the switcher activates an application rather than a display layout,
// pictures come from the slider controller, and activations are caught through the workspace
// instead of willActivate.
const std::vector<Hook> kIOS7Hooks = {
    {SBR::kSpringBoard, SBR::kMenuButtonDownPrivate, QVTTweak::SpringBoard_menuButtonDownPrivate},
    {SBR::kSpringBoard, SBR::kMenuButtonUpPrivate, QVTTweak::SpringBoard_menuButtonUpPrivate},
    {SBR::kSBApplication, SBR::kIconLaunchFromLocation, QVTTweak::SBApplication_iconLaunchFromLocation},
    {SBR::kSBUIController, SBR::kAppSwitcherWantsToActivateApplication,
     QVTTweak::SBUIController_appSwitcherWantsToActivateApplication},
    {SBR::kSBUIController, SBR::kAllowSystemGestureTypeAtLocation, QVTTweak::SBUIController_allowSystemGestureTypeAtLocation},
    {SBR::kSBUIController, SBR::kSystemGestureSnapshotForApp, QVTTweak::SBUIController_systemGestureSnapshotForApp},
    {SBR::kSBAppSliderController, SBR::kSnapshotViewForDisplayIdentifier,
     QVTTweak::SBAppSliderController_snapshotViewForDisplayIdentifier},
    {SBR::kSBWorkspace, SBR::kWorkspaceApplicationActivated, QVTTweak::SBWorkspace_workspaceApplicationActivated},
};
// Uses the non-private Home-button selectors and launches through the icon class. It has no
// switcher or gesture-permission entry, so the switcher and gesture tests below run only on iOS 7
// and 8.
const std::vector<Hook> kIOS6Hooks = {
    {SBR::kSpringBoard, SBR::kMenuButtonDown, QVTTweak::SpringBoard_menuButtonDown},
    {SBR::kSpringBoard, SBR::kMenuButtonUp, QVTTweak::SpringBoard_menuButtonUp},
    {SBR::kSBUIController, SBR::kSystemGestureSnapshotForApp, QVTTweak::SBUIController_systemGestureSnapshotForApp},
    {SBR::kSBApplicationIcon, SBR::kLaunch, QVTTweak::SBApplicationIcon_launch},
    {SBR::kSBWorkspace, SBR::kWorkspaceApplicationActivated, QVTTweak::SBWorkspace_workspaceApplicationActivated},
};

// The hooks of a system in install order, without the iPad-only one on a phone.
std::vector<Hook> expectedHooks(SystemVersion version, bool pad) {
    // Any value other than the three supported systems, Unsupported included, maps to nullptr. The
    // early return below then yields an empty list, so an unsupported profile expects nothing
    // replaced.
    const std::vector<Hook>* all = version == SystemVersion::iOS8   ? &kIOS8Hooks
                                   : version == SystemVersion::iOS7 ? &kIOS7Hooks
                                   : version == SystemVersion::iOS6 ? &kIOS6Hooks
                                                                    : nullptr;
    std::vector<Hook> hooks;
    if (!all) return hooks;
    for (const Hook& hook : *all) {
        // The filter goes by selector alone. systemGestureSnapshotForApp sits on the same class in
        // all three lists, so one test covers every profile, and a phone keeps the home screen's
        // own method.
        if (!pad && std::string(hook.selector) == SBR::kSystemGestureSnapshotForApp) continue;
        hooks.push_back(hook);
    }
    return hooks;
}

// Drops the replacement pointers so the list has the same shape as the result of installHooks().
// Order is kept, because the comparison is order-sensitive.
std::vector<InstalledHook> asInstalled(const std::vector<Hook>& hooks) {
    std::vector<InstalledHook> installed;
    for (const Hook& hook : hooks) installed.push_back({hook.className, hook.selector});
    return installed;
}

// Every selector of every profile, with the class it belongs to.
std::vector<Hook> everyHookedMethod() {
    // Union of the three tables, deduplicated by class and selector, where the first occurrence
    // wins and iOS 8 is scanned first. For example, menuButtonDownPrivate appears in the iOS 8 and
    // 7 lists but is kept once, and the gesture snapshot, present in all three, is kept once.
    std::vector<Hook> all;
    for (const auto* list : {&kIOS8Hooks, &kIOS7Hooks, &kIOS6Hooks}) {
        for (const Hook& hook : *list) {
            bool seen = false;
            // `|=` folds the comparison over every entry already kept, so seen ends true if any
            // earlier entry has the same pair.
            for (const Hook& known : all) seen |= std::string(known.className) == hook.className &&
                                                  std::string(known.selector) == hook.selector;
            if (!seen) all.push_back(hook);
        }
    }
    return all;
}

TEST_F(TweakHooksTest, FoundationVersionChoosesTheReplacedMethods) {
    struct Case {
        double foundationVersion;
        bool pad;
        SystemVersion expected;
    };
    // Each pair brackets a boundary from the table: 890.1 is still unsupported while 890.2 is iOS
    // 6, 993.0 is iOS 6 and 993.1 is iOS 7, 1047.25 is iOS 7 and 1047.26 is iOS 8. The pad flag
    // alternates, so both device kinds meet each system.
    const std::vector<Case> cases = {
        {890.0, false, SystemVersion::Unsupported},  {890.1, true, SystemVersion::Unsupported},
        {890.2, false, SystemVersion::iOS6},         {993.0, true, SystemVersion::iOS6},
        {993.1, false, SystemVersion::iOS7},         {1047.25, true, SystemVersion::iOS7},
        {1047.26, false, SystemVersion::iOS8},       {1141.1, true, SystemVersion::iOS8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.foundationVersion << (c.pad ? " iPad" : " iPhone"));
        // The agent's globals survive between iterations, so each case starts from a reset agent;
        // otherwise the hooks of one case would still be installed in the next.
        resetAgent();
        // A home screen that has every method of every system: only the version decides.
        const bool started = boot({"any", c.foundationVersion, c.expected, c.pad}, /*everything=*/true);
        EXPECT_EQ(QVTTweak::systemVersionForFoundationVersion(c.foundationVersion), c.expected);

        const auto expected = expectedHooks(c.expected, c.pad);
        for (const Hook& hook : everyHookedMethod()) {
            bool wanted = false;
            // Matches on replacement and class instead of selector. Each replacement appears under
            // a single selector in the tables, so this identifies the same method.
            for (const Hook& e : expected) wanted |= e.replacement == hook.replacement && std::string(e.className) == hook.className;
            SCOPED_TRACE(std::string(hook.className) + " " + hook.selector);
            // Every method in the union is checked both ways. A wanted method must hold exactly
            // its replacement, and every other method must still be the fake's own. For
            // Unsupported, expectedHooks is empty, so all of them stay fakes.
            EXPECT_EQ(isReplacedBy(hook.className, hook.selector, hook.replacement), wanted);
            EXPECT_EQ(isFake(hook.className, hook.selector), !wanted);
        }

        if (c.expected == SystemVersion::Unsupported) {
            EXPECT_FALSE(started);
            // `{:f}` prints six decimals, so 890.0 appears as 890.000000 in the expected log line.
            EXPECT_TRUE(logged(fmt::format("Zenvarin does not support this version of iOS, NSFoundationVersionNumber={:f}!",
                                           c.foundationVersion)));
            // Nothing else: no settings, no crash handler, no message server, no device-lock watch.
            EXPECT_EQ(QVTTweak::gConfigHost, nullptr);
            EXPECT_EQ(QVTTweak::gCommunicator, nullptr);
            EXPECT_FALSE(QVTTweak::analyticsTracker().has_value());
            EXPECT_NE(std::get_terminate(), &QVTCrashHandler::uncaughtExceptionHandler);
            EXPECT_TRUE(Substrate::StatusBarItemService::items().empty()) << "no deferred start";
            EXPECT_EQ(QVTTweak::gLastDeviceUnlockTime, 0.0);
            // An unlock notice after a refused start must leave the unlock time at zero, which
            // shows that no lock-state watch was registered.
            postLockState(0);
            EXPECT_EQ(QVTTweak::gLastDeviceUnlockTime, 0.0);
        } else {
            EXPECT_TRUE(started);
            // The same choice from the running device's facts.
            QVTTweak::resetForTesting();
            EXPECT_EQ(QVTTweak::installHooks(), asInstalled(expected));
        }
    }
}

// A home screen that lacks one method of its system: the rest is still replaced. The
// class registry outlives a test, so this runs in a fresh process of its own, where
// the method was never defined.
using TweakHooksDeathTest = TweakHooksTest;

TEST_F(TweakHooksDeathTest, MissingMethodIsSkippedAndTheRestStillInstalls) {
    // The threadsafe style runs the child by re-executing the test binary, so the class registry
    // in the child has never seen the method.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The class and selector, joined by a space, name the one method boot leaves off the fake home
    // screen.
    const std::string missing = std::string(SBR::kSBApplication) + " " + SBR::kWillActivate;
    EXPECT_EXIT(
        {
            std::ostringstream failures;
            auto check = [&](bool ok, const char* what) {
                if (!ok) failures << what << "\n";
            };
            check(Class::named(SBR::kSBApplication) == nullptr ||
                      !Class::named(SBR::kSBApplication)->instancesRespondToSelector(SBR::kWillActivate),
                  "a fresh process");
            check(boot(kIOS8, false, missing), "started");
            std::vector<Hook> expected;
            for (const Hook& hook : expectedHooks(SystemVersion::iOS8, false)) {
                // Expected hooks are the iOS 8 phone list minus willActivate, so every remaining
                // method must still be replaced.
                if (std::string(hook.selector) != SBR::kWillActivate) expected.push_back(hook);
            }
            for (const Hook& hook : expected) {
                check(isReplacedBy(hook.className, hook.selector, hook.replacement), hook.selector);
            }
            check(!Class::named(SBR::kSBApplication)->instancesRespondToSelector(SBR::kWillActivate),
                  "nothing added for the missing method");
            check(!logged("willActivate"), "skipped without a log line");
            // The icon tap still holds the launch back.
            const std::any result = home.tapIcon(kLocked);
            check(std::any_cast<std::int64_t>(&result) && std::any_cast<std::int64_t>(result) == 0, "held back");
            check(home.events.empty() && showing(), "lock window instead of the launch");
            std::cerr << failures.str();
            const bool ok = failures.str().empty();
            TearDown();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The built library, loaded as the home-screen process loads it, in a fresh process:
// whatever order the library's constructor and its own initialisers run in, what the
// constructor saved stays saved, and a launch held back for the lock window goes on
// after the correct passcode. Both the product's library (its constructor placed by
// the generator's link order) and a build whose constructor runs before every
// initialiser of the library.
TEST_F(TweakHooksDeathTest, InjectedLibraryStartsTheAgentWhenLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each build is tested in its own child process, so one library's hooks and globals never meet
    // the other's.
    for (const char* built : {"Zenvarin.dylib", "ZenvarinConstructorFirst.dylib"}) {
        SCOPED_TRACE(built);
        const std::string dylib = std::string(ZV_BINARY_DIR) + "/ZenvarinTweak/" + built;
        // Asserted in the parent, so a missing build fails the test plainly instead of as an odd
        // child exit.
        ASSERT_TRUE(fs::exists(dylib)) << dylib << " is not built";
        EXPECT_EXIT(
            {
                std::ostringstream failures;
                auto check = [&](bool ok, const char* what) {
                    if (!ok) failures << what << "\n";
                };
                Foundation::DeviceFacts facts;
                facts.foundationVersion = kIOS8.foundationVersion;
                Foundation::Device::setCurrent(facts);
                home.install(SystemVersion::iOS8);
                const std::string folder = Foundation::Paths::injectionDirectory();
                fs::create_directories(folder);
                fs::copy_file(dylib, folder + "/Zenvarin.dylib");

                check(Substrate::loadInjectedLibraries().count() == 1, "loaded");
                check(!isFake(SBR::kSpringBoard, SBR::kMenuButtonDownPrivate), "replaced at load");
                home.pressHomeDown();
                check(home.events == Events{"down"}, "the saved implementation runs");
                home.events.clear();
                const std::any result = home.tapIcon(kLocked);
                check(std::any_cast<std::int64_t>(&result) && std::any_cast<std::int64_t>(result) == 0, "held back");
                check(home.events.empty(), "not launched");

                // The library's own lock window (its controller is not this program's copy).
                drain();
                check(UIKit::Automation::typeDigits("0000"), "a wrong passcode typed");
                advance(1);
                check(home.events.empty(), "still held back after a wrong passcode");
                check(UIKit::Automation::typeDigits(kPasscode), "the passcode typed");
                advance(1);
                check(home.events == (Events{"launch:" + kLocked, "front:" + kLocked}),
                      "the held launch runs the home screen's own method after the passcode");
                std::cerr << failures.str();
                for (const auto& event : home.events) std::cerr << "event " << event << "\n";
                std::error_code ignored;
                fs::remove_all(root, ignored);
                std::_Exit(failures.str().empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(TweakHooksTest, StartRunsOnce) {
    ASSERT_TRUE(boot(kIOS8));
    auto host = QVTTweak::gConfigHost;
    // A second start reports success. The pointer comparison shows it built no new settings host.
    EXPECT_TRUE(QVTTweak::start());
    EXPECT_EQ(QVTTweak::gConfigHost, host);
    // Still replaced once: a tap shows one window and launches once after the unlock.
    EXPECT_EQ(std::any_cast<std::int64_t>(home.tapIcon(kLocked)), 0);
    // Success runs the held launch callback. Exactly one launch and one front event show the tap
    // went through one replacement.
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_EQ(takeEvents(), (Events{"launch:" + kLocked, "front:" + kLocked}));
}

// ---- Start-up ---------------------------------------------------------------------------

// The user-tracking identifier as stored in the settings file.
std::optional<std::string> storedUserTrackId() {
    // Returns nullopt when the file cannot be read, is not a dictionary, lacks the key, or holds a
    // non-string value. Otherwise it returns the stored string.
    auto settings = Foundation::PropertyList::readFile(QVTConfigHost::preferencesFilePath());
    const Foundation::Dictionary* dict = settings ? settings->dictionaryValue() : nullptr;
    if (!dict || !dict->count(QVSettings::kUserTrackId)) return std::nullopt;
    const std::string* id = dict->at(QVSettings::kUserTrackId).stringValue();
    return id ? std::optional<std::string>(*id) : std::nullopt;
}

TEST_F(TweakHooksTest, StartUpWiresSettingsLoggingAnalyticsControllerServerAndDeferredStart) {
    for (const bool debugMode : {true, false}) {
        SCOPED_TRACE(debugMode ? "DebugMode on" : "DebugMode off");
        resetAgent();
        defaults().setBool(QVSettings::kDebugMode, debugMode);

        // With the deferred start held back, the state before the run loop turns can be checked;
        // the empty item list at the end of this block confirms that.
        ASSERT_TRUE(boot(kIOS8, false, "", /*runDeferredStart=*/false));
        // Steps 1 to 10 ran; tweakDidLoad waits for the run loop (the status-bar icon).
        ASSERT_NE(QVTTweak::gConfigHost, nullptr);
        EXPECT_TRUE(QVTTweak::gConfigHost->isAppLockedWithBundleId(kLocked));
        EXPECT_EQ(QVTTweak::gLogLevel, debugMode ? 31u : 3u);
        EXPECT_EQ(Log::mask(), debugMode ? 31 : 3);
        EXPECT_EQ(QVTController::sharedInstance()->configHost(), QVTTweak::gConfigHost);
        ASSERT_NE(QVTTweak::gCommunicator, nullptr);
        EXPECT_EQ(QVTTweak::gCommunicator->configHost(), QVTTweak::gConfigHost);
        EXPECT_NE(QVTTweak::gCommunicator->messagingCenter(), nullptr);
        EXPECT_EQ(std::get_terminate(), &QVTCrashHandler::uncaughtExceptionHandler);
        EXPECT_TRUE(Substrate::StatusBarItemService::visibleItems().empty());

        const auto& tracker = QVTTweak::analyticsTracker();
        ASSERT_TRUE(tracker.has_value());
        EXPECT_TRUE(tracker->tracksUncaughtExceptions);
        EXPECT_EQ(tracker->dispatchInterval, 20.0);
        EXPECT_EQ(tracker->verbose, debugMode);
        EXPECT_EQ(tracker->trackingId, QVTTweak::kAnalyticsTrackingId);
        EXPECT_FALSE(tracker->clientId.empty());
        // The client id was generated at start and written to the settings file. The two values
        // must be the same string.
        EXPECT_EQ(storedUserTrackId(), tracker->clientId) << "created and stored";
        EXPECT_EQ(tracker->appVersion, "2.1.0-SB");

        // Running the run loop performs the deferred start. Exactly one status-bar item appears,
        // with the "on" image, because the locked list holds kLocked.
        drain();
        auto items = Substrate::StatusBarItemService::visibleItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].imageName, QVTStatusBarItemController::kImageOn);

        // Checkpoint lines only with the debug flag.
        home.tapIcon(kOpen);
        EXPECT_EQ(logged("==> [TweakCheckPoint] 5"), debugMode);
    }
}

// A locked-apps list that exists but cannot be read is not "no list": boot says so in
// an error line, and the status-bar icon does not claim that apps are locked.
TEST_F(TweakHooksTest, UnreadableLockedAppsAtBootLogAnErrorAndShowTheIconOff) {
    // Resets the password before saving and again after, so the boot under test does not reuse the
    // password held from the save.
    auto saveEncrypted = [] {
        QVLockedAppsFile::resetLockedAppsPassword();
        auto password = QVLockedAppsFile::lockedAppsPassword();
        ASSERT_TRUE(password);
        ASSERT_TRUE(QVLockedAppsFile::saveLockedAppsArrayToFile({kLocked}, *password));
        QVLockedAppsFile::resetLockedAppsPassword();
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        // True when boot must report the list as unreadable. This drives the three checks at the
        // end of each case.
        bool unreadable;
    };
    const std::vector<Case> cases = {
        {"a damaged encrypted list",
         [&] {
             saveEncrypted();
             const std::string v2 = QVTConfigHost::lockedAppsConfigFilePath_v2();
             auto bytes = Foundation::Files::readFile(v2);
             // The size guard keeps the index below valid. Flipping one bit three bytes from the
             // end leaves the file present but unreadable.
             ASSERT_TRUE(bytes && bytes->size() > 8);
             (*bytes)[bytes->size() - 3] ^= 0x40;
             ASSERT_TRUE(Foundation::Files::writeAtomically(v2, *bytes));
         },
         true},
        {"an encrypted list and no password in Configuration.plist",
         [&] {
             saveEncrypted();
             const std::string config = bundlePath + "/" + QVConfiguration::kFileName;
             auto content = Foundation::PropertyList::readFile(config);
             ASSERT_TRUE(content && content->mutableDictionary());
             // With the key removed from the copied configuration, the encrypted list exists but
             // there is nothing to open it with. The reset makes the next read see the edited
             // file.
             content->mutableDictionary()->erase(QVLockedAppsFile::kPasswordKey);
             ASSERT_TRUE(Foundation::PropertyList::writeFile(config, *content));
             QVConfiguration::reset();
         },
         true},
        {"a plain list that is no list",
         [] {
             // A plain list file whose content is not a property list.
             ASSERT_TRUE(Foundation::Files::writeAtomically(QVTConfigHost::lockedAppsConfigFilePath_v1(),
                                                            std::string_view("not a property list")));
         },
         true},
        {"no list at all", [] { fs::remove(QVTConfigHost::lockedAppsConfigFilePath_v1()); }, false},
        {"a readable encrypted list", saveEncrypted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetAgent();
        // Every case starts from the same base: no encrypted file, a plain list holding kLocked, a
        // fresh configuration copy, and cleared caches. prepare then changes one thing.
        fs::remove(QVTConfigHost::lockedAppsConfigFilePath_v2());
        writeLockedApps({kLocked});
        fs::copy_file(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName,
                      fs::path(bundlePath) / QVConfiguration::kFileName, fs::copy_options::overwrite_existing);
        QVConfiguration::reset();
        QVLockedAppsFile::resetLockedAppsPassword();
        c.prepare();
        ASSERT_TRUE(boot(kIOS8));
        // Three effects must agree for each case: the host's flag, the boot error line, and the
        // icon image.
        EXPECT_EQ(QVTTweak::gConfigHost->lockedAppsUnreadable(), c.unreadable);
        EXPECT_EQ(logged(QVTTweak::kLockedAppsUnreadableAtBoot), c.unreadable);
        auto items = Substrate::StatusBarItemService::visibleItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].imageName,
                  c.unreadable ? QVTStatusBarItemController::kImageOff : QVTStatusBarItemController::kImageOn);
    }
}

// A replacement that has no home-screen method to hand on to is an error, not a quiet
// no-op: for a call it passes through and for a launch it held back.
TEST_F(TweakHooksTest, MissingOriginalMethodIsLoggedAsAnError) {
    ASSERT_TRUE(boot(kIOS8));
    auto& saved = QVTTweak::savedImplementations();

    // A null saved implementation stands for a method with nothing to hand on to. The press must
    // reach nothing and log the class and selector.
    saved.springBoardMenuButtonDownPrivate.implementation = nullptr;
    home.pressHomeDown();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(logged(fmt::format(QVTTweak::kMissingOriginalFormat, SBR::kSpringBoard, SBR::kMenuButtonDownPrivate)));

    saved.applicationIconLaunchFromLocation.implementation = nullptr;
    // The held launch still answers 0 and shows the window. The error is logged only when the held
    // launch is released after the unlock.
    EXPECT_EQ(std::any_cast<std::int64_t>(home.tapIcon(kLocked)), 0);
    ASSERT_TRUE(showing());
    EXPECT_FALSE(logged(SBR::kIconLaunchFromLocation)) << "nothing to call yet";
    controller->dismissLockWindowOnUnlockSuccess();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(logged(fmt::format(QVTTweak::kMissingOriginalFormat, SBR::kSBApplication, SBR::kIconLaunchFromLocation)));
}

TEST_F(TweakHooksTest, MissingSettingsAppGivesNoAnalyticsVersion) {
    // Without the settings bundle, no app version is read and no lock window can be built. The
    // launch stays held with nothing on screen.
    fs::remove_all(bundlePath);
    ASSERT_TRUE(boot(kIOS8));
    ASSERT_TRUE(QVTTweak::analyticsTracker().has_value());
    EXPECT_FALSE(QVTTweak::analyticsTracker()->appVersion.has_value());
    // No window can be built: the launch stays held back.
    EXPECT_EQ(std::any_cast<std::int64_t>(home.tapIcon(kLocked)), 0);
    EXPECT_FALSE(showing());
    EXPECT_TRUE(takeEvents().empty());
}

// ---- Launches and activations -------------------------------------------------------------

TEST_F(TweakHooksTest, IconTapHoldsTheLaunchUntilTheUnlockThenTheActivationPassesOnce) {
    for (const Profile& profile : {kIOS6, kIOS7, kIOS8}) {
        SCOPED_TRACE(profile.name);
        resetAgent();
        ASSERT_TRUE(boot(profile));

        // An unlocked app launches at once.
        const std::any open = home.tapIcon(kOpen);
        // The iOS 6 icon launch gives no number to check, so the return value is checked only on
        // iOS 7 and 8, where 1 means launched and 0 means held.
        if (profile.version != SystemVersion::iOS6) {
            EXPECT_EQ(std::any_cast<std::int64_t>(open), 1);
        }
        EXPECT_EQ(takeEvents(), (Events{"launch:" + kOpen, "front:" + kOpen}));

        // A locked one: held back behind the lock window (iOS 7 and 8 answer 0).
        const std::any held = home.tapIcon(kLocked);
        if (profile.version != SystemVersion::iOS6) {
            EXPECT_EQ(std::any_cast<std::int64_t>(held), 0);
        }
        EXPECT_TRUE(takeEvents().empty());
        ASSERT_TRUE(shownSteadily());
        EXPECT_EQ(controller->launchReason(), QVTLaunchReasonIconTap);

        // The right code: the launch goes on, and its activation is not locked again.
        controller->dismissLockWindowOnUnlockSuccess();
        EXPECT_EQ(takeEvents(), (Events{"launch:" + kLocked, "front:" + kLocked}));
        EXPECT_FALSE(showing());
        drain();
        // Draining runs any activation that the launch queued. No new events means the unlock let
        // that activation through instead of locking it again.
        EXPECT_TRUE(takeEvents().empty()) << "launched exactly once";

        // The next tap asks again; a cancel never launches.
        home.tapIcon(kLocked);
        ASSERT_TRUE(shownSteadily());
        controller->dismissLockWindowOnUnlockFail();
        advance(0.5);
        EXPECT_FALSE(showing());
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(TweakHooksTest, ActivationOfALockedAppComesFirstThenTheWindowCoversIt) {
    // Debug mode is set before the loop so that the checkpoint lines checked at the end are
    // written.
    defaults().setBool(QVSettings::kDebugMode, true);
    for (const Profile& profile : {kIOS6, kIOS7, kIOS8}) {
        SCOPED_TRACE(profile.name);
        resetAgent();
        ASSERT_TRUE(boot(profile));

        home.activate(kOpen);
        EXPECT_EQ(takeEvents(), Events{"front:" + kOpen});
        EXPECT_FALSE(showing());

        // Unlike a tap, an activation is not held: the home screen's method runs and the window
        // covers the app afterwards. No launch callback is kept, and the window sits one level
        // below alert windows.
        home.activate(kLocked);
        EXPECT_EQ(takeEvents(), Events{"front:" + kLocked}) << "the home screen's own activation ran first";
        ASSERT_TRUE(shownSteadily());
        EXPECT_EQ(controller->launchReason(), QVTLaunchReasonActivated);
        EXPECT_FALSE(controller->hasLaunchCallback());
        EXPECT_EQ(controller->topWindow()->windowLevel(), UIKit::UIWindowLevelAlert - 1);

        // Cancel: back to the home screen (a press of the Home button).
        controller->dismissLockWindowOnUnlockFail();
        EXPECT_EQ(takeEvents(), Events{"home"});
        advance(0.5);
        EXPECT_FALSE(showing());
        // iOS 6 and 7 catch activations through the workspace hook, which logs checkpoints 13-1 to
        // 13-3. iOS 8 catches them through willActivate, which logs checkpoint 6.
        if (profile.version != SystemVersion::iOS8) {
            EXPECT_TRUE(logged("==> [TweakCheckPoint] 13-1"));
            EXPECT_TRUE(logged("==> [TweakCheckPoint] 13-2"));
            EXPECT_TRUE(logged("==> [TweakCheckPoint] 13-3"));
        } else {
            EXPECT_TRUE(logged("==> [TweakCheckPoint] 6"));
        }
    }
}

TEST_F(TweakHooksTest, SwitcherChoiceOfALockedAppIsHeldBack) {
    // Only iOS 7 and 8 are tested, because the iOS 6 list has no switcher hook.
    for (const Profile& profile : {kIOS7, kIOS8}) {
        SCOPED_TRACE(profile.name);
        resetAgent();
        ASSERT_TRUE(boot(profile));

        home.switchTo(kOpen);
        EXPECT_EQ(takeEvents(), Events{"switch:" + kOpen});

        home.switchTo(kLocked);
        EXPECT_TRUE(takeEvents().empty());
        ASSERT_TRUE(shownSteadily());
        EXPECT_EQ(controller->launchReason(), QVTLaunchReasonAppSwitcher);
        EXPECT_EQ(controller->topWindow()->windowLevel(), UIKit::UIWindowLevelAlert - 1);
        controller->dismissLockWindowOnUnlockSuccess();
        // The held switch runs only after success. The activation that follows passes once without
        // a second window.
        EXPECT_EQ(takeEvents(), Events{"switch:" + kLocked});
        // The activation that follows is let through once.
        home.activate(kLocked);
        EXPECT_EQ(takeEvents(), Events{"front:" + kLocked});
        EXPECT_FALSE(showing());
    }
}

TEST_F(TweakHooksTest, SwitcherItemThatIsNotAnAppIsUntouched) {
    ASSERT_TRUE(boot(kIOS8));
    // A switcher item of another type passes straight through, even for a locked bundle id.
    home.switchTo(kLocked, kOtherItemType);
    EXPECT_EQ(takeEvents(), Events{"switch:" + kLocked});
    EXPECT_FALSE(showing());

    defaults().setBool(QVSettings::kHideSnapshot, true);
    // The host keeps the values it loaded, so settings changes take effect only after this reload.
    QVTTweak::gConfigHost->loadPreferences();
    auto picture = home.switcherPicture(kLocked, kOtherItemType);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->image(), home.picture);
}

// ---- Home button ------------------------------------------------------------------------

TEST_F(TweakHooksTest, HomePressWhileTheWindowShowsFollowsTheUnlockGrace) {
    struct Case {
        Profile profile;
        std::optional<double> sinceUnlock;  // none: no unlock since start
        bool passes;                        // the press-down reaches the home screen, the up cancels nothing
    };
    // From the table: on iOS 8 a press 0.5 s or 1.0 s after an unlock passes and 1.5 s does not;
    // iOS 7 passes at 0.5 s and not at 2.0 s; iOS 6 never passes, and no unlock since start never
    // passes.
    const std::vector<Case> cases = {
        {kIOS8, std::nullopt, false}, {kIOS8, 0.5, true},  {kIOS8, 1.0, true}, {kIOS8, 1.5, false},
        {kIOS7, 0.5, true},           {kIOS7, 2.0, false}, {kIOS6, 0.5, false}, {kIOS6, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile.name << " " << (c.sinceUnlock ? *c.sinceUnlock : -1.0));
        resetAgent();
        ASSERT_TRUE(boot(c.profile));
        if (c.sinceUnlock) {
            // A lock followed by an unlock stamps the unlock time with the fake clock's current
            // value.
            postLockState(1);
            postLockState(0);
            EXPECT_EQ(QVTTweak::gLastDeviceUnlockTime, clock->now());
        }
        home.tapIcon(kLocked);
        ASSERT_TRUE(shownSteadily());
        // The gap between the unlock and the press is set here, after the window is already up.
        if (c.sinceUnlock) advance(*c.sinceUnlock);

        home.pressHomeDown();
        EXPECT_EQ(takeEvents(), c.passes ? Events{"down"} : Events{});
        EXPECT_TRUE(showing());
        home.pressHomeUp();
        // When the press is not excused, the press-up cancels the window (it starts dismissing and
        // is gone after 0.5 s). When it is excused, the window stays.
        EXPECT_EQ(takeEvents(), (Events{"up", "home"})) << "the press-up always reaches the home screen";
        EXPECT_EQ(shownSteadily(), c.passes);
        EXPECT_EQ(QVTController::isDismissingLockWindow(), !c.passes);
        advance(0.5);
        EXPECT_EQ(showing(), c.passes);
        // In both cases the launch held by the tap never runs.
        EXPECT_TRUE(takeEvents().empty()) << "the held launch never runs";
    }
}

TEST_F(TweakHooksTest, HomePressWithoutAWindowReachesTheHomeScreen) {
    // iOS 6 uses the plain Home-button selectors and iOS 8 the private ones, so both pairs of
    // replacements are covered.
    for (const Profile& profile : {kIOS6, kIOS8}) {
        SCOPED_TRACE(profile.name);
        resetAgent();
        ASSERT_TRUE(boot(profile));
        home.pressHomeDown();
        home.pressHomeUp();
        EXPECT_EQ(takeEvents(), (Events{"down", "up", "home"}));
    }
}

// ---- System gestures ----------------------------------------------------------------------

TEST_F(TweakHooksTest, NoSystemGestureWhileTheWindowShowsOrFades) {
    // Only iOS 7 and 8 are tested, because the iOS 6 list has no gesture-permission hook.
    for (const Profile& profile : {kIOS7, kIOS8}) {
        SCOPED_TRACE(profile.name);
        resetAgent();
        ASSERT_TRUE(boot(profile));
        EXPECT_TRUE(home.allowsSwitcherGesture());
        home.tapIcon(kLocked);
        ASSERT_TRUE(showing());
        EXPECT_FALSE(home.allowsSwitcherGesture());
        controller->dismissLockWindowOnUnlockFail();
        // A window that is fading out still counts as showing, so gestures stay blocked until the
        // fade ends 0.5 s later.
        EXPECT_FALSE(home.allowsSwitcherGesture()) << "still showing while it fades";
        advance(0.5);
        EXPECT_TRUE(home.allowsSwitcherGesture());
    }
}

// ---- Device lock ------------------------------------------------------------------------

TEST_F(TweakHooksTest, DeviceLockCancelsTheWindowAndEndsTheDelayPeriod) {
    // With the delay enabled and 60 seconds set, startDelayLockPeriodIfEnabled can return true
    // below.
    defaults().setBool(QVSettings::kDelayLockStatus, true);
    defaults().setInteger(QVSettings::kDelayLockSeconds, 60);
    ASSERT_TRUE(boot(kIOS8));

    home.activate(kLocked);
    takeEvents();
    ASSERT_TRUE(shownSteadily());
    ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());

    // A device lock runs the window's failure path, which sends the user home, starts the
    // dismissal, and ends the delay period.
    postLockState(1);
    EXPECT_EQ(takeEvents(), Events{"home"}) << "the failure block ran";
    EXPECT_TRUE(QVTController::isDismissingLockWindow());
    EXPECT_FALSE(controller->inDelayLockPeriod());
    advance(0.5);
    EXPECT_FALSE(showing());

    // A state that cannot be read counts as locked.
    home.tapIcon(kLocked);
    ASSERT_TRUE(shownSteadily());
    ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());
    // A made-up token whose state cannot be read must act like a lock: the window dismisses and
    // the period ends.
    QVTTweak::registerEventForDetectLockState(/*token=*/987654);
    EXPECT_TRUE(QVTController::isDismissingLockWindow());
    EXPECT_FALSE(controller->inDelayLockPeriod());
    advance(0.5);
    EXPECT_FALSE(showing());
    EXPECT_TRUE(takeEvents().empty()) << "the held launch never runs";

    // Locked without a window: only the period ends. Unlocked: the time is kept.
    ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());
    postLockState(1);
    EXPECT_FALSE(controller->inDelayLockPeriod());
    // A lock never stamps the unlock time, so it is still 0 from boot. The unlock three seconds
    // later stamps the current clock value.
    EXPECT_EQ(QVTTweak::gLastDeviceUnlockTime, 0.0);
    advance(3);
    postLockState(0);
    EXPECT_EQ(QVTTweak::gLastDeviceUnlockTime, clock->now());
    EXPECT_TRUE(takeEvents().empty());
}

// ---- Pictures ---------------------------------------------------------------------------

TEST_F(TweakHooksTest, SwitcherPicturesOfLockedAppsAreCardsWhileHideSnapshotIsOn) {
    struct Case {
        Profile profile;
        // Where the fake slider keeps its image view. The iOS 7 code must find it in either place.
        bool primaryIvar;  // iOS 7: whether "_snapshotImageView" holds the image view
    };
    for (const Case& c : {Case{kIOS8, true}, Case{kIOS7, false}, Case{kIOS7, true}}) {
        SCOPED_TRACE(testing::Message() << c.profile.name << (c.primaryIvar ? "" : " fallback ivar"));
        resetAgent();
        // With HideSnapshot off, even a locked app keeps its own picture.
        defaults().setBool(QVSettings::kHideSnapshot, false);
        ASSERT_TRUE(boot(c.profile));
        home.sliderUsesPrimaryIvar = c.primaryIvar;

        auto picture = home.switcherPicture(kLocked);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image(), home.picture) << "HideSnapshot off";

        defaults().setBool(QVSettings::kHideSnapshot, true);
        QVTTweak::gConfigHost->loadPreferences();
        picture = home.switcherPicture(kOpen);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->image(), home.picture) << "not locked";

        picture = home.switcherPicture(kLocked);
        ASSERT_NE(picture, nullptr);
        auto card = picture->image();
        ASSERT_NE(card, home.picture);
        ASSERT_NE(card, nullptr);
        // The card matches the picture's bounds. The app's icon is drawn in the middle, and the
        // corner no longer shows the fake's blue picture.
        EXPECT_EQ(card->size().width, picture->bounds().size.width);
        EXPECT_EQ(card->size().height, picture->bounds().size.height);
        const double w = picture->bounds().size.width, h = picture->bounds().size.height;
        EXPECT_EQ(pixelAt(card, w / 2, h / 2), kRed) << "the app's icon in the middle";
        EXPECT_NE(pixelAt(card, 2, 2), kBlue) << "the app's picture is gone";
    }
}

TEST_F(TweakHooksTest, IPadGestureSnapshotOfALockedAppGetsACardWithA100PointIcon) {
    // The iPad gesture snapshot covers a locked app whatever this setting says.
    defaults().setBool(QVSettings::kHideSnapshot, false);  // not consulted here
    ASSERT_TRUE(boot(onPad(kIOS8)));

    auto open = home.gestureSnapshot(kOpen);
    ASSERT_NE(open, nullptr);
    // For an unlocked app, the picture view gains no subview.
    EXPECT_EQ(open->subviews().front()->subviews().size(), 0u);

    auto view = home.gestureSnapshot(kLocked);
    ASSERT_EQ(view, home.lastGestureSnapshot) << "the home screen's view is handed on";
    auto picture = view->subviews().front();
    ASSERT_EQ(picture->subviews().size(), 1u);
    // The cover is added as the last subview of the first subview of the home screen's own view,
    // and it fills the picture's bounds.
    auto cover = std::dynamic_pointer_cast<QVTFakeSnapshotImageView>(picture->subviews().back());
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->frame(), picture->bounds());
    auto card = cover->image();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size().width, 300);
    EXPECT_EQ(card->size().height, 400);
    // A 100-point icon centred on 300 x 400: (100, 150) to (200, 250).
    EXPECT_EQ(pixelAt(card, 150, 200), kRed);
    EXPECT_EQ(pixelAt(card, 102, 152), kRed);
    EXPECT_NE(pixelAt(card, 97, 200), kRed) << "no wider than 100 points (30 % would be 120)";
    EXPECT_NE(pixelAt(card, 150, 147), kRed);
}

TEST_F(TweakHooksTest, PhoneGestureSnapshotIsNotReplaced) {
    ASSERT_TRUE(boot(kIOS8));
    // On a phone the method stays the fake's own, so the picture gets no cover.
    EXPECT_TRUE(isFake(SBR::kSBUIController, SBR::kSystemGestureSnapshotForApp));
    auto view = home.gestureSnapshot(kLocked);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->subviews().front()->subviews().empty());
}

// ---- Crash handler ----------------------------------------------------------------------

std::string readText(const std::string& path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so the comparison does not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// 2 March 2015, 14:03:07 local time (and a quarter second).
Foundation::Date crashDate() {
    // std::mktime reads these fields as local time. tm_mon counts from zero, so 2 appears as 03 in
    // the name. tm_isdst -1 lets mktime decide on daylight saving, and the 0.25 fraction shows the
    // name drops sub-seconds.
    std::tm local{};
    local.tm_year = 2015 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 2;
    local.tm_hour = 14;
    local.tm_min = 3;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    return Foundation::Date{static_cast<double>(std::mktime(&local)) + 0.25};
}

TEST_F(TweakHooksTest, CrashLogIsNamedByLocalTimeAndCreatedExclusively) {
    const Foundation::Date date = crashDate();
    const std::string name = "ZenvarinTweak_20150302_14:03:07.log";
    EXPECT_EQ(QVTCrashHandler::crashLogFileName(date), name);

    const std::string tmp = Foundation::Paths::temporaryDirectory();
    const std::string path = tmp + "/" + name;
    std::string error;
    // On success the call returns the path it created. On failure it returns nothing and fills
    // error.
    ASSERT_EQ(QVTCrashHandler::writeCrashLog("first crash", date, &error), path) << error;
    EXPECT_EQ(readText(path), "first crash");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The 07777 mask keeps the setuid, setgid and sticky bits as well, so any extra bit fails the
    // check.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "readable by its owner only";

    // The same second again: refused, the first log kept.
    EXPECT_FALSE(QVTCrashHandler::writeCrashLog("second crash", date, &error).has_value());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(readText(path), "first crash");

    // A link planted under the next second's name is neither followed nor replaced.
    const Foundation::Date next{date.timeIntervalSince1970 + 1};
    const std::string victim = root + "/victim.txt";
    { std::ofstream(victim) << "keep me"; }
    const std::string planted = tmp + "/" + QVTCrashHandler::crashLogFileName(next);
    // The name for one second later is planted as a link to a file outside the folder. The write
    // must refuse it, leave the target unchanged, and leave the link in place.
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    EXPECT_FALSE(QVTCrashHandler::writeCrashLog("third crash", next, &error).has_value());
    EXPECT_EQ(readText(victim), "keep me");
    EXPECT_TRUE(fs::is_symlink(planted));
    // A dangling link too.
    ASSERT_TRUE(fs::remove(victim));
    // With the target removed, the link dangles. The write must still refuse, and it must not
    // create the target through the link.
    EXPECT_FALSE(QVTCrashHandler::writeCrashLog("third crash", next, &error).has_value());
    EXPECT_FALSE(fs::exists(victim));

    // Nothing left behind but the log and the planted link.
    EXPECT_EQ(folderEntries(tmp), (std::vector<std::string>{name, QVTCrashHandler::crashLogFileName(next)}));
}

int gPreviousHandlerCalls = 0;
// Unlike a real terminate handler this one returns, so the test can call the agent's handler
// several times and count the hand-ons.
void previousHandler() { ++gPreviousHandlerCalls; }

TEST_F(TweakHooksTest, CrashHandlerLogsReportsWritesTheLogAndHandsOn) {
    const std::terminate_handler before = std::get_terminate();
    // Installed before boot, so the agent records it as the handler to hand on to.
    std::set_terminate(previousHandler);  // one that returns, for the test
    ASSERT_TRUE(boot(kIOS8));
    ASSERT_EQ(std::get_terminate(), &QVTCrashHandler::uncaughtExceptionHandler);
    ASSERT_EQ(QVTCrashHandler::previousHandler(), &previousHandler);

    // The clock is set so that the first log gets the name in logPath.
    clock->set(crashDate().timeIntervalSince1970);
    const std::string logPath = Foundation::Paths::temporaryDirectory() + "/ZenvarinTweak_20150302_14:03:07.log";
    gPreviousHandlerCalls = 0;
    for (int crash = 0; crash < 2; ++crash) {
        // Calling the handler inside the catch leaves an exception in flight, as when terminate
        // runs for an uncaught exception.
        try {
            throw std::runtime_error("boom");
        } catch (...) {
            QVTCrashHandler::uncaughtExceptionHandler();
        }
    }
    EXPECT_EQ(gPreviousHandlerCalls, 2) << "handed on each time";

    EXPECT_TRUE(logged("[SpringBoard] CRASH: std::runtime_error: boom"));
    EXPECT_TRUE(logged("[SpringBoard] Stack Trace: ("));
    const auto reports = Foundation::Recorder::records(QVTCrashHandler::kRecordFatalException);
    ASSERT_EQ(reports.size(), 2u);
    // rfind with position 0 tests for a prefix: the detail must start with this text.
    EXPECT_EQ(reports[0].detail.rfind("CRASH: std::runtime_error: boom, Stack Trace: (", 0), 0u);
    // The file holds the first report's text. The second crash, in the same second, was refused a
    // new file.
    EXPECT_EQ(readText(logPath), reports[0].detail);
    // The second crash in the same second does not overwrite the first log.
    EXPECT_TRUE(logged("Fail to write ZenvarinTweak crash log, " + logPath));

    // Without an exception in flight (std::terminate called directly).
    advance(1);
    QVTCrashHandler::uncaughtExceptionHandler();
    EXPECT_EQ(gPreviousHandlerCalls, 3);
    EXPECT_TRUE(logged("[SpringBoard] CRASH: no exception in flight"));

    // Resetting the agent puts back the handler it replaced. The original handler is then restored
    // for later tests.
    resetAgent();
    EXPECT_EQ(std::get_terminate(), &previousHandler) << "the previous handler is back";
    std::set_terminate(before);
}

}  // namespace
}  // namespace tweakhookstest
