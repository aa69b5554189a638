#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UnixSocketAddress.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UILocalNotification.h"

namespace UIKit {
namespace {

namespace C = AppChannel;
using Foundation::Dictionary;
using Foundation::Value;

constexpr double kWelcomeTimeoutSeconds = 60;
constexpr double kLaunchTimeoutSeconds = 300;
// A fetch's completion may wait for the network.
constexpr double kFetchTimeoutSeconds = 60;

constexpr const char* kFetchNewData = "newData";
constexpr const char* kFetchNoData = "noData";
constexpr const char* kFetchFailed = "failed";
constexpr const char* kErrorNoFetch = "the app does not fetch in the background";
constexpr const char* kErrorFetchUnfinished = "the app's fetch did not finish";
constexpr const char* kErrorRender = "the app could not render its screen";
constexpr const char* kErrorUnknown = "the app does not know the command {}";
constexpr const char* kErrorLogoTaps = "tap-logo takes a number of taps from 1 to {}";

struct HostState {
    C::AppChannelConnection connection;
    Foundation::RunLoop::SourceId source = 0;
    bool suspended = false;
    bool busy = false;
    bool hostGone = false;
    std::shared_ptr<UIApplicationSystemObserver> observer;
};

HostState& state() {
    static HostState* s = new HostState();
    return *s;
}

class HostObserver : public UIApplicationSystemObserver {
public:
    void applicationIconBadgeNumberDidChange(long number) override {
        auto message = C::makeMessage(C::kEventBadge);
        message[C::kKeyNumber] = Value(static_cast<std::int64_t>(number));
        state().connection.send(message);
    }
    bool applicationDidPresentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) override {
        if (!notification) return false;
        auto message = C::makeMessage(C::kEventNotification);
        message[C::kKeyNotification] = Value(notification->toDictionary());
        return state().connection.send(message);
    }
    void applicationDidOpenURL(const std::string& url) override {
        auto message = C::makeMessage(C::kEventOpenURL);
        message[C::kKeyURL] = Value(url);
        state().connection.send(message);
    }
};

Dictionary replyOf(const UIApplicationHostScreen::Outcome& outcome) {
    auto reply = C::makeMessage(C::kReply);
    reply[C::kKeyOK] = Value(outcome.ok);
    if (!outcome.error.empty()) reply[C::kKeyError] = Value(outcome.error);
    if (!outcome.note.empty()) reply[C::kKeyNote] = Value(outcome.note);
    return reply;
}

Dictionary okReply() { return replyOf({}); }

Dictionary errorReply(std::string error) {
    UIApplicationHostScreen::Outcome outcome;
    outcome.ok = false;
    outcome.error = std::move(error);
    return replyOf(outcome);
}

std::shared_ptr<UILocalNotification> notificationIn(const Dictionary& message) {
    auto it = message.find(C::kKeyNotification);
    if (it == message.end() || !it->second.dictionaryValue()) return nullptr;
    return UILocalNotification::fromDictionary(*it->second.dictionaryValue());
}

// What the home screen asked for has run, and so has the work it set off in the
// background (a list built on a global queue and handed to the main queue), so that the
// next command sees the screen it leads to.
void settle() { Foundation::DispatchQueue::drainAll(); }

std::string temporaryFile(const char* name) {
    return (std::filesystem::path(Foundation::Paths::temporaryDirectory()) / name).string();
}

// Moves the device time to `target` (seconds since 1970). Running, the app runs what
// falls due on the way; suspended, its clock only moves.
void advanceTo(double target) {
    auto clock = std::dynamic_pointer_cast<Foundation::VirtualClock>(Foundation::Clock::shared());
    if (!clock) return;
    const double delta = target - clock->now();
    if (delta <= 0) return;
    if (state().suspended) {
        clock->set(target);
    } else {
        Foundation::RunLoop::main().advanceBy(delta);
        settle();
    }
}

Dictionary fetch() {
    auto& app = UIApplication::sharedApplication();
    auto result = std::make_shared<std::optional<UIBackgroundFetchResult>>();
    if (!app.performBackgroundFetch([result](UIBackgroundFetchResult r) { *result = r; })) {
        return errorReply(kErrorNoFetch);
    }
    Foundation::RunLoop::main().runUntil([result] { return result->has_value(); }, kFetchTimeoutSeconds);
    if (!result->has_value()) return errorReply(kErrorFetchUnfinished);
    auto reply = okReply();
    const char* name = **result == UIBackgroundFetchResult::NewData  ? kFetchNewData
                       : **result == UIBackgroundFetchResult::NoData ? kFetchNoData
                                                                     : kFetchFailed;
    reply[C::kKeyResult] = Value(name);
    return reply;
}

// One command of the home screen; its reply.
Dictionary handle(const Dictionary& message) {
    auto& app = UIApplication::sharedApplication();
    const std::string name = C::messageName(message);
    if (name == C::kActivate) {
        state().suspended = false;
        app.handleSystemEvent(UIApplicationSystemEvent::EnterForeground);
        if (auto url = C::stringEntry(message, C::kKeyURL)) {
            app.openURLFromSourceApplication(*url, C::stringEntry(message, C::kKeySourceApplication));
        }
        if (auto notification = notificationIn(message)) app.receiveLocalNotification(notification);
        app.handleSystemEvent(UIApplicationSystemEvent::BecomeActive);
        settle();
        return okReply();
    }
    if (name == C::kResign || name == C::kBecomeActive) {
        if (name == C::kBecomeActive) state().suspended = false;
        app.handleSystemEvent(name == C::kResign ? UIApplicationSystemEvent::ResignActive
                                                 : UIApplicationSystemEvent::BecomeActive);
        settle();
        return okReply();
    }
    if (name == C::kBackground) {
        app.handleSystemEvent(UIApplicationSystemEvent::EnterBackground);
        settle();
        auto reply = okReply();
        const std::string path = temporaryFile(UIApplicationHostChannel::kSnapshotFileName);
        if (Renderer::writeScreenPNG(path)) reply[C::kKeySnapshot] = Value(path);
        state().suspended = true;
        Foundation::RunLoop::main().stop();
        return reply;
    }
    if (name == C::kTerminate) {
        app.handleSystemEvent(UIApplicationSystemEvent::Terminate);
        return okReply();
    }
    if (name == C::kAdvance) {
        auto it = message.find(C::kKeyTime);
        if (it != message.end() && it->second.realValue()) advanceTo(*it->second.realValue());
        return okReply();
    }
    if (name == C::kWiFi) {
        bool reachable = false;
        if (auto it = message.find(C::kKeyReachable); it != message.end() && it->second.boolValue()) {
            reachable = *it->second.boolValue();
        }
        SystemConfiguration::Reachability::setLocalWiFi(C::stringEntry(message, C::kKeySSID), reachable);
        settle();
        return okReply();
    }
    if (name == C::kFetch) {
        auto reply = fetch();
        settle();
        return reply;
    }
    if (name == C::kScreen) {
        settle();
        auto reply = okReply();
        reply[C::kKeyLines] = Foundation::stringArrayValue(UIApplicationHostScreen::screenLines());
        return reply;
    }
    if (name == C::kRender) {
        settle();
        const std::string path = temporaryFile(UIApplicationHostChannel::kScreenFileName);
        if (!Renderer::writeScreenPNG(path)) return errorReply(kErrorRender);
        auto reply = okReply();
        reply[C::kKeyPath] = Value(path);
        return reply;
    }
    UIApplicationHostScreen::Outcome outcome;
    const std::string text = C::stringEntry(message, C::kKeyText).value_or("");
    if (name == C::kTap) {
        outcome = UIApplicationHostScreen::tapText(text);
    } else if (name == C::kType) {
        outcome = UIApplicationHostScreen::typeText(text);
    } else if (name == C::kDraw) {
        outcome = UIApplicationHostScreen::drawPattern(C::stringEntry(message, C::kKeyDots).value_or(""));
    } else if (name == C::kBack) {
        outcome = UIApplicationHostScreen::back();
    } else if (name == C::kTapLogo) {
        std::int64_t count = 0;
        if (auto it = message.find(C::kKeyNumber); it != message.end() && it->second.integerValue()) {
            count = *it->second.integerValue();
        }
        if (count < 1 || count > DeviceControl::kMaxLogoTaps) return errorReply(fmt::format(kErrorLogoTaps, DeviceControl::kMaxLogoTaps));
        outcome = UIApplicationHostScreen::tapLogo(static_cast<int>(count));
    } else {
        ZLOG_WARN("App channel: unknown command {}", name);
        return errorReply(fmt::format(kErrorUnknown, name));
    }
    settle();
    return replyOf(outcome);
}

void hostGone() {
    auto& s = state();
    if (s.hostGone) return;
    s.hostGone = true;
    ZLOG_WARN("The home screen closed the app's channel; the app ends");
    if (s.source) Foundation::RunLoop::main().removeSource(s.source);
    s.source = 0;
    s.connection.close();
    Foundation::RunLoop::main().stop();
}

// Serves every message that has arrived (waiting up to `timeoutSeconds` for the first).
void serve(double timeoutSeconds) {
    auto& s = state();
    if (s.busy) return;
    s.busy = true;
    double wait = timeoutSeconds;
    for (;;) {
        Dictionary message;
        const auto status = s.connection.receive(&message, wait);
        if (status == C::AppChannelConnection::Status::TimedOut) break;
        if (status == C::AppChannelConnection::Status::Closed) {
            hostGone();
            break;
        }
        s.connection.send(handle(message));
        wait = 0;
        if (UIApplication::sharedApplication().isTerminated() || s.suspended) break;
    }
    s.busy = false;
}

}  // namespace

