#pragma once
// Shared test fixtures: a fresh device root in a temporary folder, a virtual clock,
// and a clean main run loop for every test; a capture of the process's log lines.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"

namespace spdlog::sinks {
template <typename Mutex>
class ringbuffer_sink;
}

namespace zvtest {

// A new empty folder under the build's test-tmp folder (or /tmp).
std::string makeTempDir(const std::string& prefix);

// Puts the process on a fresh device root with a virtual clock; undoes it afterwards.
class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string root;
    std::shared_ptr<Foundation::VirtualClock> clock;
};

// Captures every log line of the process (all levels, message text only) until
// destroyed, then puts back the former level mask and the default output.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far (after waiting for the asynchronous ones), oldest first,
    // without their line ends.
    std::vector<std::string> lines();
    // Whether some line holds `part`.
    bool contains(const std::string& part);
    // Whether some line holds every one of `parts`.
    bool containsAll(const std::vector<std::string>& parts);
    // How many lines are exactly `line`.
    std::size_t count(const std::string& line);

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink<std::mutex>> sink_;
    int formerMask_;
};

// A full disk, for the writes of this process: while it lives, every atomic write
// (Foundation::Files::writeAtomically, hence every settings, locked-apps, property-list
// and picture write) whose destination path holds `pathPart` (any, when empty) fails
// with `error`. One at a time.
class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(int error, std::string pathPart = {});
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
    // How many writes it failed so far.
    int failures() const;
};

// The fields of a form-encoded body ("a=1&b=x+y%21"), in order, decoded.
std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& body);

}  // namespace zvtest
