// The agent's lock decision and the state it reads: the one-time exception, the
// skip-next-activation flag, the switcher-picture test, the delay-lock period, safe
// Wi-Fi and the lock-status icon.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"
#include "support/TestSupport.h"

namespace {

using Foundation::RunLoop;
using Substrate::StatusBarItemService;
using SystemConfiguration::Reachability;

// A locked app, used as the app under test in most rows.
const std::string kAppA = "com.example.mail";
// The second locked app, used for exceptions naming another app.
const std::string kAppB = "com.example.photos";
// Not in the locked set, so it is never locked.
const std::string kAppUnlocked = "com.example.notes";
// Put into the locked set in SetUp, to show the settings app is still never locked.
const std::string kOwnApp = QVTController::kSettingsAppBundleId;

// Each test starts with fresh controller and status-bar singletons, a clean item service, and a
// config host with locking on and A, B and the own app locked. The shared controller reads that
// host.
class TweakDecisionTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        // An empty class name is the value StatusBarTable uses for the row where the item class is
        // present.
        QVTStatusBarItemController::setItemClassNameForTesting({});
        StatusBarItemService::setUp();
        StatusBarItemService::reset();

        host = std::make_shared<QVTConfigHost>();
        setBool(QVSettings::kLockStatus, true);
        host->setLockedAppsForTesting(std::vector<std::string>{kAppA, kAppB, kOwnApp});
        controller = QVTController::sharedInstance();
        controller->updateConfig(host);
    }

    void TearDown() override {
        // The fixture's reference is dropped before the shared instance is reset.
        controller.reset();
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        QVTStatusBarItemController::setItemClassNameForTesting({});
        StatusBarItemService::reset();
        zvtest::DeviceRootTest::TearDown();
    }

    // Stores a setting as the settings app does, and lets the agent re-read.
    void setBool(const char* key, bool value) {
        Foundation::UserDefaults(QVSettings::kDomain).setBool(key, value);
        host->loadPreferences();
    }
    void setInteger(const char* key, long long value) {
        Foundation::UserDefaults(QVSettings::kDomain).setInteger(key, value);
        host->loadPreferences();
    }
    void setSafeList(const std::vector<std::string>& names) {
        Foundation::UserDefaults(QVSettings::kDomain).setObject(QVSettings::kSafeWifiList,
                                                                 Foundation::stringArrayValue(names));
        host->loadPreferences();
    }

    // plain, forReason and hide pass this fixture's host to the static decision calls.
    bool plain(const std::string& id) { return QVTController::needToLockWithConfigHost(id, host); }
    bool forReason(const std::string& id, QVTLaunchReason reason) {
        return QVTController::needToLockWithConfigHostForReason(id, host, reason);
    }
    bool hide(const std::string& id) { return QVTController::needToHideSnapshotForWithConfigHost(id, host); }

    // The single status-bar item as "IMAGE" when visible, "hidden" when present but
    // invisible, "none" when no item exists.
    static std::string statusBar() {
        auto items = StatusBarItemService::items();
        if (items.empty()) return "none";
        EXPECT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].identifier, QVTStatusBarItemController::kItemIdentifier);
        EXPECT_EQ(items[0].alignment, QVTStatusBarItemController::kItemAlignment);
        return items[0].visible ? items[0].imageName : "hidden";
    }

    std::shared_ptr<QVTConfigHost> host;
    std::shared_ptr<QVTController> controller;
};

// ---- The decision table ---------------------------------------------------------------

enum class Exception { None, Same, Other };
// HideSnapshotOn asks the switcher-picture question, with kHideSnapshot set for the whole table.
enum class Entry { Plain, IconTap, AppSwitcher, ActivatedNoFlag, HideSnapshotOn };

// exception names whose launch is excepted, if anyone's. expectSpent tells whether the decision
// cleared the pending exception.
struct DecisionCase {
    const char* name;
    bool lockStatus;
    std::string app;
    Exception exception;
    bool safeWifi;
    bool delay;
    bool expectLock;
    bool expectSpent;
};

