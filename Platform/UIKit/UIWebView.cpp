/*
 * Fetches a page for the web view and turns the reply into the view's title and text. loadRequest
 * takes a new generation number, posts the start callback to the main queue and sends a GET
 * through the HTTP client. The reply is posted back to the main queue into finish, which drops it
 * unless its generation is still the current one. finish turns a missing reply into an NSError
 * through errorCode, or fills title_ and text_ and shows the text in the lazily made text view.
 * stopLoading only moves the generation on, so a pending reply is ignored, not cancelled.
 */
#include "Platform/UIKit/UIWebView.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/HTTPClient.h"
#include "Platform/UIKit/HTMLText.h"
#include "Platform/UIKit/UITextView.h"

namespace UIKit {
namespace {

constexpr const char* kPlainTextType = "text/plain";

// Maps the client's failure kinds to the URL error codes the delegate receives; None and NotJSON
// have no matching code and give kErrorUnknown.
long errorCode(Services::HTTPError error) {
    using Services::HTTPError;
    switch (error) {
        case HTTPError::InvalidURL:
        case HTTPError::InsecureRefused: return UIWebView::kErrorUnsupportedURL;
        case HTTPError::ConnectionFailed: return UIWebView::kErrorCannotConnectToHost;
        case HTTPError::TimedOut: return UIWebView::kErrorTimedOut;
        case HTTPError::TLSFailure: return UIWebView::kErrorSecureConnectionFailed;
        case HTTPError::RedirectRefused: return UIWebView::kErrorHTTPTooManyRedirects;
        case HTTPError::ReplyTooLarge: return UIWebView::kErrorDataLengthExceedsMaximum;
        case HTTPError::TransferFailed: return UIWebView::kErrorNetworkConnectionLost;
        case HTTPError::None:
        case HTTPError::NotJSON: break;
    }
    return UIWebView::kErrorUnknown;
}

}  // namespace

UIWebView::UIWebView() { setBackgroundColor(UIColor::whiteColor()); }

UIWebView::UIWebView(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::whiteColor()); }

UIWebView::~UIWebView() = default;

UITextView& UIWebView::contentView() {
    // Made on first use and not editable, since it only displays the page.
    if (!content_) {
        content_ = std::make_shared<UITextView>(bounds());
        content_->setEditable(false);
        addSubview(content_);
    }
    return *content_;
}

// Going through contentView makes the text view if needed and keeps it filling the bounds.
void UIWebView::layoutSubviews() { contentView().setFrame(bounds()); }

void UIWebView::loadRequest(const Foundation::URLRequest& request) {
    request_ = request;
    // Each load takes the next generation. If load 3's reply arrives after a second loadRequest
    // has set 4, finish sees 3 != 4 and drops it.
    const unsigned long generation = ++generation_;
    loading_ = true;
    auto client = client_ ? client_ : Services::HTTPClient::sharedClient();
    std::weak_ptr<UIWebView> weak = sharedAs<UIWebView>();
    // sharedAs gives nothing when the view is not owned by a shared_ptr; without a weak handle the
    // later callbacks could not tell whether the view still lives, so the load ends here.
    if (weak.expired()) {
        ZLOG_ERROR("A web view not made with std::make_shared cannot load {}", request.URL);
        loading_ = false;
        return;
    }
    // Posted rather than called, so the delegate hears of the start on a later main-queue turn,
    // and not at all if the load is stopped or replaced first.
    Foundation::DispatchQueue::main().async([weak, generation] {
        auto me = weak.lock();
        if (!me || me->generation_ != generation) return;
        if (auto d = me->delegate(); d && d->respondsToWebViewDidStartLoad()) d->webViewDidStartLoad(*me);
    });
    Services::HTTPRequest get = Services::HTTPRequest::get(request.URL);
    // Plain http is allowed, redirects are followed and no JSON is expected, since replies are
    // pages; the request's timeout carries over.
    get.allowInsecureHTTP = true;
    get.followRedirects = true;
    get.expectJSON = false;
    get.timeoutSeconds = request.timeoutInterval;
    client->sendAsync(std::move(get), [weak, generation](const Services::HTTPResponse& response) {
        // The reply is posted back to the main queue so finish and the delegate run there; the
        // weak capture means a view destroyed meanwhile gets nothing.
        Foundation::DispatchQueue::main().async([weak, generation, response] {
            if (auto me = weak.lock()) me->finish(generation, response);
        });
    });
}

void UIWebView::stopLoading() {
    if (!loading_) return;
    // Nothing here cancels the HTTP request; the new generation just makes its answer miss in
    // finish.
    ++generation_;
    loading_ = false;
    ZLOG_DEBUG("Stopped loading {}", request_.URL);
}

void UIWebView::finish(unsigned long generation, const Services::HTTPResponse& response) {
    if (generation != generation_) return;   // stopped, or another page asked for since
    loading_ = false;
    auto keep = sharedAs<UIWebView>();
    // Only a missing reply counts as failure; any HTTP reply, error statuses included, goes on to
    // become the page.
    if (!response.hasReply()) {
        NSError error{kErrorDomain, errorCode(response.error), response.errorMessage};
        ZLOG_WARN("The web view could not load {}: {}", request_.URL, error.description());
        if (auto d = delegate(); d && d->respondsToWebViewDidFailLoadWithError()) d->webViewDidFailLoadWithError(*this, error);
        return;
    }
    // starts_with lets "text/plain; charset=utf-8" match too. Plain text has no title, so the old
    // one is cleared; anything else is read as HTML.
    if (response.contentType.starts_with(kPlainTextType)) {
        title_.clear();
        text_ = HTMLText::collapseWhitespace(response.body);
    } else {
        title_ = HTMLText::title(response.body);
        text_ = HTMLText::visibleText(response.body);
    }
    contentView().setText(text_);
    // Asks for a layout pass so the text view is sized to the bounds again.
    setNeedsLayout();
    if (auto d = delegate(); d && d->respondsToWebViewDidFinishLoad()) d->webViewDidFinishLoad(*this);
}

// Only the two exact script strings are answered, from the last finished page.
std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const {
    if (script == kScriptDocumentTitle) return title_;
    if (script == kScriptBodyText) return text_;
    ZLOG_DEBUG("The web view runs no scripts; \"{}\" gives nothing", script);
    return {};
}

}  // namespace UIKit
