// The More and About screens as the "More" storyboard makes them: the heart button and
// its post, the feedback mail (composer or "mailto:"), the share sheet, the manual
// new-version check, follow us, the upper view, and the developer door; the `screen`
// lines and `tap-logo` of the device.

#include <cstdlib>
#include <optional>

#include "App/AppTestSupport.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/MessageUI/MFMailComposeViewController.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/RemoteConfigStore.h"
#include "Platform/Social/SLComposeViewController.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/Foundation/RunLoop.h"
#include "Zenvarin/QVAboutViewController.h"
#include "Zenvarin/QVAppText.h"
#include "Zenvarin/QVFeedbackMail.h"
#include "Zenvarin/QVMoreViewController.h"

namespace apptest {
namespace {

using UIKit::Automation;
using UIKit::UIApplicationHostScreen;
using Lines = std::vector<std::string>;

// 2027-01-15 08:00:00 UTC.
constexpr double kFixedDate = 1'800'000'000.0;
// The text typed at the developer door. The shipped digest refuses it, and it opens the door only
// after setConfiguration has written its digest under kDoorDigestKey.
constexpr char kDoorText[] = "let me in";

// Sets TZ for the test's life.
class ZoneGuard {
public:
    // The former value is copied into former_ before setenv runs, because setenv may invalidate
    // the pointer that getenv returned.
    explicit ZoneGuard(const char* zone) {
        if (const char* former = std::getenv("TZ")) former_ = former;
        ::setenv("TZ", zone, 1);
    }
    // Puts TZ back as it was, or unsets it if it was unset, so tests that run later read times in
    // their usual zone.
    ~ZoneGuard() {
        if (former_) {
            ::setenv("TZ", former_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Empty when TZ was not set before the guard was made.
    std::optional<std::string> former_;
};

// Every test starts with the recorder, sent mail, social posts and shares cleared and the clock at
// kFixedDate. nav and window hold whatever showMore last put on screen, and each call replaces
// them.
class MoreAboutTest : public AppTest {
protected:
    // The base SetUp runs first so its state exists before it is cleared. The clock is fixed so
    // that time-based text, such as the feedback subject, is the same on every run.
    void SetUp() override {
        AppTest::SetUp();
        Foundation::Recorder::clear();
        MessageUI::MFMailComposeViewController::resetSentMail();
        Social::SLComposeViewController::resetPosts();
        UIKit::UIActivityViewController::resetShares();
        clock->set(kFixedDate);
    }
    // Undoes SetUp in reverse order. The window is hidden before it and nav are released, and the
    // recorded mail, posts, shares and records are cleared again before the base teardown.
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        nav.reset();
        MessageUI::MFMailComposeViewController::resetSentMail();
        Social::SLComposeViewController::resetPosts();
        UIKit::UIActivityViewController::resetShares();
        Foundation::Recorder::clear();
        AppTest::TearDown();
    }

    // setSystem runs first, and the device facts are read after it, so the new version and idiom
    // are kept while the social accounts and the mail flag are overwritten. By default the device
    // has a mail account and is a phone.
    static void setFacts(double foundationVersion, std::vector<std::string> socialAccounts, bool mail = true,
                         Foundation::UserInterfaceIdiom idiom = Foundation::UserInterfaceIdiom::Phone) {
        setSystem(foundationVersion, idiom);
        Foundation::DeviceFacts facts = Foundation::Device::current();
        facts.socialAccounts = std::move(socialAccounts);
        facts.mailAccountConfigured = mail;
        Foundation::Device::setCurrent(facts);
    }
    // Changes (or with nothing, removes) one entry of the bundle's Configuration.plist.
    void setConfiguration(const std::string& key, const std::optional<std::string>& value) {
        // ASSERT_TRUE in a void helper returns early on failure, so a missing or non-dictionary
        // plist leaves the file untouched.
        auto config = Foundation::PropertyList::readFile(bundlePath + "/Configuration.plist");
        ASSERT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = *config->dictionaryValue();
        if (value) {
            values[key] = Foundation::Value(*value);
        } else {
            values.erase(key);
        }
        // The whole dictionary is written back. QVConfiguration is then reset, after the write, so
        // the configuration is read again with the changed entry.
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/Configuration.plist", Foundation::Value(values)));
        QVConfiguration::reset();
    }

    // The storyboard's More screen in a window.
    std::shared_ptr<QVMoreViewController> showMore() {
        // Returns nullptr in three cases: the storyboard is missing, its initial controller is not
        // a navigation controller, or the top controller is not a QVMoreViewController. settle
        // runs before the top controller is read so the screen has finished appearing.
        auto storyboard = UIKit::UIStoryboard::storyboardWithName("More", nullptr);
        if (!storyboard) return nullptr;
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        if (!nav) return nullptr;
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        Automation::settle();
        return std::dynamic_pointer_cast<QVMoreViewController>(nav->topViewController());
    }
    // Reaches About the way a user does, by tapping the "About Zenvarin" row on a freshly shown
    // More screen. Returns nullptr if either step fails.
    std::shared_ptr<QVAboutViewController> showAbout() {
        if (!showMore() || !Automation::tap("About Zenvarin")) return nullptr;
        Automation::settle();
        return std::dynamic_pointer_cast<QVAboutViewController>(nav->topViewController());
    }
    // Returns the details of the analytics event records in the order they were recorded, for
    // example "promotion|follow_us|twitter".
    static Lines events() {
        Lines details;
        for (const auto& r : Foundation::Recorder::records(Services::Analytics::kRecordEvent)) details.push_back(r.detail);
        return details;
    }
    static Lines openedURLs() { return UIKit::UIApplication::sharedApplication().openedURLs(); }
    // Returns the most recently shown alert, or nullptr if none is showing.
    static std::shared_ptr<UIKit::UIAlertView> frontAlert() {
        auto alerts = UIKit::UIAlertView::shownAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }
    // Matches whole screen lines exactly, not parts of a line.
    static bool hasLine(const std::string& line) {
        const auto lines = UIApplicationHostScreen::screenLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // With no value, the shared container is cleared. A later test notes that the check then reads
    // the latest version as 0. Otherwise the latest bundle version and a short version of "2.2.0"
    // are stored, and a fresh, refreshed container is installed as the shared one.
    static void writeContainer(std::optional<std::int64_t> latest) {
        if (!latest) {
            QVContainerSingleton::setSharedContainer(nullptr);
            return;
        }
        ASSERT_TRUE(Services::RemoteConfigStore::setInteger(QVAppDelegate::kContainerId,
                                                            QVAppDelegate::kContainerLatestBundleVersion, *latest));
        ASSERT_TRUE(Services::RemoteConfigStore::setString(QVAppDelegate::kContainerId,
                                                           QVAppDelegate::kContainerLatestShortVersion, "2.2.0"));
        auto container = std::make_shared<Services::RemoteConfigContainer>(QVAppDelegate::kContainerId, nullptr);
        container->refresh();
        QVContainerSingleton::setSharedContainer(container);
    }

    // The navigation controller from the More storyboard, kept so tests can push, pop and read the
    // top screen.
    std::shared_ptr<UIKit::UINavigationController> nav;
    // The window that shows nav, kept alive for the whole test.
    std::shared_ptr<UIKit::UIWindow> window;
};

// ---- the More screen ----

TEST_F(MoreAboutTest, MoreScreenShowsItsRowsAndCountsItsViews) {
    // A fresh More screen, checked first as it appears and then after the About row is tapped.
    auto more = showMore();
    ASSERT_TRUE(more);
    EXPECT_EQ(more->title(), "More");
    EXPECT_TRUE(more->isShowing());
    // The app title line comes first, then the rows from top to bottom.
    EXPECT_EQ(UIApplicationHostScreen::screenLines(),
              (Lines{"app: \"More\"", "row: \"Send Feedback\"", "row: \"Tell a Friend\"",
                     "row: \"Check for a New Version\"", "row: \"About Zenvarin\""}));
    ASSERT_TRUE(Automation::tap("About Zenvarin"));
    Automation::settle();
    EXPECT_FALSE(more->isShowing());
    EXPECT_TRUE(std::dynamic_pointer_cast<QVAboutViewController>(nav->topViewController()));
    EXPECT_EQ(nav->topViewController()->title(), "About");
    // One screen record is made per appearance: More first, then About after the push.
    const auto screens = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].detail, "QVMoreViewController");
    EXPECT_EQ(screens[1].detail, "QVAboutViewController");
}

// The six cases give the preference order: Twitter, then Facebook, then Sina Weibo, then Tencent
// Weibo. Tencent Weibo counts only from iOS 7. For example, {tencent, facebook, twitter} picks
// twitter even though it is listed last, and Tencent Weibo alone on iOS 6 gives no heart.
TEST_F(MoreAboutTest, TheHeartButtonNeedsASocialAccountAndPostsToTheFirstService) {
    const std::string twitter = Social::SLServiceTypeTwitter, facebook = Social::SLServiceTypeFacebook,
                      weibo = Social::SLServiceTypeSinaWeibo, tencent = Social::SLServiceTypeTencentWeibo;
    // If chosen is empty, no service is picked and no heart button should appear.
    struct Case {
        double foundation;
        std::vector<std::string> accounts;
        std::optional<std::string> chosen;
    } cases[] = {
        {Foundation::Device::kFoundationVersionIOS8, {}, std::nullopt},
        {Foundation::Device::kFoundationVersionIOS6, {tencent}, std::nullopt},
        {Foundation::Device::kFoundationVersionIOS7, {tencent}, tencent},
        {Foundation::Device::kFoundationVersionIOS6, {tencent, weibo}, weibo},
        {Foundation::Device::kFoundationVersionIOS8, {tencent, facebook, twitter}, twitter},
        {Foundation::Device::kFoundationVersionIOS8, {weibo, facebook}, facebook},
    };
    // Each case sets new device facts and shows a new More screen. The previous window is hidden
    // at the end of each pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.foundation) + " " + c.chosen.value_or("none"));
        setFacts(c.foundation, c.accounts);
        EXPECT_EQ(QVMoreViewController::selectSLServiceType(), c.chosen);
        auto more = showMore();
        ASSERT_TRUE(more);
        EXPECT_EQ(more->targetServiceType(), c.chosen);
        auto heart = more->navigationItem()->rightBarButtonItem();
        // The heart is present exactly when a service was chosen.
        ASSERT_EQ(heart != nullptr, c.chosen.has_value());
        if (heart) {
            ASSERT_TRUE(heart->image());
            EXPECT_EQ(heart->style(), UIKit::UIBarButtonItemStyle::Plain);
        }
        window->setHidden(true);
    }