// Each of the 17 cases runs under each of the 5 entries, 85 rows in all, with the same
// expectations. For example, "locked app, exception for another" runs A with B excepted: A locks,
// and B's exception is spent because A reached the exception test.
TEST_F(TweakDecisionTest, DecisionTableGivesAnswerAndSpendsExceptionOnlyPastTheLockedTests) {
    const std::vector<DecisionCase> cases = {
        // Tests 1 to 3 answer before the exception is looked at: it stays pending.
        {"locking off", false, kAppA, Exception::None, false, false, false, false},
        {"locking off, exception for it", false, kAppA, Exception::Same, false, false, false, false},
        {"locking off, exception for another", false, kAppA, Exception::Other, false, false, false, false},
        {"own app although in the locked set", true, kOwnApp, Exception::Other, false, false, false, false},
        {"own app, exception for it", true, kOwnApp, Exception::Same, false, false, false, false},
        {"app not locked", true, kAppUnlocked, Exception::Other, false, false, false, false},
        {"app not locked, exception for it", true, kAppUnlocked, Exception::Same, false, false, false, false},
        // A locked app while locking is on reaches the exception test and spends it.
        {"locked app", true, kAppA, Exception::None, false, false, true, false},
        {"locked app, exception for it", true, kAppA, Exception::Same, false, false, false, true},
        {"locked app, exception for another", true, kAppA, Exception::Other, false, false, true, true},
        {"safe Wi-Fi", true, kAppA, Exception::None, true, false, false, false},
        {"safe Wi-Fi, exception for it", true, kAppA, Exception::Same, true, false, false, true},
        {"safe Wi-Fi, exception for another", true, kAppA, Exception::Other, true, false, false, true},
        {"delay period", true, kAppA, Exception::None, false, true, false, false},
        {"delay period, exception for it", true, kAppA, Exception::Same, false, true, false, true},
        {"delay period, exception for another", true, kAppA, Exception::Other, false, true, false, true},
        {"safe Wi-Fi and delay period", true, kAppA, Exception::Other, true, true, false, true},
    };
    const std::vector<std::pair<const char*, Entry>> entries = {
        {"plain", Entry::Plain},
        {"icon tap", Entry::IconTap},
        {"app switcher", Entry::AppSwitcher},
        {"activation without the flag", Entry::ActivatedNoFlag},
        {"switcher picture, HideSnapshot on", Entry::HideSnapshotOn},
    };

    // With kHideSnapshot on, the switcher-picture entry reaches the same tests as a launch.
    setBool(QVSettings::kHideSnapshot, true);
    for (const auto& [entryName, entry] : entries) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(entryName) + ": " + c.name);
            setBool(QVSettings::kLockStatus, c.lockStatus);
            controller->setInSafeWifi(c.safeWifi);
            controller->setInDelayLockPeriod(c.delay);
            // Clearing the flag makes the activation entry take the normal route, not the flag's
            // shortcut.
            QVTController::setSkipNextActivatedLock(false);
            std::optional<std::string> exception;
            if (c.exception == Exception::Same) exception = c.app;
            // "Another" app is B, or A when the row's app is B.
            if (c.exception == Exception::Other) exception = (c.app == kAppB ? kAppA : kAppB);
            if (exception) controller->skipLockingForNextAppLaunchingWithBundleId(*exception);

            bool answer = false;
            switch (entry) {
                case Entry::Plain: answer = plain(c.app); break;
                case Entry::IconTap: answer = forReason(c.app, QVTLaunchReasonIconTap); break;
                case Entry::AppSwitcher: answer = forReason(c.app, QVTLaunchReasonAppSwitcher); break;
                case Entry::ActivatedNoFlag: answer = forReason(c.app, QVTLaunchReasonActivated); break;
                case Entry::HideSnapshotOn: answer = hide(c.app); break;
            }
            EXPECT_EQ(answer, c.expectLock);
            // A spent exception is cleared to nullopt. Otherwise the exception set in this row, or
            // none, must still be pending.
            EXPECT_EQ(QVTController::skipLockingBundleId(), c.expectSpent ? std::nullopt : exception);

            controller->resetDelayLock();
            controller->setInSafeWifi(false);
            // resetForTesting clears the static state, so the shared instance is fetched again and
            // given the host again.
            QVTController::resetForTesting();  // drops a pending exception between rows
            controller = QVTController::sharedInstance();
            controller->updateConfig(host);
        }
    }
}

TEST_F(TweakDecisionTest, ExceptionForOneAppIsSpentByAnotherAppsLaunch) {
    // The exception names A, but B's launch reaches the exception test first. B locks, the
    // exception is cleared, and A's next launch locks too.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    EXPECT_TRUE(forReason(kAppB, QVTLaunchReasonIconTap));
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonIconTap));  // gone: A is locked again
}

