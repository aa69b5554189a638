// The mail composer: shown as a screen, Send records the mail and tells the
// delegate, Cancel only tells it, and without a mail account Send fails.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "UIKit/UIKitTestFixture.h"

namespace {

using namespace UIKit;
using MessageUI::MFMailComposeResult;
using MessageUI::MFMailComposeViewController;

// A screen that presents the composer and dismisses it when told it finished.
class Presenter : public UIViewController, public MessageUI::MFMailComposeViewControllerDelegate {
public:
    // Returns true so that the presenter reports it handles the finish callback. The composer
    // checks this before calling it.
    bool respondsToMailComposeControllerDidFinishWithResultError() const override { return true; }
    void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController& controller,
                                                       MFMailComposeResult result, const NSError* error) override {
        // Each finish is appended in order, so tests can check both how many results arrived and
        // their sequence. A null error leaves the domain empty.
        results.push_back(result);
        errorDomain = error ? error->domain : "";
        // The composer only leaves the screen through this dismissal. Without a delegate it stays
        // presented, as WithoutADelegateTheComposerStays shows.
        controller.dismissViewControllerAnimated(true);
    }
    std::vector<MFMailComposeResult> results;
    std::string errorDomain;
};

class MailComposeTest : public zvtest::UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // The record of sent mail is shared by all composers. It is cleared before and after each
        // test so that counts start from zero.
        MFMailComposeViewController::resetSentMail();
        presenter = std::make_shared<Presenter>();
        // The presenter must be on screen in a window before it can present the composer.
        window = showWindow(presenter);
    }
    void TearDown() override {
        MFMailComposeViewController::resetSentMail();
        UIKitTest::TearDown();
    }

    // Builds a composer with the presenter as its delegate and fills in recipient, subject and
    // body. It presents the composer with animation and drains, so its views exist before the test
    // looks for text or taps.
    std::shared_ptr<MFMailComposeViewController> present(const std::string& body, bool isHTML) {
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(presenter);
        composer->setToRecipients({"support@halvendor.example"});
        composer->setSubject("[Zenvarin_1.2]_2000/01/01-00:00:00");
        composer->setMessageBodyIsHTML(body, isHTML);
        presenter->presentViewController(composer, true);
        drain();
        return composer;
    }

    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<UIWindow> window;
};

TEST_F(MailComposeTest, SendRecordsTheMailAndTellsTheDelegate) {
    // The default device facts have a mail account, so sending is allowed.
    ASSERT_TRUE(MFMailComposeViewController::canSendMail());
    auto composer = present("iPhone7,2-8.1\n\n\n\n", false);
    EXPECT_NE(Automation::findViewWithText("To: support@halvendor.example", window), nullptr);
    EXPECT_NE(Automation::findViewWithText("Subject: [Zenvarin_1.2]_2000/01/01-00:00:00", window), nullptr);
    EXPECT_NE(Automation::findViewWithText("iPhone7,2-8.1\n\n\n\n", window), nullptr);
    // The composer shows its subject as the title of its top view controller.
    EXPECT_EQ(composer->topViewController()->title(), "[Zenvarin_1.2]_2000/01/01-00:00:00");

    ASSERT_TRUE(Automation::tap("Send"));
    // One tap gives exactly one Sent result.
    EXPECT_EQ(presenter->results, std::vector<MFMailComposeResult>{MFMailComposeResult::Sent});
    const auto sent = MFMailComposeViewController::sentMail();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].toRecipients, std::vector<std::string>{"support@halvendor.example"});
    EXPECT_EQ(sent[0].subject, "[Zenvarin_1.2]_2000/01/01-00:00:00");
    EXPECT_EQ(sent[0].body, "iPhone7,2-8.1\n\n\n\n");
    EXPECT_FALSE(sent[0].bodyIsHTML);
    // Advancing the clock one second lets the animated dismissal finish before checking that
    // nothing is presented.
    Automation::advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(MailComposeTest, CancelAndAMissingAccountSendNothing) {
    auto composer = present("<p>Hello <b>there</b></p>", true);
    // The tags are stripped for display, so an HTML body is found by its plain text.
    EXPECT_NE(Automation::findViewWithText("Hello there", window), nullptr);   // an HTML body shows its text
    ASSERT_TRUE(Automation::tap("Cancel"));
    EXPECT_EQ(presenter->results, std::vector<MFMailComposeResult>{MFMailComposeResult::Cancelled});
    // Advancing lets the cancel dismissal finish, so the next present in this test starts from a
    // clear screen.
    Automation::advance(1);

    // Device facts without a mail account make canSendMail false. The composer can still be
    // presented.
    Foundation::DeviceFacts facts;
    facts.mailAccountConfigured = false;
    Foundation::Device::setCurrent(facts);
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    present("body", false);
    ASSERT_TRUE(Automation::tap("Send"));
    // Sending without an account reports Failed, with an error in the composer's own domain, and
    // records no mail.
    EXPECT_EQ(presenter->results.back(), MFMailComposeResult::Failed);
    EXPECT_EQ(presenter->errorDomain, MFMailComposeViewController::kErrorDomain);
    EXPECT_TRUE(MFMailComposeViewController::sentMail().empty());
    // Putting back default facts restores the mail account for the tests that follow.
    Foundation::Device::setCurrent(Foundation::DeviceFacts{});
}

TEST_F(MailComposeTest, WithoutADelegateTheComposerStays) {
    // Captures what is logged during the test, so the missing-delegate message can be checked.
    zvtest::LogCapture log;
    auto composer = std::make_shared<MFMailComposeViewController>();
    presenter->presentViewController(composer, false);
    drain();
    ASSERT_TRUE(Automation::tap("Send"));
    // Send still records the mail, but with no delegate nothing dismisses the composer.
    EXPECT_EQ(MFMailComposeViewController::sentMail().size(), 1u);
    EXPECT_EQ(presenter->presentedViewController(), composer);
    EXPECT_TRUE(log.contains("no delegate"));
}

}  // namespace
