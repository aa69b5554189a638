// A message through the messaging centre, from the send to its handler running on the
// server's main run loop (goal: a median within twice the baseline). The baseline,
// measured in the same run, is a raw datagram of the same size through the same run
// loop: a send on a connected Unix datagram socket and its read in a read source.
// Client and server are this process; the server trusts its executable.

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/AppSupport/MessagingCenter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UnixSocketAddress.h"
#include "Platform/Foundation/UnixSocketBinder.h"

namespace {

using Clock = std::chrono::steady_clock;
using AppSupport::MessagingCenter;

constexpr const char* kTemporaryPattern = "zv-message-bench-XXXXXX";
constexpr const char* kCenterName = "com.halvendor.Zenvarin.message";
constexpr const char* kRawSocketName = "raw-bench";
constexpr const char* kMessageName = "PreferencesChanged";
constexpr const char* kItemKey = "Item";
constexpr const char* kItemValue = "DelayLockSeconds";
constexpr const char* kSetupFailed = "cannot set up the sockets";
constexpr std::size_t kRawDatagramBytes = 160;  // about a message's size

// A device root, a centre served on the main run loop and a raw datagram socket read
// by a source on the same loop.
struct Fixture {
    std::string root;
    std::shared_ptr<MessagingCenter> center;
    std::optional<Foundation::BoundUnixSocket> rawServer;
    Foundation::ScopedFD rawClient;
    std::uint64_t handled = 0, rawRead = 0;
    std::vector<std::uint8_t> rawBytes = std::vector<std::uint8_t>(kRawDatagramBytes, 0x42);
    bool ready = false;

    Fixture() {
        Log::setMask(0);
        std::string pattern = (std::filesystem::temp_directory_path() / kTemporaryPattern).string();
        if (::mkdtemp(pattern.data())) root = pattern;
        Foundation::Paths::setDeviceRoot(root);
        char self[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n <= 0) return;
        center = MessagingCenter::centerNamed(kCenterName);
        center->setTrustedExecutables({std::string(self, static_cast<std::size_t>(n))});
        if (!center->runServerOnCurrentThread()) return;
        center->registerForMessageName(kMessageName, {}, [this](const std::string&, const Foundation::Dictionary*) {
            ++handled;
        });

        std::string error;
        rawServer = Foundation::BoundUnixSocket::bind(Foundation::Paths::runDirectory(), kRawSocketName, SOCK_DGRAM,
                                                      &error);
        if (!rawServer) return;
        Foundation::UnixSocketAddress address;
        if (!address.set(Foundation::Paths::runDirectory(), kRawSocketName, &error)) return;
        rawClient.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!rawClient || ::connect(rawClient.get(), address.get(), address.length()) != 0) return;
        int fd = rawServer->fd();
        Foundation::RunLoop::main().addReadSource(fd, [this, fd] {
            std::uint8_t buffer[MessagingCenter::kMaxMessageBytes];
            while (::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) ++rawRead;
        });
        ready = true;
    }

    ~Fixture() {
        Foundation::RunLoop::main().reset();
        center->stopServer();
        rawServer.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // One message, from the send to its handler; nanoseconds.
    double messageOnce() {
        Foundation::Dictionary info{{kItemKey, Foundation::Value(kItemValue)}};
        auto start = Clock::now();
        std::uint64_t before = handled;
        center->sendMessageName(kMessageName, &info);
        while (handled == before) Foundation::RunLoop::main().runOnce(1);
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }

    // One raw datagram, from the send to its read; nanoseconds.
    double rawOnce() {
        auto start = Clock::now();
        std::uint64_t before = rawRead;
        ::send(rawClient.get(), rawBytes.data(), rawBytes.size(), MSG_NOSIGNAL);
        while (rawRead == before) Foundation::RunLoop::main().runOnce(1);
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
};

double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Both, alternating, so that they see the same machine: each one's median and the ratio.
void BM_MessageBesideRawDatagram(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError(kSetupFailed);
        return;
    }
    std::vector<double> raw, message;
    for (auto _ : state) {
        raw.push_back(f.rawOnce());
        message.push_back(f.messageOnce());
    }
    double rawMedian = median(raw), messageMedian = median(message);
    state.counters["raw_p50_us"] = rawMedian / 1000;
    state.counters["message_p50_us"] = messageMedian / 1000;
    state.counters["message_over_raw"] = rawMedian > 0 ? messageMedian / rawMedian : 0;
}
BENCHMARK(BM_MessageBesideRawDatagram)->Iterations(20000);

void BM_RawDatagram(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError(kSetupFailed);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.rawOnce());
}
BENCHMARK(BM_RawDatagram);

void BM_Message(benchmark::State& state) {
    Fixture f;
    if (!f.ready) {
        state.SkipWithError(kSetupFailed);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.messageOnce());
}
BENCHMARK(BM_Message);

}  // namespace

BENCHMARK_MAIN();
