/*
 * Serves the app's end of the channel to the home screen that started it. connectAndAwaitLaunch
 * checks the inherited socket and its peer, then trades hello and welcome, taking device facts and
 * a virtual clock from the welcome. It then waits for the launch command and returns its options.
 * didLaunch answers that command and puts a read source for the channel on the main run loop; run
 * then switches between running that run loop and, while suspended, blocking reads of the channel.
 * Every command goes through handle, which drives UIApplication, the screen helpers or the
 * simulated services and lets queued work settle before the reply is built, with all of this
 * sharing one HostState.
 */
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/AppSupport/SenderCheck.h"
#include "Platform/AppSupport/SenderCredentials.h"
#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoard/DeviceControl.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/AppPictureFile.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {
namespace {

namespace C = AppChannel;
using Foundation::Dictionary;
using Foundation::Value;

// Longest wait for the welcome after the hello is sent; when it does not come in time,
// connectAndAwaitLaunch gives up.
constexpr double kWelcomeTimeoutSeconds = 60;
// The home screen's program, beside the platform library.
constexpr const char* kHomeScreenExecutable = "SpringBoard/SpringBoard";
// Longest wait for the launch command, and also how long each blocking serve in run() waits while
// the app is suspended before it loops again.
constexpr double kLaunchTimeoutSeconds = 300;
// How long a reply may wait for room in the channel.
constexpr double kReplyTimeoutSeconds = 30;
// A fetch's completion may wait for the network.
constexpr double kFetchTimeoutSeconds = 60;

// Names of the fetch results as sent in a fetch reply's result entry: NewData, NoData, and
// anything else as failed.
constexpr const char* kFetchNewData = "newData";
constexpr const char* kFetchNoData = "noData";
constexpr const char* kFetchFailed = "failed";
// Reply errors; a {} is filled in by fmt::format where the error is used, e.g. kErrorLogoTaps gets
// the largest tap count.
constexpr const char* kErrorNoFetch = "the app does not fetch in the background";
constexpr const char* kErrorFetchUnfinished = "the app's fetch did not finish";
constexpr const char* kErrorRender = "the app could not render its screen";
constexpr const char* kErrorScreenNotWritten = "the app could not write its screen to {}";
constexpr const char* kErrorScreenNotPlaced = "the app writes no screen: {}";
constexpr const char* kErrorUnknown = "the app does not know the command {}";
constexpr const char* kErrorUnreadable = "the app could not read the command";
constexpr const char* kErrorReplyNotEncodable = "the app could not send its answer: {}";
constexpr const char* kErrorLogoTaps = "tap-logo takes a number of taps from 1 to {}";
constexpr const char* kErrorNotActive = "the app is not active: it takes no input";
constexpr const char* kErrorLockIsUp = "the app's lock is up: only the lock takes input";
constexpr const char* kErrorLockShowsNoText = "the app's lock is up: nothing on it shows \"{}\"";
constexpr const char* kErrorLockTakesDigits = "the app's lock is up: it takes digits only";
constexpr const char* kErrorLockHasNoPad = "the app's lock is up: it has no pattern pad";
constexpr const char* kErrorNotTypedOnLock = "the app's lock did not take the {} digit(s)";

// Bounds the walk down a chain of presented controllers in shownSelfLock: at most this many
// screens past the lock's own are added.
constexpr int kMaxPresentedDepth = 16;

// True only for a non-empty run of ASCII digits: "0420" passes, while "" and "12a" do not.
bool isDigitText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Channel state that every entry point below shares; a source of 0 means no read source is
// registered.
struct HostState {
    C::AppChannelConnection connection;
    Foundation::RunLoop::SourceId source = 0;
    // Set by the background command and by a background launch; while true, run() reads the
    // channel itself instead of running the main run loop, and advanceTo only moves the clock.
    bool suspended = false;
    // Re-entry guard for serve: handle can run the main run loop (fetch, advance), whose read
    // source would otherwise call serve again in the middle of a reply.
    bool busy = false;
    // Set once by hostGone; it ends run()'s loop.
    bool hostGone = false;
    // Held here from didLaunch onward, so the registered observer lives as long as the state.
    std::shared_ptr<UIApplicationSystemObserver> observer;
};

// Allocated once and never deleted, so no destructor runs for it at exit.
HostState& state() {
    static HostState* s = new HostState();
    return *s;
}

// Forwards the app's badge changes, presented local notifications and opened URLs to the home
// screen as event messages; it reads no answer back.
class HostObserver : public UIApplicationSystemObserver {
public:
    void applicationIconBadgeNumberDidChange(long number) override {
        auto message = C::makeMessage(C::kEventBadge);
        message[C::kKeyNumber] = Value(static_cast<std::int64_t>(number));
        state().connection.send(message);
    }
    bool applicationDidPresentLocalNotification(const std::shared_ptr<UILocalNotification>& notification) override {
        // A null notification is not sent; otherwise the result tells whether the message went
        // out.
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
    // Error and note are added only when non-empty, so a plain success carries just the ok flag.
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
    // Null when the entry is missing or is not a dictionary; otherwise whatever fromDictionary
    // builds from it.
    if (it == message.end() || !it->second.dictionaryValue()) return nullptr;
    return UILocalNotification::fromDictionary(*it->second.dictionaryValue());
}

// What the home screen asked for has run, and so has the work it set off in the
// background (a list built on a global queue and handed to the main queue), so that the
// next command sees the screen it leads to.
void settle() { Foundation::DispatchQueue::drainAll(); }

// Moves the device time to `target` (seconds since 1970). Running, the app runs what
// falls due on the way; suspended, its clock only moves.
void advanceTo(double target) {
    // Only a VirtualClock, installed from the welcome's time, can be moved; with any other clock
    // the command does nothing.
    auto clock = std::dynamic_pointer_cast<Foundation::VirtualClock>(Foundation::Clock::shared());
    if (!clock) return;
    const double delta = target - clock->now();
    // Time never moves backwards: a target at or before now is ignored.
    if (delta <= 0) return;
    if (state().suspended) {
        clock->set(target);
    } else {
        // Example: now is 1000 and the target is 1060, so the run loop advances 60 seconds, firing
        // what falls due on the way, and queued work is then drained.
        Foundation::RunLoop::main().advanceBy(delta);
        settle();
    }
}

Dictionary fetch() {
    auto& app = UIApplication::sharedApplication();
    // Shared, so the completion, which the app may call late or not at all, writes to storage that
    // outlives this call.
    auto result = std::make_shared<std::optional<UIBackgroundFetchResult>>();
    if (!app.performBackgroundFetch([result](UIBackgroundFetchResult r) { *result = r; })) {
        return errorReply(kErrorNoFetch);
    }
    // Runs the main run loop until the completion has been called or kFetchTimeoutSeconds pass.
    Foundation::RunLoop::main().runUntil([result] { return result->has_value(); }, kFetchTimeoutSeconds);
    if (!result->has_value()) return errorReply(kErrorFetchUnfinished);
    auto reply = okReply();
    // Any result other than NewData or NoData is reported as failed.
    const char* name = **result == UIBackgroundFetchResult::NewData  ? kFetchNewData
                       : **result == UIBackgroundFetchResult::NoData ? kFetchNoData
                                                                     : kFetchFailed;
    reply[C::kKeyResult] = Value(name);
    return reply;
}

bool isInputCommand(const std::string& name) {
    // The commands that count as user input and so pass through inputRefusal before they run.
    return name == C::kTap || name == C::kType || name == C::kDraw || name == C::kBack || name == C::kTapLogo;
}

// The app's own lock screen while it shows: the window it is in, the views that hold
// it (its presented screen's and those of the screens it presents, else the whole
// window) and the windows in front of it (its alerts).
struct SelfLock {
    std::shared_ptr<UIWindow> window;
    // May hold a null entry, from a presented controller whose view is not loaded; holds skips
    // such entries.
    std::vector<std::shared_ptr<UIView>> roots;
    std::vector<std::shared_ptr<UIWindow>> inFront;