    // Posting and cancelling, each with its log line and event.
    zvtest::LogCapture log;
    // A device with a Twitter account only, so the heart posts to Twitter.
    setFacts(Foundation::Device::kFoundationVersionIOS8, {twitter});
    auto more = showMore();
    ASSERT_TRUE(more);
    // The first pass posts and the second cancels. Each pass opens a fresh compose sheet from the
    // heart.
    for (bool post : {true, false}) {
        // The heart is found by its accessibility label, "Like", because it has an image and no
        // title.
        ASSERT_TRUE(Automation::tap("Like")) << "the heart, by its label";
        Automation::settle();
        auto sheet = std::dynamic_pointer_cast<Social::SLComposeViewController>(more->presentedViewController());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->serviceType(), twitter);
        EXPECT_EQ(sheet->initialText(), "I keep my apps private with Zenvarin, and I love it!");
        // Either answer must dismiss the sheet from the More screen.
        post ? sheet->post() : sheet->cancel();
        Automation::settle();
        EXPECT_FALSE(more->presentedViewController());
    }
    // Events appear in order, each named with the service identifier and ending in the outcome.
    EXPECT_EQ(events(), (Lines{"promotion|like_with_com.apple.social.twitter|done",
                               "promotion|like_with_com.apple.social.twitter|canceled"}));
    EXPECT_TRUE(log.contains("Post succeeded"));
    EXPECT_TRUE(log.contains("Post canceled"));
    // Only the post is recorded, because a cancelled sheet leaves no post.
    ASSERT_EQ(Social::SLComposeViewController::posts().size(), 1u);
    EXPECT_TRUE(hasLine("posted: com.apple.social.twitter \"I keep my apps private with Zenvarin, and I love it!\""));
}

TEST_F(MoreAboutTest, TheShareSheetCarriesTheTextAndHomePageAndLeavesOutTheSystemsExtras) {
    using namespace UIKit;
    // These activity types are excluded on every system version.
    const Lines always{UIActivityTypePrint, UIActivityTypeCopyToPasteboard, UIActivityTypeAssignToContact};
    Lines fromIOS7 = always;
    // From iOS 7 on, reading list, camera roll and AirDrop are excluded as well.
    fromIOS7.insert(fromIOS7.end(), {UIActivityTypeAddToReadingList, UIActivityTypeSaveToCameraRoll, UIActivityTypeAirDrop});
    for (double foundation : {Foundation::Device::kFoundationVersionIOS6, Foundation::Device::kFoundationVersionIOS8}) {
        SCOPED_TRACE(foundation);
        setFacts(foundation, {});
        // Shares are cleared on each pass so the "shared:" line checked below comes from this
        // pass.
        UIActivityViewController::resetShares();
        auto more = showMore();
        ASSERT_TRUE(more);
        ASSERT_TRUE(Automation::tap("Tell a Friend"));
        Automation::settle();
        auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(more->presentedViewController());
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->activityItems().size(), 2u);
        EXPECT_EQ(sheet->activityItems()[0].kind, UIActivityItem::Kind::Text);
        EXPECT_EQ(sheet->activityItems()[0].value,
                  "Zenvarin locks the apps you choose behind a passcode or a pattern. Have a look:");
        EXPECT_EQ(sheet->activityItems()[1].kind, UIActivityItem::Kind::URL);
        EXPECT_EQ(sheet->activityItems()[1].value, "https://www.zenvarin.example/");
        EXPECT_EQ(sheet->subject(), "Have a look at Zenvarin");
        EXPECT_EQ(sheet->modalTransitionStyle(), UIModalTransitionStyle::CoverVertical);
        // The comparison is strictly greater than iOS 6. The iOS 8 pass expects the six types and
        // the iOS 6 pass expects only the three.
        EXPECT_EQ(sheet->excludedActivityTypes(), foundation > Foundation::Device::kFoundationVersionIOS6 ? fromIOS7 : always);
        // AirDrop and reading list are never offered, including on iOS 6, where they are not in
        // the exclusion list.
        for (const auto& offered : sheet->offeredActivities()) {
            EXPECT_NE(offered.type, UIActivityTypeAirDrop);
            EXPECT_NE(offered.type, UIActivityTypeAddToReadingList);
        }
        // Choosing Mail shares the text and the URL, joined by one space, as the "shared:" line
        // shows.
        ASSERT_TRUE(sheet->chooseActivity(UIActivityTypeMail));
        Automation::settle();
        EXPECT_TRUE(hasLine("shared: \"Zenvarin locks the apps you choose behind a passcode or a pattern. Have a look: "
                            "https://www.zenvarin.example/\""));
        window->setHidden(true);
    }
}