TEST_F(TweakDecisionTest, ExceptionLetsItsAppThroughExactlyOnce) {
    // The first launch of A passes and spends the exception, so the second locks.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    EXPECT_FALSE(forReason(kAppA, QVTLaunchReasonIconTap));
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonIconTap));
}

TEST_F(TweakDecisionTest, SecondOpenAppReplacesTheFirst) {
    // The second call replaces the first. A locks and spends B's pending exception. Set again in
    // the same order, B gets through.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppB);
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppB);
    EXPECT_TRUE(plain(kAppA));
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppB);
    EXPECT_FALSE(plain(kAppB));
}

TEST_F(TweakDecisionTest, ExceptionComparesIdentifiersExactly) {
    // Identifiers are compared exactly, so an upper-case id does not match A. A locks, and the
    // exception is spent all the same.
    controller->skipLockingForNextAppLaunchingWithBundleId("COM.EXAMPLE.MAIL");
    EXPECT_TRUE(plain(kAppA));
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
}

// ---- The exception lapses -------------------------------------------------------------

const std::vector<std::pair<const char*, QVTLaunchReason>> kLaunchRoads = {
    {"icon tap", QVTLaunchReasonIconTap},
    {"app switcher", QVTLaunchReasonAppSwitcher},
    {"activation", QVTLaunchReasonActivated},
};

TEST_F(TweakDecisionTest, ExceptionSpentWithinItsLifetimeLetsTheAppThroughOnce) {
    // At 0.1 s before the lifetime ends, the exception is still pending for every launch reason.
    // It lets A through once, and spending it also removes its lapse timer.
    for (const auto& [road, reason] : kLaunchRoads) {
        SCOPED_TRACE(road);
        controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
        RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime - 0.1);
        EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);
        EXPECT_FALSE(forReason(kAppA, reason));
        EXPECT_TRUE(forReason(kAppA, reason));
        EXPECT_EQ(RunLoop::main().pendingTimerCount(), 0u);  // a spent exception leaves no lapse behind
    }
}

TEST_F(TweakDecisionTest, ExceptionNoLaunchSpentLapsesAndTheNextLaunchLocks) {
    for (const auto& [road, reason] : kLaunchRoads) {
        SCOPED_TRACE(road);
        zvtest::LogCapture log;
        controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
        // At exactly the lifetime the lapse timer fires. It clears the exception and logs a line
        // naming the app, so the next launch locks.
        RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime);
        EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
        EXPECT_TRUE(log.containsAll({kAppA, "locks again"}));
        EXPECT_TRUE(forReason(kAppA, reason));
    }
}

TEST_F(TweakDecisionTest, ExceptionLapsesByTheClockEvenBeforeItsTimerRuns) {
    // The clock moves on while the run loop has not had a turn: the decision itself
    // sees that the time is up.
    zvtest::LogCapture log;
    // clock->advance moves time without running any timer. The decision itself finds the exception
    // expired, logs once and cancels the timer, so a later drain adds no line.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    clock->advance(QVTController::kSkipLockingLifetime + 1);
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonActivated));
    EXPECT_TRUE(log.containsAll({kAppA, "locks again"}));
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 0u);
    RunLoop::main().drain();  // the cancelled timer does not log a second time
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(TweakDecisionTest, SecondOpenAppRenewsTheLifetime) {
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    // Renewing at lifetime − 1 restarts the count. After another lifetime − 1, time has passed the
    // first exception's end but the renewed one is still pending.
    RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime - 1);
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime - 1);  // past the first one's end
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);
    EXPECT_FALSE(forReason(kAppA, QVTLaunchReasonIconTap));

    // Renewed for another app: the new one lapses on its own time.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime - 1);
    // The exception passes to B with a fresh lifetime. A full lifetime later it has lapsed, and B
    // locks.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppB);
    RunLoop::main().advanceBy(QVTController::kSkipLockingLifetime);
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
    EXPECT_TRUE(forReason(kAppB, QVTLaunchReasonIconTap));
}

TEST_F(TweakDecisionTest, NoLockedAppsListLocksNothing) {
    // With no locked-apps list, nothing locks. The decision stops before the exception test, so
    // A's exception stays pending.
    host->setLockedAppsForTesting(std::nullopt);
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    EXPECT_FALSE(plain(kAppA));
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);
}

