// What the device shows and does outside the roads: the `screen` lines, the device
// lock, the status bar, the services' launch statuses, the iPad gesture, typing and
// drawing on lock screens.

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/Foundation/Log.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/SpringBoard/SBCommandInterpreter.h"
#include "Platform/SpringBoard/SBRuntime.h"
#include "Platform/SpringBoard/SBScreenReader.h"
#include "Platform/SpringBoard/SBScreens.h"
#include "Platform/SpringBoardServices/ServicesServer.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"
#include "SpringBoardFixture.h"

namespace {

using SpringBoard::SBProfile;
using Lines = std::vector<std::string>;
using namespace sbtest;

// Fixture whose helpers build windows shaped like lock screens and fill their pads with keys or
// dots, so the tests can query and drive the device against them.
class Screen : public SpringBoardTest {
protected:
    // A stand-in lock window: a navigation controller titled `title` whose screen
    // holds a pad (by the kit's identifiers) and a prompt.
    std::shared_ptr<UIKit::UIWindow> fakeLockWindow(double level, bool pattern, const std::string& title,
                                                     const std::string& prompt) {
        // The screen sits inside a navigation controller (see below), so its view starts under the
        // status bar and a navigation bar; the draw test's y offset of 200 plus status bar height
        // plus 44 depends on this layout.
        auto screen = std::make_shared<UIKit::UIViewController>();
        screen->navigationItem()->setTitle(title);
        auto view = screen->view();
        auto pad = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(20, 200, 300, 300));
        // The identifier decides the kind that screenLines reports: pattern false gives
        // "passcode", true gives "pattern".
        pad->setAccessibilityIdentifier(pattern ? DeviceControl::kPatternpadId : DeviceControl::kPasscodeDialpadId);
        view->addSubview(pad);
        auto label = std::make_shared<UIKit::UILabel>(UIKit::CGRectMake(20, 120, 300, 30));
        label->setText(prompt);
        // This label's text is what screenLines prints on the "prompt:" line under the lock line.
        label->setAccessibilityIdentifier(pattern ? DeviceControl::kPatternPromptId : DeviceControl::kPasscodePromptId);
        view->addSubview(label);
        auto window = std::make_shared<UIKit::UIWindow>();
        window->setWindowLevel(level);
        window->setRootViewController(UIKit::UINavigationController::withRootViewController(screen));
        window->makeKeyAndVisible();
        // Draining the main run loop lets queued work run before the caller reads screenLines or
        // looks up views in the window.
        Foundation::RunLoop::main().drain();
        return window;
    }

    // Keys 0 to 9 on the window's dial pad; each tap adds its digit to `typed`.
    static void addKeys(const std::shared_ptr<UIKit::UIWindow>& window, std::string* typed) {
        auto pad = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPasscodeDialpadId, window);
        // ASSERT_TRUE in a void helper ends only this helper, not the calling test.
        ASSERT_TRUE(pad);
        for (int digit = 0; digit < 10; ++digit) {
            auto key =
                std::make_shared<UIKit::UIButton>(UIKit::CGRectMake(30.0 * (digit % 5), 60.0 * (digit / 5), 28, 50));
            key->setTitle(std::to_string(digit), UIKit::UIControlStateNormal);
            // The lambda keeps the pointer, so the string must outlive the keys; a touch up inside
            // appends the digit.
            key->addTarget(nullptr, [typed, digit](UIKit::UIControl&) { *typed += std::to_string(digit); },
                           UIKit::UIControlEventTouchUpInside);
            pad->addSubview(key);
        }
    }

    // Dots 0 to 8 on the window's pattern pad, 100 points apart.
    static void addDots(const std::shared_ptr<UIKit::UIWindow>& window) {
        auto pad = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, window);
        ASSERT_TRUE(pad);
        for (int i = 0; i < 9; ++i) {
            // Dot i is 40 square at 30 + 100 * (i % 3), 30 + 100 * (i / 3), so its centre is 50 +
            // 100 * column; dot 5 is centred at (250, 150) in pad coordinates.
            auto dot = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(30 + 100 * (i % 3), 30 + 100 * (i / 3), 40, 40));
            // With interaction off, hit testing passes over the dot to the view behind it, which
            // is how a recorder under the dots gets the touches.
            dot->setUserInteractionEnabled(false);
            // Dots are looked up by this prefix plus the index, not by position.
            dot->setAccessibilityIdentifier(DeviceControl::kPatternDotIdPrefix + std::to_string(i));
            pad->addSubview(dot);
        }
    }
};

