/*
 * Runs one app as a child process and drives it over a private socket pair. launch() spawns the
 * executable, waits for its hello, sends the welcome and then the launch command through
 * request(). After that, watch() hands the app's events to the owner's callbacks from the main run
 * loop. request() sends one command and waits for its reply, passing on events that arrive before
 * it. noteEnd(), terminate() and abandon() each stop watching, close the channel and reap the
 * child through reap(), which leaves pid_ at -1, so isRunning() turns false.
 */
#include "Platform/SpringBoard/SBAppProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include <spdlog/fmt/fmt.h>

#include "Platform/AppSupport/MessageWire.h"
#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/AppSupport/SenderCredentials.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"

// The process's own environment, copied into the child's in childEnvironment().
extern char** environ;

namespace SpringBoard {
namespace {

namespace C = UIKit::AppChannel;
using Foundation::Dictionary;
using Foundation::Value;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kRootVariable = "ZENVARIN_ROOT";
constexpr const char* kNullDevice = "/dev/null";
constexpr int kPollMilliseconds = 20;

constexpr const char* kErrorNotRunning = "{} is not running";
constexpr const char* kErrorEnded = "{} ended";
constexpr const char* kErrorNoAnswer = "{} gave no answer";
constexpr const char* kErrorStart = "{} could not be started: {}";
constexpr const char* kErrorNotEncodable = "{} could not be sent to {}: {}";
constexpr const char* kErrorUnreadable = "{} answered {} with a reply the home screen cannot read";
// How long a command may wait for room in the channel.
constexpr double kSendTimeoutSeconds = 30;

// A steady-clock deadline the given seconds from now, so a change to the wall clock cannot stretch
// or cut a wait.
SteadyClock::time_point deadlineIn(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// Turns an error number into its text; used both for errno and for the error that posix_spawn
// returns.
std::string errnoText(int error) { return std::strerror(error); }

// This environment with the channel's descriptor and the device root set.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> entries;
    const std::string channelPrefix = std::string(C::kChannelVariable) + "=";
    const std::string rootPrefix = std::string(kRootVariable) + "=";
    // A starts-with test drops any inherited channel or root entry, so the two appended below are
    // the child's only ones: an inherited "ZENVARIN_ROOT=/old" never reaches it.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind(channelPrefix, 0) == 0 || text.rfind(rootPrefix, 0) == 0) continue;
        entries.push_back(text);
    }
    entries.push_back(channelPrefix + std::to_string(C::kChannelDescriptor));
    entries.push_back(rootPrefix + Foundation::Paths::deviceRoot());
    return entries;
}

// The exec token of this process's image, as the welcome carries it.
Value tokenValue() {
    // Fails to compile if the channel's token count and the length of the exec token's array ever
    // differ.
    static_assert(C::kTokenValues == std::tuple_size_v<decltype(AppSupport::wire::ExecToken::values)>);
    Foundation::Array values;
    // Each token value is widened to a 64-bit integer, the integer kind a Value holds.
    for (auto value : AppSupport::wire::currentExecToken().values) values.emplace_back(static_cast<std::int64_t>(value));
    return Value(std::move(values));
}

}  // namespace

SBAppProcess::SBAppProcess(std::string bundleId, std::string executable, Events events)
    : bundleId_(std::move(bundleId)), executable_(std::move(executable)), events_(std::move(events)) {}

SBAppProcess::~SBAppProcess() { terminate(); }

// Example: a child that called exit(3) gives "exited with status 3"; one killed by signal 11 gives
// "was killed by signal 11 (…)" with the system's name for it.
std::string SBAppProcess::describeStatus(int status) {
    if (WIFEXITED(status)) return fmt::format("exited with status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        const char* name = ::strsignal(number);
        return fmt::format("was killed by signal {} ({})", number, name ? name : "unknown");
    }
    return fmt::format("ended with wait status {}", status);
}