TEST_F(TweakDecisionTest, NoSettingsReaderLocksNothing) {
    // Without a host, both questions answer false.
    EXPECT_FALSE(QVTController::needToLockWithConfigHost(kAppA, nullptr));
    EXPECT_FALSE(QVTController::needToHideSnapshotForWithConfigHost(kAppA, nullptr));
}

// ---- The skip-next-activation flag ----------------------------------------------------

TEST_F(TweakDecisionTest, ActivationFlagIsSpentByTheNextActivationOfAnyAppOnly) {
    // The flag is set here as an unlock at an icon tap would leave it, while an exception for A is
    // pending.
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    QVTController::setSkipNextActivatedLock(true);  // as an unlock at an icon tap leaves it

    // Icon taps, the switcher and switcher pictures do not spend it.
    setBool(QVSettings::kHideSnapshot, false);
    // With kHideSnapshot off, the picture question answers false and leaves the flag set.
    EXPECT_FALSE(hide(kAppB));
    EXPECT_TRUE(QVTController::skipNextActivatedLock());

    // The activation of another app spends it, without reaching the exception test.
    EXPECT_FALSE(forReason(kAppB, QVTLaunchReasonActivated));
    EXPECT_FALSE(QVTController::skipNextActivatedLock());
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);

    // The next activation is a normal decision.
    EXPECT_TRUE(forReason(kAppB, QVTLaunchReasonActivated));
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
}

TEST_F(TweakDecisionTest, ActivationFlagSurvivesLaunchDecisions) {
    // Icon taps, the switcher, no reason and the plain call all lock and keep the flag. Only the
    // first activation uses it up; the next one locks.
    QVTController::setSkipNextActivatedLock(true);
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonIconTap));
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonAppSwitcher));
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonNone));
    EXPECT_TRUE(plain(kAppA));
    EXPECT_TRUE(QVTController::skipNextActivatedLock());
    EXPECT_FALSE(forReason(kAppA, QVTLaunchReasonActivated));
    EXPECT_TRUE(forReason(kAppA, QVTLaunchReasonActivated));
}

TEST_F(TweakDecisionTest, ActivationFlagIsSpentEvenWhenLockingIsOffOrTheAppUnlocked) {
    // The activation clears the flag even when the answer would be false anyway, for an unlocked
    // app or with locking off.
    QVTController::setSkipNextActivatedLock(true);
    EXPECT_FALSE(forReason(kAppUnlocked, QVTLaunchReasonActivated));
    EXPECT_FALSE(QVTController::skipNextActivatedLock());

    QVTController::setSkipNextActivatedLock(true);
    setBool(QVSettings::kLockStatus, false);
    EXPECT_FALSE(forReason(kAppA, QVTLaunchReasonActivated));
    EXPECT_FALSE(QVTController::skipNextActivatedLock());
}

// ---- Switcher pictures ----------------------------------------------------------------

TEST_F(TweakDecisionTest, SwitcherPictureReachesTheExceptionOnlyWithHideSnapshotOn) {
    // With kHideSnapshot off, pictures are never hidden and the exception is left alone. Turned
    // on, the picture question reaches the exception test the way a launch does.
    setBool(QVSettings::kHideSnapshot, false);
    controller->skipLockingForNextAppLaunchingWithBundleId(kAppA);
    EXPECT_FALSE(hide(kAppB));
    EXPECT_FALSE(hide(kAppA));
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);

    setBool(QVSettings::kHideSnapshot, true);
    EXPECT_FALSE(hide(kAppA));  // spends the exception for A
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
    EXPECT_TRUE(hide(kAppA));
    // An unlocked app's picture is never hidden.
    EXPECT_FALSE(hide(kAppUnlocked));
}

TEST_F(TweakDecisionTest, HideSnapshotIsOnByDefault) {
    // No test writes kHideSnapshot here, so this is the value the host reads when the setting is
    // unset.
    EXPECT_TRUE(hide(kAppA));
}

// ---- Delay-lock period ----------------------------------------------------------------

