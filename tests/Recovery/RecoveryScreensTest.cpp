// The forgotten-code screens as the user meets them: from a lock screen's forgot
// button to the recovery screen, the mail to a local test server under the progress
// overlay, the checks of the typed code, and the reset to the configuration's default
// code, shown in an alert (passcode) or on the pattern-has-reset screen (pattern).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWPasscodeLock/NWRetrievePasscodeViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternHasResetViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLockViewController.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"
#include "ProductCommon/NWLock/NWPatternLock/NWRetrievePatternViewController.h"
#include "ProductCommon/NWUtil.h"
#include "Recovery/RecoveryScreensSupport.h"
#include "Recovery/RecoveryTestSupport.h"
#include "Services/LocalHTTPServer.h"
#include "support/Pixels.h"

namespace {

using namespace recoveryscreenstest;
using UIKit::Automation;
using UIKit::ProgressHUD;
using zvtest::LocalHTTPServer;
using zvtest::ScriptedReply;

constexpr const char* kMaskedAuthEmail = "s*****e@example.com";   // someone@example.com
constexpr const char* kOldPasscode = "1357";
constexpr const char* kDefaultPasscode = "8629";      // Configuration.plist
constexpr const char* kOldPattern = "03678";
constexpr const char* kDefaultPattern = "58214";      // Configuration.plist
constexpr std::uint32_t kDraw = 4'048'213;            // mails the code "048213"
constexpr const char* kMailedCode = "048213";
constexpr const char* kSendRowTitle = "Send Recovery Code";
constexpr const char* kResendRowTitle = "Send the Mail Again";
constexpr const char* kSendingText = "Sending…";
constexpr const char* kMailNotSent = "Mail Not Sent";
constexpr const char* kWrongCode = "Wrong Code";
constexpr const char* kCodeExpired = "Code Expired";
constexpr const char* kNoCodeEntered = "No Code Entered";
constexpr const char* kPasscodeReset = "Passcode Reset";
constexpr const char* kOK = "OK";

ScriptedReply success() { return ScriptedReply::json(200, R"({"Status":"Success"})"); }
ScriptedReply successWhenReleased() {
    ScriptedReply reply = success();
    reply.kind = ScriptedReply::Kind::AnswerWhenReleased;
    return reply;
}

std::string formField(const zvtest::ReceivedRequest& request, const std::string& name) {
    for (const auto& [key, value] : recoverytest::decodeForm(request.body))
        if (key == name) return value;
    return {};
}

class RecoveryScreensFlowTest : public RecoveryScreensTest {
protected:
    void SetUp() override {
        RecoveryScreensTest::SetUp();
        QVPasscodeHost::storePasscode(kOldPasscode);
        QVPasscodeHost::storePatternCode(kOldPattern);
        useDraw(kDraw);
    }

    // The passcode lock screen with a recovery address and the app's delegate, then its
    // forgot button: the recovery screen on top of the lock's navigation stack.
    std::shared_ptr<NWRetrievePasscodeViewController> openPasscodeRecovery(
        const std::shared_ptr<UIKit::UIImage>& picture = nullptr) {
        open([this, &picture](NWPasscodeLockViewController& lock) {
            lock.setAuthEmail(kAuthEmail);
            lock.setPasscodeValidateDelegate(hostPasscode);
            lock.setBackgroundImage(picture);
        });
        if (picture) expectTransparentBar(shown.window, shown.nav);
        EXPECT_TRUE(Automation::tap(NWPasscodeLockViewController::kForgotButtonIdentifier));
        drain();
        return std::dynamic_pointer_cast<NWRetrievePasscodeViewController>(shown.nav->topViewController());
    }

