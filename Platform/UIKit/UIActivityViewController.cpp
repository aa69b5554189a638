/*
 * Runs a share sheet. offeredActivities filters a fixed table of system activities through
 * offers(), which checks the device's facts and the items, then appends the app's own activities;
 * excluded types are dropped from both. loadView turns that list into buttons plus Cancel, and
 * viewDidLayoutSubviews stacks them on a card at the bottom of a dimmed root view. Choosing an
 * activity records a share in a process-wide store guarded by a mutex, runs the matching app
 * activities, and then finish dismisses the sheet before calling the completion handler.
 */
#include "Platform/UIKit/UIActivityViewController.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/UIButton.h"

namespace UIKit {
namespace {

// What a system activity requires before it is offered.
enum class Needs { Anything, URL, MailAccount, SocialAccount, Image };

struct SystemActivity {
    const char* type;
    const char* title;
    // When set, the activity is offered only above the iOS 6 Foundation version.
    bool fromIOS7;
    Needs needs;
    const char* account;   // the social service type, for SocialAccount
};

// The table's order is the order of the system buttons.
constexpr std::array<SystemActivity, 12> kSystemActivities{{
    {UIActivityTypeAirDrop, "AirDrop", true, Needs::Anything, nullptr},
    {UIActivityTypeMessage, "Message", false, Needs::Anything, nullptr},
    {UIActivityTypeMail, "Mail", false, Needs::MailAccount, nullptr},
    {UIActivityTypePostToTwitter, "Twitter", false, Needs::SocialAccount, "com.apple.social.twitter"},
    {UIActivityTypePostToFacebook, "Facebook", false, Needs::SocialAccount, "com.apple.social.facebook"},
    {UIActivityTypePostToWeibo, "Weibo", false, Needs::SocialAccount, "com.apple.social.sinaweibo"},
    {UIActivityTypePostToTencentWeibo, "Tencent Weibo", true, Needs::SocialAccount, "com.apple.social.tencentweibo"},
    {UIActivityTypeCopyToPasteboard, "Copy", false, Needs::Anything, nullptr},
    {UIActivityTypePrint, "Print", false, Needs::Anything, nullptr},
    {UIActivityTypeAddToReadingList, "Add to Reading List", true, Needs::URL, nullptr},
    {UIActivityTypeAssignToContact, "Assign to Contact", false, Needs::Image, nullptr},
    {UIActivityTypeSaveToCameraRoll, "Save Image", false, Needs::Image, nullptr},
}};

constexpr CGFloat kMargin = 8;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kGap = 1;
[[maybe_unused]] constexpr double kDimmingAlpha = 0.4;  // clang 14 misses its use in a call

struct ShareStore {
    std::mutex mutex;
    std::vector<UIActivityShare> shares;
};

ShareStore& store() {
    // Heap-allocated and never freed, so the store is never destroyed during static teardown.
    static auto* s = new ShareStore();
    return *s;
}

bool offers(const SystemActivity& activity, const std::vector<UIActivityItem>& items) {
    const auto& facts = Foundation::Device::current();
    // The version gate is checked before the activity's needs.
    if (activity.fromIOS7 && facts.foundationVersion <= Foundation::Device::kFoundationVersionIOS6) return false;
    switch (activity.needs) {
        case Needs::Anything: return true;
        case Needs::URL:
            return std::any_of(items.begin(), items.end(),
                               [](const UIActivityItem& i) { return i.kind == UIActivityItem::Kind::URL; });
        case Needs::MailAccount: return facts.mailAccountConfigured;
        case Needs::SocialAccount:
            // Offered only when the device lists an account matching this activity's service type.
            return std::find(facts.socialAccounts.begin(), facts.socialAccounts.end(), activity.account) !=
                   facts.socialAccounts.end();
        case Needs::Image: return false;   // only texts and URLs are shared here
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace

UIActivityViewController::UIActivityViewController(std::vector<UIActivityItem> activityItems,
                                                   std::vector<std::shared_ptr<UIActivity>> applicationActivities)
    : items_(std::move(activityItems)), appActivities_(std::move(applicationActivities)) {
    // OverFullScreen leaves the presenting view visible beneath the dimmed root.
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
}

void UIActivityViewController::setValueForKey(const std::string& key, const Foundation::Value& value) {
    const auto* text = value.stringValue();
    // A wrong key or a non-string value both log a warning and leave subject_ unchanged.
    if (key != kKeySubject || !text) {
        ZLOG_WARN("The share sheet has no key \"{}\" taking {}; ignored", key, value.typeName());
        return;
    }
    subject_ = *text;
}

// Computed afresh on each call, so it reflects the current device facts and exclusions. Null app
// activities are skipped.
std::vector<UIActivityViewController::OfferedActivity> UIActivityViewController::offeredActivities() const {
    std::vector<OfferedActivity> offered;
    auto excluded = [this](const std::string& type) {
        return std::find(excluded_.begin(), excluded_.end(), type) != excluded_.end();
    };
    for (const auto& activity : kSystemActivities) {
        if (!excluded(activity.type) && offers(activity, items_)) offered.push_back({activity.type, activity.title});
    }
    for (const auto& activity : appActivities_) {
        if (activity && !excluded(activity->activityType()) && activity->canPerformWithActivityItems(items_)) {
            offered.push_back({activity->activityType(), activity->activityTitle()});
        }
    }
    return offered;
}

bool UIActivityViewController::chooseActivity(const std::string& type) {
    // The buttons are fixed in loadView, but this check uses the list as it is now; if the facts
    // or exclusions have changed since, a tap returns false and does nothing.
    const auto offered = offeredActivities();
    if (std::none_of(offered.begin(), offered.end(), [&](const OfferedActivity& a) { return a.type == type; })) {
        ZLOG_WARN("The share sheet does not offer the activity {}", type);
        return false;
    }
    UIActivityShare share{type, {}, subject_};
    for (const auto& item : items_) {
        if (!share.text.empty()) share.text += ' ';
        share.text += item.value;
    }
    {
        auto& s = store();
        std::lock_guard lock(s.mutex);
        s.shares.push_back(share);
    }
    ZLOG_INFO("Shared through {}: \"{}\"", type, share.text);
    for (const auto& activity : appActivities_) {
        // Every app activity with this type performs, so duplicates each run.
        if (activity && activity->activityType() == type) activity->performActivity();
    }
    finish(type, true);
    return true;
}

void UIActivityViewController::cancel() { finish({}, false); }

void UIActivityViewController::finish(const std::string& type, bool completed) {
    // Holds a strong reference so the controller outlives its dismissal until the handler has run.
    auto keep = sharedAs<UIActivityViewController>();
    dismissViewControllerAnimated(true);
    // The handler runs after dismissal has started; a cancel passes an empty type.
    if (handler_) handler_(type, completed);
}

void UIActivityViewController::loadView() {
    UIViewController::loadView();
    auto root = view();
    root->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(kDimmingAlpha));
    card_ = std::make_shared<UIView>();
    card_->setAccessibilityIdentifier(kIdentifierSheet);
    card_->setBackgroundColor(UIColor::colorWithWhite(0.9));
    root->addSubview(card_);
    // Buttons capture a weak pointer, since the controller owns the card and buttons, and a strong
    // capture would keep it alive.
    std::weak_ptr<UIActivityViewController> weak = sharedAs<UIActivityViewController>();
    // Captures by reference, so it must be used only while loadView runs.
    auto addButton = [&](const std::string& title, std::function<void(UIActivityViewController&)> action) {
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setTitle(title, UIControlStateNormal);
        button->setBackgroundColor(UIColor::whiteColor());
        button->addTarget(
            nullptr, [weak, action](UIControl&) {
                if (auto me = weak.lock()) action(*me);
            },
            UIControlEventTouchUpInside);
        card_->addSubview(button);
        buttons_.push_back(button);
    };
    // The list is fixed when the sheet is made, as on the phone.
    for (const auto& activity : offeredActivities()) {
        addButton(activity.title, [type = activity.type](UIActivityViewController& me) { me.chooseActivity(type); });
    }
    addButton(kTitleCancel, [](UIActivityViewController& me) { me.cancel(); });
}

void UIActivityViewController::viewDidLayoutSubviews() {
    // Before loadView there is no card to place.
    if (!card_) return;
    const CGRect b = view()->bounds();
    const CGFloat width = b.size.width - 2 * kMargin;
    // With three offered activities plus Cancel: 4*(44+1)+8 = 188 points tall, placed 8 points
    // above the bottom edge.
    const CGFloat height = static_cast<CGFloat>(buttons_.size()) * (kButtonHeight + kGap) + kMargin;
    card_->setFrame({{kMargin, b.size.height - height - kMargin}, {width, height}});
    CGFloat y = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Cancel is pushed down by kMargin: in the example above the buttons sit at 0, 45 and 90,
        // Cancel at 143, ending at 187 of 188.
        if (i + 1 == buttons_.size()) y += kMargin;   // Cancel stands apart
        buttons_[i]->setFrame({{0, y}, {width, kButtonHeight}});
        y += kButtonHeight + kGap;
    }
}

std::vector<UIActivityShare> UIActivityViewController::shares() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    // Returns a copy made under the lock, so callers never touch the shared vector.
    return s.shares;
}

void UIActivityViewController::resetShares() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.shares.clear();
}

}  // namespace UIKit
