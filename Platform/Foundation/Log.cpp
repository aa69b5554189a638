#include "Platform/Foundation/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "Platform/Foundation/PrintableText.h"

namespace Log {
namespace {

std::atomic<int> gMask{kMaskDefault};

// Lines the asynchronous logger's queue holds; a writer waits while it is full. Every
// slot is built when the logger starts (about 400 bytes each), and every process starts
// one, so the queue is kept small: a program's start pays for each slot.
constexpr std::size_t kQueuedLines = 512;

// Lines handed to the asynchronous logger, and lines it has written. The counting
// sink is the asynchronous logger's last sink, so a line counts as written once every
// real output has it; `flush` waits for the two counts to meet.
std::atomic<std::uint64_t> gSubmitted{0};
std::atomic<std::uint64_t> gWritten{0};

class WrittenCounterSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg&) override { gWritten.fetch_add(1); }
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

class PlainFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const std::string shown = Foundation::printableText(std::string_view(msg.payload.data(), msg.payload.size()));
        spdlog::details::log_msg escaped = msg;
        escaped.payload = shown;
        pattern_.format(escaped, dest);
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<PlainFormatter>(); }

private:
    spdlog::pattern_formatter pattern_{"%Y/%m/%d %H:%M:%S:%e, %l, %v"};
};

struct Loggers {
    std::mutex mutex;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::logger> syncLogger;    // errors
    std::shared_ptr<spdlog::logger> asyncLogger;   // everything else
};

Loggers& loggers() {
    // Never destroyed: lines may be written from static destructors and other threads.
    static Loggers* instance = new Loggers();
    return *instance;
}

// Waits (bounded) until the asynchronous logger has written every line handed to it,
// then flushes the outputs on this thread. Nothing is left queued that could touch an
// output after the caller lets it go.
void drainAndFlush(const std::shared_ptr<spdlog::logger>& async) {
    if (!async) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gWritten.load() < gSubmitted.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& sink : async->sinks()) sink->flush();
}

void install(Loggers& l, std::vector<spdlog::sink_ptr> sinks, std::unique_ptr<spdlog::formatter> formatter) {
    drainAndFlush(l.asyncLogger);
    if (!l.pool) l.pool = std::make_shared<spdlog::details::thread_pool>(kQueuedLines, 1);
    for (auto& sink : sinks) {
        sink->set_formatter(formatter->clone());
        sink->set_level(spdlog::level::trace);
    }
    auto sync = std::make_shared<spdlog::logger>("zenvarin", sinks.begin(), sinks.end());
    std::vector<spdlog::sink_ptr> asyncSinks = sinks;
    asyncSinks.push_back(std::make_shared<WrittenCounterSink>());
    auto async = std::make_shared<spdlog::async_logger>("zenvarin-async", asyncSinks.begin(), asyncSinks.end(),
                                                        l.pool, spdlog::async_overflow_policy::block);
    sync->set_level(spdlog::level::trace);
    async->set_level(spdlog::level::trace);
    sync->flush_on(spdlog::level::trace);
    async->flush_on(spdlog::level::trace);
    l.syncLogger = std::move(sync);
    l.asyncLogger = std::move(async);
}

void ensureInstalled(Loggers& l) {
    if (l.syncLogger) return;
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_sink_mt>()};
    install(l, std::move(sinks), plainFormatter());
}

}  // namespace

std::unique_ptr<spdlog::formatter> plainFormatter() { return std::make_unique<PlainFormatter>(); }

void setMask(int mask) { gMask.store(mask & kMaskAll); }
int mask() { return gMask.load(); }

void configure(std::vector<spdlog::sink_ptr> sinks, std::unique_ptr<spdlog::formatter> formatter) {
    auto& l = loggers();
    std::lock_guard lock(l.mutex);
    install(l, std::move(sinks), std::move(formatter));
}

void resetToDefault() {
    auto& l = loggers();
    std::lock_guard lock(l.mutex);
    drainAndFlush(l.asyncLogger);
    l.syncLogger.reset();
    l.asyncLogger.reset();
    ensureInstalled(l);
}

void flush() {
    auto& l = loggers();
    std::shared_ptr<spdlog::logger> async;
    {
        std::lock_guard lock(l.mutex);
        async = l.asyncLogger;
    }
    drainAndFlush(async);
}

spdlog::level::level_enum levelForFlag(Flag flag) {
    switch (flag) {
        case Error: return spdlog::level::err;
        case Warning: return spdlog::level::warn;
        case Info: return spdlog::level::info;
        case Debug: return spdlog::level::debug;
        case Verbose: return spdlog::level::trace;
    }
    return spdlog::level::trace;
}

Flag flagForLevel(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::critical:
        case spdlog::level::err: return Error;
        case spdlog::level::warn: return Warning;
        case spdlog::level::info: return Info;
        case spdlog::level::debug: return Debug;
        default: return Verbose;
    }
}

void write(Flag flag, std::string_view message) {
    if (!enabled(flag)) return;
    auto& l = loggers();
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(l.mutex);
        ensureInstalled(l);
        logger = flag == Error ? l.syncLogger : l.asyncLogger;
        if (flag != Error) gSubmitted.fetch_add(1);
    }
    logger->log(levelForFlag(flag), message);
}

}  // namespace Log
