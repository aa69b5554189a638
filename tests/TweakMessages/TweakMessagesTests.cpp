// The agent's message server: what each of the settings app's messages changes in the
// home-screen process, wrongly typed user info, and messages from other programs.

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/Substrate/StatusBarItemService.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "ProductCommon/QVMessageNames.h"
#include "ProductCommon/QVSettingsKeys.h"
#include "ZenvarinTweak/QVTCommunicator.h"
#include "ZenvarinTweak/QVTConfigHost.h"
#include "ZenvarinTweak/QVTController.h"
#include "ZenvarinTweak/QVTStatusBarItemController.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using AppSupport::MessagingCenter;
using Foundation::Dictionary;
using Foundation::Value;
using Substrate::StatusBarItemService;

const std::string kAppA = "com.example.mail";
const std::string kAppB = "com.example.photos";
const std::string kAppC = "com.example.maps";
// The network that Reachability reports as joined for every test.
const std::string kHomeWifi = "Home";
constexpr char kHidden[] = "hidden";
constexpr char kProcSelfExe[] = "/proc/self/exe";
// Text the agent's warnings contain when a user-info value has the wrong type.
constexpr char kWrongTypeFragment[] = "not a string";

// Resolves the running test binary's path so the centre can be told to trust messages this process
// sends. Gives an empty string when realpath fails.
std::string selfExecutable() {
    char buffer[PATH_MAX];
    return ::realpath(kProcSelfExe, buffer) ? std::string(buffer) : std::string();
}

// The home screen's UI controller as the agent finds it by name: counts Home presses.
// (Classes live as long as the process: registered once, its methods set per test.)
int gHomePresses = 0;

// Uses replaceMethod, so calling this in every SetUp re-installs the methods on a class that
// outlives each test. The press counter is reset last.
void installFakeUIController() {
    using Foundation::Args;
    using Foundation::Object;
    Foundation::Class* cls = Foundation::Class::registerClass(SpringBoardRuntime::kSBUIController);
    ASSERT_NE(cls, nullptr);
    // Created on the first call only, and returned by every sharedInstance call after that.
    static const auto instance = std::make_shared<Object>(cls);
    cls->metaClass()->replaceMethod(SpringBoardRuntime::kSharedInstance,
                                    [](Object&, const Args&) { return std::any(instance); });
    cls->replaceMethod(SpringBoardRuntime::kClickedMenuButton, [](Object&, const Args&) {
        ++gHomePresses;
        return std::any();
    });
    gHomePresses = 0;
}

// base_sink holds mutex_ while it calls sink_it_, so lines() takes the same mutex to copy the
// lines while other threads log.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    // Each message is formatted with the sink's formatter and kept whole, one entry per log call.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buffer;
        formatter_->format(msg, buffer);
        lines_.push_back(fmt::to_string(buffer));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

class TweakMessagesTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        // The mask is saved before it is changed; TearDown restores it after the default sinks.
        savedMask_ = Log::mask();
        Log::setMask(Log::kMaskDefault);
        sink_ = std::make_shared<CaptureSink>();
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));

        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        QVTStatusBarItemController::setItemClassNameForTesting({});
        StatusBarItemService::setUp();
        StatusBarItemService::reset();
        installFakeUIController();
        SystemConfiguration::Reachability::setLocalWiFi(kHomeWifi, true);

        fs::create_directories(Foundation::Paths::preferencesDirectory());
        // The starting settings: lock on, icon on, a 60-second delay lock, and unlock on safe
        // Wi-Fi with an empty list, so the joined network starts out unsafe.
        defaults().setBool(QVSettings::kLockStatus, true);
        defaults().setBool(QVSettings::kStatusBarIcon, true);
        defaults().setBool(QVSettings::kDelayLockStatus, true);
        defaults().setInteger(QVSettings::kDelayLockSeconds, 60);
        defaults().setBool(QVSettings::kDislockInSafeWifi, true);
        defaults().setObject(QVSettings::kSafeWifiList, Foundation::stringArrayValue({}));
        // Written before the host exists, so loadLockedApps below reads kAppA as the only locked
        // app.
        writeLockedApps({kAppA});

        host = std::make_shared<QVTConfigHost>();
        host->loadPreferences();
        host->loadLockedApps();
        controller = QVTController::sharedInstance();
        controller->updateConfig(host);

        communicator = std::make_shared<QVTCommunicator>(host);
        center = MessagingCenter::centerNamed(QVMessages::kCenterName);
        // Only this binary is trusted, so the test's own sends are accepted.
        center->setTrustedExecutables({selfExecutable()});
        // Initialising must succeed and attach the communicator to the very centre the test sends
        // through.
        ASSERT_TRUE(communicator->initializeMessagingCenter());
        ASSERT_EQ(communicator->messagingCenter(), center);
    }

    void TearDown() override {
        // The server stops first, so no message arrives while the communicator and controller are
        // released.
        center->stopServer();
        center->setTrustedExecutables({});
        communicator.reset();
        controller.reset();
        QVTController::resetForTesting();
        QVTStatusBarItemController::resetForTesting();
        StatusBarItemService::reset();
        SystemConfiguration::Reachability::setLocalWiFi(std::nullopt, false);
        Log::resetToDefault();
        Log::setMask(savedMask_);
        zvtest::DeviceRootTest::TearDown();
    }

    // A new UserDefaults handle on the agent's domain for each call.
    static Foundation::UserDefaults defaults() { return Foundation::UserDefaults(QVSettings::kDomain); }

    // The plain locked-apps list (read while no encrypted list exists).
    static void writeLockedApps(const std::vector<std::string>& apps) {
        ASSERT_TRUE(Foundation::PropertyList::writeFile(QVTConfigHost::lockedAppsConfigFilePath_v1(),
                                                        Foundation::stringArrayValue(apps),
                                                        Foundation::PropertyList::Format::Xml));
    }

    // Sends as the settings app does, then lets the main run loop handle it and waits
    // for the work it queued (a locked-apps re-read runs on a global queue). The centre
    // carries string values only: user info holding anything else goes straight to the
    // handler, as if such a message had come.
    void send(const char* name, std::optional<Dictionary> userInfo = std::nullopt) {
        bool strings = !userInfo || std::all_of(userInfo->begin(), userInfo->end(),
                                                [](const auto& entry) { return entry.second.isString(); });
        // For these two names, a non-string payload is passed to the handler directly. That path
        // runs no queue drain; any other name goes through the centre.
        if (!strings && std::string(name) == QVMessages::kPreferencesChanged) {
            communicator->handlePreferencesChangedWithMessageNamed(name, &*userInfo);
            return;
        }
        if (!strings && std::string(name) == QVMessages::kOpenApp) {
            communicator->handleOpenAppWithMessageNamed(name, &*userInfo);
            return;
        }
        // A rejected send fails the test and returns from send before the drain.
        ASSERT_TRUE(center->sendMessageName(name, userInfo ? &*userInfo : nullptr));
        // Runs the main queue and the global queues, so a background list read and its swap on the
        // main queue have both finished.
        Foundation::DispatchQueue::drainAll();
    }

    // Decides with whatever host the controller holds now. A pending OpenApp exception is spent by
    // this call, as the OpenApp tests show.
    bool locks(const std::string& app) { return QVTController::needToLockWithConfigHost(app, controller->configHost()); }

    // The lock-status item's image when visible, "hidden" when not shown.
    static std::string statusBar() {
        auto items = StatusBarItemService::items();
        if (items.empty()) return kHidden;
        // More than one item is a failure, but the first item's state is still returned.
        EXPECT_EQ(items.size(), 1u);
        return items[0].visible ? items[0].imageName : kHidden;
    }

    // How many log lines so far carry `fragment` (warnings may be written on another
    // thread: waits a little for the expected count).
    std::size_t logged(const std::string& fragment, std::size_t expected) {
        // Polls up to 2000 times, 1 ms apart, so about two seconds at most. It stops as soon as
        // the count reaches expected and otherwise returns the last count. Each line counts once,
        // however often it contains the fragment.
        std::size_t count = 0;
        for (int attempt = 0; attempt < 2000; ++attempt) {
            Log::flush();
            count = 0;
            for (const auto& line : sink_->lines()) count += line.find(fragment) != std::string::npos;
            if (count >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return count;
    }

    std::shared_ptr<QVTConfigHost> host;
    std::shared_ptr<QVTController> controller;
    std::shared_ptr<QVTCommunicator> communicator;
    std::shared_ptr<MessagingCenter> center;

private:
    std::shared_ptr<CaptureSink> sink_;
    int savedMask_ = Log::kMaskDefault;
};

// ---- "PreferencesChanged" -------------------------------------------------------------

struct ItemCase {
    const char* what;
    std::optional<Dictionary> userInfo;
    // Whether the message ends the delay period that each case starts.
    bool delayEnded;
    // Whether inSafeWifi is recomputed, which turns it true because Home is then in the list.
    bool safeWifiEvaluated;
    // Whether the status-bar item is redrawn; with the icon now off, it then shows as hidden.
    bool iconRefreshed;
    // Whether this case adds a wrong-type warning to the log.
    bool wrongType;
};

// User info holding the given value under the item key.
Dictionary item(Value value) { return Dictionary{{QVMessages::kItemKey, std::move(value)}}; }

TEST_F(TweakMessagesTest, PreferencesChangedReReadsSettingsAndActsOnTheItemsKey) {
    // Item matching is exact: "lockstatus" acts like an unknown key. A non-string Item logs a
    // warning and triggers nothing, though the settings are still re-read.
    const std::vector<ItemCase> cases = {
        {"LockStatus", item(Value(QVSettings::kLockStatus)), true, false, true, false},
        {"DelayLockStatus", item(Value(QVSettings::kDelayLockStatus)), true, false, true, false},
        {"DelayLockSeconds", item(Value(QVSettings::kDelayLockSeconds)), true, false, true, false},
        {"DislockInSafeWifi", item(Value(QVSettings::kDislockInSafeWifi)), false, true, true, false},
        {"SafeWifiList", item(Value(QVSettings::kSafeWifiList)), false, true, true, false},
        {"StatusBarIcon", item(Value(QVSettings::kStatusBarIcon)), false, false, true, false},
        {"another key", item(Value(QVSettings::kOpenCount)), false, false, false, false},
        {"a key in another case", item(Value("lockstatus")), false, false, false, false},
        {"no user info", std::nullopt, false, false, false, false},
        {"user info without Item", Dictionary{{QVMessages::kBundleIdKey, Value(kAppA)}}, false, false, false, false},
        {"Item an integer", item(Value(1)), false, false, false, true},
        {"Item an array holding the key", item(Foundation::stringArrayValue({QVSettings::kLockStatus})), false,
         false, false, true},
    };
    // Counted across cases, because captured log lines pile up over the whole loop.
    std::size_t wrongTypes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded: the icon on, no safe network; a delay period runs.
        defaults().setBool(QVSettings::kStatusBarIcon, true);
        defaults().setObject(QVSettings::kSafeWifiList, Foundation::stringArrayValue({}));
        host->loadPreferences();
        controller->setInSafeWifi(false);
        ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());
        // The icon shows the off image while the delay period runs.
        ASSERT_EQ(statusBar(), QVTStatusBarItemController::kImageOff);

        // Stored by the app, not yet read: the joined network is now safe, the icon off.
        defaults().setObject(QVSettings::kSafeWifiList, Foundation::stringArrayValue({kHomeWifi}));
        defaults().setBool(QVSettings::kStatusBarIcon, false);

        send(QVMessages::kPreferencesChanged, c.userInfo);

        EXPECT_FALSE(controller->configHost()->statusBarIcon()) << "every message re-reads the settings";
        EXPECT_TRUE(controller->configHost()->doesSafeWifiListContainWifi(kHomeWifi));
        EXPECT_EQ(controller->inDelayLockPeriod(), !c.delayEnded);
        EXPECT_EQ(controller->inSafeWifi(), c.safeWifiEvaluated);
        EXPECT_EQ(statusBar(), c.iconRefreshed ? kHidden : QVTStatusBarItemController::kImageOff);
        if (c.wrongType) ++wrongTypes;
        // Expects exactly the running total, so a case with a valid Item must add no wrong-type
        // warning.
        EXPECT_EQ(logged(kWrongTypeFragment, wrongTypes), wrongTypes);
        // Ends any remaining delay period so the next case starts one afresh.
        controller->resetDelayLock();
    }
}

