// The app's delegate driven as the system drives it: launched from its main
// storyboard, made active, sent to the background, woken for fetches, handed
// notifications and URLs, on a virtual clock.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "App/AppTestSupport.h"
#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "ProductCommon/NWLock/NWLockNavController.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWPasscodeLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/QVTouchIdController.h"
#include "Zenvarin/QVContainerLogger.h"
#include "Zenvarin/QVPasscodeHost.h"
#include "support/Pixels.h"

namespace apptest {
namespace {

using UIKit::Automation;
using UIKit::UIApplicationSystemEvent;
using Chain = std::vector<std::shared_ptr<UIKit::UIViewController>>;

// Codes written into storage by the tests, as a passcode and a pattern, and entered later to
// unlock.
constexpr const char* kPasscode = "1357";
constexpr const char* kPattern = "01258";

class AppDelegateTest : public AppTest {
protected:
    static UIKit::UIApplication& app() { return UIKit::UIApplication::sharedApplication(); }
    // The tests read entry 0 as the window's root and each later entry as a screen presented over
    // it. Size 1 means nothing is presented, and each lock adds one entry.
    static Chain chain(const std::shared_ptr<QVAppDelegate>& delegate) {
        return UIKit::UIViewController::presentationChain(delegate->window()->rootViewController());
    }
    // The lock screen of a presented lock navigation controller, or null.
    static std::shared_ptr<NWLockViewController> lockIn(const std::shared_ptr<UIKit::UIViewController>& controller) {
        auto nav = std::dynamic_pointer_cast<NWLockNavController>(controller);
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<NWLockViewController>(nav->viewControllers().front());
    }
    // Resets the app and drains the main run loop so that queued work from the previous launch
    // cannot run during the next one, then restores preferences to their registered defaults.
    static void relaunchClean() {
        app().reset();
        Foundation::RunLoop::main().drain();
        QVConfigHost::resetPreferences();
        QVConfigHost::registerDefaults();
    }
    // Stores the two container values the background fetch compares against. The default short
    // version is the "2.2.0" that appears in the notice text.
    static void writeContainer(std::int64_t latest, const std::string& shortVersion = "2.2.0") {
        ASSERT_TRUE(Services::RemoteConfigStore::setInteger(QVAppDelegate::kContainerId,
                                                            QVAppDelegate::kContainerLatestBundleVersion, latest));
        ASSERT_TRUE(Services::RemoteConfigStore::setString(QVAppDelegate::kContainerId,
                                                           QVAppDelegate::kContainerLatestShortVersion, shortVersion));
    }
    // Stays nullopt if the completion handler is never called; settle() gives an asynchronous
    // completion the chance to run before the result is read.
    static std::optional<UIKit::UIBackgroundFetchResult> fetch() {
        std::optional<UIKit::UIBackgroundFetchResult> result;
        EXPECT_TRUE(app().performBackgroundFetch([&result](UIKit::UIBackgroundFetchResult r) { result = r; }));
        settle();
        return result;
    }
};

TEST_F(AppDelegateTest, LaunchSetsUpEveryServiceOnceAndDebugModeDecidesTheLogMask) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal mode");
        relaunchClean();
        QVConfigHost::setDebugMode(debug);
        QVConfigHost::setStagingServer(debug);
        // Resets the push client so the registration checks below count only this launch.
        Services::PushClient::sharedInstance().reset();
        // Sets a non-zero badge so the check further down can see launch clear it to 0.
        app().setApplicationIconBadgeNumber(5);
        // Taken on the virtual clock, so the stored install time can be compared exactly, both now
        // and after the later relaunch.
        const Foundation::Date launchedAt = Foundation::currentDate();

