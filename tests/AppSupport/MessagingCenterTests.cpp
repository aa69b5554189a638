// The named messaging centre: delivery on the main run loop, order, the sender and
// payload checks of the server, and its socket file.

#include "Platform/AppSupport/MessagingCenter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

using AppSupport::MessagingCenter;
using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

constexpr char kMessagePing[] = "Ping";
constexpr char kMessageOther[] = "Other";
constexpr char kItemKey[] = "Item";
constexpr char kIndexKey[] = "Index";
constexpr char kDroppedFragment[] = "dropped a message";
constexpr char kSleepProgram[] = "/bin/sleep";
constexpr char kSleepArgument[] = "30";
constexpr char kProcSelfExe[] = "/proc/self/exe";
constexpr char kProcSelfFd[] = "/proc/self/fd";
constexpr char kProcSelfFdPrefix[] = "/proc/self/fd/";
constexpr char kProcPrefix[] = "/proc/";
constexpr char kExeSuffix[] = "/exe";

std::string realPathOf(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string selfExecutable() { return realPathOf(kProcSelfExe); }

Data encode(const Value& value, Foundation::PropertyList::Format format = Foundation::PropertyList::Format::Binary) {
    auto bytes = Foundation::PropertyList::serialize(value, format);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Data{});
}

Data envelope(const Value& name, std::optional<Value> userInfo = std::nullopt) {
    Dictionary d{{MessagingCenter::kMessageNameKey, name}};
    if (userInfo) d.emplace(MessagingCenter::kMessageUserInfoKey, *userInfo);
    return encode(Value(d));
}

// Every log line, as its bare message.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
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
// descriptor so that a deep device root does not matter. -1 when there is no server.
int connectRaw(const std::string& centerName) {
    std::string path = MessagingCenter::socketPathForName(centerName);
    std::filesystem::path p(path);
    int folder = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    std::string viaFolder = kProcSelfFdPrefix + std::to_string(folder) + "/" + p.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, viaFolder.data(), viaFolder.size());
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::close(folder);
    return fd;
}

bool sendRaw(const std::string& centerName, const Data& bytes) {
    int fd = connectRaw(centerName);
    if (fd < 0) return false;
    bool sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(kProcSelfFd)) ++count;
    return count;
}

struct Received {
    std::string name;
    std::optional<Dictionary> userInfo;
};

class MessagingCenterTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        savedMask_ = Log::mask();
        Log::setMask(Log::kMaskDefault);
        sink_ = std::make_shared<CaptureSink>();
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
        centerName_ = "com.example.test." + std::to_string(++counter_);
        center = std::make_shared<MessagingCenter>(centerName_);
        registerRecorder(kMessagePing);
    }

    void TearDown() override {
        center->stopServer();
        center.reset();
        Log::resetToDefault();
        Log::setMask(savedMask_);
        zvtest::DeviceRootTest::TearDown();
    }

    void registerRecorder(const std::string& messageName) {
        center->registerForMessageName(messageName, owner_,
                                       [this](const std::string& name, const Dictionary* userInfo) {
                                           received.push_back({name, userInfo ? std::optional(*userInfo)
                                                                              : std::nullopt});
                                       });
    }

    // Serves with the test program trusted (or not).
    void serve(bool trustSelf = true) {
        if (trustSelf) center->setTrustedExecutables({selfExecutable()});
        ASSERT_TRUE(center->runServerOnCurrentThread());
    }

    bool ping(int index) {
        Dictionary info{{kIndexKey, Value(index)}};
        return center->sendMessageName(kMessagePing, &info);
    }

    std::vector<std::string> logLines() {
        Log::flush();
        return sink_->lines();
    }

    // This centre's lines about dropped messages. Warnings are written asynchronously:
    // waits (a few seconds at most) until there are at least `atLeast` of them.
    std::vector<std::string> dropLines(std::size_t atLeast = 0) {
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

    static bool mentions(const std::vector<std::string>& lines, const std::string& fragment) {
        return !lines.empty() && lines.back().find(fragment) != std::string::npos;
    }

    void drain() { Foundation::RunLoop::main().drain(); }

    std::vector<std::int64_t> receivedIndexes() const {
        std::vector<std::int64_t> indexes;
        for (const auto& r : received) {
            const Value* index = r.userInfo ? &r.userInfo->at(kIndexKey) : nullptr;
            indexes.push_back(index && index->integerValue() ? *index->integerValue() : -1);
        }
        return indexes;
    }

    std::shared_ptr<MessagingCenter> center;
    std::vector<Received> received;
    std::string centerName_;

private:
    static inline int counter_ = 0;
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
    std::shared_ptr<CaptureSink> sink_;
    int savedMask_ = Log::kMaskDefault;
};

