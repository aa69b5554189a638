/*
 * Builds the recovery mail form and sends it to the configured mail service, handing the raw reply
 * to readReply. authMailForm reads localized texts and so belongs on the main thread, while
 * sendAuthMailForm blocks on the HTTP client. sendAuthMailAsync chains the two: it builds the form
 * on the caller's thread, sends it on the global queue and calls the completion back on the main
 * queue. sendAuthMailToWithAuthNumber does both steps synchronously on the caller's thread.
 */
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
constexpr const char* kLogSenderFailed = "OrvixMailSender failed to send mail";

}  // namespace

Services::FormFields QVAuthMailSender::authMailForm(const std::string& address, const std::string& code) {
    // The body is the localized body text with the code filled in; the code also goes separately
    // into the AuthCode field.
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
        ZLOG_ERROR(kLogSenderFailed);
        // Without an endpoint nothing is sent, and status 0 marks that no reply exists.
        return {Outcome::NotConfigured, 0, {}};
    }
    auto request = Services::HTTPRequest::postForm(endpoint->url, form);
    request.allowInsecureHTTP = endpoint->allowInsecureHTTP;
    request.expectJSON = false;  // readReply bounds the reply before parsing it
    ZLOG_INFO(kLogSending, endpoint->url);
    const Services::HTTPResponse response = Services::HTTPClient::sharedClient()->send(request);
    return readReply(response.statusCode, response.body);
}

bool QVAuthMailSender::sendAuthMailToWithAuthNumber(const std::string& address, const std::string& code) {
    return sendAuthMailForm(authMailForm(address, code)).sent();
}

void QVAuthMailSender::sendAuthMailAsync(const std::string& address, const std::string& code,
                                         Completion completion) {
    // Built here, before the hop, because the texts must be read on the calling (main) thread.
    Services::FormFields form = authMailForm(address, code);
    Foundation::DispatchQueue::global(Foundation::QueuePriority::Default)
        .async([form = std::move(form), completion = std::move(completion)]() mutable {
            Result result = sendAuthMailForm(form);
            // An empty completion skips the main-queue hop; the outer lambda is mutable so that
            // completion can be moved into the inner one.
            if (!completion) return;
            Foundation::DispatchQueue::main().async(
                [result = std::move(result), completion = std::move(completion)] { completion(result); });
        });
}
