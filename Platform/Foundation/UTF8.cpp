#include "Platform/Foundation/UTF8.h"

#include <cstdint>

namespace Foundation {

std::size_t validUTF8CharacterLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t codePoint = 0, smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (length > text.size() - at) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not text.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

std::optional<std::string> boundedTextFault(std::string_view text, std::size_t maxBytes) {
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
