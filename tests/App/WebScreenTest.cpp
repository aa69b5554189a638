// The web-page screen opened from the About screen's home-page row: the page from a
// local https server, the activity indicator on success and on failure, the load
// stopped and the delegate cleared when the screen goes; the `web:` screen line.

#include "App/AppTestSupport.h"
#include "Platform/Foundation/Recorder.h"
#include "Platform/Services/Analytics.h"
#include "Platform/Services/HTTPClient.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIApplicationHostScreen.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIWebView.h"
#include "Reports/LocalHTTPSServer.h"
#include "Zenvarin/QVAboutViewController.h"
#include "Zenvarin/QVWebViewController.h"

namespace apptest {
namespace {

using UIKit::Automation;
using zvtest::LocalHTTPSServer;
using zvtest::ScriptedReply;

// The title uses the &mdash; entity, which the web: screen line shows as U+2014. The paragraph's
// text is what pageText returns once the page has loaded.
constexpr char kPage[] = "<html><head><title>Zenvarin &mdash; Home</title></head><body><p>Lock your apps.</p></body></html>";

// Owns the navigation controller and window that openHomePage creates, plus a fresh directory for
// each test's server TLS files.
class WebScreenTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        certificateDir = zvtest::makeTempDir("web-screen-tls");
    }
    void TearDown() override {
        // The window is hidden before it is released. The shared HTTP client is cleared so the
        // next test does not inherit this test's CA file or timeout.
        if (window) window->setHidden(true);
        window.reset();
        nav.reset();
        Services::HTTPClient::setSharedClient(nullptr);
        AppTest::TearDown();
    }

    // Points the home page at `url` and trusts the server's certificate.
    void useHomePage(const std::string& url, const std::string& caFile) {
        // Edits HomePageURL in the bundle's Configuration.plist, then resets QVConfiguration after
        // the write.
        auto config = Foundation::PropertyList::readFile(bundlePath + "/Configuration.plist");
        ASSERT_TRUE(config && config->dictionaryValue());
        Foundation::Dictionary values = *config->dictionaryValue();
        values["HomePageURL"] = Foundation::Value(url);
        ASSERT_TRUE(Foundation::PropertyList::writeFile(bundlePath + "/Configuration.plist", Foundation::Value(values)));
        QVConfiguration::reset();
        // An empty caFile adds no trust, so the server's certificate is refused. The 5-second
        // timeout bounds the time a failed load can take.
        Services::HTTPClient::Configuration configuration;
        configuration.caFile = caFile;
        configuration.defaultTimeoutSeconds = 5;
        Services::HTTPClient::setSharedClient(Services::HTTPClient::create(configuration));
    }

