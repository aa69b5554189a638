/*
 * Base fixture of the recovery tests, plus a log capture. Each SetUp writes a settings app bundle
 * into the device root: an Info.plist and an en.lproj/NWLock.strings table holding the mail title
 * and body. It then resets the cached lock bundle, the configuration and the shared HTTP client so
 * that nothing from an earlier test is read. A test then calls configureMailService, which writes
 * the configuration file and resets the configuration again, and useDraw, which fixes which code
 * is mailed. TearDown drains the dispatch queues before it undoes these settings. LogCapture
 * routes every log line into a ring buffer for as long as it lives.
 */
#pragma once
// Fixture of the recovery tests: a fresh device root on a virtual clock whose settings
// app bundle holds the two mail texts and, when a test asks, a Configuration.plist
// that points the mail service at a local test server.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/HTTPClient.h"
#include "ProductCommon/NWLock/NWAuthCodeController.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVMailService.h"
#include "support/TestSupport.h"

namespace recoverytest {

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

// The title and body format are stored in NWLock.strings under the mail keys in SetUp.
constexpr const char* kMailTitle = "Recovery code for the locker";
constexpr const char* kMailBodyFormat = "Your code is %@ & valid for 20 minutes.";
// The body format split at its placeholder: a mailed body is these two pieces with the code
// between them.
constexpr const char* kMailBodyBefore = "Your code is ";
constexpr const char* kMailBodyAfter = " & valid for 20 minutes.";

// The fields of a form-encoded body, in order, decoded.
using zvtest::decodeForm;

// Captures every log line (all levels) until destroyed.
class LogCapture {
public:
    // The ring buffer keeps only the last 1024 lines, and older ones are dropped; the "%v" pattern
    // keeps only the message text, with no time or level; the old mask is read before configure so
    // the destructor can put it back.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)), mask_(Log::mask()) {
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
        Log::setMask(Log::kMaskAll);
    }
    ~LogCapture() {
        Log::setMask(mask_);
        Log::resetToDefault();
    }
    // Flushes first so that lines still held by the logger reach the sink before it is read.
    std::vector<std::string> lines() {
        Log::flush();
        return sink_->last_formatted();
    }
    // Substring match over every captured line; false when nothing was logged.
    bool contains(const std::string& part) {
        for (const auto& line : lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    int mask_;
};

class RecoveryTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        const std::string bundle = Foundation::Paths::settingsAppBundlePath();
        fs::create_directories(fs::path(bundle) / "en.lproj");
        ASSERT_TRUE(Foundation::PropertyList::writeFile(
            bundle + "/Info.plist", Value(Dictionary{{"CFBundleIdentifier", Value("com.halvendor.Zenvarin")}})));
        ASSERT_TRUE(Foundation::PropertyList::writeFile(
            bundle + "/en.lproj/NWLock.strings",
            Value(Dictionary{{"MAIL_TITLE_RETRIEVE_PASSCODE", Value(kMailTitle)},
                             {"MAIL_BODY_RETRIEVE_PASSCODE", Value(kMailBodyFormat)}})));
        // These resets make the next reads load the files just written instead of values cached by
        // a previous test.
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        Services::HTTPClient::setSharedClient(nullptr);
    }
    void TearDown() override {
        // Drains first so that completions still queued run while the random source and
        // configuration are still in place.
        Foundation::DispatchQueue::drainAll();
        // Undoes useDraw.
        NWAuthCodeController::setRandomSource(nullptr);
        NWLockUtil::resetCachedBundle();
        QVConfiguration::reset();
        DeviceRootTest::TearDown();
    }

    // Points the mail service at `baseURL`; `allowInsecure` sets AllowInsecureMailService.
    void configureMailService(const std::string& baseURL, bool allowInsecure = true) {
        // Written as XML beside Info.plist; the reset below is needed, or the configuration
        // already loaded would still be used.
        const std::string path = Foundation::Paths::settingsAppBundlePath() + "/" + QVConfiguration::kFileName;
        ASSERT_TRUE(Foundation::PropertyList::writeFile(
            path, Value(Dictionary{{QVMailService::kMailServiceURLKey, Value(baseURL)},
                                   {QVMailService::kAllowInsecureMailServiceKey, Value(allowInsecure)}}),
            Foundation::PropertyList::Format::Xml));
        QVConfiguration::reset();
    }

    // Every new code comes from `draw`.
    static void useDraw(std::uint32_t draw) {
        // The lambda returns the same number every time, so each generated code is the same until
        // useDraw is called again.
        NWAuthCodeController::setRandomSource([draw] { return draw; });
    }

    static std::string codeFilePath() { return NWAuthCodeController::authCodeFilePath(); }
    static bool codeFileExists() { return fs::exists(codeFilePath()); }
    // Reads the whole file as raw bytes; a missing file gives an empty string because the stream
    // fails to open and yields no characters.
    static std::string readCodeFileBytes() {
        std::ifstream in(codeFilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace recoverytest
