// The home-screen services' server.
//
// start() binds a non-blocking SOCK_SEQPACKET socket in the run folder and watches it
// on the main run loop. Each accepted connection (own user only, checked with
// SO_PEERCRED, whose pid is kept for the sender check) is watched until its one
// request arrives; the server then stops watching it, calls the request's handler,
// sends the reply and closes it. A connection
// that hangs up, sends something malformed, or is the oldest when the limit of open
// connections is reached is closed without a reply.

#include "Platform/SpringBoardServices/ServicesServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/AppSupport/LimitedWarnings.h"
#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/AppSupport/SenderCheck.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UnixSocketBinder.h"
#include "Platform/SpringBoardServices/ServicesSocket.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"

namespace SpringBoardServices {
namespace {

using detail::errnoText;

using Foundation::ScopedFD;

// Joins the run folder and the socket's file name, so that start() can compare the result with the
// path of the socket it already serves.
constexpr char kPathSeparator[] = "/";
constexpr int kListenBacklog = 16;
// Caps the connections taken on one wake of the listener; any left over stay in the listen backlog
// for a later wake.
constexpr std::size_t kMaxAcceptsPerWake = 64;
constexpr char kTrustedListSeparator = ':';

// Splits a colon-separated list of paths and skips empty pieces; null gives an empty list.
// Example: "a::b:" gives "a" first; the rest ":b:" begins with a separator and is skipped; "b:"
// gives "b"; the empty rest ends the loop, so the result is ["a", "b"].
std::vector<std::string> splitTrustedList(const char* text) {
    std::vector<std::string> paths;
    if (text == nullptr) return paths;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find(kTrustedListSeparator);
        if (end != 0) paths.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

// The server serving in this process, if any.
std::mutex& localServerMutex() {
    // Created once and never destroyed, so a server stopped while static objects are torn down can
    // still lock it.
    static auto* mutex = new std::mutex();
    return *mutex;
}
// A weak pointer, so this registry never keeps a stopped or destroyed server's state alive;
// launchInThisProcess locks it to reach the server.
std::weak_ptr<ServicesServer::State>& localServer() {
    static auto* server = new std::weak_ptr<ServicesServer::State>();
    return *server;
}

}  // namespace

// Held by shared_ptr; run-loop callbacks capture only weak pointers, so a callback that fires
// after the server object is gone does nothing.
struct ServicesServer::State : std::enable_shared_from_this<ServicesServer::State> {
    struct Connection {
        ScopedFD fd;
        Foundation::RunLoop::SourceId source = 0;
        // The peer's pid from SO_PEERCRED, given to the sender check when the request is a system
        // one.
        pid_t pid = 0;
    };

    LaunchHandler handler;
    SystemHandler respringHandler;
    SystemHandler iconCacheHandler;
    // Paths set through setTrustedExecutables; trustExecutables merges them with the environment's
    // list and the settings app.
    std::vector<std::string> trustedBySetting;
    std::vector<std::string> trustedFromEnvironment;
    AppSupport::SenderCheck senders;
    bool serving = false;
    std::optional<Foundation::BoundUnixSocket> listener;
    Foundation::RunLoop::SourceId listenSource = 0;
    // Ordered by acceptance, so when the limit is reached the front entry is the one evicted.
    std::deque<Connection> connections;   // oldest first
    // One buffer reused for every receive, sized to the largest accepted request.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(detail::kMaxRequestBytes);
    // What a client sets off: refused connections, dropped and refused requests.
    AppSupport::LimitedWarnings warnings{"Home-screen services", "warning(s)"};

    int listenFd() const { return listener ? listener->fd() : -1; }
    std::string socketPath() const { return listener ? listener->path() : std::string(); }
    bool socketFileIsOurs() const { return listener && listener->fileIsOurs(); }

    // Returns 0 when the run loop does not take the descriptor; start() treats that as a failure.
    Foundation::RunLoop::SourceId watchListener() {
        std::weak_ptr<State> weak = weak_from_this();
        return Foundation::RunLoop::main().addReadSource(listenFd(), [weak] {
            if (auto self = weak.lock()) self->acceptConnections();
        });
    }

