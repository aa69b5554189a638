// The app's delegate driven as the system drives it: launched from its main
// storyboard, made active, sent to the background, woken for fetches, handed
// notifications and URLs, on a virtual clock.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "App/AppTestSupport.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/RemoteConfigStore.h"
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

constexpr const char* kPasscode = "1357";
constexpr const char* kPattern = "01258";

class AppDelegateTest : public AppTest {
protected:
    static UIKit::UIApplication& app() { return UIKit::UIApplication::sharedApplication(); }
    static Chain chain(const std::shared_ptr<QVAppDelegate>& delegate) {
        return UIKit::UIViewController::presentationChain(delegate->window()->rootViewController());
    }
    // The lock screen of a presented lock navigation controller, or null.
    static std::shared_ptr<NWLockViewController> lockIn(const std::shared_ptr<UIKit::UIViewController>& controller) {
        auto nav = std::dynamic_pointer_cast<NWLockNavController>(controller);
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<NWLockViewController>(nav->viewControllers().front());
    }
    static void relaunchClean() {
        app().reset();
        Foundation::RunLoop::main().drain();
        QVConfigHost::resetPreferences();
        QVConfigHost::registerDefaults();
    }
    static void writeContainer(std::int64_t latest, const std::string& shortVersion = "2.2.0") {
        ASSERT_TRUE(Services::RemoteConfigStore::setInteger(QVAppDelegate::kContainerId,
                                                            QVAppDelegate::kContainerLatestBundleVersion, latest));
        ASSERT_TRUE(Services::RemoteConfigStore::setString(QVAppDelegate::kContainerId,
                                                           QVAppDelegate::kContainerLatestShortVersion, shortVersion));
    }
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
        Services::PushClient::sharedInstance().reset();
        app().setApplicationIconBadgeNumber(5);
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
            EXPECT_EQ(lock->touchIdEnabled(), QVTouchIdController::doesDeviceSupportTouchId());
            if (c.expected == Kind::Passcode) {
                auto passcode = std::dynamic_pointer_cast<NWPasscodeLockViewController>(lock);
                ASSERT_TRUE(passcode);
                EXPECT_EQ(passcode->analyticsScreenName(), "QVSelfLaunchPasscodeLockViewController");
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
    EXPECT_EQ(lock->touchIdController()->isMonitoringEvents(), touchId);

    event(UIApplicationSystemEvent::ResignActive);
    EXPECT_FALSE(delegate->selfLockViewController());
    EXPECT_FALSE(lock->touchIdController()->isMonitoringEvents());
    EXPECT_EQ(chain(delegate).size(), 2u) << "the lock stays presented";
    event(UIApplicationSystemEvent::BecomeActive);
    shown = chain(delegate);
    ASSERT_EQ(shown.size(), 2u) << "no second lock";
    EXPECT_EQ(lockIn(shown[1]), lock);
    EXPECT_EQ(delegate->selfLockViewController(), lock);
    EXPECT_EQ(lock->touchIdController()->isMonitoringEvents(), touchId);

    ASSERT_TRUE(Automation::tap(NWPasscodeLockViewController::kDeleteButtonIdentifier));
    EXPECT_EQ(deliveredReturns(), 1);
    EXPECT_EQ(chain(delegate).size(), 2u) << "cancel leaves the lock up for the next activation";

    ASSERT_TRUE(Automation::typeDigits("0000"));
    settle();
    EXPECT_EQ(chain(delegate).size(), 2u);
    ASSERT_TRUE(Automation::typeDigits(kPasscode));
    Automation::advance(1);
    settle();
    EXPECT_EQ(chain(delegate).size(), 1u) << "the right code dismisses the lock";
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
    setInfo("CFBundleVersion", Foundation::Value("20"));
    writeContainer(21);
    auto delegate = launch();
    ASSERT_TRUE(delegate);
    event(UIApplicationSystemEvent::EnterBackground);

    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    ASSERT_EQ(app().presentedLocalNotifications().size(), 1u);
    const auto& note = *app().presentedLocalNotifications().front();
    EXPECT_EQ(note.alertBody(), "Zenvarin 2.2.0 is available.");
    ASSERT_EQ(note.userInfo().count("message"), 1u);
    EXPECT_EQ(note.userInfo().at("message"), Foundation::Value("Zenvarin 2.2.0 is available. Update it now in Cydia?"));
    EXPECT_EQ(note.soundName(), std::optional<std::string>(UIKit::UILocalNotification::UILocalNotificationDefaultSoundName));
    EXPECT_EQ(note.repeatInterval(), UIKit::NSCalendarUnitNone);
    EXPECT_FALSE(note.alertAction());
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 21);
    auto events = Foundation::Recorder::records(Services::Analytics::kRecordEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].detail, "notification|new_version_available|21");

    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "announced once";
    EXPECT_EQ(app().presentedLocalNotifications().size(), 1u);

    QVConfigHost::setLatestBundleVersion(0);
    writeContainer(20);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "not newer than this build";

    // A version past 32 bits is kept whole, so it is not announced again.
    const std::int64_t big = (std::int64_t{1} << 32) + 21;
    writeContainer(big);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), big);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData);

    QVContainerSingleton::setSharedContainer(nullptr);
    QVConfigHost::setLatestBundleVersion(0);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "no container reads 0";
    EXPECT_EQ(app().presentedLocalNotifications().size(), 2u);
}

