#pragma once
// The process's logger: level flags combined into a mask, one formatter for every
// output. Errors are written synchronously, everything else asynchronously.
//
//   ZLOG_ERROR("Fail to write preferences to file {}", path);
//
// Until `Log::configure` is called, lines go to standard error with a plain format.
// Whatever a message holds, its line is one line of UTF-8 text: a control character
// or a byte that is not UTF-8 is written escaped (Foundation::printableText).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/formatter.h>

namespace Log {

enum Flag : int { Error = 1, Warning = 2, Info = 4, Debug = 8, Verbose = 16 };

constexpr int kMaskAll = 31;      // debug mode
constexpr int kMaskDefault = 3;   // errors and warnings

void setMask(int mask);
int mask();
inline bool enabled(Flag flag) { return (mask() & flag) != 0; }

// Replaces the outputs. Every sink gets a clone of `formatter`.
void configure(std::vector<spdlog::sink_ptr> sinks, std::unique_ptr<spdlog::formatter> formatter);
// The plain line: "<date>, <level>, <message>", the message escaped as printableText
// writes it.
std::unique_ptr<spdlog::formatter> plainFormatter();
// Standard error with the plain line (the state before any configure).
void resetToDefault();
// Waits until every line written so far has reached its outputs.
void flush();

// The spdlog level a flag is written at, and back.
spdlog::level::level_enum levelForFlag(Flag flag);
Flag flagForLevel(spdlog::level::level_enum level);

void write(Flag flag, std::string_view message);

template <typename... Args>
void writef(Flag flag, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(flag)) return;
    write(flag, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace Log

#define ZLOG_ERROR(...) ::Log::writef(::Log::Error, __VA_ARGS__)
#define ZLOG_WARN(...) ::Log::writef(::Log::Warning, __VA_ARGS__)
#define ZLOG_INFO(...) ::Log::writef(::Log::Info, __VA_ARGS__)
#define ZLOG_DEBUG(...) ::Log::writef(::Log::Debug, __VA_ARGS__)
#define ZLOG_VERBOSE(...) ::Log::writef(::Log::Verbose, __VA_ARGS__)
