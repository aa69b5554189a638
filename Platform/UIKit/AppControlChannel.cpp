#include "Platform/UIKit/AppControlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace UIKit::AppChannel {
namespace {

constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kReadChunk = 64 * 1024;

using SteadyClock = std::chrono::steady_clock;

int millisecondsLeft(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

SteadyClock::time_point deadlineIn(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::optional<std::string> stringEntry(const Foundation::Dictionary& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end() || !it->second.stringValue()) return std::nullopt;
    return *it->second.stringValue();
}

std::string messageName(const Foundation::Dictionary& message) { return stringEntry(message, kKeyMessage).value_or(""); }

Foundation::Dictionary makeMessage(const char* name) { return {{kKeyMessage, Foundation::Value(name)}}; }

AppChannelConnection::AppChannelConnection(Foundation::ScopedFD socket) : socket_(std::move(socket)) {
    if (!socket_) return;
    const int flags = ::fcntl(socket_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
}

void AppChannelConnection::close() {
    socket_.reset();
    closed_ = true;
}

bool AppChannelConnection::send(const Foundation::Dictionary& message, double timeoutSeconds) {
    if (!isOpen()) return false;
    auto body = Foundation::PropertyList::serialize(Foundation::Value(message), Foundation::PropertyList::Format::Binary);
    if (!body || body->size() > kMaxFrameBytes) {
        ZLOG_ERROR("App channel: cannot encode the message {}", messageName(message));
        return false;
    }
    std::string frame(kLengthBytes, '\0');
    const auto length = static_cast<std::uint32_t>(body->size());
    for (std::size_t i = 0; i < kLengthBytes; ++i) frame[i] = static_cast<char>((length >> (8 * (3 - i))) & 0xff);
    frame.append(body->begin(), body->end());
    const auto deadline = deadlineIn(timeoutSeconds);
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(socket_.get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{socket_.get(), POLLOUT, 0};
            if (::poll(&pfd, 1, millisecondsLeft(deadline)) > 0) continue;
            ZLOG_ERROR("App channel: the peer does not read; {} not sent", messageName(message));
            return false;
        }
        ZLOG_WARN("App channel: the peer is gone ({}); {} not sent", std::strerror(errno), messageName(message));
        closed_ = true;
        return false;
    }
    return true;
}

bool AppChannelConnection::fill() {
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            if (buffer_.size() > kMaxFrameBytes + kLengthBytes) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

std::optional<Foundation::Dictionary> AppChannelConnection::take() {
    if (buffer_.size() < kLengthBytes) return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthBytes; ++i) length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
    if (length > kMaxFrameBytes) {
        ZLOG_ERROR("App channel: a frame of {} bytes is over the limit; closing the channel", length);
        close();
        return std::nullopt;
    }
    if (buffer_.size() < kLengthBytes + length) return std::nullopt;
    std::string error;
    auto value = Foundation::PropertyList::parse(std::string_view(buffer_).substr(kLengthBytes, length), &error);
    buffer_.erase(0, kLengthBytes + length);
    if (!value || !value->dictionaryValue()) {
        ZLOG_ERROR("App channel: a frame is no dictionary ({}); closing the channel", error.empty() ? "wrong type" : error);
        close();
        return std::nullopt;
    }
    return *value->dictionaryValue();
}

AppChannelConnection::Status AppChannelConnection::receive(Foundation::Dictionary* message, double timeoutSeconds) {
    const auto deadline = deadlineIn(timeoutSeconds);
    for (;;) {
        if (auto whole = take()) {
            *message = std::move(*whole);
            return Status::Message;
        }
        if (!isOpen()) return Status::Closed;
        if (!fill()) {
            // The peer is gone; whole frames before its end are still handed out.
            if (auto whole = take()) {
                *message = std::move(*whole);
                return Status::Message;
            }
            close();
            return Status::Closed;
        }
        if (auto whole = take()) {
            *message = std::move(*whole);
            return Status::Message;
        }
        if (!isOpen()) return Status::Closed;
        const int wait = millisecondsLeft(deadline);
        if (wait == 0) return Status::TimedOut;
        pollfd pfd{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) return Status::TimedOut;
        if (ready == 0) return Status::TimedOut;
    }
}

}  // namespace UIKit::AppChannel
