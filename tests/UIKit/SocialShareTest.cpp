// The social compose sheet and the share sheet: what they offer by the device's
// accounts and system, what Post and a chosen activity record, and their handlers.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Social/SLComposeViewController.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "UIKit/UIKitTestFixture.h"

namespace {

using namespace UIKit;
using Social::SLComposeViewController;
using Social::SLComposeViewControllerResult;

class SheetTest : public zvtest::UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Posts and shares are held statically on the classes, so they are cleared before each
        // test and again in TearDown. Without this, checks such as posts().size() == 1 would count
        // entries from earlier tests.
        SLComposeViewController::resetPosts();
        UIActivityViewController::resetShares();
        presenter = std::make_shared<UIViewController>();
        window = showWindow(presenter);
    }
    void TearDown() override {
        // Installing a default DeviceFacts undoes whatever setFacts put in place, so one test's
        // accounts or system version cannot carry into the next.
        Foundation::Device::setCurrent(Foundation::DeviceFacts{});
        SLComposeViewController::resetPosts();
        UIActivityViewController::resetShares();
        UIKitTest::TearDown();
    }

    // Replaces the current device facts as a whole: any field not set here takes its DeviceFacts
    // default. mail defaults to true, so only a case that needs no mail account passes false.
    static void setFacts(double foundationVersion, std::vector<std::string> accounts, bool mail = true) {
        Foundation::DeviceFacts facts;
        facts.foundationVersion = foundationVersion;
        facts.socialAccounts = std::move(accounts);
        facts.mailAccountConfigured = mail;
        Foundation::Device::setCurrent(facts);
    }

    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<UIWindow> window;
};

TEST_F(SheetTest, AServiceIsAvailableOnlyWithAnAccount) {
    // Before setFacts runs, the default facts are current, and under them Twitter is reported
    // unavailable.
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(Social::SLServiceTypeTwitter));   // none by default
    setFacts(Foundation::Device::kFoundationVersionIOS8,
             {Social::SLServiceTypeTwitter, Social::SLServiceTypeSinaWeibo, "com.example.social"});
    // The service is looked up by its type string: the literal here is found in the list that
    // setFacts was given through the SLServiceType constants.
    EXPECT_TRUE(SLComposeViewController::isAvailableForServiceType("com.apple.social.twitter"));
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType("com.apple.social.facebook"));
    EXPECT_TRUE(SLComposeViewController::isAvailableForServiceType("com.apple.social.sinaweibo"));
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType("com.apple.social.tencentweibo"));
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType("com.example.social"));   // not a service
    // A type outside the known services gets no sheet, even though it is in the account list. A
    // known service gets a sheet even with no account (Facebook is not in the list above), so
    // creating a sheet does not check availability.
    EXPECT_EQ(SLComposeViewController::composeViewControllerForServiceType("com.example.social"), nullptr);
    EXPECT_NE(SLComposeViewController::composeViewControllerForServiceType(Social::SLServiceTypeFacebook), nullptr);
}