bool UIApplicationHostChannel::requested() {
    const char* path = std::getenv(C::kChannelVariable);
    return path && *path;
}

std::optional<UIApplicationLaunchRequest> UIApplicationHostChannel::connectAndAwaitLaunch() {
    // The app does not outlive the home screen that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::filesystem::path path = std::getenv(C::kChannelVariable) ? std::getenv(C::kChannelVariable) : "";
    Foundation::UnixSocketAddress address;
    std::string error;
    if (!address.set(path.parent_path().string(), path.filename().string(), &error)) {
        ZLOG_ERROR("Cannot reach the home screen's channel {}: {}", path.string(), error);
        return std::nullopt;
    }
    Foundation::ScopedFD socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::connect(socket.get(), address.get(), address.length()) != 0) {
        ZLOG_ERROR("Cannot connect to the home screen's channel {}: {}", path.string(), std::strerror(errno));
        return std::nullopt;
    }
    auto& s = state();
    s.connection = C::AppChannelConnection(std::move(socket));
    auto hello = C::makeMessage(C::kHello);
    hello[C::kKeyPid] = Value(static_cast<std::int64_t>(::getpid()));
    if (!s.connection.send(hello)) return std::nullopt;

    Dictionary welcome;
    if (s.connection.receive(&welcome, kWelcomeTimeoutSeconds) != C::AppChannelConnection::Status::Message ||
        C::messageName(welcome) != C::kWelcome) {
        ZLOG_ERROR("The home screen did not welcome the app");
        return std::nullopt;
    }
    if (auto it = welcome.find(C::kKeyFacts); it != welcome.end() && it->second.dictionaryValue()) {
        Foundation::Device::setCurrent(Foundation::DeviceFacts::fromDictionary(*it->second.dictionaryValue()));
    }
    if (auto it = welcome.find(C::kKeyTime); it != welcome.end() && it->second.realValue()) {
        Foundation::Clock::setShared(std::make_shared<Foundation::VirtualClock>(*it->second.realValue()));
    }

    Dictionary launch;
    if (s.connection.receive(&launch, kLaunchTimeoutSeconds) != C::AppChannelConnection::Status::Message ||
        C::messageName(launch) != C::kLaunch) {
        ZLOG_ERROR("The home screen did not launch the app");
        return std::nullopt;
    }
    UIApplicationLaunchRequest request;
    request.options.url = C::stringEntry(launch, C::kKeyURL);
    request.options.sourceApplication = C::stringEntry(launch, C::kKeySourceApplication);
    request.options.localNotification = notificationIn(launch);
    if (auto it = launch.find(C::kKeyBackground); it != launch.end() && it->second.boolValue()) {
        request.inBackground = *it->second.boolValue();
    }
    return request;
}

void UIApplicationHostChannel::didLaunch(bool launched) {
    auto& s = state();
    settle();
    if (!launched) {
        s.connection.send(errorReply("the app did not launch"));
        return;
    }
    s.observer = std::make_shared<HostObserver>();
    UIApplication::sharedApplication().addSystemObserver(s.observer);
    s.suspended = UIApplication::sharedApplication().applicationState() == UIApplicationState::Background;
    s.connection.send(okReply());
    s.source = Foundation::RunLoop::main().addReadSource(s.connection.fd(), [] { serve(0); });
}

void UIApplicationHostChannel::run() {
    auto& s = state();
    auto& app = UIApplication::sharedApplication();
    while (!app.isTerminated() && !s.hostGone) {
        if (s.suspended) {
            serve(kLaunchTimeoutSeconds);
        } else {
            Foundation::RunLoop::main().run();
        }
    }
    if (s.source) Foundation::RunLoop::main().removeSource(s.source);
    s.source = 0;
    s.connection.close();
}

}  // namespace UIKit
