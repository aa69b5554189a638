/*
 * Implements NWUtil's device, text and image helpers on top of the platform layer, OpenSSL for
 * SHA-1 and ICU for UTF-8 decoding, character classes and the e-mail regex. Two pieces of
 * process-wide state are kept, each behind its own mutex. One is the parsed platform model
 * together with the string it came from. The other is the lower-cased list of URL schemes that
 * setInstalledURLSchemes supplies and canOpenURL reads. The e-mail pattern is compiled once, on
 * first use, and kept for the whole process.
 */
#include "ProductCommon/NWUtil.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include <openssl/evp.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

constexpr const char* kEmailPattern = "^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$";
constexpr std::string_view kFamilyPhone = "iPhone";
constexpr std::string_view kFamilyPad = "iPad";
// Schemes that canOpenURL accepts without consulting the installed list.
constexpr std::string_view kWebSchemes[] = {"http", "https"};
// Screens below this height (points) are the 3.5-inch ones.
constexpr double kFourInchScreenHeight = 568;

constexpr CoreGraphics::RGBA kThemeColor{72.0 / 255.0, 173.0 / 255.0, 236.0 / 255.0, 1.0};

// Guards gPlatformModel and platformModelSource together, so that a model is never paired with a
// string it was not parsed from.
constinit std::mutex gPlatformModelMutex;
constinit std::shared_ptr<NWPlatformModel> gPlatformModel;
// The platform string gPlatformModel was parsed from (a function-local static: ready
// whatever order the library's initialisers run in).
std::string& platformModelSource() {
    static std::string source;
    return source;
}

constinit std::mutex gURLSchemesMutex;
// Held lower-cased, as setInstalledURLSchemes stores them, so canOpenURL can compare its
// lower-cased scheme directly.
constinit std::vector<std::string> gInstalledURLSchemes;

// A non-negative decimal number made of digits only, nothing else.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus, so "-0" parses to 0 and is rejected only by the digit
    // check below; an overflow such as twenty nines sets ec and fails.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return value;
}

std::shared_ptr<NWPlatformModel> parsePlatform(std::string_view platform) {
    std::string_view family;
    // Neither family is a prefix of the other, so at most one matches.
    for (std::string_view candidate : {kFamilyPhone, kFamilyPad}) {
        if (platform.substr(0, candidate.size()) == candidate) family = candidate;
    }
    if (family.empty()) return nullptr;
    // For "iPhone7,1" the rest is "7,1", giving main 7 and minor 1; "iPhone7,1,2" fails because
    // "1,2" is not all digits, and "iPhone,1" fails on the empty main part.
    std::string_view rest = platform.substr(family.size());
    auto comma = rest.find(',');
    if (comma == std::string_view::npos) return nullptr;
    auto mainVersion = parseDecimal(rest.substr(0, comma));
    auto minorVersion = parseDecimal(rest.substr(comma + 1));
    if (!mainVersion || !minorVersion) return nullptr;
    return std::make_shared<NWPlatformModel>(std::string(family), *mainVersion, *minorVersion);
}

// Only A to Z change; other bytes, including UTF-8 sequences, pass through untouched.
void lowercaseASCII(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
}

// White space and line breaks: Unicode separators, the C0 controls tab to carriage
// return, and next line.
bool isWhitespaceOrNewline(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

const icu::RegexPattern* emailPattern() {
    static const icu::RegexPattern* pattern = [] {
        // A compile failure is logged once and cached as nullptr, so validateEmail then returns
        // false on every call without retrying.
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        icu::RegexPattern* compiled = icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(kEmailPattern), UREGEX_CASE_INSENSITIVE, parseError, status);
        if (U_FAILURE(status)) {
            ZLOG_ERROR("Cannot compile the e-mail pattern: {}", u_errorName(status));
            delete compiled;
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        return compiled;
    }();
    return pattern;
}

}  // namespace

std::string NWUtil::sha1WithString(std::string_view string) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(string.data(), string.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
        ZLOG_ERROR("SHA-1 digest failed");
        // A digest failure gives an empty string, which deviceId then returns as well.
        return {};
    }
    std::string hex;
    // Two hex digits per digest byte; the three-byte buffer holds both plus the terminating NUL,
    // so SHA-1's 20 bytes give 40 characters.
    hex.reserve(length * 2);
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

std::string NWUtil::advSha1WithString(std::string_view string) {
    std::string twice;
    twice.reserve(string.size() * 2);
    // For example, "ab" is hashed as "abab".
    twice.append(string).append(string);
    return sha1WithString(twice);
}

bool NWUtil::isStringEmpty(std::optional<std::string_view> string) {
    if (!string) return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(string->data());
    // U8_NEXT works on int32_t offsets, so the length is clamped; an empty string skips the loop
    // and counts as empty.
    int32_t length = static_cast<int32_t>(std::min<std::size_t>(string->size(), INT32_MAX));
    int32_t offset = 0;
    // Every code point must be white space or a line break; one other character anywhere makes the
    // string non-empty, which is the same as trimming both ends.
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) return false;  // ill-formed bytes count as text
    }
    return true;
}