    // Unwatches first, then erases; erasing destroys the ScopedFD, which closes the descriptor.
    void closeConnection(std::deque<Connection>::iterator it) {
        Foundation::RunLoop::main().removeSource(it->source);
        connections.erase(it);
    }

    void closeAllConnections() {
        while (!connections.empty()) closeConnection(connections.begin());
    }

    // A linear scan, bounded by kMaxOpenConnections.
    std::deque<Connection>::iterator findConnection(int fd) {
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->fd.get() == fd) return it;
        }
        return connections.end();
    }

    // Each `continue` drops the local ScopedFD and so closes a refused connection; EINTR and
    // ECONNABORTED retry but still count toward the cap, and EAGAIN means the backlog is empty.
    void acceptConnections() {
        for (std::size_t count = 0; count < kMaxAcceptsPerWake && serving && listenFd() >= 0; ++count) {
            ScopedFD fd(::accept4(listenFd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd) {
                int e = errno;
                if (e == EINTR || e == ECONNABORTED) continue;
                if (e != EAGAIN && e != EWOULDBLOCK) ZLOG_ERROR("Home-screen services: accept: {}", errnoText(e));
                return;
            }
            ucred credentials{};
            socklen_t length = sizeof(credentials);
            // A short credentials record is treated as unknown credentials.
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
                length != sizeof(credentials)) {
                warnings.warn("refused a connection: its credentials are unknown");
                continue;
            }
            if (credentials.uid != ::getuid()) {
                warnings.warn(
                    fmt::format("refused a connection from pid {} of user {}", credentials.pid, credentials.uid));
                continue;
            }
            // Evicting before adding keeps the list at kMaxOpenConnections or fewer.
            if (connections.size() >= kMaxOpenConnections) {
                warnings.warn(fmt::format("{} connections open, closing the oldest", connections.size()));
                closeConnection(connections.begin());
            }
            std::weak_ptr<State> weak = weak_from_this();
            const int raw = fd.get();
            auto source = Foundation::RunLoop::main().addReadSource(raw, [weak, raw] {
                if (auto self = weak.lock()) self->receiveRequest(raw);
            });
            // The run loop refused the descriptor; `continue` closes it instead of keeping a
            // connection nobody watches.
            if (source == 0) continue;
            connections.push_back({std::move(fd), source, credentials.pid});
        }
    }

