/*
 * Checks how ZRUrlHelper turns the server base addresses in the settings configuration into the
 * four report addresses. The tests cover which pair of bases a mode selects, that a base read once
 * is kept per server and mode until reset, which bases are refused and what is logged for each,
 * and that a refusal is not kept. They also check that the shipped configuration names no report
 * server. Every test starts from the fixture's fresh device root with both helpers reset, and puts
 * its configuration in place before the first address is asked for.
 */
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Reports/ReportsTestSupport.h"
#include "Zenvarin/ZRUrlHelper.h"

namespace {

using reportstest::Dictionary;
namespace fs = std::filesystem;

// Holds the four addresses so that one comparison checks them all; a member is empty when the
// helper gives no address. The defaulted == compares member by member, so Addresses{} stands for
// "all four absent".
struct Addresses {
    std::optional<std::string> install, upgrade, add, remove;
    bool operator==(const Addresses&) const = default;
};

// Reads the four addresses in whatever mode is set now, in the order of the Addresses members.
Addresses currentAddresses() {
    return {ZRUrlHelper::UTRInstallUrl(), ZRUrlHelper::UTRUpgradeUrl(), ZRUrlHelper::UTRAddLockedAppsUrl(),
            ZRUrlHelper::UTRRemoveLockedAppsUrl()};
}

Addresses addressesAt(const std::string& userBase, const std::string& productBase) {
    return {userBase + "/track/app_action/install", userBase + "/track/app_action/upgrade",
            productBase + "/zenvarin/add_lock_apps", productBase + "/zenvarin/remove_lock_apps"};
}

// Found by gtest through argument lookup, so a failed comparison prints all four addresses, with
// "(none)" for an absent one.
void PrintTo(const Addresses& a, std::ostream* os) {
    auto show = [](const std::optional<std::string>& s) { return s ? *s : std::string("(none)"); };
    *os << show(a.install) << " | " << show(a.upgrade) << " | " << show(a.add) << " | " << show(a.remove);
}

// A different base for each server and mode, so a wrong choice shows up in the address that took
// it.
const Dictionary kFourServers = {
    {"UserServerURL", "https://user.example"},
    {"UserServerStagingURL", "https://user-staging.example"},
    {"ProductServerURL", "https://product.example"},
    {"ProductServerStagingURL", "https://product-staging.example"},
};

class UrlHelperTest : public reportstest::ReportsTest {};

TEST_F(UrlHelperTest, ModePicksProductionStagingOrNothing) {
    writeConfiguration(kFourServers);
    const Addresses production = addressesAt("https://user.example", "https://product.example");
    const Addresses staging = addressesAt("https://user-staging.example", "https://product-staging.example");

    EXPECT_EQ(ZRUrlHelper::urlMode(), 0u);
    EXPECT_EQ(currentAddresses(), production) << "the mode at start is production";

    struct Case {
        std::uint64_t mode;
        Addresses expected;
    };
    // Modes come back to ones used before, so each result depends only on the mode set and not on
    // the one before it. Mode 2 and the largest uint64 lie outside 0 and 1: they give no address
    // at all, yet urlMode still reports them as set.
    const std::vector<Case> cases = {
        {1, staging},
        {0, production},
        {2, Addresses{}},
        {1, staging},
        {std::numeric_limits<std::uint64_t>::max(), Addresses{}},
        {0, production},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ZRUrlHelper::updateUrlMode(c.mode);
        EXPECT_EQ(ZRUrlHelper::urlMode(), c.mode);
        EXPECT_EQ(currentAddresses(), c.expected);
    }
}

// Each server's address in each mode is read at its first use and kept; one that is
// not yet read comes from the configuration as it stands then.
TEST_F(UrlHelperTest, BaseAddressesAreReadOncePerServerAndMode) {
    writeConfiguration(kFourServers);
    const auto productionInstall = ZRUrlHelper::UTRInstallUrl();
    ZRUrlHelper::updateUrlMode(1);
    const auto stagingInstall = ZRUrlHelper::UTRInstallUrl();

    // Both install addresses have been read by now: the production user base and the staging user
    // base are kept, while neither product base has been read yet.
    writeConfiguration({{"UserServerURL", "https://new-user.example"},
                        {"UserServerStagingURL", "https://new-user-staging.example"},
                        {"ProductServerURL", "https://new-product.example"},
                        {"ProductServerStagingURL", "https://new-product-staging.example"}});
    // The staging user base was kept at its first use, so the new configuration does not reach it.
    EXPECT_EQ(ZRUrlHelper::UTRInstallUrl(), stagingInstall);
    // The staging product base is read for the first time here, so it comes from the new
    // configuration.
    EXPECT_EQ(ZRUrlHelper::UTRAddLockedAppsUrl(), "https://new-product-staging.example/zenvarin/add_lock_apps");
    ZRUrlHelper::updateUrlMode(0);
    EXPECT_EQ(ZRUrlHelper::UTRInstallUrl(), productionInstall);
    // Upgrade was never asked for, yet it gives the old address: what is kept is the user server's
    // base, shared by install and upgrade, not each address on its own.
    EXPECT_EQ(ZRUrlHelper::UTRUpgradeUrl(), "https://user.example/track/app_action/upgrade");

    // Reset forgets every kept base, so the next lookup reads the configuration as it stands now.
    ZRUrlHelper::reset();
    EXPECT_EQ(ZRUrlHelper::UTRInstallUrl(), "https://new-user.example/track/app_action/install");
}

TEST_F(UrlHelperTest, BaseAddressMustBeHTTPSWithAHost) {
    struct Case {
        const char* name;
        Dictionary entries;
        std::optional<std::string> install;
        const char* logged;   // part of the line that says why there is no address
    };
    // A port is kept, trailing slashes are dropped, and an upper-case scheme passes and is kept as
    // written. An empty string, a non-string value and a missing key all give the same log line. A
    // null logged means the log is not checked.
    const std::vector<Case> cases = {
        {"https", {{"UserServerURL", "https://user.example:8443"}}, "https://user.example:8443/track/app_action/install",
         nullptr},
        {"trailing separators dropped", {{"UserServerURL", "https://user.example//"}},
         "https://user.example/track/app_action/install", nullptr},
        {"upper-case scheme", {{"UserServerURL", "HTTPS://user.example"}},
         "HTTPS://user.example/track/app_action/install", nullptr},
        {"plain http", {{"UserServerURL", "http://user.example"}}, std::nullopt, "not an https address"},
        {"other scheme", {{"UserServerURL", "ftp://user.example"}}, std::nullopt, "not an https address"},
        {"no scheme", {{"UserServerURL", "user.example"}}, std::nullopt, "not an https address"},
        {"no host", {{"UserServerURL", "https://"}}, std::nullopt, "has no host"},
        {"path without host", {{"UserServerURL", "https:///track"}}, std::nullopt, "has no host"},
        {"empty", {{"UserServerURL", ""}}, std::nullopt, "No report server address configured (UserServerURL)"},
        {"not a string", {{"UserServerURL", 7}}, std::nullopt, "No report server address configured (UserServerURL)"},
        {"missing", {{"ProductServerURL", "https://product.example"}}, std::nullopt,
         "No report server address configured (UserServerURL)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes first so that a base kept by the case before cannot answer for this one.
        ZRUrlHelper::reset();
        writeConfiguration(c.entries);
        zvtest::LogCapture log;
        EXPECT_EQ(ZRUrlHelper::UTRInstallUrl(), c.install);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

// A missing or refused address is looked for again at the next report.
TEST_F(UrlHelperTest, AbsentAddressIsNotKept) {
    // The http base is refused; only QVConfiguration is reset by writing again, not ZRUrlHelper,
    // so the https lookup below shows the refusal was not kept.
    writeConfiguration({{"UserServerURL", "http://user.example"}});
    EXPECT_FALSE(ZRUrlHelper::UTRInstallUrl());
    writeConfiguration({{"UserServerURL", "https://user.example"}});
    EXPECT_EQ(ZRUrlHelper::UTRInstallUrl(), "https://user.example/track/app_action/install");
}

TEST_F(UrlHelperTest, ShippedConfigurationNamesNoReportServer) {
    // The simulated device has no network: the shipped configuration names no report
    // server, so no report ever leaves the machine, and its other entries stay.
    fs::copy_file(fs::path(ZV_RESOURCES_DIR) / QVConfiguration::kFileName,
                  fs::path(Foundation::Paths::settingsAppBundlePath()) / QVConfiguration::kFileName);
    // The copied file is read fresh only after this reset.
    QVConfiguration::reset();
    for (unsigned mode : {0u, 1u}) {
        ZRUrlHelper::updateUrlMode(mode);
        const Addresses addresses = currentAddresses();
        // The streamed message is only evaluated when the check fails, which is when the address
        // holds a value, so it prints the address that should not be there.
        for (const auto& address : {addresses.install, addresses.upgrade, addresses.add, addresses.remove})
            EXPECT_FALSE(address) << *address;
    }
    // The shipped file's other entries are still read.
    EXPECT_TRUE(QVConfiguration::stringValue(QVConfiguration::kDefaultPasscodeKey));
    EXPECT_TRUE(QVConfiguration::stringValue("MailServiceURL"));
}

}  // namespace
