/*
 * Reads a script byte by byte straight from the stream's buffer, so a line of any length is
 * scanned to its end while only its first limit-plus-one bytes are kept. next() tracks the first
 * and last non-blank offsets as it goes, counts every physical line in number_, and loops past
 * blank and comment lines instead of returning them. words, restAfterWords and printable keep no
 * state and work on one line's text, sharing the same set of blanks.
 */
#include "Device/DeviceScript.h"

#include "Platform/Foundation/PrintableText.h"

namespace Device {
namespace {

constexpr char kCommentMark = '#';
// The six blanks both split words and are dropped around a line.
constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kShownNul = "\\0";

// Gives an empty view when the text is all blanks; otherwise the span from the first to the last
// non-blank, e.g. "  ab c " gives "ab c".
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<DeviceScript::Line> DeviceScript::next() {
    // Bytes come from the buffer one at a time, so at most keep bytes of a line are ever held;
    // with no buffer the script counts as ended.
    std::streambuf* input = in_.rdbuf();
    if (!input) return std::nullopt;
    // Of a line, at most the limit and a little more is kept: enough to tell that it
    // is too long and to show how it starts.
    const std::size_t keep = maxLineBytes_ + 1;
    for (;;) {
        std::string raw;
        // first and last are the offsets of the line's first and last non-blank byte; count is the
        // offset of the byte in hand.
        std::size_t first = std::string::npos, last = 0, count = 0;
        int c = input->sbumpc();
        // Only a read that yields nothing at all ends the script; a last line with no newline
        // after it is still returned.
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            return std::nullopt;
        }
        for (; c != std::char_traits<char>::eof() && c != '\n'; c = input->sbumpc(), ++count) {
            const char byte = static_cast<char>(c);
            if (kBlanks.find(byte) == std::string_view::npos) {
                if (first == std::string::npos) first = count;
                last = count;
            }
            // raw starts at the first non-blank byte, so raw[i] is the byte at offset first + i;
            // blanks inside and after the command are kept until the resize below.
            if (first != std::string::npos && raw.size() < keep) raw += byte;
        }
        // Blank and comment lines are counted too, so a line's number matches its place in the
        // file.
        ++number_;
        if (first == std::string::npos) continue;
        const std::size_t length = last - first + 1;
        // With limit 4 and the line "ab  ", raw is "ab  " (size 4) and length is 2, so raw is cut
        // to "ab"; for a line too long, raw is shorter than length and keeps its first keep bytes.
        if (raw.size() > length) raw.resize(length);  // the blanks after it
        if (raw.front() == kCommentMark) continue;
        Line line;
        line.text = std::move(raw);
        line.number = number_;
        line.length = length;
        // length counts every byte from the first to the last non-blank, kept or not, so with
        // limit 10 a 30-byte command reports length 30 while text holds 11 bytes.
        line.tooLong = length > maxLineBytes_;
        line.hasNul = line.text.find('\0') != std::string::npos;
        return line;
    }
}

std::vector<std::string> DeviceScript::words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t position = 0;
    for (;;) {
        const auto start = line.find_first_not_of(kBlanks, position);
        if (start == std::string_view::npos) break;
        const auto end = line.find_first_of(kBlanks, start);
        // end is npos for the last word, which then runs to the end of the line.
        out.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        position = end;
    }
    return out;
}

// Skips count words from the start; with fewer words than count, or nothing after the last counted
// word, the rest is empty. E.g. "set a  b c" with count 2 stops after "a" and gives "b c".
std::string DeviceScript::restAfterWords(std::string_view line, std::size_t count) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        position = line.find_first_not_of(kBlanks, position);
        if (position == std::string_view::npos) return {};
        position = line.find_first_of(kBlanks, position);
        if (position == std::string_view::npos) return {};
    }
    return std::string(trim(line.substr(position)));
}

// Splits the line at each NUL, shows every piece through printableText and puts \0 between the
// pieces, so a NUL cannot end the shown text early; "a", NUL, "b" gives a\0b.
std::string DeviceScript::printable(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t start = 0;;) {
        const std::size_t nul = line.find('\0', start);
        out += Foundation::printableText(line.substr(start, nul == std::string_view::npos ? nul : nul - start));
        if (nul == std::string_view::npos) return out;
        out += kShownNul;
        start = nul + 1;
    }
}

}  // namespace Device
