// UIApplication, the app's side of the system: its delegate and state, the events a
// host drives, local and remote notifications, background fetch, opened URLs and the
// icon badge. (Windows and touches are in UIApplication.cpp.)

#include <algorithm>
#include <cctype>
#include <memory>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UILocalNotification.h"

namespace UIKit {

namespace {

// Pairs each system event with its text name. systemEventNamed and nameOfSystemEvent both scan
// this one table, so an entry added here is found in both directions.
struct SystemEventName {
    UIApplicationSystemEvent event;
    const char* name;
};
constexpr SystemEventName kSystemEventNames[] = {
    {UIApplicationSystemEvent::ResignActive, "resignActive"},
    {UIApplicationSystemEvent::EnterBackground, "enterBackground"},
    {UIApplicationSystemEvent::EnterForeground, "enterForeground"},
    {UIApplicationSystemEvent::BecomeActive, "becomeActive"},
    {UIApplicationSystemEvent::Terminate, "terminate"},
};

// Gives the state's name for the debug log. "?" comes back only for a value outside the three
// enumerators.
const char* stateName(UIApplicationState state) {
    switch (state) {
        case UIApplicationState::Active: return "active";
        case UIApplicationState::Inactive: return "inactive";
        case UIApplicationState::Background: return "background";
    }
    return "?";
}

// Gives the name that onceOnly records under kRecordBackgroundFetch for each accepted result.
const char* fetchResultName(UIBackgroundFetchResult result) {
    switch (result) {
        case UIBackgroundFetchResult::NewData: return "newData";
        case UIBackgroundFetchResult::NoData: return "noData";
        case UIBackgroundFetchResult::Failed: return "failed";
    }
    return "?";
}

// A completion handler that passes on its first call only.
UIBackgroundFetchCompletionHandler onceOnly(const char* what, UIBackgroundFetchCompletionHandler then) {
    // The flag lives in a shared_ptr, so every copy of the returned handler shares it. A copy
    // called after any other copy has already been called is therefore ignored as well.
    auto called = std::make_shared<bool>(false);
    return [what, called, then = std::move(then)](UIBackgroundFetchResult result) {
        if (*called) {
            ZLOG_WARN("The completion handler of {} was called again; ignored", what);
            return;
        }
        *called = true;
        // The result is recorded before it is passed on, so the record shows each accepted
        // completion even when `then` is empty.
        Foundation::Recorder::record(UIApplication::kRecordBackgroundFetch, fetchResultName(result));
        if (then) then(result);
    };
}

}  // namespace

// Gives one key per option that is set, in a fixed order: URL, source application, local
// notification, remote notification. The list is empty when no option is set.
std::vector<std::string> UIApplicationLaunchOptions::keys() const {
    std::vector<std::string> k;
    if (url) k.emplace_back(UIApplicationLaunchOptionsURLKey);
    if (sourceApplication) k.emplace_back(UIApplicationLaunchOptionsSourceApplicationKey);
    if (localNotification) k.emplace_back(UIApplicationLaunchOptionsLocalNotificationKey);
    if (remoteNotification) k.emplace_back(UIApplicationLaunchOptionsRemoteNotificationKey);
    return k;
}

// Example: domain "D", code 3 and description "bad" give "D 3: bad".
std::string NSError::description() const { return domain + " " + std::to_string(code) + ": " + localizedDescription; }

template <typename F>
void UIApplication::tellObservers(F&& f) {
    // Iterates over a copy, so an observer that adds or removes observers inside its callback does
    // not disturb this loop. Entries whose observer has gone are skipped here, not pruned.
    auto list = observers_;
    for (const auto& weak : list) {
        if (auto o = weak.lock()) f(*o);
    }
}

// A null observer is ignored. Removing the observer first keeps it listed once, so adding it twice
// still gives one callback per change.
void UIApplication::addSystemObserver(const std::shared_ptr<UIApplicationSystemObserver>& observer) {
    if (!observer) return;
    removeSystemObserver(observer);
    observers_.push_back(observer);
}

// Besides the given observer, this also drops every expired entry that it meets.
void UIApplication::removeSystemObserver(const std::shared_ptr<UIApplicationSystemObserver>& observer) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const auto& w) { return w.expired() || w.lock() == observer; }),
                     observers_.end());
}