// ---- the feedback mail ----

TEST_F(MoreAboutTest, FeedbackMailFromBothScreensWithAndWithoutAMailAccount) {
    // The subject's time is the fixed clock read in this zone, which is eight hours ahead of UTC.
    // The guard restores TZ when the test ends.
    ZoneGuard zone("Asia/Shanghai");
    const std::string subject = "[Zenvarin_2.1.0]_2027/01/15-16:00:00";
    // Both screens offer "Send Feedback", and each gets its own clean run.
    for (bool fromAbout : {false, true}) {
        SCOPED_TRACE(fromAbout ? "About" : "More");
        MessageUI::MFMailComposeViewController::resetSentMail();
        setFacts(Foundation::Device::kFoundationVersionIOS7, {}, true);
        // Both pointers are cast to UIViewController so one variable can hold either screen.
        std::shared_ptr<UIKit::UIViewController> screen = fromAbout ? std::shared_ptr<UIKit::UIViewController>(showAbout())
                                                                    : showMore();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(Automation::tap("Send Feedback"));
        Automation::settle();
        auto composer = std::dynamic_pointer_cast<MessageUI::MFMailComposeViewController>(screen->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->toRecipients(), Lines{"support@zenvarin.example"});
        EXPECT_EQ(composer->subject(), subject);
        // The body is the device's model string and system version joined by a hyphen, followed by
        // four newlines of empty space, as plain text.
        EXPECT_EQ(composer->messageBody(), "iPhone7,2-7.0\n\n\n\n");
        EXPECT_FALSE(composer->isMessageBodyHTML());
        // While the composer is showing there is a mail line. Once the mail is sent, that line is
        // replaced by the same line ending in " sent".
        EXPECT_TRUE(hasLine("mail: support@zenvarin.example \"" + subject + "\""));
        composer->send();
        Automation::settle();
        EXPECT_FALSE(screen->presentedViewController()) << "the screen dismisses the composer";
        EXPECT_FALSE(hasLine("mail: support@zenvarin.example \"" + subject + "\""));
        EXPECT_TRUE(hasLine("mail: support@zenvarin.example \"" + subject + "\" sent"));

        // Without a mail account the system opens the address.
        setFacts(Foundation::Device::kFoundationVersionIOS7, {}, false);
        ASSERT_TRUE(Automation::tap("Send Feedback"));
        Automation::settle();
        EXPECT_FALSE(screen->presentedViewController());
        ASSERT_FALSE(openedURLs().empty());
        EXPECT_EQ(openedURLs().back(),
                  "mailto:support@zenvarin.example?subject=%5BZenvarin_2.1.0%5D_2027%2F01%2F15-16%3A00%3A00");
        // The window is hidden before the next pass shows its own.
        window->setHidden(true);
    }
}