    // Called with a raw descriptor and looked up again, because the connection may already be
    // closed by eviction or by an earlier request.
    void receiveRequest(int fd) {
        auto it = findConnection(fd);
        if (it == connections.end()) return;
        iovec io{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        ssize_t n;
        do {
            // With MSG_TRUNC, recvmsg reports the record's full length even when it exceeds the
            // buffer, so an oversized record shows up as a size larger than the buffer, or through
            // the MSG_TRUNC flag.
            n = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            int e = errno;
            // Nothing is waiting yet; the connection stays watched.
            if (e == EAGAIN || e == EWOULDBLOCK) return;
            warnings.warn(fmt::format("fail to receive a request: {}", errnoText(e)));
            closeConnection(it);
            return;
        }
        // Zero bytes means the peer closed the connection before sending its request.
        if (n == 0) {
            ZLOG_DEBUG("Home-screen services: a client hung up without a request");
            closeConnection(it);
            return;
        }
        std::size_t size = static_cast<std::size_t>(n);
        std::string why;
        std::optional<detail::Request> request;
        if ((message.msg_flags & MSG_TRUNC) || size > buffer.size()) {
            why = fmt::format("{} bytes, more than {}", size, detail::kMaxRequestBytes);
        } else {
            request = detail::decodeRequest(buffer.data(), size, &why);
        }
        if (!request) {
            warnings.warn("dropped a request: " + why);
            closeConnection(it);
            return;
        }
        // Only system requests (respring, icon-cache rebuild) go through the sender check, which
        // uses the connection's pid and the request's token; launch requests skip it.
        if (request->system) {
            if (std::string refusal = senders.refusal(it->pid, request->token); !refusal.empty()) {
                warnings.warn(fmt::format("refused a {} request from pid {}: {}", detail::requestName(*request),
                                          it->pid, refusal));
                closeConnection(it);
                return;
            }
        }

        // The connection leaves the list before the handler runs: the handler may stop
        // or restart the server.
        Foundation::RunLoop::main().removeSource(it->source);
        // The descriptor is moved out before erasing, so the connection stays open for the reply
        // after it leaves the list.
        ScopedFD connection = std::move(it->fd);
        connections.erase(it);
        if (request->launch) {
            const auto& launch = *request->launch;
            ZLOG_INFO("Home-screen services: launch {}{}", launch.identifier, launch.suspended ? " (suspended)" : "");
            // Without a launch handler, every launch is answered as refused.
            int status = handler ? handler(launch.identifier, launch.suspended) : kSBSLaunchErrorRefused;
            sendReply(connection, status, launch.identifier);
            return;
        }
        ZLOG_INFO("Home-screen services: {}", detail::requestName(*request));
        // A request without a launch part is a system one here, so `system` is read without a
        // check.
        if (*request->system == detail::SystemRequestKind::Respring) {
            // Answered first: the handler ends this process.
            auto respring = respringHandler;
            sendReply(connection, respring ? kSBSLaunchSucceeded : kSBSLaunchErrorRefused, detail::kRequestRespring);
            // The connection is closed before the respring handler runs, because that handler ends
            // the process.
            connection.reset();
            if (respring) respring();
            return;
        }
        // A copy, so the running handler stays alive even if it replaces itself through
        // setRebuildIconCacheHandler.
        auto rebuild = iconCacheHandler;
        if (rebuild) rebuild();
        sendReply(connection, rebuild ? kSBSLaunchSucceeded : kSBSLaunchErrorRefused, detail::kRequestRebuildIconCache);
    }

    // The send does not block and raises no SIGPIPE; a failed or short send is only logged at
    // debug level, and the connection is closed by the caller's ScopedFD.
    static void sendReply(const ScopedFD& connection, int status, const std::string& what) {
        auto reply = detail::encodeReply(status);
        if (!reply) {
            ZLOG_ERROR("Home-screen services: fail to encode the reply for {}", what);
        } else if (::send(connection.get(), reply->data(), reply->size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
                   static_cast<ssize_t>(reply->size())) {
            // A sender that does not wait for the answer (a respring) has gone already.
            ZLOG_DEBUG("Home-screen services: fail to reply to {}: {}", what, errnoText(errno));
        }
    }

    // The settings app comes first, then the environment's paths, then the set ones; duplicates
    // are kept as they are.
    void trustExecutables() {
        std::vector<std::string> paths{AppSupport::MessagingCenter::settingsAppExecutablePath()};
        paths.insert(paths.end(), trustedFromEnvironment.begin(), trustedFromEnvironment.end());
        paths.insert(paths.end(), trustedBySetting.begin(), trustedBySetting.end());
        senders.setTrustedExecutables(std::move(paths));
    }

    // On failure `listener` is left unchanged.
    bool bind(const std::string& folder) {
        std::string error;
        auto bound = Foundation::BoundUnixSocket::bind(folder, detail::kSocketFileName, SOCK_SEQPACKET, &error);
        if (!bound) {
            ZLOG_ERROR("Fail to serve the home-screen services: {}", error);
            return false;
        }
        if (::listen(bound->fd(), kListenBacklog) != 0) {
            ZLOG_ERROR("Fail to serve the home-screen services: listen: {}", errnoText(errno));
            return false;  // the bound socket removes its file
        }
        listener = std::move(bound);
        return true;
    }

    // Does nothing when not serving, so a second call, or the destructor after an explicit stop,
    // is harmless.
    void stop() {
        if (!serving) return;
        {
            std::lock_guard lock(localServerMutex());
            // The registry is cleared only if it points at this state, so stopping one server does
            // not unregister a newer one.
            if (localServer().lock().get() == this) localServer().reset();
        }
        closeAllConnections();
        Foundation::RunLoop::main().removeSource(listenSource);
        listenSource = 0;
        listener.reset();  // closes the socket and removes its file while it is ours
        serving = false;
        // Writes the count of warnings that were left out of the log.
        warnings.writePendingCount();
        ZLOG_INFO("Stopped serving the home-screen services");
    }
};

// The state lives behind a shared_ptr so run-loop callbacks can hold weak references to it.
ServicesServer::ServicesServer(LaunchHandler handler) : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
}

// Stops serving; any callbacks still registered find their weak pointer expired once state_ is
// released.
ServicesServer::~ServicesServer() { state_->stop(); }

// Binds and listens in the run folder; when already serving at the same, still-owned path, it only
// re-registers the run-loop sources.
bool ServicesServer::start() {
    State& s = *state_;
    std::string folder = Foundation::Paths::runDirectory();
    std::string path = folder + kPathSeparator + detail::kSocketFileName;
    if (s.serving) {
        if (path == s.socketPath() && s.socketFileIsOurs()) {
            // Watch the sockets anew, in case the run loop was reset meanwhile.
            s.closeAllConnections();
            Foundation::RunLoop::main().removeSource(s.listenSource);
            s.listenSource = s.watchListener();
            if (s.listenSource != 0) return true;
        }
        // Either the run folder now gives another path or the socket file is no longer ours; the
        // old socket is stopped and a new one bound.
        ZLOG_INFO("Home-screen services: socket {} moved or vanished, serving again", s.socketPath());
        s.stop();
    }
    if (folder.empty()) {
        ZLOG_ERROR("Fail to serve the home-screen services: no run folder");
        return false;
    }
    if (!s.bind(folder)) return false;
    // The environment's list is read again on each bind, so a changed variable takes effect on the
    // next start.
    s.trustedFromEnvironment = splitTrustedList(std::getenv(AppSupport::MessagingCenter::kTrustedSendersEnvironmentVariable));
    s.trustExecutables();
    // Set before watching, so the stop() below, which returns early when not serving, still
    // releases the bound socket.
    s.serving = true;
    s.listenSource = s.watchListener();
    if (s.listenSource == 0) {
        ZLOG_ERROR("Fail to serve the home-screen services: the run loop does not watch the socket");
        s.stop();
        return false;
    }
    {
        std::lock_guard lock(localServerMutex());
        // Registered only after the listener is watched, so launchInThisProcess never sees a
        // server that failed to start.
        localServer() = state_;
    }
    ZLOG_INFO("Serving the home-screen services at {}", path);
    return true;
}

// Calls the launch handler directly, only on the main run loop's thread and only when this
// process's server is serving at the path servicesSocketPath() gives; otherwise it returns nullopt
// without launching.
std::optional<int> ServicesServer::launchInThisProcess(const std::string& identifier, bool suspended) {
    if (!Foundation::RunLoop::main().isCurrentThread()) return std::nullopt;
    std::shared_ptr<State> state;
    {
        std::lock_guard lock(localServerMutex());
        state = localServer().lock();
    }
    // Comparing paths guards against a registered server whose socket lives in another run folder.
    if (!state || !state->serving || state->socketPath() != servicesSocketPath()) return std::nullopt;
    ZLOG_INFO("Home-screen services: launch {}{} (in process)", identifier, suspended ? " (suspended)" : "");
    return state->handler ? state->handler(identifier, suspended) : kSBSLaunchErrorRefused;
}

void ServicesServer::setRespringHandler(SystemHandler handler) { state_->respringHandler = std::move(handler); }

void ServicesServer::setRebuildIconCacheHandler(SystemHandler handler) {
    state_->iconCacheHandler = std::move(handler);
}

void ServicesServer::setTrustedExecutables(std::vector<std::string> paths) {
    state_->trustedBySetting = std::move(paths);
    if (state_->serving) state_->trustExecutables();
}

// Handles, without waiting for the run loop, whatever is ready right now: new connections first,
// then one receive attempt on each open connection.
void ServicesServer::serveWaiting() {
    // A local shared_ptr keeps the state alive even if a handler called from here destroys the
    // server.
    auto state = state_;
    if (!state->serving) return;
    state->acceptConnections();
    // The descriptors are copied first, because receiveRequest erases entries from the deque and
    // would invalidate an iterator over it.
    std::vector<int> fds;
    for (const auto& connection : state->connections) fds.push_back(connection.fd.get());
    for (int fd : fds) state->receiveRequest(fd);
}

void ServicesServer::stop() { state_->stop(); }

bool ServicesServer::isServing() const { return state_->serving; }

std::size_t ServicesServer::openConnectionCount() const { return state_->connections.size(); }

}  // namespace SpringBoardServices
