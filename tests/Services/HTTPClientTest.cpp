/*
 * Checks HTTPClient against LocalHTTPServer, an in-process server that plays scripted replies and
 * records the requests it gets. The form tests call the static percentEncode and formEncode
 * directly; the others send through a client from localClient() or create() and compare the
 * returned HTTPResponse (status, error kind, body, parsed JSON) with what the server recorded.
 * Every test that reads server.requests() first calls waitUntilDone(). Asynchronous calls complete
 * on another thread, so those tests call DispatchQueue::waitForGlobalQueues before reading what
 * the completions wrote.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Services/HTTPClient.h"
#include "Services/LocalHTTPServer.h"

namespace {

using Services::FormFields;
using Services::HTTPClient;
using Services::HTTPError;
using Services::HTTPRequest;
using Services::HTTPResponse;
using zvtest::LocalHTTPServer;
using zvtest::ScriptedReply;
using SteadyClock = std::chrono::steady_clock;

// A steady clock, so a change of wall-clock time during a test cannot bend the elapsed times the
// time-out tests compare.
double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A client that may talk plain http to the local test server.
std::shared_ptr<HTTPClient> localClient() {
    // Each call makes a new client; its 5 s default bounds any request that sets no time-out of
    // its own.
    HTTPClient::Configuration configuration;
    configuration.allowInsecureHTTP = true;
    configuration.defaultTimeoutSeconds = 5;
    return HTTPClient::create(configuration);
}

TEST(HTTPFormEncoding, PercentEncodesByTheFormRules) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Unreserved characters pass unchanged; a space becomes + rather than %20, so a literal + must
    // become %2B; every other byte, NUL, CR, LF and bytes above 0x7F included, becomes % and two
    // uppercase hex digits, e.g. 0xFF gives %FF and the six UTF-8 bytes of 中文 give six escapes.
    const std::vector<Case> cases = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b  c", "a+b++c"},
        {"1+1", "1%2B1"},
        {"a&b=c", "a%26b%3Dc"},
        {"user@example.com", "user%40example.com"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "%E4%B8%AD%E6%96%87"},   // "中文" in UTF-8
        {"*/?#%", "%2A%2F%3F%23%25"},
        {"line\r\nnext", "line%0D%0Anext"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\xFF", "%FF"},
    };
    // The NUL case holds all 5 bytes only because its string is built with an explicit length;
    // c.text is streamed on failure to name the case.
    for (const auto& c : cases) {
        EXPECT_EQ(HTTPClient::percentEncode(c.text), c.encoded) << c.text;
    }
}

TEST(HTTPFormEncoding, KeepsFieldOrderAndEmptyValues) {
    // An empty list gives an empty string, not a lone separator.
    EXPECT_EQ(HTTPClient::formEncode({}), "");
    // Fields keep the order given, not sorted (z before a); an empty value keeps its =, and an
    // empty name with an empty value gives a bare =, so four fields give three &.
    EXPECT_EQ(HTTPClient::formEncode({{"z", "1"}, {"a", ""}, {"m m", "x&y"}, {"", ""}}), "z=1&a=&m+m=x%26y&=");
}

TEST(HTTPClientTest, PostsTheFormAsTheServerReceivesIt) {
    LocalHTTPServer server(ScriptedReply::json(200, R"({"Status":"Success","Message":"sent"})"));
    ASSERT_TRUE(server.running());
    // The fields carry what a mail form must survive: + and @ in the address, :, & and = in the
    // body, an empty value, and UTF-8 in Note.
    const FormFields form = {
        {"Subject", "Reset your code"},
        {"ToAddress", "li.lei+test@example.com"},
        {"MailBody", "Code: 012345 & more = fun"},
        {"InternalAppName", "Zenvarin"},
        {"VersionName", ""},
        {"PreferLanguage", "zh-Hans"},
        {"Note", "\xE4\xBD\xA0\xE5\xA5\xBD"},   // "你好"
        {"Action", "ForgotPassword"},
    };
    const HTTPResponse response = localClient()->postForm(server.url("/service/mailservice.php"), form);
    server.waitUntilDone();

    const std::string expectedBody =
        "Subject=Reset+your+code&ToAddress=li.lei%2Btest%40example.com&MailBody=Code%3A+012345+%26+more+%3D+fun"
        "&InternalAppName=Zenvarin&VersionName=&PreferLanguage=zh-Hans&Note=%E4%BD%A0%E5%A5%BD"
        "&Action=ForgotPassword";
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/service/mailservice.php");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(expectedBody.size()));
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_FALSE(requests[0].header("User-Agent").empty());
    // No Expect header: a client sending Expect: 100-continue would hold the body back until the
    // server's interim reply.
    EXPECT_FALSE(requests[0].hasHeader("Expect"));
    EXPECT_EQ(requests[0].body, expectedBody);

    EXPECT_EQ(response.error, HTTPError::None) << response.errorMessage;
    EXPECT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.isJSONObject());
    EXPECT_EQ((*response.json)["Status"], "Success");
    EXPECT_EQ((*response.json)["Message"], "sent");
}