        auto delegate = launch();
        ASSERT_TRUE(delegate);
        EXPECT_EQ(app().applicationState(), UIKit::UIApplicationState::Active);
        EXPECT_EQ(Log::mask(), debug ? 31 : 3);
        ASSERT_TRUE(QVAppDelegate::analyticsSetup());
        const auto& analytics = *QVAppDelegate::analyticsSetup();
        EXPECT_TRUE(analytics.tracksUncaughtExceptions);
        EXPECT_EQ(analytics.dispatchInterval, 20);
        EXPECT_EQ(analytics.verbose, debug);
        EXPECT_FALSE(analytics.clientId.empty());
        // The analytics client id must be the identifier kept in preferences, not one made fresh
        // for each launch.
        EXPECT_EQ(analytics.clientId, QVConfigHost::userTrackId()) << "the stored identifier, created once";
        EXPECT_EQ(std::get_terminate(), &uncaughtExceptionHandler);
        EXPECT_TRUE(std::dynamic_pointer_cast<QVContainerLogger>(delegate->containerManager()->logger()));
        EXPECT_TRUE(QVContainerSingleton::sharedContainer()) << "opened and handed over through the main queue";
        EXPECT_EQ(ZRUrlHelper::urlMode(), debug ? ZRUrlHelper::kUrlModeStaging : ZRUrlHelper::kUrlModeProduction);
        EXPECT_EQ(app().minimumBackgroundFetchInterval(), UIKit::UIApplicationBackgroundFetchIntervalMinimum);
        const auto& push = Services::PushClient::sharedInstance();
        EXPECT_EQ(push.registeredTypes(), 7u);
        EXPECT_TRUE(push.hasLaunchOptions());
        EXPECT_EQ(push.tags(), std::set<std::string>{"TestDevices"});
        EXPECT_EQ(app().applicationIconBadgeNumber(), 0);
        ASSERT_TRUE(QVConfigHost::installTime());
        EXPECT_DOUBLE_EQ(QVConfigHost::installTime()->timeIntervalSince1970, launchedAt.timeIntervalSince1970);

        // Switching debug mode later changes nothing until the next start; a later start
        // keeps the install time.
        QVConfigHost::setDebugMode(!debug);
        EXPECT_EQ(Log::mask(), debug ? 31 : 3);
        // Moves the clock ahead an hour before relaunching, so an install time that was rewritten
        // would show up as a difference.
        UIKit::Automation::advance(3600);
        app().reset();
        launch();
        EXPECT_DOUBLE_EQ(QVConfigHost::installTime()->timeIntervalSince1970, launchedAt.timeIntervalSince1970);
        EXPECT_EQ(Log::mask(), debug ? 3 : 31);
    }
}

TEST_F(AppDelegateTest, OnIOS6ThereIsNoBackgroundFetch) {
    setSystem(Foundation::Device::kFoundationVersionIOS6);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(app().minimumBackgroundFetchInterval(), UIKit::UIApplicationBackgroundFetchIntervalNever);
    // Called with no handler, it returns false here, meaning no fetch was made.
    EXPECT_FALSE(app().performBackgroundFetch());
}