    // Whether `view` is on the lock or in front of it.
    bool holds(const UIView& view) const {
        for (const auto& root : roots) {
            if (root && view.isDescendantOfView(root.get())) return true;
        }
        // Failing that, a view counts when its window is one of the windows in front of the
        // lock's.
        const auto shownIn = view.window();
        return std::any_of(inFront.begin(), inFront.end(), [&](const auto& w) { return w == shownIn; });
    }
    bool holdsAny(const std::vector<std::shared_ptr<UIView>>& views) const {
        return std::any_of(views.begin(), views.end(), [this](const auto& v) { return v && holds(*v); });
    }
};

// Scans the visible windows from the front for a passcode prompt, else a pattern prompt, and
// describes the lock around the first one found; the windows before it in that order become
// inFront.
std::optional<SelfLock> shownSelfLock() {
    auto windows = UIApplication::sharedApplication().visibleWindows();
    std::reverse(windows.begin(), windows.end());  // front first
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto prompt = Automation::findViewWithIdentifier(DeviceControl::kPasscodePromptId, windows[i]);
        if (!prompt) prompt = Automation::findViewWithIdentifier(DeviceControl::kPatternPromptId, windows[i]);
        if (!prompt) continue;
        SelfLock lock{windows[i], {}, {windows.begin(), windows.begin() + static_cast<long>(i)}};
        // The outermost presented screen around the prompt, and what it presents.
        std::shared_ptr<UIView> root = windows[i];
        std::shared_ptr<UIViewController> presented;
        // Walking up from the prompt, each view whose controller was presented replaces root, so
        // the outermost one wins; with none, the whole window stays root.
        for (auto view = prompt; view && view != windows[i]; view = view->superview()) {
            auto owner = view->owningViewController();
            if (owner && owner->presentingViewController()) {
                root = view;
                presented = owner;
            }
        }
        lock.roots.push_back(root);
        // Then follows what that screen presents, e.g. an alert shown over it, adding each view
        // until the chain ends or kMaxPresentedDepth steps are taken.
        for (int depth = 0; presented && depth < kMaxPresentedDepth; ++depth) {
            presented = presented->presentedViewController();
            if (presented) lock.roots.push_back(presented->viewIfLoaded());
        }
        return lock;
    }
    return std::nullopt;
}

// The text field being edited, if any.
std::shared_ptr<UITextField> editedField() {
    auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    // Null when the first responder is not a text field or is not editing.
    return field && field->isEditing() ? field : nullptr;
}

}  // namespace