    // Taps the send row and lets the request and its completion run.
    void sendMail() {
        ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kSendRowIdentifier));
        Foundation::DispatchQueue::drainAll();
        advance(ProgressHUD::kAnimationDuration + 0.01);   // the overlay has faded out
    }

    // Types `code` into the code field and taps the reset row.
    static void enterCodeAndReset(const std::string& code) {
        auto field = Automation::findViewWithIdentifier(NWRetrieveCodeViewController::kAuthcodeTextFieldIdentifier);
        ASSERT_TRUE(field);
        ASSERT_TRUE(Automation::tap(field));
        auto textField = std::dynamic_pointer_cast<UIKit::UITextField>(field);
        while (!textField->text().empty()) {
            ASSERT_TRUE(Automation::deleteBackward());
        }
        if (!code.empty()) {
            ASSERT_TRUE(Automation::typeText(code));
        }
        ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kResetRowIdentifier));
    }

    // What the navigation bar shows, at its left end: a pixel of the rendered window.
    static std::uint32_t barPixel(const std::shared_ptr<UIKit::UIWindow>& window,
                                  const std::shared_ptr<UIKit::UINavigationController>& nav) {
        const auto bar = nav->navigationBar();
        const auto frame = bar->convertRectToView(bar->bounds(), nullptr);
        const zvtest::Picture picture(UIKit::Renderer::renderWindow(window));
        return picture.at(frame.origin.x + 3, frame.origin.y + frame.size.height / 2);
    }
    static std::uint32_t themeColor() { return CoreGraphics::Image::filled(1, 1, NWUtil::themeColor())->pixel(0, 0); }
    // A lock screen over a picture makes the bar transparent: the picture shows through.
    static void expectTransparentBar(const std::shared_ptr<UIKit::UIWindow>& window,
                                     const std::shared_ptr<UIKit::UINavigationController>& nav) {
        EXPECT_TRUE(nav->navigationBar()->backgroundImageForBarMetrics(UIKit::UIBarMetrics::Default));
        EXPECT_TRUE(zvtest::sameColor(barPixel(window, nav), kPictureColor)) << "the lock's picture under the bar";
    }
    // The bar is on screen in its own colour.
    static void expectOwnBar(const std::shared_ptr<UIKit::UIWindow>& window,
                             const std::shared_ptr<UIKit::UINavigationController>& nav) {
        EXPECT_FALSE(nav->isNavigationBarHidden());
        EXPECT_FALSE(nav->navigationBar()->backgroundImageForBarMetrics(UIKit::UIBarMetrics::Default));
        EXPECT_TRUE(zvtest::sameColor(barPixel(window, nav), themeColor())) << "the bar in the theme colour";
    }
    static std::shared_ptr<UIKit::UIImage> lockPicture() {
        return UIKit::UIImage::imageWithCGImage(CoreGraphics::Image::filled(75, 133, kPictureRGBA), 1.0);
    }
    static constexpr CoreGraphics::RGBA kPictureRGBA{0.1, 0.7, 0.2, 1};
    static inline const std::uint32_t kPictureColor = CoreGraphics::Image::filled(1, 1, kPictureRGBA)->pixel(0, 0);

    static bool hudShown() {
        auto hud = Automation::findViewWithIdentifier(ProgressHUD::kIdentifier, Automation::targetWindow());
        return hud != nullptr;
    }
    static bool networkActivity() {
        return UIKit::UIApplication::sharedApplication().isNetworkActivityIndicatorVisible();
    }
    static bool codeSectionShown() {
        return Automation::findViewWithIdentifier(NWRetrieveCodeViewController::kAuthcodeTextFieldIdentifier) !=
               nullptr;
    }
    static std::string sendRowText() {
        auto row = Automation::findViewWithIdentifier(NWRetrieveCodeViewController::kSendRowIdentifier);
        auto cell = std::dynamic_pointer_cast<UIKit::UITableViewCell>(row);
        return cell ? cell->textLabel()->text() : std::string();
    }
    // Dismisses the frontmost alert after checking its title.
    static void expectAlertAndDismiss(const std::string& title) {
        EXPECT_EQ(Automation::alertTitle(), title);
        EXPECT_TRUE(Automation::chooseAlertButton(kOK));
        drain();
    }
};

