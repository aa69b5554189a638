// A small app that stands in for the settings app in the app-process tests: it uses
// UIApplicationMain like any app, and writes what it hears from the system, one line
// each, to Documents/app-events.log, so that a test can read the order.
//
// Its screen: a navigation controller whose first screen ("Home") has buttons (Push,
// Message, Alert, Inactive, Open, Garble, Badge, Swell, Crash, Timer, Lock, Respring, and two
// called Twice), a text field and a table (rows "Alpha", and "Beta" with a switch that
// is on). "Garble" gives the screen a title that is not UTF-8, "Swell" one longer than
// the channel carries in a frame. "Inactive" leaves the app
// in front but not active, as the system's resign does (until the home screen makes it
// active again, e.g. on unlocking the device). "Lock" presents the app's own lock (a
// passcode stand-in), and once it covers the screen the field below it is being edited,
// as an app's own code may start editing behind its lock.
// Entering the background it presents a local notification "Come back". It fetches in
// the background (new data).
// "Message" sends a message to the lock agent's messaging centre.
//
// Each start writes one line to Documents/app-start.log before UIApplicationMain:
// "pid P parent Q channel C run N...": its process and its parent's, the channel its
// environment names, and the names of the app sockets in the device's run folder.
// When Documents/launch-before-hello exists, it then asks the home screen's services
// to launch Notes in the background and notes how that went ("early launch ...").
// When Documents/die-entering-foreground exists as the home screen brings the app back
// to the front, the app removes it, notes "willEnterForeground" and kills itself
// (SIGKILL) before it answers: an app that dies after the home screen asked it back.
// While Documents/disk-full exists, its pictures for the home screen (the files named
// "UIApplication...") cannot be written: the disk is full.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/NSIndexPath.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

using namespace UIKit;

namespace {

constexpr const char* kDelegateClass = "TestAppDelegate";
constexpr const char* kEventsFile = "app-events.log";
constexpr const char* kStartFile = "app-start.log";
constexpr const char* kAgentCenter = "com.halvendor.Zenvarin.message";
constexpr const char* kEarlyLaunchFile = "launch-before-hello";
constexpr const char* kEarlyLaunchApp = "com.apple.mobilenotes";
constexpr const char* kDieEnteringForegroundFile = "die-entering-foreground";
constexpr const char* kDiskFullFile = "disk-full";
constexpr const char* kPicturePrefix = "UIApplication";

void note(const std::string& line) {
    std::ofstream out(Foundation::Paths::documentsDirectory() + "/" + kEventsFile, std::ios::app);
    out << line << '\n';
}

class Rows : public UITableViewDataSource {
public:
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 2; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "row");
        cell->textLabel()->setText(path.row() == 0 ? "Alpha" : "Beta");
        if (path.row() == 1) {
            auto toggle = std::make_shared<UISwitch>();
            toggle->setOn(true);
            cell->setAccessoryView(toggle);
        }
        return cell;
    }
};

// A stand-in for the kit's passcode screen: its prompt (found by the kit's
// identifier) and a dial pad; four digits close it. No title: `app:` names its class.
class PasscodeController : public UIViewController {
public:
    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(UIColor::whiteColor());
        prompt_ = std::make_shared<UILabel>(CGRectMake(20, 80, 300, 30));
        prompt_->setText("Enter passcode");
        prompt_->setAccessibilityIdentifier("NWLock.prompt");
        root->addSubview(prompt_);
        std::weak_ptr<PasscodeController> weak = std::static_pointer_cast<PasscodeController>(shared_from_this());
        for (int digit = 0; digit <= 9; ++digit) {
            auto key = UIButton::buttonWithType(UIButtonType::System);
            key->setFrame(CGRectMake(20 + (digit % 3) * 80, 140 + (digit / 3) * 50, 60, 40));
            key->setTitle(std::to_string(digit), UIControlStateNormal);
            key->addTarget(shared_from_this(), [weak, digit](UIControl&) {
                auto me = weak.lock();
                if (!me) return;
                me->entered_ += std::to_string(digit);
                note("digit " + std::to_string(digit));
                if (me->entered_.size() == 4) me->dismissViewControllerAnimated(false);
            }, UIControlEventTouchUpInside);
            root->addSubview(key);
        }
    }

