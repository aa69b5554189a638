#pragma once
// Captures the log lines written while it lives, for tests that check a refusal is said.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/Log.h"

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        Log::configure({sink_}, std::make_unique<spdlog::pattern_formatter>("%v"));
    }
    ~LogCapture() { Log::resetToDefault(); }

    // Waits (briefly) for the asynchronous writer, then tells whether a line has all parts.
    bool contains(const std::vector<std::string>& parts) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            Log::flush();
            for (const auto& line : sink_->last_formatted()) {
                bool all = true;
                for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
                if (all) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};