// Returns why an input command is refused, or nullopt to let it run. Any input is refused while
// the app is not active; when no lock of the app's own is shown, all input is allowed.
std::optional<std::string> UIApplicationHostChannel::inputRefusal(const std::string& command, const std::string& text) {
    if (UIApplication::sharedApplication().applicationState() != UIApplicationState::Active) return kErrorNotActive;
    const auto lock = shownSelfLock();
    if (!lock) return std::nullopt;
    // A tap must name text shown on the lock's views or in a window in front of it; text found
    // only elsewhere in the lock's window does not count.
    if (command == C::kTap) {
        if (lock->holdsAny(Automation::findViewsWithText(text, lock->window))) return std::nullopt;
        for (const auto& window : lock->inFront) {
            if (!Automation::findViewsWithText(text, window).empty()) return std::nullopt;
        }
        return fmt::format(kErrorLockShowsNoText, text);
    }
    if (command == C::kType) {
        // Into a field of the lock's, else onto its dial pad: never into a field under it.
        if (auto field = editedField(); field && !lock->holds(*field) && !isDigitText(text)) return kErrorLockTakesDigits;
        // So digits pass, and so does any text when no field is edited or the edited field is on
        // the lock; letters aimed at a field under the lock are refused.
        return std::nullopt;
    }
    if (command == C::kDraw) {
        // A pattern needs a pattern pad that belongs to the lock.
        auto pad = Automation::findViewWithIdentifier(DeviceControl::kPatternpadId, lock->window);
        if (pad && lock->holds(*pad)) return std::nullopt;
        return kErrorLockHasNoPad;
    }
    // Back, tap-logo and any other command are refused while the lock is up.
    return kErrorLockIsUp;
}

