#pragma once
// A plain web-page screen (scene "webview" of the storyboard of the screen that opens
// it): the caller sets `url` and a title and pushes it. The page loads as the screen
// loads; a small white activity indicator in the navigation bar spins while a load
// runs and stops when it finishes or fails. The load stops when the screen is about
// to disappear, and the web view's delegate is cleared when the screen leaves its
// navigation controller (or ends), so that no late callback reaches it.

#include <memory>
#include <string>

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWebView.h"

class QVWebViewController : public UIKit::UIViewController, public UIKit::UIWebViewDelegate {
public:
    static constexpr const char* kClassName = "QVWebViewController";
    static constexpr const char* kWebViewIdentifier = "QVWeb.webView";

    ~QVWebViewController() override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    // The outlets.
    std::shared_ptr<UIKit::UIWebView> webView() const { return webView_.lock(); }
    std::shared_ptr<UIKit::UIActivityIndicatorView> loadingIndicatorView() const { return loadingIndicatorView_.lock(); }

    // A view holding the web view, filling it.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) override;

    bool respondsToWebViewDidStartLoad() const override { return true; }
    void webViewDidStartLoad(UIKit::UIWebView& webView) override;
    bool respondsToWebViewDidFinishLoad() const override { return true; }
    void webViewDidFinishLoad(UIKit::UIWebView& webView) override;
    bool respondsToWebViewDidFailLoadWithError() const override { return true; }
    void webViewDidFailLoadWithError(UIKit::UIWebView& webView, const UIKit::NSError& error) override;

private:
    void releaseWebView();

    std::string url_;
    std::weak_ptr<UIKit::UIWebView> webView_;
    std::weak_ptr<UIKit::UIActivityIndicatorView> loadingIndicatorView_;
};