// The whole passcode flow: masked address, the mail under the overlay, a wrong code,
// the right one, the default passcode shown and working on the lock screen.
TEST_F(RecoveryScreensFlowTest, PasscodeRecoveryResetsToTheDefaultFromTheLockScreen) {
    LocalHTTPServer server(successWhenReleased());
    ASSERT_TRUE(server.running());
    configureMailService(server.url(""));
    // Five failures earlier locked the screen out; the forgot button still works.
    NWLockUtil::storeLockoutDeadLine();

    auto screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->authMailAddress(), kAuthEmail);
    EXPECT_TRUE(Automation::findViewWithText(kMaskedAuthEmail)) << Automation::dump();
    EXPECT_EQ(sendRowText(), kSendRowTitle);
    EXPECT_FALSE(codeSectionShown()) << "no code yet: only the mail section";
    const auto views = Foundation::Recorder::records(Services::Analytics::kRecordScreen);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().detail, NWRetrievePasscodeViewController::kClassName);

    // Sending: overlay and activity indicator until the service answers.
    ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kSendRowIdentifier));
    EXPECT_TRUE(hudShown());
    EXPECT_TRUE(Automation::findViewWithText(kSendingText));
    EXPECT_TRUE(networkActivity());
    EXPECT_NE(Automation::dump().find(std::string("id=") + ProgressHUD::kIdentifier), std::string::npos);
    EXPECT_FALSE(Automation::tap(NWRetrieveCodeViewController::kCancelButtonIdentifier))
        << "the overlay takes every touch on the window";
    EXPECT_FALSE(codeFileExists()) << "the file is written only after the mail went out";
    server.release();
    Foundation::DispatchQueue::drainAll();
    EXPECT_FALSE(networkActivity());
    EXPECT_FALSE(hudShown()) << "fading out: no longer visible";
    advance(ProgressHUD::kAnimationDuration + 0.01);
    EXPECT_FALSE(ProgressHUD::HUDForView(Automation::targetWindow()));
    EXPECT_FALSE(screen->progressHUD()) << "taken off the window after the fade";

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/service/mailservice.php");
    EXPECT_EQ(formField(requests[0], "ToAddress"), kAuthEmail);
    EXPECT_EQ(formField(requests[0], "AuthCode"), kMailedCode);
    EXPECT_TRUE(codeFileExists());
    EXPECT_TRUE(codeSectionShown()) << "the table reloaded with the code section";
    EXPECT_EQ(sendRowText(), kResendRowTitle);

    // A wrong code changes nothing, any number of times.
    for (const char* wrong : {"123456", "048213 ", "48213"}) {
        enterCodeAndReset(wrong);
        expectAlertAndDismiss(kWrongCode);
    }
    EXPECT_TRUE(codeFileExists());
    EXPECT_TRUE(lockoutFileExists());
    EXPECT_EQ(hostPasscode->resets, 0);

    // The right one resets to the default and shows it.
    enterCodeAndReset(kMailedCode);
    EXPECT_EQ(Automation::alertTitle(), kPasscodeReset);
    EXPECT_NE(Automation::alertMessage().find(kDefaultPasscode), std::string::npos) << Automation::alertMessage();
    ASSERT_EQ(UIKit::UIAlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(UIKit::UIAlertView::shownAlerts().front()->tag(),
              NWRetrievePasscodeViewController::kPasscodeResetedAlertTag);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(lockoutFileExists());
    EXPECT_EQ(hostPasscode->resets, 1);
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect(kDefaultPasscode));
    EXPECT_FALSE(QVPasscodeHost::isPasscodeCorrect(kOldPasscode));
    EXPECT_EQ(screenDelegate->entered, 0) << "a reset does not unlock";

    // Dismissing it returns to the lock screen, which takes the new passcode.
    EXPECT_TRUE(Automation::chooseAlertButton(kOK));
    drain();
    ASSERT_EQ(shown.nav->topViewController(), shown.lock);
    EXPECT_EQ(shown.lock->stage(), NWPasscodeLockViewController::kStageEntry) << "the lockout went with its file";
    ASSERT_TRUE(Automation::typeDigits(kDefaultPasscode));
    EXPECT_EQ(screenDelegate->entered, 1);
}

