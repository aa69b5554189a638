/*
 * Drives the four usage reports of UTR against a local HTTPS server that answers with scripted
 * replies in order. The tests check each report's path and form fields and how each report judges
 * a reply and logs the outcome. They also cover what happens with no apps, no server, an untrusted
 * certificate, a plain http address or unnamed servers, and how the mode picks the server. The
 * fixture adds a temporary certificate directory, and startServer points every base at the server
 * and makes the shared client trust it. Reports that return early are awaited by draining the
 * global dispatch queues before the server's requests or the log are read.
 */
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Reports/LocalHTTPSServer.h"
#include "Reports/ReportsTestSupport.h"
#include "Zenvarin/UTR.h"
#include "Zenvarin/UTRTrackInfo.h"
#include "Zenvarin/ZRUrlHelper.h"

namespace {

using reportstest::decodeForm;
using reportstest::Fields;
using reportstest::sorted;
using zvtest::LocalHTTPSServer;
using zvtest::LogCapture;
using zvtest::ScriptedReply;

// The asynchronous reports run on the global queues; waiting for them means their request has been
// sent and its outcome logged before the test looks.
void waitForReports() { Foundation::DispatchQueue::waitForGlobalQueues(); }

// Every fact gets its own value, so a field sent from the wrong fact shows. The email's space and
// plus sign must survive form encoding and decoding.
UTRTrackInfo fullTrackInfo() {
    UTRTrackInfo info;
    info.setProductId("1");
    info.setDeviceId("5f1d0c0e9d3b8a7c6e5f4a3b2c1d0e9f8a7b6c5d");
    info.setEmail("Ann Lee+locks@mail.example");
    info.setUserId("user-7");
    info.setUserTrackId("0b7e3c52-93a1-4c1e-9f0e-6d2b8a41c3f7");
    info.setLanguage("zh-Hans");
    info.setDeviceModel("iPhone7,2");
    info.setOsVersion("8.1");
    info.setAppVersion("130");
    info.setPriorAppVersion("120");
    return info;
}

class UsageReportsTest : public reportstest::ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        certificateDir = zvtest::makeTempDir("reports-tls");
        ASSERT_FALSE(certificateDir.empty());
    }
    void TearDown() override {
        ReportsTest::TearDown();
        std::error_code ec;
        // Kept when the test failed; otherwise removed, with any error ignored.
        if (!HasFailure()) std::filesystem::remove_all(certificateDir, ec);
    }

    // An https server with `replies`, which every report of both modes reaches.
    std::unique_ptr<LocalHTTPSServer> startServer(std::vector<ScriptedReply> replies) {
        auto server = std::make_unique<LocalHTTPSServer>(std::move(replies), certificateDir);
        EXPECT_TRUE(server->running());
        // The configuration must name the server before a report is sent, and the shared client
        // must trust its certificate, or the request is never made.
        configureAllServers(server->url());
        trustCertificate(server->caFile());
        return server;
    }

    std::string certificateDir;
    // The process's one UTR instance, used by every test.
    UTR& utr = *UTR::sharedInstance();
};