// Lock type x stored codes x what is presented when the app becomes active.
TEST_F(AppDelegateTest, SelfLockDecisionTable) {
    enum class Kind { None, Passcode, Pattern };
    struct Case {
        std::int64_t lockType;
        bool passcode, pattern;
        Kind expected;
    };
    const Case cases[] = {
        {0, false, false, Kind::None},   {0, true, false, Kind::Passcode}, {0, false, true, Kind::None},
        {1, false, true, Kind::Pattern}, {1, true, false, Kind::None},     {1, true, true, Kind::Pattern},
        {0, true, true, Kind::Passcode}, {2, true, true, Kind::None},      {-1, true, true, Kind::None},
    };
    for (const auto& c : cases) {
        for (bool otherPresented : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lock type " << c.lockType << " passcode " << c.passcode << " pattern "
                                            << c.pattern << (otherPresented ? ", a screen presented" : ""));
            relaunchClean();
            auto delegate = launch();
            ASSERT_TRUE(delegate);
            ASSERT_EQ(chain(delegate).size(), 1u) << "nothing stored: no lock at launch";
            // Codes and lock type are set after launch, so only the resign/become-active pair
            // below decides whether a lock appears.
            if (c.passcode) QVPasscodeHost::storePasscode(kPasscode);
            if (c.pattern) QVPasscodeHost::storePatternCode(kPattern);
            QVConfigHost::setLockType(c.lockType);
            auto other = std::make_shared<UIKit::UIViewController>();
            if (otherPresented) {
                delegate->window()->rootViewController()->presentViewController(other, false);
                settle();
            }
            event(UIApplicationSystemEvent::ResignActive);
            EXPECT_TRUE(event(UIApplicationSystemEvent::BecomeActive));

            const Chain shown = chain(delegate);
            // The chain length expected without a lock: the root, plus the extra screen when one
            // was presented.
            const std::size_t base = otherPresented ? 2 : 1;
            if (otherPresented) {
                ASSERT_GE(shown.size(), 2u);
                EXPECT_EQ(shown[1], other);
            }
            if (c.expected == Kind::None) {
                EXPECT_EQ(shown.size(), base);
                EXPECT_FALSE(delegate->selfLockViewController());
                continue;
            }
            ASSERT_EQ(shown.size(), base + 1) << "the lock covers the top-most screen";
            auto lock = lockIn(shown.back());
            ASSERT_TRUE(lock);
            EXPECT_EQ(delegate->selfLockViewController(), lock);
            EXPECT_TRUE(lock->appIcon());
            EXPECT_TRUE(lock->customTitle().empty());
            // Touch ID on the lock follows only whether the device supports it.
            EXPECT_EQ(lock->touchIdEnabled(), QVTouchIdController::doesDeviceSupportTouchId());
            if (c.expected == Kind::Passcode) {
                auto passcode = std::dynamic_pointer_cast<NWPasscodeLockViewController>(lock);
                ASSERT_TRUE(passcode);
                // The self-lock reports its own screen name, so analytics can tell it apart from
                // other uses of the same lock screen.
                EXPECT_EQ(passcode->analyticsScreenName(), "QVSelfLaunchPasscodeLockViewController");
                // The app delegate serves both as the lock's delegate and as the validator of the
                // entered code.
                EXPECT_EQ(passcode->delegate(), delegate);
                EXPECT_EQ(passcode->passcodeValidateDelegate(), delegate);
            } else {
                auto pattern = std::dynamic_pointer_cast<NWPatternLockViewController>(lock);
                ASSERT_TRUE(pattern);
                EXPECT_EQ(pattern->analyticsScreenName(), "QVSelfLaunchPatternLockViewController");
                EXPECT_EQ(pattern->delegate(), delegate);
                EXPECT_EQ(pattern->patternValidateDelegate(), delegate);
            }
        }
    }
}

// The self-lock's screen follows the settings: vibration, invisible pattern, shuffled
// dial pad, the recovery address, and the own picture, blurred or only darkened.
TEST_F(AppDelegateTest, TheSelfLockTakesTheSettingsOfItsScreen) {
    // The two stored forms of the picture, told apart by their colour.
    constexpr std::uint32_t kDarkened = 0xffff0000, kBlurred = 0xff0000ff;
    // Both pictures are 20×30, darkened filled with {1,0,0,1} and blurred with {0,0,1,1}, and the
    // pixel at (5, 5) shows which one the lock took.
    QVConfigHost::saveDarkenedLockScreenImage(CoreGraphics::Image::filled(20, 30, {1, 0, 0, 1}));
    QVConfigHost::saveDarkenedAndBluredLockScreenImage(CoreGraphics::Image::filled(20, 30, {0, 0, 1, 1}));
    // The cases show that without the own-picture setting there is no background at all, whatever
    // the blur setting; with it, blur chooses the blurred picture over the darkened one.
    struct Case {
        const char* what;
        std::int64_t lockType;
        bool on;  // vibration, invisible pattern and shuffled dial pad alike
        bool ownPicture, blur;
        std::uint32_t picture;  // 0: none
        const char* email;
    };
    const Case cases[] = {
        {"passcode, all off", 0, false, false, true, 0, ""},
        {"passcode, all on, blurred picture", 0, true, true, true, kBlurred, "ann@mail.example"},
        {"passcode, darkened picture", 0, false, true, false, kDarkened, ""},
        {"pattern, all on, darkened picture", 1, true, true, false, kDarkened, "bo@mail.example"},
        {"pattern, all off, blurred picture", 1, false, true, true, kBlurred, ""},
        {"pattern, no own picture", 1, true, false, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relaunchClean();
        QVPasscodeHost::storePasscode(kPasscode);
        QVPasscodeHost::storePatternCode(kPattern);
        QVConfigHost::setLockType(c.lockType);
        QVConfigHost::setVibrationFeedback(c.on);
        QVConfigHost::setPatternInvisible(c.on);
        QVConfigHost::setRandomPasscodeDialpad(c.on);
        QVConfigHost::setCustomLockScreen(c.ownPicture);
        QVConfigHost::setBlurLockScreenBackgroundEnabled(c.blur);
        QVConfigHost::setAuthEmail(c.email);

        // With codes stored before launch, the lock is already up after launch, so no activation
        // events are needed.
        auto delegate = launch();
        ASSERT_TRUE(delegate);
        const Chain shown = chain(delegate);
        ASSERT_EQ(shown.size(), 2u);
        auto lock = lockIn(shown[1]);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->vibrationFeedback(), c.on);
        EXPECT_EQ(lock->authEmail(), c.email);
        if (c.picture == 0) {
            EXPECT_FALSE(lock->backgroundImage());
        } else {
            ASSERT_TRUE(lock->backgroundImage() && lock->backgroundImage()->CGImage());
            EXPECT_EQ(lock->backgroundImage()->CGImage()->pixel(5, 5), c.picture);
        }
        if (c.lockType == 0) {
            auto passcode = std::dynamic_pointer_cast<NWPasscodeLockViewController>(lock);
            ASSERT_TRUE(passcode);
            EXPECT_EQ(passcode->randomDialpad(), c.on);
        } else {
            auto pattern = std::dynamic_pointer_cast<NWPatternLockViewController>(lock);
            ASSERT_TRUE(pattern);
            EXPECT_EQ(pattern->patternInvisible(), c.on);
        }
    }
}