TEST_F(MessagingCenterTest, DeliversUserInfoExactlyOnTheRunLoop) {
    serve();
    Dictionary nested{{"inner", Value(Array{Value(1), Value("two"), Value(false)})}};
    Dictionary info{
        {kItemKey, Value("LockStatus")},
        {"integer", Value(-42)},
        {"big", Value(static_cast<long long>(1) << 40)},
        {"real", Value(2.5)},
        {"flag", Value(true)},
        {"date", Value(Foundation::Date{1'800'000'123.25})},
        {"data", Value(Data{0, 1, 2, 255})},
        {"unicode", Value("锁 🔒")},
        {"nested", Value(nested)},
        {"empty", Value(Dictionary{})},
    };
    ASSERT_TRUE(center->sendMessageName(kMessagePing, &info));
    ASSERT_TRUE(center->sendMessageName(kMessageOther));  // nobody listens: dropped quietly
    ASSERT_TRUE(center->sendMessageName(kMessagePing));
    EXPECT_TRUE(received.empty()) << "handlers run on the run loop, never inside the send";

    drain();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, kMessagePing);
    ASSERT_TRUE(received[0].userInfo.has_value());
    EXPECT_EQ(*received[0].userInfo, info);
    EXPECT_FALSE(received[1].userInfo.has_value()) << "no user info is a null dictionary, not an empty one";
    EXPECT_TRUE(dropLines().empty());
}

TEST_F(MessagingCenterTest, KeepsTheOrderOfManyMessages) {
    serve();
    registerRecorder(kMessageOther);
    // Batches small enough for the smallest queue a kernel gives a datagram socket.
    constexpr int kBatches = 25, kBatch = 8;
    for (int b = 0; b < kBatches; ++b) {
        for (int i = 0; i < kBatch; ++i) {
            int index = b * kBatch + i;
            Dictionary info{{kIndexKey, Value(index)}};
            ASSERT_TRUE(center->sendMessageName(index % 3 ? kMessagePing : kMessageOther, &info));
        }
        drain();
    }
    std::vector<std::int64_t> expected(kBatches * kBatch);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int64_t>(i);
    EXPECT_EQ(receivedIndexes(), expected);
}

TEST_F(MessagingCenterTest, KeepsTheOrderWhenAnotherThreadSendsFasterThanTheLoopServes) {
    serve();
    constexpr int kCount = 300;
    std::atomic<int> failures{0};
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i)
            if (!ping(i)) ++failures;
    });
    Foundation::RunLoop::main().runUntil([&] { return received.size() + failures.load() >= kCount; }, 30);
    sender.join();
    drain();
    EXPECT_EQ(failures.load(), 0) << "a sender waits briefly for room while the server drains";
    std::vector<std::int64_t> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(receivedIndexes(), expected);
}

TEST_F(MessagingCenterTest, FullQueueFailsTheSendAndTheServerCatchesUp) {
    serve();
    // Nobody serves while this thread sends: the queue fills, and then a send gives up
    // after its short time-out instead of blocking.
    int sent = 0;
    while (sent < 64 && ping(sent)) ++sent;
    ASSERT_LT(sent, 64) << "the queue never filled";
    ASSERT_GT(sent, 0);
    drain();
    std::vector<std::int64_t> expected(sent);
    for (int i = 0; i < sent; ++i) expected[i] = i;
    EXPECT_EQ(receivedIndexes(), expected);
    EXPECT_TRUE(ping(1000));
    drain();
    EXPECT_EQ(receivedIndexes().back(), 1000);
}