TEST_F(UsageReportsTest, EachReportSendsItsOwnFields) {
    const UTRTrackInfo info = fullTrackInfo();
    const std::vector<std::string> apps = {"com.tencent.xin", "com.apple.mobileslideshow", "com.example.notes"};
    const std::string joined = "com.tencent.xin,com.apple.mobileslideshow,com.example.notes";
    // Add and remove send the same fields: a fixed product_code, the apps joined by commas in the
    // order given, and no product_id or user_id.
    const Fields lockedAppsFields = {{"product_code", "Zenvarin"},
                                     {"user_track_id", info.userTrackId()},
                                     {"device_uuid", info.deviceId()},
                                     {"locked_apps", joined},
                                     {"email", info.email()},
                                     {"language", "zh-Hans"},
                                     {"device_model", "iPhone7,2"},
                                     {"os_version", "8.1"},
                                     {"app_version", "130"}};
    struct Case {
        const char* name;
        std::function<void()> send;
        const char* path;
        Fields fields;
    };
    const std::vector<Case> cases = {
        {"install", [&] { utr.trackFreshInstall(info); }, "/track/app_action/install",
         {{"product_id", "1"},
          {"device_uuid", info.deviceId()},
          {"email", info.email()},
          {"language", "zh-Hans"},
          {"device_model", "iPhone7,2"},
          {"os_version", "8.1"},
          {"app_version", "130"}}},
        {"upgrade", [&] { utr.trackUpgradeAsync(info); }, "/track/app_action/upgrade",
         {{"product_id", "1"},
          {"device_uuid", info.deviceId()},
          {"email", info.email()},
          {"user_id", "user-7"},
          {"language", "zh-Hans"},
          {"device_model", "iPhone7,2"},
          {"os_version", "8.1"},
          {"app_version", "130"},
          {"prior_app_version", "120"}}},
        {"add locked apps", [&] { utr.trackAddLockedAppsAsyncWithTrackInfo(apps, info); }, "/zenvarin/add_lock_apps",
         lockedAppsFields},
        {"remove locked apps", [&] { utr.trackRemoveLockedAppsAsyncWithTrackInfo(apps, info); },
         "/zenvarin/remove_lock_apps", lockedAppsFields},
        // Facts nobody set still go out, empty.
        {"upgrade with nothing set", [&] { utr.trackUpgradeAsync(UTRTrackInfo{}); }, "/track/app_action/upgrade",
         {{"product_id", ""},
          {"device_uuid", ""},
          {"email", ""},
          {"user_id", ""},
          {"language", ""},
          {"device_model", ""},
          {"os_version", ""},
          {"app_version", ""},
          {"prior_app_version", ""}}},
        {"add with nothing set", [&] { utr.trackAddLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, UTRTrackInfo{}); },
         "/zenvarin/add_lock_apps",
         {{"product_code", "Zenvarin"},
          {"user_track_id", ""},
          {"device_uuid", ""},
          {"locked_apps", "com.tencent.xin"},
          {"email", ""},
          {"language", ""},
          {"device_model", ""},
          {"os_version", ""},
          {"app_version", ""}}},
    };
    // One 200 reply for each case, used in turn.
    auto server = startServer(std::vector<ScriptedReply>(cases.size(), ScriptedReply::json(200, "{}")));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].send();
        waitForReports();
        const auto requests = server->requests();
        // Exactly one more request after each case means each report sends a single request.
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, cases[i].path);
        EXPECT_EQ(requests[i].header("Content-Type"), "application/x-www-form-urlencoded");
        // Both sides are sorted, so only names and values count, not their order.
        EXPECT_EQ(decodeForm(requests[i].body), sorted(cases[i].fields));
    }
}

TEST_F(UsageReportsTest, InstallReportSucceedsOnlyOnStatus200) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool result;
        const char* line;
    };
    // Only status 200 succeeds, whatever the body. On failure, the error code is read from a JSON
    // object, whether it is a number or a string ("40" logs 40). An object without one logs 0. A
    // page, an array or an empty body gives "unknown error". 201 is a failure even though it is a
    // 2xx status.
    const std::vector<Case> cases = {
        {"200 with JSON", ScriptedReply::json(200, R"({"status":"ok"})"), true, "TFI succeeded"},
        {"200 with a page", ScriptedReply::text(200, "<html>thanks</html>"), true, "TFI succeeded"},
        {"200 with an error code", ScriptedReply::json(200, R"({"error_code":3})"), true, "TFI succeeded"},
        {"500 with an error code", ScriptedReply::json(500, R"({"error_code": 12})"), false,
         "TFI failed, errorCode=12"},
        {"error code as text", ScriptedReply::json(400, R"({"error_code":"40"})"), false, "TFI failed, errorCode=40"},
        {"object without an error code", ScriptedReply::json(403, R"({"message":"denied"})"), false,
         "TFI failed, errorCode=0"},
        {"201 is no success", ScriptedReply::json(201, R"({"error_code":5})"), false, "TFI failed, errorCode=5"},
        {"500 with a page", ScriptedReply::text(500, "Internal Server Error"), false,
         "TFI failed with unknown error"},
        {"500 with a JSON array", ScriptedReply::json(500, "[12]"), false, "TFI failed with unknown error"},
        {"500 with nothing", ScriptedReply::text(500, ""), false, "TFI failed with unknown error"},
    };
    std::vector<ScriptedReply> replies;
    // One reply per case, in case order, since the server answers requests in turn.
    for (const auto& c : cases) replies.push_back(c.reply);
    auto server = startServer(replies);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The install report returns its result directly, so no wait is needed before checking it
        // or the log.
        EXPECT_EQ(utr.trackFreshInstall(fullTrackInfo()), c.result);
        // A count of exactly 1 shows the outcome is logged once per report.
        EXPECT_EQ(log.count(c.line), 1u);
    }
    EXPECT_EQ(server->requests().size(), cases.size());
}