TEST(HTTPClientTest, ReplyTable) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        long status;
        HTTPError error;
        bool isJSON;
    };
    // hasReply is true on every row, error statuses included; the error kind only says whether the
    // body parsed as JSON, so a 500 with JSON gives None while a 200 with HTML gives NotJSON, and
    // a 302 is returned as it is rather than followed.
    const std::vector<Case> cases = {
        {"200 JSON object", ScriptedReply::json(200, R"({"Status":"Failure","Message":"bad address"})"), 200,
         HTTPError::None, true},
        {"200 JSON array", ScriptedReply::json(200, "[1,2]"), 200, HTTPError::None, true},
        {"200 not JSON", ScriptedReply::text(200, "<html>hello</html>"), 200, HTTPError::NotJSON, false},
        {"200 truncated JSON", ScriptedReply::json(200, R"({"Status":)"), 200, HTTPError::NotJSON, false},
        {"200 empty body", ScriptedReply::json(200, ""), 200, HTTPError::NotJSON, false},
        {"500 JSON", ScriptedReply::json(500, R"({"error_code":12})"), 500, HTTPError::None, true},
        {"500 not JSON", ScriptedReply::text(500, "Internal Server Error"), 500, HTTPError::NotJSON, false},
        {"404 not JSON", ScriptedReply::text(404, "missing"), 404, HTTPError::NotJSON, false},
        {"302 not followed", ScriptedReply::redirect("/elsewhere"), 302, HTTPError::NotJSON, false},
    };
    // One client serves every row while each row gets its own server, so the client is also shown
    // reusable across servers.
    auto client = localClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHTTPServer server(c.reply);
        const HTTPResponse response = client->postForm(server.url(), {{"k", "v"}});
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_TRUE(response.hasReply());
        EXPECT_EQ(response.error, c.error) << response.errorMessage;
        EXPECT_EQ(response.isJSON(), c.isJSON);
        EXPECT_EQ(response.body, c.reply.body);
        if (c.error == HTTPError::NotJSON) {
            EXPECT_NE(response.errorMessage.find("not JSON"), std::string::npos) << response.errorMessage;
        }
        server.waitUntilDone();
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// A 500 reply still has its JSON parsed, so an error_code in the body reaches the caller even
// though isOK() is false.
TEST(HTTPClientTest, JSONErrorCodeSurvivesAFailureStatus) {
    LocalHTTPServer server(ScriptedReply::json(500, R"({"error_code":12})"));
    const HTTPResponse response = localClient()->postForm(server.url(), {});
    ASSERT_TRUE(response.isJSONObject());
    EXPECT_EQ(response.json->value("error_code", 0), 12);
    EXPECT_FALSE(response.isOK());
}

TEST(HTTPClientTest, GetReadsJSON) {
    LocalHTTPServer server(ScriptedReply::json(200, R"({"enabled":true})"));
    const HTTPResponse response = localClient()->getJSON(server.url("/config?x=1"));
    server.waitUntilDone();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/config?x=1");
    EXPECT_TRUE(server.requests()[0].body.empty());
    ASSERT_TRUE(response.isJSONObject());
    EXPECT_EQ((*response.json)["enabled"], true);
}