// The remote configuration's own messages reach the app log tagged, each at its level
// and only when the app's mask lets that level through; debug counts as verbose. The
// container is asked for everything, whatever level it is told.
TEST(ContainerLoggerTest, EachMessageGoesAtItsLevelWhenTheMaskLetsItThrough) {
    // The log mask is global, so it is saved here and put back at the end for the tests that
    // follow.
    const int formerMask = Log::mask();
    QVContainerLogger logger;
    // The level set here has no effect: the logger keeps reporting Verbose, so the container sends
    // every message.
    logger.setLogLevel(Services::RemoteConfigLogLevel::Error);
    EXPECT_EQ(logger.logLevel(), Services::RemoteConfigLogLevel::Verbose);
    // Builds the line the "%l %v" pattern should produce: the level name of the mapped flag, the
    // "[RemoteConfig]" tag, and the text.
    const auto line = [](Log::Flag flag, const char* text) {
        return std::string(spdlog::level::to_string_view(Log::levelForFlag(flag)).data()) + " [RemoteConfig], " + text;
    };
    const std::string error = line(Log::Error, "e"), warning = line(Log::Warning, "w"), info = line(Log::Info, "i"),
                      debug = line(Log::Verbose, "d"), verbose = line(Log::Verbose, "v");
    struct Case {
        int mask;
        std::vector<std::string> lines;
    };
    // Because debug goes as verbose, a mask of Log::Debug alone lets nothing through, while
    // Log::Verbose lets through both "d" and "v".
    const Case cases[] = {
        {0, {}},
        {Log::Error, {error}},
        {Log::Warning, {warning}},
        {Log::Info, {info}},
        {Log::Debug, {}},
        {Log::Verbose, {debug, verbose}},
        {Log::kMaskDefault, {error, warning}},
        {Log::kMaskAll, {error, warning, info, debug, verbose}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        // A new sink and formatter for each case, so last_formatted() holds only the lines logged
        // in that case.
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        Log::configure({sink}, std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
        Log::setMask(c.mask);
        logger.error("e");
        logger.warning("w");
        logger.info("i");
        logger.debug("d");
        logger.verbose("v");
        // Flushes before reading the sink, so no logged line is still on its way.
        Log::flush();
        EXPECT_EQ(sink->last_formatted(), c.lines);
    }
    Log::setMask(formerMask);
    // Puts back the default sinks and formatter so later tests do not write into this test's ring
    // buffer.
    Log::resetToDefault();
}

TEST_F(AppDelegateTest, ThePresentedLockIsReusedCancelGoesHomeAndTheRightCodeOpensTheApp) {
    QVPasscodeHost::storePasscode(kPasscode);
    QVConfigHost::setLockType(0);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    Chain shown = chain(delegate);
    ASSERT_EQ(shown.size(), 2u) << "the first activation after launch locks too";
    auto lock = lockIn(shown[1]);
    ASSERT_TRUE(lock);
    const bool touchId = QVTouchIdController::doesDeviceSupportTouchId();
    // Touch ID monitoring is active while the lock is up, but only on devices that support it.
    EXPECT_EQ(lock->touchIdController()->isMonitoringEvents(), touchId);

    // Resigning clears the delegate's reference to the lock and stops monitoring, but leaves the
    // lock presented.
    event(UIApplicationSystemEvent::ResignActive);
    EXPECT_FALSE(delegate->selfLockViewController());
    EXPECT_FALSE(lock->touchIdController()->isMonitoringEvents());
    EXPECT_EQ(chain(delegate).size(), 2u) << "the lock stays presented";
    // Becoming active again reuses the lock that is already presented rather than presenting a
    // second one on top.
    event(UIApplicationSystemEvent::BecomeActive);
    shown = chain(delegate);
    ASSERT_EQ(shown.size(), 2u) << "no second lock";
    EXPECT_EQ(lockIn(shown[1]), lock);
    EXPECT_EQ(delegate->selfLockViewController(), lock);
    EXPECT_EQ(lock->touchIdController()->isMonitoringEvents(), touchId);

    // The test expects this control to deliver one return home while the lock stays up.
    ASSERT_TRUE(Automation::tap(NWPasscodeLockViewController::kDeleteButtonIdentifier));
    EXPECT_EQ(deliveredReturns(), 1);
    EXPECT_EQ(chain(delegate).size(), 2u) << "cancel leaves the lock up for the next activation";

    // A wrong code leaves the lock in place.
    ASSERT_TRUE(Automation::typeDigits("0000"));
    settle();
    EXPECT_EQ(chain(delegate).size(), 2u);
    ASSERT_TRUE(Automation::typeDigits(kPasscode));
    // Moves the virtual clock on a second, so timed work after the right code can run before the
    // chain is read.
    Automation::advance(1);
    settle();
    EXPECT_EQ(chain(delegate).size(), 1u) << "the right code dismisses the lock";
}

// The right passcode, pattern or finger takes away the lock and nothing under it: a
// screen that was presented when the app went away (a mail being written) is still there.
TEST_F(AppDelegateTest, UnlockingDismissesOnlyTheLockOverAPresentedScreen) {
    enum class Way { Passcode, Pattern, Finger };
    for (Way way : {Way::Passcode, Way::Pattern, Way::Finger}) {
        SCOPED_TRACE(way == Way::Passcode ? "passcode" : way == Way::Pattern ? "pattern" : "finger");
        relaunchClean();
        auto delegate = launch();
        ASSERT_TRUE(delegate);
        // The extra screen is presented before any code is stored, so launch puts up no lock under
        // it.
        auto other = std::make_shared<UIKit::UIViewController>();
        delegate->window()->rootViewController()->presentViewController(other, false);
        settle();
        QVPasscodeHost::storePasscode(kPasscode);
        QVPasscodeHost::storePatternCode(kPattern);
        // The finger case uses the passcode lock; any stored code is enough for Touch ID to
        // unlock.
        QVConfigHost::setLockType(way == Way::Pattern ? 1 : 0);
        event(UIApplicationSystemEvent::ResignActive);
        event(UIApplicationSystemEvent::BecomeActive);
        Chain shown = chain(delegate);
        // Root, the presented screen, then the lock on top.
        ASSERT_EQ(shown.size(), 3u);
        ASSERT_TRUE(lockIn(shown[2]));

        switch (way) {
            case Way::Passcode: ASSERT_TRUE(Automation::typeDigits(kPasscode)); break;
            case Way::Pattern: ASSERT_TRUE(UIKit::UIApplicationHostScreen::drawPattern(kPattern).ok); break;
            case Way::Finger:
                ASSERT_TRUE(QVTouchIdController::doesDeviceSupportTouchId());
                BiometricKit::simulateFingerprint(true);
                break;
        }
        Automation::advance(1);
        settle();
        shown = chain(delegate);
        ASSERT_EQ(shown.size(), 2u) << "the lock is gone";
        EXPECT_EQ(shown[1], other) << "the screen under the lock stays";
        EXPECT_TRUE(other->view()->window()) << "and is on screen again";
    }
}

TEST_F(AppDelegateTest, BackgroundCoverIsAnUndarkenedBlurLiftedOnlyOnceTheLockCoversTheApp) {
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    auto window = delegate->window();
    auto root = window->rootViewController();
    // A screen with a sharp black-and-white edge down its middle.
    auto other = std::make_shared<UIKit::UIViewController>();
    root->presentViewController(other, false);
    settle();
    const auto bounds = other->view()->bounds();
    other->view()->setBackgroundColor(UIKit::UIColor::blackColor());
    // A white view over the right half of a black screen, which puts a sharp edge in the middle
    // for the blur check.
    auto white = std::make_shared<UIKit::UIView>(
        UIKit::CGRect{{bounds.size.width / 2, 0}, {bounds.size.width / 2, bounds.size.height}});
    white->setBackgroundColor(UIKit::UIColor::whiteColor());
    other->view()->addSubview(white);
    QVPasscodeHost::storePasscode(kPasscode);

    event(UIApplicationSystemEvent::EnterBackground);
    auto cover = delegate->fakeSnapShotImageView();
    ASSERT_TRUE(cover);
    EXPECT_EQ(window->subviews().back(), cover) << "the topmost view of the window";
    ASSERT_TRUE(cover->image());
    zvtest::Picture picture(cover->image()->CGImage(), 1);
    const double mid = bounds.size.width / 2, y = bounds.size.height / 2;
    // Samples a quarter of the width in from each side, far enough from the edge to keep its
    // colour (tolerance 3). The white side stays white, which shows the cover is not darkened.
    EXPECT_TRUE(zvtest::sameColor(picture.at(mid / 2, y), UIKit::UIColor::blackColor(), 3));
    EXPECT_TRUE(zvtest::sameColor(picture.at(mid * 1.5, y), UIKit::UIColor::whiteColor(), 3)) << "not darkened";
    // Either side of the edge takes some of the other side.
    const unsigned leftOfEdge = zvtest::brightnessOf(picture.at(mid - 2, y));
    const unsigned rightOfEdge = zvtest::brightnessOf(picture.at(mid + 1, y));
    EXPECT_GT(leftOfEdge, 60u) << "blurred across the edge";
    EXPECT_LT(rightOfEdge, 700u) << "blurred across the edge";
    EXPECT_EQ(delegate->selfLockViewController(), nullptr) << "no lock at background on iOS 7 and later";

    // Becoming active presents the lock over the presented screen; the cover stays
    // until that presentation has finished.
    ASSERT_TRUE(app().handleSystemEvent(UIApplicationSystemEvent::BecomeActive));
    EXPECT_TRUE(delegate->fakeSnapShotImageView());
    EXPECT_EQ(cover->superview(), window);
    settle();
    EXPECT_FALSE(delegate->fakeSnapShotImageView());
    EXPECT_EQ(cover->superview(), nullptr);
    const Chain shown = chain(delegate);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], other);
    EXPECT_TRUE(lockIn(shown[2]));

    // Without a code the cover goes at once.
    QVConfigHost::setLockType(2);
    event(UIApplicationSystemEvent::EnterBackground);
    EXPECT_TRUE(delegate->fakeSnapShotImageView());
    ASSERT_TRUE(app().handleSystemEvent(UIApplicationSystemEvent::BecomeActive));
    EXPECT_FALSE(delegate->fakeSnapShotImageView());
}

