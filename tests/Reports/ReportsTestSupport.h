#pragma once
// Fixture of the report tests: a fresh device root whose settings app bundle holds a
// Configuration.plist written by the test, the report addresses forgotten, and the
// process's HTTP client put back afterwards.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Services/HTTPClient.h"
#include "ProductCommon/QVConfiguration.h"
#include "Zenvarin/ZRUrlHelper.h"
#include "support/TestSupport.h"

namespace reportstest {

using Foundation::Dictionary;
using Foundation::Value;
using Fields = std::vector<std::pair<std::string, std::string>>;

class ReportsTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        std::filesystem::create_directories(Foundation::Paths::settingsAppBundlePath());
        QVConfiguration::reset();
        ZRUrlHelper::reset();
    }
    void TearDown() override {
        DeviceRootTest::TearDown();   // waits for the reports still being sent
        Services::HTTPClient::setSharedClient(nullptr);
        ZRUrlHelper::reset();
        QVConfiguration::reset();
    }

    void writeConfiguration(const Dictionary& entries) {
        const std::string path = Foundation::Paths::settingsAppBundlePath() + "/" + QVConfiguration::kFileName;
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path, Value(entries), Foundation::PropertyList::Format::Xml));
        QVConfiguration::reset();
    }

    // Both servers, both modes, at `base`.
    void configureAllServers(const std::string& base) {
        writeConfiguration({{"UserServerURL", base},
                            {"UserServerStagingURL", base},
                            {"ProductServerURL", base},
                            {"ProductServerStagingURL", base}});
    }

    // The process's client trusts the certificate in `caFile`.
    static void trustCertificate(const std::string& caFile) {
        Services::HTTPClient::Configuration configuration;
        configuration.caFile = caFile;
        configuration.defaultTimeoutSeconds = 5;
        Services::HTTPClient::setSharedClient(Services::HTTPClient::create(configuration));
    }
};

// The fields of a form-encoded body, decoded and sorted by name.
inline Fields decodeForm(const std::string& body) {
    Fields fields = zvtest::decodeForm(body);
    std::sort(fields.begin(), fields.end());
    return fields;
}

inline Fields sorted(Fields fields) {
    std::sort(fields.begin(), fields.end());
    return fields;
}

}  // namespace reportstest
