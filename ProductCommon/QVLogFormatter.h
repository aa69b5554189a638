#pragma once
// The product's log line: "<date>, <tag>, <message>", the date in local time as
// "yyyy/MM/dd HH:mm:ss:SSS" and the tag by the line's level flag. One formatter
// (cloned per output, as spdlog wants) serves every output of a process.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

#include "Platform/Foundation/Log.h"

class QVLogFormatter : public spdlog::formatter {
public:
    // Date pattern letters: yyyy (or yy) year, MM month, dd day, HH hour (0-23),
    // mm minute, ss second, S.. fraction of a second (as many digits as letters).
    // Anything else is copied as is.
    static constexpr const char* kDateFormat = "yyyy/MM/dd HH:mm:ss:SSS";
    static constexpr const char* kErrorTag = "[ERRO]";
    static constexpr const char* kWarningTag = "[WARN]";
    static constexpr const char* kInfoTag = "[INFO]";
    static constexpr const char* kVerboseTag = "[VERB]";  // debug, verbose and any other flag
    // Date, tag, message.
    static constexpr const char* kLineFormat = "{}, {}, {}";
    static constexpr const char* kLineEnd = "\n";

    QVLogFormatter();

    // The line without its line end.
    std::string formatLogMessage(Log::Flag flag, std::chrono::system_clock::time_point time,
                                 std::string_view message) const;

    static std::string_view tagForFlag(int flag);

    // The date pattern (see kDateFormat).
    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string pattern) { dateFormat_ = std::move(pattern); }
    // A time stamp in local time, in the date pattern.
    std::string stringFromDate(std::chrono::system_clock::time_point time) const;

    // spdlog::formatter
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    std::string dateFormat_;
};
