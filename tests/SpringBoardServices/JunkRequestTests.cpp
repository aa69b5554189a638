// Anyone of the device's user can send junk to the home-screen services' socket: a
// flood writes a bounded number of warnings, and one line counts the rest.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "support/TestSupport.h"

namespace {

using namespace SpringBoardServices;

constexpr char kCountLine[] = "Home-screen services: {} more warning(s) not logged (at most 50 warnings in 60 s)";

std::string countLine(std::size_t count) {
    std::string line = kCountLine;
    return line.replace(line.find("{}"), 2, std::to_string(count));
}

class JunkRequests : public zvtest::DeviceRootTest {
protected:
    static std::unique_ptr<ServicesServer> makeServer() {
        return std::make_unique<ServicesServer>([](const std::string&, bool) { return kSBSLaunchSucceeded; });
    }

    // Sends `count` junk requests, a few at a time (the listen queue holds only so
    // many), and serves them.
    static void flood(int count) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = servicesSocketPath();
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.data(), path.size());
        for (int sent = 0; sent < count;) {
            std::vector<int> batch;
            for (; sent < count && batch.size() < 8; ++sent) {
                const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
                ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
                    << std::strerror(errno);
                ASSERT_EQ(::send(fd, "junk", 4, MSG_NOSIGNAL), 4);
                batch.push_back(fd);
            }
            Foundation::RunLoop::main().drain();
            for (int fd : batch) ::close(fd);
        }
    }
};

// 5,000 junk requests write 50 warnings; the count of the rest comes when the minute
// ends, or when the server stops or goes away within it.
TEST_F(JunkRequests, AFloodWritesFiftyWarningsAMinuteAndCountsTheRestAtTheMinutesEndAndAtTheStop) {
    zvtest::LogCapture log;
    auto count = [&log](const std::string& part) {
        std::size_t n = 0;
        for (const auto& line : log.lines()) n += line.find(part) != std::string::npos;
        return n;
    };
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    flood(5000);
    EXPECT_EQ(count("Home-screen services: dropped a request"), 50u);
    EXPECT_EQ(count("not logged"), 0u) << "the count comes when the minute is over";
    Foundation::RunLoop::main().advanceBy(60);
    EXPECT_EQ(log.count(countLine(4950)), 1u);

    // A new minute, and the server stops within it.
    flood(55);
    EXPECT_EQ(count("Home-screen services: dropped a request"), 100u);
    server->stop();
    EXPECT_EQ(log.count(countLine(5)), 1u);
    Foundation::RunLoop::main().advanceBy(60);
    EXPECT_EQ(count("not logged"), 2u) << "each count is told once";

    // A server that goes away within its minute tells its count too.
    server = makeServer();
    ASSERT_TRUE(server->start());
    flood(51);
    server.reset();
    EXPECT_EQ(log.count(countLine(1)), 1u);
}

}  // namespace
