// The named messaging centre.
//
// Transport
//   One SOCK_DGRAM Unix socket per centre name, in the device's run folder
//   (Paths::runDirectory(), mode 0700). Its file name is "msg-" followed by the 16
//   hexadecimal digits of the 64-bit FNV-1a hash of the centre name, so that the
//   path stays short; the socket file itself is chmod-ed to 0600 after bind. A Unix
//   socket address holds at most 107 bytes of path: when the full path is longer (a
//   deep device root), both sides open the run folder with O_PATH and bind or
//   connect through "/proc/self/fd/<fd>/<file name>" instead.
//
//   A message is one datagram: a binary property list of a dictionary
//   {"name": string, "userInfo": dictionary (optional)}, at most kMaxMessageBytes.
//   Datagrams of one sender arrive in the order sent.
//
// Sending
//   sendMessageName connects a fresh datagram socket to the centre's path and sends
//   with a send time-out of kSendTimeoutSeconds: when the server's queue is full the
//   sender waits at most that long (the server drains its queue on its run loop),
//   then gives up. No server (no socket file, or a stale one) fails at once. Every
//   failure is false plus a log line; nothing waits for a reply.
//
// Serving
//   runServerOnCurrentThread binds the socket (a stale socket file left by a dead
//   server, one that refuses connections, is unlinked and bound again; a live server
//   or a file that is no socket makes it fail), sets SO_PASSCRED and adds a read
//   source on Foundation::RunLoop::main(). When readable, it reads the queued
//   datagrams without blocking, one at a time (at most kMaxMessagesPerWake per turn,
//   the rest on the next turn), checks each and hands the accepted ones to the
//   handlers registered for their name, in registration order. Must be called, like
//   stopServer, on the main thread. Calling it again while serving restarts the
//   server when its socket file is gone or the device root has moved (as between
//   tests); otherwise it only adds the read source again (the run loop may have
//   been reset meanwhile).
//
// Checks, in this order; a failing datagram is dropped with a warning and the server
// goes on:
//   1. Ancillary data: the kernel-supplied SCM_CREDENTIALS must be present; control
//      data must not be truncated; any descriptors passed along (SCM_RIGHTS) are
//      closed at once and the datagram dropped.
//   2. Size: a datagram larger than kMaxMessageBytes (MSG_TRUNC) is dropped.
//   3. The peer: the credentials' user id must equal getuid(), and the process's
//      executable, readlink("/proc/<pid>/exe"), must equal the real path (realpath,
//      or the path as given when it does not resolve) of settingsAppExecutablePath()
//      or of a trusted executable: those set with setTrustedExecutables and those in
//      the environment variable ZENVARIN_TRUSTED_SENDERS (colon-separated, read when
//      the server starts). The executable is read when the datagram is handled: a
//      sender that has exited by then is refused, and a process that execs another
//      program after sending is judged by the new one. A replaced executable
//      (" (deleted)") matches nothing.
//   4. The payload: a binary property list ("bplist" magic) whose top is a
//      dictionary with a non-empty string "name" and, if present, a dictionary
//      "userInfo". Other keys are ignored.
//
// Handlers
//   registerForMessageName keeps one handler per (message name, target); registering
//   the same pair again replaces its handler. A handler runs only while its target
//   lives (the target is held during the call); registrations whose target has
//   expired are removed. An empty weak pointer (no target at all) keeps its handler
//   for the centre's lifetime.

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/UnixSocketAddress.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"

