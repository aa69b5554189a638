#pragma once
// Whether bytes are UTF-8 text: what a property list can hold, what the device's
// command lines must be, what an app's screen shows.
//
//   isValidUTF8("Grüße")       -> true
//   isValidUTF8("\xc3\x28")    -> false  (a lead byte without its continuation)
//
// Valid: every character in its shortest form, none a UTF-16 surrogate (U+D800 to
// U+DFFF) or past U+10FFFF. A NUL byte is a valid character here; who refuses it
// says so itself.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

bool isValidUTF8(std::string_view text);

// The length in bytes (1 to 4) of the valid character that starts at `at`, or 0 when
// the byte there does not start one (a stray continuation byte, a lead byte cut short
// or followed by the wrong bytes, an overlong form, a surrogate, past U+10FFFF).
std::size_t validUTF8CharacterLength(std::string_view text, std::size_t at);

// Why a text read from a file cannot be shown or handed on as one short text, worded
// to follow its subject ("... is not UTF-8 text", "... is 2048 bytes long, more than
// 1024"); nothing when it is UTF-8 of at most `maxBytes` bytes.
std::optional<std::string> boundedTextFault(std::string_view text, std::size_t maxBytes);

}  // namespace Foundation
