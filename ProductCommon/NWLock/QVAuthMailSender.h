#pragma once
// The recovery mail request: asks the maker's mail service to mail a recovery code to
// the user's recovery address.
//
// The request is a form-encoded POST to QVMailService::mailServiceEndpoint() (https;
// plain http only when the configuration explicitly allows it for a local server),
// through the process's Services::HTTPClient, with these fields:
//
//   "Subject"          the "NWLock" text of "MAIL_TITLE_RETRIEVE_PASSCODE"
//   "ToAddress"        the recovery address
//   "MailBody"         the "NWLock" text of "MAIL_BODY_RETRIEVE_PASSCODE", its "%@" filled with the code
//   "InternalAppName"  "Zenvarin"
//   "VersionName"      "" (always empty)
//   "PreferLanguage"   the user's first preferred language ("" when there is none)
//   "AuthCode"         the code
//   "Action"           "ForgotPassword"
//
// Both recovery screens (passcode and pattern) send the same form and texts.
//
// The reply counts as a sent mail only with status 200 and a JSON object whose
// "Status" is "Success". Everything else is a failure, logged at error level and
// followed by "OrvixMailSender failed to send mail":
//   - any other status, including no reply at all (status 0: no server, time-out,
//     refused certificate): "Send mail failed with response code: <status>";
//   - status 200 without a JSON object: "Send mail failed with unknown error!";
//   - a JSON object whose "Status" is anything else: "Send mail failed with message:
//     <the reply's "Message">".
// No configured service address is a failure too (nothing is sent).
//
// The reply is outside input and is read by readReply alone: a reply of more than
// kMaxReplyBytes, or one whose arrays and objects nest deeper than kMaxReplyDepth, is
// refused before it is parsed (logged, then the unknown-error line), and "Message" is
// taken only as a string: any other type gives an empty message and the line "Send
// mail failed: the reply's Message is not a string".
//
// The code is never logged: the HTTP client logs a request by its address only, and
// nothing here writes the form.
//
// The form's texts come from NWLockUtil, whose bundle cache belongs to the main
// thread: build the form there (authMailForm) and send it from a background queue
// (sendAuthMailForm), or let sendAuthMailAsync do both.

#include <functional>
#include <cstddef>
#include <string>
#include <string_view>

#include "Platform/Services/HTTPClient.h"

class QVAuthMailSender {
public:
    static constexpr const char* kFieldSubject = "Subject";
    static constexpr const char* kFieldToAddress = "ToAddress";
    static constexpr const char* kFieldMailBody = "MailBody";
    static constexpr const char* kFieldInternalAppName = "InternalAppName";
    static constexpr const char* kFieldVersionName = "VersionName";
    static constexpr const char* kFieldPreferLanguage = "PreferLanguage";
    static constexpr const char* kFieldAuthCode = "AuthCode";
    static constexpr const char* kFieldAction = "Action";

    static constexpr const char* kInternalAppName = "Zenvarin";
    static constexpr const char* kVersionName = "";
    static constexpr const char* kActionForgotPassword = "ForgotPassword";

    static constexpr const char* kTextKeyMailTitle = "MAIL_TITLE_RETRIEVE_PASSCODE";
    static constexpr const char* kTextKeyMailBody = "MAIL_BODY_RETRIEVE_PASSCODE";

    static constexpr const char* kReplyStatusKey = "Status";
    static constexpr const char* kReplyMessageKey = "Message";
    static constexpr const char* kReplyStatusSuccess = "Success";
    static constexpr long kStatusOK = 200;
    // What a reply may be: the service answers with a few short fields.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
    static constexpr int kMaxReplyDepth = 16;

    enum class Outcome {
        Sent,               // 200 and "Status" "Success"
        NotConfigured,      // no usable mail service address; nothing was sent
        BadResponseCode,    // no reply, or a status other than 200
        NotJSONObject,      // 200, but the reply is no JSON object
        ServiceRefused,     // 200 with a JSON object whose "Status" is not "Success"
    };

    struct Result {
        Outcome outcome = Outcome::NotConfigured;
        long statusCode = 0;     // 0 when no reply arrived
        std::string message;     // the reply's "Message" when the service refused
        bool sent() const { return outcome == Outcome::Sent; }
    };

    using Completion = std::function<void(const Result&)>;

    // The request's form for `address` and `code`. Main thread (texts).
    static Services::FormFields authMailForm(const std::string& address, const std::string& code);

    // Sends a form made by authMailForm and reads the reply. Blocks until the service
    // answers or the HTTP client gives up; call it from a background queue.
    static Result sendAuthMailForm(const Services::FormFields& form);

    // What a reply of status `statusCode` with the body `body` means (the rules above,
    // logged as described). Any bytes at all are safe to hand it.
    static Result readReply(long statusCode, std::string_view body);

    // The whole request for `address` and `code`: true when the service confirmed the
    // mail. Blocks; builds the form on the calling thread.
    static bool sendAuthMailToWithAuthNumber(const std::string& address, const std::string& code);

    // Builds the form on the calling (main) thread, sends it from the global queue of
    // default priority, and calls `completion` (may be empty) on the main queue.
    static void sendAuthMailAsync(const std::string& address, const std::string& code, Completion completion);

    // A short English name of an outcome, for log lines and test messages.
    static const char* describe(Outcome outcome);
};