// Every log line, at every level (as with "DebugMode" on), while it lives.
class LogCapture {
public:
    // The ring buffer keeps the last 4096 formatted lines and drops older ones; "%v" keeps only
    // the message text, so lines compare with plain strings. The current mask is saved so the
    // destructor can restore it.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), mask_(Log::mask()) {
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
        Log::setMask(Log::kMaskAll);
    }
    // Restoring the mask and default logging when the capture goes out of scope keeps later code
    // from logging into this buffer.
    ~LogCapture() {
        Log::setMask(mask_);
        Log::resetToDefault();
    }
    // The lines without their line ends.
    std::vector<std::string> lines() {
        // Flushing first makes buffered messages reach the sink before it is read.
        Log::flush();
        auto lines = sink_->last_formatted();
        // Trailing line ends are stripped, so "x\r\n" becomes "x".
        for (auto& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        }
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    int mask_;
};

// screenLines always starts with a "front:" and a "lock:" line; a lock window adds a "prompt:"
// line and a visible status item adds a "status:" line.
TEST_F(Screen, LinesForHomeFrontAppAndLockWindows) {
    boot(SBProfile::iOS8);
    EXPECT_EQ(device->screenLines(), (Lines{"front: home", "lock: none"}));

    ASSERT_TRUE(device->tapIcon(kNotes));
    EXPECT_EQ(device->screenLines(), (Lines{"front: com.apple.mobilenotes", "lock: none"}));

    auto below = fakeLockWindow(UIKit::UIWindowLevelNormal, false, "Below", "Enter Passcode");
    // A window at the normal level is not listed even though it has a dial pad and a prompt.
    EXPECT_EQ(device->screenLines()[1], "lock: none") << "a window at the normal level is no lock window";

    auto passcode = fakeLockWindow(990, false, "Notes", "Enter Passcode");
    // Level 990 is printed without a fraction, and the title is quoted.
    EXPECT_EQ(device->screenLines(),
              (Lines{"front: com.apple.mobilenotes", "lock: \"Notes\" passcode level 990", "prompt: Enter Passcode"}));

    auto pattern = fakeLockWindow(1999.5, true, "Maps", "Draw pattern");
    // The window at 1999.5 is above the one at 990, so it is the one listed.
    EXPECT_EQ(device->screenLines(),
              (Lines{"front: com.apple.mobilenotes", "lock: \"Maps\" pattern level 1999.5", "prompt: Draw pattern"}))
        << "the frontmost lock window counts";

    // A title or prompt cannot add lines: control characters are escaped, and the
    // quoted title's quotes and backslashes too.
    auto hostile = fakeLockWindow(2000, false, "a\"b\\\nfront: com.tencent.xin", "Enter\r\nlock: none\t");
    EXPECT_EQ(device->screenLines(),
              (Lines{"front: com.apple.mobilenotes", "lock: \"a\\\"b\\\\\\nfront: com.tencent.xin\" passcode level 2000",
                     "prompt: Enter\\r\\nlock: none\\t"}));
    // Hidden windows stop counting, so the later checks see the lower windows again.
    hostile->setHidden(true);

    pattern->setHidden(true);
    // Locking the device does not replace the listed window: the 990 window is still reported, not
    // the device's own lock window.
    ASSERT_TRUE(device->lock());
    EXPECT_EQ(device->screenLines()[1], "lock: \"Notes\" passcode level 990")
        << "the device's own lock screen is no lock window";
}