// Only a real change is logged and told to observers. Setting the current state again notifies no
// one.
void UIApplication::setState(UIApplicationState state) {
    if (state_ == state) return;
    ZLOG_DEBUG("Application state: {} -> {}", stateName(state_), stateName(state));
    state_ = state;
    tellObservers([state](UIApplicationSystemObserver& o) { o.applicationStateDidChange(state); });
}

// Launching runs once; a second call returns false without reaching the delegate. The state
// becomes Inactive before the delegate's launch method runs, and becoming active is left to a
// later BecomeActive event. The result is the delegate's answer, or true when there is no
// delegate.
bool UIApplication::finishLaunching(const UIApplicationLaunchOptions& options) {
    checkMainThread("finishLaunching");
    if (launched_) {
        ZLOG_WARN("The application has already finished launching");
        return false;
    }
    launched_ = true;
    setState(UIApplicationState::Inactive);
    // A local copy, so the delegate's launch method and the notification after it are tied to the
    // delegate that was set when launching began.
    auto delegate = delegate_;
    bool answer = true;
    if (delegate) answer = delegate->applicationDidFinishLaunchingWithOptions(*this, options);
    Foundation::NotificationCenter::defaultCenter().postNotificationName(UIApplicationDidFinishLaunchingNotification);
    return answer;
}

// Exact, case-sensitive match against the table. An unknown name gives nullopt.
std::optional<UIApplicationSystemEvent> UIApplication::systemEventNamed(std::string_view name) {
    for (const auto& e : kSystemEventNames) {
        if (name == e.name) return e.event;
    }
    return std::nullopt;
}

const char* UIApplication::nameOfSystemEvent(UIApplicationSystemEvent event) {
    for (const auto& e : kSystemEventNames) {
        if (e.event == event) return e.name;
    }
    return "?";
}

// Refused (false) before launch and after termination. Each event applies only from certain
// states; otherwise it breaks to the log below and returns false. Steps that were skipped are
// filled in by recursion, so the delegate sees the whole sequence: from Background, BecomeActive
// first runs EnterForeground, giving willEnterForeground and then didBecomeActive.
bool UIApplication::handleSystemEvent(UIApplicationSystemEvent event) {
    checkMainThread("handleSystemEvent");
    if (!launched_ || terminated_) {
        ZLOG_WARN("System event {} refused: the application is {}", nameOfSystemEvent(event),
                  terminated_ ? "terminated" : "not launched");
        return false;
    }
    auto delegate = delegate_;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    switch (event) {
        case UIApplicationSystemEvent::ResignActive:
            // Example: an Inactive or Background app that gets ResignActive breaks here, and the
            // call returns false with no callbacks.
            if (state_ != UIApplicationState::Active) break;
            setState(UIApplicationState::Inactive);
            if (delegate) delegate->applicationWillResignActive(*this);
            center.postNotificationName(UIApplicationWillResignActiveNotification);
            return true;
        case UIApplicationSystemEvent::EnterBackground:
            if (state_ == UIApplicationState::Background) break;
            // Trace from Active: ResignActive moves the app to Inactive and calls
            // willResignActive. The app then goes to Background and calls didEnterBackground.
            if (state_ == UIApplicationState::Active) handleSystemEvent(UIApplicationSystemEvent::ResignActive);
            setState(UIApplicationState::Background);
            if (delegate) delegate->applicationDidEnterBackground(*this);
            center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
            return true;
        case UIApplicationSystemEvent::EnterForeground:
            if (state_ != UIApplicationState::Background) break;
            setState(UIApplicationState::Inactive);
            if (delegate) delegate->applicationWillEnterForeground(*this);
            center.postNotificationName(UIApplicationWillEnterForegroundNotification);
            return true;
        case UIApplicationSystemEvent::BecomeActive:
            if (state_ == UIApplicationState::Active) break;
            if (state_ == UIApplicationState::Background) handleSystemEvent(UIApplicationSystemEvent::EnterForeground);
            setState(UIApplicationState::Active);
            if (delegate) delegate->applicationDidBecomeActive(*this);
            center.postNotificationName(UIApplicationDidBecomeActiveNotification);
            return true;
        // Termination applies in every state; from Active it resigns first. terminated_ is set
        // only after the delegate's willTerminate and the notification. The main run loop is
        // stopped last, so a loop rerun until the app reports termination ends here.
        case UIApplicationSystemEvent::Terminate:
            if (state_ == UIApplicationState::Active) handleSystemEvent(UIApplicationSystemEvent::ResignActive);
            if (delegate) delegate->applicationWillTerminate(*this);
            center.postNotificationName(UIApplicationWillTerminateNotification);
            terminated_ = true;
            tellObservers([](UIApplicationSystemObserver& o) { o.applicationWillTerminate(); });
            Foundation::RunLoop::main().stop();
            return true;
    }
    // Reached only through a break, when the event does not apply to the current state.
    ZLOG_DEBUG("System event {} does not apply to an {} application", nameOfSystemEvent(event), stateName(state_));
    return false;
}

