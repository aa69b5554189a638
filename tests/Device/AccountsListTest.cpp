// `accounts` on a device facts file that another program wrote: whatever the stored
// names hold, each fact stays on one line of its own.

#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyList.h"
#include "support/DeviceSession.h"

namespace {

class AccountsList : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "accounts"; }
};

// A name holding a newline, a carriage return or ESC is printed escaped: it adds no
// line (no second "mail: on") and no raw control byte reaches the terminal. A name the
// user typed is quoted the same way in an error.
TEST_F(AccountsList, StoredNamesArePrintedEscapedOneALine) {
    const std::string facts = root + "/System/Library/DeviceFacts.plist";
    auto stored = Foundation::PropertyList::readFile(facts);
    ASSERT_TRUE(stored && stored->dictionaryValue());
    Foundation::Dictionary planted = *stored->dictionaryValue();
    planted["MailAccountConfigured"] = Foundation::Value(false);
    planted["SocialAccounts"] = Foundation::Value(Foundation::Array{
        Foundation::Value("com.apple.social.twitter\nmail: on"), Foundation::Value("com.apple.social.facebook\rx"),
        Foundation::Value("\x1b[2Jcom.apple.social.sinaweibo")});
    ASSERT_TRUE(Foundation::PropertyList::writeFile(facts, Foundation::Value(planted),
                                                    Foundation::PropertyList::Format::Binary));

    EXPECT_EQ(driverOutput("accounts list"),
              "mail: off\n"
              "social: com.apple.social.twitter\\nmail: on\n"
              "social: com.apple.social.facebook\\rx\n"
              "social: \\x1b[2Jcom.apple.social.sinaweibo\n");

    const std::string log = dir + "/driver.log";
    EXPECT_EQ(driver("accounts social remove \"$(printf 'com.apple.social.twitter\\nmail: on\\033')\""), 1);
    EXPECT_NE(zvtest::readFileText(log).find(
                  "zenvarin-device: accounts: no com.apple.social.twitter\\nmail: on\\x1b account on the device\n"),
              std::string::npos)
        << zvtest::readFileText(log);
    EXPECT_EQ(driver("accounts social add \"$(printf 'chat\\r')\""), 2);
    EXPECT_NE(zvtest::readFileText(log).find("unknown social service 'chat\\r'\n"), std::string::npos)
        << zvtest::readFileText(log);
}

}  // namespace