TEST_F(TweakDecisionTest, DelayPeriodLastsDelayLockSecondsForEveryLockedApp) {
    // With delay lock on for 60 s, starting a period suspends locking for every locked app and
    // shows the off image. At 59.9 s the period still holds. The last 0.1 s ends it, locking
    // resumes and the on image returns.
    setBool(QVSettings::kDelayLockStatus, true);
    setInteger(QVSettings::kDelayLockSeconds, 60);
    controller->tweakDidLoad();
    ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());
    EXPECT_TRUE(controller->inDelayLockPeriod());
    EXPECT_FALSE(plain(kAppA));
    EXPECT_FALSE(plain(kAppB));
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOff);

    RunLoop::main().advanceBy(59.9);
    EXPECT_FALSE(plain(kAppB));
    RunLoop::main().advanceBy(0.1);
    EXPECT_FALSE(controller->inDelayLockPeriod());
    EXPECT_TRUE(plain(kAppA));
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
}

TEST_F(TweakDecisionTest, LaterUnlockRestartsTheFullPeriod) {
    setBool(QVSettings::kDelayLockStatus, true);
    setInteger(QVSettings::kDelayLockSeconds, 30);
    // Starting again at 20 s moves the end from 30 s to 50 s. At 49 s the period holds with one
    // timer, and at 50 s it ends.
    controller->startDelayLockPeriodIfEnabled();
    RunLoop::main().advanceBy(20);
    controller->startDelayLockPeriodIfEnabled();
    RunLoop::main().advanceBy(29);
    EXPECT_TRUE(controller->inDelayLockPeriod());
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 1u);  // the first end was cancelled
    RunLoop::main().advanceBy(1);
    EXPECT_FALSE(controller->inDelayLockPeriod());
}

TEST_F(TweakDecisionTest, NoPeriodWithDelayLockOff) {
    // With delay lock off, start returns false and schedules no end timer, even though seconds are
    // set.
    setInteger(QVSettings::kDelayLockSeconds, 30);
    EXPECT_FALSE(controller->startDelayLockPeriodIfEnabled());
    EXPECT_FALSE(controller->inDelayLockPeriod());
    EXPECT_EQ(RunLoop::main().pendingTimerCount(), 0u);
    EXPECT_TRUE(plain(kAppA));
}

TEST_F(TweakDecisionTest, ResetEndsThePeriodAtOnceAndLeavesOtherDelayedCallsAlone) {
    setBool(QVSettings::kDelayLockStatus, true);
    // A delayed call under its own token fires during the first 10 s. resetDelayLock then ends the
    // period and does not touch that call.
    controller->startDelayLockPeriodIfEnabled();  // the default 60 seconds
    bool otherFired = false;
    int lockWindowToken = 0;
    RunLoop::main().performAfterDelay(&lockWindowToken, 1.0, [&] { otherFired = true; });

    RunLoop::main().advanceBy(10);
    controller->resetDelayLock();
    EXPECT_FALSE(controller->inDelayLockPeriod());
    EXPECT_TRUE(plain(kAppA));
    EXPECT_TRUE(otherFired);

    // The cancelled end does not fire later, so a new period is not cut short by it.
    RunLoop::main().performAfterDelay(&lockWindowToken, 5.0, [&] { otherFired = false; });
    // setInDelayLockPeriod starts no end timer, so only the cancelled end could clear the period.
    // The other call at 5 s still fires, which sets otherFired back to false.
    controller->setInDelayLockPeriod(true);
    RunLoop::main().advanceBy(60);
    EXPECT_TRUE(controller->inDelayLockPeriod());
    EXPECT_FALSE(otherFired);
}

// ---- Safe Wi-Fi -----------------------------------------------------------------------

struct WifiCase {
    const char* name;
    // The setting that lets a safe network suspend locking.
    bool dislockInSafeWifi;
    bool reachable;
    std::optional<std::string> ssid;
    std::vector<std::string> safeList;
    bool expectSafe;
};

