#include "Platform/UIKit/UIBarButtonItem.h"

#include "Platform/UIKit/UIButton.h"

namespace UIKit {

namespace {
const char* systemTitle(UIBarButtonSystemItem item) {
    switch (item) {
        case UIBarButtonSystemItem::Done: return UIBarButtonItem::kTitleDone;
        case UIBarButtonSystemItem::Cancel: return UIBarButtonItem::kTitleCancel;
        case UIBarButtonSystemItem::Edit: return UIBarButtonItem::kTitleEdit;
        case UIBarButtonSystemItem::Save: return UIBarButtonItem::kTitleSave;
        case UIBarButtonSystemItem::Add: return UIBarButtonItem::kTitleAdd;
        case UIBarButtonSystemItem::Undo: return UIBarButtonItem::kTitleUndo;
        case UIBarButtonSystemItem::Redo: return UIBarButtonItem::kTitleRedo;
        default: return "";
    }
}
}  // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithTitle(std::string title, UIBarButtonItemStyle style,
                                                                 const std::shared_ptr<void>& target, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->setAction(target, std::move(action));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithImage(std::shared_ptr<UIImage> image,
                                                                 UIBarButtonItemStyle style,
                                                                 const std::shared_ptr<void>& target, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->setAction(target, std::move(action));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                               const std::shared_ptr<void>& target,
                                                                               Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->systemItem_ = systemItem;
    item->title_ = systemTitle(systemItem);
    if (systemItem == UIBarButtonSystemItem::Done) item->style_ = UIBarButtonItemStyle::Done;
    item->setAction(target, std::move(action));
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(std::shared_ptr<UIView> view) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

void UIBarButtonItem::setAction(const std::shared_ptr<void>& target, Action action) {
    target_ = target;
    guarded_ = target != nullptr;
    action_ = std::move(action);
}

void UIBarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    updateButton();
}

void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    updateButton();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    updateButton();
}

void UIBarButtonItem::setTintColor(std::optional<UIColor> color) {
    tintColor_ = std::move(color);
    updateButton();
}

void UIBarButtonItem::performAction() {
    if (!action_ || !enabled_) return;
    if (guarded_ && target_.expired()) return;
    auto keep = shared_from_this();
    auto hold = target_.lock();
    action_(*this);
}

void UIBarButtonItem::updateButton() {
    if (!button_) return;
    button_->setTitle(title_.empty() ? std::nullopt : std::optional<std::string>(title_), UIControlStateNormal);
    button_->setImage(image_, UIControlStateNormal);
    button_->setEnabled(enabled_);
    button_->setTintColor(tintColor_);
    if (style_ == UIBarButtonItemStyle::Done) {
        button_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(UIFont::kSystemFontSize));
    } else {
        button_->titleLabel()->setFont(UIFont::systemFontOfSize(UIFont::kSystemFontSize));
    }
    button_->sizeToFit();
}

std::shared_ptr<UIView> UIBarButtonItem::view() {
    if (customView_) return customView_;
    if (!button_) {
        button_ = UIButton::buttonWithType(UIButtonType::System);
        std::weak_ptr<UIBarButtonItem> weakItem = weak_from_this();
        button_->addTarget(
            nullptr,
            [weakItem](UIControl&) {
                if (auto item = weakItem.lock()) item->performAction();
            },
            UIControlEventTouchUpInside);
        updateButton();
    }
    return button_;
}

}  // namespace UIKit