TEST_F(Screen, LockAndUnlockPostTheLockStateAndLockingStopsTaps) {
    boot(SBProfile::iOS7);
    std::vector<std::uint64_t> states;
    int token = 0;
    // The callback reads the posted state each time; the 99 start makes a failed read show up as
    // 99 rather than as 0 or 1.
    ASSERT_EQ(Substrate::DarwinNotifications::notifyRegisterDispatch(
                  Substrate::DarwinNotifications::kLockStateName, &token,
                  [&states](int t) {
                      std::uint64_t state = 99;
                      Substrate::DarwinNotifications::notifyGetState(t, &state);
                      states.push_back(state);
                  }),
              Substrate::DarwinNotifications::kStatusOK);
    // Maps is put in front first to show that locking leaves the front app in place.
    ASSERT_TRUE(device->activate(kMaps));

    ASSERT_TRUE(device->lock());
    // Locking posts the state once, with value 1; unlocking later adds one post with 0.
    EXPECT_EQ(states, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(device->isLocked());
    EXPECT_FALSE(device->deviceLockWindow()->isHidden());
    // All three ways to change the front app fail with the same error while the device is locked.
    for (const auto& result : {device->tapIcon(kNotes), device->activate(kNotes), device->switchTo(kMaps)}) {
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error(), "the device is locked");
    }
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kMaps));

    ASSERT_TRUE(device->unlock());
    EXPECT_EQ(states, (std::vector<std::uint64_t>{1, 0}));
    ASSERT_TRUE(device->tapIcon(kNotes));
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));
}

TEST_F(Screen, StatusBarShowsTimeWiFiAndVisibleItems) {
    boot(SBProfile::iOS8);
    // The class exists only because boot set up the item service, as the assertion message says.
    auto* itemClass = Foundation::Class::named(Substrate::StatusBarItemService::kItemClassName);
    ASSERT_TRUE(itemClass) << "the home screen sets the item service up";
    auto item = SpringBoard::SBRuntime::objectOf(itemClass->classObject()->performSelector(
        Substrate::StatusBarItemService::kSelectorItemWithIdentifierAlignment, {std::string("com.x.lock"), 2}));
    ASSERT_TRUE(item);
    item->performSelector(Substrate::StatusBarItemService::kSelectorSetImageName, {std::string("ZenvarinOn")});
    // With an image but not yet visible, the item adds no line.
    EXPECT_EQ(device->screenLines().size(), 2u) << "an invisible item is not listed";

    // Once visible, the item is listed as "status:" followed by its identifier and its image name.
    item->performSelector(Substrate::StatusBarItemService::kSelectorSetVisible, {true});
    ASSERT_TRUE(device->wifiJoin("Home Net"));
    EXPECT_EQ(device->screenLines(), (Lines{"front: home", "lock: none", "status: com.x.lock ZenvarinOn"}));
    auto bar = device->statusBarWindow();
    EXPECT_EQ(bar->windowLevel(), UIKit::UIWindowLevelStatusBar);
    auto text = [&bar](const char* id) {
        auto view = UIKit::Automation::findViewWithIdentifier(id, bar);
        return view ? UIKit::Automation::textOfView(*view) : std::string("<none>");
    };
    // The time label shows the virtual clock, 08:00 here; the Wi-Fi label shows the joined
    // network's name.
    EXPECT_EQ(text(SpringBoard::SBScreens::kStatusTimeId), "08:00");
    EXPECT_EQ(text(SpringBoard::SBScreens::kStatusWiFiId), "Home Net");
    EXPECT_EQ(text(SpringBoard::SBScreens::kStatusItemId), "ZenvarinOn");

    ASSERT_TRUE(device->wifiLeave());
    // Leaving the network empties the Wi-Fi label and makes the device report Wi-Fi as not
    // reachable.
    EXPECT_EQ(text(SpringBoard::SBScreens::kStatusWiFiId), "");
    EXPECT_FALSE(Foundation::Device::current().wifiReachable);
}

TEST_F(Screen, ServicesLaunchStatuses) {
    boot(SBProfile::iOS6);
    using SpringBoardServices::ServicesServer;
    // An unknown bundle id gives the not-installed status; an installed app gives 0. The second
    // argument set to true starts the app suspended, so it runs without coming to the front.
    EXPECT_EQ(ServicesServer::launchInThisProcess(kMissing, false),
              std::optional<int>(SpringBoard::SBDevice::kLaunchStatusNotInstalled));
    EXPECT_EQ(ServicesServer::launchInThisProcess(kMaps, true), std::optional<int>(0));
    EXPECT_EQ(device->frontApp(), std::nullopt) << "a suspended launch stays in the background";
    EXPECT_EQ(device->runningApps(), std::vector<std::string>{kMaps});
    EXPECT_EQ(ServicesServer::launchInThisProcess(kNotes, false), std::optional<int>(0));
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));
}