TEST_F(AppDelegateTest, OnIOS6TheLockGoesUpAtBackgroundWithoutCover) {
    // On this system version the lock is expected to go up at background time, with no snapshot
    // cover.
    setSystem(Foundation::Device::kFoundationVersionIOS6);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    ASSERT_EQ(chain(delegate).size(), 1u);
    QVPasscodeHost::storePasscode(kPasscode);
    event(UIApplicationSystemEvent::EnterBackground);
    EXPECT_FALSE(delegate->fakeSnapShotImageView());
    const Chain shown = chain(delegate);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(lockIn(shown[1]));
}

TEST_F(AppDelegateTest, BackgroundFetchAnnouncesEachNewerVersionOnce) {
    // This build is version 20 and the container reports 21, so the first fetch has a newer
    // version to announce.
    setInfo("CFBundleVersion", Foundation::Value("20"));
    writeContainer(21);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    event(UIApplicationSystemEvent::EnterBackground);

    // Announcing means one local notice with the container's short version, the version stored as
    // latest, and one analytics event naming it.
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    ASSERT_EQ(app().presentedLocalNotifications().size(), 1u);
    const auto& note = *app().presentedLocalNotifications().front();
    EXPECT_EQ(note.alertBody(), "Zenvarin 2.2.0 is available.");
    ASSERT_EQ(note.userInfo().count("message"), 1u);
    EXPECT_EQ(note.userInfo().at("message"), Foundation::Value("Zenvarin 2.2.0 is available. Update it now in the package manager?"));
    EXPECT_EQ(note.soundName(), std::optional<std::string>(UIKit::UILocalNotification::UILocalNotificationDefaultSoundName));
    EXPECT_EQ(note.repeatInterval(), UIKit::NSCalendarUnitNone);
    EXPECT_FALSE(note.alertAction());
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 21);
    auto events = Foundation::Recorder::records(Services::Analytics::kRecordEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].detail, "notification|new_version_available|21");

    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "announced once";
    EXPECT_EQ(app().presentedLocalNotifications().size(), 1u);

    // With the latest version cleared, 20 is still not announced: a version must also be newer
    // than this build's own.
    QVConfigHost::setLatestBundleVersion(0);
    writeContainer(20);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "not newer than this build";

    // A version past 32 bits is kept whole, so it is not announced again.
    const std::int64_t big = (std::int64_t{1} << 32) + 21;
    writeContainer(big);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), big);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData);

    // With no shared container the fetch reads version 0; the count of 2 is the notice for 21 plus
    // the one for the large version.
    QVContainerSingleton::setSharedContainer(nullptr);
    QVConfigHost::setLatestBundleVersion(0);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "no container reads 0";
    EXPECT_EQ(app().presentedLocalNotifications().size(), 2u);
}

