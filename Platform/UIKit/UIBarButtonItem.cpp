/*
 * Bar button items and the button that shows them. An item holds a title, image, enabled state,
 * tint and a weakly held target with its action. view() either returns the custom view or builds a
 * UIBarButton once and sends its touch-up-inside to performAction; from then on each setter pushes
 * the item's state into that button through updateButton. UIBarButton adds an optional plate:
 * setPlateColor switches title colours, insets and font between plated and plain, and drawRect
 * fills the plate before the ordinary button drawing.
 */
#include "Platform/UIKit/UIBarButtonItem.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIBezierPath.h"

namespace UIKit {

namespace {
// Dimmed, yet still 3:1 against the plate.
constexpr double kDisabledPlateTitleAlpha = 0.7;
constexpr double kPlateTitleContrast = 4.5;
// Each shade scales every RGB channel of the bar colour; the search starts at 75% and drops 5% per
// try.
constexpr double kFirstPlateShade = 0.75;
constexpr double kPlateShadeStep = 0.05;

// The relative luminance of a colour (WCAG 2), and the contrast ratio of two.
double luminance(const UIColor& c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}
double contrast(const UIColor& a, const UIColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 (equal luminance) to 21 (black on white), whatever the order of the
    // arguments.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
const char* systemTitle(UIBarButtonSystemItem item) {
    switch (item) {
        case UIBarButtonSystemItem::Done: return UIBarButtonItem::kTitleDone;
        case UIBarButtonSystemItem::Cancel: return UIBarButtonItem::kTitleCancel;
        case UIBarButtonSystemItem::Edit: return UIBarButtonItem::kTitleEdit;
        case UIBarButtonSystemItem::Save: return UIBarButtonItem::kTitleSave;
        case UIBarButtonSystemItem::Add: return UIBarButtonItem::kTitleAdd;
        case UIBarButtonSystemItem::Undo: return UIBarButtonItem::kTitleUndo;
        case UIBarButtonSystemItem::Redo: return UIBarButtonItem::kTitleRedo;
        // System items without a text title get an empty string, which updateButton turns into no
        // title at all.
        default: return "";
    }
}
}  // namespace

UIBarButton::UIBarButton(Shape shape) : UIButton(UIButtonType::System), shape_(shape) {}

UIColor UIBarButton::plateColorForBar(const UIColor& barColor) {
    // Worked case: on a white bar, shades 0.75 down to 0.50 give greys whose contrast with white
    // stays under 4.5 (0.50 gives about 4.0); 0.45 gives about 4.8, so that grey is returned. A
    // black bar returns on the first pass.
    for (double shade = kFirstPlateShade; shade > 0; shade -= kPlateShadeStep) {
        const UIColor plate{barColor.red() * shade, barColor.green() * shade, barColor.blue() * shade, 1};
        if (contrast(plate, UIColor::whiteColor()) >= kPlateTitleContrast) return plate;
    }
    return UIColor::blackColor();
}

void UIBarButton::setPlateColor(std::optional<UIColor> color) {
    const bool changed = plateColor_ != color;
    const bool plated = color.has_value();
    plateColor_ = std::move(color);
    // The font is applied each time: whoever titles the button sets its plain font.
    if (plated) titleLabel()->setFont(borderedFont());
    // Colours and insets are rewritten only on a real change; a repeat call with the same plate
    // only reapplies the font.
    if (!changed) return;
    if (plated) {
        // These per-state colours replace UIButton's tint-based defaults; the nullopt entries set
        // below bring those defaults back.
        setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        setTitleColor(UIColor::whiteColor().colorWithAlphaComponent(kDisabledPlateTitleAlpha), UIControlStateDisabled);
        // The back shape's point needs room: the left inset becomes 8 + 10 = 18 against 8 on the
        // right.
        const CGFloat left = kPlatePadding + (shape_ == Shape::Back ? kBackPointWidth : 0);
        setContentEdgeInsets(UIEdgeInsetsMake(0, left, 0, kPlatePadding));
    } else {
        setTitleColor(std::nullopt, UIControlStateNormal);
        setTitleColor(std::nullopt, UIControlStateDisabled);
        setContentEdgeInsets({});
    }
    setNeedsDisplay();
    // Insets change the button's intrinsic size, so its container must lay out again.
    if (auto s = superview()) s->setNeedsLayout();
}

CGRect UIBarButton::plateRect() const {
    const CGRect b = bounds();
    // With bounds 44 high at the origin, the plate is 30 high and runs from y 7 to 37.
    const CGFloat h = std::min(b.height(), kPlateHeight);
    return CGRectMake(b.minX(), b.midY() - h / 2, b.width(), h);
}

void UIBarButton::drawRect(const CGRect& rect) {
    if (plateColor_) {
        if (CGContext* ctx = UIGraphicsGetCurrentContext()) {
            const CGRect p = plateRect();
            const CGFloat r = std::min(kPlateCornerRadius, p.height() / 2);
            UIBezierPath outline;
            if (shape_ == Shape::Back) {
                const CGFloat point = std::min(kBackPointWidth, p.width() / 2);
                // The outline goes from the left tip along the top, round both right corners and
                // back along the bottom; closePath draws the lower slant. Each arc call also joins
                // the current point to the arc's start with a line.
                outline.moveToPoint({p.minX(), p.midY()});
                outline.addLineToPoint({p.minX() + point, p.minY()});
                outline.addArcWithCenter({p.maxX() - r, p.minY() + r}, r, -M_PI / 2, 0, true);
                outline.addArcWithCenter({p.maxX() - r, p.maxY() - r}, r, 0, M_PI / 2, true);
                outline.addLineToPoint({p.minX() + point, p.maxY()});
                outline.closePath();
            } else {
                outline = UIBezierPath::bezierPathWithRoundedRect(p, r);
            }
            // Saving and restoring keeps this fill colour out of the title drawing that follows.
            ctx->saveGState();
            // While pressed, the plate takes a darker shade of its own colour.
            ctx->setFillColor(isHighlighted() ? plateColorForBar(*plateColor_) : *plateColor_);
            ctx->fillPath(outline);
            ctx->restoreGState();
        }
    }
    UIButton::drawRect(rect);
}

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
    // A null target leaves the action unguarded, so it runs on every tap while enabled; a non-null
    // one is checked each time.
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
    // The item and its target are held for the call, so the action can drop the last outside
    // reference to either; shared_from_this works because every factory makes the item with
    // make_shared.
    auto keep = shared_from_this();
    auto hold = target_.lock();
    action_(*this);
}

void UIBarButtonItem::updateButton() {
    // Before view() builds the button, setters only store their values.
    if (!button_) return;
    button_->setTitle(title_.empty() ? std::nullopt : std::optional<std::string>(title_), UIControlStateNormal);
    button_->setImage(image_, UIControlStateNormal);
    button_->setEnabled(enabled_);
    button_->setTintColor(tintColor_);
    // A plated button keeps the bordered font; otherwise Done style is bold and the rest regular,
    // at the system size.
    if (button_->plateColor()) {
        button_->titleLabel()->setFont(UIBarButton::borderedFont());
    } else if (style_ == UIBarButtonItemStyle::Done) {
        button_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(UIFont::kSystemFontSize));
    } else {
        button_->titleLabel()->setFont(UIFont::systemFontOfSize(UIFont::kSystemFontSize));
    }
    button_->sizeToFit();
}

std::shared_ptr<UIView> UIBarButtonItem::view() {
    if (customView_) return customView_;
    if (!button_) {
        button_ = std::make_shared<UIBarButton>();
        // The item owns the button and the button owns this handler, so a weak capture avoids an
        // ownership cycle; a tap after the item is gone does nothing.
        std::weak_ptr<UIBarButtonItem> weakItem = weak_from_this();
        button_->addTarget(
            nullptr,
            [weakItem](UIControl&) {
                if (auto item = weakItem.lock()) item->performAction();
            },
            UIControlEventTouchUpInside);
        // This first sync carries over anything set before view() was called.
        updateButton();
    }
    return button_;
}

}  // namespace UIKit
