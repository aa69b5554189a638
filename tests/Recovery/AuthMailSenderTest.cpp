/*
 * Tests the mail sender on its own. It checks the exact form fields posted and how each reply maps
 * to an outcome, status code, message and log line. It checks the size and nesting limits applied
 * before a reply is parsed, and that plain http is refused unless allowed. It also checks that the
 * asynchronous send reports on the main queue. setLanguages feeds the PreferLanguage field through
 * the device facts, and sorted lets form fields be compared without regard to their order.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "ProductCommon/NWLock/QVAuthMailSender.h"
#include "Recovery/RecoveryTestSupport.h"
#include "Services/LocalHTTPServer.h"

namespace {

using namespace recoverytest;
using zvtest::LocalHTTPServer;
using zvtest::ScriptedReply;
using Outcome = QVAuthMailSender::Outcome;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kAddress = "jane.doe+lock@example.com";

class AuthMailSenderTest : public RecoveryTest {
protected:
    static void setLanguages(std::vector<std::string> languages) {
        // Replaces the current device facts with ones that carry only these preferred languages.
        Foundation::DeviceFacts facts;
        facts.preferredLanguages = std::move(languages);
        Foundation::Device::setCurrent(facts);
    }
    static Fields sorted(Fields fields) {
        // Sorting pairs keeps duplicates, so an extra or repeated field still fails the
        // comparison.
        std::sort(fields.begin(), fields.end());
        return fields;
    }
};

TEST_F(AuthMailSenderTest, TheServiceReceivesExactlyTheFormFields) {
    struct Case {
        std::vector<std::string> languages;
        std::string preferLanguage;
    };
    // PreferLanguage is the first preferred language, "fr-CA" from {"fr-CA", "en"}, and empty when
    // the list is empty.
    for (const auto& c : std::vector<Case>{{{"fr-CA", "en"}, "fr-CA"}, {{"en"}, "en"}, {{}, ""}}) {
        SCOPED_TRACE(c.preferLanguage);
        setLanguages(c.languages);
        LocalHTTPServer server(ScriptedReply::json(200, R"({"Status":"Success"})"));
        configureMailService(server.url());

        EXPECT_TRUE(QVAuthMailSender::sendAuthMailToWithAuthNumber(kAddress, "004217"));
        // Waits for the server to finish the exchange before the recorded request is read.
        server.waitUntilDone();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/service/mailservice.php");
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
        // Exactly eight fields are sent. The code appears twice: inside MailBody between the fixed
        // text pieces, and as AuthCode. VersionName is empty in this test setup.
        const Fields expected = {
            {"Subject", kMailTitle},
            {"ToAddress", kAddress},
            {"MailBody", std::string(kMailBodyBefore) + "004217" + kMailBodyAfter},
            {"InternalAppName", "Zenvarin"},
            {"VersionName", ""},
            {"PreferLanguage", c.preferLanguage},
            {"AuthCode", "004217"},
            {"Action", "ForgotPassword"},
        };
        EXPECT_EQ(sorted(decodeForm(request.body)), sorted(expected)) << request.body;
    }
}

TEST_F(AuthMailSenderTest, ReplyTable) {
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;   // nothing: no server listens
        Outcome outcome;
        long status;
        std::string message;
        std::string logLine;
    };
    // Only status 200 with Status exactly "Success" is Sent. Another case, a non-string Status or
    // a missing Status all give ServiceRefused, with message filled only from a string Message.
    // Any non-200 status gives BadResponseCode whatever the body. No listener gives status 0.
    const std::vector<Case> cases = {
        {"200 success", ScriptedReply::json(200, R"({"Status":"Success"})"), Outcome::Sent, 200, "", ""},
        {"200 success with a message", ScriptedReply::json(200, R"({"Status":"Success","Message":"queued"})"),
         Outcome::Sent, 200, "", ""},
        {"200 failure", ScriptedReply::json(200, R"({"Status":"Failure","Message":"Quota exceeded"})"),
         Outcome::ServiceRefused, 200, "Quota exceeded", "Send mail failed with message: Quota exceeded"},
        {"200 status in another case", ScriptedReply::json(200, R"({"Status":"success"})"), Outcome::ServiceRefused,
         200, "", "Send mail failed with message: "},
        {"200 status not a string", ScriptedReply::json(200, R"({"Status":true,"Message":7})"),
         Outcome::ServiceRefused, 200, "", "Send mail failed: the reply's Message is not a string"},
        // 100,000 nested arrays as the message: refused before any parse or dump.
        {"200 hostile nesting",
         ScriptedReply::json(200, R"({"Status":"Fail","Message":)" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}"),
         Outcome::NotJSONObject, 200, "", "Send mail failed: the reply of 200028 bytes is over the limit of 65536"},
        {"200 without a status", ScriptedReply::json(200, R"({"Message":"no action"})"), Outcome::ServiceRefused, 200,
         "no action", "Send mail failed with message: no action"},
        {"500 even with a success reply", ScriptedReply::json(500, R"({"Status":"Success"})"),
         Outcome::BadResponseCode, 500, "", "Send mail failed with response code: 500"},
        {"404 page", ScriptedReply::text(404, "<html>not here</html>"), Outcome::BadResponseCode, 404, "",
         "Send mail failed with response code: 404"},
        {"200 not JSON", ScriptedReply::text(200, "<html>ok</html>"), Outcome::NotJSONObject, 200, "",
         "Send mail failed with unknown error!"},
        {"200 JSON but no object", ScriptedReply::json(200, R"(["Success"])"), Outcome::NotJSONObject, 200, "",
         "Send mail failed with unknown error!"},
        {"200 empty body", ScriptedReply::json(200, ""), Outcome::NotJSONObject, 200, "",
         "Send mail failed with unknown error!"},
        {"no server", std::nullopt, Outcome::BadResponseCode, 0, "", "Send mail failed with response code: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LocalHTTPServer> server;
        if (c.reply) {
            server.emplace(*c.reply);
            configureMailService(server->url());
        } else {
            configureMailService("http://127.0.0.1:" + std::to_string(LocalHTTPServer::closedPort()));
        }
        LogCapture log;
        // Builds the form for the address and code, then posts it synchronously and returns the
        // Result.
        const auto result = QVAuthMailSender::sendAuthMailForm(QVAuthMailSender::authMailForm(kAddress, "123456"));
        EXPECT_EQ(result.outcome, c.outcome) << QVAuthMailSender::describe(result.outcome);
        EXPECT_EQ(result.sent(), c.outcome == Outcome::Sent);
        EXPECT_EQ(result.statusCode, c.status);
        EXPECT_EQ(result.message, c.message);
        // Every failure logs its specific line together with the general failure line.
        if (c.outcome == Outcome::Sent) {
            EXPECT_FALSE(log.contains("failed to send mail"));
        } else {
            EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
            EXPECT_TRUE(log.contains("OrvixMailSender failed to send mail"));
        }
        // The code 123456 appears in no log line for any outcome.
        EXPECT_FALSE(log.contains("123456")) << "the code is never logged";
    }
}

// Whatever the service answers, the reply is read safely: bounded in size and nesting
// before it is parsed, and "Message" taken only as a string.
TEST_F(AuthMailSenderTest, HostileRepliesAreFailuresWithALogLine) {
    // The message value sits one level inside the reply object, so nested(15, ...) makes 16
    // levels, which is read. nested(16, ...) makes 17, which is rejected.
    const auto nested = [](int depth, const std::string& inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    struct Case {
        const char* name;
        std::string body;
        Outcome outcome;
        std::string message;
        std::string logLine;
    };
    // Nesting deeper than 16 is rejected, even when unclosed, and bodies over 65536 bytes are
    // rejected. Brackets inside a string, including after an escaped quote, do not count. A
    // non-string Message yields an empty message. Surrounding whitespace and a non-string Message
    // do not stop a success.
    const std::vector<Case> cases = {
        {"deep nesting, unclosed", R"({"Status":"Fail","Message":)" + std::string(60000, '['), Outcome::NotJSONObject,
         "", "Send mail failed: the reply nests deeper than 16 levels"},
        {"deep objects", std::string(5000, '{'), Outcome::NotJSONObject, "", "nests deeper than 16 levels"},
        {"17 levels", R"({"Status":"Fail","Message":)" + nested(16, "1") + "}", Outcome::NotJSONObject, "",
         "nests deeper than 16 levels"},
        {"16 levels are read", R"({"Status":"Fail","Message":)" + nested(15, "1") + "}", Outcome::ServiceRefused, "",
         "the reply's Message is not a string"},
        {"brackets inside a string do not count", R"({"Status":"Fail","Message":")" + std::string(3000, '[') + R"("})",
         Outcome::ServiceRefused, std::string(3000, '['), "Send mail failed with message: [[["},
        {"an escaped quote does not end the string", R"({"Status":"Fail","Message":"a\"[[[[[[[[[[[[[[[[[[[[[[["})",
         Outcome::ServiceRefused, "a\"[[[[[[[[[[[[[[[[[[[[[[[", "Send mail failed with message: a\"["},
        {"message an object", R"({"Status":"Fail","Message":{"a":[1,2]}})", Outcome::ServiceRefused, "",
         "the reply's Message is not a string"},
        {"message null", R"({"Status":"Fail","Message":null})", Outcome::ServiceRefused, "",
         "the reply's Message is not a string"},
        {"over the size limit", R"({"Status":"Fail","Message":")" + std::string(70000, 'x') + R"("})",
         Outcome::NotJSONObject, "", "is over the limit of 65536"},
        {"success is still success", R"( {"Status":"Success","Message":[[1]]} )", Outcome::Sent, "", ""},
        {"truncated", R"({"Status":"Succ)", Outcome::NotJSONObject, "", "Send mail failed with unknown error!"},
        {"bytes that are not text", std::string("\xff\xfe{\0\x01", 5), Outcome::NotJSONObject, "",
         "Send mail failed with unknown error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // readReply judges a status and body directly, with no network.
        const auto result = QVAuthMailSender::readReply(200, c.body);
        EXPECT_EQ(result.outcome, c.outcome) << QVAuthMailSender::describe(result.outcome);
        EXPECT_EQ(result.message, c.message);
        // Success rows have no log line to check.
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
            EXPECT_TRUE(log.contains("OrvixMailSender failed to send mail"));
        }
    }
}

// The code never travels in the clear: without an explicit permission a plain http
// address is not used at all, and the default https address insists on TLS.
TEST_F(AuthMailSenderTest, PlainHTTPOnlyWhenTheConfigurationAllowsIt) {
    {
        SCOPED_TRACE("no configuration");
        // With no configuration at all, the send stops at NotConfigured.
        EXPECT_EQ(QVAuthMailSender::sendAuthMailForm({}).outcome, Outcome::NotConfigured);
    }
    {
        SCOPED_TRACE("http without the permission");
        LocalHTTPServer server(ScriptedReply::json(200, R"({"Status":"Success"})"));
        // An http address without the permission counts as unconfigured, and the server never sees
        // a connection.
        configureMailService(server.url(), /*allowInsecure=*/false);
        EXPECT_FALSE(QVAuthMailSender::sendAuthMailToWithAuthNumber(kAddress, "123456"));
        EXPECT_EQ(QVAuthMailSender::sendAuthMailForm({}).outcome, Outcome::NotConfigured);
        EXPECT_EQ(server.connectionCount(), 0u);
    }
    {
        SCOPED_TRACE("https to a plain server");
        // The server writes a plain HTTP reply on accept. The https client cannot complete TLS, so
        // the send fails with status 0 and no request is recorded.
        ScriptedReply plain = ScriptedReply::of(ScriptedReply::Kind::RawOnAccept);
        plain.raw = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"Status\":\"Success\"}";
        LocalHTTPServer server(plain);
        configureMailService(server.httpsURL(), /*allowInsecure=*/true);
        const auto result = QVAuthMailSender::sendAuthMailForm(QVAuthMailSender::authMailForm(kAddress, "123456"));
        EXPECT_EQ(result.outcome, Outcome::BadResponseCode);
        EXPECT_EQ(result.statusCode, 0);
        server.waitUntilDone();
        EXPECT_TRUE(server.requests().empty());
    }
}

// The asynchronous request returns at once, runs on a global queue and reports on the
// main queue.
TEST_F(AuthMailSenderTest, AsyncRequestReportsOnTheMainQueue) {
    LocalHTTPServer server(
        [] {
            auto reply = ScriptedReply::json(200, R"({"Status":"Success"})");
            // The reply is held until release(), so the request stays pending.
            reply.kind = ScriptedReply::Kind::AnswerWhenReleased;
            return reply;
        }());
    configureMailService(server.url());

    int calls = 0;
    bool onMain = false;
    QVAuthMailSender::Result seen;
    QVAuthMailSender::sendAuthMailAsync(kAddress, "654321", [&](const QVAuthMailSender::Result& result) {
        ++calls;
        onMain = Foundation::DispatchQueue::main().isCurrent();
        seen = result;
    });
    // sendAuthMailAsync has returned while the server is still holding its reply.
    EXPECT_EQ(calls, 0) << "the caller is not kept waiting for the service";
    server.release();
    Foundation::DispatchQueue::drainAll();
    // After release and a drain, the completion has run exactly once, on the main queue, with a
    // sent result.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(seen.sent());
    ASSERT_EQ(server.requests().size(), 1u);
}

}  // namespace
