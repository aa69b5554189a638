/*
 * Turns the configured base address into the mail service's endpoint. mailServiceEndpoint() reads
 * the address and the http permission from QVConfiguration and hands them to endpointForBaseURL(),
 * which checks the scheme without regard to case, strips trailing slashes, requires a host and
 * appends kMailServicePath. Every rejection is logged with the address and gives nullopt.
 */
#include "ProductCommon/QVMailService.h"

#include <algorithm>
#include <cctype>

#include "Platform/Foundation/Log.h"
#include "ProductCommon/QVConfiguration.h"

namespace QVMailService {
namespace {

constexpr char kHTTPSPrefix[] = "https://";
constexpr char kHTTPPrefix[] = "http://";

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::optional<Endpoint> endpointForBaseURL(const std::string& baseURL, bool allowInsecure) {
    std::size_t hostStart = 0;
    bool insecure = false;
    if (startsWithNoCase(baseURL, kHTTPSPrefix)) {
        hostStart = std::char_traits<char>::length(kHTTPSPrefix);
    } else if (startsWithNoCase(baseURL, kHTTPPrefix)) {
        hostStart = std::char_traits<char>::length(kHTTPPrefix);
        insecure = true;
    } else {
        ZLOG_ERROR("Mail service address \"{}\" is not an https address", baseURL);
        return std::nullopt;
    }
    std::string base = baseURL;
    while (base.size() > hostStart && base.back() == '/') base.pop_back();
    if (base.size() <= hostStart) {
        ZLOG_ERROR("Mail service address \"{}\" has no host", baseURL);
        return std::nullopt;
    }
    if (insecure && !allowInsecure) {
        ZLOG_ERROR("Mail service address \"{}\" is plain http and {} is not set", baseURL,
                   kAllowInsecureMailServiceKey);
        return std::nullopt;
    }
    return Endpoint{base + kMailServicePath, insecure};
}

std::optional<Endpoint> mailServiceEndpoint() {
    const auto base = QVConfiguration::stringValue(kMailServiceURLKey);
    if (!base || base->empty()) {
        ZLOG_ERROR("No mail service address configured ({})", kMailServiceURLKey);
        return std::nullopt;
    }
    // A missing permission entry counts as false.
    return endpointForBaseURL(*base, QVConfiguration::boolValue(kAllowInsecureMailServiceKey, false));
}

}  // namespace QVMailService