TEST_F(SheetTest, PostRecordsThePostDismissesAndCallsTheHandler) {
    setFacts(Foundation::Device::kFoundationVersionIOS8, {Social::SLServiceTypeTwitter});
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(Social::SLServiceTypeTwitter);
    ASSERT_TRUE(sheet->setInitialText("I love Zenvarin"));
    std::vector<SLComposeViewControllerResult> results;
    sheet->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
    presenter->presentViewController(sheet, true);
    // drain lets the animated presentation finish, so the sheet's labels (the service name and the
    // initial text) are in the window's view tree for findViewWithText.
    drain();
    EXPECT_NE(Automation::findViewWithText("Twitter", window), nullptr);
    EXPECT_NE(Automation::findViewWithText("I love Zenvarin", window), nullptr);
    EXPECT_FALSE(sheet->setInitialText("changed"));

    // The handler runs within the tap, before any time advances, so results already holds Done on
    // the next line.
    ASSERT_TRUE(Automation::tap("Post"));
    EXPECT_EQ(results, std::vector<SLComposeViewControllerResult>{SLComposeViewControllerResult::Done});
    const auto posts = SLComposeViewController::posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].serviceType, "com.apple.social.twitter");
    EXPECT_EQ(posts[0].text, "I love Zenvarin");
    // Dismissal is animated. Advancing one second of automation time lets it finish, after which
    // the presenter no longer has a presented controller.
    Automation::advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // A fresh sheet for the cancel path. results still holds the earlier Done, so only its last
    // entry is checked.
    auto second = SLComposeViewController::composeViewControllerForServiceType(Social::SLServiceTypeTwitter);
    second->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
    presenter->presentViewController(second, false);
    drain();
    ASSERT_TRUE(Automation::tap("Cancel"));
    EXPECT_EQ(results.back(), SLComposeViewControllerResult::Cancelled);
    // Cancel records no post: the count stays at the one from the Post tap.
    EXPECT_EQ(SLComposeViewController::posts().size(), 1u);
}

// Collects the titles of the offered activities in the sheet's own order, which the expected lists
// in the table below depend on.
std::vector<std::string> titles(const UIActivityViewController& sheet) {
    std::vector<std::string> out;
    for (const auto& a : sheet.offeredActivities()) out.push_back(a.title);
    return out;
}

TEST_F(SheetTest, TheShareSheetOffersByItemsSystemAccountsAndExclusions) {
    const std::vector<UIActivityItem> textAndURL{UIActivityItem::text("Try it"),
                                                 UIActivityItem::URL("https://zenvarin.example")};
    const std::vector<std::string> excluded{UIActivityTypePrint, UIActivityTypeCopyToPasteboard,
                                            UIActivityTypeAssignToContact, UIActivityTypeAddToReadingList,
                                            UIActivityTypeSaveToCameraRoll, UIActivityTypeAirDrop};
    // One row per device setup: system version, social accounts, whether mail is configured, the
    // items, the exclusions, and the exact ordered titles the sheet should offer.
    struct Case {
        const char* what;
        double system;
        std::vector<std::string> accounts;
        bool mail;
        std::vector<UIActivityItem> items;
        std::vector<std::string> excluded;
        std::vector<std::string> offered;
    };
    // Worked through: row 1 has no social accounts, so no service titles appear. Row 2, on iOS 6
    // with Tencent and Facebook accounts, offers only Facebook among them. Row 3 has no mail
    // account and text only, so Mail and Add to Reading List drop out. Row 4 excludes six types,
    // leaving Message, Mail and Twitter.
    const std::vector<Case> cases = {
        {"iOS 8, nothing excluded", Foundation::Device::kFoundationVersionIOS8, {}, true, textAndURL, {},
         {"AirDrop", "Message", "Mail", "Copy", "Print", "Add to Reading List"}},
        {"iOS 6 has no AirDrop, reading list or Tencent", Foundation::Device::kFoundationVersionIOS6,
         {Social::SLServiceTypeTencentWeibo, Social::SLServiceTypeFacebook}, true, textAndURL, {},
         {"Message", "Mail", "Facebook", "Copy", "Print"}},
        {"text only: no reading list; no mail account", Foundation::Device::kFoundationVersionIOS7,
         {Social::SLServiceTypeTwitter, Social::SLServiceTypeSinaWeibo, Social::SLServiceTypeTencentWeibo}, false,
         {UIActivityItem::text("Try it")}, {},
         {"AirDrop", "Message", "Twitter", "Weibo", "Tencent Weibo", "Copy", "Print"}},
        {"the More screen's exclusions", Foundation::Device::kFoundationVersionIOS8, {Social::SLServiceTypeTwitter},
         true, textAndURL, excluded, {"Message", "Mail", "Twitter"}},
    };
    // Each row's facts are set before its sheet is built. The row label is streamed into any
    // failure message so a mismatch names its case.
    for (const auto& c : cases) {
        setFacts(c.system, c.accounts, c.mail);
        UIActivityViewController sheet(c.items, {});
        sheet.setExcludedActivityTypes(c.excluded);
        EXPECT_EQ(titles(sheet), c.offered) << c.what;
    }
}

