#pragma once
// The two byte-level tests behind Foundation's UTF-8 check and its printable text, for
// code that may use the C library alone (the driver's front): inline, on raw bytes,
// with no C++ library. Everyone else uses UTF8.h and PrintableText.h.

#include <cstddef>
#include <cstdint>

namespace Foundation::UTF8Bytes {

// The length in bytes (1 to 4) of the valid UTF-8 character at the start of `s`, which
// holds `size` bytes, or 0 when none starts there: a stray continuation byte, a lead
// byte cut short or followed by the wrong bytes, an overlong form, a UTF-16 surrogate
// (U+D800 to U+DFFF), a value past U+10FFFF.
inline std::size_t characterLength(const unsigned char* s, std::size_t size) {
    if (size == 0) return 0;
    const unsigned char lead = s[0];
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
    if (length > size) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (s[k] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not text.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

// The length of the control character at the start of `s` (`size` bytes), or 0 when
// there is none: C0, DEL, C1 (U+0080 to U+009F) and the line and paragraph separators
// U+2028 and U+2029, any of which can split a line that shows it.
inline std::size_t controlCharacterLength(const unsigned char* s, std::size_t size) {
    if (size == 0) return 0;
    if (s[0] < 0x20 || s[0] == 0x7F) return 1;
    if (s[0] == 0xC2 && size >= 2 && s[1] >= 0x80 && s[1] <= 0x9F) return 2;
    if (s[0] == 0xE2 && size >= 3 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) return 3;
    return 0;
}

}  // namespace Foundation::UTF8Bytes
