// The product's log line and outputs: "<date>, <tag>, <message>" in local time, the
// tag per level, one format on every output, the level mask, and errors written
// before the call returns.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include "Platform/Foundation/Log.h"
#include "QVLogFormatter.h"
#include "QVLogging.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Nine hours east of UTC, no daylight saving: needs no time-zone database.
constexpr const char* kTokyoZone = "JST-9";

// 2026-12-13 09:30:05.042 UTC, 18:30:05.042 in Tokyo.
const system_clock::time_point kStamp = sys_days{year{2026} / 12 / 13} + 9h + 30min + 5s + 42ms;

class LocalTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TZ");
        hadZone_ = previous != nullptr;
        if (hadZone_) previousZone_ = previous;
        setenv("TZ", kTokyoZone, 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone_) setenv("TZ", previousZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string previousZone_;
};

using QVLogFormatterTest = LocalTimeZone;

TEST_F(QVLogFormatterTest, LineIsLocalDateTagAndMessage) {
    QVLogFormatter formatter;
    struct Case {
        int flag;
        const char* tag;
    };
    for (auto [flag, tag] : {Case{Log::Error, "[ERRO]"}, {Log::Warning, "[WARN]"}, {Log::Info, "[INFO]"},
                             {Log::Debug, "[VERB]"}, {Log::Verbose, "[VERB]"}, {0, "[VERB]"}, {32, "[VERB]"}}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(formatter.formatLogMessage(static_cast<Log::Flag>(flag), kStamp, "Fail to write preferences"),
                  std::string("2026/12/13 18:30:05:042, ") + tag + ", Fail to write preferences");
    }
}

TEST_F(QVLogFormatterTest, DatePadsAndTruncatesMilliseconds) {
    QVLogFormatter formatter;
    struct Case {
        system_clock::time_point time;
        const char* date;
    };
    const std::vector<Case> cases{
        // Early in the month, a few milliseconds: every field zero-padded.
        {sys_days{year{2027} / 1 / 2} + 3min + 4s + 7ms, "2027/01/02 09:03:04:007"},
        // 999.9 ms is still 999: milliseconds are cut, not rounded.
        {sys_days{year{2026} / 12 / 31} + 15h + 59min + 59s + 999900us, "2027/01/01 00:59:59:999"},
        // Before 1970 the fraction still counts forward within its second.
        {sys_days{year{1969} / 12 / 31} + 23h + 59min + 59s + 250ms, "1970/01/01 08:59:59:250"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.stringFromDate(c.time), c.date);
        EXPECT_EQ(formatter.formatLogMessage(Log::Info, c.time, ""), std::string(c.date) + ", [INFO], ");
    }
    EXPECT_EQ(formatter.dateFormat(), QVLogFormatter::kDateFormat);
}

TEST_F(QVLogFormatterTest, FormatsSpdlogMessagesWithTheLevelMappedBackAndALineEnd) {
    QVLogFormatter formatter;
    for (Log::Flag flag : {Log::Error, Log::Warning, Log::Info, Log::Debug, Log::Verbose}) {
        spdlog::details::log_msg msg(kStamp, spdlog::source_loc{}, "zenvarin", Log::levelForFlag(flag), "hello");
        spdlog::memory_buf_t out;
        formatter.format(msg, out);
        EXPECT_EQ(std::string(out.data(), out.size()), formatter.formatLogMessage(flag, kStamp, "hello") + "\n");
    }
}

// A message is whatever a caller hands in (a path, a name read from a file): its line
// stays one line of UTF-8 text, with the app's formatter and with the platform's plain one.
TEST_F(QVLogFormatterTest, EveryLineIsOneLineOfUTF8TextWhateverTheMessageHolds) {
    const std::string message = "cannot read /tmp/caf\xe9\nLockStatus = NO\x1b[2J";
    const std::string shown = "cannot read /tmp/caf\\xe9\\nLockStatus = NO\\x1b[2J";
    QVLogFormatter app;
    const std::unique_ptr<spdlog::formatter> plain = Log::plainFormatter();
    for (spdlog::formatter* formatter : {static_cast<spdlog::formatter*>(&app), plain.get()}) {
        spdlog::details::log_msg msg(kStamp, spdlog::source_loc{}, "zenvarin", spdlog::level::warn, message);
        spdlog::memory_buf_t out;
        formatter->format(msg, out);
        const std::string line(out.data(), out.size());
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_TRUE(line.ends_with(", " + shown + "\n"));
    }
}

