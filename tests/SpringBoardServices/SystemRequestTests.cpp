// The home screen's own requests through the services' socket: a respring and an
// icon-cache rebuild, taken only from a trusted executable running the image whose
// token the request carries.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "support/TestSupport.h"

namespace {

using namespace SpringBoardServices;

// Upper bound, in seconds, that runUntil serves the main run loop while waiting for a reply or a
// close.
constexpr double kWaitSeconds = 10;

// Each test gets a fresh ServicesServer. Its respring and rebuild handlers only count calls, so
// resprings and rebuilds show whether a request got past the server's checks.
class SystemRequests : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        zvtest::DeviceRootTest::SetUp();
        // The launch callback ignores its arguments and reports success. These tests only exercise
        // the two system requests.
        server = std::make_unique<ServicesServer>([](const std::string&, bool) { return kSBSLaunchSucceeded; });
        server->setRespringHandler([this] { ++resprings; });
        server->setRebuildIconCacheHandler([this] { ++rebuilds; });
    }
    void TearDown() override {
        // The server is released before the base fixture's teardown runs, in the reverse order of
        // SetUp.
        server.reset();
        zvtest::DeviceRootTest::TearDown();
    }
    // canonical resolves the /proc/self/exe link, so the trusted entry is the binary's real file
    // path rather than the link.
    void trustThisProgram() {
        server->setTrustedExecutables({std::filesystem::canonical("/proc/self/exe").string()});
    }

    // A rebuild from another thread while this (main) thread serves; its status.
    static int rebuildServed() {
        // done is atomic because the client thread writes it while the main thread's predicate
        // reads it. status is a plain int that is read only after join, and join orders the
        // client's write before that read.
        std::atomic<bool> done{false};
        int status = -1000;
        // SBSRebuildIconCache waits for its reply, and the reply comes from the server on the main
        // run loop. So the request has to come from another thread while this one serves.
        std::thread client([&] {
            status = SBSRebuildIconCache();
            done = true;
        });
        // Returns once the client has set done, or after kWaitSeconds of serving.
        Foundation::RunLoop::main().runUntil([&] { return done.load(); }, kWaitSeconds);
        client.join();
        return status;
    }
    // Serves for a moment: a request sent and not waited for is taken meanwhile.
    static void serveAWhile() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.2); }

    // Created fresh in SetUp and released in TearDown; it only listens once start() succeeds.
    std::unique_ptr<ServicesServer> server;
    // Incremented by the respring handler, which runs on the main run loop.
    int resprings = 0;
    // Incremented by the rebuild handler.
    int rebuilds = 0;
};

// With this binary trusted, the awaited rebuild succeeds and runs its handler once. The respring's
// handler runs only after the main run loop is served again.
TEST_F(SystemRequests, TheTrustedProgramGetsARespringAndARebuild) {
    trustThisProgram();
    ASSERT_TRUE(server->start());
    EXPECT_EQ(rebuildServed(), kSBSLaunchSucceeded);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(resprings, 0);

    // Sent from the main thread, which the home screen may be waiting for: not awaited.
    EXPECT_EQ(SBSRequestRespring(), kSBSLaunchSucceeded);
    // The call returns success before its handler has run, because nothing has served the main run
    // loop since the send.
    EXPECT_EQ(resprings, 0) << "taken on the server's run loop";
    serveAWhile();
    EXPECT_EQ(resprings, 1);
    EXPECT_EQ(rebuilds, 1);
    // Once both requests have been served, the server holds no open connection.
    EXPECT_EQ(server->openConnectionCount(), 0u);
}

// An untrusted sender's rebuild comes back as kSBSLaunchErrorRefused. Its respring still returns
// success because the sender does not wait, so the refusal shows only in the log and the unchanged
// counters.
TEST_F(SystemRequests, AnotherProgramIsRefusedButMayStillLaunch) {
    // Only the settings app's executable is trusted, and this test is not it.
    zvtest::LogCapture log;
    ASSERT_TRUE(server->start());
    EXPECT_EQ(rebuildServed(), kSBSLaunchErrorRefused);
    EXPECT_EQ(SBSRequestRespring(), kSBSLaunchSucceeded) << "handed over; the home screen decides";
    serveAWhile();
    EXPECT_EQ(resprings, 0);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(log.contains("refused a rebuild-icon-cache request"));
    EXPECT_TRUE(log.contains("refused a respring request"));

    // The environment trusts further programs when the server starts.
    const std::string list = "/nonexistent:" + std::filesystem::canonical("/proc/self/exe").string();
    ::setenv("ZENVARIN_TRUSTED_SENDERS", list.c_str(), 1);
    // The variable is read when the server starts, so the server is stopped and started again
    // while it is set. The nonexistent first entry shows that later entries in the colon-separated
    // list still count.
    server->stop();
    const bool restarted = server->start();
    ::unsetenv("ZENVARIN_TRUSTED_SENDERS");
    // Asserted only after unsetenv, so a failed start still leaves the environment clean for later
    // tests.
    ASSERT_TRUE(restarted);
    EXPECT_EQ(rebuildServed(), kSBSLaunchSucceeded);
    EXPECT_EQ(rebuilds, 1);
}

// Packets are built and sent by hand over the services socket. One carries a token this process
// was never given, the other carries no token at all.
TEST_F(SystemRequests, AForgedOrMissingTokenIsRefused) {
    trustThisProgram();
    ASSERT_TRUE(server->start());
    Foundation::Dictionary forged;
    forged["request"] = Foundation::Value("respring");
    forged["token"] = Foundation::Value(Foundation::Data(32, 0));
    Foundation::Dictionary missing;
    missing["request"] = Foundation::Value("rebuild-icon-cache");
    for (const auto& packet : {forged, missing}) {
        auto bytes = Foundation::PropertyList::serialize(Foundation::Value(packet),
                                                         Foundation::PropertyList::Format::Binary);
        ASSERT_TRUE(bytes);
        // SOCK_SEQPACKET delivers each send as one message, so the serialized property list
        // arrives whole.
        Foundation::ScopedFD fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = servicesSocketPath();
        // sun_path has a fixed size. Staying strictly below it keeps the terminating zero that
        // address{} already wrote.
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.data(), path.size());
        ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::send(fd.get(), bytes->data(), bytes->size(), 0), static_cast<ssize_t>(bytes->size()));
        char reply[256];
        ssize_t received = -1;
        // With MSG_DONTWAIT, recv returns -1 while nothing has arrived, so the main loop keeps
        // serving. A return of 0 means the server closed the connection; a positive count would be
        // a reply.
        Foundation::RunLoop::main().runUntil(
            [&] { return (received = ::recv(fd.get(), reply, sizeof reply, MSG_DONTWAIT)) >= 0; }, kWaitSeconds);
        EXPECT_EQ(received, 0) << "closed without a reply";
    }
    // Neither packet reached a handler.
    EXPECT_EQ(resprings, 0);
    EXPECT_EQ(rebuilds, 0);
}

// No server is started here, so both calls return kSBSLaunchErrorNoHomeScreen at once instead of
// waiting for a reply.
TEST_F(SystemRequests, WithoutAHomeScreenBothFailAtOnce) {
    EXPECT_EQ(SBSRequestRespring(), kSBSLaunchErrorNoHomeScreen);
    EXPECT_EQ(SBSRebuildIconCache(), kSBSLaunchErrorNoHomeScreen);
}

}  // namespace