TEST_F(MessagingCenterTest, AcceptsOnlyTheSettingsAppOrTrustedExecutables) {
    const std::string self = selfExecutable();
    const std::string variable = MessagingCenter::kTrustedSendersEnvironmentVariable;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"nothing trusted", [] {}, false},
        {"trusted by setting", [&] { center->setTrustedExecutables({"/nonexistent/tool", self}); }, true},
        {"trusted through the environment",
         [&] { ::setenv(variable.c_str(), ("/nonexistent/tool::" + self).c_str(), 1); }, true},
        {"other executables trusted only",
         [&] {
             center->setTrustedExecutables({realPathOf(kSleepProgram)});
             ::setenv(variable.c_str(), "/nonexistent/tool", 1);
         },
         false},
        {"the settings app's executable (a link to this program)",
         [&] {
             std::filesystem::create_directories(Foundation::Paths::settingsAppBundlePath());
             std::filesystem::create_symlink(self, MessagingCenter::settingsAppExecutablePath());
         },
         true},
    };
    std::size_t drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        c.arrange();
        ASSERT_TRUE(center->runServerOnCurrentThread());
        ::unsetenv(variable.c_str());  // read when the server starts
        ASSERT_TRUE(ping(7));
        drain();
        EXPECT_EQ(received.size(), c.accepted ? 1u : 0u);
        if (!c.accepted) ++drops;
        auto lines = dropLines(drops);
        EXPECT_EQ(lines.size(), drops);
        if (!c.accepted) {
            EXPECT_TRUE(mentions(lines, "untrusted executable " + self));
        }
        center->stopServer();
        center->setTrustedExecutables({});
        std::filesystem::remove(MessagingCenter::settingsAppExecutablePath());
    }
}

// A child sends a message and then becomes another program: the server judges the
// sender by the executable it runs when the message is handled.
class ExecedSender {
public:
    ExecedSender(const std::string& centerName, const Data& payload) {
        int fd = connectRaw(centerName);
        if (fd < 0) return;
        const char* argv[] = {kSleepProgram, kSleepArgument, nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) < 0) ::_exit(1);
            ::execv(kSleepProgram, const_cast<char* const*>(argv));
            ::_exit(1);
        }
        ::close(fd);
        // Wait until the child runs the other program.
        const std::string self = selfExecutable();
        const std::string link = kProcPrefix + std::to_string(pid_) + kExeSuffix;
        for (int i = 0; i < 5000 && pid_ > 0; ++i) {
            std::string now = realPathOf(link);
            if (!now.empty() && now != self) {
                execed_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ExecedSender() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool execed() const { return execed_; }

private:
    pid_t pid_ = -1;
    bool execed_ = false;
};

TEST_F(MessagingCenterTest, JudgesTheSenderByItsRunningExecutable) {
    const std::string sleepProgram = realPathOf(kSleepProgram);
    ASSERT_FALSE(sleepProgram.empty());
    serve();  // this program is trusted, the other one is not
    {
        ExecedSender child(centerName_, envelope(Value(kMessagePing)));
        ASSERT_TRUE(child.execed());
        drain();
    }
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "untrusted executable " + sleepProgram));

    center->setTrustedExecutables({sleepProgram});
    {
        ExecedSender child(centerName_, envelope(Value(kMessagePing)));
        ASSERT_TRUE(child.execed());
        drain();
    }
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(MessagingCenterTest, RefusesAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    serve();
    Data payload = envelope(Value(kMessagePing));
    int fd = connectRaw(centerName_);
    ASSERT_GE(fd, 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(2);
        ::_exit(::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) < 0 ? 1 : 0);
    }
    ::close(fd);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "runs as user 65534"));
}

// A binary property list built by hand: a message whose user info nests arrays
// `depth` levels deep (one-byte markers, two-byte references and offsets).
Data deeplyNestedMessage(int depth) {
    Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint16_t> offsets;
    auto ref = [&](int index) {
        out.push_back(static_cast<std::uint8_t>(index >> 8));
        out.push_back(static_cast<std::uint8_t>(index & 0xff));
    };
    auto ascii = [&](const std::string& s) {
        out.push_back(static_cast<std::uint8_t>(0x50 | s.size()));
        out.insert(out.end(), s.begin(), s.end());
    };
    // 0: {name: "Ping", userInfo: 4}; 1 "name"; 2 "userInfo"; 3 "Ping";
    // 4: {"a": 6}; 5 "a"; 6..: nested arrays; last: an empty string.
    offsets.push_back(static_cast<std::uint16_t>(out.size()));
    out.push_back(0xD2);
    ref(1), ref(2), ref(3), ref(4);
    for (const char* s : {MessagingCenter::kMessageNameKey, MessagingCenter::kMessageUserInfoKey, kMessagePing}) {
        offsets.push_back(static_cast<std::uint16_t>(out.size()));
        ascii(s);
    }
    offsets.push_back(static_cast<std::uint16_t>(out.size()));
    out.push_back(0xD1);
    ref(5), ref(6);
    offsets.push_back(static_cast<std::uint16_t>(out.size()));
    ascii("a");
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<std::uint16_t>(out.size()));
        out.push_back(0xA1);
        ref(7 + i);
    }
    offsets.push_back(static_cast<std::uint16_t>(out.size()));
    ascii("");
    std::size_t table = out.size();
    for (auto o : offsets) out.push_back(static_cast<std::uint8_t>(o >> 8)), out.push_back(o & 0xff);
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(2);  // offset size
    out.push_back(2);  // reference size
    auto u64 = [&](std::uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    u64(offsets.size());
    u64(0);
    u64(table);
    return out;
}

