/*
 * Turns HTML into plain strings in two stages: a scan that drops markup and collects raw text,
 * then decodeEntities and collapseWhitespace over the result. title and visibleText search a
 * lower-cased copy of the page for tag and closing-tag names while slicing text from the original.
 * This works because lowering maps each byte to one byte, so every index means the same place in
 * both strings. readTag and findClosing are the shared scanners, and referenceValue and appendUTF8
 * turn a reference into UTF-8 bytes. Because decoding comes after stripping, an escaped
 * "&lt;b&gt;" survives as the text "<b>" instead of being read as a tag.
 */
#include "Platform/UIKit/HTMLText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace UIKit::HTMLText {
namespace {

// The longest name between '&' and ';' that decodeEntities will look up; longer runs are copied as
// written without a lookup.
constexpr std::size_t kLongestEntity = 32;

// referenceValue scans this table linearly and compares names case-sensitively, so "&AMP;" is not
// decoded.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 28> kNamedEntities{{
    {"amp", '&'},       {"lt", '<'},         {"gt", '>'},         {"quot", '"'},
    {"apos", '\''},     {"nbsp", 0xA0},      {"copy", 0xA9},      {"reg", 0xAE},
    {"trade", 0x2122},  {"hellip", 0x2026},  {"mdash", 0x2014},   {"ndash", 0x2013},
    {"laquo", 0xAB},    {"raquo", 0xBB},     {"middot", 0xB7},    {"bull", 0x2022},
    {"eacute", 0xE9},   {"egrave", 0xE8},    {"aacute", 0xE1},    {"agrave", 0xE0},
    {"auml", 0xE4},     {"ouml", 0xF6},      {"uuml", 0xFC},      {"ccedil", 0xE7},
    {"euro", 0x20AC},   {"pound", 0xA3},     {"yen", 0xA5},       {"deg", 0xB0},
}};

// Elements whose content is never shown as the page's text.
constexpr std::array<std::string_view, 5> kHiddenElements{"head", "title", "script", "style", "template"};
// Elements that do not break words.
constexpr std::array<std::string_view, 16> kInlineElements{"a",    "abbr", "b",     "bdi",   "code", "em",
                                                           "font", "i",    "kbd",   "mark",  "s",    "small",
                                                           "span", "strong", "sub", "sup"};

// The HTML white-space set: vertical tab is not in it, and neither are non-ASCII spaces, so a
// decoded &nbsp; survives collapseWhitespace.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Values that are zero, above U+10FFFF or surrogates become U+FFFD. For example, 233 takes the
// two-byte branch: 0xC0 | 3 gives 0xC3, then 0x80 | 41 gives 0xA9.
void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of a reference's name ("amp", "#233", "#xE9"), or 0 when unknown.
std::uint32_t referenceValue(std::string_view name) {
    // The numeric form needs at least one character after '#', so a lone "#" falls through to the
    // named table and finds nothing. Any character that is not a digit of the base, such as a sign
    // or a space, makes the whole reference unknown.
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        std::uint32_t value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (hex && std::isxdigit(static_cast<unsigned char>(c))) {
                d = lower(c) - 'a' + 10;
            } else {
                return 0;
            }
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (value > 0x10FFFF) value = 0x110000;   // stays out of range, never wraps
        }
        // "&#0;" counts as known but is replaced, so the reference is consumed rather than left as
        // text.
        return value == 0 ? 0xFFFD : value;
    }
    for (const auto& [entity, cp] : kNamedEntities) {
        if (entity == name) return cp;
    }
    return 0;
}

// The tag starting at `html[at]` == '<': its lower-case name, whether it closes, and
// the index after its '>' (npos when it never ends). A quoted attribute may hold '>'.
struct Tag {
    std::string name;
    bool closing = false;
    std::size_t end = std::string_view::npos;
};

// Scanning stops at the first '>' outside quotes, so "<a title='x>y'>" ends after the second '>'.
// A quote that is never closed hides every later '>', which leaves end at npos.
Tag readTag(std::string_view html, std::size_t at) {
    Tag tag;
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-')) ++i;
    // The name is the run of letters, digits and '-' straight after '<' or '</'. Anything else
    // there, such as '!' or a space, leaves the name empty.
    tag.name = lowered(html.substr(nameStart, i - nameStart));
    char quote = 0;
    for (; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.end = i + 1;
            return tag;
        }
    }
    return tag;
}

