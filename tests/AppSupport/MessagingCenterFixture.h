/*
 * A fixture that serves a uniquely named messaging centre on the main run loop, captures every log
 * line as its bare message, and records each Ping it delivers into `received`. Handlers run only
 * when the test drains the run loop, so a test sends, calls drain(), and then checks received,
 * receivedIndexes() or dropLines(). encode, envelope and datagram build the bytes a sender would
 * put on the wire, with a 48-byte header holding the magic, a sequence number and this image's
 * exec token. connectRaw and sendRaw hand those bytes to the server without going through
 * MessagingCenter's own sender, so malformed input reaches it. TearDown stops the server before it
 * restores logging and the device root.
 */
#pragma once
// What the messaging centre's tests share: a centre served on the test's run loop,
// its log lines, and raw datagrams built after the documented wire format.

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"
#include "support/TestSupport.h"

namespace centertest {

using AppSupport::MessagingCenter;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

inline constexpr char kMessagePing[] = "Ping";
inline constexpr char kIndexKey[] = "Index";
// dropLines() keeps a log line only if it contains this fragment and the centre's name.
inline constexpr char kDroppedFragment[] = "dropped a message";
inline constexpr char kProcSelfExe[] = "/proc/self/exe";
inline constexpr char kProcSelfFdPrefix[] = "/proc/self/fd/";

// Resolves links and relative parts. Returns an empty string when the path cannot be resolved, for
// example when it does not exist.
inline std::string realPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The resolved path of the running test program. This is what the tests pass to
// setTrustedExecutables, or link the settings app's executable to.
inline std::string selfExecutable() { return realPathOf(kProcSelfExe); }

// On a serialization failure the test is marked failed, and empty Data comes back so the caller
// still has something to send.
inline Data encode(const Value& value,
                   Foundation::PropertyList::Format format = Foundation::PropertyList::Format::Binary) {
    auto bytes = Foundation::PropertyList::serialize(value, format);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Data{});
}

// A payload {"name": name, "userInfo": userInfo}.
inline Data envelope(const Value& name, std::optional<Value> userInfo = std::nullopt) {
    // The user info key is added only when a value is given, so "no user info" stays distinct from
    // an empty dictionary.
    Dictionary d{{MessagingCenter::kMessageNameKey, name}};
    if (userInfo) d.emplace(MessagingCenter::kMessageUserInfoKey, *userInfo);
    return encode(Value(d));
}

// The four values of this process's auxiliary vector that name its image.
inline std::vector<std::uint64_t> ownExecToken() {
    // The order fixes where each word lands in the header: AT_RANDOM at offset 16, then 24, 32 and
    // 40.
    return {::getauxval(AT_RANDOM), ::getauxval(AT_SYSINFO_EHDR), ::getauxval(AT_ENTRY), ::getauxval(AT_PHDR)};
}

// A message datagram: "ZVM1", four zero bytes, the sequence number and the exec
// token (host order), then the payload.
inline Data datagram(const Data& payload, std::uint64_t sequence = 1,
                     std::vector<std::uint64_t> token = ownExecToken()) {
    // 4 bytes of magic, 4 zero bytes, an 8-byte sequence and four 8-byte token words: 4+4+8+32 =
    // 48. A 100-byte payload gives a 148-byte datagram.
    constexpr std::size_t kHeaderBytes = 48;
    // Zero-filled, so bytes 4 to 7 stay zero, and any token word not supplied stays zero.
    Data out(kHeaderBytes + payload.size(), 0);
    std::memcpy(out.data(), "ZVM1", 4);
    std::memcpy(out.data() + 8, &sequence, sizeof(sequence));
    // Token word i goes to offset 16 + 8·i, so word 3 fills bytes 40 to 47. Words beyond the
    // fourth are ignored.
    for (std::size_t i = 0; i < 4 && i < token.size(); ++i) std::memcpy(out.data() + 16 + 8 * i, &token[i], 8);
    // Skips the copy for an empty payload, so memcpy is never given the data pointer of an empty
    // vector.
    if (!payload.empty()) std::memcpy(out.data() + kHeaderBytes, payload.data(), payload.size());
    return out;
}

// Every log line, as its bare message.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Returns a copy under base_sink's mutex, the same one held while sink_it_ appends. Lines may
    // be written from a logging thread while a test reads them.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    // base_sink calls this with its mutex already held. The formatter is the "%v" pattern given to
    // Log::configure, so each line is the bare message.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buffer;
        formatter_->format(msg, buffer);
        lines_.push_back(fmt::to_string(buffer));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// A datagram socket connected to a centre's socket, through the run folder's