// Empty field, an expired code and a failed mail each get their alert and change
// nothing; the cancel button leads back to the lock screen.
TEST_F(RecoveryScreensFlowTest, PasscodeRecoveryAlertsAndLeavesTheCodesAlone) {
    LocalHTTPServer server({success(), ScriptedReply::json(500, "{}")});
    ASSERT_TRUE(server.running());
    configureMailService(server.url(""));
    auto screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    sendMail();
    ASSERT_TRUE(codeFileExists());
    const std::string fileBefore = readCodeFileBytes();

    enterCodeAndReset("");
    expectAlertAndDismiss(kNoCodeEntered);

    advance(NWAuthCodeController::kAuthCodeLifetime + 0.5);
    enterCodeAndReset(kMailedCode);
    expectAlertAndDismiss(kCodeExpired);
    EXPECT_EQ(readCodeFileBytes(), fileBefore) << "an expired code stays in its file";
    EXPECT_EQ(hostPasscode->resets, 0);
    EXPECT_TRUE(QVPasscodeHost::isPasscodeCorrect(kOldPasscode));

    // The service refuses the second mail.
    useDraw(111'111);
    sendMail();
    expectAlertAndDismiss(kMailNotSent);
    EXPECT_FALSE(networkActivity());
    EXPECT_FALSE(hudShown());
    EXPECT_EQ(readCodeFileBytes(), fileBefore) << "a failed mail leaves the file as it was";
    EXPECT_EQ(server.requests().size(), 2u);

    ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kCancelButtonIdentifier));
    drain();
    EXPECT_EQ(shown.nav->topViewController(), shown.lock);
}

// No server at all: the failure alert, no code section, the send row unchanged.
TEST_F(RecoveryScreensFlowTest, UnreachableMailServiceShowsTheFailureAlert) {
    configureMailService("http://127.0.0.1:" + std::to_string(LocalHTTPServer::closedPort()));
    auto screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    sendMail();
    expectAlertAndDismiss(kMailNotSent);
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(codeSectionShown());
    EXPECT_EQ(sendRowText(), kSendRowTitle);
    EXPECT_FALSE(hudShown());
    EXPECT_FALSE(networkActivity());
}

// A code mailed earlier (in its file) brings the code section and the resend row to a
// screen opened later; an expired file does not.
TEST_F(RecoveryScreensFlowTest, ReopenedScreenStartsFromTheCodeFile) {
    auto store = std::make_shared<NWAuthCodeController>();
    store->generateAuthCode();
    ASSERT_TRUE(store->storeAuthCode());

    auto screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(codeSectionShown());
    EXPECT_EQ(sendRowText(), kResendRowTitle);
    EXPECT_EQ(shown.nav->viewControllers().size(), 2u);
    ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kCancelButtonIdentifier));
    drain();
    shown.close();

    advance(NWAuthCodeController::kAuthCodeLifetime + 1);
    screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(codeSectionShown());
    EXPECT_EQ(sendRowText(), kSendRowTitle);
}

// ---- pattern ----

class PatternRecoveryTest : public RecoveryScreensFlowTest {
protected:
    void TearDown() override {
        if (patternWindow) patternWindow->setHidden(true);
        drain();
        patternWindow.reset();
        patternNav.reset();
        patternLock.reset();
        RecoveryScreensFlowTest::TearDown();
    }