// Letters, digits and '-', '_', '.', '~' pass through unchanged. Space, '&', '=', '?', '#', '+',
// brackets, '/', ':' and '%' are percent-encoded. Non-ASCII text is encoded byte by byte in UTF-8,
// and an empty subject leaves nothing after "subject=".
TEST(FeedbackMailAddress, TheSubjectIsPercentEncoded) {
    struct Case {
        const char* subject;
        const char* url;
    } cases[] = {
        {"plain-text_1.0~", "mailto:a@b.example?subject=plain-text_1.0~"},
        {"a b&c=d?e#f+g", "mailto:a@b.example?subject=a%20b%26c%3Dd%3Fe%23f%2Bg"},
        {"[x]_1/2:3%", "mailto:a@b.example?subject=%5Bx%5D_1%2F2%3A3%25"},
        {"\u53cd\u9988", "mailto:a@b.example?subject=%E5%8F%8D%E9%A6%88"},
        {"", "mailto:a@b.example?subject="},
    };
    for (const auto& c : cases) EXPECT_EQ(QVFeedbackMail::mailtoURL("a@b.example", c.subject), c.url) << c.subject;
}

// ---- the new-version check ----

TEST_F(MoreAboutTest, TheNewVersionCheckOffersOnlyANewerVersionNotYetAnnounced) {
    // The installed bundle version is 20, and every case compares against it.
    setInfo("CFBundleVersion", Foundation::Value("20"));
    // container is the latest version that writeContainer stores, or none. announced is the
    // version already stored as announced. debug appends figures to the alert message.
    struct Case {
        const char* name;
        std::optional<std::int64_t> container;
        std::int64_t announced;
        bool debug;
        Lines alert;  // title, message, buttons
    } cases[] = {
        {"newer", 21, 0, false,
         {"New Version Available", "Zenvarin 2.2.0 is available. Update it now in the package manager?", "OK", "Not Now"}},
        {"newer, debug", 21, 0, true,
         {"New Version Available", "Zenvarin 2.2.0 is available. Update it now in the package manager?, 20 -> 21", "OK", "Not Now"}},
        {"same", 20, 0, false, {"Check for a New Version", "You have the latest version.", "OK"}},
        {"same, debug", 20, 0, true, {"Check for a New Version", "You have the latest version., latestVersion=20", "OK"}},
        {"announced", 21, 21, false, {"Check for a New Version", "You have the latest version.", "OK"}},
        {"no container", std::nullopt, 0, false, {"Check for a New Version", "You have the latest version.", "OK"}},
        {"no container, debug", std::nullopt, 0, true,
         {"Check for a New Version", "You have the latest version., latestVersion=0", "OK"}},
    };
    // One More screen serves all the cases, and each case's alert is closed with "OK".
    auto more = showMore();
    ASSERT_TRUE(more);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeContainer(c.container);
        // Announcing 21 hides a latest version of 21. Only a version above both the installed 20
        // and the announced value is offered, as the "newer" and "announced" cases show.
        QVConfigHost::setLatestBundleVersion(c.announced);
        // In debug mode the offer message ends with ", 20 -> 21". The no-offer message ends with
        // ", latestVersion=N", where N is 0 when there is no container.
        QVConfigHost::setDebugMode(c.debug);
        ASSERT_TRUE(Automation::tap("Check for a New Version"));
        settle();
        auto alert = frontAlert();
        ASSERT_TRUE(alert);
        Lines shown{alert->title(), alert->message()};
        for (long i = 0; i < alert->numberOfButtons(); ++i) shown.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(shown, c.alert);
        // Only the offer alert, with its four entries (title, message and two buttons), has a
        // delegate to act on the answer.
        EXPECT_EQ(alert->delegate() != nullptr, c.alert.size() == 4);
        // Neither showing the alert nor answering it changes the stored announced version.
        EXPECT_EQ(QVConfigHost::latestBundleVersion(), c.announced) << "the check stores nothing";
        // "OK" closes every alert. On the two offer cases it also opens the package page, which
        // gives the two URLs below.
        ASSERT_TRUE(Automation::tap("OK"));
        settle();
    }
    // "OK" on the offer opens the package manager's page; "Not Now" opens nothing.
    EXPECT_EQ(openedURLs(), (Lines{"cydia://package/com.halvendor.Zenvarin", "cydia://package/com.halvendor.Zenvarin"}));
    // An offer is shown again and answered "Not Now". The URL count stays at two because that
    // answer opens nothing.
    writeContainer(21);
    QVConfigHost::setLatestBundleVersion(0);
    ASSERT_TRUE(Automation::tap("Check for a New Version"));
    settle();
    ASSERT_TRUE(Automation::tap("Not Now"));
    settle();
    EXPECT_EQ(openedURLs().size(), 2u);
}