TEST(HTTPClientTest, NoServerFailsAtOnceWithAnError) {
    const std::uint16_t port = LocalHTTPServer::closedPort();
    ASSERT_NE(port, 0);
    HTTPRequest request = HTTPRequest::postForm("http://127.0.0.1:" + std::to_string(port) + "/", {{"a", "b"}});
    // The 30 s time-out is far above the 10 s bound below, so a quick result shows the refusal was
    // reported at once and not waited out.
    request.timeoutSeconds = 30;
    const auto start = SteadyClock::now();
    const HTTPResponse response = localClient()->send(request);
    EXPECT_EQ(response.error, HTTPError::ConnectionFailed) << response.errorMessage;
    EXPECT_FALSE(response.hasReply());
    EXPECT_FALSE(response.isJSON());
    EXPECT_FALSE(response.errorMessage.empty());
    // Refused, not waited out: far below the request's time-out.
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(HTTPClientTest, SilentServerTimesOutAfterTheRequestTimeOut) {
    // NeverAnswer takes the request and never replies; the 0.3 s request time-out must win over
    // the client's 5 s default, and the 0.25 s lower bound leaves room for timer slack.
    LocalHTTPServer server(ScriptedReply::of(ScriptedReply::Kind::NeverAnswer));
    HTTPRequest request = HTTPRequest::postForm(server.url(), {{"a", "b"}});
    request.timeoutSeconds = 0.3;
    const auto start = SteadyClock::now();
    const HTTPResponse response = localClient()->send(request);
    const double elapsed = secondsSince(start);
    EXPECT_EQ(response.error, HTTPError::TimedOut) << response.errorMessage;
    EXPECT_FALSE(response.hasReply());
    EXPECT_GE(elapsed, 0.25);
    EXPECT_LT(elapsed, 4.0);   // the client's default of 5 s was not used
}

TEST(HTTPClientTest, PlainHTTPIsRefusedUnlessAllowed) {
    LocalHTTPServer server(ScriptedReply::json(200, "{}"));
    // A client made with no configuration refuses plain http before connecting, so the server
    // counts no connection and the AuthCode is never sent; a single request may still opt in
    // through its own allowInsecureHTTP.
    auto strict = HTTPClient::create();
    const HTTPResponse refused = strict->postForm(server.url(), {{"AuthCode", "123456"}});
    EXPECT_EQ(refused.error, HTTPError::InsecureRefused);
    EXPECT_FALSE(refused.hasReply());
    EXPECT_EQ(server.connectionCount(), 0u);

    HTTPRequest allowed = HTTPRequest::postForm(server.url(), {{"AuthCode", "123456"}});
    allowed.allowInsecureHTTP = true;
    const HTTPResponse response = strict->send(allowed);
    EXPECT_EQ(response.error, HTTPError::None) << response.errorMessage;
    EXPECT_EQ(response.statusCode, 200);
}

TEST(HTTPClientTest, OnlyHTTPAndHTTPSAddresses) {
    auto client = localClient();
    // Only http and https are accepted; a file: address, free text and an empty string all fail as
    // InvalidURL with no reply, not as connection errors.
    for (const std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "not an address", ""}) {
        const HTTPResponse response = client->postForm(url, {});
        EXPECT_EQ(response.error, HTTPError::InvalidURL) << url;
        EXPECT_FALSE(response.hasReply());
    }
}

TEST(HTTPClientTest, HTTPSToAPlainServerIsATLSFailure) {
    // RawOnAccept writes these bytes as soon as a connection is accepted; an https client reads a
    // plain HTTP status line where it expects a handshake, so the result is TLSFailure rather than
    // a 400 reply.
    ScriptedReply plain = ScriptedReply::of(ScriptedReply::Kind::RawOnAccept);
    plain.raw = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    LocalHTTPServer server(plain);
    const HTTPResponse response = HTTPClient::create()->postForm(server.httpsURL(), {{"a", "b"}});
    EXPECT_EQ(response.error, HTTPError::TLSFailure) << response.errorMessage;
    EXPECT_FALSE(response.hasReply());
}

TEST(HTTPClientTest, RedirectsFollowedOnlyWhenAskedAndOnlyToTheSameScheme) {
    {
        // The two replies are played in turn, the 302 to /next and then the JSON; the second
        // request's target shows the client followed the redirect.
        LocalHTTPServer server({ScriptedReply::redirect("/next"), ScriptedReply::json(200, R"({"at":"next"})")});
        HTTPRequest request = HTTPRequest::get(server.url("/first"));
        request.followRedirects = true;
        const HTTPResponse response = localClient()->send(request);
        EXPECT_EQ(response.statusCode, 200);
        ASSERT_TRUE(response.isJSONObject());
        EXPECT_EQ((*response.json)["at"], "next");
        server.waitUntilDone();
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[1].target, "/next");
    }
    {
        // The redirect switches to https; RedirectRefused, not a connection failure, shows the
        // change of scheme is refused before port 1 is tried.
        LocalHTTPServer server(ScriptedReply::redirect("https://127.0.0.1:1/elsewhere"));
        HTTPRequest request = HTTPRequest::get(server.url());
        request.followRedirects = true;
        const HTTPResponse response = localClient()->send(request);
        EXPECT_EQ(response.error, HTTPError::RedirectRefused) << response.errorMessage;
        EXPECT_FALSE(response.hasReply());
    }
}

