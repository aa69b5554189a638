/*
 * Gives each test a fresh device root and clock, captures log lines, decodes form bodies and makes
 * chosen atomic writes fail. DeviceRootTest::SetUp points paths at a new temporary folder,
 * installs the fixture's VirtualClock and resets the shared run loop, defaults, device facts,
 * recorder, biometrics, application and notification center; TearDown undoes most of this after
 * waiting for the global queues. LogCapture swaps the log output for a ring buffer and restores it
 * when destroyed. ScopedWriteFailure and failingWrite share one process-wide state behind a mutex,
 * read by the hook installed in Foundation::Files.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <random>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/BiometricKit/BiometricKit.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"

namespace zvtest {

std::string makeTempDir(const std::string& prefix) {
#ifdef ZV_TEST_TMP
    std::filesystem::path base = ZV_TEST_TMP;
#else
    std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
    std::filesystem::create_directories(base);
    std::random_device rd;
    // A name that already exists makes create_directory return false, so another random name is
    // tried; after 100 clashes the empty string comes back, which SetUp's assertion catches.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = base / (prefix + "-" + std::to_string(rd() % 1000000000u));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) return dir.string();
    }
    return {};
}

void DeviceRootTest::SetUp() {
    root = makeTempDir("root");
    ASSERT_FALSE(root.empty());
    Foundation::Paths::setDeviceRoot(root);
    clock = std::make_shared<Foundation::VirtualClock>();
    Foundation::Clock::setShared(clock);
    Foundation::RunLoop::main().reset();
    Foundation::UserDefaults::resetStandardUserDefaults();
    Foundation::Device::setCurrent(Foundation::DeviceFacts{});
    Foundation::Recorder::clear();
    BiometricKit::reset();
    UIKit::UIApplication::sharedApplication().reset();
    Foundation::NotificationCenter::defaultCenter().reset();
}

void DeviceRootTest::TearDown() {
    // Waiting first keeps work the test left on global queues from touching the application,
    // notification center or run loop after they are reset.
    Foundation::DispatchQueue::waitForGlobalQueues();
    UIKit::UIApplication::sharedApplication().reset();
    Foundation::NotificationCenter::defaultCenter().reset();
    Foundation::RunLoop::main().reset();
    Foundation::UserDefaults::resetStandardUserDefaults();
    Foundation::Clock::setShared(std::make_shared<Foundation::RealClock>());
    std::error_code ec;
    // A failed test keeps its folder so its files can be inspected; removal errors are ignored
    // through `ec`.
    if (!HasFailure()) std::filesystem::remove_all(root, ec);
}

LogCapture::LogCapture()
    : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), formerMask_(Log::mask()) {
    Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    Log::setMask(Log::kMaskAll);
}

LogCapture::~LogCapture() {
    Log::flush();
    Log::setMask(formerMask_);
    Log::resetToDefault();
}

std::vector<std::string> LogCapture::lines() {
    Log::flush();
    // Lines are formatted with "%v", so each holds the message text plus any line end, stripped
    // below.
    std::vector<std::string> lines = sink_->last_formatted();
    for (auto& line : lines)
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return lines;
}

bool LogCapture::contains(const std::string& part) {
    for (const auto& line : lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

bool LogCapture::containsAll(const std::vector<std::string>& parts) {
    for (const auto& line : lines()) {
        bool all = true;
        // With `parts` empty, the first line already matches, so the result is true whenever any
        // line was logged.
        for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

std::size_t LogCapture::count(const std::string& line) {
    std::size_t matches = 0;
    for (const auto& candidate : lines())
        if (candidate == line) ++matches;
    return matches;
}

std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& body) {
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out.push_back(' ');
            } else if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    // `start <= size` lets a trailing '&' add one empty field: "a=1&" gives ("a","1") then
    // ("",""). An empty body gives no fields.
    while (!body.empty() && start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        // A pair without '=' becomes a name with an empty value; substr(0, npos) takes the whole
        // pair.
        fields.emplace_back(decode(pair.substr(0, equals)),
                            equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

namespace {

struct WriteFailureState {
    std::mutex mutex;
    int error = 0;
    std::string pathPart;
    int failures = 0;
};

WriteFailureState& writeFailureState() {
    // Never deleted, so the state stays valid for a hook called during static destruction.
    static WriteFailureState* state = new WriteFailureState();
    return *state;
}

int failingWrite(const std::string& path) {
    auto& state = writeFailureState();
    std::lock_guard lock(state.mutex);
    // An error of 0 means off; an empty pathPart matches every path, since find("") returns 0.
    if (state.error == 0 || path.find(state.pathPart) == std::string::npos) return 0;
    ++state.failures;
    return state.error;
}

}  // namespace

ScopedWriteFailure::ScopedWriteFailure(int error, std::string pathPart) {
    auto& state = writeFailureState();
    {
        std::lock_guard lock(state.mutex);
        state.error = error;
        state.pathPart = std::move(pathPart);
        state.failures = 0;
    }
    // The hook is installed only after the state is filled, and the destructor removes it before
    // clearing the error.
    Foundation::Files::setWriteFaultForTesting(&failingWrite);
}

ScopedWriteFailure::~ScopedWriteFailure() {
    Foundation::Files::setWriteFaultForTesting(nullptr);
    auto& state = writeFailureState();
    std::lock_guard lock(state.mutex);
    state.error = 0;
}

int ScopedWriteFailure::failures() const {
    auto& state = writeFailureState();
    std::lock_guard lock(state.mutex);
    return state.failures;
}

}  // namespace zvtest