namespace AppSupport {
namespace {

constexpr char kSocketFilePrefix[] = "msg-";
constexpr char kSettingsAppExecutableName[] = "Zenvarin";
constexpr char kProcPrefix[] = "/proc/";
constexpr char kProcExeSuffix[] = "/exe";
constexpr char kPathSeparator[] = "/";
constexpr char kTrustedListSeparator = ':';
constexpr std::string_view kBinaryPlistMagic = "bplist";
constexpr std::size_t kMaxMessagesPerWake = 256;
constexpr std::size_t kMaxPassedDescriptors = 16;
constexpr mode_t kSocketFileMode = 0600;
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

std::string socketFileName(const std::string& centerName) {
    return kSocketFilePrefix + fmt::format("{:016x}", fnv1a(centerName));
}

std::string errnoText(int error) { return std::strerror(error); }

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

using UnixAddress = Foundation::UnixSocketAddress;

std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> executableOfProcess(pid_t pid) {
    std::string link = kProcPrefix + std::to_string(pid) + kProcExeSuffix;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buffer, sizeof(buffer));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::vector<std::string> splitTrustedList(const char* text) {
    std::vector<std::string> paths;
    if (text == nullptr) return paths;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find(kTrustedListSeparator);
        std::string_view item = rest.substr(0, end);
        if (!item.empty()) paths.emplace_back(item);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paths;
}

bool isEmptyWeak(const std::weak_ptr<void>& pointer) {
    std::weak_ptr<void> none;
    return !pointer.owner_before(none) && !none.owner_before(pointer);
}

bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

struct DecodedMessage {
    std::string name;
    std::optional<Foundation::Dictionary> userInfo;
};

// The message a payload carries, or nullopt with `why` filled in.
std::optional<DecodedMessage> decodeMessage(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    if (size < kBinaryPlistMagic.size() ||
        std::memcmp(bytes, kBinaryPlistMagic.data(), kBinaryPlistMagic.size()) != 0) {
        *why = "payload is no binary property list";
        return std::nullopt;
    }
    std::string parseError;
    auto value = Foundation::PropertyList::parse(
        std::string_view(reinterpret_cast<const char*>(bytes), size), &parseError);
    if (!value) {
        *why = "payload is no valid property list (" + parseError + ")";
        return std::nullopt;
    }
    const Foundation::Dictionary* top = value->dictionaryValue();
    if (top == nullptr) {
        *why = fmt::format("payload is a {}, not a dictionary", value->typeName());
        return std::nullopt;
    }
    const Foundation::Value* name = value->find(MessagingCenter::kMessageNameKey);
    if (name == nullptr) {
        *why = "payload has no message name";
        return std::nullopt;
    }
    if (!name->isString()) {
        *why = fmt::format("message name is a {}, not a string", name->typeName());
        return std::nullopt;
    }
    if (name->stringValue()->empty()) {
        *why = "message name is empty";
        return std::nullopt;
    }
    DecodedMessage message;
    message.name = *name->stringValue();
    if (const Foundation::Value* userInfo = value->find(MessagingCenter::kMessageUserInfoKey)) {
        if (!userInfo->isDictionary()) {
            *why = fmt::format("user info of message {} is a {}, not a dictionary", message.name,
                               userInfo->typeName());
            return std::nullopt;
        }
        message.userInfo = *userInfo->dictionaryValue();
    }
    return message;
}

std::mutex& registryMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Never destroyed: centres live as long as the process.
std::map<std::string, std::shared_ptr<MessagingCenter>>& registry() {
    static auto* centers = new std::map<std::string, std::shared_ptr<MessagingCenter>>();
    return *centers;
}

}  // namespace

struct MessagingCenter::Impl {
    struct Registration {
        std::string messageName;
        std::weak_ptr<void> target;
        bool permanent = false;  // registered without a target
        Handler handler;
    };

    // Guards registrations and trustedBySetting (touched from any thread).
    std::mutex mutex;
    std::vector<Registration> registrations;
    std::vector<std::string> trustedBySetting;

    // Server state, main thread only (serving is read from anywhere).
    std::atomic<bool> serving{false};
    int fd = -1;
    Foundation::RunLoop::SourceId source = 0;
    std::string socketPath;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::vector<std::string> trustedFromEnvironment;
    std::vector<std::uint8_t> buffer;