TEST_F(MessagingCenterTest, DropsMalformedMessagesAndKeepsServing) {
    serve();
    Data bigBlob(MessagingCenter::kMaxMessageBytes, 0x5a);
    Data garbage;
    for (int i = 0; i < 300; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    Data truncated = envelope(Value(kMessagePing), Value(Dictionary{{kItemKey, Value("x")}}));
    truncated.resize(truncated.size() - 9);
    Data badTrailer = envelope(Value(kMessagePing));
    badTrailer[badTrailer.size() - 1] = 0xff;  // offset table outside the data

    struct Case {
        const char* what;
        Data payload;
        const char* logFragment;
    };
    std::vector<Case> cases = {
        {"garbage bytes", garbage, "no binary property list"},
        {"empty datagram", Data{}, "no binary property list"},
        {"magic only", Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, "no valid property list"},
        {"truncated binary list", truncated, "no valid property list"},
        {"offset table out of range", badTrailer, "no valid property list"},
        {"XML property list", encode(Value(Dictionary{{MessagingCenter::kMessageNameKey, Value(kMessagePing)}}),
                                     Foundation::PropertyList::Format::Xml),
         "no binary property list"},
        {"an array", encode(Value(Array{Value(kMessagePing)})), "not a dictionary"},
        {"a string", encode(Value(kMessagePing)), "not a dictionary"},
        {"no name", encode(Value(Dictionary{{MessagingCenter::kMessageUserInfoKey, Value(Dictionary{})}})),
         "no message name"},
        {"name of wrong type", envelope(Value(12)), "not a string"},
        {"empty name", envelope(Value("")), "name is empty"},
        {"user info a string", envelope(Value(kMessagePing), Value("LockStatus")), "not a dictionary"},
        {"user info an array", envelope(Value(kMessagePing), Value(Array{})), "not a dictionary"},
        {"oversized", envelope(Value(kMessagePing), Value(Dictionary{{"blob", Value(bigBlob)}})), "more than"},
        {"nested too deep", deeplyNestedMessage(12000), "no valid property list"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(sendRaw(centerName_, cases[i].payload));
        drain();
        EXPECT_TRUE(received.empty());
        auto lines = dropLines(i + 1);
        ASSERT_EQ(lines.size(), i + 1);
        EXPECT_TRUE(mentions(lines, cases[i].logFragment)) << lines.back();
    }
    ASSERT_TRUE(center->isServing());
    ASSERT_TRUE(ping(1));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{1});
}

TEST_F(MessagingCenterTest, ClosesDescriptorsPassedAlongAndDropsTheMessage) {
    serve();
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    std::size_t before = openDescriptorCount();

    Data payload = envelope(Value(kMessagePing));
    int fd = connectRaw(centerName_);
    ASSERT_GE(fd, 0);
    iovec io{payload.data(), payload.size()};
    union {
        cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(int) * 2)];
    } control{};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof(control.bytes);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * 2);
    std::memcpy(CMSG_DATA(c), pipeFds, sizeof(pipeFds));
    ASSERT_EQ(::sendmsg(fd, &message, MSG_NOSIGNAL), static_cast<ssize_t>(payload.size()));
    ::close(fd);

    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "file descriptor"));
    EXPECT_EQ(openDescriptorCount(), before) << "the passed descriptors leaked into the server";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(MessagingCenterTest, SendingWithoutAServerFailsAtOnce) {
    EXPECT_FALSE(ping(1));

    // A socket file left behind by a server that died.
    std::string path = MessagingCenter::socketPathForName(centerName_);
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        int folder = ::open(Foundation::Paths::runDirectory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        std::string viaFolder =
            kProcSelfFdPrefix + std::to_string(folder) + "/" + std::filesystem::path(path).filename().string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, viaFolder.data(), viaFolder.size());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(folder);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::is_socket(path));
    EXPECT_FALSE(ping(2));

    // A new server replaces the stale file; a second one for the same name does not
    // take over a live one.
    serve();
    MessagingCenter rival(centerName_);
    EXPECT_FALSE(rival.runServerOnCurrentThread());
    EXPECT_TRUE(ping(3));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{3});
}