// ---- local notifications ----

bool UIApplication::presentLocalNotificationNow(const std::shared_ptr<UILocalNotification>& notification) {
    // The notification is kept and recorded in every state. When the app is Active, the delegate
    // gets it on a later turn of the main run loop, not inside this call, and the result is true.
    // Otherwise the observers are asked: false if any of them declines, true if all accept or
    // there are none.
    checkMainThread("presentLocalNotificationNow");
    if (!notification) {
        ZLOG_WARN("presentLocalNotificationNow without a notification");
        return false;
    }
    presentedNotifications_.push_back(notification);
    Foundation::Recorder::record(kRecordLocalNotification, notification->alertBody());
    if (state_ == UIApplicationState::Active) {
        // Captures the shared_ptr, so the notification lives until it is delivered. Delivery goes
        // through the shared application, not through `this`.
        Foundation::RunLoop::main().perform([notification] {
            UIApplication::sharedApplication().receiveLocalNotification(notification);
        });
        return true;
    }
    bool taken = true;
    tellObservers([&](UIApplicationSystemObserver& o) {
        if (!o.applicationDidPresentLocalNotification(notification)) taken = false;
    });
    return taken;
}

void UIApplication::receiveLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
    if (!notification) return;
    if (auto delegate = delegate_) delegate->applicationDidReceiveLocalNotification(*this, notification);
}

// ---- badge ----

void UIApplication::setApplicationIconBadgeNumber(long number) {
    // An unchanged number reaches no observer.
    if (number == badge_) return;
    badge_ = number;
    tellObservers([number](UIApplicationSystemObserver& o) { o.applicationIconBadgeNumberDidChange(number); });
}

// ---- background fetch ----

void UIApplication::setMinimumBackgroundFetchInterval(double interval) {
    // Written as !(interval >= 0) so that NaN is rejected along with negatives, because every
    // comparison with NaN is false.
    if (!(interval >= 0)) {
        ZLOG_WARN("Background fetch interval {} is not a duration; fetching stays as it was", interval);
        return;
    }
    fetchInterval_ = interval;
}