SBResult SBAppProcess::launch(const LaunchOptions& options) {
    // A second launch of a running app is a success that starts nothing and sends nothing.
    if (isRunning()) return SBResult::success();
    // The channel: a socket pair whose other end only the child gets (at
    // kChannelDescriptor), so that no other program can take its place.
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of any exec; only the copy that dup2 places at
    // kChannelDescriptor loses the flag and survives into the child.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        const std::string error = errnoText(errno);
        ZLOG_ERROR("Cannot make the channel of {}: {}", bundleId_, error);
        return SBResult::failure(fmt::format(kErrorStart, bundleId_, error));
    }
    // Both ends are owned from here on, so every early return below closes them.
    Foundation::ScopedFD ours(pair[0]), theirs(pair[1]);
    // Before the app can write anything: its every write names it (AppControlChannel.h).
    if (!AppSupport::passSenderCredentials(ours.get())) {
        const std::string error = errnoText(errno);
        ZLOG_ERROR("Cannot make the channel of {}: {}", bundleId_, error);
        return SBResult::failure(fmt::format(kErrorStart, bundleId_, error));
    }
    if (theirs.get() == C::kChannelDescriptor) {
        // dup2 onto itself would leave it closed at exec.
        theirs.reset(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, C::kChannelDescriptor + 1));
        if (!theirs) {
            const std::string error = errnoText(errno);
            ZLOG_ERROR("Cannot make the channel of {}: {}", bundleId_, error);
            return SBResult::failure(fmt::format(kErrorStart, bundleId_, error));
        }
    }

    // The strings in `environment` must outlive posix_spawn, because envp only points into them.
    auto environment = childEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = executable_;
    // A writable copy of the path, since argv needs char*; the app gets no arguments beyond its
    // name.
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the app never reads the driver's command pipe.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    // The app's standard output goes onto standard error, which keeps the driver's reply pipe free
    // of app text.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), C::kChannelDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Every signal is reset to its default and the mask is emptied, so signals that the home
    // screen ignores or blocks do not stay ignored or blocked in the app.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn returns its error number and does not set errno, which is why the failure text
    // below is built from `spawned`.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    theirs.reset();  // the child's now: its end closes when the child ends
    if (spawned != 0) {
        ZLOG_ERROR("Cannot start {} ({}): {}", bundleId_, executable_, errnoText(spawned));
        return SBResult::failure(fmt::format(kErrorStart, bundleId_, errnoText(spawned)));
    }
    pid_ = pid;
    ZLOG_INFO("Started {} (process {})", bundleId_, pid_);
    // The connection takes the child's pid, the process whose writes it accepts.
    channel_ = C::AppChannelConnection(std::move(ours), pid_);

    // Its hello, unless it ends first; the home screen keeps answering meanwhile.
    Dictionary hello;
    // A timeout, a closed channel, an unreadable frame or any first message other than hello all
    // fail the start.
    if (receiveServing(&hello, kGreetingTimeoutSeconds) != C::AppChannelConnection::Status::Message ||
        C::messageName(hello) != C::kHello) {
        ZLOG_ERROR("{} did not greet the home screen", bundleId_);
        // When the app had already exited, its status goes into the error; otherwise it is killed
        // and the fixed text is used.
        const auto ended = abandon();
        return SBResult::failure(
            fmt::format(kErrorStart, bundleId_, ended ? describeStatus(*ended) : "it did not greet the home screen"));
    }
    auto welcome = C::makeMessage(C::kWelcome);
    welcome[C::kKeyFacts] = Value(Foundation::Device::current().toDictionary());
    welcome[C::kKeyToken] = tokenValue();
    // The device time goes only under the virtual clock, so the app's clock starts where the home
    // screen's stands.
    if (auto clock = Foundation::Clock::shared(); clock->isVirtual()) welcome[C::kKeyTime] = Value(clock->now());
    // The facts are bounded and checked as they are read (Device.h), so the welcome
    // goes out; were it refused all the same, the app could not run without it.
    std::string why;
    // A reason the channel gives is kept; only when it gives none is the reason built from how the
    // child ended.
    if (channel_.sendMessage(welcome, kSendTimeoutSeconds, &why) != C::AppChannelConnection::SendStatus::Sent) {
        const auto ended = abandon();
        if (why.empty()) why = ended ? describeStatus(*ended) : "the app did not take it";
        ZLOG_ERROR("{} could not be welcomed: {}", bundleId_, why);
        return SBResult::failure(fmt::format(kErrorStart, bundleId_, "the home screen could not send its welcome: " + why));
    }

    // Each optional key is set only when given; the background flag always is.
    auto launch = C::makeMessage(C::kLaunch);
    if (options.url) launch[C::kKeyURL] = Value(*options.url);
    if (options.sourceApplication) launch[C::kKeySourceApplication] = Value(*options.sourceApplication);
    if (options.notification) launch[C::kKeyNotification] = Value(*options.notification);
    launch[C::kKeyBackground] = Value(options.background);
    // The launch gets the longer start timeout; requests otherwise default to
    // kReplyTimeoutSeconds.
    const Reply reply = request(std::move(launch), kStartTimeoutSeconds);
    if (!reply.ok) {
        ZLOG_ERROR("{} did not launch: {}", bundleId_, reply.error);
        // A channel that closed, or a request that timed out, has already reaped the child through
        // noteEnd. Only a refusal or an unreadable reply leaves it running, to be killed here.
        if (isRunning()) abandon();
        return SBResult::failure(fmt::format(kErrorStart, bundleId_, reply.error));
    }
    // The read source is added only after a good launch, so events between requests arrive through
    // readEvents.
    watch();
    return SBResult::success();
}