private:
    std::shared_ptr<UILabel> prompt_;
    std::string entered_;
};

class HomeController : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("Home");
        auto root = view();
        root->setBackgroundColor(UIColor{0.8, 0.2, 0.2, 1});  // kBackground in the tests
        auto self = std::static_pointer_cast<HomeController>(shared_from_this());
        std::weak_ptr<HomeController> weak = self;
        double y = 70;
        auto button = [&](const std::string& title, double x, UIControl::Action action) {
            auto b = UIButton::buttonWithType(UIButtonType::System);
            b->setFrame(CGRectMake(x, y, 150, 34));
            b->setTitle(title, UIControlStateNormal);
            b->addTarget(self, std::move(action), UIControlEventTouchUpInside);
            root->addSubview(b);
        };
        button("Push", 20, [weak](UIControl&) {
            auto me = weak.lock();
            if (!me) return;
            auto detail = std::make_shared<UIViewController>();
            detail->setTitle("Detail");
            me->navigationController()->pushViewController(detail, false);
        });
        button("Message", 200, [](UIControl&) {
            note("message sent");
            AppSupport::MessagingCenter::centerNamed(kAgentCenter)->sendMessageName("TestAppMessage");
        });
        y += 40;
        button("Alert", 20, [](UIControl&) {
            UIAlertView::alertWithTitle("Hello", "World", {}, std::string("Cancel"), {"OK"})->show();
        });
        button("Inactive", 200, [](UIControl&) {
            UIApplication::sharedApplication().handleSystemEvent(UIApplicationSystemEvent::ResignActive);
        });
        y += 40;
        button("Open", 20, [](UIControl&) { UIApplication::sharedApplication().openURL("https://example.com/page"); });
        // A title that is not UTF-8 (Latin-1), as a file of another system may hold.
        button("Garble", 200, [weak](UIControl&) {
            if (auto me = weak.lock()) me->setTitle("Caf\xe9");
            note("garbled");
        });
        y += 40;
        button("Badge", 20, [](UIControl&) { UIApplication::sharedApplication().setApplicationIconBadgeNumber(3); });
        // A title longer than the channel's frame: the screen's lines cannot be sent.
        button("Swell", 200, [weak](UIControl&) {
            if (auto me = weak.lock()) me->setTitle(std::string(UIKit::AppChannel::kMaxFrameBytes + 1, 'w'));
            note("swelled");
        });
        y += 40;
        button("Crash", 20, [](UIControl&) { std::abort(); });
        // Asks the home screen to restart, from the main thread, as the developer screen does.
        button("Respring", 200, [](UIControl&) {
            note("respring asked");
            SpringBoardServices::SBSRequestRespring();
        });
        y += 40;
        button("Timer", 20, [](UIControl&) {
            note("timer set");
            Foundation::RunLoop::main().scheduleTimer(10, false, [](Foundation::Timer&) { note("timer fired"); });
        });
        button("Lock", 200, [weak](UIControl&) {
            auto me = weak.lock();
            if (!me) return;
            me->presentViewController(std::make_shared<PasscodeController>(), false);
            // After the turn in which the lock comes to cover the screen.
            Foundation::RunLoop::main().perform([weak] {
                if (auto me = weak.lock()) me->field_->becomeFirstResponder();
            });
        });
        y += 40;
        button("Twice", 20, [](UIControl&) { note("tapped left Twice"); });
        button("Twice", 200, [](UIControl&) { note("tapped right Twice"); });
        y += 40;
        field_ = std::make_shared<UITextField>(CGRectMake(20, y, 300, 34));
        field_->setPlaceholder("Name");
        root->addSubview(field_);
        y += 44;
        rows_ = std::make_shared<Rows>();
        table_ = std::make_shared<UITableView>(CGRectMake(0, y, 375, 120));
        table_->setDataSource(rows_);
        root->addSubview(table_);
    }