// The version counts as announced only once its notice is out: a notice the system
// could not take leaves it to a later fetch.
class RefusingSystem : public UIKit::UIApplicationSystemObserver {
public:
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

    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::Failed);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 0) << "not announced";
    EXPECT_TRUE(Foundation::Recorder::records(Services::Analytics::kRecordEvent).empty());

    system->refuse = false;
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NewData);
    EXPECT_EQ(QVConfigHost::latestBundleVersion(), 21);
    EXPECT_EQ(fetch(), UIKit::UIBackgroundFetchResult::NoData) << "announced once";
}

TEST_F(AppDelegateTest, TheNewVersionMessageShowsAnAlertWhoseOKOpensThePackageManager) {
    auto makeNote = [](std::optional<std::string> message) {
        auto note = std::make_shared<UIKit::UILocalNotification>();
        note->setAlertBody("Zenvarin 2.2.0 is available.");
        if (message) note->setUserInfo({{"message", Foundation::Value(*message)}});
        return note;
    };
    UIKit::UIApplicationLaunchRequest request;
    request.options.localNotification = makeNote("From the banner");
    auto delegate = launch(request);
    ASSERT_TRUE(delegate);
    EXPECT_EQ(Automation::alertTitle(), "New Version Available");
    EXPECT_EQ(Automation::alertMessage(), "From the banner");
    ASSERT_TRUE(Automation::chooseAlertButton("Cancel"));
    EXPECT_TRUE(app().openedURLs().empty());

    app().receiveLocalNotification(makeNote("While running"));
    settle();
    EXPECT_EQ(Automation::alertMessage(), "While running");
    ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    EXPECT_EQ(app().openedURLs(), std::vector<std::string>{"cydia://package/com.halvendor.Zenvarin"});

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
        Foundation::Recorder::clear();
        EXPECT_EQ(app().openURLFromSourceApplication(c.url, std::string("com.apple.mobilesafari")), c.handled);
        EXPECT_EQ(Foundation::Recorder::records(Services::RemoteConfigManager::kRecordPreview).size(), c.handled ? 1u : 0u);
    }
}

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

void previousHandler() {
    std::fputs("previous handler ran\n", stderr);
    std::_Exit(3);
}

TEST_F(AppDelegateTest, UncaughtExceptionsAreReportedThenHandedToThePreviousHandler) {
    const std::string description = QVAppDelegate::reportUncaughtException(std::make_exception_ptr(std::runtime_error("boom")));
    auto records = Foundation::Recorder::records(Services::Analytics::kRecordFatalException);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].detail, description);
    EXPECT_EQ(description.rfind("CRASH: ", 0), 0u);
    EXPECT_NE(description.find("boom"), std::string::npos);
    EXPECT_NE(description.find(", Stack Trace: "), std::string::npos);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