// The index of the closing tag of `name` at or after `from` in the lower-cased page,
// or npos.
std::size_t findClosing(const std::string& lower, std::string_view name, std::size_t from) {
    // A match needs '>', white space or the end of the page after the name, so a search for
    // "</title" skips "</titles>". After each skipped candidate, the search resumes just past it.
    const std::string wanted = "</" + std::string(name);
    std::size_t at = from;
    while ((at = lower.find(wanted, at)) != std::string::npos) {
        const std::size_t after = at + wanted.size();
        if (after >= lower.size() || lower[after] == '>' || isSpace(lower[after])) return at;
        at = after;
    }
    return std::string::npos;
}

}  // namespace

// Decoded output is never rescanned, so "&amp;lt;" gives "&lt;". On a failed lookup only the '&'
// is copied and the scan resumes after it, so in "&&amp;" the first '&' stays and the reference
// after it is decoded.
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t semicolon = text.find(';', i + 1);
            // A ';' more than kLongestEntity characters away means no reference starts here.
            if (semicolon != std::string_view::npos && semicolon - i - 1 <= kLongestEntity) {
                if (const std::uint32_t cp = referenceValue(text.substr(i + 1, semicolon - i - 1))) {
                    appendUTF8(out, cp);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// For example, "  a \n b  " gives "a b". A space is emitted only before a following non-space, so
// trailing runs vanish, and pendingSpace stays false while out is empty, so leading runs vanish
// too.
std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

// Returns the first complete <title> tag's content; an unfinished "<title" is stepped over and
// does not end the search.
std::string title(std::string_view html) {
    const std::string lower = lowered(html);
    std::size_t at = 0;
    while ((at = lower.find("<title", at)) != std::string::npos) {
        const Tag tag = readTag(html, at);
        if (tag.name != "title" || tag.end == std::string_view::npos) {
            // Moves past "<title" so the next find goes on, for example past "<titlex>".
            at += 6;
            continue;
        }
        const std::size_t close = findClosing(lower, "title", tag.end);
        // Without a closing tag, the title runs to the end of the page.
        const std::size_t stop = close == std::string::npos ? html.size() : close;
        return collapseWhitespace(decodeEntities(html.substr(tag.end, stop - tag.end)));
    }
    return {};
}

// Walks the page piece by piece: a text run up to the next '<', a comment, or a tag. Each tag adds
// a space unless it is inline, and a hidden element is skipped whole up to its closing tag.
// Example: "a<b>b</b><p>c" collects "ab c".
std::string visibleText(std::string_view html) {
    const std::string lower = lowered(html);
    std::string raw;
    raw.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            const std::size_t next = html.find('<', i);
            const std::size_t stop = next == std::string_view::npos ? html.size() : next;
            raw.append(html.substr(i, stop - i));
            i = stop;
            continue;
        }
        // A comment without "-->" swallows the rest of the page.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const Tag tag = readTag(html, i);
        // A '<' followed by neither a name nor '/' is text, as in "a < b". The "<!" and "<?" forms
        // are still skipped as tags, and they add a space.
        if (tag.name.empty() && !tag.closing && html.substr(i, 2) != "<!" && html.substr(i, 2) != "<?") {
            raw += '<';   // a lone '<' is text
            ++i;
            continue;
        }
        if (tag.end == std::string_view::npos) break;   // an unfinished tag ends the text
        i = tag.end;
        // Only an opening tag of a hidden element skips content; a stray "</script>" acts as an
        // ordinary block tag. Nesting is not counted, so the first matching closing tag ends the
        // skip.
        if (!tag.closing && contains(kHiddenElements, tag.name)) {
            const std::size_t close = findClosing(lower, tag.name, i);
            // A hidden element with no closing tag drops everything after it.
            if (close == std::string::npos) break;
            const Tag closing = readTag(html, close);
            i = closing.end == std::string_view::npos ? html.size() : closing.end;
            raw += ' ';
            continue;
        }
        if (!contains(kInlineElements, tag.name)) raw += ' ';
    }
    return collapseWhitespace(decodeEntities(raw));
}

}  // namespace UIKit::HTMLText