TEST_F(TweakDecisionTest, SafeWifiEvaluation) {
    // A network is safe only with the setting on, Wi-Fi reachable, a known name, and that name in
    // the list with the same case. plain(A) is always the opposite answer.
    const std::vector<WifiCase> cases = {
        {"joined a safe network", true, true, "Home", {"Office", "Home"}, true},
        {"setting off", false, true, "Home", {"Home"}, false},
        {"not reachable", true, false, "Home", {"Home"}, false},
        {"no network name", true, true, std::nullopt, {"Home"}, false},
        {"names differ in case", true, true, "home", {"Home"}, false},
        {"network not in the list", true, true, "Cafe", {"Home"}, false},
        {"empty list", true, true, "Home", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBool(QVSettings::kDislockInSafeWifi, c.dislockInSafeWifi);
        setSafeList(c.safeList);
        // The device facts are copied, changed and installed as the current facts before the
        // re-evaluation.
        auto facts = Foundation::Device::current();
        facts.wifiReachable = c.reachable;
        facts.wifiSSID = c.ssid;
        Foundation::Device::setCurrent(facts);

        controller->refreshDislockInSafeWifi();
        EXPECT_EQ(controller->inSafeWifi(), c.expectSafe);
        EXPECT_EQ(plain(kAppA), !c.expectSafe);
    }
}

TEST_F(TweakDecisionTest, JoiningAndLeavingASafeNetworkIsNoticedThroughTheMonitor) {
    // tweakDidLoad starts the monitor. A network change reaches the controller only when the main
    // run loop is drained. The lock answer and the icon both follow the safe state.
    setBool(QVSettings::kDislockInSafeWifi, true);
    setSafeList({"Home"});
    controller->tweakDidLoad();
    EXPECT_FALSE(controller->inSafeWifi());
    EXPECT_TRUE(controller->wifiReachability()->isNotifierRunning());

    Reachability::setLocalWiFi("Home", true);
    EXPECT_FALSE(controller->inSafeWifi());  // the change arrives on the main run loop
    RunLoop::main().drain();
    EXPECT_TRUE(controller->inSafeWifi());
    EXPECT_FALSE(plain(kAppA));
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOff);

    Reachability::setLocalWiFi(std::nullopt, false);
    RunLoop::main().drain();
    EXPECT_FALSE(controller->inSafeWifi());
    EXPECT_TRUE(plain(kAppA));
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
}

TEST_F(TweakDecisionTest, SafeListChangeTakesEffectAtTheNextEvaluation) {
    setBool(QVSettings::kDislockInSafeWifi, true);
    setSafeList({"Home"});
    Reachability::setLocalWiFi("Home", true);
    controller->tweakDidLoad();
    EXPECT_TRUE(controller->inSafeWifi());

    // Changing the list does not change the state on its own; only refreshDislockInSafeWifi
    // evaluates it again.
    setSafeList({"Office"});  // settings re-read; the state waits for the evaluation
    EXPECT_TRUE(controller->inSafeWifi());
    controller->refreshDislockInSafeWifi();
    EXPECT_FALSE(controller->inSafeWifi());

    setSafeList({"Office", "Home"});
    controller->refreshDislockInSafeWifi();
    EXPECT_TRUE(controller->inSafeWifi());
}

TEST_F(TweakDecisionTest, ReleasedControllerHearsNoMoreWifiChanges) {
    // Releasing the controller stops the monitor. A later change and drain must not reach the
    // released controller; SUCCEED records that the test got this far.
    setBool(QVSettings::kDislockInSafeWifi, true);
    setSafeList({"Home"});
    controller->tweakDidLoad();
    auto monitor = controller->wifiReachability();
    controller.reset();
    QVTController::resetForTesting();
    EXPECT_FALSE(monitor->isNotifierRunning());
    Reachability::setLocalWiFi("Home", true);
    RunLoop::main().drain();  // nothing is called on the released controller
    SUCCEED();
}

// ---- Status bar -----------------------------------------------------------------------

struct StatusCase {
    // lockStatus and statusBarIcon are the settings that decide whether the item is shown.
    bool lockStatus;
    bool statusBarIcon;
    // classPresent chooses whether the status-bar item class can be found.
    bool classPresent;
    bool suspended;  // safe Wi-Fi or delay period
    std::string expect;
};

TEST_F(TweakDecisionTest, StatusBarTable) {
    // An item exists only if its class is found. It is visible only with both settings on, and
    // shows the off image while locking is suspended.
    const std::string on = QVTStatusBarItemController::kImageOn;
    const std::string off = QVTStatusBarItemController::kImageOff;
    const std::vector<StatusCase> cases = {
        {true, true, true, false, on},
        {true, true, true, true, off},
        {true, false, true, false, "hidden"},
        {false, true, true, false, "hidden"},
        {false, false, true, true, "hidden"},
        {true, true, false, false, "none"},
        {true, true, false, true, "none"},
        {false, true, false, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "LockStatus " << c.lockStatus << ", StatusBarIcon " << c.statusBarIcon
                                          << ", service " << c.classPresent << ", suspended " << c.suspended);
        QVTStatusBarItemController::resetForTesting();
        StatusBarItemService::reset();
        // A name with no registered class leaves the controller without an item, so statusBar
        // reports "none".
        QVTStatusBarItemController::setItemClassNameForTesting(c.classPresent ? "" : "ZVNoSuchStatusBarItemClass");
        setBool(QVSettings::kLockStatus, c.lockStatus);
        setBool(QVSettings::kStatusBarIcon, c.statusBarIcon);
        controller->setInSafeWifi(c.suspended);  // refreshes the icon
        EXPECT_EQ(statusBar(), c.expect);
        // Ends the row unsuspended.
        controller->setInSafeWifi(false);
    }
}

