/*
 * localized asks the main bundle for a key; withArgument scans a text once, copying it and filling
 * at most one placeholder.
 */
#include "Zenvarin/QVAppText.h"

#include <array>
#include <string_view>

#include "Platform/Foundation/Bundle.h"

namespace QVAppText {

std::string localized(const std::string& key) {
    auto bundle = Foundation::Bundle::mainBundle();
    if (!bundle) return key;
    return bundle->localizedStringForKey(key);
}

std::string withArgument(const std::string& text, const std::string& argument) {
    static constexpr std::array<std::string_view, 5> kPlaceholders{"%lld", "%ld", "%d", "%@", "%s"};
    std::string out;
    out.reserve(text.size() + argument.size());
    bool substituted = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = std::string_view(text).substr(i);
        // Checked before the placeholders, so "%%d" with "3" gives "%d", not "%3".
        if (rest.starts_with("%%")) {
            out += '%';
            i += 2;
            continue;
        }
        bool matched = false;
        // Only the first placeholder is filled: "%@ and %@" with "x" gives "x and %@".
        if (!substituted) {
            for (auto placeholder : kPlaceholders) {
                if (rest.starts_with(placeholder)) {
                    out += argument;
                    i += placeholder.size();
                    substituted = matched = true;
                    break;
                }
            }
        }
        // A '%' that starts no known placeholder, or any placeholder after the first, is copied
        // unchanged.
        if (!matched) out += text[i++];
    }
    return out;
}

}  // namespace QVAppText
