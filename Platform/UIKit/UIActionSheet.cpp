/*
 * Implements a modal list of buttons that appears in its own dimmed, alert-level window.
 * actionSheetWithTitle and addButtonWithTitle only record titles and the cancel and destructive
 * indices. showInView and showFromRectInViewAnimated set or clear a source rectangle and then call
 * present, which builds the label and buttons, makes the window and adds the sheet to a static
 * list of shown sheets. A button tap goes through clicked to the delegate and then to
 * dismissWithClickedButtonIndex. That call hides the window at once and defers the did-dismiss
 * callback and the cleanup to the main run loop. forgetShownActionSheets drops every shown sheet
 * without telling any delegate.
 */
#include "Platform/UIKit/UIActionSheet.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

constexpr CGFloat kTitleFontSize = 13;
constexpr CGFloat kTitlePadding = 12;
constexpr CGFloat kCornerRadius = 12;
constexpr double kDimAlpha = 0.4;
const UIColor kSheetBackground{0.97, 0.97, 0.97, 1};
const UIColor kSeparatorColor{0.80, 0.80, 0.80, 1};
const UIColor kTitleColor{0.56, 0.56, 0.58, 1};

// The list holds strong references, so a shown sheet stays alive even when its creator keeps none.
std::vector<std::shared_ptr<UIActionSheet>>& shown() {
    static std::vector<std::shared_ptr<UIActionSheet>> sheets;
    return sheets;
}

}  // namespace

UIActionSheet::UIActionSheet() : UIView(CGRectZero) {
    setAccessibilityIdentifier(kIdentifier);
    // With no background of its own, only the title and buttons, each with its own background,
    // show inside the rounded corners.
    setBackgroundColor(std::nullopt);
}

std::shared_ptr<UIActionSheet> UIActionSheet::actionSheetWithTitle(std::string title,
                                                                   std::weak_ptr<UIActionSheetDelegate> delegate,
                                                                   std::optional<std::string> cancelButtonTitle,
                                                                   std::optional<std::string> destructiveButtonTitle,
                                                                   std::vector<std::string> otherButtonTitles) {
    auto sheet = std::make_shared<UIActionSheet>();
    sheet->title_ = std::move(title);
    sheet->delegate_ = std::move(delegate);
    // Buttons are ordered destructive, then others, then cancel. For example, with "Delete", "A",
    // "B" and "Cancel", destructiveIndex_ is 0 and cancelIndex_ is 3.
    if (destructiveButtonTitle) sheet->destructiveIndex_ = sheet->addButtonWithTitle(*destructiveButtonTitle);
    for (auto& t : otherButtonTitles) sheet->addButtonWithTitle(std::move(t));
    if (cancelButtonTitle) sheet->cancelIndex_ = sheet->addButtonWithTitle(*cancelButtonTitle);
    return sheet;
}

long UIActionSheet::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    // The returned index is the button's position in buttonTitles_.
    return static_cast<long>(buttonTitles_.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(long index) const {
    // An out-of-range index gives an empty string.
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttonTitles_[static_cast<std::size_t>(index)];
}

// This is the first index that is neither cancel nor destructive (1 in the example above), or -1
// when there is none.
long UIActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    }
    return -1;
}

std::shared_ptr<UIButton> UIActionSheet::buttonAtIndex(long index) const {
    // buttons_ is filled only by build, so this returns null until the sheet is presented.
    if (index < 0 || index >= static_cast<long>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void UIActionSheet::build() {
    // The subviews are copied first because removing views while walking the live list would
    // change it mid-loop.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>(subviews().begin(), subviews().end())) {
        v->removeFromSuperview();
    }
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    titleLabel_->setTextColor(kTitleColor);
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    titleLabel_->setBackgroundColor(kSheetBackground);
    addSubview(titleLabel_);

    buttons_.clear();
    // A weak reference avoids a cycle between the sheet and the targets of its own buttons.
    std::weak_ptr<UIActionSheet> weakSelf = sharedAs<UIActionSheet>();
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setTitle(buttonTitleAtIndex(i), UIControlStateNormal);
        button->setBackgroundColor(kSheetBackground);
        if (i == cancelIndex_) button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(UIFont::kSystemFontSize));
        if (i == destructiveIndex_) button->setTitleColor(destructiveColor(), UIControlStateNormal);
        button->layer()->setBorderWidth(0.5);
        button->layer()->setBorderColor(kSeparatorColor);
        button->addTarget(
            nullptr,
            [weakSelf, i](UIControl&) {
                if (auto sheet = weakSelf.lock()) sheet->clicked(i);
            },
            UIControlEventTouchUpInside);
        buttons_.push_back(button);
        addSubview(button);
    }
}

