/*
 * Checks UTF-8 text one character at a time with UTF8Bytes::characterLength, and turns that check
 * and a size limit into a worded fault.
 */
#include "Platform/Foundation/UTF8.h"

#include "Platform/Foundation/UTF8Bytes.h"

namespace Foundation {

std::size_t validUTF8CharacterLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    // Only the bytes left from `at` are passed, so a lead byte near the end counts as cut short
    // instead of being read past the text.
    return UTF8Bytes::characterLength(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
}

std::optional<std::string> boundedTextFault(std::string_view text, std::size_t maxBytes) {
    // Encoding is tested before size, so text that is both too long and not UTF-8 is reported as
    // not UTF-8.
    if (!isValidUTF8(text)) return std::string("is not UTF-8 text");
    if (text.size() > maxBytes) {
        return "is " + std::to_string(text.size()) + " bytes long, more than " + std::to_string(maxBytes);
    }
    return std::nullopt;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validUTF8CharacterLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace Foundation