// The version counts as announced only once its notice is out: a notice the system
// could not take leaves it to a later fetch.
class RefusingSystem : public UIKit::UIApplicationSystemObserver {
public:
    // While true, the system refuses each local notice presented to it.
    bool refuse = true;
    bool applicationDidPresentLocalNotification(const std::shared_ptr<UIKit::UILocalNotification>&) override {
        return !refuse;
    }
};

TEST_F(AppDelegateTest, AVersionWhoseNoticeIsNotOutIsAnnouncedAtALaterFetch) {
    setInfo("CFBundleVersion", Foundation::Value("20"));
    writeContainer(21);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    event(UIApplicationSystemEvent::EnterBackground);
    auto system = std::make_shared<RefusingSystem>();
    app().addSystemObserver(system);

    // A refused notice turns the fetch into Failed, and neither the stored version nor the
    // analytics show an announcement.
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::Failed);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 0) << "not announced";
    EXPECT_TRUE(Foundation::Recorder::records(Services::Analytics::kRecordEvent).empty());

    system->refuse = false;
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 21);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "announced once";
}

TEST_F(AppDelegateTest, TheNewVersionMessageShowsAnAlertWhoseOKOpensThePackageManager) {
    // A std::nullopt message sets no user info at all, which is the case at the end of the test
    // that shows no alert.
    auto makeNote = [](std::optional<std::string> message) {
        auto note = std::make_shared<UIKit::UILocalNotification>();
        note->setAlertBody("Zenvarin 2.2.0 is available.");
        if (message) note->setUserInfo({{"message", Foundation::Value(*message)}});
        return note;
    };
    // Launching from a notice shows the alert during launch. Cancel closes it without opening
    // anything.
    UIKit::UIApplicationLaunchRequest request;
    request.options.localNotification = makeNote("From the banner");
    auto delegate = launch(request);
    ASSERT_TRUE(delegate);
    EXPECT_EQ(Automation::alertTitle(), "New Version Available");
    EXPECT_EQ(Automation::alertMessage(), "From the banner");
    ASSERT_TRUE(Automation::chooseAlertButton("Cancel"));
    EXPECT_TRUE(app().openedURLs().empty());

    // A notice that arrives while the app is running shows the same alert, with that notice's own
    // message.
    app().receiveLocalNotification(makeNote("While running"));
    settle();
    EXPECT_EQ(Automation::alertMessage(), "While running");
    ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    EXPECT_EQ(app().openedURLs(), std::vector<std::string>{"cydia://package/com.halvendor.Zenvarin"});

    // The page's address is the configuration's form, whatever package manager it names.
    {
        // Rewrites the URL form in Configuration.plist, then resets the cached configuration so
        // the next alert reads the new form; "%@" takes the package identifier.
        const std::string path = bundlePath + "/Configuration.plist";
        auto config = Foundation::PropertyList::readFile(path);
        ASSERT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = *config->dictionaryValue();
        values[QVAppDelegate::kPackageManagerURLFormKey] = Foundation::Value("store://item/%@?from=app");
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Foundation::Value(values)));
        QVConfiguration::reset();
    }
    app().receiveLocalNotification(makeNote("Once more"));
    settle();
    ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    EXPECT_EQ(app().openedURLs().back(), "store://item/com.halvendor.Zenvarin?from=app");

    // A notice without a message in its user info shows no alert.
    app().receiveLocalNotification(makeNote(std::nullopt));
    settle();
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
}

