/*
 * Each accepted connection uses up the next ScriptedReply given to the constructor. serve()
 * accepts the connection, handle() acts on the reply's Kind, and readRequest() parses the bytes
 * into a ReceivedRequest. That request is appended to requests_ under mutex_ before any answer
 * goes out. One deadline, set when the thread starts, bounds the whole script, while stop_ and
 * released_ let the owning thread end or unblock the waits. A test builds the server, points a
 * client at url(), calls waitUntilDone(), then reads requests().
 */
#pragma once
// A tiny blocking HTTP/1.1 server for tests: listens on 127.0.0.1 (a free port), serves
// one scripted reply per connection in order on a thread of its own, records what it
// received, and stops by itself after the last reply (or after kGiveUp, or when
// destroyed). Connections are closed after each reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zvtest {

// One parsed request; headers keep the order and spelling they arrived in, and a repeated name
// gives repeated entries.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header named `name` (any case); empty when absent.
    std::string header(const std::string& name) const {
        // Lengths are compared first, then each byte after tolower; the cast to unsigned char
        // keeps bytes above 127 out of tolower's undefined range.
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(),
                           [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); }))
                return value;
        }
        return {};
    }
    // Same case-insensitive match as header(), but true even for a header sent with an empty
    // value, which header() cannot tell apart from an absent one.
    bool hasHeader(const std::string& name) const {
        for (const auto& entry : headers) {
            std::string lower = entry.first, wanted = name;
            for (auto& c : lower) c = static_cast<char>(std::tolower((unsigned char)c));
            for (auto& c : wanted) c = static_cast<char>(std::tolower((unsigned char)c));
            if (lower == wanted) return true;
        }
        return false;
    }
};

// Fields other than kind and raw only shape the HTTP answer; raw is used only by RawOnAccept.
struct ScriptedReply {
    enum class Kind {
        Answer,          // read the request, answer it
        AnswerWhenReleased,   // read the request, answer after release()
        NeverAnswer,     // read the request, then say nothing until the server stops
        RawOnAccept,     // write `raw` as soon as the connection is accepted, then close
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::string raw;

    static ScriptedReply json(int status, std::string body) {
        ScriptedReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
    static ScriptedReply text(int status, std::string body) {
        ScriptedReply reply = json(status, std::move(body));
        reply.contentType = "text/html";
        return reply;
    }
    static ScriptedReply redirect(std::string location) {
        ScriptedReply reply = text(302, "");
        reply.extraHeaders.emplace_back("Location", std::move(location));
        return reply;
    }
    // Other fields keep their defaults: of(Kind::NeverAnswer) still carries status 200, which it
    // never sends.
    static ScriptedReply of(Kind kind) {
        ScriptedReply reply;
        reply.kind = kind;
        return reply;
    }
};

class LocalHTTPServer {
public:
    // Counted once from the start of serve(), not per reply: all scripted replies together must be
    // served within ten seconds.
    static constexpr std::chrono::seconds kGiveUp{10};

