#pragma once
// Reading a device script (`zenvarin-device boot [SCRIPT]`): one command a line;
// blank lines and lines starting with `#` are skipped, blanks around a command are
// dropped. A line is read whole, whatever it holds: a NUL byte in it is reported
// (Line::hasNul) so that the line can be refused as a whole, never cut short. A line
// longer than the reader's limit (DeviceControl::kMaxCommandBytes unless given) is
// reported too (Line::tooLong), with only its first bytes kept, so that a huge line
// costs no more memory than a command may take.
//
//   DeviceScript script(in);
//   while (auto line = script.next()) {
//       if (line->hasNul) ... refuse it
//       auto parts = DeviceScript::words(line->text);
//   }

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SpringBoard/DeviceControl.h"

namespace Device {

class DeviceScript {
public:
    explicit DeviceScript(std::istream& in, std::size_t maxLineBytes = DeviceControl::kMaxCommandBytes)
        : in_(in), maxLineBytes_(maxLineBytes) {}

    struct Line {
        std::string text;  // without the blanks around it; of a line too long, its start
        std::size_t number = 0;  // from 1
        bool hasNul = false;
        std::size_t length = 0;  // the bytes of the line without the blanks around it
        bool tooLong = false;    // longer than the limit: refuse it
    };
    // The next command line; nothing at the end of the script.
    std::optional<Line> next();

    // The words of a line, split at blanks.
    static std::vector<std::string> words(std::string_view line);
    // The rest of the line after its first `count` words, without the blanks around it.
    static std::string restAfterWords(std::string_view line, std::size_t count);
    // The line as it can be shown: a NUL byte written "\0", the rest as
    // Foundation::printableText writes it (a control character, a byte that is not part
    // of UTF-8 text "\xNN").
    static std::string printable(std::string_view line);

private:
    std::istream& in_;
    std::size_t maxLineBytes_;
    std::size_t number_ = 0;
};

}  // namespace Device