// descriptor so that a deep device root does not matter. Invalid when no server runs.
inline Foundation::ScopedFD connectRaw(const std::string& centerName, bool passCredentials = false) {
    // The socket is reached as /proc/self/fd/N/name through an O_PATH descriptor of its folder.
    // The address stays short however deep the device root is, because sun_path holds only about a
    // hundred bytes.
    std::filesystem::path p(MessagingCenter::socketPathForName(centerName));
    Foundation::ScopedFD folder(::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return {};
    std::string viaFolder = kProcSelfFdPrefix + std::to_string(folder.get()) + "/" + p.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, viaFolder.data(), viaFolder.size());
    Foundation::ScopedFD fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int on = 1;
    // Lets the sender attach its credentials when a test asks for it.
    if (passCredentials) ::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
    // connect fails when no socket file exists or nothing is bound to it, and the descriptor is
    // then reset to invalid. The folder descriptor may close on return because connect has already
    // resolved the path.
    if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) fd.reset();
    return fd;
}

// True only if the whole datagram went out in one send.
inline bool sendRaw(const std::string& centerName, const Data& bytes) {
    auto fd = connectRaw(centerName);
    return fd && ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// userInfo is nullopt when the handler received a null pointer, so a message without user info can
// be told apart from one with an empty dictionary.
struct Received {
    std::string name;
    std::optional<Dictionary> userInfo;
};

class MessagingCenterTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        // The global log mask is saved here and restored in TearDown, because each test sets it to
        // the default.
        savedMask_ = Log::mask();
        Log::setMask(Log::kMaskDefault);
        sink_ = std::make_shared<CaptureSink>();
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
        // The process id plus a counter that rises with each test gives every test its own centre
        // and socket, even when several test processes run at once.
        centerName_ = "com.example.test." + std::to_string(::getpid()) + "." + std::to_string(++counter_);
        center = std::make_shared<MessagingCenter>(centerName_);
        registerRecorder(kMessagePing);
    }

    // Stops serving first, while the capture sink and device root are still in place, then undoes
    // SetUp in reverse order.
    void TearDown() override {
        center->stopServer();
        center.reset();
        Log::resetToDefault();
        Log::setMask(savedMask_);
        zvtest::DeviceRootTest::TearDown();
    }

    void registerRecorder(const std::string& messageName) {
        // Registered against owner_, which lives as long as the fixture, so the recorder stays for
        // the whole test. It copies the user info, because the pointer it receives is valid only
        // during the call.
        center->registerForMessageName(messageName, owner_,
                                       [this](const std::string& name, const Dictionary* userInfo) {
                                           received.push_back({name, userInfo ? std::optional(*userInfo)
                                                                              : std::nullopt});
                                       });
    }

    // Serves with the test program trusted (or not).
    void serve(bool trustSelf = true) {
        // The trusted list is set before the server starts, so messages from this program are
        // accepted from the first datagram on.
        if (trustSelf) center->setTrustedExecutables({selfExecutable()});
        ASSERT_TRUE(center->runServerOnCurrentThread());
    }

    bool ping(int index) {
        // The index is sent as a string because the sender refuses numeric values in user info.
        Dictionary info{{kIndexKey, Value(std::to_string(index))}};
        return center->sendMessageName(kMessagePing, &info);
    }

    // This centre's lines about dropped messages. Warnings are written asynchronously:
    // waits (a few seconds at most) until there are at least `atLeast` of them.
    std::vector<std::string> dropLines(std::size_t atLeast = 0) {
        // Polls up to 2000 times, flushing the log and sleeping 1 ms between tries. If fewer lines
        // than expected arrive, it returns what it found, so the caller's size check reports the
        // shortfall.
        std::vector<std::string> found;
        for (int attempt = 0; attempt < 2000; ++attempt) {
            Log::flush();
            found.clear();
            for (const auto& line : sink_->lines()) {
                if (line.find(kDroppedFragment) != std::string::npos && line.find(centerName_) != std::string::npos)
                    found.push_back(line);
            }
            if (found.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return found;
    }

    // Every log line so far.
    std::vector<std::string> logLines() {
        Log::flush();
        return sink_->lines();
    }

    static bool mentions(const std::vector<std::string>& lines, const std::string& fragment) {
        // Looks only at the newest line, so the fragment must come from the message the test sent
        // last.
        return !lines.empty() && lines.back().find(fragment) != std::string::npos;
    }

    // Runs the main loop's pending work, which is how queued datagrams reach their handlers.
    void drain() { Foundation::RunLoop::main().drain(); }

    std::vector<std::int64_t> receivedIndexes() const {
        std::vector<std::int64_t> indexes;
        for (const auto& r : received) {
            const Value* index = r.userInfo && r.userInfo->count(kIndexKey) ? &r.userInfo->at(kIndexKey) : nullptr;
            // Gives -1 for a message without an Index or whose Index is not a string, so a missing
            // index shows up in a vector comparison.
            indexes.push_back(index && index->stringValue() ? std::atoll(index->stringValue()->c_str()) : -1);
        }
        return indexes;
    }

    std::shared_ptr<MessagingCenter> center;
    std::vector<Received> received;
    std::string centerName_;

private:
    // Shared by all tests in the process and raised in each SetUp, which makes every centre name
    // distinct.
    static inline int counter_ = 0;
    // Used only as a lifetime token for the recorder's registration. Its int value never matters.
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
    std::shared_ptr<CaptureSink> sink_;
    int savedMask_ = Log::kMaskDefault;
};

}  // namespace centertest