    explicit LocalHTTPServer(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
        // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        // Any failure returns with port_ still 0 and no thread started, so running() is false and
        // the destructor only closes the socket if one was made.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    explicit LocalHTTPServer(ScriptedReply reply) : LocalHTTPServer(std::vector<ScriptedReply>{std::move(reply)}) {}

    // stop_ ends every wait in the serving thread, and release() also frees an AnswerWhenReleased
    // wait; the listener is closed only after the join because that thread polls and accepts on
    // it.
    ~LocalHTTPServer() {
        stop_ = true;
        release();
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

    LocalHTTPServer(const LocalHTTPServer&) = delete;
    LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

    bool running() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Same port as url(); the server performs no TLS and always answers in plain HTTP.
    std::string httpsURL(const std::string& path = "/") const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

    void release() { released_ = true; }

    // Waits (bounded) until every scripted reply was served.
    void waitUntilDone() {
        // Bounded because serve() gives up once kGiveUp has passed; a second call does nothing,
        // since the thread is no longer joinable.
        if (thread_.joinable()) thread_.join();
    }

    // Returns a copy taken under mutex_, because the serving thread appends to requests_ while it
    // handles connections.
    std::vector<ReceivedRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Counts every accepted connection, including RawOnAccept ones and those whose request could
    // not be read, so it can exceed requests().size().
    std::size_t connectionCount() const { return connections_; }

    // A port on which nothing listens (bound once, then closed).
    static std::uint16_t closedPort() {
        // Binding to port 0 gets a free port from the kernel, which close then gives up; returns 0
        // when socket, bind or getsockname fails.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        std::uint16_t port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0) ::close(fd);
        return port;
    }

private:
    using Clock = std::chrono::steady_clock;

    bool expired() const { return stop_ || Clock::now() > deadline_; }

    // Waits for `fd` to become readable; false when the server stops or gives up.
    bool waitReadable(int fd) {
        while (!expired()) {
            pollfd entry{fd, POLLIN, 0};
            // Polls in 20 ms slices so that stop_ and the deadline are checked again between them;
            // an error or timeout from poll just loops.
            const int ready = ::poll(&entry, 1, 20);
            if (ready > 0) return true;
        }
        return false;
    }

    void serve() {
        deadline_ = Clock::now() + kGiveUp;
        // Each reply serves exactly one connection; when a wait or accept fails, the remaining
        // replies are never served and the thread ends.
        for (const auto& reply : replies_) {
            if (!waitReadable(listener_)) return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            ++connections_;
            handle(connection, reply);
            ::close(connection);
        }
    }

    void handle(int connection, const ScriptedReply& reply) {
        // Writes without reading, so this connection records no request.
        if (reply.kind == ScriptedReply::Kind::RawOnAccept) {
            writeAll(connection, reply.raw);
            return;
        }
        ReceivedRequest request;
        // An unfinished or unreadable request ends the connection without recording anything.
        if (!readRequest(connection, request)) return;
        {
            // Recorded before any answer, so a NeverAnswer request is still visible through
            // requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // Keeps the connection open and silent until stop_ or the deadline; serve() then closes
        // it.
        if (reply.kind == ScriptedReply::Kind::NeverAnswer) {
            while (!expired()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        // If the deadline passes before release(), the answer is still sent.
        if (reply.kind == ScriptedReply::Kind::AnswerWhenReleased) {
            while (!released_ && !expired()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The reason phrase is always Scripted, whatever the status; extraHeaders follow
        // Content-Length as given and are not merged with it.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.extraHeaders) head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        writeAll(connection, head + reply.body);
    }

    bool readRequest(int connection, ReceivedRequest& request) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        char buffer[4096];
        // Reads until the blank line that ends the head; any bytes received after it are the start
        // of the body.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!waitReadable(connection)) return false;
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string head = data.substr(0, headEnd);
        std::string rest = data.substr(headEnd + 4);

        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t firstSpace = requestLine.find(' ');
        const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        // For "POST /x HTTP/1.1", firstSpace is 4 and secondSpace is 7, so method is "POST" and
        // target is substr(5, 2), which is "/x".
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t contentLength = 0;
        // lineEnd starts at the end of the request line; the last header line has no CRLF inside
        // head, so it runs to the end and the loop stops.
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            // Lines without a colon are skipped; leading spaces are trimmed from the value, and
            // trailing ones are kept.
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        // With no Content-Length header the body stays empty.
        const std::string lengthText = request.header("Content-Length");
        if (!lengthText.empty()) contentLength = std::stoul(lengthText);
        while (rest.size() < contentLength) {
            if (!waitReadable(connection)) return false;
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            rest.append(buffer, static_cast<std::size_t>(n));
        }
        // Bytes past Content-Length are discarded.
        request.body = rest.substr(0, contentLength);
        return true;
    }

    static void writeAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; on any
            // error the rest is silently dropped.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::vector<ScriptedReply> replies_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Shared by the owning test thread and the serving thread; deadline_ below is written and read
    // only by the serving thread.
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::atomic<int> connections_{0};
    Clock::time_point deadline_{};
    // Guards requests_ only.
    std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
};

}  // namespace zvtest
