/*
 * Gives a button per-state titles, title colours, images and background images, and draws them.
 * Each setter stores into a map keyed by a control-state bitmask. The lookup helper resolves the
 * current state through fixed fallbacks to normal. The label from titleLabel is resynced with the
 * resolved title and colour on every state change. drawRect lays image and title out side by side
 * inside the content insets, and intrinsicContentSize measures the same pieces.
 */
#include "Platform/UIKit/UIButton.h"

#include <algorithm>

#include "Platform/UIKit/CGContext.h"

namespace UIKit {

namespace {

// Scales the tint's own alpha, so an opaque tint shows at 0.2 while pressed.
constexpr double kSystemHighlightedAlpha = 0.2;
constexpr double kHighlightedImageAlpha = 0.6;
const UIColor kSystemDisabledTitleColor{0.56, 0.56, 0.58, 1};
constexpr CGFloat kImageTitleSpacing = 0;

// The value for `state`: highlighted, selected, disabled fallbacks, then normal.
template <typename Map>
const typename Map::mapped_type* lookup(const Map& map, unsigned state) {
    auto find = [&map](unsigned s) -> const typename Map::mapped_type* {
        auto it = map.find(s);
        return it == map.end() ? nullptr : &it->second;
    };
    // Worked case: for Highlighted | Selected with only a Selected entry, the exact and
    // Highlighted lookups miss and Selected is found. An entry holding nullopt still counts as
    // found and stops the search.
    if (auto v = find(state)) return v;
    if (state & UIControlStateHighlighted) {
        if (auto v = find(UIControlStateHighlighted)) return v;
    }
    if (state & UIControlStateSelected) {
        if (auto v = find(UIControlStateSelected)) return v;
    }
    if (state & UIControlStateDisabled) {
        if (auto v = find(UIControlStateDisabled)) return v;
    }
    // Null when not even normal has an entry.
    return find(UIControlStateNormal);
}

}  // namespace

UIButton::UIButton(UIButtonType type) : type_(type) {}

UIButton::UIButton(const CGRect& frame) : UIControl(frame), type_(UIButtonType::Custom) {}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) { return std::make_shared<UIButton>(type); }

void UIButton::setTitle(std::optional<std::string> title, unsigned state) {
    // Stored under the exact state bits given; combined states reach other entries only through
    // lookup's fallbacks.
    titles_[state] = std::move(title);
    syncTitleLabel();
    setNeedsDisplay();
    if (auto s = superview()) s->setNeedsLayout();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    if (auto v = lookup(titles_, state)) return *v;
    return std::nullopt;
}

void UIButton::setTitleColor(std::optional<UIColor> color, unsigned state) {
    titleColors_[state] = std::move(color);
    setNeedsDisplay();
}