    // The pattern lock screen with a recovery address and the app's delegate, then its
    // forgot button: the pattern recovery screen.
    std::shared_ptr<NWRetrievePatternViewController> openPatternRecovery(
        const std::shared_ptr<UIKit::UIImage>& picture = nullptr, const std::function<void()>& beforeForgot = {}) {
        auto storyboard = NWPatternLockViewController::storyboardWithBundle(nullptr);
        EXPECT_TRUE(storyboard);
        if (!storyboard) return nullptr;
        patternNav = std::dynamic_pointer_cast<UIKit::UINavigationController>(
            storyboard->instantiateInitialViewController());
        EXPECT_TRUE(patternNav);
        if (!patternNav) return nullptr;
        patternLock = std::dynamic_pointer_cast<NWPatternLockViewController>(patternNav->viewControllers().front());
        EXPECT_TRUE(patternLock);
        if (!patternLock) return nullptr;
        patternLock->setAuthEmail(kAuthEmail);
        patternLock->setPatternValidateDelegate(hostPattern);
        patternLock->setBackgroundImage(picture);
        patternWindow = std::make_shared<UIKit::UIWindow>();
        patternWindow->setRootViewController(patternNav);
        patternWindow->makeKeyAndVisible();
        drain();
        if (picture) expectTransparentBar(patternWindow, patternNav);
        if (beforeForgot) beforeForgot();
        EXPECT_TRUE(Automation::tap(NWPatternLockViewController::kForgotButtonIdentifier)) << Automation::dump();
        drain();
        return std::dynamic_pointer_cast<NWRetrievePatternViewController>(patternNav->topViewController());
    }
    std::shared_ptr<NWPatternHasResetViewController> hasResetScreen() const {
        return std::dynamic_pointer_cast<NWPatternHasResetViewController>(patternNav->topViewController());
    }
    // The dots lit on the pad, as a pattern code.
    static std::string litDots(const NWPatternHasResetViewController& screen) {
        return screen.patternpadView()->genPatternCode().value_or("");
    }

    std::shared_ptr<UIKit::UIWindow> patternWindow;
    std::shared_ptr<UIKit::UINavigationController> patternNav;
    std::shared_ptr<NWPatternLockViewController> patternLock;
};

TEST_F(PatternRecoveryTest, PatternRecoveryEndsOnThePatternHasResetScreen) {
    LocalHTTPServer server(success());
    ASSERT_TRUE(server.running());
    configureMailService(server.url(""));
    NWLockUtil::storeLockoutDeadLine();

    auto screen = openPatternRecovery();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(patternNav->isNavigationBarHidden());
    EXPECT_TRUE(Automation::findViewWithText(kMaskedAuthEmail));
    sendMail();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(formField(server.requests()[0], "AuthCode"), kMailedCode);
    EXPECT_EQ(formField(server.requests()[0], "Action"), "ForgotPassword");

    enterCodeAndReset("999999");
    expectAlertAndDismiss(kWrongCode);
    enterCodeAndReset(kMailedCode);
    drain();
    EXPECT_TRUE(UIKit::UIAlertView::shownAlerts().empty()) << "the pattern twin shows no alert";
    EXPECT_FALSE(codeFileExists());
    EXPECT_FALSE(lockoutFileExists());
    EXPECT_TRUE(QVPasscodeHost::isPatternCodeCorrect(kDefaultPattern));
    EXPECT_FALSE(QVPasscodeHost::isPatternCodeCorrect(kOldPattern));

    auto shownReset = hasResetScreen();
    ASSERT_TRUE(shownReset);
    EXPECT_EQ(shownReset->resetPatternCode(), std::optional<std::string>(kDefaultPattern));
    EXPECT_TRUE(shownReset->navigationItem()->hidesBackButton());
    EXPECT_FALSE(shownReset->navigationItem()->leftBarButtonItem());
    EXPECT_FALSE(shownReset->patternpadView()->isEnabled());

    // One dot a second; Done only after the first full pass, then kept.
    EXPECT_FALSE(Automation::isVisible(*shownReset->doneButton()));
    advance(1.0);
    EXPECT_EQ(litDots(*shownReset), "5");
    advance(4.0);
    EXPECT_EQ(litDots(*shownReset), kDefaultPattern);
    const std::string folder = std::string(ZV_TEST_TMP) + "/Recovery";
    fs::create_directories(folder);
    const std::string picturePath = folder + "/pattern-has-reset.png";
    ASSERT_TRUE(UIKit::Renderer::writeWindowPNG(patternWindow, picturePath));
    {
        // The picture shows the new pattern's lines and nothing between dots it skips.
        const auto picture = zvtest::Picture::fromPNGFile(picturePath);
        ASSERT_TRUE(picture);
        const auto& pad = *shownReset->patternpadView();
        const auto middle = [&pad](int from, int to) {
            const auto a = pad.cells()[static_cast<std::size_t>(from)]->center();
            const auto b = pad.cells()[static_cast<std::size_t>(to)]->center();
            return NWPatternAutomation::screenPointOfPadPoint(pad, {(a.x + b.x) / 2, (a.y + b.y) / 2});
        };
        const auto line = pad.theme()->lineColor();
        for (const auto& [from, to] : {std::pair{5, 8}, std::pair{2, 1}, std::pair{1, 4}}) {
            EXPECT_TRUE(zvtest::sameColor(picture.at(middle(from, to).x, middle(from, to).y), line))
                << "line " << from << "-" << to;
        }
        EXPECT_FALSE(zvtest::sameColor(picture.at(middle(6, 7).x, middle(6, 7).y), line)) << "no line 6-7";
    }
    EXPECT_FALSE(Automation::isVisible(*shownReset->doneButton()));
    EXPECT_FALSE(NWPatternHasResetViewController::hasPatternDemoed());
    advance(1.0);
    EXPECT_TRUE(NWPatternHasResetViewController::hasPatternDemoed());
    EXPECT_TRUE(Automation::isVisible(*shownReset->doneButton()));
    advance(2.0);
    EXPECT_TRUE(Automation::isVisible(*shownReset->doneButton())) << "kept while the pattern starts over";

    ASSERT_TRUE(Automation::tap(shownReset->doneButton()));
    drain();
    EXPECT_EQ(patternNav->topViewController(), patternLock) << "Done returns to the pattern lock screen";
    EXPECT_FALSE(shownReset->patternpadView()->animatePatternTimer()) << "the replay stopped with the screen";
}