// A custom activity. The sheet lists it by activityTitle and chooses it by activityType, and
// performActivity counts its calls so the test can see that the sheet ran it.
class OwnActivity : public UIActivity {
public:
    std::string activityType() const override { return "com.halvendor.Zenvarin.own"; }
    std::string activityTitle() const override { return "Own"; }
    void performActivity() override { ++performed; }
    int performed = 0;
};

TEST_F(SheetTest, ChoosingAnActivityRecordsTheShareAndCancelDoesNot) {
    zvtest::LogCapture log;
    auto own = std::make_shared<OwnActivity>();
    auto sheet = std::make_shared<UIActivityViewController>(
        std::vector<UIActivityItem>{UIActivityItem::text("Try \"it\""), UIActivityItem::URL("https://zenvarin.example")},
        std::vector<std::shared_ptr<UIActivity>>{own});
    // Only the string value for "subject" is kept. The unsupported key "title" is logged and
    // ignored, and the later numeric "subject" does not replace the string, so subject() still
    // returns the first value.
    sheet->setValueForKey("subject", Foundation::Value("Zenvarin"));
    sheet->setValueForKey("title", Foundation::Value("ignored"));
    sheet->setValueForKey("subject", Foundation::Value(7));
    EXPECT_EQ(sheet->subject(), "Zenvarin");
    EXPECT_TRUE(log.contains("\"title\""));
    sheet->setModalTransitionStyle(UIModalTransitionStyle::CoverVertical);
    std::vector<std::string> done;
    sheet->setCompletionHandler(
        [&](const std::string& type, bool completed) { done.push_back(type + (completed ? " yes" : " no")); });
    presenter->presentViewController(sheet, true);
    drain();
    // The custom activity is offered after the built-in ones, as the last title.
    EXPECT_EQ(titles(*sheet).back(), "Own");

    // Choosing Message calls the completion handler at once with the activity type and completed =
    // true, and records one share.
    ASSERT_TRUE(Automation::tap("Message"));
    EXPECT_EQ(done, std::vector<std::string>{"com.apple.UIKit.activity.Message yes"});
    auto shares = UIActivityViewController::shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].activityType, UIActivityTypeMessage);
    // The recorded text joins the text item and the URL with a single space, with the embedded
    // quotes kept as they are.
    EXPECT_EQ(shares[0].text, "Try \"it\" https://zenvarin.example");
    EXPECT_EQ(shares[0].subject, "Zenvarin");
    Automation::advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // chooseActivity returns false for a type the sheet does not offer. It still works on this
    // sheet after dismissal: choosing the custom type runs performActivity and records the second
    // share that is counted at the end.
    EXPECT_FALSE(sheet->chooseActivity(UIActivityTypeAssignToContact));   // not offered
    EXPECT_TRUE(sheet->chooseActivity("com.halvendor.Zenvarin.own"));
    EXPECT_EQ(own->performed, 1);

    auto second = std::make_shared<UIActivityViewController>(std::vector<UIActivityItem>{UIActivityItem::text("x")},
                                                             std::vector<std::shared_ptr<UIActivity>>{});
    second->setCompletionHandler(
        [&](const std::string& type, bool completed) { done.push_back(type + (completed ? " yes" : " no")); });
    presenter->presentViewController(second, false);
    drain();
    ASSERT_TRUE(Automation::tap("Cancel"));
    // A cancel reports an empty activity type with completed false, so the handler's entry is just
    // " no"; it adds no share.
    EXPECT_EQ(done.back(), " no");
    EXPECT_EQ(UIActivityViewController::shares().size(), 2u);
}

}  // namespace
