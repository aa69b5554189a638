/*
 * Turns the services' requests and replies into binary property list packets and back. Each
 * encoder fills a dictionary under the shared key constants and serializes it in binary form;
 * encodeSystemRequest also adds this process's exec token as raw bytes. Each decoder checks the
 * size limit first, then hands the bytes to parsePacket, which requires the binary prefix, a
 * successful parse and a dictionary. decodeRequest then dispatches on the "request" string to
 * checks for each kind. Every decode failure returns nullopt and fills `why`, so a caller can log
 * the reason and drop the packet.
 */
#include "Platform/SpringBoardServices/ServicesSocket.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"

namespace SpringBoardServices::detail {
namespace {

// The prefix every binary property list begins with; a packet without it is refused before the
// parser runs.
constexpr std::string_view kBinaryPlistMagic = "bplist";

// The property list a packet holds, or nullopt with `why` filled in.
std::optional<Foundation::Value> parsePacket(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    // The length test comes first so that memcmp never reads past a packet shorter than the
    // prefix.
    if (size < kBinaryPlistMagic.size() ||
        std::memcmp(bytes, kBinaryPlistMagic.data(), kBinaryPlistMagic.size()) != 0) {
        *why = "no binary property list";
        return std::nullopt;
    }
    std::string parseError;
    auto value = Foundation::PropertyList::parse(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                                 &parseError);
    if (!value) {
        *why = "no valid property list (" + parseError + ")";
        return std::nullopt;
    }
    // Only a dictionary is accepted, since every caller looks its keys up with find.
    if (!value->isDictionary()) {
        *why = fmt::format("not a dictionary but of type {}", value->typeName());
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string errnoText(int error) { return std::strerror(error); }

std::optional<Foundation::Data> encodeLaunchRequest(const LaunchRequest& request) {
    Foundation::Dictionary dict;
    dict.emplace(kRequestKey, Foundation::Value(kRequestLaunch));
    dict.emplace(kIdentifierKey, Foundation::Value(request.identifier));
    dict.emplace(kSuspendedKey, Foundation::Value(request.suspended));
    return Foundation::PropertyList::serialize(Foundation::Value(std::move(dict)),
                                               Foundation::PropertyList::Format::Binary);
}

std::optional<Foundation::Data> encodeSystemRequest(SystemRequestKind kind) {
    const auto& token = AppSupport::wire::currentExecToken();
    // The token's values are copied byte for byte, so the packet carries exactly sizeof(values)
    // bytes, the size decodeToken demands.
    Foundation::Data bytes(sizeof(token.values));
    std::memcpy(bytes.data(), token.values.data(), sizeof(token.values));
    Foundation::Dictionary dict;
    dict.emplace(kRequestKey,
                 Foundation::Value(kind == SystemRequestKind::Respring ? kRequestRespring : kRequestRebuildIconCache));
    dict.emplace(kTokenKey, Foundation::Value(std::move(bytes)));
    return Foundation::PropertyList::serialize(Foundation::Value(std::move(dict)),
                                               Foundation::PropertyList::Format::Binary);
}

const char* requestName(const Request& request) {
    // A Request with no system kind counts as a launch; decodeRequest sets exactly one of the two.
    if (!request.system) return kRequestLaunch;
    return *request.system == SystemRequestKind::Respring ? kRequestRespring : kRequestRebuildIconCache;
}

namespace {

std::optional<LaunchRequest> decodeLaunch(const Foundation::Value& value, std::string* why) {
    const Foundation::Value* identifier = value.find(kIdentifierKey);
    if (identifier == nullptr || !identifier->isString()) {
        *why = identifier == nullptr ? std::string("no identifier")
                                     : fmt::format("identifier is of type {}, not a string", identifier->typeName());
        return std::nullopt;
    }
    const std::string& text = *identifier->stringValue();
    // An identifier must be non-empty, at most kMaxIdentifierBytes (1024) long and free of NUL
    // bytes, the same test SBSLaunchApplicationWithIdentifier applies before sending.
    if (text.empty() || text.size() > kMaxIdentifierBytes || text.find('\0') != std::string::npos) {
        *why = fmt::format("invalid identifier of {} bytes", text.size());
        return std::nullopt;
    }
    const Foundation::Value* suspended = value.find(kSuspendedKey);
    if (suspended == nullptr || !suspended->isBool()) {
        *why = suspended == nullptr ? std::string("no suspended flag")
                                    : fmt::format("suspended flag is of type {}, not a boolean", suspended->typeName());
        return std::nullopt;
    }
    return LaunchRequest{text, *suspended->boolValue()};
}

std::optional<AppSupport::wire::ExecToken> decodeToken(const Foundation::Value& value, std::string* why) {
    const Foundation::Value* token = value.find(kTokenKey);
    // A "token" value that is not data gives null here and is reported as malformed, not as
    // missing.
    const Foundation::Data* bytes = token ? token->dataValue() : nullptr;
    AppSupport::wire::ExecToken result;
    // Only the exact size passes, so memcpy below copies neither more nor less than the token
    // holds.
    if (bytes == nullptr || bytes->size() != sizeof(result.values)) {
        *why = token == nullptr ? std::string("no sender token") : std::string("a malformed sender token");
        return std::nullopt;
    }
    std::memcpy(result.values.data(), bytes->data(), sizeof(result.values));
    return result;
}

}  // namespace

std::optional<Request> decodeRequest(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    // Size is checked before any parsing, so a 4097-byte packet is refused without being read.
    if (size > kMaxRequestBytes) {
        *why = fmt::format("{} bytes, more than {}", size, kMaxRequestBytes);
        return std::nullopt;
    }
    auto value = parsePacket(bytes, size, why);
    if (!value) return std::nullopt;
    const Foundation::Value* kind = value->find(kRequestKey);
    if (kind == nullptr || !kind->isString()) {
        *why = kind == nullptr ? std::string("no request kind")
                               : fmt::format("request kind is of type {}, not a string", kind->typeName());
        return std::nullopt;
    }
    const std::string& name = *kind->stringValue();
    Request request;
    if (name == kRequestLaunch) {
        request.launch = decodeLaunch(*value, why);
        if (!request.launch) return std::nullopt;
        // A launch request returns here with its token left default; only system requests read
        // one.
        return request;
    }
    if (name == kRequestRespring) {
        request.system = SystemRequestKind::Respring;
    } else if (name == kRequestRebuildIconCache) {
        request.system = SystemRequestKind::RebuildIconCache;
    } else {
        *why = fmt::format("unknown request kind {}", Foundation::quotedText(name));
        return std::nullopt;
    }
    // The token is read only after the kind is known, so an unknown kind is reported as such, not
    // as a missing token.
    auto token = decodeToken(*value, why);
    if (!token) return std::nullopt;
    request.token = *token;
    return request;
}

std::optional<Foundation::Data> encodeReply(int status) {
    Foundation::Dictionary dict;
    dict.emplace(kStatusKey, Foundation::Value(status));
    return Foundation::PropertyList::serialize(Foundation::Value(std::move(dict)),
                                               Foundation::PropertyList::Format::Binary);
}

std::optional<int> decodeReply(const std::uint8_t* bytes, std::size_t size, std::string* why) {
    // The reply limit (1024) is smaller than the request limit; a larger reply is refused
    // unparsed.
    if (size > kMaxReplyBytes) {
        *why = fmt::format("{} bytes, more than {}", size, kMaxReplyBytes);
        return std::nullopt;
    }
    auto value = parsePacket(bytes, size, why);
    if (!value) return std::nullopt;
    const Foundation::Value* status = value->find(kStatusKey);
    if (status == nullptr || !status->isInteger()) {
        *why = status == nullptr ? std::string("no status")
                                 : fmt::format("status is of type {}, not an integer", status->typeName());
        return std::nullopt;
    }
    std::int64_t number = *status->integerValue();
    // The status arrives as a 64-bit integer; a value outside int, such as 2147483648, is refused
    // rather than truncated by the cast below.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        *why = fmt::format("status {} is out of range", number);
        return std::nullopt;
    }
    return static_cast<int>(number);
}

}  // namespace SpringBoardServices::detail
