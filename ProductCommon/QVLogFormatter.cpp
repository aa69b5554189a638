/*
 * Builds each log line for spdlog: format() maps the message's level to a flag, and
 * formatLogMessage() joins the date, the tag and the message made printable, with the line end
 * appended after. The date comes from stringFromDate(), which walks the formatter's date pattern
 * itself in local time, so a pattern set by setDateFormat() changes every later line. clone()
 * carries that pattern over to the copy spdlog makes for each output.
 */
#include "QVLogFormatter.h"

#include <ctime>

#include <spdlog/details/log_msg.h>
#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/PrintableText.h"

namespace {

constexpr char kQuote = '\'';
constexpr int kMaxFractionDigits = 9;

// Left-pads with zeros to `width` digits; a longer number is kept whole, e.g. 2024 with width 2
// stays "2024" and 7 with width 2 gives "07".
void appendPadded(std::string& out, long value, std::size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

}  // namespace

QVLogFormatter::QVLogFormatter() : dateFormat_(kDateFormat) {}

std::string_view QVLogFormatter::tagForFlag(int flag) {
    switch (flag) {
        case Log::Info: return kInfoTag;
        case Log::Warning: return kWarningTag;
        case Log::Error: return kErrorTag;
        default: return kVerboseTag;
    }
}

std::string QVLogFormatter::stringFromDate(std::chrono::system_clock::time_point time) const {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    // The fraction of the second in nanoseconds; floor keeps it non-negative before the epoch,
    // e.g. -0.25 s gives second -1 and 750000000 ns.
    const long nanos = static_cast<long>(duration_cast<nanoseconds>(sinceEpoch - wholeSeconds).count());
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);

    std::string out;
    const std::string& pattern = dateFormat_;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        if (letter == kQuote) {  // quoted text, '' for a quote
            std::size_t end = pattern.find(kQuote, i + 1);
            // Two quotes in a row give one quote; a quote that is never closed copies the rest of
            // the pattern as text.
            if (end == i + 1) out += kQuote;
            else out.append(pattern, i + 1, (end == std::string::npos ? pattern.size() : end) - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        // A run of one letter is one field and its length is the digit count, e.g. "MM" in March
        // gives "03".
        std::size_t count = 1;
        while (i + count < pattern.size() && pattern[i + count] == letter) ++count;
        switch (letter) {
            case 'y':
                // "yy" keeps the last two digits of the year (2024 gives "24"); any other count
                // pads the full year.
                if (count == 2) appendPadded(out, (local.tm_year + 1900) % 100, 2);
                else appendPadded(out, local.tm_year + 1900, count);
                break;
            case 'M': appendPadded(out, local.tm_mon + 1, count); break;
            case 'd': appendPadded(out, local.tm_mday, count); break;
            case 'H': appendPadded(out, local.tm_hour, count); break;
            case 'm': appendPadded(out, local.tm_min, count); break;
            case 's': appendPadded(out, local.tm_sec, count); break;
            case 'S': {
                // The nanoseconds are cut to as many leading digits as letters: "SSS" gives scale
                // 1000000, so 123456789 ns prints "123"; letters past nine add zeros.
                const std::size_t digits = std::min<std::size_t>(count, kMaxFractionDigits);
                long scale = 1;
                for (std::size_t d = digits; d < kMaxFractionDigits; ++d) scale *= 10;
                appendPadded(out, nanos / scale, digits);
                out.append(count - digits, '0');
                break;
            }
            // Any other letter or sign, such as "/" or ":", is copied as many times as it repeats.
            default: out.append(count, letter); break;
        }
        i += count;
    }
    return out;
}

std::string QVLogFormatter::formatLogMessage(Log::Flag flag, std::chrono::system_clock::time_point time,
                                             std::string_view message) const {
    return fmt::format(kLineFormat, stringFromDate(time), tagForFlag(flag), Foundation::printableText(message));
}

void QVLogFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    const std::string line = formatLogMessage(Log::flagForLevel(msg.level), msg.time,
                                              std::string_view(msg.payload.data(), msg.payload.size()));
    // The line from formatLogMessage has no end of its own, so kLineEnd is appended here.
    dest.append(line.data(), line.data() + line.size());
    const std::string_view end = kLineEnd;
    dest.append(end.data(), end.data() + end.size());
}

std::unique_ptr<spdlog::formatter> QVLogFormatter::clone() const {
    auto copy = std::make_unique<QVLogFormatter>();
    // The copy gets this formatter's pattern, not kDateFormat, so a pattern set before cloning
    // reaches every output.
    copy->setDateFormat(dateFormat_);
    return copy;
}