TEST_F(Screen, FourFingerGestureAsksForTheSnapshotOnIPadOnly) {
    boot(SBProfile::iOS7, /*pad=*/true);
    // With only the home screen in front there is no app to snapshot, so the gesture reports
    // failure.
    EXPECT_FALSE(device->fourFingerSwipeHome()) << "no app in front";
    ASSERT_TRUE(device->activate(kNotes));
    std::vector<std::string> asked;
    namespace R = SpringBoardRuntime;
    Foundation::Method original;
    // original is declared before the hook so the lambda can capture it by reference; hook fills
    // it before the gesture runs, and the replacement records the bundle id, then calls through.
    original = hook(R::kSBUIController, R::kSystemGestureSnapshotForApp,
                    [&](Foundation::Object& self, const Foundation::Args& args) -> std::any {
                        asked.push_back(*SpringBoard::SBRuntime::bundleIdentifierOf(
                            SpringBoard::SBRuntime::objectOf(args.at(0))));
                        return original(self, args);
                    });
    // One gesture asks for exactly one snapshot, of Notes, and sends the app home.
    ASSERT_TRUE(device->fourFingerSwipeHome());
    EXPECT_EQ(asked, std::vector<std::string>{kNotes});
    EXPECT_EQ(device->frontApp(), std::nullopt);
    auto snapshot = device->lastGestureSnapshot();
    ASSERT_TRUE(snapshot && !snapshot->subviews().empty());
    // The snapshot view's first subview must be an image view that holds an image.
    auto picture = std::dynamic_pointer_cast<UIKit::UIImageView>(snapshot->subviews().front());
    ASSERT_TRUE(picture && picture->image());
}

TEST_F(Screen, FourFingerGestureIsNotAPhones) {
    boot(SBProfile::iOS8);
    ASSERT_TRUE(device->activate(kNotes));
    // On the phone idiom the gesture fails and Notes stays in front.
    EXPECT_FALSE(device->fourFingerSwipeHome());
    EXPECT_EQ(device->frontApp(), std::optional<std::string>(kNotes));
}

// A view that notes where the finger went, in screen coordinates.
class TouchRecorder : public UIKit::UIView {
public:
    using UIKit::UIView::UIView;
    // Each touch location in arrival order, across began, moved and ended.
    std::vector<UIKit::CGPoint> points;
    // Counts touchesEnded calls, so it is one per finished stroke.
    int ended = 0;
    void touchesBegan(const UIKit::UITouchSet& touches, UIKit::UIEvent*) override { note(touches); }
    void touchesMoved(const UIKit::UITouchSet& touches, UIKit::UIEvent*) override { note(touches); }
    void touchesEnded(const UIKit::UITouchSet& touches, UIKit::UIEvent*) override {
        note(touches);
        ++ended;
    }

private:
    void note(const UIKit::UITouchSet& touches) {
        // The cast selects the UIView pointer overload for a null argument.
        for (const auto& t : touches) points.push_back(t->locationInView(static_cast<const UIKit::UIView*>(nullptr)));
    }
};