TEST_F(QVLogFormatterTest, CloneKeepsTheDateFormat) {
    QVLogFormatter formatter;
    formatter.setDateFormat("HH:mm 'at' yy");
    auto copy = formatter.clone();
    spdlog::details::log_msg msg(kStamp, spdlog::source_loc{}, "zenvarin", spdlog::level::warn, "x");
    spdlog::memory_buf_t out;
    copy->format(msg, out);
    EXPECT_EQ(std::string(out.data(), out.size()), "18:30 at 26, [WARN], x\n");
}

// Logging through the process logger into string streams (members, so that they
// outlive the outputs that write to them).
class QVLoggingTest : public LocalTimeZone {
protected:
    void TearDown() override {
        Log::flush();
        Log::resetToDefault();
        Log::setMask(Log::kMaskDefault);
        LocalTimeZone::TearDown();
    }

    std::shared_ptr<spdlog::sinks::ostream_sink_mt> streamSink(std::ostringstream& stream) {
        return std::make_shared<spdlog::sinks::ostream_sink_mt>(stream, /*force_flush=*/false);
    }

    std::ostringstream first, second;
};

TEST_F(QVLoggingTest, EveryOutputGetsTheSameLineAndErrorsArriveBeforeTheCallReturns) {
    QVLogging::setUp(false, {streamSink(first), streamSink(second)});
    ZLOG_ERROR("Fail to write preferences to file {}", "/var/mobile/x.plist");
    // No flush: errors are written on the caller's thread.
    const std::string line = first.str();
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3}, \[ERRO\], Fail to write preferences to file /var/mobile/x\.plist\n)")))
        << line;
    EXPECT_EQ(second.str(), line);
}

TEST_F(QVLoggingTest, MaskOfNormalModeDropsInfoAndDebug) {
    QVLogging::setUp(false, {streamSink(first)});
    EXPECT_EQ(Log::mask(), 3);
    ZLOG_INFO("info line");
    ZLOG_DEBUG("debug line");
    ZLOG_VERBOSE("verbose line");
    ZLOG_WARN("warning line");
    Log::flush();
    const std::string text = first.str();
    EXPECT_NE(text.find(", [WARN], warning line\n"), std::string::npos) << text;
    for (const char* dropped : {"info line", "debug line", "verbose line"})
        EXPECT_EQ(text.find(dropped), std::string::npos) << text;
}

TEST_F(QVLoggingTest, DebugModeLetsEveryLevelThrough) {
    QVLogging::setUp(true, {streamSink(first)});
    EXPECT_EQ(Log::mask(), 31);
    ZLOG_INFO("info line");
    ZLOG_DEBUG("debug line");
    ZLOG_VERBOSE("verbose line");
    Log::flush();
    const std::string text = first.str();
    EXPECT_NE(text.find(", [INFO], info line\n"), std::string::npos) << text;
    EXPECT_NE(text.find(", [VERB], debug line\n"), std::string::npos) << text;
    EXPECT_NE(text.find(", [VERB], verbose line\n"), std::string::npos) << text;
}

TEST(QVLoggingOutputs, SystemLogAlwaysAndTheConsoleWhenAsked) {
    auto appSinks = QVLogging::standardSinks(true);
    ASSERT_EQ(appSinks.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::syslog_sink_mt>(appSinks[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<spdlog::sinks::stderr_sink_mt>(appSinks[1]));
    auto tweakSinks = QVLogging::standardSinks(false);
    ASSERT_EQ(tweakSinks.size(), 1u);
    // One system-log output per process, so that its ident is never closed under it.
    EXPECT_EQ(tweakSinks[0], appSinks[0]);
}

}  // namespace