    // The About screen, then a tap on its home-page row (the page not yet answered).
    std::shared_ptr<QVWebViewController> openHomePage() {
        // Each step returns null on failure, so the caller's ASSERT_TRUE(web) catches a broken
        // step.
        auto storyboard = UIKit::UIStoryboard::storyboardWithName("More", nullptr);
        if (!storyboard) return nullptr;
        nav = std::dynamic_pointer_cast<UIKit::UINavigationController>(storyboard->instantiateInitialViewController());
        if (!nav) return nullptr;
        window = std::make_shared<UIKit::UIWindow>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        Automation::settle();
        if (!Automation::tap("About Zenvarin")) return nullptr;
        Automation::settle();
        auto about = std::dynamic_pointer_cast<QVAboutViewController>(nav->topViewController());
        if (!about) return nullptr;
        // Calls the table delegate method directly for the home-page row in section 0. The pushed
        // top controller should then be the web screen, and it is null if something else is on
        // top.
        about->tableViewDidSelectRowAtIndexPath(*about->tableView(),
                                                UIKit::NSIndexPath(QVAboutViewController::kRowHomePage, 0));
        return std::dynamic_pointer_cast<QVWebViewController>(nav->topViewController());
    }
    // Needs an exact match for the whole line among the host screen's current lines.
    static bool hasLine(const std::string& line) {
        const auto lines = UIKit::UIApplicationHostScreen::screenLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string certificateDir;
    std::shared_ptr<UIKit::UINavigationController> nav;
    std::shared_ptr<UIKit::UIWindow> window;
};

TEST_F(WebScreenTest, TheHomePageLoadsWithTheIndicatorSpinningUntilItIsShown) {
    LocalHTTPSServer server({ScriptedReply::text(200, kPage)}, certificateDir);
    ASSERT_TRUE(server.running());
    useHomePage(server.url("/zenvarin/"), server.caFile());
    auto web = openHomePage();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->title(), "Home Page");
    EXPECT_EQ(web->url(), server.url("/zenvarin/"));
    auto indicator = web->loadingIndicatorView();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->activityIndicatorViewStyle(), UIKit::UIActivityIndicatorViewStyle::White);
    EXPECT_EQ(web->navigationItem()->rightBarButtonItem()->customView(), indicator);
    EXPECT_EQ(web->webView()->delegate().get(), static_cast<UIKit::UIWebViewDelegate*>(web.get()));

    // The start comes on a later turn; the finish once the page is there.
    Foundation::RunLoop::main().runUntil([&] { return indicator->isAnimating(); }, 5);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(hasLine("web: \"Zenvarin \u2014 Home\""));
    settle();
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(web->webView()->pageText(), "Lock your apps.");
    EXPECT_TRUE(hasLine("app: \"Home Page\""));
    EXPECT_TRUE(hasLine("web: \"Zenvarin \u2014 Home\""));
    // Exactly one request reached the server, at the path from the configuration.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/zenvarin/");
    EXPECT_EQ(Foundation::Recorder::records(Services::Analytics::kRecordScreen).back().detail, "QVWebViewController");
}

TEST_F(WebScreenTest, AFailedLoadStopsTheIndicatorToo) {
    zvtest::LogCapture log;
    // No server there, and a certificate nobody trusts.
    LocalHTTPSServer server({ScriptedReply::text(200, kPage)}, certificateDir);
    ASSERT_TRUE(server.running());
    // Two failures in turn: a connection to port 1 on the local host, and the real server without
    // its CA file. Each must stop the indicator and add no web: line with an empty title.
    for (const std::string& url : {std::string("https://127.0.0.1:1/"), server.url("/")}) {
        SCOPED_TRACE(url);
        useHomePage(url, "");
        auto web = openHomePage();
        ASSERT_TRUE(web);
        settle();
        EXPECT_FALSE(web->loadingIndicatorView()->isAnimating());
        EXPECT_FALSE(hasLine("web: \"\""));
        // Each round's openHomePage makes a new window, so the previous one is hidden first.
        window->setHidden(true);
    }
    EXPECT_TRUE(log.contains("could not be loaded"));
}

TEST_F(WebScreenTest, LeavingStopsTheLoadAndNoCallbackReachesTheScreen) {
    auto held = ScriptedReply::text(200, kPage);
    // The server holds its answer until release(), so the page is still loading when the screen is
    // popped.
    held.kind = ScriptedReply::Kind::AnswerWhenReleased;
    LocalHTTPSServer server({held}, certificateDir);
    ASSERT_TRUE(server.running());
    useHomePage(server.url("/"), server.caFile());
    std::shared_ptr<UIKit::UIWebView> webView;
    std::weak_ptr<QVWebViewController> gone;
    {
        auto web = openHomePage();
        ASSERT_TRUE(web);
        webView = web->webView();
        gone = web;
        ASSERT_TRUE(webView->isLoading());
        // Popping without animation makes the disappearance happen during this call, which is why
        // the stopped load can be checked at once.
        nav->popViewControllerAnimated(false);
        EXPECT_FALSE(webView->isLoading()) << "stopped as the screen is about to disappear";
    }
    Automation::settle();
    EXPECT_FALSE(webView->delegate()) << "cleared as the screen leaves";
    // The held answer is released only after the delegate is cleared and the screen is gone. The
    // page title then stays empty because the load was stopped.
    server.release();
    settle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(webView->pageTitle(), "");
}

}  // namespace
}  // namespace apptest