TEST_F(MoreAboutTest, ABundleVersionBelowZeroWithoutAContainerOffersNothing) {
    // 4294967294 reads as -2 (a 32-bit version); no container reads as version 0.
    setInfo("CFBundleVersion", Foundation::Value("4294967294"));
    writeContainer(std::nullopt);
    // A latest version of 0 is above both the installed -2 and the announced -1, yet no offer
    // appears without a container.
    QVConfigHost::setLatestBundleVersion(-1);
    ASSERT_TRUE(showMore());
    ASSERT_TRUE(Automation::tap("Check for a New Version"));
    settle();
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Check for a New Version");
    EXPECT_EQ(alert->message(), "You have the latest version.");
}

TEST_F(MoreAboutTest, OneCheckAtATimeAndNoAnswerOnceTheScreenHasGone) {
    // A latest version of 13 is newer than the installed version here, so a finished check offers
    // it.
    writeContainer(13);
    auto more = showMore();
    ASSERT_TRUE(more);
    // A second tap while the check runs starts nothing.
    more->checkNewVersion();
    EXPECT_TRUE(more->isCheckingNewVersion());
    more->checkNewVersion();
    settle();
    EXPECT_FALSE(more->isCheckingNewVersion());
    ASSERT_EQ(UIKit::UIAlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(frontAlert()->title(), "New Version Available");
    ASSERT_TRUE(Automation::tap("Not Now"));
    settle();

    // Leaving before the answer: no alert, over any screen; the next check runs again.
    more->checkNewVersion();
    nav->pushViewController(std::make_shared<UIKit::UIViewController>(), false);
    EXPECT_FALSE(more->isShowing());
    settle();
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
    EXPECT_FALSE(more->isCheckingNewVersion());
    // Back on More, a new check gives exactly one alert, because the earlier one was dismissed
    // with "Not Now".
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(more->isShowing());
    more->checkNewVersion();
    settle();
    EXPECT_EQ(UIKit::UIAlertView::shownAlerts().size(), 1u);
}

// ---- the About screen ----

TEST_F(MoreAboutTest, AboutShowsTheVersionAndSizesItsUpperViewForTheDevice) {
    // upperHeight is the expected frame height, and centreConstant is the horizontal offset of
    // both centring constraints.
    struct Case {
        Foundation::UserInterfaceIdiom idiom;
        double upperHeight;
        double centreConstant;
    } cases[] = {
        // The table's height between the status and navigation bars, less 235.
        {Foundation::UserInterfaceIdiom::Phone, 667 - 64 - 235, 0},
        {Foundation::UserInterfaceIdiom::Pad, 1024 - 64 - 235, -100},
    };
    for (const auto& c : cases) {
        setFacts(Foundation::Device::kFoundationVersionIOS8, {}, true, c.idiom);
        auto about = showAbout();
        ASSERT_TRUE(about);
        EXPECT_FALSE(about->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(about->versionLabel()->text(), "Version 2.1.0");
        EXPECT_EQ(about->appNameLabel()->text(), "Zenvarin");
        EXPECT_TRUE(about->logoImageView()->image());
        EXPECT_TRUE(about->logoImageView()->isUserInteractionEnabled());
        // Five taps on the logo are what open the developer door below.
        EXPECT_EQ(about->logoTapRecognizer()->numberOfTapsRequired(), 5);
        EXPECT_DOUBLE_EQ(about->upperView()->frame().height(), c.upperHeight);
        EXPECT_DOUBLE_EQ(about->upperView()->frame().origin.y, 0);
        EXPECT_DOUBLE_EQ(about->upperAreaCenter()->constant(), c.centreConstant);
        EXPECT_DOUBLE_EQ(about->copyrightCenter()->constant(), c.centreConstant);
        EXPECT_TRUE(hasLine("row: \"Follow Us\""));
        EXPECT_TRUE(hasLine("row: \"Home Page\""));
        window->setHidden(true);
    }
    // A short screen keeps the upper view 250 points high.
    Foundation::DeviceFacts facts = Foundation::Device::current();
    // With a 400-point screen, 400 - 64 - 235 = 101, which is below 250, so the upper view's
    // height is held at 250.
    facts.screenHeight = 400;
    facts.idiom = Foundation::UserInterfaceIdiom::Phone;
    facts.screenWidth = 320;
    Foundation::Device::setCurrent(facts);
    auto about = showAbout();
    ASSERT_TRUE(about);
    EXPECT_DOUBLE_EQ(about->upperView()->frame().height(), 250);
}

// This runs the whole app launch rather than the storyboard alone, so the tab bar and real screen
// sizes shape the layout.
TEST_F(MoreAboutTest, InTheAppAboutFitsAboveTheTabBarAndCentresItsAreasOverTheRows) {
    struct Case {
        const char* name;
        double foundationVersion;
        Foundation::UserInterfaceIdiom idiom;
        double width, height;
    };
    using Idiom = Foundation::UserInterfaceIdiom;
    // Three screen sizes, one per device and system, each launched fresh.
    for (const Case& c : {Case{"iPhone 5, iOS 7", Foundation::Device::kFoundationVersionIOS7, Idiom::Phone, 320, 568},
                          Case{"iPhone 6, iOS 8", Foundation::Device::kFoundationVersionIOS8, Idiom::Phone, 375, 667},
                          Case{"iPad, iOS 8", Foundation::Device::kFoundationVersionIOS8, Idiom::Pad, 768, 1024}}) {
        SCOPED_TRACE(c.name);
        setFacts(c.foundationVersion, {}, true, c.idiom);
        Foundation::DeviceFacts facts = Foundation::Device::current();
        facts.screenWidth = c.width;
        facts.screenHeight = c.height;
        Foundation::Device::setCurrent(facts);
        // The app is launched, then "More" is reached through the tab bar and About through its
        // row.
        launch();
        ASSERT_TRUE(Automation::tap("More"));
        Automation::settle();
        ASSERT_TRUE(Automation::tap("About Zenvarin"));
        Automation::settle();
        auto appWindow = UIKit::UIApplication::sharedApplication().keyWindow();
        ASSERT_TRUE(appWindow);
        // Layout is forced before anything is measured, so frames reflect the device set above.
        appWindow->layoutIfNeeded();
        // The table holding the rows, and its screen.
        std::shared_ptr<UIKit::UIView> view = Automation::findViewWithText("Follow Us");
        while (view && !std::dynamic_pointer_cast<UIKit::UITableView>(view)) view = view->superview();
        // The table is found by walking up from the "Follow Us" label to its nearest UITableView
        // ancestor.
        auto tableView = std::dynamic_pointer_cast<UIKit::UITableView>(view);
        ASSERT_TRUE(tableView);
        // The table's delegate must be the About screen, which gives access to its logo view.
        auto about = std::dynamic_pointer_cast<QVAboutViewController>(tableView->delegate());
        ASSERT_TRUE(about);
        // Converting to a nil view gives window coordinates, so the table and its cells are
        // measured on one axis.
        auto inWindow = [](const std::shared_ptr<UIKit::UIView>& v) { return v->convertRectToView(v->bounds(), nullptr); };
        const UIKit::CGRect shown = inWindow(tableView);

        // Every row stands whole inside the table's visible area, above any tab bar.
        for (long row = 0; row < 3; ++row) {
            // cellForRowAtIndexPath gives null for a row that is not on screen, so a null cell
            // means the row is hidden. The loop covers rows 0 to 2.
            auto cell = tableView->cellForRowAtIndexPath(UIKit::NSIndexPath(row, 0));
            ASSERT_TRUE(cell) << "row " << row << " is not on screen";
            const UIKit::CGRect r = inWindow(cell);
            EXPECT_GE(r.minY(), shown.minY());
            EXPECT_LE(r.maxY(), shown.maxY()) << "row " << row << " is cut at the bottom";
        }
        // The logo and the copyright are centred over the rows, and inside the table.
        const UIKit::CGRect row = inWindow(tableView->cellForRowAtIndexPath(UIKit::NSIndexPath(0, 0)));
        // The logo's centre must be within one point of the first row's centre.
        const UIKit::CGRect logo = inWindow(about->logoImageView());
        EXPECT_NEAR(logo.midX(), row.midX(), 1);
        auto copyright = Automation::findViewWithText(QVAppText::localized("LABEL_COPYRIGHT"));
        ASSERT_TRUE(copyright);
        const UIKit::CGRect line = inWindow(copyright);
        EXPECT_NEAR(line.midX(), row.midX(), 1);
        EXPECT_GE(line.minX(), shown.minX());
        EXPECT_LE(line.maxX(), shown.maxX());
        // The application and the main run loop are reset so the next case launches from scratch.
        UIKit::UIApplication::sharedApplication().reset();
        Foundation::RunLoop::main().reset();
    }
}

TEST_F(MoreAboutTest, FollowUsOpensTheProfileAndTellsTheEvent) {
    // About is reached through More, so the "Follow Us" row is on screen.
    ASSERT_TRUE(showAbout());
    ASSERT_TRUE(Automation::tap("Follow Us"));
    Automation::settle();
    // Exactly one openURL record is made, and it carries the Twitter web URL.
    const auto opened = Foundation::Recorder::records("openURL");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].detail, NWUtil::kTwitterWebURL);
    EXPECT_EQ(openedURLs(), Lines{NWUtil::kTwitterWebURL}) << "the system is asked to open it";
    // The tap also reports the follow as a promotion event naming Twitter.
    EXPECT_EQ(events(), Lines{"promotion|follow_us|twitter"});
}

