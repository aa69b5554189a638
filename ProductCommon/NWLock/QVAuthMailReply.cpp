// How the recovery mail service's reply is read: bounded before it is parsed, so
// that whatever answers in the service's place cannot take the process down.
#include "ProductCommon/NWLock/QVAuthMailSender.h"

#include <utility>

#include "Platform/Foundation/Log.h"

namespace {

// Message formats for the log; every failure path also ends with kLogSenderFailed, which failed()
// writes.
constexpr const char* kLogBadResponseCode = "Send mail failed with response code: {}";
constexpr const char* kLogUnknownError = "Send mail failed with unknown error!";
constexpr const char* kLogServiceMessage = "Send mail failed with message: {}";
constexpr const char* kLogReplyTooLarge = "Send mail failed: the reply of {} bytes is over the limit of {}";
constexpr const char* kLogReplyTooDeep = "Send mail failed: the reply nests deeper than {} levels";
constexpr const char* kLogMessageNotString = "Send mail failed: the reply's Message is not a string";
constexpr const char* kLogSenderFailed = "OrvixMailSender failed to send mail";

constexpr const char* kOutcomeSent = "sent";
constexpr const char* kOutcomeNotConfigured = "no mail service address";
constexpr const char* kOutcomeBadResponseCode = "bad response code";
constexpr const char* kOutcomeNotJSONObject = "no JSON object";
constexpr const char* kOutcomeServiceRefused = "refused by the service";

// Logs the closing failure line and builds a Result; the message stays empty unless the service's
// own text is passed in.
QVAuthMailSender::Result failed(QVAuthMailSender::Outcome outcome, long statusCode, std::string message = {}) {
    ZLOG_ERROR(kLogSenderFailed);
    return {outcome, statusCode, std::move(message)};
}

// Whether the arrays and objects of a JSON text nest at most `limit` deep, counted
// without parsing (brackets inside strings do not count), so that a hostile reply
// never reaches a recursive reader.
bool nestsWithin(std::string_view text, int limit) {
    // Brackets outside strings are counted: {"a":[[1]]} reaches depth 3 and passes a limit of 16,
    // while 17 opening brackets in a row fail at the 17th.
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escaped character, such as the quote in \", never ends the string, so brackets
            // after it still count as string content.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

const char* QVAuthMailSender::describe(Outcome outcome) {
    switch (outcome) {
    case Outcome::Sent: return kOutcomeSent;
    case Outcome::NotConfigured: return kOutcomeNotConfigured;
    case Outcome::BadResponseCode: return kOutcomeBadResponseCode;
    case Outcome::NotJSONObject: return kOutcomeNotJSONObject;
    case Outcome::ServiceRefused: return kOutcomeServiceRefused;
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return kOutcomeNotConfigured;
}

QVAuthMailSender::Result QVAuthMailSender::readReply(long statusCode, std::string_view body) {
    // Any status other than 200, including 0 for no reply, fails before the body is looked at.
    if (statusCode != kStatusOK) {
        ZLOG_ERROR(kLogBadResponseCode, statusCode);
        return failed(Outcome::BadResponseCode, statusCode);
    }
    // Shared by the size, depth and parse failures so that all of them log the unknown-error line
    // and report NotJSONObject.
    auto notJSONObject = [statusCode] {
        ZLOG_ERROR(kLogUnknownError);
        return failed(Outcome::NotJSONObject, statusCode);
    };
    // Size is checked first, so the depth scan and the parser never walk more than kMaxReplyBytes.
    if (body.size() > kMaxReplyBytes) {
        ZLOG_ERROR(kLogReplyTooLarge, body.size(), kMaxReplyBytes);
        return notJSONObject();
    }
    if (!nestsWithin(body, kMaxReplyDepth)) {
        ZLOG_ERROR(kLogReplyTooDeep, kMaxReplyDepth);
        return notJSONObject();
    }
    // With exceptions off, malformed text yields a discarded value instead of throwing; that value
    // is not an object, so it is refused below.
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) return notJSONObject();
    const auto status = reply.find(kReplyStatusKey);
    // The match is exact and case-sensitive: "success", or a Status that is not a string, falls
    // through to the refusal path.
    if (status != reply.end() && status->is_string() && status->get<std::string>() == kReplyStatusSuccess) {
        return {Outcome::Sent, statusCode, {}};
    }
    std::string message;
    // A missing Message leaves the message empty without the extra log line; only a Message that
    // is present but not a string is logged.
    if (const auto entry = reply.find(kReplyMessageKey); entry != reply.end()) {
        if (entry->is_string()) {
            message = entry->get<std::string>();
        } else {
            ZLOG_ERROR(kLogMessageNotString);
        }
    }
    ZLOG_ERROR(kLogServiceMessage, message);
    return failed(Outcome::ServiceRefused, statusCode, std::move(message));
}
