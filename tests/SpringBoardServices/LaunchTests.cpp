// Launching apps through the home-screen services' socket.

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoardServices/ServicesSocket.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "support/TestSupport.h"

namespace {

using Foundation::Dictionary;
using Foundation::Value;
using namespace SpringBoardServices;

constexpr double kWaitSeconds = 10;

struct Launched {
    std::string identifier;
    bool suspended;
};

class Launch : public zvtest::DeviceRootTest {
protected:
    // A server answering `answer` and noting every request.
    std::unique_ptr<ServicesServer> makeServer(int answer = kSBSLaunchSucceeded) {
        return std::make_unique<ServicesServer>([this, answer](const std::string& identifier, bool suspended) {
            launched.push_back({identifier, suspended});
            return answer;
        });
    }

    // Launches from another thread while this (main) thread serves.
    static int launchServed(const std::string& identifier, bool suspended) {
        std::atomic<bool> done{false};
        int status = -1000;
        std::thread client([&] {
            status = SBSLaunchApplicationWithIdentifier(identifier, suspended);
            done = true;
        });
        Foundation::RunLoop::main().runUntil([&] { return done.load(); }, kWaitSeconds);
        client.join();
        return status;
    }

    // A connected raw client socket (the path must fit a socket address).
    static int connectRaw() {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = servicesSocketPath();
        EXPECT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
        return fd;
    }

    // Serves until the server has answered or closed the raw connection; the reply's
    // size (0 when closed without one).
    static ssize_t serveUntilAnswered(int fd) {
        ssize_t received = -1;
        char buffer[2048];
        Foundation::RunLoop::main().runUntil(
            [&] {
                received = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                return received >= 0;
            },
            kWaitSeconds);
        return received;
    }

    static Foundation::Data plist(const Value& value) {
        return Foundation::PropertyList::serialize(value, Foundation::PropertyList::Format::Binary).value();
    }

    std::vector<Launched> launched;
};

TEST_F(Launch, WithoutHomeScreenFailsAtOnce) {
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("com.example.music", false), kSBSLaunchErrorNoHomeScreen);
    // A socket file left by a dead home screen.
    int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = servicesSocketPath();
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("com.example.music", false), kSBSLaunchErrorNoHomeScreen);
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("", false), kSBSLaunchErrorInvalidIdentifier);

    // A server replaces the stale socket.
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    EXPECT_EQ(launchServed("com.example.music", false), kSBSLaunchSucceeded);
}

TEST_F(Launch, ServerCallsBackAndItsStatusReachesTheClient) {
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    EXPECT_EQ(launchServed("com.example.music", false), kSBSLaunchSucceeded);
    EXPECT_EQ(launchServed("com.example.notes", true), kSBSLaunchSucceeded);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].identifier, "com.example.music");
    EXPECT_FALSE(launched[0].suspended);
    EXPECT_EQ(launched[1].identifier, "com.example.notes");
    EXPECT_TRUE(launched[1].suspended);

    auto refusing = makeServer(9);
    EXPECT_FALSE(refusing->start());   // one server per socket
    server.reset();
    ASSERT_TRUE(refusing->start());
    EXPECT_EQ(launchServed("com.example.music", false), 9);
    refusing->stop();
    EXPECT_FALSE(Foundation::Files::exists(servicesSocketPath()));
}

TEST_F(Launch, OnTheServingThreadTheHandlerIsCalledDirectly) {
    auto server = makeServer(5);
    ASSERT_TRUE(server->start());
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("com.example.music", true), 5);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_TRUE(launched[0].suspended);
    server->stop();
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("com.example.music", true), kSBSLaunchErrorNoHomeScreen);
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Launch, WorksUnderADeepDeviceRoot) {
    std::string deep = root + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    ASSERT_TRUE(Foundation::Files::createDirectories(deep));
    Foundation::Paths::setDeviceRoot(deep);
    ASSERT_GT(servicesSocketPath().size(), sizeof(sockaddr_un::sun_path));
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    EXPECT_EQ(launchServed("com.example.music", false), kSBSLaunchSucceeded);
    ASSERT_EQ(launched.size(), 1u);
    server.reset();
    EXPECT_EQ(SBSLaunchApplicationWithIdentifier("com.example.music", false), kSBSLaunchErrorNoHomeScreen);
}