TEST_F(MessagingCenterTest, ARegularFileInTheWayIsLeftAlone) {
    std::string path = MessagingCenter::socketPathForName(centerName_);
    { std::ofstream(path) << "keep me"; }
    EXPECT_FALSE(center->runServerOnCurrentThread());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(MessagingCenterTest, HandlersLiveOnlyAsLongAsTheirTargets) {
    serve();
    auto shortLived = std::make_shared<int>(1);
    auto replaced = std::make_shared<int>(2);
    std::vector<std::string> calls;
    center->registerForMessageName(kMessagePing, shortLived,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("short"); });
    center->registerForMessageName(kMessagePing, replaced,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("old"); });
    center->registerForMessageName(kMessagePing, replaced,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("new"); });
    center->registerForMessageName(kMessagePing, std::weak_ptr<void>(),
                                   [&](const std::string&, const Dictionary*) { calls.push_back("untargeted"); });
    ASSERT_TRUE(ping(1));
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"short", "new", "untargeted"}));

    calls.clear();
    shortLived.reset();
    ASSERT_TRUE(ping(2));
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "untargeted"}));
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(MessagingCenterTest, SocketFileAndRunFolderArePrivate) {
    serve();
    std::string path = MessagingCenter::socketPathForName(centerName_);
    struct stat st {};
    ASSERT_EQ(::stat(Foundation::Paths::runDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), Foundation::Paths::runDirectory());

    center->stopServer();
    EXPECT_FALSE(center->isServing());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MessagingCenterTest, ServesUnderADeviceRootTooDeepForASocketAddress) {
    std::string deep = root;
    while (deep.size() < 200) deep += "/deeper-folder";
    Foundation::Paths::setDeviceRoot(deep);
    ASSERT_GT(MessagingCenter::socketPathForName(centerName_).size(), sizeof(sockaddr_un::sun_path));
    serve();
    EXPECT_TRUE(std::filesystem::is_socket(MessagingCenter::socketPathForName(centerName_)));
    ASSERT_TRUE(ping(5));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{5});
}

TEST_F(MessagingCenterTest, ServesAgainAfterTheRunLoopOrDeviceRootChanged) {
    serve();
    Foundation::RunLoop::main().reset();
    ASSERT_TRUE(center->runServerOnCurrentThread());
    ASSERT_TRUE(ping(1));
    drain();

    std::string oldPath = MessagingCenter::socketPathForName(centerName_);
    Foundation::Paths::setDeviceRoot(root + "/other");
    ASSERT_TRUE(center->runServerOnCurrentThread());
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    ASSERT_TRUE(ping(2));
    drain();
    EXPECT_EQ(receivedIndexes(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(MessagingCenterTest, SenderRefusesWhatCannotTravel) {
    serve();
    Dictionary tooBig{{"blob", Value(Data(MessagingCenter::kMaxMessageBytes, 1))}};
    EXPECT_FALSE(center->sendMessageName(kMessagePing, &tooBig));
    Dictionary withNull{{kItemKey, Value()}};
    EXPECT_FALSE(center->sendMessageName(kMessagePing, &withNull));
    EXPECT_FALSE(center->sendMessageName(""));
    drain();
    EXPECT_TRUE(received.empty());
}

TEST_F(MessagingCenterTest, OneCentrePerNameWithShortDistinctSocketNames) {
    auto a = MessagingCenter::centerNamed("com.halvendor.Zenvarin.message");
    EXPECT_EQ(a, MessagingCenter::centerNamed("com.halvendor.Zenvarin.message"));
    auto b = MessagingCenter::centerNamed("com.halvendor.Zenvarin.message2");
    EXPECT_NE(a, b);
    auto fileA = std::filesystem::path(MessagingCenter::socketPathForName(a->name())).filename().string();
    auto fileB = std::filesystem::path(MessagingCenter::socketPathForName(b->name())).filename().string();
    EXPECT_NE(fileA, fileB);
    EXPECT_EQ(fileA.size(), 20u);
}

}  // namespace
