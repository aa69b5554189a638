#include "ProductCommon/NWLock/QVAuthMailSender.h"

#include <utility>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "ProductCommon/NWLock/NWLockUtil.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVMailService.h"

namespace {

constexpr const char* kLogSending = "Sending the recovery mail request to {}";
constexpr const char* kLogNotConfigured = "Send mail failed: no mail service address";
constexpr const char* kLogBadResponseCode = "Send mail failed with response code: {}";
constexpr const char* kLogUnknownError = "Send mail failed with unknown error!";
constexpr const char* kLogServiceMessage = "Send mail failed with message: {}";
constexpr const char* kLogSenderFailed = "OrvixMailSender failed to send mail";

constexpr const char* kOutcomeSent = "sent";
constexpr const char* kOutcomeNotConfigured = "no mail service address";
constexpr const char* kOutcomeBadResponseCode = "bad response code";
constexpr const char* kOutcomeNotJSONObject = "no JSON object";
constexpr const char* kOutcomeServiceRefused = "refused by the service";

QVAuthMailSender::Result failed(QVAuthMailSender::Outcome outcome, long statusCode, std::string message = {}) {
    ZLOG_ERROR(kLogSenderFailed);
    return {outcome, statusCode, std::move(message)};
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
    return kOutcomeNotConfigured;
}

Services::FormFields QVAuthMailSender::authMailForm(const std::string& address, const std::string& code) {
    const std::string body = NWLockUtil::textWithStringValue(NWLockUtil::l(kTextKeyMailBody), code);
    return {
        {kFieldSubject, NWLockUtil::l(kTextKeyMailTitle)},
        {kFieldToAddress, address},
        {kFieldMailBody, body},
        {kFieldInternalAppName, kInternalAppName},
        {kFieldVersionName, kVersionName},
        {kFieldPreferLanguage, NWUtil::preferedLanugage()},
        {kFieldAuthCode, code},
        {kFieldAction, kActionForgotPassword},
    };
}

QVAuthMailSender::Result QVAuthMailSender::sendAuthMailForm(const Services::FormFields& form) {
    const auto endpoint = QVMailService::mailServiceEndpoint();
    if (!endpoint) {
        ZLOG_ERROR(kLogNotConfigured);
        return failed(Outcome::NotConfigured, 0);
    }
    auto request = Services::HTTPRequest::postForm(endpoint->url, form);
    request.allowInsecureHTTP = endpoint->allowInsecureHTTP;
    request.expectJSON = true;
    ZLOG_INFO(kLogSending, endpoint->url);
    const Services::HTTPResponse response = Services::HTTPClient::sharedClient()->send(request);

    if (response.statusCode != kStatusOK) {
        ZLOG_ERROR(kLogBadResponseCode, response.statusCode);
        return failed(Outcome::BadResponseCode, response.statusCode);
    }
    if (!response.isJSONObject()) {
        ZLOG_ERROR(kLogUnknownError);
        return failed(Outcome::NotJSONObject, response.statusCode);
    }
    const nlohmann::json& reply = *response.json;
    const auto status = reply.find(kReplyStatusKey);
    if (status != reply.end() && status->is_string() && status->get<std::string>() == kReplyStatusSuccess) {
        return {Outcome::Sent, response.statusCode, {}};
    }
    std::string message;
    const auto messageEntry = reply.find(kReplyMessageKey);
    if (messageEntry != reply.end()) {
        message = messageEntry->is_string() ? messageEntry->get<std::string>() : messageEntry->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    ZLOG_ERROR(kLogServiceMessage, message);
    return failed(Outcome::ServiceRefused, response.statusCode, std::move(message));
}

bool QVAuthMailSender::sendAuthMailToWithAuthNumber(const std::string& address, const std::string& code) {
    return sendAuthMailForm(authMailForm(address, code)).sent();
}

void QVAuthMailSender::sendAuthMailAsync(const std::string& address, const std::string& code,
                                         Completion completion) {
    Services::FormFields form = authMailForm(address, code);
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Default)
        .async([form = std::move(form), completion = std::move(completion)]() mutable {
            Result result = sendAuthMailForm(form);
            if (!completion) return;
            Foundation::DispatchQueue::main().async(
                [result = std::move(result), completion = std::move(completion)] { completion(result); });
        });
}
