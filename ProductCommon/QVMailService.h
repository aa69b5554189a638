#pragma once
// Where the maker's mail service is reached. Its base address is the entry
// "MailServiceURL" of the settings app's Configuration.plist; requests go to the base
// address followed by kMailServicePath. The address must be https: a plain http one is
// taken only when the same file sets "AllowInsecureMailService" to true (for a local
// test server), so that a recovery code never travels in the clear by accident.

#include <optional>
#include <string>

namespace QVMailService {

constexpr const char* kMailServiceURLKey = "MailServiceURL";
constexpr const char* kAllowInsecureMailServiceKey = "AllowInsecureMailService";
constexpr const char* kMailServicePath = "/service/mailservice.php";

struct Endpoint {
    std::string url;                  // base address + kMailServicePath
    bool allowInsecureHTTP = false;   // set it on the HTTP request (true only for an allowed http address)
};

// The mail service's full address from the configuration; nothing (logged) when the
// entry is missing or empty, is not an http(s) address with a host, or is plain http
// without "AllowInsecureMailService". Trailing "/" of the base address are dropped.
std::optional<Endpoint> mailServiceEndpoint();

// The same for a given base address and permission (what the above applies).
std::optional<Endpoint> endpointForBaseURL(const std::string& baseURL, bool allowInsecure);

}  // namespace QVMailService
