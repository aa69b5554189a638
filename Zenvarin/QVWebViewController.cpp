/*
 * Runs one web-page screen. loadView builds a web view that fills the container, and viewDidLoad
 * makes this screen its delegate, puts a spinner in the navigation bar and starts loading url_.
 * The three load callbacks start or stop that spinner. The web view and the spinner are both held
 * weakly, so each later use locks and checks them first. releaseWebView stops any load and clears
 * the delegate; it runs from the destructor and when the screen leaves its parent.
 */
#include "Zenvarin/QVWebViewController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Services/Analytics.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UINavigationItem.h"
#include "Platform/UIKit/UIScreen.h"

QVWebViewController::~QVWebViewController() { releaseWebView(); }

void QVWebViewController::releaseWebView() {
    if (auto web = webView()) {
        web->stopLoading();
        // An empty weak pointer becomes the delegate, so a callback that arrives after this screen
        // is gone reaches nothing.
        web->setDelegate(std::weak_ptr<UIKit::UIWebViewDelegate>());
    }
}

void QVWebViewController::loadView() {
    UIKit::UIViewController::loadView();
    auto container = view();
    auto web = std::make_shared<UIKit::UIWebView>(container->bounds());
    web->setAutoresizingMask(UIKit::UIViewAutoresizingFlexibleWidth | UIKit::UIViewAutoresizingFlexibleHeight);
    web->setAccessibilityIdentifier(kWebViewIdentifier);
    container->addSubview(web);
    webView_ = web;
}

void QVWebViewController::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    auto web = webView();
    web->setDelegate(sharedAs<QVWebViewController>());
    auto indicator = std::make_shared<UIKit::UIActivityIndicatorView>(UIKit::UIActivityIndicatorViewStyle::White);
    navigationItem()->setRightBarButtonItem(UIKit::UIBarButtonItem::itemWithCustomView(indicator));
    loadingIndicatorView_ = indicator;
    // url_ is read only here, so calling setUrl after the view has loaded does not reload the
    // page.
    web->loadRequest(Foundation::URLRequest::requestWithURL(url_));
}

void QVWebViewController::viewDidAppear(bool animated) {
    UIKit::UIViewController::viewDidAppear(animated);
    Services::Analytics::sendScreenView(kClassName);
}

void QVWebViewController::viewWillDisappear(bool animated) {
    UIKit::UIViewController::viewWillDisappear(animated);
    if (auto web = webView()) web->stopLoading();
}

void QVWebViewController::didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) {
    UIKit::UIViewController::didMoveToParentViewController(parent);
    // A null parent means the screen has been removed from its container, so the web view is
    // released now rather than only at destruction.
    if (!parent) releaseWebView();
}

void QVWebViewController::webViewDidStartLoad(UIKit::UIWebView& webView) {
    (void)webView;
    if (auto indicator = loadingIndicatorView()) indicator->startAnimating();
}

void QVWebViewController::webViewDidFinishLoad(UIKit::UIWebView& webView) {
    (void)webView;
    if (auto indicator = loadingIndicatorView()) indicator->stopAnimating();
}

void QVWebViewController::webViewDidFailLoadWithError(UIKit::UIWebView& webView, const UIKit::NSError& error) {
    (void)webView;
    ZLOG_WARN("The page {} could not be loaded: {} {}", url_, error.domain, error.code);
    if (auto indicator = loadingIndicatorView()) indicator->stopAnimating();
}