UIColor UIButton::titleColorForState(unsigned state) const {
    // A found entry holding nullopt falls through to the defaults below, which is how a cleared
    // plate colour returns the button to its tint.
    if (auto v = lookup(titleColors_, state); v && *v) return **v;
    // Custom buttons default to white in every state; other types derive the colour from the tint.
    if (type_ == UIButtonType::Custom) return UIColor::whiteColor();
    if (state & UIControlStateDisabled) return kSystemDisabledTitleColor;
    const UIColor tint = tintColor();
    if (state & UIControlStateHighlighted) return tint.colorWithAlphaComponent(tint.alpha() * kSystemHighlightedAlpha);
    return tint;
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
    images_[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const {
    if (auto v = lookup(images_, state)) return *v;
    return nullptr;
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state) {
    backgroundImages_[state] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const {
    if (auto v = lookup(backgroundImages_, state)) return *v;
    return nullptr;
}

std::shared_ptr<UILabel> UIButton::titleLabel() const {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UILabel>();
        titleLabel_->setFont(UIFont::systemFontOfSize(UIFont::kButtonFontSize));
        titleLabel_->setTextAlignment(NSTextAlignment::Center);
    }
    // Synced on every access, so callers always see the current state's title and colour.
    syncTitleLabel();
    return titleLabel_;
}

void UIButton::syncTitleLabel() const {
    if (!titleLabel_) return;
    titleLabel_->setText(currentTitle().value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
}

void UIButton::setEnabled(bool enabled) {
    // The resolved title and colour depend on enabled, selected and highlighted state, so each
    // change resyncs the label.
    UIControl::setEnabled(enabled);
    syncTitleLabel();
}

void UIButton::setSelected(bool selected) {
    UIControl::setSelected(selected);
    syncTitleLabel();
}

void UIButton::setHighlighted(bool highlighted) {
    UIControl::setHighlighted(highlighted);
    syncTitleLabel();
}

// The offered size is ignored; the result is the intrinsic size.
CGSize UIButton::sizeThatFits(CGSize) const { return intrinsicContentSize(); }

CGSize UIButton::intrinsicContentSize() const {
    auto label = titleLabel();
    const auto title = currentTitle().value_or("");
    CGSize titleSize = TextDrawing::measure(title, label->font());
    CGSize imageSize = currentImage() ? currentImage()->size() : CGSize{};
    // Example: a 40 x 15 title with no image and insets of 18 left and 8 right gives 66 x 15.
    const CGFloat w = titleSize.width + imageSize.width + contentInsets_.left + contentInsets_.right;
    const CGFloat h = std::max(titleSize.height, imageSize.height) + contentInsets_.top + contentInsets_.bottom;
    return {w, h};
}

void UIButton::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    if (auto bg = currentBackgroundImage()) ctx->drawImage(b, *bg);

    const CGRect content = UIEdgeInsetsInsetRect(b, contentInsets_);
    auto label = titleLabel();
    const std::string title = currentTitle().value_or("");
    const CGSize titleSize = TextDrawing::measure(title, label->font());
    auto image = currentImage();
    const CGSize imageSize = image ? image->size() : CGSize{};
    // Capping the run at the content width keeps a centred or right-aligned start from moving left
    // of the content box.
    const CGFloat total = std::min(content.width(), imageSize.width + kImageTitleSpacing + titleSize.width);

    CGFloat x = content.minX();
    switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignment::Center:
        case UIControlContentHorizontalAlignment::Fill: x = content.midX() - total / 2; break;
        case UIControlContentHorizontalAlignment::Left: x = content.minX(); break;
        case UIControlContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    }
    if (image) {
        CGRect r = CGRectMake(x, content.midY() - imageSize.height / 2, imageSize.width, imageSize.height);
        r = UIEdgeInsetsInsetRect(r, imageInsets_);
        // Only the image dims when highlighted; the title's highlight comes from its state colour.
        const double alpha = (isHighlighted() && adjustsImageWhenHighlighted_) ? kHighlightedImageAlpha : 1.0;
        ctx->drawImage(r, *image, alpha);
        x += imageSize.width + kImageTitleSpacing;
    }
    if (!title.empty()) {
        CGRect r = CGRectMake(x, content.minY(), std::max(0.0, content.maxX() - x), content.height());
        // A centred title without an image takes the whole content box, so it centres across it
        // instead of starting at x.
        if (!image && contentHorizontalAlignment() == UIControlContentHorizontalAlignment::Center) r = content;
        r = UIEdgeInsetsInsetRect(r, titleInsets_);
        NSTextAlignment align = NSTextAlignment::Center;
        // With an image the title starts right after it, so it is left-aligned in its box.
        if (contentHorizontalAlignment() == UIControlContentHorizontalAlignment::Left || image) {
            align = NSTextAlignment::Left;
        } else if (contentHorizontalAlignment() == UIControlContentHorizontalAlignment::Right) {
            align = NSTextAlignment::Right;
        }
        ctx->drawText(title, r, label->font(), currentTitleColor(), align, label->numberOfLines(),
                      TextDrawing::VerticalPlacement::Center);
    }
}

std::optional<std::string> UIButton::displayedText() const {
    // An empty title counts as none, so the view's own text is reported instead.
    if (auto title = currentTitle(); title && !title->empty()) return title;
    return UIView::displayedText();
}

}  // namespace UIKit