    bool socketFileIsOurs() const {
        struct stat st {};
        return ::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == socketDevice &&
               st.st_ino == socketInode;
    }
};

std::shared_ptr<MessagingCenter> MessagingCenter::centerNamed(const std::string& name) {
    std::lock_guard lock(registryMutex());
    auto& centers = registry();
    auto found = centers.find(name);
    if (found != centers.end()) return found->second;
    auto center = std::make_shared<MessagingCenter>(name);
    centers.emplace(name, center);
    return center;
}

MessagingCenter::MessagingCenter(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

MessagingCenter::~MessagingCenter() { stopServer(); }

std::string MessagingCenter::settingsAppExecutablePath() {
    return Foundation::Paths::settingsAppBundlePath() + kPathSeparator + kSettingsAppExecutableName;
}

std::string MessagingCenter::socketPathForName(const std::string& name) {
    return Foundation::Paths::runDirectory() + kPathSeparator + socketFileName(name);
}

void MessagingCenter::setTrustedExecutables(std::vector<std::string> paths) {
    std::lock_guard lock(impl_->mutex);
    impl_->trustedBySetting = std::move(paths);
}

bool MessagingCenter::isServing() const { return impl_->serving.load(); }

// ---- Sending ----

bool MessagingCenter::sendMessageName(const std::string& messageName, const Foundation::Dictionary* userInfo) {
    if (messageName.empty()) {
        ZLOG_ERROR("Fail to send message on centre {}: the message name is empty", name_);
        return false;
    }
    Foundation::Dictionary envelope;
    envelope.emplace(kMessageNameKey, Foundation::Value(messageName));
    if (userInfo != nullptr) envelope.emplace(kMessageUserInfoKey, Foundation::Value(*userInfo));
    auto payload = Foundation::PropertyList::serialize(Foundation::Value(std::move(envelope)),
                                                       Foundation::PropertyList::Format::Binary);
    if (!payload) {
        ZLOG_ERROR("Fail to send message {} on centre {}: its user info is no property list", messageName, name_);
        return false;
    }
    if (payload->size() > kMaxMessageBytes) {
        ZLOG_ERROR("Fail to send message {} on centre {}: {} bytes, more than {}", messageName, name_,
                   payload->size(), kMaxMessageBytes);
        return false;
    }

    std::string folder = Foundation::Paths::runDirectory();
    UnixAddress address;
    std::string error;
    if (!address.set(folder, socketFileName(name_), &error)) {
        ZLOG_ERROR("Fail to send message {} on centre {}: {}", messageName, name_, error);
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ZLOG_ERROR("Fail to send message {} on centre {}: socket: {}", messageName, name_, errnoText(errno));
        return false;
    }
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(kSendTimeoutSeconds);
    timeout.tv_usec = static_cast<suseconds_t>((kSendTimeoutSeconds - static_cast<double>(timeout.tv_sec)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));

    bool sent = false;
    if (::connect(fd, address.get(), address.length()) != 0) {
        int e = errno;
        if (e == ENOENT || e == ECONNREFUSED) {
            ZLOG_WARN("Fail to send message {}: no server for centre {}", messageName, name_);
        } else {
            ZLOG_ERROR("Fail to send message {} on centre {}: connect: {}", messageName, name_, errnoText(e));
        }
    } else {
        ssize_t n;
        do {
            n = ::send(fd, payload->data(), payload->size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK) {
                ZLOG_WARN("Fail to send message {}: the queue of centre {} is full", messageName, name_);
            } else {
                ZLOG_ERROR("Fail to send message {} on centre {}: send: {}", messageName, name_, errnoText(e));
            }
        } else {
            sent = static_cast<std::size_t>(n) == payload->size();
            if (!sent) ZLOG_ERROR("Fail to send message {} on centre {}: short send", messageName, name_);
        }
    }
    closeQuietly(fd);
    if (sent) ZLOG_DEBUG("Sent message {} on centre {}", messageName, name_);
    return sent;
}

// ---- Serving ----

bool MessagingCenter::runServerOnCurrentThread() {
    Impl& d = *impl_;
    std::string folder = Foundation::Paths::runDirectory();
    std::string fileName = socketFileName(name_);
    std::string path = folder + kPathSeparator + fileName;
    if (d.serving) {
        if (path == d.socketPath && d.socketFileIsOurs()) {
            // Watch the socket anew, in case the run loop was reset meanwhile.
            Foundation::RunLoop::main().removeSource(d.source);
            d.source = addSource();
            if (d.source != 0) return true;
        }
        ZLOG_INFO("Messaging centre {}: socket {} moved or vanished, serving again", name_, d.socketPath);
        stopServer();
    }
    if (folder.empty()) {
        ZLOG_ERROR("Fail to serve messaging centre {}: no run folder", name_);
        return false;
    }

    UnixAddress address;
    std::string error;
    if (!address.set(folder, fileName, &error)) {
        ZLOG_ERROR("Fail to serve messaging centre {}: {}", name_, error);
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ZLOG_ERROR("Fail to serve messaging centre {}: socket: {}", name_, errnoText(errno));
        return false;
    }
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
        ZLOG_ERROR("Fail to serve messaging centre {}: SO_PASSCRED: {}", name_, errnoText(errno));
        closeQuietly(fd);
        return false;
    }

    if (::bind(fd, address.get(), address.length()) != 0) {
        int e = errno;
        bool retried = false;
        if (e == EADDRINUSE) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
                ZLOG_ERROR("Fail to serve messaging centre {}: {} exists and is no socket", name_, path);
                closeQuietly(fd);
                return false;
            }
            int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            bool live = probe >= 0 && ::connect(probe, address.get(), address.length()) == 0;
            int probeError = errno;
            closeQuietly(probe);
            if (live) {
                ZLOG_ERROR("Fail to serve messaging centre {}: another server is serving {}", name_, path);
                closeQuietly(fd);
                return false;
            }
            if (probeError == ECONNREFUSED) {
                ZLOG_WARN("Messaging centre {}: removing stale socket {}", name_, path);
                ::unlink(path.c_str());
                retried = true;
                if (::bind(fd, address.get(), address.length()) == 0) e = 0; else e = errno;
            }
        }
        if (e != 0) {
            ZLOG_ERROR("Fail to serve messaging centre {}: bind {}: {}{}", name_, path, errnoText(e),
                       retried ? " (after removing a stale socket)" : "");
            closeQuietly(fd);
            return false;
        }
    }
    if (::chmod(path.c_str(), kSocketFileMode) != 0) {
        ZLOG_WARN("Messaging centre {}: cannot set the mode of {}: {}", name_, path, errnoText(errno));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        ZLOG_ERROR("Fail to serve messaging centre {}: {} vanished after bind", name_, path);
        closeQuietly(fd);
        return false;
    }

    d.fd = fd;
    d.socketPath = path;
    d.socketDevice = st.st_dev;
    d.socketInode = st.st_ino;
    d.trustedFromEnvironment = splitTrustedList(std::getenv(kTrustedSendersEnvironmentVariable));
    d.buffer.assign(kMaxMessageBytes, 0);
    d.serving = true;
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
    std::weak_ptr<MessagingCenter> weakSelf = weak_from_this();
    bool owned = !weakSelf.expired();
    return Foundation::RunLoop::main().addReadSource(impl_->fd, [this, weakSelf, owned] {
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
    Foundation::RunLoop::main().removeSource(d.source);
    closeQuietly(d.fd);
    d.fd = -1;
    if (d.socketFileIsOurs()) ::unlink(d.socketPath.c_str());
    d.source = 0;
    d.serving = false;
    ZLOG_INFO("Stopped serving messaging centre {}", name_);
}

void MessagingCenter::receiveQueuedMessages() {
    Impl& d = *impl_;
    for (std::size_t count = 0; count < kMaxMessagesPerWake && d.serving && d.fd >= 0; ++count) {
        if (!receiveOneMessage()) break;
    }
}

bool MessagingCenter::receiveOneMessage() {
    Impl& d = *impl_;
    iovec io{};
    io.iov_base = d.buffer.data();
    io.iov_len = d.buffer.size();
    union {
        cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)];
    } control;
    std::memset(&control, 0, sizeof(control));
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof(control.bytes);

    ssize_t n;
    do {
        n = ::recvmsg(d.fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int e = errno;
        if (e != EAGAIN && e != EWOULDBLOCK) {
            ZLOG_ERROR("Messaging centre {}: fail to receive: {}", name_, errnoText(e));
        }
        return false;
    }

    std::optional<ucred> credentials;
    std::size_t passedDescriptors = 0;
    if (message.msg_controllen >= sizeof(cmsghdr)) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            std::size_t room = message.msg_controllen - static_cast<std::size_t>(
                                                            reinterpret_cast<char*>(c) - control.bytes);
            if (c->cmsg_len < CMSG_LEN(0) || c->cmsg_len > room) break;
            if (c->cmsg_level != SOL_SOCKET) continue;
            std::size_t dataLength = c->cmsg_len - CMSG_LEN(0);
            if (c->cmsg_type == SCM_CREDENTIALS && dataLength >= sizeof(ucred)) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
                credentials = cred;
            } else if (c->cmsg_type == SCM_RIGHTS) {
                for (std::size_t i = 0; i + 1 <= dataLength / sizeof(int); ++i) {
                    int passed = -1;
                    std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                    closeQuietly(passed);
                    ++passedDescriptors;
                }
            }
        }
    }

    auto drop = [&](const std::string& why) {
        ZLOG_WARN("Messaging centre {}: dropped a message: {}", name_, why);
        return true;
    };
    if (message.msg_flags & MSG_CTRUNC) return drop("its control data was truncated");
    if (passedDescriptors > 0) return drop(fmt::format("it carried {} file descriptor(s)", passedDescriptors));
    if (!credentials) return drop("it carried no sender credentials");
    std::size_t size = static_cast<std::size_t>(n);
    if ((message.msg_flags & MSG_TRUNC) || size > kMaxMessageBytes) {
        return drop(fmt::format("{} bytes from pid {}, more than {}", size, credentials->pid, kMaxMessageBytes));
    }
    if (credentials->uid != ::getuid()) {
        return drop(fmt::format("pid {} runs as user {}, not {}", credentials->pid, credentials->uid, ::getuid()));
    }
    if (credentials->pid <= 0) return drop("the sender's process is unknown");
    auto executable = executableOfProcess(credentials->pid);
    if (!executable) return drop(fmt::format("cannot read the executable of pid {}", credentials->pid));
    if (!isTrustedExecutable(*executable)) {
        return drop(fmt::format("pid {} runs the untrusted executable {}", credentials->pid, *executable));
    }

    std::string why;
    auto decoded = decodeMessage(d.buffer.data(), size, &why);
    if (!decoded) return drop(fmt::format("{} (from {})", why, *executable));
    ZLOG_DEBUG("Messaging centre {}: received message {}", name_, decoded->name);
    dispatch(decoded->name, decoded->userInfo ? &*decoded->userInfo : nullptr);
    return true;
}

