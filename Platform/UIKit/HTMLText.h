#pragma once
// What a person reads of an HTML page, as the web view shows it: the title (the
// first <title> element) and the text (the body's words). Both have their character
// references decoded (&amp; &lt; &#233; &#xE9; and the common named ones; an unknown
// one stays as written) and their white space collapsed to single spaces, trimmed.
// The text leaves out tags, comments and what is never shown (<head>, <title>,
// <script>, <style>, <template>); block elements separate words, inline ones do not.
// Not a full parser: enough for the simple pages the app opens, and safe on any input.

#include <string>
#include <string_view>

namespace UIKit::HTMLText {

std::string title(std::string_view html);
std::string visibleText(std::string_view html);
// Decodes character references; "&nbsp;" becomes U+00A0.
std::string decodeEntities(std::string_view text);
// Runs of space, tab, CR, LF and FF become one space; leading and trailing ones go.
std::string collapseWhitespace(std::string_view text);

}  // namespace UIKit::HTMLText