bool NWUtil::validateEmail(std::string_view email) {
    const icu::RegexPattern* pattern = emailPattern();
    if (pattern == nullptr) return false;
    icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(email.data(), static_cast<int32_t>(email.size())));
    UErrorCode status = U_ZERO_ERROR;
    // The matcher is owned here and freed on return; the compiled pattern is shared and stays.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        ZLOG_ERROR("Cannot match the e-mail pattern: {}", u_errorName(status));
        return false;
    }
    // The whole input must match: "$" alone would also match before a final line break.
    bool matched = matcher->matches(status);
    if (U_FAILURE(status)) {
        ZLOG_ERROR("Cannot match the e-mail pattern: {}", u_errorName(status));
        return false;
    }
    return matched;
}

CoreGraphics::RGBA NWUtil::themeColor() { return kThemeColor; }

std::any NWUtil::safePerformSelector(const Foundation::Selector& selector,
                                     const std::shared_ptr<Foundation::Object>& instance) {
    if (!instance || !instance->respondsToSelector(selector)) return {};
    return instance->performSelector(selector);
}

std::any NWUtil::safePerformSelector(const Foundation::Selector& selector,
                                     const std::shared_ptr<Foundation::Object>& instance,
                                     std::any argument) {
    if (!instance || !instance->respondsToSelector(selector)) return {};
    return instance->performSelector(selector, {std::move(argument)});
}

NWUtil::ImagePtr NWUtil::darkenedAndBlurredImage(const ImagePtr& image) {
    return darkenedAndBlurredToImage(kDefaultDarkness, kDefaultBlurRadius, image);
}

NWUtil::ImagePtr NWUtil::darkenedImage(const ImagePtr& image) {
    return darkenedAndBlurredToImage(kDefaultDarkness, 0.0, image);
}

NWUtil::ImagePtr NWUtil::darkenedAndBlurredToImage(double darkness, double radius, const ImagePtr& image) {
    if (!image) {
        ZLOG_ERROR("No image to darken and blur");
        return nullptr;
    }
    return image->darkenedAndBlurred(darkness, radius);
}

std::string NWUtil::systemPlatform() { return Foundation::Device::current().platform; }

std::shared_ptr<NWPlatformModel> NWUtil::systemPlatormModel() {
    // The platform is read before the lock is taken, and a cached model is reused only while the
    // string matches the one it was parsed from.
    std::string platform = systemPlatform();
    std::lock_guard lock(gPlatformModelMutex);
    if (gPlatformModel && platformModelSource() == platform) return gPlatformModel;
    gPlatformModel = parsePlatform(platform);
    if (gPlatformModel) {
        platformModelSource() = platform;
    } else {
        platformModelSource().clear();
        ZLOG_WARN("Unknown platform {}", platform);
    }
    return gPlatformModel;
}

std::shared_ptr<NWPlatformModel> NWUtil::cachedPlatformModel() {
    std::lock_guard lock(gPlatformModelMutex);
    return gPlatformModel;
}

std::string NWUtil::preferedLanugage() {
    const auto& languages = Foundation::Device::current().preferredLanguages;
    if (languages.empty()) {
        ZLOG_WARN("The device has no preferred language");
        return {};
    }
    return languages.front();
}

std::optional<std::string> NWUtil::currentWiFiSSID() { return Foundation::Device::current().wifiSSID; }

std::optional<std::string> NWUtil::serialNumber() { return Foundation::Device::current().serialNumber; }

std::string NWUtil::deviceId() {
    auto serial = serialNumber();
    if (!serial) {
        ZLOG_WARN("The device's serial number cannot be read");
        return {};
    }
    return sha1WithString(*serial);
}

bool NWUtil::canOpenURL(std::string_view url) {
    auto colon = url.find(':');
    // The scheme is the text before the first colon; a URL with no colon, or with an empty scheme
    // as in ":x", cannot be opened.
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme(url.substr(0, colon));
    lowercaseASCII(scheme);
    for (std::string_view web : kWebSchemes) {
        if (scheme == web) return true;
    }
    std::lock_guard lock(gURLSchemesMutex);
    return std::find(gInstalledURLSchemes.begin(), gInstalledURLSchemes.end(), scheme) !=
           gInstalledURLSchemes.end();
}

void NWUtil::setInstalledURLSchemes(std::vector<std::string> schemes) {
    // Lower-cased before the lock is taken; the whole list is replaced, not merged.
    for (auto& scheme : schemes) {
        lowercaseASCII(scheme);
    }
    std::lock_guard lock(gURLSchemesMutex);
    gInstalledURLSchemes = std::move(schemes);
}

void NWUtil::followUsInTwitter() {
    // The app address is chosen only when "twitter" is among the installed schemes; otherwise the
    // web page opens.
    const char* url = canOpenURL(kTwitterAppURL) ? kTwitterAppURL : kTwitterWebURL;
    ZLOG_INFO("Open {}", url);
    UIKit::UIApplication::sharedApplication().openURL(url);
}

// The test is strictly less than: a 480-point screen gives true, a 568-point one false.
bool NWUtil::is3Point5InchScreen() { return Foundation::Device::current().screenHeight < kFourInchScreenHeight; }
