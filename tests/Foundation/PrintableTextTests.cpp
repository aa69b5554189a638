// Texts shown one to a line: control characters and bytes that are not UTF-8 are
// escaped, so what is printed is always UTF-8 text that adds no line of its own.

#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"

namespace {

using Foundation::printableText;
using Foundation::quotedText;

TEST(PrintableText, BytesThatAreNotUTF8AreEscapedOneByOneAndWholeCharactersKept) {
    struct Case {
        std::string text;
        const char* printable;
    };
    const Case cases[] = {
        {"Grüße 音乐 😀", "Grüße 音乐 😀"},               // two, three and four bytes: kept
        {"a\x85" "b", "a\\x85b"},                        // a lone continuation byte (NEL's second)
        {"\x9b" "31m", "\\x9b31m"},                      // a lone CSI byte
        {"caf\xe9", "caf\\xe9"},                         // Latin-1
        {"\xe2\x82", "\\xe2\\x82"},                      // a character cut short
        {"\xe2\x82" "A", "\\xe2\\x82A"},                  // ... and followed by a letter
        {"\xc0\x80", "\\xc0\\x80"},                      // overlong NUL
        {"\xe0\x80\x80", "\\xe0\\x80\\x80"},             // overlong, three bytes
        {"\xf0\x80\x80\x80", "\\xf0\\x80\\x80\\x80"},    // overlong, four bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},             // a UTF-16 surrogate: high, the first
        {"\xed\xaf\xbf", "\\xed\\xaf\\xbf"},             // ... the last high one
        {"\xed\xb0\x80", "\\xed\\xb0\\x80"},             // ... low, the first
        {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},             // ... the last low one
        {"\xed\x9f\xbf \xee\x80\x80", "\xed\x9f\xbf \xee\x80\x80"},  // U+D7FF and U+E000 beside them: kept
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},    // past U+10FFFF
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc2\x85", "\\xc2\\x85"},                      // NEL itself: a C1 control, as before
        {"\xc2\x80" "a" "\xc2\x9f", "\\xc2\\x80a\\xc2\\x9f"},   // the first and the last C1 control
        {"\xc2\xa0", "\xc2\xa0"},                        // U+00A0, just after them: kept
        {"\xf8\x90\x80\x80", "\\xf8\\x90\\x80\\x80"},    // F8 to FF start nothing, though their low
        {"\xfc\x80\x80\x80", "\\xfc\\x80\\x80\\x80"},    // bits would spell U+10000 and U+100000
        {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},  // the old five-byte form
        {"a\n\xe9\t", "a\\n\\xe9\\t"},                   // with control characters
    };
    for (const auto& c : cases) {
        const std::string got = printableText(c.text);
        EXPECT_EQ(got, c.printable);
        EXPECT_TRUE(Foundation::isValidUTF8(got)) << got;
        EXPECT_EQ(quotedText(c.text), std::string("\"") + c.printable + "\"");
    }
    EXPECT_EQ(quotedText("\"\xe9\\\""), "\"\\\"\\xe9\\\\\\\"\"");
}

}  // namespace