// The other reports return before the reply and judge it later, with their own texts.
TEST_F(UsageReportsTest, AsynchronousReportsLogTheirOutcomeLater) {
    ScriptedReply held = ScriptedReply::json(200, "{}");
    // This first reply is held until release, so any outcome line can only come after it.
    held.kind = ScriptedReply::Kind::AnswerWhenReleased;
    auto server = startServer({held, ScriptedReply::json(500, R"({"error_code":7})"),
                               ScriptedReply::text(502, "Bad Gateway"), ScriptedReply::json(404, "{}")});
    LogCapture log;
    utr.trackUpgradeAsync(fullTrackInfo());
    // Nothing about the upgrade is logged yet, so trackUpgradeAsync has returned before the reply
    // came.
    EXPECT_FALSE(log.contains("TU "));
    server->release();
    waitForReports();
    EXPECT_EQ(log.count("TU succeeded"), 1u);

    utr.trackAddLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
    waitForReports();
    // The following replies go in order: 500 with error code 7 for add, a 502 page for remove, and
    // 404 with an object lacking an error code for the second upgrade, which logs 0.
    EXPECT_EQ(log.count("TALA failed, errorCode=7"), 1u);
    utr.trackRemoveLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
    waitForReports();
    EXPECT_EQ(log.count("TRLA failed with unknown error"), 1u);
    utr.trackUpgradeAsync(fullTrackInfo());
    waitForReports();
    EXPECT_EQ(log.count("TU failed, errorCode=0"), 1u);
}

TEST_F(UsageReportsTest, NoAppsNoLockedAppsReport) {
    auto server = startServer({ScriptedReply::json(200, "{}")});
    LogCapture log;
    utr.trackAddLockedAppsAsyncWithTrackInfo({}, fullTrackInfo());
    // A list holding only an empty name counts as no apps, just like an empty list.
    utr.trackRemoveLockedAppsAsyncWithTrackInfo({""}, fullTrackInfo());
    waitForReports();
    EXPECT_EQ(log.count("TALA failed, no app bundles."), 1u);
    EXPECT_EQ(log.count("TRLA failed, no app bundles."), 1u);
    // Neither report reached the server, so its only reply is still unused.
    EXPECT_TRUE(server->requests().empty());

    // The next report with apps is the first the server sees.
    utr.trackAddLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
    waitForReports();
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/zenvarin/add_lock_apps");
    EXPECT_EQ(log.count("TALA succeeded"), 1u);
}

TEST_F(UsageReportsTest, NoServerIsAFailure) {
    // The test expects connecting to this address to fail; both kinds of report then log "unknown
    // error".
    const std::string base = "https://127.0.0.1:" + std::to_string(zvtest::LocalHTTPServer::closedPort());
    configureAllServers(base);
    LogCapture log;
    EXPECT_FALSE(utr.trackFreshInstall(fullTrackInfo()));
    EXPECT_EQ(log.count("TFI failed with unknown error"), 1u);
    utr.trackRemoveLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
    utr.trackUpgradeAsync(fullTrackInfo());
    waitForReports();
    EXPECT_EQ(log.count("TRLA failed with unknown error"), 1u);
    EXPECT_EQ(log.count("TU failed with unknown error"), 1u);
}