// The completion is wrapped in onceOnly, so a delegate that calls it twice gets a warning and only
// the first result is recorded and passed on. The remote path dereferences userInfo, so it needs a
// non-null pointer; the local path passes null. The result is always true.
bool UIApplication::deliverFetchTo(const std::shared_ptr<UIApplicationDelegate>& delegate,
                                   UIBackgroundFetchCompletionHandler completion, bool remote,
                                   const Foundation::Dictionary* userInfo) {
    if (remote) {
        delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            *this, *userInfo, onceOnly("a remote notification", std::move(completion)));
    } else {
        delegate->applicationPerformFetchWithCompletionHandler(*this,
                                                               onceOnly("a background fetch", std::move(completion)));
    }
    return true;
}

bool UIApplication::performBackgroundFetch(UIBackgroundFetchCompletionHandler completion) {
    checkMainThread("performBackgroundFetch");
    // With fetching at Never, the delegate is not asked and the completion is never called.
    if (fetchInterval_ == UIApplicationBackgroundFetchIntervalNever) {
        ZLOG_DEBUG("No background fetch: the app has not enabled it");
        return false;
    }
    auto delegate = delegate_;
    // The delegate must both exist and report that it responds to the fetch method.
    if (!delegate || !delegate->respondsToApplicationPerformFetchWithCompletionHandler()) {
        ZLOG_WARN("Background fetch is enabled but the delegate does not perform fetches");
        return false;
    }
    return deliverFetchTo(delegate, std::move(completion), false, nullptr);
}

// ---- URLs ----

bool UIApplication::canOpenURL(const std::string& url) {
    // Checks only for a scheme: at least one character before the first colon, each a letter, a
    // digit, '+', '-' or '.'. Example: "tel:123" passes, ":x" fails because the colon is at 0, and
    // "a b:c" fails on the space.
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(url.begin(), url.begin() + static_cast<long>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// The URL is kept in openedURLs_, recorded and told to observers. The delegate is not called here;
// openURLFromSourceApplication is the path that reaches it.
bool UIApplication::openURL(const std::string& url) {
    checkMainThread("openURL");
    if (!canOpenURL(url)) {
        ZLOG_WARN("Cannot open '{}': it has no scheme", url);
        return false;
    }
    openedURLs_.push_back(url);
    Foundation::Recorder::record(kRecordOpenURL, url);
    tellObservers([&](UIApplicationSystemObserver& o) { o.applicationDidOpenURL(url); });
    return true;
}

// No scheme check is done here. The result is false without a delegate; otherwise it is the
// delegate's answer.
bool UIApplication::openURLFromSourceApplication(const std::string& url,
                                                 const std::optional<std::string>& sourceApplication,
                                                 const Foundation::Value& annotation) {
    auto delegate = delegate_;
    if (!delegate) return false;
    return delegate->applicationOpenURLSourceApplicationAnnotation(*this, url, sourceApplication, annotation);
}

// ---- remote notifications ----

void UIApplication::registerForRemoteNotificationTypes(unsigned types) {
    // Stores the types mask and records it as a decimal number.
    remoteTypes_ = types;
    Foundation::Recorder::record(kRecordRemoteRegistration, std::to_string(types));
}

void UIApplication::deliverRemoteNotificationDeviceToken(const Foundation::Data& deviceToken) {
    if (auto delegate = delegate_) delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
}

void UIApplication::failRemoteNotificationRegistration(const NSError& error) {
    if (auto delegate = delegate_) delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

// With no delegate, the completion is never called. A delegate that responds to the
// fetch-completion method gets only that method, with the completion wrapped once-only. Otherwise
// the plain method runs, and the completion is called at once with NoData.
void UIApplication::receiveRemoteNotification(const Foundation::Dictionary& userInfo,
                                              UIBackgroundFetchCompletionHandler completion) {
    auto delegate = delegate_;
    if (!delegate) return;
    if (delegate->respondsToApplicationDidReceiveRemoteNotificationFetchCompletionHandler()) {
        deliverFetchTo(delegate, std::move(completion), true, &userInfo);
        return;
    }
    delegate->applicationDidReceiveRemoteNotification(*this, userInfo);
    if (completion) completion(UIBackgroundFetchResult::NoData);
}

}  // namespace UIKit
