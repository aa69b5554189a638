#include "Platform/Foundation/PrintableText.h"

#include <cstddef>

#include "Platform/Foundation/UTF8.h"
#include "Platform/Foundation/UTF8Bytes.h"

namespace Foundation {
namespace {

// The length of the control character at `at`, or 0 when there is none.
std::size_t controlCharacterLength(std::string_view text, std::size_t at) {
    return UTF8Bytes::controlCharacterLength(reinterpret_cast<const unsigned char*>(text.data()) + at,
                                             text.size() - at);
}

void appendEscaped(std::string& out, std::string_view text, bool quoting) {
    for (std::size_t i = 0; i < text.size();) {
        // Escaped: a control character, or one byte that is not part of a UTF-8 character.
        const std::size_t character = validUTF8CharacterLength(text, i);
        const std::size_t length = character == 0 ? 1 : controlCharacterLength(text, i);
        if (length == 0) {
            // A whole character, kept: a multi-byte one is copied in one piece.
            if (quoting && (text[i] == '"' || text[i] == '\\')) out += '\\';
            out.append(text.substr(i, character));
            i += character;
            continue;
        }
        for (const std::size_t end = i + length; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\r') {
                out += "\\r";
            } else {
                appendByteEscape(out, c);
            }
        }
    }
}

}  // namespace

void appendByteEscape(std::string& out, unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool holdsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (controlCharacterLength(text, i) != 0) return true;
    }
    return false;
}

std::string printableText(std::string_view text) {
    if (!holdsControlCharacter(text) && isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text, /*quoting=*/false);
    return out;
}

std::string quotedText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    appendEscaped(out, text, /*quoting=*/true);
    out += '"';
    return out;
}

}  // namespace Foundation