TEST_F(TweakMessagesTest, ReReadSettingsReachTheNextDecision) {
    ASSERT_TRUE(locks(kAppA));
    defaults().setBool(QVSettings::kLockStatus, false);
    EXPECT_TRUE(locks(kAppA)) << "the stored change waits for the message";
    // Even an Item that acts on nothing re-reads the settings, so the stored lock status takes
    // effect.
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kOpenCount)));
    EXPECT_FALSE(locks(kAppA));

    defaults().setBool(QVSettings::kLockStatus, true);
    defaults().setBool(QVSettings::kStatusBarIcon, false);
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kLockStatus)));
    EXPECT_TRUE(locks(kAppA));
    // Lock is on again, but the icon setting is off, so the item is hidden.
    EXPECT_EQ(statusBar(), kHidden);
    defaults().setBool(QVSettings::kStatusBarIcon, true);
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kStatusBarIcon)));
    // Outside any delay period, a visible icon shows the on image.
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
}

// ---- "LockedAppsChanged" --------------------------------------------------------------

TEST_F(TweakMessagesTest, LockedAppsChangedReReadsTheListEachTime) {
    ASSERT_TRUE(locks(kAppA));
    writeLockedApps({kAppB, kAppC});
    EXPECT_FALSE(locks(kAppB)) << "the written list waits for the message";

    // The user info of this message is ignored.
    send(QVMessages::kLockedAppsChanged, item(Value("ignored")));
    EXPECT_FALSE(locks(kAppA));
    EXPECT_TRUE(locks(kAppB));
    EXPECT_TRUE(locks(kAppC));

    // Repeated messages with an unchanged file leave the same set.
    send(QVMessages::kLockedAppsChanged);
    send(QVMessages::kLockedAppsChanged);
    ASSERT_TRUE(host->lockedApps().has_value());
    EXPECT_EQ(*host->lockedApps(), (QVTConfigHost::StringSet{kAppB, kAppC}));

    writeLockedApps({});
    // An empty list locks nothing, including the app that was listed before.
    send(QVMessages::kLockedAppsChanged);
    EXPECT_FALSE(locks(kAppB));
}