// The demonstration button shows all nine dots, row by row.
TEST_F(PatternRecoveryTest, DemoButtonShowsAllNineDots) {
    auto screen = openPatternRecovery();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(Automation::tap(NWRetrievePatternViewController::kDemoButtonIdentifier));
    drain();
    auto demo = hasResetScreen();
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->resetPatternCode(), std::optional<std::string>("012345678"));
    advance(9.0);
    EXPECT_EQ(litDots(*demo), "012345678");
    EXPECT_FALSE(Automation::isVisible(*demo->doneButton()));
    advance(1.0);
    EXPECT_TRUE(Automation::isVisible(*demo->doneButton()));
}

// iPhone 6 Plus in landscape: the second Done button joins after the first pass, and
// the description moves up; turning back to portrait undoes both.
TEST_F(PatternRecoveryTest, LargePhoneLandscapeUsesTheSecondDoneButton) {
    Foundation::DeviceFacts facts;
    facts.platform = NWPatternHasResetViewController::kIPhone6PlusPlatform;
    facts.screenWidth = 414;
    facts.screenHeight = 736;
    facts.screenScale = 3;
    Foundation::Device::setCurrent(facts);
    UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIKit::UIInterfaceOrientation::LandscapeLeft);

    ASSERT_TRUE(openPatternRecovery());
    ASSERT_TRUE(Automation::tap(NWRetrievePatternViewController::kDemoButtonIdentifier));
    drain();
    auto demo = hasResetScreen();
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->descriptionVerticalSpacing()->constant(), NWPatternHasResetViewController::kLandscapeDescriptionSpacing);
    EXPECT_TRUE(demo->doneButton2()->isHidden());
    advance(10.0);
    EXPECT_FALSE(demo->doneButton()->isHidden());
    EXPECT_FALSE(demo->doneButton2()->isHidden());

    UIKit::UIApplication::sharedApplication().setStatusBarOrientation(UIKit::UIInterfaceOrientation::Portrait);
    demo->willTransitionToTraitCollection();
    EXPECT_TRUE(demo->doneButton2()->isHidden());
    EXPECT_EQ(demo->descriptionVerticalSpacing()->constant(), NWPatternHasResetViewController::kPortraitDescriptionSpacing);
}

