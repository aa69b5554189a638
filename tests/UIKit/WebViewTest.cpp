// The web view: a page fetched over https from a local server, its title and text
// shown; the delegate's calls; failures; a stopped or replaced load; the activity
// indicator; the page text rules.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Services/HTTPClient.h"
#include "Platform/UIKit/HTMLText.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIWebView.h"
#include "Reports/LocalHTTPSServer.h"
#include "UIKit/UIKitTestFixture.h"

namespace {

using namespace UIKit;
using Foundation::URLRequest;
using zvtest::LocalHTTPSServer;
using zvtest::ScriptedReply;

// The page mixes tag case, a title with a reference, a newline and padding spaces, a style, a
// script holding markup, a comment and character references. One load exercises the title and text
// rules together.
constexpr char kPage[] =
    "<!DOCTYPE html><html><HEAD><Title> Tom &amp; Jerry\n &#8212; Home </TITLE>"
    "<style>p { color: red; }</style><script>var a = '<p>hidden</p>';</script></head>"
    "<body><h1>Welcome</h1><p>Caf&eacute; &lt;open&gt; <b>bold</b>ly &#x263A;</p><!-- note --></body></html>";

// Writes each call it answers; answers only what it is told to.
class Delegate : public UIWebViewDelegate {
public:
    // answers sets what every respondsTo method returns. With false, the calls list is expected to
    // stay empty.
    explicit Delegate(bool answers = true) : answers_(answers) {}
    bool respondsToWebViewDidStartLoad() const override { return answers_; }
    void webViewDidStartLoad(UIWebView& webView) override {
        // Records whether the web view already counts as loading when the start is reported.
        calls.push_back("start " + std::string(webView.isLoading() ? "loading" : "idle"));
    }
    bool respondsToWebViewDidFinishLoad() const override { return answers_; }
    void webViewDidFinishLoad(UIWebView& webView) override {
        // Records the title as read through the script call, so a page with no title logs "finish
        // " with nothing after it.
        calls.push_back("finish " + webView.stringByEvaluatingJavaScriptFromString("document.title"));
    }
    bool respondsToWebViewDidFailLoadWithError() const override { return answers_; }
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override {
        // Records the error's domain and numeric code.
        calls.push_back("fail " + error.domain + " " + std::to_string(error.code));
    }
    std::vector<std::string> calls;

private:
    bool answers_;
};

class WebViewTest : public zvtest::UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Each test gets its own temporary directory for the local server's certificate files.
        certificateDir = zvtest::makeTempDir("webview-tls");
    }

    // A web view in a visible window, fetching with a client that trusts `caFile`.
    std::shared_ptr<UIWebView> makeWebView(const std::string& caFile) {
        auto controller = std::make_shared<UIViewController>();
        // The window is kept in the fixture so the view stays in a visible hierarchy. Each call
        // replaces the window from the call before.
        window = showWindow(controller);
        auto webView = std::make_shared<UIWebView>(controller->view()->bounds());
        controller->view()->addSubview(webView);
        Services::HTTPClient::Configuration configuration;
        // The client trusts this CA file. The failure test passes an empty string to leave the
        // server's certificate untrusted.
        configuration.caFile = caFile;
        configuration.defaultTimeoutSeconds = 5;
        webView->setHTTPClient(Services::HTTPClient::create(configuration));
        webView->setDelegate(delegate);
        return webView;
    }

    std::string certificateDir;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(WebViewTest, LoadsAPageOverHTTPSAndShowsItsTitleAndText) {
    LocalHTTPSServer server({ScriptedReply::text(200, kPage)}, certificateDir);
    ASSERT_TRUE(server.running());
    auto webView = makeWebView(server.caFile());

    webView->loadRequest(URLRequest::requestWithURL(server.url("/home?lang=en")));
    // loadRequest returns at once with the view loading. Nothing reaches the delegate until the
    // queues drain.
    EXPECT_TRUE(webView->isLoading());
    EXPECT_TRUE(delegate->calls.empty());   // the delegate hears on later turns
    Foundation::DispatchQueue::drainAll();

    // The title loses its padding, turns its newline into a single space and decodes its
    // references.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start loading", "finish Tom & Jerry \u2014 Home"}));
    EXPECT_FALSE(webView->isLoading());
    // The heading and paragraph text join with one space. Style, script and comment contents are
    // left out, and the bold tag adds no space inside "boldly".
    EXPECT_EQ(webView->pageText(), "Welcome Caf\u00e9 <open> boldly \u263a");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.body.innerText"), webView->pageText());
    // An expression such as alert(1) gives an empty string.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("alert(1)"), "");
    EXPECT_EQ(webView->request().URL, server.url("/home?lang=en"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The request target keeps the path and query as given.
    EXPECT_EQ(requests[0].target, "/home?lang=en");

    // The text is on screen, inside the web view.
    auto shown = Automation::findViewWithText(webView->pageText(), window);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isDescendantOfView(webView.get()));
}

TEST_F(WebViewTest, AnErrorPageStillFinishesAndPlainTextIsShownAsIs) {
    auto notFound = ScriptedReply::text(404, "<title>Not Found</title><p>No such page</p>");
    auto plain = ScriptedReply::text(200, "a <b>  tag\n");
    plain.contentType = "text/plain; charset=utf-8";
    LocalHTTPSServer server({notFound, plain}, certificateDir);
    ASSERT_TRUE(server.running());
    auto webView = makeWebView(server.caFile());

    webView->loadRequest(URLRequest::requestWithURL(server.url("/missing")));
    Foundation::DispatchQueue::drainAll();
    // A 404 page still ends in finish, not fail, and its title and text are taken as for any page.
    EXPECT_EQ(delegate->calls.back(), "finish Not Found");
    EXPECT_EQ(webView->pageText(), "No such page");

    webView->loadRequest(URLRequest::requestWithURL(server.url("/notes.txt")));
    Foundation::DispatchQueue::drainAll();
    // The text/plain reply has no title, so the finish line ends after the space.
    EXPECT_EQ(delegate->calls.back(), "finish ");
    // Plain text keeps its tag as literal characters. Only the run of spaces and the trailing
    // newline change.
    EXPECT_EQ(webView->pageText(), "a <b> tag");
}

TEST_F(WebViewTest, FailuresReachTheDelegateWithTheirCodes) {
    // Captures log output so the check at the end can find the load-failure message.
    zvtest::LogCapture log;
    LocalHTTPSServer server({ScriptedReply::text(200, kPage)}, certificateDir);
    ASSERT_TRUE(server.running());
    struct Case {
        std::string url;
        bool trusted;
        long code;
    };
    // An untrusted certificate, a port with nothing listening, a non-https scheme and an empty URL
    // each map to their own error code.
    const std::vector<Case> cases = {
        {server.url("/"), false, UIWebView::kErrorSecureConnectionFailed},   // certificate not trusted
        {"https://127.0.0.1:1/", true, UIWebView::kErrorCannotConnectToHost},
        {"ftp://example.com/file", true, UIWebView::kErrorUnsupportedURL},
        {"", true, UIWebView::kErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        delegate->calls.clear();
        // Each case gets a new web view, and each failure still reports a start before the fail.
        auto webView = makeWebView(c.trusted ? server.caFile() : "");
        webView->loadRequest(URLRequest::requestWithURL(c.url));
        Foundation::DispatchQueue::drainAll();
        EXPECT_EQ(delegate->calls,
                  (std::vector<std::string>{"start loading", "fail NSURLErrorDomain " + std::to_string(c.code)}))
            << c.url;
        EXPECT_FALSE(webView->isLoading());
        // A failed load leaves no title.
        EXPECT_EQ(webView->pageTitle(), "");
    }
    EXPECT_TRUE(log.contains("The web view could not load"));
}

TEST_F(WebViewTest, AStoppedOrReplacedLoadReachesNoOne) {
    auto held = ScriptedReply::text(200, "<title>Late</title>late");
    // This reply is held back until server.release, so the load is still in flight when it is
    // stopped.
    held.kind = ScriptedReply::Kind::AnswerWhenReleased;
    LocalHTTPSServer server({held, ScriptedReply::text(200, "<title>Second</title>second")}, certificateDir);
    ASSERT_TRUE(server.running());
    auto webView = makeWebView(server.caFile());

    webView->loadRequest(URLRequest::requestWithURL(server.url("/late")));
    // Stopping before the reply arrives means the late answer, once released and drained, changes
    // nothing and reaches no delegate.
    webView->stopLoading();
    EXPECT_FALSE(webView->isLoading());
    server.release();
    Foundation::DispatchQueue::drainAll();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(webView->pageTitle(), "");

    // A delegate that answers no call hears nothing; one gone is not called.
    auto silent = std::make_shared<Delegate>(false);
    webView->setDelegate(silent);
    // The second scripted reply answers. The page loads and its title is taken even though the
    // delegate hears no call.
    webView->loadRequest(URLRequest::requestWithURL(server.url("/second")));
    Foundation::DispatchQueue::drainAll();
    EXPECT_TRUE(silent->calls.empty());
    EXPECT_EQ(webView->pageTitle(), "Second");

    // An empty weak pointer leaves the view with no delegate.
    webView->setDelegate(std::weak_ptr<UIWebViewDelegate>());
    webView->loadRequest(URLRequest::requestWithURL("https://127.0.0.1:1/"));
    webView.reset();   // the view goes while its page is pending
    // Draining after the view is gone must run through with the pending load reaching no one.
    // There is no check beyond that.
    Foundation::DispatchQueue::drainAll();
}

TEST(HTMLText, TitleAndTextFollowWhatAReaderSees) {
    struct Case {
        const char* html;
        const char* title;
        const char* text;
    };
    // The cases cover a quoted '>' inside attributes and blocks that add spaces between them but
    // not inside words. They also cover unknown entities kept as written, invalid code points
    // turned into U+FFFD, unclosed script, title, tag and comment, and a non-breaking space kept
    // as such.
    const Case cases[] = {
        {"<title a=\"x>y\">A</title>B", "A", "B"},
        {"no markup at all", "", "no markup at all"},
        {"<p>one</p><p>two</p><span>th</span><em>ree</em>", "", "one two three"},
        {"<div title='a > b'>quoted &gt; kept</div>", "", "quoted > kept"},
        {"x < y and &unknown; &#0; &#x110000;", "", "x < y and &unknown; \uFFFD \uFFFD"},
        {"<script>never</script ><SCRIPT>closed", "", ""},
        {"<title>open title", "open title", ""},
        {"text <unfinished tag", "", "text"},
        {"<!-- open comment", "", ""},
        {"A&nbsp;B", "", "A\u00a0B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HTMLText::title(c.html), c.title) << c.html;
        EXPECT_EQ(HTMLText::visibleText(c.html), c.text) << c.html;
    }
}

TEST(HTMLText, ManyHiddenElementsTakeLinearTime) {
    std::string html;
    // Builds 200000 scripts, each followed by a one-letter paragraph.
    for (int i = 0; i < 200000; ++i) html += "<script>x</script><p>w</p>";
    // The visible text is 200000 "w"s joined by single spaces, which is 2 * 200000 - 1 characters.
    EXPECT_EQ(HTMLText::visibleText(html).size(), 2u * 200000 - 1);
}

class IndicatorAndTextViewTest : public zvtest::UIKitTest {};

TEST_F(IndicatorAndTextViewTest, TheIndicatorShowsOnlyWhileAnimatingUnlessToldToStay) {
    auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    // A White indicator takes the small size and starts hidden because it is not animating.
    EXPECT_EQ(indicator->frame().size.width, UIActivityIndicatorView::kSmallSize);
    EXPECT_TRUE(indicator->isHidden());
    indicator->startAnimating();
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    indicator->stopAnimating();
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
    // With hidesWhenStopped off, a stopped indicator becomes visible at once.
    indicator->setHidesWhenStopped(false);
    EXPECT_FALSE(indicator->isHidden());
    // Switching to the large style resizes the frame about its centre.
    indicator->setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(indicator->frame().size.width, UIActivityIndicatorView::kLargeSize);
    EXPECT_EQ(indicator->frame().midX(), UIActivityIndicatorView::kSmallSize / 2);   // centre kept
}

TEST_F(IndicatorAndTextViewTest, ATextViewsTextIsFoundOnScreen) {
    auto controller = std::make_shared<UIViewController>();
    auto window = showWindow(controller);
    auto textView = std::make_shared<UITextView>(CGRect{{0, 100}, {300, 200}});
    // The text view is not editable, yet it stays selectable.
    textView->setEditable(false);
    textView->setText("NSHomeDirectory: /var/mobile\nPreferencesFilePath: /p.plist");
    controller->view()->addSubview(textView);
    // The text view is found by its full text, newline included.
    EXPECT_EQ(Automation::findViewWithText(textView->text(), window), textView);
    EXPECT_FALSE(textView->isEditable());
    EXPECT_TRUE(textView->isSelectable());
}

}  // namespace
