/*
 * Carries dictionaries over a non-blocking socket as frames: a four-byte big-endian length, then a
 * binary property list. sendMessage encodes one frame and writes it within a deadline. receive
 * alternates take, which cuts one whole frame off the front of buffer_, with fill, which reads
 * everything available into buffer_, and polls until the deadline. When a peer pid is given, each
 * read carries its writer's credentials, reads from other writers are dropped, and dropRead
 * rate-limits the warnings about them.
 */
#include "Platform/UIKit/AppControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <spdlog/fmt/fmt.h>

#include "Platform/AppSupport/SenderCredentials.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace UIKit::AppChannel {
namespace {

constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kReadChunk = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and clamps a past deadline to 0, which makes poll return at
// once.
int millisecondsLeft(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Seconds of the steady clock, for the drop warnings' windows.
double secondsNow() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }

// Converts fractional seconds to the clock's duration; 0.25 gives a deadline 250 ms ahead.
SteadyClock::time_point deadlineIn(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// A key that is absent or holds a non-string gives nullopt.
std::optional<std::string> stringEntry(const Foundation::Dictionary& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

std::string messageName(const Foundation::Dictionary& message) { return stringEntry(message, kKeyMessage).value_or(""); }

Foundation::Dictionary makeMessage(const char* name) { return {{kKeyMessage, Foundation::Value(name)}}; }

AppChannelConnection::AppChannelConnection(Foundation::ScopedFD socket, std::optional<pid_t> peer)
    : socket_(std::move(socket)), peer_(peer) {
    // Without an open socket nothing more is set up.
    if (!socket_) return;
    const int flags = ::fcntl(socket_.get(), F_GETFL);
    // The send and recv calls below rely on EAGAIN plus poll rather than blocking; if F_GETFL
    // fails the flags are left as they are.
    if (flags >= 0) ::fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
    if (peer_ && !AppSupport::passSenderCredentials(socket_.get())) {
        // Without the writers' credentials nothing could be taken: no channel.
        ZLOG_ERROR("App channel: cannot ask for the writers' credentials: {}", std::strerror(errno));
        close();
    }
}

void AppChannelConnection::close() {
    socket_.reset();
    closed_ = true;
}

AppChannelConnection::SendStatus AppChannelConnection::sendMessage(const Foundation::Dictionary& message,
                                                                   double timeoutSeconds, std::string* why) {
    if (!isOpen()) return SendStatus::Gone;
    const Foundation::Value value(message);
    auto body = Foundation::PropertyList::serialize(value, Foundation::PropertyList::Format::Binary);
    // An oversized body is refused before any byte is written, so the peer never receives a frame
    // its take would reject.
    if (!body || body->size() > kMaxFrameBytes) {
        std::string reason;
        if (body) {
            reason = fmt::format("{} bytes, over the limit of {}", body->size(), kMaxFrameBytes);
        } else if (Foundation::PropertyList::isSerializable(value, &reason) || reason.empty()) {
            reason = "it cannot be written as a property list";
        }
        ZLOG_ERROR("App channel: cannot encode the message {}: {}; not sent", messageName(message), reason);
        if (why) *why = reason;
        return SendStatus::NotEncodable;
    }
    std::string frame(kLengthBytes, '\0');
    const auto length = static_cast<std::uint32_t>(body->size());
    // Big-endian: a 300-byte body gives the header bytes 00 00 01 2C.
    for (std::size_t i = 0; i < kLengthBytes; ++i) frame[i] = static_cast<char>((length >> (8 * (3 - i))) & 0xff);
    frame.append(body->begin(), body->end());
    const auto deadline = deadlineIn(timeoutSeconds);
    std::size_t done = 0;
    while (done < frame.size()) {
        // With MSG_NOSIGNAL a closed peer shows up here as an error rather than a SIGPIPE.
        const ssize_t n = ::send(socket_.get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{socket_.get(), POLLOUT, 0};
            // All the waits for one message share the remaining time; once it reaches 0, poll
            // returns at once and the send stops, possibly after part of the frame was written.
            if (::poll(&pfd, 1, millisecondsLeft(deadline)) > 0) continue;
            ZLOG_ERROR("App channel: the peer does not read; {} not sent", messageName(message));
            return SendStatus::NotRead;
        }
        ZLOG_WARN("App channel: the peer is gone ({}); {} not sent", std::strerror(errno), messageName(message));
        closed_ = true;
        return SendStatus::Gone;
    }
    return SendStatus::Sent;
}

void AppChannelConnection::dropRead(std::size_t bytes, const std::optional<ucred>& writer) {
    // Uses the injected clock when one is set, otherwise the steady clock; when admit refuses,
    // nothing is logged.
    if (!dropWarnings_.admit(dropClock_ ? dropClock_() : secondsNow())) return;
    // The count of suppressed warnings is logged just before the first warning that is admitted
    // again.
    if (const std::size_t left = dropWarnings_.takeSuppressed(); left > 0) {
        ZLOG_WARN("App channel: {} more dropped read(s) not logged (at most {} warnings in {} s)", left,
                  dropWarnings_.burst(), dropWarnings_.interval());
    }
    // A pid of 0 or less counts as carrying no credentials.
    if (!writer || writer->pid <= 0) {
        ZLOG_WARN("App channel: dropped {} bytes that carry no writer's credentials", bytes);
    } else {
        ZLOG_WARN("App channel: dropped {} bytes written by pid {}, not by the channel's peer (pid {})", bytes,
                  writer->pid, *peer_);
    }
}

bool AppChannelConnection::fill() {
    char chunk[kReadChunk];
    for (;;) {
        ssize_t n = 0;
        std::optional<ucred> writer;
        if (peer_) {
            const auto got = AppSupport::receiveWithCredentials(socket_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
            n = got.count;
            writer = got.sender;
        } else {
            n = ::recv(socket_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        }
        if (n > 0) {
            // One read holds the bytes of one writer only (AppSupport/SenderCredentials.h).
            if (peer_ && (!writer || writer->pid != *peer_)) {
                dropRead(static_cast<std::size_t>(n), writer);
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
            // Reading stops once the buffer holds more than one largest frame plus its header.
            // take then finds either a whole first frame or an over-limit length, so buffer_ stays
            // bounded.
            if (buffer_.size() > kMaxFrameBytes + kLengthBytes) return true;
            continue;
        }
        // Zero bytes means the peer shut its side, so false tells receive the peer is gone. EAGAIN
        // means everything available was read (true); other errors give false.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

AppChannelConnection::Taken AppChannelConnection::take(Foundation::Dictionary* message) {
    // Fewer than four bytes cannot yet hold the length.
    if (buffer_.size() < kLengthBytes) return Taken::Incomplete;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i) length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
    // Checked before waiting for the body, so a bogus length closes the channel at once instead of
    // waiting for bytes that may never come.
    if (length > kMaxFrameBytes) {
        ZLOG_ERROR("App channel: a frame of {} bytes is over the limit; closing the channel", length);
        close();
        return Taken::Closed;
    }
    if (buffer_.size() < kLengthBytes + length) return Taken::Incomplete;
    std::string error;
    auto value = Foundation::PropertyList::parse(std::string_view(buffer_).substr(kLengthBytes, length), &error);
    // The frame is removed whether or not it parses, so one bad frame does not block the frames
    // behind it.
    buffer_.erase(0, kLengthBytes + length);
    if (!value || !value->dictionaryValue()) {
        ZLOG_ERROR("App channel: dropped a frame of {} bytes that is no dictionary ({})", length,
                   error.empty() ? "wrong type" : error);
        return Taken::Unreadable;
    }
    *message = std::move(*value->dictionaryValue());
    return Taken::Message;
}

AppChannelConnection::Status AppChannelConnection::receive(Foundation::Dictionary* message, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    const auto taken = [this, message]() -> std::optional<Status> {
        switch (take(message)) {
        case Taken::Message: return Status::Message;
        case Taken::Unreadable: return Status::Unreadable;
        case Taken::Closed: return Status::Closed;
        case Taken::Incomplete: break;
        }
        return std::nullopt;
    };
    for (;;) {
        // Frames already buffered are handed out before any read, so several frames from one fill
        // come out one per call.
        if (auto status = taken()) return *status;
        if (!isOpen()) return Status::Closed;
        if (!fill()) {
            // The peer is gone; whole frames before its end are still handed out.
            if (auto status = taken()) return *status;
            close();
            return Status::Closed;
        }
        if (auto status = taken()) return *status;
        if (!isOpen()) return Status::Closed;
        const int wait = millisecondsLeft(deadline);
        // A timeout of 0 still reads what is already available once before returning TimedOut.
        if (wait == 0) return Status::TimedOut;
        pollfd pfd{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait);
        // A poll error other than EINTR is reported as TimedOut; EINTR or readiness loops back to
        // take and fill.
        if (ready < 0 && errno != EINTR) return Status::TimedOut;
        if (ready == 0) return Status::TimedOut;
    }
}

}  // namespace UIKit::AppChannel