TEST_F(Launch, MalformedRequestsAreDroppedWithoutReply) {
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    const Dictionary good{{"request", Value("launch")}, {"identifier", Value("com.example.music")},
                          {"suspended", Value(false)}};
    auto with = [&](const char* key, Value value) {
        Dictionary d = good;
        d[key] = std::move(value);
        return plist(Value(d));
    };
    auto without = [&](const char* key) {
        Dictionary d = good;
        d.erase(key);
        return plist(Value(d));
    };
    const Foundation::Data whole = plist(Value(good));
    Foundation::Data oversized = whole;
    oversized.resize(5000, 0);
    const std::pair<const char*, Foundation::Data> cases[] = {
        {"garbage", Foundation::Data{'h', 'e', 'l', 'l', 'o'}},
        {"xml plist", Foundation::PropertyList::serialize(Value(good), Foundation::PropertyList::Format::Xml).value()},
        {"truncated", Foundation::Data(whole.begin(), whole.begin() + 20)},
        {"array", plist(Value(Foundation::Array{Value("launch")}))},
        {"unknown kind", with("request", Value("reboot"))},
        {"kind not string", with("request", Value(1))},
        {"no identifier", without("identifier")},
        {"empty identifier", with("identifier", Value(""))},
        {"identifier not string", with("identifier", Value(3))},
        {"no suspended", without("suspended")},
        {"suspended not bool", with("suspended", Value("no"))},
        {"oversized", oversized},
    };
    for (const auto& [what, payload] : cases) {
        int fd = connectRaw();
        ASSERT_EQ(::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL), static_cast<ssize_t>(payload.size()))
            << what;
        EXPECT_EQ(serveUntilAnswered(fd), 0) << what;
        ::close(fd);
    }
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(server->openConnectionCount(), 0u);

    // A well-formed request on a raw connection gets one reply; the server goes on.
    int fd = connectRaw();
    auto payload = plist(Value(good));
    ASSERT_EQ(::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL), static_cast<ssize_t>(payload.size()));
    EXPECT_GT(serveUntilAnswered(fd), 0);
    ::close(fd);
    EXPECT_EQ(launched.size(), 1u);
}

TEST(ServicesRequest, AnUnknownKindIsNamedEscapedInTheReason) {
    const auto packet =
        Foundation::PropertyList::serialize(Value(Dictionary{{"request", Value("re\nboot\x1b[2J")}}),
                                            Foundation::PropertyList::Format::Binary)
            .value();
    std::string why;
    EXPECT_FALSE(detail::decodeRequest(packet.data(), packet.size(), &why));
    EXPECT_EQ(why, "unknown request kind \"re\\nboot\\x1b[2J\"");
}

// Only the home screen's own user may use the socket. A child of this test that has
// become another user ("nobody"), of another group or of the server's own, asks for a
// launch: the server refuses its connection and says so, nothing is launched, and the
// child's request fails. The server goes on.
TEST_F(Launch, AConnectionFromAnotherUserIsRefusedAndLaunchesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming another user takes root";
    constexpr uid_t kOtherUser = 65534;
    constexpr int kNotSwitched = 100;
    zvtest::LogCapture log;
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    // The run folder (0700) and the socket (0600) alone would keep another user out.
    // Opened to its group and to others here, in this test's device root only, so that
    // what refuses the child is the server's own check of its peer's credentials.
    // (Every look-up of the run folder makes it private again: the socket's path is
    // taken before.)
    namespace fs = std::filesystem;
    const fs::path socket = servicesSocketPath();
    for (fs::path folder = socket.parent_path();; folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        if (folder == fs::path(root) || folder == folder.parent_path()) break;
    }
    fs::permissions(socket,
                    fs::perms::group_read | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                    fs::perm_options::add);

    const struct {
        const char* what;
        gid_t group;
    } cases[] = {
        {"of another group", kOtherUser},
        {"of the server's own group", ::getgid()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::setMask(0);  // the logger's writing thread stayed in the parent
            if (::setgroups(0, nullptr) != 0 || ::setgid(c.group) != 0 || ::setuid(kOtherUser) != 0) {
                ::_exit(kNotSwitched);
            }
            int status = -1;
            // Off the main thread, where the server of this (copied) process would be called directly.
            std::thread([&status] { status = SBSLaunchApplicationWithIdentifier("com.example.music", false); }).join();
            ::_exit(status);
        }
        int raw = 0;
        const bool ended = Foundation::RunLoop::main().runUntil(
            [&] { return ::waitpid(child, &raw, WNOHANG) == child; }, kWaitSeconds);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &raw, 0);
        }
        ASSERT_TRUE(ended && WIFEXITED(raw)) << "status " << raw;
        const int status = WEXITSTATUS(raw);
        ASSERT_NE(status, kNotSwitched) << "the child did not become user " << kOtherUser;
        EXPECT_NE(status, kSBSLaunchSucceeded);
        EXPECT_TRUE(launched.empty());
        EXPECT_TRUE(log.contains("Home-screen services: refused a connection from pid " + std::to_string(child) +
                                 " of user " + std::to_string(kOtherUser)));
        EXPECT_EQ(server->openConnectionCount(), 0u);
    }

    EXPECT_EQ(launchServed("com.example.music", false), kSBSLaunchSucceeded);
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Launch, IdleConnectionsAreBounded) {
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    std::vector<int> idle;
    for (std::size_t i = 0; i < ServicesServer::kMaxOpenConnections + 8; ++i) {
        idle.push_back(connectRaw());
        Foundation::RunLoop::main().drain();
    }
    EXPECT_EQ(server->openConnectionCount(), ServicesServer::kMaxOpenConnections);
    // The oldest were closed; hanging up frees the rest.
    EXPECT_EQ(::recv(idle.front(), nullptr, 0, MSG_DONTWAIT), 0);
    for (int fd : idle) ::close(fd);
    Foundation::RunLoop::main().runUntil([&] { return server->openConnectionCount() == 0; }, kWaitSeconds);
    EXPECT_EQ(server->openConnectionCount(), 0u);
    EXPECT_EQ(launchServed("com.example.music", false), kSBSLaunchSucceeded);
}

}  // namespace
