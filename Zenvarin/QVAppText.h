#pragma once
// Texts of the app's default string table ("Localizable" of the main bundle), and the
// one safe way to put a value into such a text: a table text is never used as a
// format. Its first placeholder ("%@", "%s", "%d", "%ld", "%lld") is replaced by the
// argument as plain text; "%%" becomes "%"; anything else is copied as it is.

#include <string>

namespace QVAppText {

// The text for `key`; the key itself without a main bundle or an entry.
std::string localized(const std::string& key);

// `text` with its first placeholder replaced by `argument`.
std::string withArgument(const std::string& text, const std::string& argument);

}  // namespace QVAppText
