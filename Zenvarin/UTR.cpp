/*
 * Builds and sends the four usage reports. Each public method picks a Report record, which holds a
 * log tag and function pointers for the address and the unnamed-server test. It builds that
 * report's form fields from a UTRTrackInfo and passes both through addressOf and then judge. The
 * install report posts synchronously and returns judge's verdict. The other three post through the
 * shared HTTP client's asynchronous call and judge the reply in its callback, so their outcome
 * reaches only the log.
 */
#include "Zenvarin/UTR.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "Platform/Foundation/Log.h"
#include "Platform/Services/HTTPClient.h"
#include "Zenvarin/ZRUrlHelper.h"

namespace {

using Services::FormFields;
using Services::HTTPClient;
using Services::HTTPResponse;

// Form fields.
constexpr const char* kProductIdField = "product_id";
constexpr const char* kDeviceUuidField = "device_uuid";
constexpr const char* kEmailField = "email";
constexpr const char* kUserIdField = "user_id";
constexpr const char* kUserTrackIdField = "user_track_id";
constexpr const char* kLanguageField = "language";
constexpr const char* kDeviceModelField = "device_model";
constexpr const char* kOsVersionField = "os_version";
constexpr const char* kAppVersionField = "app_version";
constexpr const char* kPriorAppVersionField = "prior_app_version";
constexpr const char* kProductCodeField = "product_code";
constexpr const char* kLockedAppsField = "locked_apps";

// Sent as the product_code field of the locked-apps reports only; the install and upgrade reports
// carry product_id from the track info instead.
constexpr const char* kProductCode = "Zenvarin";
constexpr const char* kLockedAppsSeparator = ",";
// The reply's error code, in a JSON object.
constexpr const char* kErrorCodeKey = "error_code";

// One kind of report: the tag its log lines start with, where it goes, and whether
// that server is left unnamed.
struct Report {
    // Prefix of every log line judge writes for this report, so the four reports can be told apart
    // in the log.
    const char* tag;
    // Called anew for each send; it gives nothing when the current mode has no usable base
    // address.
    std::optional<std::string> (*url)();
    // Consulted only when url gives nothing, to tell an unnamed server (no log here) from a
    // failure (logged through judge).
    bool (*serverUnnamed)();
};

// Install and upgrade go to the user server, so both test userServerUnnamed; the two locked-apps
// reports go to the product server and test productServerUnnamed.
constexpr Report kInstallReport{"TFI", &ZRUrlHelper::UTRInstallUrl, &ZRUrlHelper::userServerUnnamed};
constexpr Report kUpgradeReport{"TU", &ZRUrlHelper::UTRUpgradeUrl, &ZRUrlHelper::userServerUnnamed};
constexpr Report kAddLockedAppsReport{"TALA", &ZRUrlHelper::UTRAddLockedAppsUrl, &ZRUrlHelper::productServerUnnamed};
constexpr Report kRemoveLockedAppsReport{"TRLA", &ZRUrlHelper::UTRRemoveLockedAppsUrl,
                                         &ZRUrlHelper::productServerUnnamed};

// Seven fields: the upgrade set without user_id and prior_app_version.
FormFields installFields(const UTRTrackInfo& info) {
    return {
        {kProductIdField, info.productId()},     {kDeviceUuidField, info.deviceId()},
        {kEmailField, info.email()},             {kLanguageField, info.language()},
        {kDeviceModelField, info.deviceModel()}, {kOsVersionField, info.osVersion()},
        {kAppVersionField, info.appVersion()},
    };
}

// Nine fields: the install set plus user_id and prior_app_version.
FormFields upgradeFields(const UTRTrackInfo& info) {
    return {
        {kProductIdField, info.productId()},
        {kDeviceUuidField, info.deviceId()},
        {kEmailField, info.email()},
        {kUserIdField, info.userId()},
        {kLanguageField, info.language()},
        {kDeviceModelField, info.deviceModel()},
        {kOsVersionField, info.osVersion()},
        {kAppVersionField, info.appVersion()},
        {kPriorAppVersionField, info.priorAppVersion()},
    };
}

// Names the product by the fixed product_code and the user by user_track_id, where the other two
// reports use product_id and user_id; lockedApps is the already joined list.
FormFields lockedAppsFields(const std::string& lockedApps, const UTRTrackInfo& info) {
    return {
        {kProductCodeField, kProductCode},
        {kUserTrackIdField, info.userTrackId()},
        {kDeviceUuidField, info.deviceId()},
        {kLockedAppsField, lockedApps},
        {kEmailField, info.email()},
        {kLanguageField, info.language()},
        {kDeviceModelField, info.deviceModel()},
        {kOsVersionField, info.osVersion()},
        {kAppVersionField, info.appVersion()},
    };
}

// Joins with commas and no escaping: {"a.b", "c.d"} gives "a.b,c.d", one element gives itself, an
// empty vector gives an empty text, and {"", ""} gives "," because an empty element still adds its
// separator.
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += kLockedAppsSeparator;
        joined += parts[i];
    }
    return joined;
}

