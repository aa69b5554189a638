#pragma once
// A web view that shows what a person reads of a page: loadRequest fetches the URL
// (http or https, GET, redirects followed within the same scheme) with an HTTP
// client on the client's queue, and back on the main queue the page's title and
// text (HTMLText.h) become the view's: the text shows in a text view filling the
// web view, so automation finds it. No script runs; stringByEvaluatingJavaScript
// answers "document.title" (and "document.body.innerText") from the page.
//
// The delegate (held weakly) hears, on later turns of the main run loop, that a load
// started, then that it finished (any HTTP reply, error pages included) or failed
// (no reply: a bad address, no server, an untrusted certificate, a time-out), each
// only when it answers the call. stopLoading, a new loadRequest or the view's end
// make a pending load's answer reach no one: no callback, no change of page.

#include <memory>
#include <string>

#include "Platform/Foundation/URLRequest.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Platform/UIKit/UIView.h"

namespace Services {
class HTTPClient;
struct HTTPResponse;
}

namespace UIKit {

class UITextView;
class UIWebView;

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool respondsToWebViewDidStartLoad() const { return false; }
    virtual void webViewDidStartLoad(UIWebView& webView) { (void)webView; }
    virtual bool respondsToWebViewDidFinishLoad() const { return false; }
    virtual void webViewDidFinishLoad(UIWebView& webView) { (void)webView; }
    virtual bool respondsToWebViewDidFailLoadWithError() const { return false; }
    virtual void webViewDidFailLoadWithError(UIWebView& webView, const NSError& error) {
        (void)webView;
        (void)error;
    }
};

class UIWebView : public UIView {
public:
    static constexpr const char* kErrorDomain = "NSURLErrorDomain";
    static constexpr long kErrorUnknown = -1;
    static constexpr long kErrorBadURL = -1000;
    static constexpr long kErrorTimedOut = -1001;
    static constexpr long kErrorUnsupportedURL = -1002;
    static constexpr long kErrorCannotConnectToHost = -1004;
    static constexpr long kErrorNetworkConnectionLost = -1005;
    static constexpr long kErrorHTTPTooManyRedirects = -1007;
    static constexpr long kErrorDataLengthExceedsMaximum = -1103;
    static constexpr long kErrorSecureConnectionFailed = -1200;
    static constexpr const char* kScriptDocumentTitle = "document.title";
    static constexpr const char* kScriptBodyText = "document.body.innerText";

    UIWebView();
    explicit UIWebView(const CGRect& frame);
    ~UIWebView() override;

    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The client that fetches pages; Services::HTTPClient::sharedClient() when none is set.
    void setHTTPClient(std::shared_ptr<Services::HTTPClient> client) { client_ = std::move(client); }

    void loadRequest(const Foundation::URLRequest& request);
    // The request of the page shown or being loaded.
    const Foundation::URLRequest& request() const { return request_; }
    bool isLoading() const { return loading_; }
    void stopLoading();

    // The shown page's title and text (empty before the first page).
    const std::string& pageTitle() const { return title_; }
    const std::string& pageText() const { return text_; }
    // The page's title for "document.title", its text for "document.body.innerText",
    // else empty (logged).
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;

    void layoutSubviews() override;

private:
    // The text view that shows the page, made on first use.
    UITextView& contentView();
    void finish(unsigned long generation, const Services::HTTPResponse& response);

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<Services::HTTPClient> client_;
    Foundation::URLRequest request_;
    unsigned long generation_ = 0;
    bool loading_ = false;
    std::string title_, text_;
    std::shared_ptr<UITextView> content_;
};

}  // namespace UIKit