TEST_F(TweakDecisionTest, FirstSafeWifiEvaluationShowsTheIconAndItemIsReused) {
    // No item exists before tweakDidLoad, and its first evaluation creates one showing the on
    // image.
    EXPECT_EQ(statusBar(), "none");
    controller->tweakDidLoad();
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
    auto item = QVTStatusBarItemController::sharedInstance()->statusBarItem();

    // Turning the icon setting off hides the item without removing it. Turning it back on shows
    // the same item object again.
    setBool(QVSettings::kStatusBarIcon, false);
    controller->refreshLockStatusBarItem();
    EXPECT_EQ(statusBar(), "hidden");
    setBool(QVSettings::kStatusBarIcon, true);
    controller->refreshLockStatusBarItem();
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
    EXPECT_EQ(QVTStatusBarItemController::sharedInstance()->statusBarItem(), item);
    // The service's status lines end up as a single line naming the item and the on image.
    EXPECT_EQ(StatusBarItemService::statusLines(),
              std::vector<std::string>{std::string("status: ") + QVTStatusBarItemController::kItemIdentifier + " " +
                                       QVTStatusBarItemController::kImageOn});
}

TEST_F(TweakDecisionTest, MissingServiceIsLookedForAgainAtTheNextCall) {
    // round gives a new class name each time this body runs in the process, so a class registered
    // by an earlier run is not found.
    static int round = 0;
    const std::string lateName = "ZVLateStatusBarItem" + std::to_string(++round);
    QVTStatusBarItemController::setItemClassNameForTesting(lateName);
    // No class is registered yet, so the refresh creates no item.
    controller->refreshLockStatusBarItem();
    EXPECT_EQ(QVTStatusBarItemController::sharedInstance()->statusBarItem(), nullptr);
    EXPECT_EQ(statusBar(), "none");

    ASSERT_NE(StatusBarItemService::setUp(lateName), nullptr);
    // The refresh looks for the class again after a failure, so the class registered just before
    // is found.
    controller->refreshLockStatusBarItem();
    EXPECT_NE(QVTStatusBarItemController::sharedInstance()->statusBarItem(), nullptr);
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
}

// ---- Touch ID flag --------------------------------------------------------------------

TEST_F(TweakDecisionTest, TouchIdEnabledNeedsDeviceSupportAndTheSetting) {
    struct Case {
        const char* platform;
        bool setting;
        bool expect;
    };
    // touchIdEnabled needs both the setting and a platform the controller accepts. The test
    // expects "iPhone7,2" to be accepted and "iPhone5,2" not to be.
    for (const Case& c : {Case{"iPhone7,2", true, true}, Case{"iPhone7,2", false, false},
                          Case{"iPhone5,2", true, false}}) {
        SCOPED_TRACE(c.platform);
        auto facts = Foundation::Device::current();
        facts.platform = c.platform;
        Foundation::Device::setCurrent(facts);
        setBool(QVSettings::kUnlockWithTouchID, c.setting);
        // updateConfig runs again so the controller reads the new device facts and setting.
        controller->updateConfig(host);
        EXPECT_EQ(controller->touchIdEnabled(), c.expect);
    }
}

TEST_F(TweakDecisionTest, FreshControllerState) {
    // A controller fresh from SetUp has no launch reason, no suspension, no exception and no flag.
    // sharedInstance returns the same object the fixture holds.
    EXPECT_EQ(controller->launchReason(), QVTLaunchReasonNone);
    EXPECT_FALSE(controller->inDelayLockPeriod());
    EXPECT_FALSE(controller->inSafeWifi());
    EXPECT_EQ(QVTController::skipLockingBundleId(), std::nullopt);
    EXPECT_FALSE(QVTController::skipNextActivatedLock());
    EXPECT_EQ(QVTController::sharedInstance(), controller);
}

}  // namespace