// The integer under "error_code" of a reply object: 0 when missing or of another
// type; a fractional number is truncated, a text is read as a decimal number up to
// its first non-digit.
long errorCode(const nlohmann::json& reply) {
    const auto entry = reply.find(kErrorCodeKey);
    if (entry == reply.end()) return 0;
    // Tested before the signed case because an unsigned JSON number may exceed int64; values above
    // LONG_MAX are clamped, so 2^64-1 becomes LONG_MAX.
    if (entry->is_number_unsigned()) {
        const auto value = entry->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
    }
    // A negative code such as -3 is returned unchanged.
    if (entry->is_number_integer()) return static_cast<long>(entry->get<std::int64_t>());
    if (entry->is_number_float()) {
        const double value = entry->get<double>();
        // The negated test also rejects NaN, since every comparison with NaN is false, and keeps
        // out-of-range values from being converted; 42.9 gives 42 and -1.5 gives -1.
        if (!(value > static_cast<double>(LONG_MIN) && value < static_cast<double>(LONG_MAX))) return 0;
        return static_cast<long>(value);
    }
    // strtol skips leading spaces and stops at the first non-digit: "17abc" gives 17, "abc" gives
    // 0.
    if (entry->is_string()) return std::strtol(entry->get_ref<const std::string&>().c_str(), nullptr, 10);
    return 0;
}

// Logs the outcome of a report; true when the server acknowledged it.
bool judge(const Report& report, const HTTPResponse& response) {
    // Only exactly 200 counts as acknowledged; any other status, including other 2xx codes, is a
    // failure even with a readable body.
    if (response.statusCode == 200) {
        ZLOG_INFO("{} succeeded", report.tag);
        return true;
    }
    // The error code is logged only when the body parsed as a JSON object; any other body gives
    // the generic failure line.
    if (response.isJSONObject()) {
        ZLOG_ERROR("{} failed, errorCode={}", report.tag, errorCode(*response.json));
    } else {
        ZLOG_ERROR("{} failed with unknown error", report.tag);
    }
    return false;
}

// The report's address, or nothing: then the report counts as failed without a reply,
// unless its server is left unnamed (the shipped state: reports are not sent, which
// the address helper has said once).
std::optional<std::string> addressOf(const Report& report) {
    std::optional<std::string> url = report.url();
    // The empty response lets judge log the missing address under the report's tag; its verdict is
    // discarded, since the caller only checks the optional.
    if (!url && !report.serverUnnamed()) judge(report, HTTPResponse{});
    return url;
}

// Returns before the reply; the callback captures a copy of the Report, whose members point only
// at string literals and free functions, so it stays valid however late the reply comes.
void sendAsync(const Report& report, FormFields fields) {
    const std::optional<std::string> url = addressOf(report);
    if (!url) return;
    HTTPClient::sharedClient()->postFormAsync(*url, fields,
                                              [report](const HTTPResponse& response) { judge(report, response); });
}

void sendLockedAppsAsync(const Report& report, const std::vector<std::string>& bundleIds,
                         const UTRTrackInfo& info) {
    // An empty vector, or one holding a single empty identifier, joins to an empty text and is
    // refused here, while {"", ""} joins to "," and is sent.
    const std::string lockedApps = join(bundleIds);
    if (lockedApps.empty()) {
        ZLOG_ERROR("{} failed, no app bundles.", report.tag);
        return;
    }
    sendAsync(report, lockedAppsFields(lockedApps, info));
}

}  // namespace

// The constructor is private, so new is called directly instead of make_shared; all callers share
// this one instance.
std::shared_ptr<UTR> UTR::sharedInstance() {
    // A function-local static is created once, under the compiler's own lock.
    static const std::shared_ptr<UTR> instance(new UTR());
    return instance;
}

bool UTR::trackFreshInstall(const UTRTrackInfo& trackInfo) {
    // A missing address returns false without any request, whether the server is unnamed or its
    // entry was refused; the caller cannot tell the two apart.
    const std::optional<std::string> url = addressOf(kInstallReport);
    if (!url) return false;
    // postForm holds the calling thread until the reply arrives; the result is judge's verdict.
    return judge(kInstallReport, HTTPClient::sharedClient()->postForm(*url, installFields(trackInfo)));
}

// Unlike the install report, the caller gets no verdict; the reply reaches only the log.
void UTR::trackUpgradeAsync(const UTRTrackInfo& trackInfo) { sendAsync(kUpgradeReport, upgradeFields(trackInfo)); }

// Adding and removing differ only in their Report, so only the log tag and the path change.
void UTR::trackAddLockedAppsAsyncWithTrackInfo(const std::vector<std::string>& bundleIds,
                                               const UTRTrackInfo& trackInfo) {
    sendLockedAppsAsync(kAddLockedAppsReport, bundleIds, trackInfo);
}

void UTR::trackRemoveLockedAppsAsyncWithTrackInfo(const std::vector<std::string>& bundleIds,
                                                  const UTRTrackInfo& trackInfo) {
    sendLockedAppsAsync(kRemoveLockedAppsReport, bundleIds, trackInfo);
}