TEST_F(MoreAboutTest, TheVersionLabelShowsWhatIsNew) {
    auto about = showAbout();
    ASSERT_TRUE(about);
    // The version label itself is tappable, and a tap opens the dialog for the current version.
    ASSERT_TRUE(Automation::tap(about->versionLabel()));
    Automation::settle();
    EXPECT_TRUE(Automation::findViewWithText("What's New in 2.1.0")) << "the what's-new dialog";
}

// ---- the developer door ----

class DeveloperDoorTest : public MoreAboutTest {
protected:
    // Taps the logo `n` times, then lets the multi-tap interval pass.
    void tapLogo(int n) {
        // The outcome carries an error when the taps could not be made. The clock then moves one
        // second on, so the next call counts from zero rather than continuing the last run of
        // quick taps.
        auto outcome = UIApplicationHostScreen::tapLogo(n);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        Automation::settle();
        clock->advance(1);
    }
    // Types text into the alert's field, checks what the field holds, then taps the named button.
    void answerDoor(const std::string& text, const std::string& button) {
        auto alert = frontAlert();
        ASSERT_TRUE(alert);
        // Typed as a user types: into the field the alert gave the keyboard to.
        if (!text.empty()) {
            // Typing goes to whichever field holds the keyboard. Empty text types nothing, so the
            // check below expects an empty field.
            const auto typed = UIApplicationHostScreen::typeText(text);
            ASSERT_TRUE(typed.ok) << typed.error;
        }
        // The field must hold exactly the text, so nothing from an earlier answer is left in it.
        EXPECT_EQ(alert->textFieldAtIndex(0)->text(), text);
        ASSERT_TRUE(Automation::tap(button));
        Automation::settle();
    }
    // The screen line the door alert makes, with its title, question and two buttons.
    static std::string doorAlertLine() { return "alert: \"Developer\" \"Should I open the door for you?\" \"Cancel\" \"Open\""; }
};

