#pragma once
// Texts shown one item to a line (the driver's `screen` and `apps`, log lines, error
// messages): a control character inside must not split the line or be taken for
// markup, so it is written as an escape.
//
//   printableText("a\nb")   ->  a\nb          (a backslash and an "n")
//   printableText("caf\xe9") -> caf\xe9       (a lone byte that is not UTF-8)
//   quotedText("say \"hi\"\t") ->  "say \"hi\"\t"
//
// Control characters are C0 (below 0x20), DEL, C1 (U+0080 to U+009F) and the line and
// paragraph separators U+2028 and U+2029. Each is written \n, \t or \r, else \xNN for
// each of its bytes. A byte that is not part of a valid UTF-8 character (which some
// terminals take for a C1 control) is written \xNN too, so what comes out is always
// UTF-8 text. Every other character is kept as it is.

#include <string>
#include <string_view>

namespace Foundation {

// Whether `text` holds a control character.
bool holdsControlCharacter(std::string_view text);
// `text` with every control character, and every byte that is not UTF-8, escaped.
std::string printableText(std::string_view text);
// `text` in double quotes: a quote or backslash inside with a backslash before it,
// every control character and every byte that is not UTF-8 escaped as printableText
// does.
std::string quotedText(std::string_view text);
// Appends `byte` as the escape these write for it: \xNN, in lower-case hex.
void appendByteEscape(std::string& out, unsigned char byte);

}  // namespace Foundation