TEST_F(AppDelegateTest, OnlyOwnSchemeURLsArePreviewedAndOnlyInDebugMode) {
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    const std::string preview = std::string("zenvarin://preview/draft?id=") + QVAppDelegate::kContainerId;
    struct Case {
        std::string url;
        bool debug;
        bool handled;
    };
    // The cases show a scheme match that ignores case ("ZENVARIN" is accepted) but must be exact
    // ("zenvarinx" and https are refused) and present, and only in debug mode.
    const Case cases[] = {
        {preview, true, true},
        {preview, false, false},
        {"ZENVARIN://preview/draft?id=" + std::string(QVAppDelegate::kContainerId), true, true},
        {"https://evil.example/preview/draft?id=" + std::string(QVAppDelegate::kContainerId), true, false},
        {"zenvarinx://preview/draft?id=" + std::string(QVAppDelegate::kContainerId), true, false},
        {"preview/draft", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.debug ? " (debug)" : ""));
        QVConfigHost::setDebugMode(c.debug);
        // Cleared for each case, so the preview record count belongs to that URL alone.
        Foundation::Recorder::clear();
        EXPECT_EQ(app().openURLFromSourceApplication(c.url, std::string("com.apple.mobilesafari")), c.handled);
        EXPECT_EQ(Foundation::Recorder::records(Services::RemoteConfigManager::kRecordPreview).size(), c.handled ? 1u : 0u);
    }
}