namespace {

// Typing while the app's lock is up: a field under the lock does not get it; the
// digits go to the lock's dial pad.
std::optional<UIApplicationHostScreen::Outcome> typeOntoSelfLock(const std::string& text) {
    const auto lock = shownSelfLock();
    const auto field = editedField();
    // nullopt leaves typing to typeText: there is no lock, no field is edited, or the field is on
    // the lock. Otherwise inputRefusal has already made sure the text is digits.
    if (!lock || !field || lock->holds(*field)) return std::nullopt;
    UIApplicationHostScreen::Outcome outcome;
    if (!Automation::typeDigits(text, lock->window)) {
        outcome.ok = false;
        // The failure reports the number of characters, e.g. 4 for "1234".
        outcome.error = fmt::format(kErrorNotTypedOnLock, text.size());
    }
    return outcome;
}

// One command of the home screen; its reply.
Dictionary handle(const Dictionary& message) {
    auto& app = UIApplication::sharedApplication();
    const std::string name = C::messageName(message);
    // Order matters: the app enters the foreground first, then gets the URL and notification it
    // was activated for, and only then becomes active.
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
        // Resign leaves suspended as it is; become active clears it.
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
        // No picture when it cannot be written (logged): the switcher draws its own.
        std::string why;
        Foundation::Files::FileIdentity written;
        // The snapshot is taken before the app is marked suspended; a missing place, failed render
        // or failed write just leaves the snapshot entry out of the reply.
        const auto path = AppPictureFile::placeFor(UIApplicationHostChannel::kSnapshotFileName, &why);
        const auto image = path ? Renderer::renderScreen() : nullptr;
        if (image && image->writePNG(*path, &written)) {
            reply[C::kKeySnapshot] = Value(*path);
            AppPictureFile::putIdentity(reply, written);
        }
        state().suspended = true;
        // Stopping the run loop hands control back to run(), which now serves the channel by
        // blocking reads; serve also ends its loop after this reply.
        Foundation::RunLoop::main().stop();
        return reply;
    }
    if (name == C::kTerminate) {
        // No settle here; serve ends its loop once the app reports itself terminated.
        app.handleSystemEvent(UIApplicationSystemEvent::Terminate);
        return okReply();
    }
    if (name == C::kAdvance) {
        auto it = message.find(C::kKeyTime);
        // A missing or non-real time is ignored, and the command is still answered ok.
        if (it != message.end() && it->second.realValue()) advanceTo(*it->second.realValue());
        return okReply();
    }
    if (name == C::kWiFi) {
        // Reachability stays false unless a boolean is given; the SSID may be absent.
        bool reachable = false;
        if (auto it = message.find(C::kKeyReachable); it != message.end() && it->second.boolValue()) {
            reachable = *it->second.boolValue();
        }
        SystemConfiguration::Reachability::setLocalWiFi(C::stringEntry(message, C::kKeySSID), reachable);
        settle();
        return okReply();
    }
    if (name == C::kFinger) {
        // The finger does not match unless the message says so.
        bool matches = false;
        if (auto it = message.find(C::kKeyMatches); it != message.end() && it->second.boolValue()) {
            matches = *it->second.boolValue();
        }
        BiometricKit::simulateFingerprint(matches);
        settle();
        return okReply();
    }
    if (name == C::kFetch) {
        auto reply = fetch();
        settle();
        return reply;
    }
    if (name == C::kScreen) {
        // Settled first, so the lines describe the screen after all queued work has run.
        settle();
        auto reply = okReply();
        reply[C::kKeyLines] = Foundation::stringArrayValue(UIApplicationHostScreen::screenLines());
        return reply;
    }
    if (name == C::kRender) {
        settle();
        // Uncompressed: the home screen reads it back at once and composes the picture.
        std::string why;
        // Each failure becomes an error reply: no place for the file (with the reason), no image,
        // or a failed write (with the path).
        const auto path = AppPictureFile::placeFor(UIApplicationHostChannel::kScreenFileName, &why);
        if (!path) return errorReply(fmt::format(kErrorScreenNotPlaced, why));
        const auto image = Renderer::renderScreen();
        if (!image) return errorReply(kErrorRender);
        Foundation::Files::FileIdentity written;
        if (!image->writeRawPixels(*path, &written)) return errorReply(fmt::format(kErrorScreenNotWritten, *path));
        auto reply = okReply();
        reply[C::kKeyPath] = Value(*path);
        AppPictureFile::putIdentity(reply, written);
        return reply;
    }
    UIApplicationHostScreen::Outcome outcome;
    // Missing text is taken as empty.
    const std::string text = C::stringEntry(message, C::kKeyText).value_or("");
    if (isInputCommand(name)) {
        // For draw, the refusal check sees the dots rather than the text.
        const std::string given = name == C::kDraw ? C::stringEntry(message, C::kKeyDots).value_or("") : text;
        if (auto refused = UIApplicationHostChannel::inputRefusal(name, given)) {
            ZLOG_WARN("App channel: {} refused: {}", name, *refused);
            return errorReply(*refused);
        }
    }
    if (name == C::kTap) {
        outcome = UIApplicationHostScreen::tapText(text);
    } else if (name == C::kType) {
        // While the app's lock is up, digits meant for a field under it go to the lock instead.
        auto onLock = typeOntoSelfLock(text);
        outcome = onLock ? *onLock : UIApplicationHostScreen::typeText(text);
    } else if (name == C::kDraw) {
        outcome = UIApplicationHostScreen::drawPattern(C::stringEntry(message, C::kKeyDots).value_or(""));
    } else if (name == C::kBack) {
        outcome = UIApplicationHostScreen::back();
    } else if (name == C::kTapLogo) {
        std::int64_t count = 0;
        // A missing or non-integer number stays 0 and is refused, as is any count above
        // kMaxLogoTaps.
        if (auto it = message.find(C::kKeyNumber); it != message.end() && it->second.integerValue()) {
            count = *it->second.integerValue();
        }
        if (count < 1 || count > DeviceControl::kMaxLogoTaps) return errorReply(fmt::format(kErrorLogoTaps, DeviceControl::kMaxLogoTaps));
        outcome = UIApplicationHostScreen::tapLogo(static_cast<int>(count));
    } else {
        ZLOG_WARN("App channel: unknown command {}", name);
        return errorReply(fmt::format(kErrorUnknown, name));
    }
    // Settled so that the reply follows the screen the input led to.
    settle();
    return replyOf(outcome);
}