TEST_F(Screen, DrawDragsThroughTheDotsFoundByIdentifier) {
    boot(SBProfile::iOS8);
    auto window = fakeLockWindow(990, true, "Notes", "Draw");
    auto pad = std::dynamic_pointer_cast<UIKit::UIView>(UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, window));
    ASSERT_TRUE(pad);
    // The recorder covers the whole pad and the dots below are its subviews with interaction off,
    // so every touch of the drag lands on the recorder.
    auto recorder = std::make_shared<TouchRecorder>(pad->bounds());
    pad->addSubview(recorder);
    for (int i = 0; i < 9; ++i) {
        auto dot = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(30 + 100 * (i % 3), 30 + 100 * (i / 3), 40, 40));
        dot->setUserInteractionEnabled(false);
        dot->setAccessibilityIdentifier(DeviceControl::kPatternDotIdPrefix + std::to_string(i));
        recorder->addSubview(dot);
    }
    // "012" drags across the top row from left to right.
    ASSERT_TRUE(device->drawPattern("012"));
    // Pad at (20, 264) on screen (below the bar); dot i's centre at 50 + 100 (i % 3), 50 + 100 (i / 3).
    const double x0 = 20, y0 = 200 + UIKit::UIApplication::kStatusBarHeight + 44;
    // 15 points: 2 for the lead-in, 6 for each of the 2 segments, and 1 more.
    ASSERT_EQ(recorder->points.size(), 2u + 6u * 2u + 1u);
    EXPECT_EQ(recorder->ended, 1);
    // Lead-in: 11 points from dot 0 towards dot 4, along the diagonal.
    const double lead = 11 / std::sqrt(2.0);
    EXPECT_NEAR(recorder->points[0].x, x0 + 50 + lead, 1e-6);
    EXPECT_NEAR(recorder->points[0].y, y0 + 50 + lead, 1e-6);
    EXPECT_NEAR(recorder->points[1].x, x0 + 50, 1e-6);
    // Each segment advances a sixth of the 100-point gap: points[2].x is x0 + 66.67.
    EXPECT_NEAR(recorder->points[2].x, x0 + 50 + 100.0 / 6, 1e-6);
    // The stroke ends on dot 2's centre, at x0 + 250 and y0 + 50.
    EXPECT_NEAR(recorder->points.back().x, x0 + 250, 1e-6);
    EXPECT_NEAR(recorder->points.back().y, y0 + 50, 1e-6);

    // The pad has only dots 0 to 8, so a pattern that names dot 9 fails.
    EXPECT_FALSE(device->drawPattern("09"));
    window->setHidden(true);
    EXPECT_FALSE(device->drawPattern("012")) << "no pattern pad on screen";
}

TEST_F(Screen, TypeTapsTheDigitsOnTheLockWindowAndTapFindsTheTopmostText) {
    boot(SBProfile::iOS8);
    auto window = fakeLockWindow(990, false, "Notes", "Enter Passcode");
    auto pad = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPasscodeDialpadId, window);
    ASSERT_TRUE(pad);
    std::string typed;
    for (int digit = 0; digit < 10; ++digit) {
        // Same layout as addKeys, but typed is captured by reference here.
        auto key = std::make_shared<UIKit::UIButton>(UIKit::CGRectMake(30.0 * (digit % 5), 60.0 * (digit / 5), 28, 50));
        key->setTitle(std::to_string(digit), UIKit::UIControlStateNormal);
        key->addTarget(nullptr, [&typed, digit](UIKit::UIControl&) { typed += std::to_string(digit); },
                       UIKit::UIControlEventTouchUpInside);
        pad->addSubview(key);
    }
    ASSERT_TRUE(device->activate(kNotes)) << "the app's window becomes key; the lock window still takes the code";
    ASSERT_TRUE(device->typeDigits("2580"));
    EXPECT_EQ(typed, "2580");
    // A non-digit refuses the whole code: nothing is typed, as the later "25807" shows.
    EXPECT_FALSE(device->typeDigits("12a"));

    // tapText finds the view showing "7" and taps it, which fires the key's target.
    ASSERT_TRUE(device->tapText("7"));
    EXPECT_EQ(typed, "25807");
    EXPECT_FALSE(device->tapText("Nothing Like This"));

    // A disabled key takes no tap, and the reason says so (it is not covered).
    auto seven = std::dynamic_pointer_cast<UIKit::UIControl>(UIKit::Automation::findViewWithText("7", window));
    ASSERT_TRUE(seven);
    seven->setEnabled(false);
    // The error names the disabled key, and typed stays unchanged.
    EXPECT_EQ(device->tapText("7").error(), "\"7\" is disabled");
    EXPECT_EQ(typed, "25807");
}