// Waits in slices of kWaitingSliceSeconds and calls the waiting callback after each empty slice.
// Example: 20 s gives slices of 0.02 s, and the last slice is whatever time is left, never below
// zero.
C::AppChannelConnection::Status SBAppProcess::receiveServing(Dictionary* message, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - SteadyClock::now()).count();
        const bool sliced = left > kWaitingSliceSeconds;
        const auto status = channel_.receive(message, sliced ? kWaitingSliceSeconds : std::max(left, 0.0));
        if (status != C::AppChannelConnection::Status::TimedOut || !sliced) return status;
        if (events_.waiting) events_.waiting();
    }
}

SBAppProcess::Reply SBAppProcess::request(Dictionary command, double timeoutSeconds) {
    Reply reply;
    // A closed channel counts as not running, even while the pid is still set.
    if (!isRunning() || !channel_.isOpen()) {
        reply.error = fmt::format(kErrorNotRunning, bundleId_);
        return reply;
    }
    const std::string name = C::messageName(command);
    std::string why;
    switch (channel_.sendMessage(command, kSendTimeoutSeconds, &why)) {
    case C::AppChannelConnection::SendStatus::Sent: break;
    case C::AppChannelConnection::SendStatus::NotEncodable:
        // Nothing was written: the app goes on as it was.
        reply.error = fmt::format(kErrorNotEncodable, name, bundleId_, why);
        return reply;
    case C::AppChannelConnection::SendStatus::NotRead:
    case C::AppChannelConnection::SendStatus::Gone:
        noteEnd();
        reply.error = fmt::format(kErrorEnded, bundleId_);
        return reply;
    }
    // The reply deadline starts only after the command is sent, so waiting for room in the channel
    // does not shorten it.
    const auto deadline = deadlineIn(timeoutSeconds);
    // waiting_ is true for the whole wait and turns false again on every return path.
    struct WaitingScope {
        bool& flag;
        explicit WaitingScope(bool& f) : flag(f) { flag = true; }
        ~WaitingScope() { flag = false; }
    } scope(waiting_);
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - SteadyClock::now()).count();
        Dictionary message;
        // Unlike receiveServing, this slices only when a waiting callback exists; without one it
        // blocks for the whole time left.
        const bool sliced = events_.waiting && left > kWaitingSliceSeconds;
        const auto status = channel_.receive(&message, sliced ? kWaitingSliceSeconds : (left > 0 ? left : 0));
        if (status == C::AppChannelConnection::Status::TimedOut && sliced) {
            events_.waiting();
            continue;
        }
        if (status == C::AppChannelConnection::Status::Closed) {
            noteEnd();
            reply.error = fmt::format(kErrorEnded, bundleId_);
            return reply;
        }
        if (status == C::AppChannelConnection::Status::Unreadable) {
            // Taken for the reply (logged by the channel), so that the request does not
            // wait on: the app runs on.
            ZLOG_ERROR("{} answered {} with a frame the home screen cannot read", bundleId_, name);
            reply.error = fmt::format(kErrorUnreadable, bundleId_, name);
            return reply;
        }
        if (status == C::AppChannelConnection::Status::TimedOut) {
            ZLOG_ERROR("{} did not answer {} in time; stopping it", bundleId_, name);
            // A silent app is stopped: noteEnd closes the channel and reaps it, killing it after
            // kExitTimeoutSeconds.
            noteEnd();
            reply.error = fmt::format(kErrorNoAnswer, bundleId_);
            return reply;
        }
        // Events that arrive before the reply are handled in order. The loop then goes on against
        // the same deadline, so the events also use up the reply's time.
        if (C::messageName(message) != C::kReply) {
            handleEvent(message);
            continue;
        }
        auto ok = message.find(C::kKeyOK);
        // ok only when the key is present, holds a boolean and that boolean is true; a missing or
        // non-boolean entry reads as a refusal.
        reply.ok = ok != message.end() && ok->second.boolValue() && *ok->second.boolValue();
        // A refusal with no error text still carries a reason, "the app refused".
        reply.error = C::stringEntry(message, C::kKeyError).value_or(reply.ok ? "" : "the app refused");
        reply.note = C::stringEntry(message, C::kKeyNote).value_or("");
        reply.body = std::move(message);
        return reply;
    }
}