// The channel's end this process inherited, as the environment names it: a
// descriptor number, of a Unix stream socket. Anything else (a path, as another program
// might name a socket of its own) is refused with the reason.
Foundation::ScopedFD inheritedChannel(std::string* refused) {
    // The variable is read and then removed from the environment, so the app's child processes do
    // not inherit it.
    const std::string named = std::getenv(C::kChannelVariable) ? std::getenv(C::kChannelVariable) : "";
    ::unsetenv(C::kChannelVariable);  // not for the app's own children
    int fd = -1;
    // The whole string must parse and equal kChannelDescriptor: "3x" fails on the leftover x, and
    // an empty value fails to parse.
    const auto [end, error] = std::from_chars(named.data(), named.data() + named.size(), fd);
    if (error != std::errc() || end != named.data() + named.size() || fd != C::kChannelDescriptor) {
        *refused = fmt::format("{} names no inherited channel (\"{}\")", C::kChannelVariable, named);
        return {};
    }
    struct stat info {};
    int type = 0, domain = 0;
    socklen_t length = sizeof type;
    socklen_t domainLength = sizeof domain;
    // The descriptor must then be a socket, of stream type, in the Unix domain.
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
        ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) != 0 || domain != AF_UNIX) {
        *refused = fmt::format("descriptor {} is no Unix stream socket", fd);
        return {};
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // At once: from here on every write to it names its writer (AppControlChannel.h).
    if (!AppSupport::passSenderCredentials(fd)) {
        *refused = fmt::format("the writers' credentials cannot be asked for: {}", std::strerror(errno));
        return {};
    }
    // The ScopedFD owns the descriptor from here; every refusal above returns an empty one with
    // the reason set.
    return Foundation::ScopedFD(fd);
}