TEST_F(Screen, TypedCodesAndDrawnPatternsNeverReachTheLog) {
    boot(SBProfile::iOS8);
    SpringBoard::SBCommandInterpreter interpreter(device);
    LogCapture log;
    // The secrets are made of digits that no log text of these commands holds.
    const char* failing[] = {"type 7526", "draw 7536", "type 75x6", "draw 75369", "draw 7536275362"};
    for (const char* line : failing) EXPECT_TRUE(interpreter.execute(line).failed) << line;

    std::string typed;
    auto passcode = fakeLockWindow(990, false, "Notes", "Enter Passcode");
    addKeys(passcode, &typed);
    EXPECT_FALSE(interpreter.execute("type 7526").failed);
    EXPECT_EQ(typed, "7526");
    // The passcode window is hidden so that draw finds the pattern pad in the next window.
    passcode->setHidden(true);
    auto pattern = fakeLockWindow(990, true, "Maps", "Draw pattern");
    addDots(pattern);
    EXPECT_FALSE(interpreter.execute("draw 7536").failed);

    const auto lines = log.lines();
    auto logged = [&lines](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    // The echoed command masks its argument as ****, whatever its length.
    EXPECT_TRUE(logged("Device command: type ****"));
    EXPECT_TRUE(logged("Device command: draw ****"));
    EXPECT_TRUE(logged("Device command failed: type takes the digits 0 to 9 only"));
    EXPECT_TRUE(logged("Device command failed: a pattern has at most 9 dots, not 10"));
    // Every digit in the secrets above is 2, 3, 5, 6, 7 or 9; 9 is left out of this check because
    // the error text "at most 9 dots" contains it.
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("23567"), std::string::npos) << line;
}

TEST_F(Screen, LongTypingRunsInLinearTimeAndOverlongPatternsAreRefusedBeforeAnyTouch) {
    boot(SBProfile::iOS8);
    SpringBoard::SBCommandInterpreter interpreter(device);
    // Keys on a plain window in front: each digit is one tap, whatever came before.
    auto controller = std::make_shared<UIKit::UIViewController>();
    auto keys = std::make_shared<UIKit::UIWindow>();
    keys->setRootViewController(controller);
    auto pad = std::make_shared<UIKit::UIView>(UIKit::CGRectMake(20, 200, 300, 300));
    pad->setAccessibilityIdentifier(DeviceControl::kPasscodeDialpadId);
    controller->view()->addSubview(pad);
    keys->makeKeyAndVisible();
    std::string typed;
    addKeys(keys, &typed);
    std::string digits;
    // 100000 digits cycling through 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, so every key is used and each
    // digit differs from the one before.
    for (int i = 0; i < 100 * 1000; ++i) digits += static_cast<char>('0' + (i * 7) % 10);
    auto reply = interpreter.execute("type " + digits);
    EXPECT_FALSE(reply.failed) << (reply.lines.empty() ? "" : reply.lines[0]);
    EXPECT_EQ(typed.size(), digits.size());
    // Plain == rather than EXPECT_EQ, so a mismatch does not print two 100000-character strings.
    EXPECT_TRUE(typed == digits);

    // Far more dots than a pad has: refused at once, the pad never touched.
    keys->setHidden(true);
    auto window = fakeLockWindow(990, true, "Maps", "Draw pattern");
    addDots(window);
    auto drawPad = UIKit::Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, window);
    ASSERT_TRUE(drawPad);
    auto recorder = std::make_shared<TouchRecorder>(drawPad->bounds());
    // Index 0 puts the recorder behind the dots; the dots take no touches, so a drag would reach
    // the recorder.
    drawPad->insertSubviewAtIndex(recorder, 0);
    std::string dots;
    // All 100000 dots are valid (0 to 8), so the refusal rests on the count alone, and the error
    // reports that count.
    for (int i = 0; i < 100 * 1000; ++i) dots += static_cast<char>('0' + i % 9);
    reply = interpreter.execute("draw " + dots);
    EXPECT_EQ(reply.lines, (std::vector<std::string>{"error: a pattern has at most 9 dots, not 100000"}));
    // The count is checked before any touch, so the recorder saw nothing.
    EXPECT_TRUE(recorder->points.empty());
    EXPECT_FALSE(interpreter.execute("draw 012345678").failed) << "all nine dots still draw";
    EXPECT_FALSE(recorder->points.empty());
}

}  // namespace