// The title and the buttons stacked; on a phone the cancel button stands apart below
// the others.
void UIActionSheet::layoutSubviews() {
    // Before present there is no label or window, and layout does nothing.
    if (!titleLabel_ || !window_) return;
    const CGRect area = window_->bounds();
    const bool popover = fromRect_.has_value();
    // A popover has a fixed width; otherwise the sheet spans the window minus a margin on each
    // side.
    const CGFloat width = popover ? kPopoverWidth : area.width() - 2 * kMargin;
    CGFloat y = 0;
    if (!title_.empty()) {
        const CGSize s = titleLabel_->sizeThatFits({width - 2 * kTitlePadding, 0});
        titleLabel_->setFrame(CGRectMake(0, 0, width, s.height + 2 * kTitlePadding));
        y = s.height + 2 * kTitlePadding;
    } else {
        titleLabel_->setFrame(CGRectZero);
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        // Only outside a popover does a margin-sized gap separate the cancel button from the
        // buttons above it.
        if (i == cancelIndex_ && !popover) y += kMargin;
        buttons_[static_cast<std::size_t>(i)]->setFrame(CGRectMake(0, y, width, kButtonHeight));
        y += kButtonHeight;
    }
    if (!popover) {
        // Outside a popover, the stack sits at the bottom of the window, one margin above its
        // lower edge.
        setFrame(CGRectMake(kMargin, area.maxY() - kMargin - y, width, y));
        return;
    }
    // fromRect_ is stored in screen coordinates and converted back into this window's coordinates
    // here.
    const CGPoint topLeft = window_->convertPointFromScreen(fromRect_->origin);
    const CGRect from = CGRectMake(topLeft.x, topLeft.y, fromRect_->width(), fromRect_->height());
    // The sheet is centred under the source and kept within the margins. The max keeps the upper
    // limit from falling below the lower one when the sheet is wider than the area, as std::clamp
    // requires.
    CGFloat x = std::clamp<CGFloat>(from.midX() - width / 2, area.minX() + kMargin,
                                    std::max(area.minX() + kMargin, area.maxX() - kMargin - width));
    CGFloat top = from.maxY() + kMargin;
    // If the sheet would run past the bottom margin, it goes above the source instead, but never
    // above the top margin.
    if (top + y > area.maxY() - kMargin) top = std::max(area.minY() + kMargin, from.minY() - kMargin - y);
    setFrame(CGRectMake(x, top, width, y));
}

bool UIActionSheet::present(const std::shared_ptr<UIView>& view) {
    if (visible_) return false;
    // Null when the sheet was not created with std::make_shared, as the log message says.
    auto me = sharedAs<UIActionSheet>();
    if (!me) {
        ZLOG_ERROR("An action sheet must be made with std::make_shared to be shown");
        return false;
    }
    if (!view) {
        ZLOG_WARN("An action sheet was shown in no view; not shown");
        return false;
    }
    build();
    layer()->setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
    auto screen = UIScreen::mainScreen();
    // The window covers the main screen, or 320x568 points when there is none. The sheet goes into
    // this window; the given view is only checked for null.
    window_ = std::make_shared<UIWindow>(screen ? screen->bounds() : CGRectMake(0, 0, 320, 568));
    window_->setWindowLevel(UIWindowLevelAlert);
    window_->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(kDimAlpha));
    window_->addSubview(me);
    visible_ = true;
    // Being in the list keeps the sheet alive and lets shownActionSheets find it.
    shown().push_back(me);
    setNeedsLayout();
    window_->setHidden(false);
    window_->layoutIfNeeded();
    // The window is laid out before the sheet, so the sheet's layout works against the window's
    // current bounds.
    layoutIfNeeded();
    return true;
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    fromRect_.reset();
    present(view);
}

void UIActionSheet::showFromRectInViewAnimated(const CGRect& rect, const std::shared_ptr<UIView>& view, bool animated) {
    (void)animated;
    // Returning before fromRect_ is touched leaves the source of an already shown sheet unchanged.
    if (visible_) return;
    if (view) {
        // When the view is in no window, the rectangle is used as it is, as screen coordinates.
        CGRect inScreen = rect;
        if (auto window = view->window()) {
            const CGRect inWindow = view->convertRectToView(rect, window.get());
            const CGPoint origin = window->convertPointToScreen(inWindow.origin);
            inScreen = CGRectMake(origin.x, origin.y, inWindow.width(), inWindow.height());
        }
        fromRect_ = inScreen;
    }
    // If presenting fails, the source rectangle is cleared so none is left behind.
    if (!present(view)) fromRect_.reset();
}

void UIActionSheet::clicked(long index) {
    if (!visible_) return;
    // The strong reference keeps the sheet alive even if the delegate releases it during its
    // callback.
    auto keep = sharedAs<UIActionSheet>();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool) {
    // A second dismiss does nothing, because visible_ is already false.
    if (!visible_) return;
    auto me = sharedAs<UIActionSheet>();
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    // Clearing visible_ before the deferred work makes any click that arrives in the meantime do
    // nothing.
    visible_ = false;
    if (window_) window_->setHidden(true);
    // The lambda holds the sheet strongly until cleanup. The did-dismiss callback runs on a later
    // pass of the main run loop, after which the sheet leaves the shown list and releases its
    // window.
    Foundation::RunLoop::main().perform([me, buttonIndex] {
        if (auto d = me->delegate()) d->actionSheetDidDismissWithButtonIndex(*me, buttonIndex);
        auto& list = shown();
        list.erase(std::remove(list.begin(), list.end(), me), list.end());
        me->removeFromSuperview();
        me->window_.reset();
    });
}

// Returns a copy, so callers can iterate it while sheets are dismissed.
std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::shownActionSheets() { return shown(); }

void UIActionSheet::forgetShownActionSheets() {
    // The list is moved out, then cleared, because a moved-from vector's contents are unspecified.
    // Unlike dismissal, no delegate method is called.
    auto sheets = std::move(shown());
    shown().clear();
    for (auto& s : sheets) {
        s->visible_ = false;
        if (s->window_) s->window_->setHidden(true);
        s->removeFromSuperview();
        s->window_.reset();
    }
}

}  // namespace UIKit