// Why the socket's peer is not the home screen that started this process (`parent`),
// as far as its credentials tell; empty when it may be (its exec token is checked on
// welcome).
std::string peerRefusal(int socket, pid_t parent, ucred* peer) {
    // SO_PEERCRED gives the peer's pid and uid; the peer must run as this user and be the parent.
    // peer is filled for the exec-token check on welcome.
    socklen_t length = sizeof *peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, peer, &length) != 0) {
        return fmt::format("the peer's credentials cannot be read: {}", std::strerror(errno));
    }
    if (peer->uid != ::getuid()) return fmt::format("pid {} runs as user {}, not {}", peer->pid, peer->uid, ::getuid());
    // A pid of 0 or below is refused outright.
    if (peer->pid <= 0 || peer->pid != parent) {
        return fmt::format("pid {} is not the process that started the app (pid {})", peer->pid, parent);
    }
    return {};
}

std::optional<AppSupport::wire::ExecToken> tokenIn(const Dictionary& message) {
    // The message's value count must match the token's array size at compile time.
    static_assert(C::kTokenValues == std::tuple_size_v<decltype(AppSupport::wire::ExecToken::values)>);
    auto it = message.find(C::kKeyToken);
    // A token that is missing, not an array or of the wrong length gives no token.
    if (it == message.end() || !it->second.arrayValue() || it->second.arrayValue()->size() != C::kTokenValues) {
        return std::nullopt;
    }
    AppSupport::wire::ExecToken token;
    for (std::size_t i = 0; i < C::kTokenValues; ++i) {
        auto value = (*it->second.arrayValue())[i].integerValue();
        if (!value) return std::nullopt;
        // Negative integers wrap to large unsigned values.
        token.values[i] = static_cast<std::uint64_t>(*value);
    }
    return token;
}

// Runs at most once: removes the read source, closes the connection and stops the run loop, so
// run() exits.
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
    // After the first message the wait drops to 0, so the loop drains what is already queued and
    // returns once the channel is empty.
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
        wait = 0;
        if (status == C::AppChannelConnection::Status::Unreadable) {
            // Dropped (logged): the home screen waits for an answer all the same.
            s.connection.send(errorReply(kErrorUnreadable));
            continue;
        }
        std::string why;
        // Replies wait up to kReplyTimeoutSeconds for room; a reply that cannot be encoded is
        // swapped for an error reply, so the home screen still gets an answer.
        if (s.connection.sendMessage(handle(message), kReplyTimeoutSeconds, &why) ==
            C::AppChannelConnection::SendStatus::NotEncodable) {
            s.connection.send(errorReply(fmt::format(kErrorReplyNotEncodable, why)));
        }
        // Once the app is suspended or terminated, each call serves at most one message and leaves
        // control with run().
        if (UIApplication::sharedApplication().isTerminated() || s.suspended) break;
    }
    s.busy = false;
}

}  // namespace

bool UIApplicationHostChannel::requested() {
    // The channel is asked for only when the variable is set and non-empty.
    const char* value = std::getenv(C::kChannelVariable);
    return value && *value;
}

std::string UIApplicationHostChannel::homeScreenExecutablePath() {
    Dl_info info{};
    // Finds the file this function was loaded from; the home screen's program lies beside it, e.g.
    // /x/libfoo.so gives /x/SpringBoard/SpringBoard. The result is empty when that file is
    // unknown.
    if (::dladdr(reinterpret_cast<const void*>(&UIApplicationHostChannel::homeScreenExecutablePath), &info) == 0 ||
        !info.dli_fname) {
        return {};
    }
    return (std::filesystem::path(info.dli_fname).parent_path() / kHomeScreenExecutable).string();
}