// An untrusted certificate counts as no reply: nothing reaches the server.
TEST_F(UsageReportsTest, UntrustedServerGetsNothing) {
    auto server = startServer({ScriptedReply::json(200, "{}")});
    // This client names no CA file, so it does not trust the local server's certificate.
    Services::HTTPClient::Configuration untrusting;
    untrusting.defaultTimeoutSeconds = 5;
    Services::HTTPClient::setSharedClient(Services::HTTPClient::create(untrusting));
    LogCapture log;
    EXPECT_FALSE(utr.trackFreshInstall(fullTrackInfo()));
    EXPECT_EQ(log.count("TFI failed with unknown error"), 1u);
    // The request fails before any request reaches the server.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(UsageReportsTest, ModeChoosesTheServerOfLaterReports) {
    // Production gets two replies and staging one, matching the three installs below.
    LocalHTTPSServer production(std::vector<ScriptedReply>(2, ScriptedReply::json(200, "{}")), certificateDir);
    LocalHTTPSServer staging({ScriptedReply::json(200, "{}")}, certificateDir);
    ASSERT_TRUE(production.running() && staging.running());
    // One file holding both CA certificates lets the single shared client trust both servers.
    const std::string bundle = certificateDir + "/both.pem";
    {
        std::ofstream out(bundle);
        // The inner block closes the stream so the file is complete before the client reads it.
        out << std::ifstream(production.caFile()).rdbuf() << std::ifstream(staging.caFile()).rdbuf();
    }
    trustCertificate(bundle);
    // Only the user bases are named, since the install report uses the user server.
    writeConfiguration({{"UserServerURL", production.url()}, {"UserServerStagingURL", staging.url()}});

    EXPECT_TRUE(utr.trackFreshInstall(fullTrackInfo()));
    ZRUrlHelper::updateUrlMode(1);
    EXPECT_TRUE(utr.trackFreshInstall(fullTrackInfo()));
    ZRUrlHelper::updateUrlMode(0);
    EXPECT_TRUE(utr.trackFreshInstall(fullTrackInfo()));
    EXPECT_EQ(production.requests().size(), 2u);
    EXPECT_EQ(staging.requests().size(), 1u);

    // Mode 2 names no server, so the install report fails without any request being made.
    ZRUrlHelper::updateUrlMode(2);
    LogCapture log;
    EXPECT_FALSE(utr.trackFreshInstall(fullTrackInfo()));
    EXPECT_TRUE(log.contains("names no server"));
    EXPECT_EQ(log.count("TFI failed with unknown error"), 1u);
}

// The shipped configuration names no report server: that is the intended state, not
// a failure. Reports are not sent and the process says so once, as information.
TEST_F(UsageReportsTest, UnnamedServersAreToldOnceAsInformationAndNoReportFails) {
    // The shipped configuration, which names no report server.
    std::filesystem::copy_file(std::filesystem::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName,
                               std::filesystem::path(Foundation::Paths::settingsAppBundlePath()) /
                                   QVConfiguration::kFileName);
    QVConfiguration::reset();
    // A ring buffer takes the log with the pattern "%l %v", so each line starts with its level
    // name and the checks below can read the level.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    const int formerMask = Log::mask();
    Log::configure({sink}, std::make_unique<spdlog::pattern_formatter>("%l %v"));
    Log::setMask(Log::kMaskAll);
    // Modes 0, 1 and 0 again, with all four reports in each, so the single notice below holds
    // across modes and repeats.
    for (unsigned mode : {0u, 1u, 0u}) {
        ZRUrlHelper::updateUrlMode(mode);
        EXPECT_FALSE(utr.trackFreshInstall(fullTrackInfo()));
        utr.trackUpgradeAsync(fullTrackInfo());
        utr.trackAddLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
        utr.trackRemoveLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
        waitForReports();
    }
    // Flushed before the buffer is read, so every line is in it.
    Log::flush();
    const std::vector<std::string> lines = sink->last_formatted();
    // Logging is put back before the checks, so a failing check still leaves later tests with the
    // former mask and output.
    Log::setMask(formerMask);
    Log::resetToDefault();
    std::size_t told = 0;
    for (const auto& line : lines) {
        EXPECT_FALSE(line.starts_with("error") || line.starts_with("warning")) << line;
        if (line.find("No report server address configured") != std::string::npos) {
            ++told;
            EXPECT_TRUE(line.starts_with("info ")) << line;
        }
    }
    // Twelve reports gave exactly one notice, at info level, and no line anywhere at error or
    // warning level.
    EXPECT_EQ(told, 1u);
}

// A plain http address is refused before anything is sent.
TEST_F(UsageReportsTest, PlainHTTPAddressIsRefused) {
    zvtest::LocalHTTPServer plain(ScriptedReply::json(200, "{}"));
    configureAllServers(plain.url(""));
    LogCapture log;
    EXPECT_FALSE(utr.trackFreshInstall(fullTrackInfo()));
    utr.trackAddLockedAppsAsyncWithTrackInfo({"com.tencent.xin"}, fullTrackInfo());
    waitForReports();
    EXPECT_TRUE(log.contains("is not an https address"));
    EXPECT_EQ(log.count("TFI failed with unknown error"), 1u);
    EXPECT_EQ(log.count("TALA failed with unknown error"), 1u);
    // No connection was made, so the http address was refused before any connection was opened.
    EXPECT_EQ(plain.connectionCount(), 0u);
}

}  // namespace