private:
    std::shared_ptr<UITextField> field_;
    std::shared_ptr<UITableView> table_;
    std::shared_ptr<Rows> rows_;
};

class TestAppDelegate : public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const UIApplicationLaunchOptions& options) override {
        std::string line = "launch";
        if (options.url) line += " url=" + *options.url;
        if (options.localNotification) line += " notification=" + options.localNotification->alertBody();
        note(line);
        app.setMinimumBackgroundFetchInterval(UIApplicationBackgroundFetchIntervalMinimum);
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        auto navigation = std::make_shared<UINavigationController>();
        navigation->setViewControllers({std::make_shared<HomeController>()}, false);
        window->setRootViewController(navigation);
        setWindow(window);
        window->makeKeyAndVisible();
        return true;
    }
    void applicationWillResignActive(UIApplication&) override { note("willResignActive"); }
    void applicationDidEnterBackground(UIApplication& app) override {
        note("didEnterBackground");
        auto notification = std::make_shared<UILocalNotification>();
        notification->setAlertBody("Come back");
        app.presentLocalNotificationNow(notification);
    }
    void applicationWillEnterForeground(UIApplication&) override {
        note("willEnterForeground");
        std::error_code ec;
        if (std::filesystem::remove(Foundation::Paths::documentsDirectory() + "/" + kDieEnteringForegroundFile, ec)) {
            ::raise(SIGKILL);
        }
    }
    void applicationDidBecomeActive(UIApplication&) override { note("didBecomeActive"); }
    void applicationWillTerminate(UIApplication&) override { note("willTerminate"); }
    bool applicationOpenURLSourceApplicationAnnotation(UIApplication&, const std::string& url,
                                                       const std::optional<std::string>&,
                                                       const Foundation::Value&) override {
        note("openURL " + url);
        return true;
    }
    void applicationDidReceiveLocalNotification(UIApplication&,
                                                const std::shared_ptr<UILocalNotification>& notification) override {
        note("notification " + notification->alertBody());
    }
    bool respondsToApplicationPerformFetchWithCompletionHandler() const override { return true; }
    void applicationPerformFetchWithCompletionHandler(UIApplication&, UIBackgroundFetchCompletionHandler done) override {
        note("fetch");
        done(UIBackgroundFetchResult::NewData);
    }
};

void noteStart() {
    const char* channel = std::getenv("ZENVARIN_APP_CHANNEL");
    std::string line = "pid " + std::to_string(::getpid()) + " parent " + std::to_string(::getppid()) + " channel " +
                       (channel ? channel : "(none)") + " run";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Foundation::Paths::runDirectory(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("app.", 0) == 0) line += " " + name;
    }
    std::ofstream(Foundation::Paths::documentsDirectory() + "/" + kStartFile, std::ios::app) << line << '\n';
    // Asked to, it asks the home screen for a launch before it says hello.
    if (std::filesystem::exists(Foundation::Paths::documentsDirectory() + "/" + kEarlyLaunchFile, ec)) {
        const int status = SpringBoardServices::SBSLaunchApplicationWithIdentifier(kEarlyLaunchApp, true);
        note(status == SpringBoardServices::kSBSLaunchSucceeded ? "early launch succeeded"
                                                                  : "early launch failed " + std::to_string(status));
    }
}

int pictureWriteFault(const std::string& path) {
    const bool picture = Foundation::Files::lastPathComponent(path).rfind(kPicturePrefix, 0) == 0;
    std::error_code ec;
    const bool full = std::filesystem::exists(Foundation::Paths::documentsDirectory() + "/" + kDiskFullFile, ec);
    return picture && full ? ENOSPC : 0;
}

}  // namespace

int main(int argc, char** argv) {
    noteStart();
    Foundation::Files::setWriteFaultForTesting(pictureWriteFault);
    registerApplicationDelegateClass(kDelegateClass, [] { return std::make_shared<TestAppDelegate>(); });
    return UIApplicationMain(argc, argv, std::nullopt, kDelegateClass);
}