std::optional<UIApplicationLaunchRequest> UIApplicationHostChannel::connectAndAwaitLaunch() {
    // The app does not outlive the home screen that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Read after the death signal is set: had the parent already exited, this pid would not match
    // the peer, and the peer check would refuse.
    const pid_t parent = ::getppid();
    std::string refused;
    Foundation::ScopedFD socket = inheritedChannel(&refused);
    ucred peer{};
    // Checked only when a descriptor was taken; otherwise refused already holds the reason.
    if (socket) refused = peerRefusal(socket.get(), parent, &peer);
    if (!refused.empty()) {
        ZLOG_ERROR("The app refuses its channel: {}", refused);
        return std::nullopt;
    }
    auto& s = state();
    // Only what the home screen that started the app writes is taken.
    s.connection = C::AppChannelConnection(std::move(socket), parent);
    auto hello = C::makeMessage(C::kHello);
    hello[C::kKeyPid] = Value(static_cast<std::int64_t>(::getpid()));
    // The hello carries this process's pid; a failed send ends the attempt.
    if (!s.connection.send(hello)) return std::nullopt;

    Dictionary welcome;
    if (s.connection.receive(&welcome, kWelcomeTimeoutSeconds) != C::AppChannelConnection::Status::Message ||
        C::messageName(welcome) != C::kWelcome) {
        ZLOG_ERROR("The home screen did not welcome the app");
        return std::nullopt;
    }
    // The welcome came from the image that runs the home screen's executable now.
    AppSupport::SenderCheck check;
    // The welcome's exec token is checked against the peer pid from SO_PEERCRED and the home
    // screen's executable path.
    check.setTrustedExecutables({homeScreenExecutablePath()});
    const auto token = tokenIn(welcome);
    refused = token ? check.refusal(peer.pid, *token) : "its welcome carries no exec token";
    if (!refused.empty()) {
        ZLOG_ERROR("The app refuses its channel: {}", refused);
        s.connection.close();
        return std::nullopt;
    }
    // Both entries are optional: device facts replace the current device, and a time installs the
    // VirtualClock that advanceTo needs.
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
    // The background flag keeps its default when absent; the launch carries no remote
    // notification.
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
    // Work queued during launch is drained before the answer, so the home screen sees the launched
    // screen.
    settle();
    // A failed launch is answered with an error, and no observer or read source is added.
    if (!launched) {
        s.connection.send(errorReply("the app did not launch"));
        return;
    }
    s.observer = std::make_shared<HostObserver>();
    UIApplication::sharedApplication().addSystemObserver(s.observer);
    // A launch into the background starts suspended, so run() blocks on the channel instead of
    // running the run loop.
    s.suspended = UIApplication::sharedApplication().applicationState() == UIApplicationState::Background;
    s.connection.send(okReply());
    // Registered last, after the ok reply; from then on, each time the channel becomes readable,
    // what arrived is served without waiting.
    s.source = Foundation::RunLoop::main().addReadSource(s.connection.fd(), [] { serve(0); });
}

void UIApplicationHostChannel::run() {
    auto& s = state();
    auto& app = UIApplication::sharedApplication();
    // Loops until the app is terminated or the home screen is gone. While running, the main run
    // loop serves the channel through its read source until the background command or hostGone
    // stops it. While suspended, serve blocks for commands up to kLaunchTimeoutSeconds at a time.
    while (!app.isTerminated() && !s.hostGone) {
        if (s.suspended) {
            serve(kLaunchTimeoutSeconds);
        } else {
            Foundation::RunLoop::main().run();
        }
    }
    // Repeats hostGone's cleanup for the case where the loop ended because the app terminated.
    if (s.source) Foundation::RunLoop::main().removeSource(s.source);
    s.source = 0;
    s.connection.close();
}

}  // namespace UIKit