void SBAppProcess::terminate() {
    if (!isRunning()) return;
    // The read source goes first, so the run loop never reads a channel that is about to close.
    unwatch();
    if (channel_.isOpen()) {
        // The reply may not come: the app ends right after it.
        channel_.send(C::makeMessage(C::kTerminate));
    }
    // Waits up to kExitTimeoutSeconds for the child to exit by itself, then kills it.
    const int status = reap(kExitTimeoutSeconds);
    channel_.close();
    ZLOG_INFO("{} terminated ({})", bundleId_, describeStatus(status));
}

void SBAppProcess::handleEvent(const Dictionary& event) {
    const std::string name = C::messageName(event);
    if (name == C::kEventBadge) {
        auto it = event.find(C::kKeyNumber);
        // An event with a missing or wrongly typed value, or with no callback set, is dropped
        // without a log line; only unknown event names are logged.
        if (it != event.end() && it->second.integerValue() && events_.badge) {
            events_.badge(static_cast<long>(*it->second.integerValue()));
        }
    } else if (name == C::kEventNotification) {
        auto it = event.find(C::kKeyNotification);
        if (it != event.end() && it->second.dictionaryValue() && events_.notification) {
            events_.notification(*it->second.dictionaryValue());
        }
    } else if (name == C::kEventOpenURL) {
        if (auto url = C::stringEntry(event, C::kKeyURL); url && events_.openedURL) events_.openedURL(*url);
    } else {
        ZLOG_WARN("{} sent an unknown event \"{}\"; ignored", bundleId_, name);
    }
}

void SBAppProcess::watch() {
    unwatch();
    // unwatch() above keeps at most one source. The callback captures this, and the destructor's
    // terminate() removes it before the object goes away.
    source_ = Foundation::RunLoop::main().addReadSource(channel_.fd(), [this] { readEvents(); });
}

void SBAppProcess::unwatch() {
    if (source_ != 0) Foundation::RunLoop::main().removeSource(source_);
    source_ = 0;
}

void SBAppProcess::readEvents() {
    for (;;) {
        Dictionary message;
        // A zero timeout drains every message already queued and returns at the first empty read,
        // so nothing blocks the run loop.
        const auto status = channel_.receive(&message, 0);
        if (status == C::AppChannelConnection::Status::TimedOut) return;
        if (status == C::AppChannelConnection::Status::Closed) {
            noteEnd();
            return;
        }
        // An unreadable frame is skipped and reading goes on with the next one.
        if (status == C::AppChannelConnection::Status::Unreadable) continue;  // dropped (logged)
        if (C::messageName(message) == C::kReply) {
            ZLOG_WARN("{} answered a request nobody waits for; ignored", bundleId_);
            continue;
        }
        handleEvent(message);
    }
}

void SBAppProcess::noteEnd() {
    // Guards against a second call: once reaped, pid_ is -1 and nothing is repeated or told twice.
    if (!isRunning()) return;
    unwatch();
    channel_.close();
    const int status = reap(kExitTimeoutSeconds);
    const std::string how = describeStatus(status);
    ZLOG_ERROR("The app {} {}; the home screen comes back", bundleId_, how);
    // The owner hears of the end after pid_ is reset, so isRunning() is already false inside its
    // callback.
    if (events_.ended) events_.ended(how);
}

int SBAppProcess::reap(double timeoutSeconds) {
    int status = 0;
    // With no child there is nothing to wait for, and the status stays 0.
    if (pid_ <= 0) return status;
    const auto deadline = deadlineIn(timeoutSeconds);
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // Ends when the child is collected or waitpid fails for a reason other than an interrupt;
        // on such a failure the status stays 0.
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (SteadyClock::now() > deadline) {
            ZLOG_WARN("{} did not end in time; killing it", bundleId_);
            ::kill(pid_, SIGKILL);
            // A blocking wait after SIGKILL, retried on EINTR, so the killed child does not stay a
            // zombie.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // The app's messages are still taken while it ends: its exit waits for their
        // acknowledgement.
        AppSupport::MessagingCenter::serveQueuedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
    // The pid is cleared on every path out of the loop, which is what isRunning() reads.
    pid_ = -1;
    return status;
}

std::optional<int> SBAppProcess::abandon() {
    unwatch();
    channel_.close();
    int status = 0;
    // A child that already exited keeps its real status, which launch puts into its error text.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;  // it had ended by itself
    }
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    // reap collects the killed child; its status is dropped, and the caller falls back to a fixed
    // reason.
    reap(kExitTimeoutSeconds);
    return std::nullopt;
}

}  // namespace SpringBoard
