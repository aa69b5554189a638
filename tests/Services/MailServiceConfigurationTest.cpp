/*
 * Checks how QVMailService::mailServiceEndpoint() turns the configuration property list in the
 * settings app bundle into a service URL and an insecure-HTTP flag, and how
 * QVConfiguration::boolValue() treats the entries it reads. Each test writes the whole file
 * through writeConfiguration(), which resets QVConfiguration so the next lookup sees it. SetUp and
 * TearDown also reset it, so no test sees another's values. The last test sends a real form POST
 * through HTTPClient to a LocalHTTPServer to show the endpoint works end to end.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/HTTPClient.h"
#include "ProductCommon/QVConfiguration.h"
#include "ProductCommon/QVMailService.h"
#include "Services/LocalHTTPServer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

class MailServiceConfigurationTest : public zvtest::DeviceRootTest {
protected:
    // The bundle folder must exist before PropertyList::writeFile can create the file in it.
    void SetUp() override {
        DeviceRootTest::SetUp();
        fs::create_directories(Foundation::Paths::settingsAppBundlePath());
        QVConfiguration::reset();
    }
    void TearDown() override {
        QVConfiguration::reset();
        DeviceRootTest::TearDown();
    }

    // Replaces the whole file, so keys from an earlier write do not survive; a failing ASSERT_TRUE
    // here returns only from this helper, not from the calling test.
    void writeConfiguration(const Dictionary& entries) {
        const std::string path = Foundation::Paths::settingsAppBundlePath() + "/" + QVConfiguration::kFileName;
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Value(entries), Foundation::PropertyList::Format::Xml));
        QVConfiguration::reset();
    }
};

TEST_F(MailServiceConfigurationTest, ShippedConfigurationNamesAnHTTPSService) {
    // Uses the shipped file from ZV_RESOURCES_DIR, so this checks the real settings rather than a
    // written table.
    fs::copy_file(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName,
                  fs::path(Foundation::Paths::settingsAppBundlePath()) / QVConfiguration::kFileName);
    QVConfiguration::reset();
    const auto endpoint = QVMailService::mailServiceEndpoint();
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->url, "https://mail.zenvarin.example/service/mailservice.php");
    EXPECT_FALSE(endpoint->allowInsecureHTTP);
    // The entries that were there before are still there.
    EXPECT_TRUE(QVConfiguration::stringValue(QVConfiguration::kDefaultPasscodeKey));
    EXPECT_TRUE(QVConfiguration::stringValue(QVConfiguration::kDefaultPatternCodeKey));
}

TEST_F(MailServiceConfigurationTest, AddressTable) {
    struct Case {
        const char* name;
        Dictionary entries;
        std::optional<std::string> url;
        bool insecure;
    };
    // Each expected url is the configured base followed by this path.
    const std::string path = QVMailService::kMailServicePath;
    const std::vector<Case> cases = {
        {"https", {{"MailServiceURL", "https://mail.example"}}, "https://mail.example" + path, false},
        {"trailing slashes", {{"MailServiceURL", "https://mail.example:8443//"}}, "https://mail.example:8443" + path,
         false},
        {"upper-case scheme", {{"MailServiceURL", "HTTPS://mail.example"}}, "HTTPS://mail.example" + path, false},
        {"http refused", {{"MailServiceURL", "http://mail.example"}}, std::nullopt, false},
        {"http refused when the flag is false",
         {{"MailServiceURL", "http://mail.example"}, {"AllowInsecureMailService", false}}, std::nullopt, false},
        {"http refused when the flag is no boolean",
         {{"MailServiceURL", "http://mail.example"}, {"AllowInsecureMailService", "YES"}}, std::nullopt, false},
        {"http allowed explicitly",
         {{"MailServiceURL", "http://127.0.0.1:8080"}, {"AllowInsecureMailService", true}},
         "http://127.0.0.1:8080" + path, true},
        {"flag does not make https insecure",
         {{"MailServiceURL", "https://mail.example"}, {"AllowInsecureMailService", true}},
         "https://mail.example" + path, false},
        {"other scheme", {{"MailServiceURL", "ftp://mail.example"}, {"AllowInsecureMailService", true}}, std::nullopt,
         false},
        {"no host", {{"MailServiceURL", "https://"}}, std::nullopt, false},
        {"empty", {{"MailServiceURL", ""}}, std::nullopt, false},
        {"not a string", {{"MailServiceURL", 42}}, std::nullopt, false},
        {"missing", {{"DefaultPasscode", "8629"}}, std::nullopt, false},
    };
    // Each case rewrites the whole file, so one row's entries never leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfiguration(c.entries);
        const auto endpoint = QVMailService::mailServiceEndpoint();
        // Stops the whole table at the first row whose presence differs, so *c.url is read only
        // when both sides are present.
        ASSERT_EQ(endpoint.has_value(), c.url.has_value());
        if (!endpoint) continue;
        EXPECT_EQ(endpoint->url, *c.url);
        EXPECT_EQ(endpoint->allowInsecureHTTP, c.insecure);
    }
}

// boolValue returns the default unless the entry is a real boolean: the string "true" and the
// number 1 both give the default false, while a stored false wins over a default of true.
TEST_F(MailServiceConfigurationTest, BoolValueDefaultsWhenMissingOrNoBoolean) {
    writeConfiguration({{"On", true}, {"Off", false}, {"Text", "true"}, {"Number", 1}});
    EXPECT_TRUE(QVConfiguration::boolValue("On"));
    EXPECT_FALSE(QVConfiguration::boolValue("Off", true));
    EXPECT_FALSE(QVConfiguration::boolValue("Text"));
    EXPECT_TRUE(QVConfiguration::boolValue("Text", true));
    EXPECT_FALSE(QVConfiguration::boolValue("Number"));
    EXPECT_FALSE(QVConfiguration::boolValue("Missing"));
    EXPECT_TRUE(QVConfiguration::boolValue("Missing", true));
}

// No file was written, so every lookup falls back to the default for boolValue and to no endpoint
// at all.
TEST_F(MailServiceConfigurationTest, BoolValueWithoutAFileIsTheDefault) {
    EXPECT_FALSE(QVConfiguration::boolValue("AllowInsecureMailService"));
    EXPECT_TRUE(QVConfiguration::boolValue("AllowInsecureMailService", true));
    EXPECT_FALSE(QVMailService::mailServiceEndpoint());
}

// A test configuration pointing at a local plain server reaches it at the service path.
TEST_F(MailServiceConfigurationTest, ConfiguredLocalServiceReceivesThePost) {
    // A single reply means the server's thread ends after this one connection, so waitUntilDone()
    // returns as soon as the POST is answered.
    zvtest::LocalHTTPServer server(zvtest::ScriptedReply::json(200, R"({"Status":"Success"})"));
    // url("/") ends in a slash, and the expected target /service/mailservice.php shows that the
    // slash is not doubled.
    writeConfiguration({{"MailServiceURL", server.url("/")}, {"AllowInsecureMailService", true}});
    const auto endpoint = QVMailService::mailServiceEndpoint();
    ASSERT_TRUE(endpoint);

    auto request = Services::HTTPRequest::postForm(endpoint->url, {{"Action", "ForgotPassword"}});
    // The endpoint is http here, so the flag must be carried onto the request.
    request.allowInsecureHTTP = endpoint->allowInsecureHTTP;
    const auto response = Services::HTTPClient::create()->send(request);
    // Joining the serving thread first ensures the request is recorded before requests() is read.
    server.waitUntilDone();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/service/mailservice.php");
    EXPECT_EQ(server.requests()[0].body, "Action=ForgotPassword");
    ASSERT_TRUE(response.isJSONObject());
    EXPECT_EQ((*response.json)["Status"], "Success");
}

}  // namespace