TEST(HTTPClientTest, OversizedReplyIsCutOff) {
    // One byte over kMaxReplyBytes trips the limit, and what was read is dropped, not returned.
    LocalHTTPServer server(ScriptedReply::text(200, std::string(HTTPClient::kMaxReplyBytes + 1, 'x')));
    const HTTPResponse response = localClient()->getJSON(server.url());
    EXPECT_EQ(response.error, HTTPError::ReplyTooLarge) << response.errorMessage;
    EXPECT_TRUE(response.body.empty());
}

TEST(HTTPClientTest, AsyncReturnsAtOnceAndCompletesOnTheClientQueue) {
    // AnswerWhenReleased holds the reply until release(), so completed can only be false at the
    // first check if postFormAsync returned without waiting for the reply.
    LocalHTTPServer server(ScriptedReply::of(ScriptedReply::Kind::AnswerWhenReleased));
    auto client = localClient();
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> completed{false};
    std::thread::id completionThread;
    long status = 0;

    client->postFormAsync(server.url(), {{"a", "b"}}, [&](const HTTPResponse& response) {
        completionThread = std::this_thread::get_id();
        status = response.statusCode;
        completed = true;
    });
    // The server holds its reply: the call has returned while the request is open.
    EXPECT_FALSE(completed);
    server.release();
    Foundation::DispatchQueue::waitForGlobalQueues();

    ASSERT_TRUE(completed);
    // The completion ran on a queue thread, not the caller's; completionThread and status are read
    // only after waitForGlobalQueues.
    EXPECT_NE(completionThread, caller);
    EXPECT_EQ(status, 200);
}

TEST(HTTPClientTest, AsyncFailureAndOrderOfCompletions) {
    const std::uint16_t port = LocalHTTPServer::closedPort();
    LocalHTTPServer server(ScriptedReply::json(200, "{}"));
    auto client = localClient();
    std::vector<std::string> order;   // written only on the client's serial queue
    // Sent first, to the refused port, so its failure completes before the GET that follows even
    // though both run on one client.
    client->postFormAsync("http://127.0.0.1:" + std::to_string(port) + "/", {}, [&](const HTTPResponse& response) {
        order.push_back(std::string("first:") + Services::describe(response.error));
    });
    client->getJSONAsync(server.url(), [&](const HTTPResponse& response) {
        order.push_back("second:" + std::to_string(response.statusCode));
    });
    client->sendAsync(HTTPRequest::get("ftp://x/"), nullptr);   // no completion: nothing to call
    Foundation::DispatchQueue::waitForGlobalQueues();
    // Completions arrive in the order the requests were queued, and the sendAsync with an invalid
    // URL and no completion adds nothing to order.
    EXPECT_EQ(order, (std::vector<std::string>{"first:cannot connect to the server", "second:200"}));
}

TEST(HTTPClientTest, SharedClientCanBeReplaced) {
    // sharedClient returns the same instance until it is replaced, with plain http refused and
    // kDefaultTimeoutSeconds as its time-out.
    auto original = HTTPClient::sharedClient();
    ASSERT_TRUE(original);
    EXPECT_EQ(HTTPClient::sharedClient(), original);
    EXPECT_FALSE(original->configuration().allowInsecureHTTP);
    EXPECT_DOUBLE_EQ(original->configuration().defaultTimeoutSeconds, HTTPClient::kDefaultTimeoutSeconds);

    auto replacement = localClient();
    HTTPClient::setSharedClient(replacement);
    EXPECT_EQ(HTTPClient::sharedClient(), replacement);
    // Setting nullptr drops the replacement, so the next call gives a default client again, with
    // plain http refused, not the replacement; this also leaves no test client shared once the
    // test ends.
    HTTPClient::setSharedClient(nullptr);
    auto fresh = HTTPClient::sharedClient();
    EXPECT_NE(fresh, replacement);
    EXPECT_FALSE(fresh->configuration().allowInsecureHTTP);
}

}  // namespace