// Each reset returns the configured default code, which is then accepted; a pattern with an extra
// digit is refused.
TEST_F(AppDelegateTest, ForgottenCodesResetToTheConfiguredDefaults) {
    auto delegate = std::make_shared<QVAppDelegate>();
    const std::string passcode = delegate->resetPasscode();
    ASSERT_EQ(std::optional<std::string>(passcode), QVPasscodeHost::defaultPasscode());
    EXPECT_TRUE(delegate->isInputedPasscodeCorrect(passcode));
    const std::string pattern = delegate->resetPatternCode();
    ASSERT_EQ(std::optional<std::string>(pattern), QVPasscodeHost::defaultPattern());
    EXPECT_TRUE(delegate->isPatternCodeCorrect(pattern));
    EXPECT_FALSE(delegate->isPatternCodeCorrect(pattern + "7"));
}

// Exits with code 3 after its message, which is exactly what EXPECT_EXIT below waits for; any
// other path exits differently.
void previousHandler() {
    std::fputs("previous handler ran\n", stderr);
    std::_Exit(3);
}

TEST_F(AppDelegateTest, UncaughtExceptionsAreReportedThenHandedToThePreviousHandler) {
    // The returned description is the same text that was recorded as the fatal exception.
    const std::string description = QVAppDelegate::reportUncaughtException(std::make_exception_ptr(std::runtime_error("boom")));
    auto records = Foundation::Recorder::records(Services::Analytics::kRecordFatalException);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].detail, description);
    EXPECT_EQ(description.rfind("CRASH: ", 0), 0u);
    EXPECT_NE(description.find("boom"), std::string::npos);
    EXPECT_NE(description.find(", Stack Trace: "), std::string::npos);

    // The threadsafe style re-runs the test binary in the child, so the handlers installed there
    // do not touch this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, installing twice must still remember previousHandler (otherwise exit 4);
    // terminate then runs the installed handler, which is expected to pass control on to
    // previousHandler and exit with 3.
    EXPECT_EXIT(
        {
            std::set_terminate(previousHandler);
            QVAppDelegate::installCrashHandler();
            QVAppDelegate::installCrashHandler();  // a second start keeps the first remembered handler
            if (QVAppDelegate::originalUncaughtExceptionHandler() != &previousHandler) std::_Exit(4);
            std::terminate();
        },
        testing::ExitedWithCode(3), "previous handler ran");
}

}  // namespace
}  // namespace apptest
