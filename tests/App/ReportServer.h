#pragma once
// A local https server for the settings app's usage reports: the bundle's
// Configuration.plist names it for every report, in both modes, and the process's
// HTTP client trusts its certificate. Made after AppTest::SetUp (which removes every
// report address); gone before AppTest::TearDown.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "App/AppTestSupport.h"
#include "Platform/Services/HTTPClient.h"
#include "Reports/LocalHTTPSServer.h"

namespace apptest {

class ReportServer {
public:
    struct Report {
        std::string path;
        std::map<std::string, std::string> fields;
    };

    // Answers the reports that reach it with `replies`, in order (a report beyond them
    // gets no answer).
    ReportServer(const std::string& bundlePath, std::vector<zvtest::ScriptedReply> replies)
        : certificateDir_(zvtest::makeTempDir("app-reports-tls")),
          server_(std::make_unique<zvtest::LocalHTTPSServer>(std::move(replies), certificateDir_)) {
        EXPECT_TRUE(server_->running());
        const std::string file = bundlePath + "/" + QVConfiguration::kFileName;
        auto config = Foundation::PropertyList::readFile(file);
        EXPECT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = config && config->dictionaryValue() ? *config->dictionaryValue()
                                                                             : Foundation::Dictionary{};
        for (const char* key : {"UserServerURL", "UserServerStagingURL", "ProductServerURL", "ProductServerStagingURL"})
            values[key] = Foundation::Value(server_->url());
        EXPECT_TRUE(Foundation::PropertyList::writeFile(file, Foundation::Value(values)));
        QVConfiguration::reset();
        ZRUrlHelper::reset();
        Services::HTTPClient::Configuration configuration;
        configuration.caFile = server_->caFile();
        configuration.defaultTimeoutSeconds = 5;
        Services::HTTPClient::setSharedClient(Services::HTTPClient::create(configuration));
    }
    ~ReportServer() {
        Foundation::DispatchQueue::waitForGlobalQueues();
        Services::HTTPClient::setSharedClient(nullptr);
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(certificateDir_, ec);
    }
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    // Every report received so far, once those under way have had their answers.
    std::vector<Report> reports() {
        Foundation::DispatchQueue::waitForGlobalQueues();
        std::vector<Report> reports;
        for (const auto& request : server_->requests()) {
            Report report{request.target, {}};
            for (auto& [name, value] : zvtest::decodeForm(request.body)) report.fields[name] = value;
            reports.push_back(std::move(report));
        }
        return reports;
    }
    // The paths of those reports, in the order received.
    std::vector<std::string> paths() {
        std::vector<std::string> paths;
        for (const auto& report : reports()) paths.push_back(report.path);
        return paths;
    }

    static constexpr const char* kInstall = "/track/app_action/install";
    static constexpr const char* kUpgrade = "/track/app_action/upgrade";
    static constexpr const char* kAddLockedApps = "/zenvarin/add_lock_apps";
    static constexpr const char* kRemoveLockedApps = "/zenvarin/remove_lock_apps";

private:
    std::string certificateDir_;
    std::unique_ptr<zvtest::LocalHTTPSServer> server_;
};

}  // namespace apptest