// A lock screen over a picture leaves the bar transparent; every recovery screen gives
// it back its own background, and the pattern recovery screen shows a hidden bar each
// time it is about to appear.
TEST_F(PatternRecoveryTest, RecoveryScreensShowTheBarInItsOwnColour) {
    {
        SCOPED_TRACE("passcode recovery");
        ASSERT_TRUE(openPasscodeRecovery(lockPicture()));
        expectOwnBar(shown.window, shown.nav);
    }
    {
        SCOPED_TRACE("pattern recovery, the bar hidden on the lock screen");
        ASSERT_TRUE(openPatternRecovery(lockPicture(), [this] { patternNav->setNavigationBarHidden(true, false); }));
        expectOwnBar(patternWindow, patternNav);
    }
    {
        SCOPED_TRACE("pattern-has-reset screen over a transparent bar");
        patternNav->navigationBar()->setBackgroundImage(std::make_shared<UIKit::UIImage>(), UIKit::UIBarMetrics::Default);
        ASSERT_TRUE(Automation::tap(NWRetrievePatternViewController::kDemoButtonIdentifier));
        drain();
        ASSERT_TRUE(hasResetScreen());
        expectOwnBar(patternWindow, patternNav);
    }
    {
        SCOPED_TRACE("back on the pattern recovery screen");
        patternNav->setNavigationBarHidden(true, false);
        patternNav->popViewControllerAnimated(false);
        drain();
        ASSERT_TRUE(std::dynamic_pointer_cast<NWRetrievePatternViewController>(patternNav->topViewController()));
        expectOwnBar(patternWindow, patternNav);
    }
}

TEST(PatternHasResetTest, DotIndicesSkipOtherCharacters) {
    EXPECT_EQ(NWPatternHasResetViewController::dotIndicesOfPatternCode("0a9-48 2"),
              (std::vector<std::int64_t>{0, 4, 8, 2}));
    EXPECT_TRUE(NWPatternHasResetViewController::dotIndicesOfPatternCode("").empty());
}

// ---- pictures ----

// The recovery screen after a mail went out, and while the next one is sending (the
// overlay and the status bar's activity indicator), for a person to look at.
TEST_F(RecoveryScreensFlowTest, WritesPicturesOfThePasscodeRecoveryScreen) {
    LocalHTTPServer server({success(), successWhenReleased()});
    ASSERT_TRUE(server.running());
    configureMailService(server.url(""));
    const std::string folder = std::string(ZV_TEST_TMP) + "/Recovery";
    fs::create_directories(folder);

    auto screen = openPasscodeRecovery();
    ASSERT_TRUE(screen);
    sendMail();
    auto field = Automation::findViewWithIdentifier(NWRetrieveCodeViewController::kAuthcodeTextFieldIdentifier);
    ASSERT_TRUE(field);
    ASSERT_TRUE(Automation::tap(field));
    ASSERT_TRUE(Automation::typeText("0482"));
    const std::string screenPath = folder + "/retrieve-passcode.png";
    ASSERT_TRUE(UIKit::Renderer::writeWindowPNG(shown.window, screenPath));

    ASSERT_TRUE(Automation::tap(NWRetrieveCodeViewController::kSendRowIdentifier));
    ASSERT_TRUE(hudShown());
    const std::string sendingPath = folder + "/retrieve-passcode-sending.png";
    ASSERT_TRUE(UIKit::Renderer::writeScreenPNG(sendingPath));
    server.release();
    Foundation::DispatchQueue::drainAll();

    auto plain = CoreGraphics::Image::fromPNGFile(screenPath);
    auto sending = CoreGraphics::Image::fromPNGFile(sendingPath);
    ASSERT_TRUE(plain && sending);
    // The overlay's dark box sits in the middle of the window.
    const int cx = plain->width() / 2, cy = plain->height() / 2;
    const auto brightness = [](unsigned argb) { return ((argb >> 16) & 0xff) + ((argb >> 8) & 0xff) + (argb & 0xff); };
    EXPECT_LT(brightness(sending->pixel(cx, cy)) + 200, brightness(plain->pixel(cx, cy)));
}

}  // namespace