bool MessagingCenter::isTrustedExecutable(const std::string& executable) const {
    std::vector<std::string> candidates;
    candidates.push_back(settingsAppExecutablePath());
    {
        std::lock_guard lock(impl_->mutex);
        candidates.insert(candidates.end(), impl_->trustedBySetting.begin(), impl_->trustedBySetting.end());
    }
    candidates.insert(candidates.end(), impl_->trustedFromEnvironment.begin(), impl_->trustedFromEnvironment.end());
    for (const auto& candidate : candidates) {
        std::string resolved = realPath(candidate).value_or(candidate);
        if (resolved == executable) return true;
    }
    return false;
}

void MessagingCenter::registerForMessageName(const std::string& messageName, std::weak_ptr<void> target,
                                             Handler handler) {
    if (!handler) {
        ZLOG_WARN("Messaging centre {}: ignored an empty handler for message {}", name_, messageName);
        return;
    }
    std::lock_guard lock(impl_->mutex);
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
        std::erase_if(registrations, [](const Impl::Registration& r) { return !r.permanent && r.target.expired(); });
        for (const auto& registration : registrations) {
            if (registration.messageName != messageName) continue;
            auto target = registration.target.lock();
            if (!registration.permanent && !target) continue;
            calls.push_back({std::move(target), registration.handler});
        }
    }
    if (calls.empty()) {
        ZLOG_DEBUG("Messaging centre {}: no handler for message {}", name_, messageName);
        return;
    }
    for (const auto& call : calls) call.handler(messageName, userInfo);
}

}  // namespace AppSupport