TEST_F(DeveloperDoorTest, FewerThanFiveTapsDoNothingAndAWrongTextShowsAndStoresNothing) {
    // The shipped digest: no text here is the door's.
    auto about = showAbout();
    // About is shown with the configuration as shipped, with no digest written by the test.
    ASSERT_TRUE(about);
    // Four taps fall short of the five the recognizer needs, so no alert appears.
    tapLogo(4);
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
    tapLogo(5);
    ASSERT_TRUE(hasLine(doorAlertLine()));
    EXPECT_EQ(frontAlert()->alertViewStyle(), UIKit::UIAlertViewStyle::SecureTextInput);
    // The shipped digest refuses kDoorText. Nothing is presented, the door is not stored as
    // opened, and no alert is left.
    answerDoor(kDoorText, "Open");
    EXPECT_FALSE(about->presentedViewController());
    EXPECT_FALSE(QVConfigHost::developerDoorOpened());
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
    // The door can be asked again, and cancelled.
    tapLogo(5);
    // After the refusal, the door alert can be raised again, and "Cancel" with an empty field also
    // leaves the door shut.
    ASSERT_TRUE(hasLine(doorAlertLine()));
    answerDoor("", "Cancel");
    EXPECT_FALSE(about->presentedViewController());
    EXPECT_FALSE(QVConfigHost::developerDoorOpened());
}

