/*
 * Implements a compose sheet for a small set of social services. Posting records the text in a
 * process-wide list that posts() reads and resetPosts() clears. A controller is created only for a
 * service type listed in kServices. loadView builds a card with a title, a text view and Cancel
 * and Post buttons, and viewDidLayoutSubviews positions them. Both buttons end in finish, which
 * dismisses the sheet and then calls the handler with Done or Cancelled. The text can be set only
 * until the sheet is shown.
 */
#include "Platform/Social/SLComposeViewController.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UITextView.h"

namespace Social {
namespace {

using namespace UIKit;

constexpr std::array<std::pair<const char*, const char*>, 4> kServices{{
    {SLServiceTypeTwitter, "Twitter"},
    {SLServiceTypeFacebook, "Facebook"},
    {SLServiceTypeSinaWeibo, "Sina Weibo"},
    {SLServiceTypeTencentWeibo, "Tencent Weibo"},
}};

constexpr CGFloat kCardMargin = 12;
constexpr CGFloat kCardTop = 60;
constexpr CGFloat kCardHeight = 220;
constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kButtonWidth = 80;
[[maybe_unused]] constexpr double kDimmingAlpha = 0.4;  // clang 14 misses its use in a call

struct PostStore {
    std::mutex mutex;
    std::vector<SLPost> posts;
};

PostStore& store() {
    static auto* s = new PostStore();
    return *s;
}

}  // namespace

SLComposeViewController::SLComposeViewController(std::string serviceType) : serviceType_(std::move(serviceType)) {
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
}

// An empty name means the service is unknown, and the other methods use it as the validity test.
std::string SLComposeViewController::serviceName(const std::string& serviceType) {
    for (const auto& [type, name] : kServices) {
        if (serviceType == type) return name;
    }
    return {};
}

// A service is available only when it is known and one of the current device's social accounts has
// that type.
bool SLComposeViewController::isAvailableForServiceType(const std::string& serviceType) {
    if (serviceName(serviceType).empty()) return false;
    const auto& accounts = Foundation::Device::current().socialAccounts;
    return std::find(accounts.begin(), accounts.end(), serviceType) != accounts.end();
}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    const std::string& serviceType) {
    if (serviceName(serviceType).empty()) {
        ZLOG_ERROR("No compose sheet for the unknown social service \"{}\"", serviceType);
        return nullptr;
    }
    return std::make_shared<SLComposeViewController>(serviceType);
}

bool SLComposeViewController::setInitialText(std::string text) {
    // presented_ is set in viewWillAppear, and presentingViewController covers the time between
    // presentation and that call.
    if (presented_ || presentingViewController()) {
        ZLOG_WARN("The compose sheet's text cannot change once it is shown");
        return false;
    }
    text_ = std::move(text);
    if (textView_) textView_->setText(text_);
    return true;
}

void SLComposeViewController::loadView() {
    UIViewController::loadView();
    auto root = view();
    root->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(kDimmingAlpha));
    card_ = std::make_shared<UIView>();
    card_->setAccessibilityIdentifier(kIdentifierSheet);
    card_->setBackgroundColor(UIColor::whiteColor());
    card_->layer()->setCornerRadius(8);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setText(serviceName(serviceType_));
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    textView_ = std::make_shared<UITextView>();
    textView_->setText(text_);
    // The buttons capture only a weak pointer, so the view's button targets do not keep the
    // controller alive. A tap after the controller is gone does nothing.
    std::weak_ptr<SLComposeViewController> weak = sharedAs<SLComposeViewController>();
    auto makeButton = [&](const char* title, void (SLComposeViewController::*action)()) {
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setTitle(std::string(title), UIControlStateNormal);
        button->addTarget(
            nullptr, [weak, action](UIControl&) {
                if (auto me = weak.lock()) ((*me).*action)();
            },
            UIControlEventTouchUpInside);
        return button;
    };
    cancelButton_ = makeButton(kTitleCancel, &SLComposeViewController::cancel);
    postButton_ = makeButton(kTitlePost, &SLComposeViewController::post);
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             titleLabel_, textView_, cancelButton_, postButton_}) {
        card_->addSubview(v);
    }
    root->addSubview(card_);
}

void SLComposeViewController::viewWillAppear(bool) { presented_ = true; }

void SLComposeViewController::viewDidLayoutSubviews() {
    // Layout can run before loadView has built the card, so it returns early then.
    if (!card_) return;
    const CGRect b = view()->bounds();
    // With a 375-point-wide view the card is 351 wide at x 12. Post sits at x 271, the title is
    // 191 wide between the buttons, and the text view is 176 high below the 44-point bar.
    const CGFloat width = b.size.width - 2 * kCardMargin;
    card_->setFrame({{kCardMargin, kCardTop}, {width, kCardHeight}});
    cancelButton_->setFrame({{0, 0}, {kButtonWidth, kBarHeight}});
    postButton_->setFrame({{width - kButtonWidth, 0}, {kButtonWidth, kBarHeight}});
    titleLabel_->setFrame({{kButtonWidth, 0}, {width - 2 * kButtonWidth, kBarHeight}});
    textView_->setFrame({{0, kBarHeight}, {width, kCardHeight - kBarHeight}});
}

void SLComposeViewController::post() {
    {
        auto& s = store();
        std::lock_guard lock(s.mutex);
        s.posts.push_back({serviceType_, text_});
    }
    ZLOG_INFO("Posted to {}: \"{}\"", serviceName(serviceType_), text_);
    finish(SLComposeViewControllerResult::Done);
}

void SLComposeViewController::cancel() { finish(SLComposeViewControllerResult::Cancelled); }

void SLComposeViewController::finish(SLComposeViewControllerResult result) {
    // The strong reference keeps the controller alive through the dismissal and the handler call,
    // even if the presenter drops its own reference.
    auto keep = sharedAs<SLComposeViewController>();
    dismissViewControllerAnimated(true);
    if (handler_) handler_(result);
}

std::vector<SLPost> SLComposeViewController::posts() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    // Callers get a copy taken under the lock, so they may use it while other threads keep
    // posting.
    return s.posts;
}

void SLComposeViewController::resetPosts() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.posts.clear();
}

}  // namespace Social
