// The named messaging centre: the client's socket and acknowledgements, the server's
// checks on arrival, and the handlers (MessagingCenter.h gives the protocol).

#include "Platform/AppSupport/MessagingCenter.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "Platform/AppSupport/LimitedWarnings.h"
#include "Platform/AppSupport/MessageWire.h"
#include "Platform/AppSupport/SenderCheck.h"
#include "Platform/AppSupport/SenderCredentials.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UnixSocketAddress.h"
#include "Platform/Foundation/UnixSocketBinder.h"

namespace AppSupport {
namespace {

using Foundation::ScopedFD;
using Clock = std::chrono::steady_clock;

// Each socket file name is this prefix followed by a 16-hex-digit hash of the centre name. Any
// name, whatever its length or characters, therefore gives a short file name of fixed length.
constexpr char kSocketFilePrefix[] = "msg-";
constexpr char kSettingsAppExecutableName[] = "Zenvarin";
constexpr char kRunFolder[] = "var/run";
constexpr char kPathSeparator[] = "/";
constexpr char kTrustedListSeparator = ':';
// Caps how many datagrams one pass of receiveQueuedMessages reads. A flood of messages cannot hold
// the main thread for long, and anything left over stays queued in the socket for a later pass.
constexpr std::size_t kMaxMessagesPerWake = 256;
// The 64-bit FNV-1a offset basis and prime, used only by fnv1a below.
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// While waiting for acknowledgements, how often to see whether the server still runs.
constexpr auto kFlushProbeInterval = std::chrono::milliseconds(50);

// FNV-1a: for each byte, XOR it into the hash, then multiply by the prime, with unsigned
// wrap-around giving arithmetic modulo 2^64. The empty string hashes to the offset basis itself.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

// The hash is printed as 16 lowercase hex digits with leading zeros, so every centre's file name
// has the same length. Two names with the same hash map to the same socket file.
std::string socketFileName(const std::string& centerName) {
    return kSocketFilePrefix + fmt::format("{:016x}", fnv1a(centerName));
}

// The run folder, without creating it: a client only connects.
std::string runFolderPath() { return Foundation::Paths::resolve(kRunFolder); }

std::string errnoText(int error) { return std::strerror(error); }

// Splits a colon-separated list and skips empty items; null or "" gives an empty list. Trace for
// "a::b:": item "a" leaves ":b:"; the empty item is skipped and leaves "b:"; item "b" leaves "";
// the loop then ends with {"a", "b"}.
std::vector<std::string> splitTrustedList(const char* text) {
    std::vector<std::string> paths;
    if (text == nullptr) return paths;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find(kTrustedListSeparator);
        std::string_view item = rest.substr(0, end);
        if (!item.empty()) paths.emplace_back(item);
        // npos means the last item has just been taken. Adding one to npos would wrap to zero and
        // restart from the front.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

// True only for a weak pointer that never had an owner. An expired pointer still keeps its control
// block, so it orders apart from a default-constructed one and is not "empty" here.
bool isEmptyWeak(const std::weak_ptr<void>& pointer) {
    std::weak_ptr<void> none;
    return !pointer.owner_before(none) && !none.owner_before(pointer);
}

// Owner equivalence: true when both came from the same control block, even after the object has
// expired, and also for two ownerless pointers.
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

std::mutex& registryMutex() {
    // Allocated and never freed, so the mutex is still usable from atexit handlers and static
    // destructors that run while the process exits.
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Never destroyed: centres live as long as the process.
std::map<std::string, std::shared_ptr<MessagingCenter>>& registry() {
    static auto* centers = new std::map<std::string, std::shared_ptr<MessagingCenter>>();
    return *centers;
}

// Socket paths this process serves: its own messages to them need no waiting.
std::mutex& servedMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
// A multiset, so two centres that serve the same path each add one entry. stopServer removes one
// entry, and the path stays marked while the other still serves it.
std::multiset<std::string>& servedPaths() {
    static auto* paths = new std::multiset<std::string>();
    return *paths;
}
// flush returns at once for such paths. The server reads only on the main thread, so a flush
// waiting there for its own acknowledgement could never be answered.
bool servedHere(const std::string& path) {
    std::lock_guard lock(servedMutex());
    return servedPaths().count(path) > 0;
}

// Counts the forks of this process: a child makes sockets of its own.
std::atomic<unsigned> gForkGeneration{0};
// Registered once as the pthread_atfork child handler. In a forked child the generation no longer
// matches, so the child reconnects rather than sharing the parent's socket.
void noteFork() { gForkGeneration.fetch_add(1); }

// Whether a server answers at that address now.
bool serverAnswers(const std::string& folder, const std::string& fileName) {
    Foundation::UnixSocketAddress address;
    if (!address.set(folder, fileName, nullptr)) return false;
    ScopedFD probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return probe && ::connect(probe.get(), address.get(), address.length()) == 0;
}

}  // namespace

// ---- The client's side ----

// The socket a process sends a centre's messages on, and what it still waits for.
struct detail::CenterClient {
    static constexpr double kSendTimeoutSeconds = MessagingCenter::kSendTimeoutSeconds;

    std::string centerName;
    std::string fileName;

    std::mutex mutex;  // guards everything below
    ScopedFD fd;
    // sendMessageName reconnects when this differs from gForkGeneration, and flush treats an
    // inherited socket as having nothing to wait for.
    unsigned forkGeneration = 0;  // of the process that made fd
    std::string folder;           // the run folder fd was connected in
    std::uint64_t nextSequence = 1;
    std::uint64_t lastSent = 0;   // on fd
    // lastTaken <= lastSent always holds; readAcks raises it only within that range, and giving up
    // sets it equal.
    std::uint64_t lastTaken = 0;  // on fd: the server has taken every message up to it

    // Without a socket nothing is pending, even if the counters differ.
    bool pending() const { return fd && lastTaken < lastSent; }

    // A fresh socket connected to the server in `runFolder`; messages pending on the
    // old one are given up. False, with `error` (empty when no server runs).
    bool connect(const std::string& runFolder, std::string* error) {
        // Giving up the old socket also gives up its pending messages, so a later flush will not
        // wait for them. nextSequence is not reset, so sequence numbers keep rising across
        // reconnects.
        fd.reset();
        lastTaken = lastSent;
        Foundation::UnixSocketAddress address;
        if (!address.set(runFolder, fileName, error)) return false;
        ScopedFD s(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!s) {
            *error = "socket: " + errnoText(errno);
            return false;
        }
        // Credentials on each datagram also give this socket an address of its own,
        // where the server's acknowledgements arrive.
        timeval timeout{};
        timeout.tv_sec = static_cast<time_t>(kSendTimeoutSeconds);
        // Splits the timeout into whole seconds and microseconds; for example, 1.25 s gives tv_sec
        // 1 and tv_usec 250000.
        timeout.tv_usec = static_cast<suseconds_t>((kSendTimeoutSeconds - static_cast<double>(timeout.tv_sec)) * 1e6);
        // With SO_SNDTIMEO, a send to a full server queue fails with EAGAIN after the timeout
        // instead of blocking for ever; sendMessageName reports that as a full queue.
        if (!passSenderCredentials(s.get()) ||
            ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0) {
            *error = "setsockopt: " + errnoText(errno);
            return false;
        }
        if (::connect(s.get(), address.get(), address.length()) != 0) {
            int e = errno;
            *error = (e == ENOENT || e == ECONNREFUSED) ? std::string() : "connect: " + errnoText(e);
            return false;
        }
        fd = std::move(s);
        forkGeneration = gForkGeneration.load();
        folder = runFolder;
        return true;
    }

    // Reads the acknowledgements that arrived, without waiting.
    void readAcks() {
        // One byte larger than an acknowledgement, so that a longer datagram is read as 17 bytes
        // rather than cut to exactly 16.
        std::uint8_t buffer[wire::kAckBytes + 1];
        while (fd) {
            ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            // Any other error, including EAGAIN when nothing is queued, ends the read without
            // waiting.
            if (n < 0) return;
            auto sequence = wire::decodeAck(buffer, static_cast<std::size_t>(n));
            // lastTaken only moves forward and never past lastSent, so a stale or out-of-range
            // sequence number changes nothing.
            if (sequence && *sequence > lastTaken && *sequence <= lastSent) lastTaken = *sequence;
        }
    }

    // Asks the server to acknowledge what was sent so far and waits until `deadline`
    // for it (mutex held).
    bool flush(Clock::time_point deadline) {
        // Nothing is pending, or the socket was inherited across a fork and its acknowledgements
        // belong to the parent.
        if (!pending() || forkGeneration != gForkGeneration.load()) return true;
        if (servedHere(folder + kPathSeparator + fileName)) return true;
        readAcks();  // acknowledgements of earlier syncs
        // The sync carries lastSent, so its acknowledgement covers every message sent on this
        // socket so far.
        auto sync = wire::encodeSync(lastSent);
        if (::send(fd.get(), sync.data(), sync.size(), MSG_NOSIGNAL) < 0) {
            ZLOG_WARN("Messaging centre {}: cannot ask the server to acknowledge {} message(s): {}", centerName,
                      lastSent - lastTaken, errnoText(errno));
            // If the sync cannot be sent, the pending messages are given up by setting lastTaken
            // to lastSent, so later flushes do not wait for them again.
            lastTaken = lastSent;
            return false;
        }
        auto nextProbe = Clock::now() + kFlushProbeInterval;
        for (;;) {
            readAcks();
            if (!pending()) return true;
            auto now = Clock::now();
            if (now >= deadline) break;
            if (now >= nextProbe) {
                // Every probe interval (50 ms), check that a server is still bound at the path. If
                // it has gone, no acknowledgement can come, so give up at once instead of waiting
                // out the deadline.
                if (!serverAnswers(folder, fileName)) {
                    ZLOG_WARN("Messaging centre {}: the server went away before acknowledging {} message(s)",
                              centerName, lastSent - lastTaken);
                    lastTaken = lastSent;
                    return false;
                }
                nextProbe = now + kFlushProbeInterval;
            }
            // Wait until an acknowledgement is readable or the deadline or next probe arrives,
            // whichever is first. ceil turns, for example, 0.4 ms into 1 ms, so the poll never
            // spins with a zero timeout.
            auto wait = std::min(deadline, nextProbe) - now;
            pollfd pfd{fd.get(), POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        }
        // On timeout the counters are left as they are, so a later flush asks again for the same
        // messages.
        ZLOG_WARN("Messaging centre {}: {} message(s) not acknowledged in time", centerName, lastSent - lastTaken);
        return false;
    }
};

namespace {

std::mutex& clientsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::vector<std::weak_ptr<detail::CenterClient>>& clients() {
    // Holds weak pointers, so the list keeps no client alive; expired entries are pruned each time
    // a centre is constructed.
    static auto* list = new std::vector<std::weak_ptr<detail::CenterClient>>();
    return *list;
}

// Installed with atexit after the first successful send, so pending messages get the default flush
// before the process exits.
void flushAtExit() { MessagingCenter::flushAllPendingMessages(); }

}  // namespace

// ---- The server's side ----

struct MessagingCenter::Impl {
    explicit Impl(const std::string& centerName)
        : dropWarnings("Messaging centre " + centerName, "dropped message(s)", kDropWarningBurst,
                       kDropWarningIntervalSeconds) {}

    struct Registration {
        std::string messageName;
        std::weak_ptr<void> target;
        // A permanent registration is never pruned, and its handler runs even though its target
        // cannot be locked.
        bool permanent = false;  // registered without a target
        Handler handler;
    };

    // Guards registrations, trustedBySetting and senders (touched from any thread).
    std::mutex mutex;
    std::vector<Registration> registrations;
    std::vector<std::string> trustedBySetting;
    SenderCheck senders;

    // Server state, main thread only (serving is read from anywhere).
    std::atomic<bool> serving{false};
    std::optional<Foundation::BoundUnixSocket> socket;
    Foundation::RunLoop::SourceId source = 0;
    std::vector<std::string> trustedFromEnvironment;
    uid_t uid = 0;
    // Sized to the largest accepted message; MSG_TRUNC in receiveOneMessage still reports the full
    // length of a larger datagram, so that datagram is dropped.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kMaxMessageBytes);
    LimitedWarnings dropWarnings;

    int fd() const { return socket ? socket->fd() : -1; }

    // Every trusted executable, opened anew (mutex held).
    void trustExecutables() {
        // The settings app's executable comes first, then the paths from setTrustedExecutables,
        // then those from the environment.
        std::vector<std::string> paths{settingsAppExecutablePath()};
        paths.insert(paths.end(), trustedBySetting.begin(), trustedBySetting.end());
        paths.insert(paths.end(), trustedFromEnvironment.begin(), trustedFromEnvironment.end());
        senders.setTrustedExecutables(std::move(paths));
    }
};

// There is one centre per name for the life of the process. The first call creates it under the
// registry lock, and later calls return the same object.
std::shared_ptr<MessagingCenter> MessagingCenter::centerNamed(const std::string& name) {
    std::lock_guard lock(registryMutex());
    auto& centers = registry();
    auto found = centers.find(name);
    if (found != centers.end()) return found->second;
    auto center = std::make_shared<MessagingCenter>(name);
    centers.emplace(name, center);
    return center;
}

MessagingCenter::MessagingCenter(std::string name)
    : name_(std::move(name)), impl_(std::make_unique<Impl>(name_)), client_(std::make_shared<detail::CenterClient>()) {
    client_->centerName = name_;
    client_->fileName = socketFileName(name_);
    static std::once_flag forks;
    // The fork handler is installed only once, however many centres are created.
    std::call_once(forks, [] { ::pthread_atfork(nullptr, nullptr, noteFork); });
    std::lock_guard lock(clientsMutex());
    std::erase_if(clients(), [](const auto& weak) { return weak.expired(); });
    clients().push_back(client_);
}

MessagingCenter::~MessagingCenter() { stopServer(); }

std::string MessagingCenter::settingsAppExecutablePath() {
    return Foundation::Paths::settingsAppBundlePath() + kPathSeparator + kSettingsAppExecutableName;
}

std::string MessagingCenter::socketPathForName(const std::string& name) {
    return runFolderPath() + kPathSeparator + socketFileName(name);
}

// While serving, the new list applies at once. Otherwise runServerOnCurrentThread applies it when
// serving starts.
void MessagingCenter::setTrustedExecutables(std::vector<std::string> paths) {
    std::lock_guard lock(impl_->mutex);
    impl_->trustedBySetting = std::move(paths);
    if (impl_->serving) impl_->trustExecutables();
}

bool MessagingCenter::isServing() const { return impl_->serving.load(); }

// ---- Sending ----

bool MessagingCenter::sendMessageName(const std::string& messageName, const Foundation::Dictionary* userInfo) {
    detail::CenterClient& c = *client_;
    std::lock_guard lock(c.mutex);
    // The header takes nextSequence, but the number is only used up after a successful send, so a
    // failed send leaves it for the next message.
    wire::Header header{wire::Kind::Message, c.nextSequence, wire::currentExecToken()};
    std::string why;
    auto datagram = wire::encodeMessage(header, messageName, userInfo, &why);
    if (!datagram) {
        ZLOG_ERROR("Fail to send message {} on centre {}: {}", messageName, name_, why);
        return false;
    }
    if (datagram->size() > kMaxMessageBytes) {
        ZLOG_ERROR("Fail to send message {} on centre {}: {} bytes, more than {}", messageName, name_,
                   datagram->size(), kMaxMessageBytes);
        return false;
    }

    // The run folder is resolved on every send. If it has changed, the condition below reconnects
    // in the new folder.
    const std::string folder = runFolderPath();
    // fresh marks a socket connected during this call. Such a socket is not retried, so one send
    // makes at most one reconnect.
    bool fresh = false;
    auto connect = [&] {
        std::string error;
        fresh = true;
        if (c.connect(folder, &error)) return true;
        if (error.empty()) {
            ZLOG_WARN("Fail to send message {}: no server for centre {}", messageName, name_);
        } else {
            ZLOG_ERROR("Fail to send message {} on centre {}: {}", messageName, name_, error);
        }
        return false;
    };
    if ((!c.fd || c.folder != folder || c.forkGeneration != gForkGeneration.load()) && !connect()) return false;

    for (;;) {
        ssize_t n;
        do {
            n = ::send(c.fd.get(), datagram->data(), datagram->size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) break;
        int e = errno;
        // The server this socket was connected to has gone; a new one may serve now.
        bool serverGone = e == ECONNREFUSED || e == ENOTCONN || e == EDESTADDRREQ || e == ECONNRESET;
        if (serverGone && !fresh) {
            if (!connect()) return false;
            continue;
        }
        // Because of SO_SNDTIMEO, a queue that stays full yields EAGAIN once the send timeout has
        // passed.
        if (e == EAGAIN || e == EWOULDBLOCK) {
            ZLOG_WARN("Fail to send message {}: the queue of centre {} is full", messageName, name_);
        } else if (serverGone) {
            ZLOG_WARN("Fail to send message {}: no server for centre {}", messageName, name_);
        } else {
            ZLOG_ERROR("Fail to send message {} on centre {}: send: {}", messageName, name_, errnoText(e));
        }
        return false;
    }
    // lastSent now marks this message as awaiting an acknowledgement until a flush or a reconnect.
    c.lastSent = c.nextSequence++;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(flushAtExit); });
    ZLOG_DEBUG("Sent message {} on centre {}", messageName, name_);
    return true;
}

bool MessagingCenter::flushPendingMessages(double timeoutSeconds) {
    // A negative timeout is clamped to zero. The flush then still sends a sync and reads
    // acknowledgements already queued, but it does not wait.
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    std::lock_guard lock(client_->mutex);
    return client_->flush(deadline);
}

void MessagingCenter::flushAllPendingMessages(double timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    // Live clients are copied under clientsMutex and flushed after it is released, so creating
    // centres is not blocked. All clients share one deadline, so the total wait stays within the
    // timeout.
    std::vector<std::shared_ptr<detail::CenterClient>> live;
    {
        std::lock_guard lock(clientsMutex());
        for (const auto& weak : clients()) {
            if (auto client = weak.lock()) live.push_back(std::move(client));
        }
    }
    for (const auto& client : live) {
        std::lock_guard lock(client->mutex);
        client->flush(deadline);
    }
}

// ---- Serving ----

bool MessagingCenter::runServerOnCurrentThread() {
    assert(Foundation::RunLoop::main().isCurrentThread() && "the messaging centre serves on the main thread");
    Impl& d = *impl_;
    std::string folder = Foundation::Paths::runDirectory();  // made private when missing
    std::string fileName = socketFileName(name_);
    std::string path = folder + kPathSeparator + fileName;
    // When already serving and the socket file at the current path is still ours, only the run
    // loop source is renewed; otherwise serving is stopped and the socket is bound afresh.
    if (d.serving) {
        if (path == d.socket->path() && d.socket->fileIsOurs()) {
            // Watch the socket anew, in case the run loop was reset meanwhile.
            Foundation::RunLoop::main().removeSource(d.source);
            d.source = addSource();
            if (d.source != 0) return true;
        }
        ZLOG_INFO("Messaging centre {}: socket {} moved or vanished, serving again", name_, d.socket->path());
        stopServer();
    }
    if (folder.empty()) {
        ZLOG_ERROR("Fail to serve messaging centre {}: no run folder", name_);
        return false;
    }

    std::string error;
    auto bound = Foundation::BoundUnixSocket::bind(folder, fileName, SOCK_DGRAM, &error);
    if (!bound) {
        ZLOG_ERROR("Fail to serve messaging centre {}: {}", name_, error);
        return false;
    }
    // Every received datagram must carry credentials, so receiveOneMessage can check the sender's
    // uid and pid.
    if (!passSenderCredentials(bound->fd())) {
        ZLOG_ERROR("Fail to serve messaging centre {}: SO_PASSCRED: {}", name_, errnoText(errno));
        return false;
    }

    d.socket = std::move(bound);
    // Messages from processes of any other user are dropped in receiveOneMessage.
    d.uid = ::getuid();
    d.trustedFromEnvironment = splitTrustedList(std::getenv(kTrustedSendersEnvironmentVariable));
    {
        std::lock_guard lock(d.mutex);
        d.trustExecutables();
    }
    // serving and the served path are set before the source is added, so the stopServer call on
    // failure undoes both.
    d.serving = true;
    {
        std::lock_guard lock(servedMutex());
        servedPaths().insert(path);
    }
    d.source = addSource();
    if (d.source == 0) {
        ZLOG_ERROR("Fail to serve messaging centre {}: the run loop does not watch its socket", name_);
        stopServer();
        return false;
    }
    ZLOG_INFO("Serving messaging centre {} at {}", name_, path);
    return true;
}

std::uint64_t MessagingCenter::addSource() {
    // weak_from_this is empty when no shared_ptr owns the centre. The callback then uses this
    // directly, and the destructor's stopServer removes the source before the object goes.
    std::weak_ptr<MessagingCenter> weakSelf = weak_from_this();
    bool owned = !weakSelf.expired();
    return Foundation::RunLoop::main().addReadSource(impl_->fd(), [this, weakSelf, owned] {
        if (owned) {
            // Keeps the centre alive while its handlers run.
            if (auto self = weakSelf.lock()) self->receiveQueuedMessages();
        } else {
            receiveQueuedMessages();
        }
    });
}

void MessagingCenter::stopServer() {
    Impl& d = *impl_;
    if (!d.serving) return;
    assert(Foundation::RunLoop::main().isCurrentThread() && "the messaging centre serves on the main thread");
    Foundation::RunLoop::main().removeSource(d.source);
    // Writes out the drop count still held back by the warning limiter before serving ends.
    d.dropWarnings.writePendingCount();
    {
        std::lock_guard lock(servedMutex());
        auto it = servedPaths().find(d.socket->path());
        if (it != servedPaths().end()) servedPaths().erase(it);
    }
    d.socket.reset();  // closes it and removes its file while it is ours
    d.source = 0;
    d.serving = false;
    ZLOG_INFO("Stopped serving messaging centre {}", name_);
}

// Takes a snapshot of the serving centres under the registry lock and receives after the lock is
// released, so a handler may call centerNamed without deadlock.
void MessagingCenter::serveQueuedMessages() {
    assert(Foundation::RunLoop::main().isCurrentThread() && "the messaging centre serves on the main thread");
    std::vector<std::shared_ptr<MessagingCenter>> serving;
    {
        std::lock_guard lock(registryMutex());
        for (const auto& [name, center] : registry()) {
            if (center->isServing()) serving.push_back(center);
        }
    }
    for (const auto& center : serving) center->receiveQueuedMessages();
}

void MessagingCenter::setDropWarningLimit(std::size_t burst, double intervalSeconds) {
    impl_->dropWarnings.setLimit(burst, intervalSeconds);
}

void MessagingCenter::receiveQueuedMessages() {
    Impl& d = *impl_;
    // Stops after kMaxMessagesPerWake datagrams, when serving stops (for instance if a handler
    // calls stopServer), or when nothing is left to receive.
    for (std::size_t count = 0; count < kMaxMessagesPerWake && d.serving && d.fd() >= 0; ++count) {
        if (!receiveOneMessage()) break;
    }
}

// Returns false only when nothing could be received. A dropped, acknowledged or handled datagram
// returns true, so the loop goes on to the next one.
bool MessagingCenter::receiveOneMessage() {
    Impl& d = *impl_;
    sockaddr_un sender{};
    const auto got =
        receiveWithCredentials(d.fd(), d.buffer.data(), d.buffer.size(), MSG_DONTWAIT | MSG_TRUNC, &sender);
    const ssize_t n = got.count;
    if (n < 0) {
        int e = errno;
        if (e != EAGAIN && e != EWOULDBLOCK) {
            ZLOG_ERROR("Messaging centre {}: fail to receive: {}", name_, errnoText(e));
        }
        return false;
    }
    const auto& credentials = got.sender;
    const std::size_t passedDescriptors = got.passedDescriptors;

    auto drop = [&](const std::string& why) {
        d.dropWarnings.warn("dropped a message: " + why);
        return true;
    };
    // Checks run in order: control data, passed descriptors, credentials, size, then header. A
    // sync is acknowledged before the uid and sender checks, since a sync carries no payload.
    if (got.flags & MSG_CTRUNC) return drop("its control data was truncated");
    if (passedDescriptors > 0) return drop(fmt::format("it carried {} file descriptor(s)", passedDescriptors));
    if (!credentials) return drop("it carried no sender credentials");
    std::size_t size = static_cast<std::size_t>(n);
    if ((got.flags & MSG_TRUNC) || size > kMaxMessageBytes) {
        return drop(fmt::format("{} bytes from pid {}, more than {}", size, credentials->pid, kMaxMessageBytes));
    }
    auto header = wire::decodeHeader(d.buffer.data(), size);
    if (!header) return drop(fmt::format("no message header (from pid {})", credentials->pid));
    if (header->kind == wire::Kind::Sync) {
        // Everything this sender sent before has been taken: tell it so. Never waits: a
        // client that is gone or does not read loses its acknowledgement.
        auto ack = wire::encodeAck(header->sequence);
        // A sender address no longer than the family field means the sender has no address to
        // reply to. In that case, and when the send fails, the acknowledgement is lost and only
        // logged at debug level.
        if (got.fromLength <= offsetof(sockaddr_un, sun_path) ||
            ::sendto(d.fd(), ack.data(), ack.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&sender), got.fromLength) < 0) {
            ZLOG_DEBUG("Messaging centre {}: cannot acknowledge to pid {}", name_, credentials->pid);
        }
        return true;
    }
    if (credentials->uid != d.uid) {
        return drop(fmt::format("pid {} runs as user {}, not {}", credentials->pid, credentials->uid, d.uid));
    }
    std::string refusal;
    {
        std::lock_guard lock(d.mutex);
        // SenderCheck decides from the pid and the header's exec token; a non-empty text is the
        // reason for refusal.
        refusal = d.senders.refusal(credentials->pid, header->token);
    }
    if (!refusal.empty()) return drop(refusal);

    std::string why;
    auto decoded = wire::decodePayload(d.buffer.data() + wire::kHeaderBytes, size - wire::kHeaderBytes, &why);
    if (!decoded) return drop(fmt::format("{} (from pid {})", why, credentials->pid));
    ZLOG_DEBUG("Messaging centre {}: received message {}", name_, decoded->name);
    // A message without userInfo reaches handlers as a null pointer.
    dispatch(decoded->name, decoded->userInfo ? &*decoded->userInfo : nullptr);
    return true;
}

// Registrations are matched on message name, permanence and target owner. Registering the same
// combination again replaces the handler instead of adding a second one.
void MessagingCenter::registerForMessageName(const std::string& messageName, std::weak_ptr<void> target,
                                             Handler handler) {
    if (!handler) {
        ZLOG_WARN("Messaging centre {}: ignored an empty handler for message {}", name_, messageName);
        return;
    }
    std::lock_guard lock(impl_->mutex);
    // An ownerless target makes the registration permanent; an expired but once-set target does
    // not.
    bool permanent = isEmptyWeak(target);
    for (auto& registration : impl_->registrations) {
        if (registration.messageName == messageName && registration.permanent == permanent &&
            sameOwner(registration.target, target)) {
            registration.handler = std::move(handler);
            return;
        }
    }
    impl_->registrations.push_back({messageName, std::move(target), permanent, std::move(handler)});
}

void MessagingCenter::dispatch(const std::string& messageName, const Foundation::Dictionary* userInfo) {
    struct Call {
        std::shared_ptr<void> target;
        Handler handler;
    };
    std::vector<Call> calls;
    {
        std::lock_guard lock(impl_->mutex);
        auto& registrations = impl_->registrations;
        // Registrations whose targets have expired are pruned here, on every dispatch, whatever
        // the message name.
        std::erase_if(registrations, [](const Impl::Registration& r) { return !r.permanent && r.target.expired(); });
        for (const auto& registration : registrations) {
            if (registration.messageName != messageName) continue;
            // The locked target is kept in the call, so it stays alive while its handler runs.
            auto target = registration.target.lock();
            if (!registration.permanent && !target) continue;
            calls.push_back({std::move(target), registration.handler});
        }
    }
    if (calls.empty()) {
        ZLOG_DEBUG("Messaging centre {}: no handler for message {}", name_, messageName);
        return;
    }
    // Handlers run on copies, outside the mutex, so a handler may register handlers or send
    // messages without deadlock. Registrations made during a dispatch apply from the next message.
    for (const auto& call : calls) call.handler(messageName, userInfo);
}

}  // namespace AppSupport