TEST_F(DeveloperDoorTest, TheRightTextOpensTheDeveloperScreensAndIsRemembered) {
    // The digest of kDoorText is written under kDoorDigestKey, so that text now opens the door.
    setConfiguration(QVAboutViewController::kDoorDigestKey, NWUtil::advSha1WithString(kDoorText));
    struct Case {
        Foundation::UserInterfaceIdiom idiom;
        UIKit::UIModalPresentationStyle style;
    } cases[] = {{Foundation::UserInterfaceIdiom::Phone, UIKit::UIModalPresentationStyle::FullScreen},
                 {Foundation::UserInterfaceIdiom::Pad, UIKit::UIModalPresentationStyle::FormSheet}};
    for (const auto& c : cases) {
        // The remembered flag is cleared for each case, so each one goes through the alert.
        QVConfigHost::setDeveloperDoorOpened(false);
        setFacts(Foundation::Device::kFoundationVersionIOS8, {}, true, c.idiom);
        auto about = showAbout();
        ASSERT_TRUE(about);
        tapLogo(5);
        // A wrong text first: nothing is presented, and a later right answer still works.
        answerDoor("let me out", "Open");
        EXPECT_FALSE(about->presentedViewController());
        tapLogo(5);
        // The right text presents the developer screens and stores the door as opened.
        answerDoor(kDoorText, "Open");
        EXPECT_TRUE(QVConfigHost::developerDoorOpened());
        auto developer = about->presentedViewController();
        ASSERT_TRUE(developer);
        // The shown controller must have the same dynamic type as the Develop storyboard's initial
        // controller.
        auto expected = UIKit::UIStoryboard::storyboardWithName("Develop", nullptr)->instantiateInitialViewController();
        const auto& shown = *developer;
        const auto& made = *expected;
        EXPECT_EQ(typeid(shown), typeid(made));
        // On a phone the developer screens cover the full screen. On a pad they show as a form
        // sheet.
        EXPECT_EQ(developer->modalPresentationStyle(), c.style);

        // Once open, five taps open the screens at once.
        developer->dismissViewControllerAnimated(false);
        // The developer screens are dismissed so that five taps can be checked on their own.
        Automation::settle();
        ASSERT_FALSE(about->presentedViewController());
        // Once the door is remembered as open, five taps present the screens with no alert.
        tapLogo(5);
        EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
        EXPECT_TRUE(about->presentedViewController());
        window->setHidden(true);
    }
}

TEST_F(DeveloperDoorTest, AMissingOrMalformedDigestKeepsTheDoorShut) {
    // An upper-cased copy of the right digest.
    std::string upper = NWUtil::advSha1WithString(kDoorText);
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The four entries are: a missing key, the upper-cased digest, the digest without its first
    // character, and an empty entry. Each must keep the door shut and log that it stays shut.
    const std::optional<std::string> entries[] = {std::nullopt, upper, NWUtil::advSha1WithString(kDoorText).substr(1), ""};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.value_or("(missing)"));
        // A fresh log capture for each entry, so each message is checked on its own.
        zvtest::LogCapture log;
        setConfiguration(QVAboutViewController::kDoorDigestKey, entry);
        auto about = showAbout();
        ASSERT_TRUE(about);
        tapLogo(5);
        answerDoor(kDoorText, "Open");
        EXPECT_FALSE(about->presentedViewController());
        EXPECT_FALSE(QVConfigHost::developerDoorOpened());
        EXPECT_TRUE(log.contains("the developer door stays shut"));
        window->setHidden(true);
    }
}

TEST_F(DeveloperDoorTest, TapLogoCountsOnFromTheLastQuickTapsAndNeedsTheLogo) {
    ASSERT_TRUE(showAbout());
    // Four, then at once five more: the fifth tap in a row asks; the rest reach the alert.
    ASSERT_TRUE(UIApplicationHostScreen::tapLogo(4).ok);
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty());
    // The first tap of the five completes five in a row and raises the alert. The alert covers the
    // logo, so the other four do not reach it, and the note reports this.
    auto outcome = UIApplicationHostScreen::tapLogo(5);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.note, "the logo was covered after 1 taps; the other 4 did not reach it");
    EXPECT_TRUE(hasLine(doorAlertLine()));
    ASSERT_TRUE(Automation::tap("Cancel"));
    Automation::settle();

    // Popping About removes the logo from the screen, so tapLogo fails with an error naming the
    // missing logo.
    nav->popViewControllerAnimated(false);
    Automation::settle();
    outcome = UIApplicationHostScreen::tapLogo(5);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("no logo"), std::string::npos);
}

}  // namespace
}  // namespace apptest