TEST_F(TweakMessagesTest, LockedAppsChangedReadsOffTheMainThreadAndSwapsOnIt) {
    writeLockedApps({kAppB});
    // The handler only queues the read: until the main queue runs, the old list decides.
    communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
    EXPECT_TRUE(locks(kAppA));
    EXPECT_FALSE(locks(kAppB));
    // The read runs on a global queue and its result is swapped in on the main queue, so both must
    // run.
    Foundation::DispatchQueue::drainAll();
    EXPECT_FALSE(locks(kAppA));
    EXPECT_TRUE(locks(kAppB));

    // Several messages in a row: the file as it was at the last one is what stays.
    for (const auto& apps : {std::vector<std::string>{kAppA}, {kAppA, kAppB}, {kAppC}}) {
        writeLockedApps(apps);
        communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
    }
    Foundation::DispatchQueue::drainAll();
    EXPECT_EQ(*host->lockedApps(), (QVTConfigHost::StringSet{kAppC}));
}

TEST_F(TweakMessagesTest, StatusBarFollowsTheListBecomingUnreadableAndReadableAgain) {
    auto fresh = std::make_shared<QVTConfigHost>();
    fresh->loadPreferences();
    // A list that exists but is no list: nothing can be locked, so the icon is not "on".
    ASSERT_TRUE(Foundation::Files::writeAtomically(QVTConfigHost::lockedAppsConfigFilePath_v1(),
                                                   std::string_view("nope")));
    fresh->loadLockedApps();
    ASSERT_TRUE(fresh->lockedAppsUnreadable());
    controller->updateConfig(fresh);
    // The server stops before re-initialising, so that the centre's messages reach the new
    // communicator, which is bound to the unreadable host.
    communicator = std::make_shared<QVTCommunicator>(fresh);
    center->stopServer();
    ASSERT_TRUE(communicator->initializeMessagingCenter());
    controller->refreshLockStatusBarItem();
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOff);

    writeLockedApps({kAppA});
    // Reading a valid list clears the unreadable state, and the icon turns on.
    send(QVMessages::kLockedAppsChanged);
    EXPECT_FALSE(fresh->lockedAppsUnreadable());
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn);
}

