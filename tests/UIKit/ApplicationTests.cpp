// The application's side of the system: launch through the main entry (delegate by
// class name, main storyboard per device kind, launch options), the life a host drives
// with its notifications, local notifications, the badge, background fetch, URLs and
// remote notifications.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/UIKit/UIApplicationMain.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;
using Lines = std::vector<std::string>;

// Writes each call it hears into a shared log.
class RecordingDelegate : public UIApplicationDelegate {
public:
    // The log is shared with the fixture's notification observers and the root controller, so all
    // entries land in one ordered list.
    explicit RecordingDelegate(Log log) : log_(std::move(log)) {}

    // Builds one line from the launch URL and notification body when present, the window's
    // visibility and root title when a window exists, and the state as an integer. The expected
    // state=1 means launch runs while inactive.
    bool applicationDidFinishLaunchingWithOptions(UIApplication& app, const UIApplicationLaunchOptions& o) override {
        std::string line = "didFinishLaunching";
        if (o.url) line += " url=" + *o.url;
        if (o.localNotification) line += " notification=" + o.localNotification->alertBody();
        // The main storyboard's window is there, not yet shown, its controller not yet in it.
        if (auto w = window()) {
            line += w->isHidden() ? " window=hidden" : " window=shown";
            if (w->rootViewController()) line += " root=" + w->rootViewController()->title();
        }
        line += std::string(" state=") + std::to_string(static_cast<int>(app.applicationState()));
        log_->push_back(line);
        return true;
    }
    void applicationWillResignActive(UIApplication&) override { log_->push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { log_->push_back("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication&) override { log_->push_back("willEnterForeground"); }
    void applicationDidBecomeActive(UIApplication&) override { log_->push_back("didBecomeActive"); }
    void applicationWillTerminate(UIApplication&) override { log_->push_back("willTerminate"); }
    void applicationDidReceiveLocalNotification(UIApplication&,
                                                const std::shared_ptr<UILocalNotification>& n) override {
        log_->push_back("didReceiveLocalNotification " + n->alertBody());
    }
    // Logs "-" when there is no source application. Answers true only for URLs that start with
    // "zenvarin:", since rfind at position 0 is a prefix test.
    bool applicationOpenURLSourceApplicationAnnotation(UIApplication&, const std::string& url,
                                                       const std::optional<std::string>& source,
                                                       const Foundation::Value&) override {
        log_->push_back("openURL " + url + " from " + source.value_or("-"));
        return url.rfind("zenvarin:", 0) == 0;
    }

    // While fetches is false, the app treats this delegate as lacking the fetch method. For remote
    // notifications it then uses the plain form.
    bool respondsToApplicationPerformFetchWithCompletionHandler() const override { return fetches; }
    void applicationPerformFetchWithCompletionHandler(UIApplication&,
                                                      UIBackgroundFetchCompletionHandler done) override {
        log_->push_back("performFetch");
        // Keeps the handler so the test can answer later, and more than once.
        pendingFetch = std::move(done);
    }
    bool respondsToApplicationDidReceiveRemoteNotificationFetchCompletionHandler() const override { return fetches; }
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(UIApplication&, const Foundation::Dictionary&,
                                                                       UIBackgroundFetchCompletionHandler done) override {
        log_->push_back("remoteNotification+fetch");
        // Answers NewData at once.
        done(UIBackgroundFetchResult::NewData);
    }
    void applicationDidReceiveRemoteNotification(UIApplication&, const Foundation::Dictionary&) override {
        log_->push_back("remoteNotification");
    }

    // Public so the test can switch fetch support and call the stored handler itself.
    bool fetches = false;
    UIBackgroundFetchCompletionHandler pendingFetch;

private:
    Log log_;
};

// Takes the host's side, logging what the app tells the system: state changes, the badge, banners,
// opened URLs and termination.
class Observer : public UIApplicationSystemObserver {
public:
    void applicationStateDidChange(UIApplicationState state) override {
        lines.push_back("state " + std::to_string(static_cast<int>(state)));
    }
    void applicationIconBadgeNumberDidChange(long n) override { lines.push_back("badge " + std::to_string(n)); }
    bool applicationDidPresentLocalNotification(const std::shared_ptr<UILocalNotification>& n) override {
        lines.push_back("banner " + n->alertBody());
        return true;
    }
    void applicationDidOpenURL(const std::string& url) override { lines.push_back("opened " + url); }
    void applicationWillTerminate() override { lines.push_back("terminated"); }
    Lines lines;
};

// Launches and storyboards refer to the delegate and root controller by these names, under which
// SetUp registers them.
constexpr const char* kDelegateClass = "TestAppDelegate";
constexpr const char* kRootClass = "TestAppRoot";

class ApplicationTest : public UIKitTest {
protected:
    // Saves the main bundle for TearDown to restore. Registers a delegate factory that records
    // each delegate it makes in made, and a root controller class named "Root" that logs into the
    // same log.
    void SetUp() override {
        UIKitTest::SetUp();
        previousBundle = Foundation::Bundle::mainBundle();
        log = makeLog();
        auto sharedLog = log;
        // Both factories capture the log by value; only the delegate factory also captures this,
        // to set made.
        registerApplicationDelegateClass(kDelegateClass, [this, sharedLog] {
            auto d = std::make_shared<RecordingDelegate>(sharedLog);
            made = d;
            return d;
        });
        UIStoryboard::registerClass(kRootClass, [sharedLog] { return std::make_shared<LoggingController>("Root", sharedLog); });
        for (const char* note :
             {UIApplication::UIApplicationDidFinishLaunchingNotification,
              UIApplication::UIApplicationWillResignActiveNotification,
              UIApplication::UIApplicationDidEnterBackgroundNotification,
              UIApplication::UIApplicationWillEnterForegroundNotification,
              UIApplication::UIApplicationDidBecomeActiveNotification,
              UIApplication::UIApplicationWillTerminateNotification}) {
            // Each lifecycle notification logs "post " plus its name after the first 13
            // characters. That drops the "UIApplication" prefix and gives lines such as "post
            // DidFinishLaunchingNotification".
            Foundation::NotificationCenter::defaultCenter().addObserverForName(
                note, [l = log](const std::string& name) { l->push_back("post " + name.substr(13)); });
        }
    }
    void TearDown() override {
        // Restores the bundle before the base teardown runs.
        Foundation::Bundle::setMainBundle(previousBundle);
        UIKitTest::TearDown();
    }

    // A main bundle whose Info.plist names `info`, with storyboards "Phone" and "Pad"
    // whose initial scenes are titled after them.
    void makeMainBundle(const Foundation::Dictionary& info) {
        const auto dir = root + "/Applications/Test.app";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(dir + "/Info.plist", Foundation::Value(info)));
        for (const char* name : {"Phone", "Pad"}) {
            // Each storyboard has one scene, "main", of the root class, titled after its file. The
            // root controller's title therefore shows which storyboard was loaded.
            Foundation::Dictionary scene{{"identifier", "main"}, {"class", kRootClass}, {"title", name}};
            Foundation::Dictionary sb{{"initialScene", "main"}, {"scenes", Foundation::Array{Foundation::Value(scene)}}};
            ASSERT_TRUE(Foundation::PropertyList::writeFile(dir + "/" + name + ".storyboard", Foundation::Value(sb)));
        }
        // Writing the files is not enough; launch reads Info.plist only from the main bundle.
        Foundation::Bundle::setMainBundle(Foundation::Bundle::bundleWithPath(dir));
    }

    UIApplication& app() { return UIApplication::sharedApplication(); }

    std::shared_ptr<Foundation::Bundle> previousBundle;
    Log log;
    std::shared_ptr<RecordingDelegate> made;
};

TEST_F(ApplicationTest, LaunchLoadsTheMainStoryboardOfTheDeviceKindAndBecomesActive) {
    struct Case {
        Foundation::UserInterfaceIdiom idiom;
        bool padEntry;
        const char* title;
    };
    // A phone uses the plain storyboard entry. A pad uses the pad entry when present and falls
    // back to the plain one when not.
    for (const auto& c : {Case{Foundation::UserInterfaceIdiom::Phone, true, "Phone"},
                          Case{Foundation::UserInterfaceIdiom::Pad, true, "Pad"},
                          Case{Foundation::UserInterfaceIdiom::Pad, false, "Phone"}}) {
        SCOPED_TRACE(c.title + std::string(c.padEntry ? " with ~ipad" : " without ~ipad"));
        // reset lets each case launch again in this process. The last check shows that otherwise a
        // second launch fails.
        app().reset();
        log->clear();
        auto facts = Foundation::DeviceFacts{};
        facts.idiom = c.idiom;
        Foundation::Device::setCurrent(facts);
        Foundation::Dictionary info{{kInfoKeyMainStoryboardFile, "Phone"}};
        if (c.padEntry) info[kInfoKeyMainStoryboardFilePad] = "Pad";
        makeMainBundle(info);

        UIApplicationLaunchRequest request;
        request.options.url = "zenvarin://open";
        // Launch runs through to Active synchronously. didFinishLaunching comes first, while
        // inactive, with the window hidden and no root yet. Then come the root's viewDidLoad and
        // viewWillAppear, then didBecomeActive; viewDidAppear waits for the next turn.
        ASSERT_TRUE(UIApplicationLaunch(kDelegateClass, request));
        // The first screen loads after the launch work.
        EXPECT_EQ(take(log), (Lines{"didFinishLaunching url=zenvarin://open window=hidden state=1",
                                    "post DidFinishLaunchingNotification", "Root.viewDidLoad", "Root.viewWillAppear",
                                    "didBecomeActive", "post DidBecomeActiveNotification"}));
        drain();
        EXPECT_EQ(take(log), Lines{"Root.viewDidAppear"});
        // The app keeps the very delegate the registered factory made.
        EXPECT_EQ(app().delegate(), made);
        EXPECT_EQ(app().applicationState(), UIApplicationState::Active);
        auto window = made->window();
        ASSERT_TRUE(window);
        // Launch makes the storyboard's window key.
        EXPECT_TRUE(window->isKeyWindow());
        ASSERT_TRUE(window->rootViewController());
        EXPECT_EQ(window->rootViewController()->title(), c.title);
        EXPECT_FALSE(UIApplicationLaunch(kDelegateClass, request));  // once per process
    }
}

TEST_F(ApplicationTest, LaunchFailuresAndABackgroundLaunch) {
    // No storyboard named: the app launches without a window; into the background here.
    makeMainBundle({});
    char arg0[] = "app", arg1[] = "--launch-in-background", arg2[] = "--launch-url", arg3[] = "x:y";
    char* argv[] = {arg0, arg1, arg2, arg3};
    // Going by the checks below, "--launch-in-background" sets inBackground and "--launch-url"
    // takes the next argument as the URL option.
    auto request = UIApplicationLaunchRequest::fromArguments(4, argv);
    EXPECT_TRUE(request.inBackground);
    EXPECT_EQ(request.options.keys(), Lines{UIApplicationLaunchOptions::UIApplicationLaunchOptionsURLKey});
    ASSERT_TRUE(UIApplicationLaunch(kDelegateClass, request));
    EXPECT_EQ(made->window(), nullptr);
    // Launched into the background, the app goes from didFinishLaunching to didEnterBackground
    // without becoming active.
    EXPECT_EQ(app().applicationState(), UIApplicationState::Background);
    EXPECT_EQ(take(log), (Lines{"didFinishLaunching url=x:y state=1", "post DidFinishLaunchingNotification",
                                "didEnterBackground", "post DidEnterBackgroundNotification"}));

    // An unknown delegate class or a broken storyboard.
    app().reset();
    char* plain[] = {arg0};
    // Returns 1 when no delegate class is registered under the name, and the app stays unlaunched.
    EXPECT_EQ(UIApplicationMain(1, plain, std::nullopt, "NoSuchDelegate"), 1);
    EXPECT_FALSE(app().isLaunched());
    // A storyboard named in Info.plist but absent from the bundle still lets launch succeed, only
    // without a window.
    makeMainBundle({{kInfoKeyMainStoryboardFile, "Missing"}});
    ASSERT_TRUE(UIApplicationLaunch(kDelegateClass, {}));
    EXPECT_EQ(made->window(), nullptr);
}

TEST_F(ApplicationTest, TheHostDrivesTheLifeInOrderAndTerminationEndsTheMainLoop) {
    makeMainBundle({{kInfoKeyMainStoryboardFile, "Phone"}});
    auto observer = std::make_shared<Observer>();
    // Registered before launch, so it sees every state change from launch on.
    app().addSystemObserver(observer);
    // Before launch nothing applies.
    EXPECT_FALSE(app().handleSystemEvent(UIApplicationSystemEvent::BecomeActive));

    // The host's messages arrive while the main loop runs.
    auto send = [&](const char* name) {
        // Maps the host's event name to an event; an unknown name gives nothing, as "explode"
        // shows at the end.
        auto event = UIApplication::systemEventNamed(name);
        ASSERT_TRUE(event) << name;
        // Queued on the main run loop, so these run only after UIApplicationMain launches and
        // starts that loop. Each logs "-> name", adding " refused" when handleSystemEvent returns
        // false.
        Foundation::RunLoop::main().perform([e = *event, l = log] {
            const bool did = UIApplication::sharedApplication().handleSystemEvent(e);
            l->push_back(std::string("-> ") + UIApplication::nameOfSystemEvent(e) + (did ? "" : " refused"));
        });
    };
    send("resignActive");
    // A transition into the state the app is already in is refused, here and for the second
    // enterBackground.
    send("resignActive");
    send("enterBackground");
    send("enterBackground");
    send("becomeActive");  // from the background: enters the foreground first
    send("enterBackground");  // from active: resigns first
    send("enterForeground");
    // Termination ends the main loop, which lets UIApplicationMain return 0.
    send("terminate");
    char arg0[] = "app";
    char* argv[] = {arg0};
    // Blocks while the main loop runs, until terminate is handled.
    EXPECT_EQ(UIApplicationMain(1, argv, std::string("UIApplication"), kDelegateClass), 0);
    auto lines = take(log);
    // The launch, as above, and the first screen's appearance.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Root.", 0) == 0; }),
                lines.end());
    // With the Root lines gone, the first four entries are the launch: didFinishLaunching, its
    // post, didBecomeActive and its post.
    lines.erase(lines.begin(), lines.begin() + 4);
    // Each event's "->" line follows the delegate calls and posts it caused, including the implied
    // steps.
    EXPECT_EQ(lines, (Lines{"willResignActive", "post WillResignActiveNotification", "-> resignActive",
                            "-> resignActive refused",
                            "didEnterBackground", "post DidEnterBackgroundNotification", "-> enterBackground",
                            "-> enterBackground refused",
                            "willEnterForeground", "post WillEnterForegroundNotification", "didBecomeActive",
                            "post DidBecomeActiveNotification", "-> becomeActive",
                            "willResignActive", "post WillResignActiveNotification", "didEnterBackground",
                            "post DidEnterBackgroundNotification", "-> enterBackground",
                            "willEnterForeground", "post WillEnterForegroundNotification", "-> enterForeground",
                            "willTerminate", "post WillTerminateNotification", "-> terminate"}));
    EXPECT_TRUE(app().isTerminated());
    // Active 0, inactive 1, background 2.
    EXPECT_EQ(observer->lines, (Lines{"state 0", "state 1", "state 2", "state 1", "state 0", "state 1", "state 2",
                                      "state 1", "terminated"}));
    // After termination, events are refused again.
    EXPECT_FALSE(app().handleSystemEvent(UIApplicationSystemEvent::BecomeActive));
    EXPECT_FALSE(UIApplication::systemEventNamed("explode"));
}

TEST_F(ApplicationTest, LocalNotificationsAreBannersInTheBackgroundAndGoToTheDelegateWhenActive) {
    makeMainBundle({});
    // An empty request launches into the active state, so notifications first go to the delegate.
    ASSERT_TRUE(UIApplicationLaunch(kDelegateClass, {}));
    auto observer = std::make_shared<Observer>();
    app().addSystemObserver(observer);
    log->clear();

    auto note = std::make_shared<UILocalNotification>();
    note->setAlertBody("Version 2 is out");
    note->setSoundName(UILocalNotification::UILocalNotificationDefaultSoundName);
    note->setUserInfo({{"message", "Get 2 now"}});
    app().presentLocalNotificationNow(note);  // active: to the delegate on the next turn
    // Nothing arrives during the call itself.
    EXPECT_EQ(take(log), Lines{});
    drain();
    EXPECT_EQ(take(log), Lines{"didReceiveLocalNotification Version 2 is out"});
    EXPECT_EQ(observer->lines, Lines{});

    // Sent directly, without the main loop.
    app().handleSystemEvent(UIApplicationSystemEvent::EnterBackground);
    log->clear();
    observer->lines.clear();
    app().presentLocalNotificationNow(note);  // background: a banner for the host
    drain();
    EXPECT_EQ(take(log), Lines{});
    // In the background the delegate is not called; the host gets a banner instead.
    EXPECT_EQ(observer->lines, Lines{"banner Version 2 is out"});
    // Both presentations, active and background, are kept and recorded.
    EXPECT_EQ(app().presentedLocalNotifications().size(), 2u);
    EXPECT_EQ(Foundation::Recorder::records(UIApplication::kRecordLocalNotification).size(), 2u);
    // Delivers to the delegate at once, without waiting for a turn.
    app().receiveLocalNotification(note);  // the user opens the banner
    EXPECT_EQ(take(log), Lines{"didReceiveLocalNotification Version 2 is out"});

    // What a host gets over a socket gives the same notification back; wrong types are dropped.
    auto dict = note->toDictionary();
    // A dictionary round trip gives an equal dictionary back. Fields never set come back as
    // defaults: repeatInterval none and no alertAction.
    auto back = UILocalNotification::fromDictionary(dict);
    EXPECT_EQ(back->toDictionary(), dict);
    EXPECT_EQ(back->userInfo().at("message"), Foundation::Value("Get 2 now"));
    EXPECT_EQ(back->repeatInterval(), NSCalendarUnitNone);
    EXPECT_FALSE(back->alertAction());
    // Values of the wrong type fall back to defaults. A number for repeatInterval is kept as a
    // calendar unit: 16 reads back as NSCalendarUnitDay.
    auto odd = UILocalNotification::fromDictionary({{"alertBody", 3}, {"userInfo", "x"}, {"repeatInterval", 16}});
    EXPECT_EQ(odd->alertBody(), "");
    EXPECT_TRUE(odd->userInfo().empty());
    EXPECT_EQ(odd->repeatInterval(), NSCalendarUnitDay);
}

TEST_F(ApplicationTest, BadgeURLsFetchesAndRemoteNotifications) {
    makeMainBundle({});
    ASSERT_TRUE(UIApplicationLaunch(kDelegateClass, {}));
    auto observer = std::make_shared<Observer>();
    app().addSystemObserver(observer);
    log->clear();

    // The badge: every change is told, a same value is not.
    app().setApplicationIconBadgeNumber(3);
    // Setting the same value again is not reported, so "badge 3" is logged once.
    app().setApplicationIconBadgeNumber(3);
    app().setApplicationIconBadgeNumber(0);

    // URLs: opening records; a URL without a scheme cannot open.
    struct UrlCase {
        const char* url;
        bool opens;
    };
    // The cases show that a URL opens only with a non-empty scheme before a colon. "no scheme" has
    // no colon, ":x" has an empty scheme, and "" has nothing.
    for (const auto& c : {UrlCase{"cydia://package/com.halvendor.Zenvarin", true},
                          UrlCase{"https://example.com", true}, UrlCase{"no scheme", false},
                          UrlCase{":x", false}, UrlCase{"", false}}) {
        // The static canOpenURL agrees with openURL in each case.
        EXPECT_EQ(UIApplication::canOpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(app().openURL(c.url), c.opens) << c.url;
    }
    // Only URLs that opened are kept, in order, and each is recorded once.
    EXPECT_EQ(app().openedURLs(), (Lines{"cydia://package/com.halvendor.Zenvarin", "https://example.com"}));
    EXPECT_EQ(Foundation::Recorder::records(UIApplication::kRecordOpenURL).size(), 2u);
    EXPECT_EQ(observer->lines, (Lines{"badge 3", "badge 0", "opened cydia://package/com.halvendor.Zenvarin",
                                      "opened https://example.com"}));
    // Goes to the delegate, whose prefix test decides the result; a missing source is logged as
    // "-".
    EXPECT_TRUE(app().openURLFromSourceApplication("zenvarin://x", std::string("com.apple.mobilesafari")));
    EXPECT_FALSE(app().openURLFromSourceApplication("other://x", std::nullopt));
    EXPECT_EQ(take(log), (Lines{"openURL zenvarin://x from com.apple.mobilesafari", "openURL other://x from -"}));

    // Background fetch: off until enabled, and only for a delegate that fetches.
    std::vector<UIBackgroundFetchResult> results;
    auto collect = [&](UIBackgroundFetchResult r) { results.push_back(r); };
    // With no minimum interval set, background fetch is off.
    EXPECT_FALSE(app().performBackgroundFetch(collect));
    app().setMinimumBackgroundFetchInterval(UIApplicationBackgroundFetchIntervalMinimum);
    EXPECT_EQ(app().minimumBackgroundFetchInterval(), UIApplicationBackgroundFetchIntervalMinimum);
    // Fetch is now enabled, but the delegate reports that it does not fetch, so the call is still
    // refused.
    EXPECT_FALSE(app().performBackgroundFetch(collect));
    made->fetches = true;
    // Accepted; the delegate now holds the handler.
    EXPECT_TRUE(app().performBackgroundFetch(collect));
    EXPECT_TRUE(results.empty());  // the delegate answers later
    made->pendingFetch(UIBackgroundFetchResult::NewData);
    // The handler forwards only its first answer, and the recorder also gets one entry, with
    // detail "newData".
    made->pendingFetch(UIBackgroundFetchResult::Failed);  // a second answer is ignored
    EXPECT_EQ(results, std::vector<UIBackgroundFetchResult>{UIBackgroundFetchResult::NewData});
    ASSERT_EQ(Foundation::Recorder::records(UIApplication::kRecordBackgroundFetch).size(), 1u);
    EXPECT_EQ(Foundation::Recorder::records(UIApplication::kRecordBackgroundFetch)[0].detail, "newData");

    // Remote notifications: the fetch form when the delegate answers it, else the plain one.
    app().registerForRemoteNotificationTypes(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
                                             UIRemoteNotificationTypeAlert);
    // Badge, sound and alert together read back as 7, which is also the registration record's
    // detail.
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7u);
    EXPECT_EQ(Foundation::Recorder::records(UIApplication::kRecordRemoteRegistration)[0].detail, "7");
    log->clear();
    // With fetches on, the fetch form runs, and the delegate answers NewData at once.
    app().receiveRemoteNotification({{"aps", Foundation::Dictionary{}}}, collect);
    made->fetches = false;
    // With fetches off, the plain form runs. The handler still gets an answer, NoData, as the last
    // result shows.
    app().receiveRemoteNotification({}, collect);
    EXPECT_EQ(take(log), (Lines{"remoteNotification+fetch", "remoteNotification"}));
    EXPECT_EQ(results.back(), UIBackgroundFetchResult::NoData);
}

}  // namespace
}  // namespace zvtest