// Holds every background read of the list back until opened (opened at the latest when
// it goes, so that no read is left waiting).
class ReadGate {
public:
    ReadGate() {
        // The hook holds its own shared copy of the state, so a read still waiting when the gate
        // is destroyed does not use a freed object.
        QVTConfigHost::setLockedAppsReadHookForTesting([state = state_] {
            std::unique_lock lock(state->mutex);
            // The predicate covers spurious wakeups and a gate opened before the read reached the
            // wait.
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~ReadGate() {
        // Opens before the hook is cleared, so every read still blocked is released.
        open();
        QVTConfigHost::setLockedAppsReadHookForTesting({});
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    void open() {
        {
            // The flag is set under the lock and waiters are notified after it is released, so a
            // waiter cannot miss the change.
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    // Opens from another thread a moment from now, while the main thread waits.
    std::thread openSoon() {
        // Captures this, so the caller must join the thread before the gate is destroyed.
        return std::thread([this] {
            // The 20 ms delay gives the main thread time to start waiting inside the decision
            // before the read is released.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            open();
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST_F(TweakMessagesTest, ALaunchWhileTheListIsBeingReadWaitsForIt) {
    // Both ways, on each road: a newly unprotected app opens without the lock, a newly
    // locked one gets it. The list in force before each step answers the other way.
    struct Case {
        const char* what;
        std::vector<std::string> list;
        std::string app;
        QVTLaunchReason reason;
        bool locks;
    };
    const Case cases[] = {
        {"unprotected, icon tap", {kAppB}, kAppA, QVTLaunchReasonIconTap, false},
        {"newly locked, switcher", {kAppB, kAppC}, kAppC, QVTLaunchReasonAppSwitcher, true},
        {"unprotected, switcher", {kAppB}, kAppC, QVTLaunchReasonAppSwitcher, false},
        {"newly locked, activation", {kAppA}, kAppA, QVTLaunchReasonActivated, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Before each step, the list in force gives the opposite answer. Example: after case one
        // sets {kAppB}, kAppC is unlocked; case two's {kAppB, kAppC} locks it.
        ASSERT_EQ(locks(c.app), !c.locks);
        // A gate per case; leaving the iteration opens it, so no read from this case is left
        // blocked.
        ReadGate gate;
        writeLockedApps(c.list);
        communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
        // The read is held at the gate, so it still counts as pending.
        ASSERT_TRUE(host->isLockedAppsReadPending());
        std::thread opener = gate.openSoon();
        // Blocks until the opener releases the read, then decides with the new list.
        EXPECT_EQ(QVTController::needToLockWithConfigHostForReason(c.app, host, c.reason), c.locks);
        opener.join();
        EXPECT_FALSE(host->isLockedAppsReadPending());
        Foundation::DispatchQueue::drainAll();
        // Draining runs the read's own swap, which puts in the same list, so the answer stays the
        // same.
        EXPECT_EQ(locks(c.app), c.locks) << "the read's own swap changes nothing more";
    }
}

TEST_F(TweakMessagesTest, AReadTooSlowLeavesTheListInForceAndTheNewestReadWins) {
    ReadGate gate;
    writeLockedApps({kAppB});
    communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
    // Bounded: the decision goes on with the list in force.
    EXPECT_FALSE(host->waitForPendingLockedAppsRead(0.05));
    EXPECT_TRUE(locks(kAppA));
    // The timed-out wait logs one warning that the list is still being read.
    EXPECT_EQ(logged("still being read", 1), 1u);

    // Two reads pending: the decision waits for the later one, whose list stays.
    writeLockedApps({kAppC});
    communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
    std::thread opener = gate.openSoon();
    // {kAppC} locks kAppC, so true shows that the decision waited for the later read.
    EXPECT_TRUE(QVTController::needToLockWithConfigHostForReason(kAppC, host, QVTLaunchReasonIconTap));
    opener.join();
    Foundation::DispatchQueue::drainAll();
    // After every queued swap has run, the list of the later read is the one that stays.
    EXPECT_EQ(*host->lockedApps(), (QVTConfigHost::StringSet{kAppC}));
    EXPECT_FALSE(host->isLockedAppsReadPending());
}

// Two changes of the list, then a launch: the first change's read has finished (its
// list {B} waits for the main queue) before the second read starts, and the second
// read, of {C}, is still going when the app is tapped. The launch waits for the second
// read, whether the first one's own swap has run meanwhile or not; no later swap of
// the first read replaces the list.
TEST_F(TweakMessagesTest, ALaunchAfterTwoChangesTakesTheNewestReadThoughAnOlderOneFinishedFirst) {
    for (const bool olderSwappedFirst : {false, true}) {
        SCOPED_TRACE(olderSwappedFirst ? "the older read swapped in before the launch"
                                       : "the older read still waiting for the main queue");
        writeLockedApps({kAppA});
        // Read synchronously, so the list in force is {kAppA}.
        host->loadLockedApps();
        ASSERT_FALSE(locks(kAppC));

        writeLockedApps({kAppB});
        communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
        // Waits only for the read on the global queue; its swap on the main queue has not run yet.
        Foundation::DispatchQueue::waitForGlobalQueues();  // read, not swapped in
        ASSERT_TRUE(locks(kAppA)) << "the main queue has not run";

        // Created after the first read has finished, so only the second read is blocked.
        ReadGate gate;
        writeLockedApps({kAppC});
        communicator->handleLockedAppsChangedWithMessageNamed(QVMessages::kLockedAppsChanged);
        if (olderSwappedFirst) {
            // Runs the first read's swap, so {kAppB} is in force before the launch.
            Foundation::RunLoop::main().drain();
            ASSERT_EQ(*host->lockedApps(), (QVTConfigHost::StringSet{kAppB}));
        }
        EXPECT_TRUE(host->isLockedAppsReadPending());
        std::thread opener = gate.openSoon();
        EXPECT_TRUE(QVTController::needToLockWithConfigHostForReason(kAppC, host, QVTLaunchReasonIconTap));
        opener.join();
        Foundation::DispatchQueue::drainAll();
        // Whichever way the first swap ran, the second read's {kAppC} is the list that stays.
        EXPECT_EQ(*host->lockedApps(), (QVTConfigHost::StringSet{kAppC}));
        EXPECT_FALSE(host->isLockedAppsReadPending());
    }
}

TEST_F(TweakMessagesTest, TheStatusBarFollowsAListSwappedInByAWaitingDecision) {
    writeLockedApps({kAppA});
    auto fresh = std::make_shared<QVTConfigHost>();
    fresh->loadPreferences();
    // The list starts unreadable, so the item shows the off image below.
    ASSERT_TRUE(Foundation::Files::writeAtomically(QVTConfigHost::lockedAppsConfigFilePath_v1(),
                                                   std::string_view("nope")));
    fresh->loadLockedApps();
    controller->updateConfig(fresh);
    controller->refreshLockStatusBarItem();
    ASSERT_EQ(statusBar(), QVTStatusBarItemController::kImageOff);

    ReadGate gate;
    writeLockedApps({kAppA});
    // Starts a background read whose completion, when it runs, refreshes the status-bar item.
    QVTConfigHost::loadLockedAppsInBackground(fresh, [] { QVTController::sharedInstance()->refreshLockStatusBarItem(); });
    std::thread opener = gate.openSoon();
    EXPECT_TRUE(QVTController::needToLockWithConfigHostForReason(kAppA, fresh, QVTLaunchReasonIconTap));
    opener.join();
    // No drain has run, so the on image must have been set when the waiting decision swapped in
    // the list.
    EXPECT_EQ(statusBar(), QVTStatusBarItemController::kImageOn) << "before the main queue has run";
}

// ---- "OpenApp" ------------------------------------------------------------------------

Dictionary bundleId(Value value) { return Dictionary{{QVMessages::kBundleIdKey, std::move(value)}}; }

TEST_F(TweakMessagesTest, OpenAppLetsTheNextLaunchOfThatAppThroughOnce) {
    send(QVMessages::kOpenApp, bundleId(Value(kAppA)));
    // The pending exception names the app from the message.
    EXPECT_EQ(QVTController::skipLockingBundleId(), kAppA);
    // The decision lets the named app through once and clears the exception.
    EXPECT_FALSE(locks(kAppA));
    EXPECT_FALSE(QVTController::skipLockingBundleId().has_value()) << "spent by the decision";
    // With the exception spent, the app locks again.
    EXPECT_TRUE(locks(kAppA));

    // A newer message replaces the pending one; a decision about another locked app spends it.
    writeLockedApps({kAppA, kAppB});
    // Reloads the list so that kAppB is locked too.
    send(QVMessages::kLockedAppsChanged);
    send(QVMessages::kOpenApp, bundleId(Value(kAppB)));
    // This message replaces the pending kAppB exception with kAppA.
    send(QVMessages::kOpenApp, bundleId(Value(kAppA)));
    // A decision about a different locked app spends kAppA's exception, and kAppB still locks.
    EXPECT_TRUE(locks(kAppB));
    EXPECT_FALSE(QVTController::skipLockingBundleId().has_value());
    EXPECT_TRUE(locks(kAppA));
}

TEST_F(TweakMessagesTest, OpenAppWithoutAStringBundleIdLeavesThePendingException) {
    // The pending exception that none of the cases below may change.
    send(QVMessages::kOpenApp, bundleId(Value(kAppB)));
    const std::vector<std::pair<const char*, std::optional<Dictionary>>> cases = {
        {"no user info", std::nullopt},
        {"no BundleId", item(Value(kAppA))},
        {"BundleId an integer", bundleId(Value(7))},
        {"BundleId an array holding the app", bundleId(Foundation::stringArrayValue({kAppA}))},
    };
    for (const auto& [what, userInfo] : cases) {
        SCOPED_TRACE(what);
        send(QVMessages::kOpenApp, userInfo);
        EXPECT_EQ(QVTController::skipLockingBundleId(), kAppB);
    }
    // Only the integer and array cases log a warning; missing user info or a missing key is passed
    // over without one.
    EXPECT_EQ(logged(kWrongTypeFragment, 2), 2u);
    // kAppB's exception is still pending, so a decision about kAppA locks it and spends the
    // exception.
    EXPECT_TRUE(locks(kAppA));
}

// ---- "ReturnToSpringBoard" ------------------------------------------------------------

TEST_F(TweakMessagesTest, ReturnToSpringBoardPressesTheHomeButton) {
    // Each message presses Home once, with or without user info.
    send(QVMessages::kReturnToSpringBoard, item(Value("ignored")));
    send(QVMessages::kReturnToSpringBoard);
    EXPECT_EQ(gHomePresses, 2);
}

// ---- Senders and lifetime -------------------------------------------------------------

TEST_F(TweakMessagesTest, MessagesFromAnotherProgramChangeNothing) {
    // Starts the delay period so the test can check that a message from an untrusted sender leaves
    // it running.
    ASSERT_TRUE(controller->startDelayLockPeriodIfEnabled());
    center->stopServer();
    // With the trusted list cleared and the environment variable unset, no sender is trusted when
    // the server restarts on this thread.
    center->setTrustedExecutables({});
    ::unsetenv(MessagingCenter::kTrustedSendersEnvironmentVariable);
    ASSERT_TRUE(center->runServerOnCurrentThread());

    defaults().setBool(QVSettings::kLockStatus, false);
    defaults().setObject(QVSettings::kSafeWifiList, Foundation::stringArrayValue({kHomeWifi}));
    writeLockedApps({kAppB});
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kLockStatus)));
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kSafeWifiList)));
    send(QVMessages::kLockedAppsChanged);
    send(QVMessages::kOpenApp, bundleId(Value(kAppA)));
    send(QVMessages::kReturnToSpringBoard);

    // Every setting, the list, the exception and the Home counter keep their values from before
    // the sends.
    EXPECT_TRUE(host->lockStatus());
    EXPECT_FALSE(host->doesSafeWifiListContainWifi(kHomeWifi));
    EXPECT_TRUE(controller->inDelayLockPeriod());
    EXPECT_FALSE(controller->inSafeWifi());
    EXPECT_FALSE(QVTController::skipLockingBundleId().has_value());
    EXPECT_TRUE(host->isAppLockedWithBundleId(kAppA));
    EXPECT_FALSE(host->isAppLockedWithBundleId(kAppB));
    EXPECT_EQ(gHomePresses, 0);
}

TEST_F(TweakMessagesTest, ReleasedCommunicatorHandlesNothing) {
    // The weak pointer shows whether any other owner, such as the centre, keeps the communicator
    // alive.
    std::weak_ptr<QVTCommunicator> weak = communicator;
    communicator.reset();
    ASSERT_TRUE(weak.expired());
    defaults().setBool(QVSettings::kLockStatus, false);
    // The centre still accepts the sends, but no handler acts on them.
    send(QVMessages::kPreferencesChanged, item(Value(QVSettings::kLockStatus)));
    send(QVMessages::kOpenApp, bundleId(Value(kAppA)));
    // Lock status was stored as false but not re-read, so the host still reports true.
    EXPECT_TRUE(host->lockStatus());
    EXPECT_FALSE(QVTController::skipLockingBundleId().has_value());
}

TEST_F(TweakMessagesTest, ServerNeedsASharedCommunicator) {
    // A communicator on the stack, not owned by a shared_ptr, cannot start the server and is left
    // with no centre.
    QVTCommunicator unshared(host);
    EXPECT_FALSE(unshared.initializeMessagingCenter());
    EXPECT_EQ(unshared.messagingCenter(), nullptr);
}

}  // namespace
