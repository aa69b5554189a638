/*
 * Implements one table row. The constructor builds the content view, image view and labels, styled
 * by the cell style, but the content view joins the cell only in installSubviews, once a
 * shared_ptr owns the cell. Selection and highlight both pass through updateLabelHighlight to the
 * labels, and drawRect reads the same state to paint the background, drawn accessory and
 * separator. layoutSubviews splits the width between the left editing control, the right accessory
 * or delete confirmation and the content view, then places the image and labels. Touches and the
 * delete buttons report to the table through tableView(), and do nothing once it is gone.
 */
#include "Platform/UIKit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITouch.h"

namespace UIKit {

namespace {
// describeState appends these strings; they are not used anywhere else here.
constexpr const char* kFlagSelected = "selected";
constexpr const char* kFlagHighlighted = "highlighted";
constexpr const char* kFlagCheckmark = "checkmark";
constexpr const char* kFlagDisclosure = "disclosure";
// The drawn accessories: a chevron 8 x 13, a checkmark 14 x 11, each 15 from the right.
constexpr CGFloat kChevronWidth = 8, kChevronHeight = 13;
constexpr CGFloat kCheckWidth = 14, kCheckHeight = 11;
constexpr CGFloat kAccessoryLineWidth = 2;
// Space between the Value1 text label and its detail label, used only when the detail label has
// width.
constexpr CGFloat kValue1Gap = 8;
constexpr CGFloat kValue2Gap = 6;
// Added to the measured Value1 detail width; see layoutSubviews.
constexpr CGFloat kTextSlack = 2;
// Used only for DisclosureIndicator; the other drawn accessories stroke with tintColor().
const UIColor kChevronColor = UIColor::colorWithRed(199.0 / 255, 199.0 / 255, 204.0 / 255);

// Falls back to scale 1 when there is no main screen, so the separator is then one point high; at
// scale 2 it is 0.5 points.
double screenScale() {
    auto screen = UIScreen::mainScreen();
    return screen ? screen->scale() : 1.0;
}
}  // namespace

// The content view gets the cell's 320 x 44 bounds and resizes with the cell; it holds the labels
// and image view from here on, but is itself attached only later by installSubviews.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    imageView_ = std::make_shared<UIImageView>();
    imageView_->setUserInteractionEnabled(true);
    contentView_->addSubview(imageView_);

    textLabel_ = std::make_shared<UILabel>();
    textLabel_->setUserInteractionEnabled(true);
    textLabel_->setHighlightedTextColor(UIColor::blackColor());
    contentView_->addSubview(textLabel_);

    // The default style never creates a detail label, so every later use either checks for null or
    // runs only in a style that has one.
    if (style_ != UITableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setUserInteractionEnabled(true);
        detailTextLabel_->setHighlightedTextColor(UIColor::blackColor());
        switch (style_) {
            case UITableViewCellStyle::Value1:
                detailTextLabel_->setTextColor(detailTextColor());
                detailTextLabel_->setTextAlignment(NSTextAlignment::Right);
                break;
            // Value2 restyles the text label, not the detail label: right-aligned, tinted, bold at
            // 12 points.
            case UITableViewCellStyle::Value2:
                textLabel_->setTextColor(UIColor::systemTintColor());
                textLabel_->setTextAlignment(NSTextAlignment::Right);
                textLabel_->setFont(UIFont::boldSystemFontOfSize(kSubtitleFontSize));
                break;
            case UITableViewCellStyle::Subtitle:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(kSubtitleFontSize));
                break;
            case UITableViewCellStyle::Default:
                break;
        }
        // Subtitle keeps the 12-point detail font set just above; Value1 and Value2 get 17 points.
        if (style_ != UITableViewCellStyle::Subtitle) {
            detailTextLabel_->setFont(UIFont::systemFontOfSize(kDetailFontSize));
        }
        contentView_->addSubview(detailTextLabel_);
    }
}

void UITableViewCell::installSubviews() {
    // While sharedAs yields null, installed_ stays false, so a later layout or superview change
    // tries again.
    if (installed_ || !sharedAs<UITableViewCell>()) return;
    installed_ = true;
    // Index 0 keeps the content view below the accessory view and the editing buttons, which are
    // added with addSubview.
    insertSubviewAtIndex(contentView_, 0);
}

void UITableViewCell::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    installSubviews();
}

bool UITableViewCell::showsImage() const { return imageView_->image() != nullptr; }

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    // The old accessory is removed only when a different view replaces it; passing null removes it
    // and brings back the drawn accessoryType.
    if (accessoryView_ && accessoryView_ != view) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    installSubviews();
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateLabelHighlight();
}

// The animated flag is ignored here and in setHighlighted; both just store the flag and refresh
// the labels.
void UITableViewCell::setSelected(bool selected, bool animated) {
    (void)animated;
    selected_ = selected;
    updateLabelHighlight();
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated) {
    (void)animated;
    highlighted_ = highlighted;
    updateLabelHighlight();
}

void UITableViewCell::updateLabelHighlight() {
    // The same condition drawRect uses for the grey background, so the labels and background
    // always agree.
    const bool lit = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None;
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
    setNeedsDisplay();
}

// Clears selection, highlight, touch tracking, editing (which also drops the confirmation) and the
// indentation level; indentation width, accessory, texts and image stay as they are.
void UITableViewCell::prepareForReuse() {
    setSelected(false, false);
    setHighlighted(false, false);
    tracking_ = false;
    setEditing(false, false);
    indentationLevel_ = 0;
}

// ---- editing and indentation ----

namespace {
// The white bar inside the 22-point round delete control sits at ((22 - 12) / 2, (22 - 2) / 2) =
// (5, 10).
constexpr CGFloat kDeleteBarWidth = 12;
constexpr CGFloat kDeleteBarHeight = 2;
}  // namespace

void UITableViewCell::makeEditingControls() {
    // Both buttons are built together on the first call; deleteControl_ being set marks that they
    // exist.
    if (deleteControl_) return;
    // The callbacks capture a weak pointer so the buttons, which the cell owns, do not keep the
    // cell alive; if the cell is gone or has no table, a tap does nothing.
    std::weak_ptr<UITableViewCell> weakSelf = sharedAs<UITableViewCell>();
    deleteControl_ = UIButton::buttonWithType(UIButtonType::Custom);
    deleteControl_->setAccessibilityIdentifier(kDeleteControlIdentifier);
    deleteControl_->setBackgroundColor(deleteColor());
    // A radius of half the size turns the 22-point square into a circle.
    deleteControl_->layer()->setCornerRadius(kDeleteControlSize / 2);
    auto bar = std::make_shared<UIView>(CGRectMake((kDeleteControlSize - kDeleteBarWidth) / 2,
                                                   (kDeleteControlSize - kDeleteBarHeight) / 2, kDeleteBarWidth,
                                                   kDeleteBarHeight));
    bar->setBackgroundColor(UIColor::whiteColor());
    bar->setUserInteractionEnabled(false);
    deleteControl_->addSubview(bar);
    deleteControl_->addTarget(
        nullptr,
        [weakSelf](UIControl&) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (auto table = self->tableView()) table->cellDeleteControlWasTapped(*self);
        },
        UIControlEventTouchUpInside);

    deleteConfirmation_ = UIButton::buttonWithType(UIButtonType::Custom);
    deleteConfirmation_->setAccessibilityIdentifier(kDeleteConfirmationIdentifier);
    deleteConfirmation_->setBackgroundColor(deleteColor());
    deleteConfirmation_->setTitle(std::string(kDeleteTitle), UIControlStateNormal);
    deleteConfirmation_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    deleteConfirmation_->addTarget(
        nullptr,
        [weakSelf](UIControl&) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (auto table = self->tableView()) table->cellDeleteConfirmationWasTapped(*self);
        },
        UIControlEventTouchUpInside);
}

void UITableViewCell::setEditing(bool editing, bool animated) {
    (void)animated;
    // Placed before the early return so that leaving editing always hides the confirmation, even
    // when the cell was already not editing.
    if (!editing) setShowingDeleteConfirmation(false);
    if (editing_ == editing) return;
    editing_ = editing;
    if (editing) {
        makeEditingControls();
        installSubviews();
        addSubview(deleteControl_);
    } else if (deleteControl_) {
        deleteControl_->removeFromSuperview();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setShowingDeleteConfirmation(bool showing) {
    // A request to show the confirmation on a cell that is not editing is ignored; repeating the
    // current state causes no relayout.
    if (showing && !editing_) return;
    if (showingDeleteConfirmation_ == showing) return;
    showingDeleteConfirmation_ = showing;
    if (showing) {
        makeEditingControls();
        addSubview(deleteConfirmation_);
    } else if (deleteConfirmation_) {
        deleteConfirmation_->removeFromSuperview();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableViewCell::setIndentationLevel(long level) {
    // Negative levels clamp to 0, e.g. -3 becomes 0; setIndentationWidth clamps the same way.
    indentationLevel_ = std::max<long>(0, level);
    setNeedsLayout();
}

void UITableViewCell::setIndentationWidth(CGFloat width) {
    indentationWidth_ = std::max<CGFloat>(0, width);
    setNeedsLayout();
}

// Only the table (a friend) calls this; the inset shortens the line from the left, and only a
// redraw is needed.
void UITableViewCell::setTableSeparator(bool visible, const UIColor& color, CGFloat insetLeft) {
    separatorVisible_ = visible;
    separatorColor_ = color;
    separatorInsetLeft_ = insetLeft;
    setNeedsDisplay();
}

void UITableViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    // The first layout also attaches the content view, if nothing did before.
    installSubviews();
    const CGRect b = bounds();
    const CGFloat W = b.width(), H = b.height();

    CGFloat accessoryArea = 0;
    // While editing, no space is reserved for the accessory; only a shown confirmation takes 82
    // points at the right, and drawRect also skips the drawn accessory.
    if (editing_) {
        // Editing: the accessory steps aside for the delete confirmation.
        if (accessoryView_) accessoryView_->setHidden(true);
        if (showingDeleteConfirmation_) {
            accessoryArea = kDeleteConfirmationWidth;
            deleteConfirmation_->setFrame(CGRectMake(W - kDeleteConfirmationWidth, 0, kDeleteConfirmationWidth, H));
        }
    } else if (accessoryView_) {
        accessoryView_->setHidden(false);
        const CGRect f = accessoryView_->frame();
        // The view keeps its own size: a 51-wide view in a 320-wide cell reserves 81 and is placed
        // at x = 320 - 15 - 51 = 254.
        accessoryArea = f.width() + 2 * kMargin;
        accessoryView_->setFrame(CGRectMake(W - kMargin - f.width(), (H - f.height()) / 2, f.width(), f.height()));
    } else if (accessoryType_ != UITableViewCellAccessoryType::None) {
        accessoryArea = kAccessoryWidth;
    }
    const CGFloat contentLeft = editing_ ? kEditingControlWidth : 0;
    if (editing_) {
        // With H = 44 the control lands at ((38 - 22) / 2 + 7.5, 11) = (15.5, 11).
        deleteControl_->setFrame(CGRectMake((kEditingControlWidth - kDeleteControlSize) / 2 + kMargin / 2,
                                            (H - kDeleteControlSize) / 2, kDeleteControlSize, kDeleteControlSize));
        const std::string& text = textLabel_->text();
        // Reads "Delete", or "Delete" plus a space and the row's text when the text label has
        // text.
        deleteControl_->setAccessibilityLabel(text.empty() ? std::string(kDeleteTitle)
                                                           : std::string(kDeleteTitle) + " " + text);
    }
    // E.g. W = 320 with a drawn accessory and no editing gives 320 - 33 = 287; narrow cells clamp
    // to 0.
    const CGFloat contentWidth = std::max<CGFloat>(0, W - accessoryArea - contentLeft);
    contentView_->setFrame(CGRectMake(contentLeft, 0, contentWidth, H));

    // In content-view coordinates: level 2 at width 10 starts the content at 15 + 20 = 35.
    CGFloat x = kMargin + static_cast<CGFloat>(indentationLevel_) * indentationWidth_;
    if (showsImage()) {
        CGSize s = imageView_->image()->size();
        // Only the height is capped at the cell's height; the width stays the image's own.
        s.height = std::min(s.height, H);
        imageView_->setHidden(false);
        imageView_->setFrame(CGRectMake(x, (H - s.height) / 2, s.width, s.height));
        x += s.width + kMargin;
    } else {
        imageView_->setHidden(true);
        imageView_->setFrame(CGRectZero);
    }
    const CGFloat right = contentWidth - kMargin;
    const CGFloat textWidth = std::max<CGFloat>(0, right - x);

    switch (style_) {
        case UITableViewCellStyle::Default:
            textLabel_->setFrame(CGRectMake(x, 0, textWidth, H));
            break;
        // E.g. a detail measuring 49.3 wide becomes ceil(49.3) + 2 = 52 and ends at right; the
        // text label stops 8 before it. An empty detail gets width 0 and no gap, so the text label
        // reaches right.
        case UITableViewCellStyle::Value1: {
            // Measured text plus a little room, so that drawing at the screen's scale
            // never has to shorten it.
            const CGFloat measured = detailTextLabel_->text().empty()
                                         ? 0
                                         : std::ceil(detailTextLabel_->sizeThatFits({textWidth, H}).width) + kTextSlack;
            const CGFloat detailWidth = std::min(textWidth, measured);
            const CGFloat detailX = right - detailWidth;
            detailTextLabel_->setFrame(CGRectMake(detailX, 0, detailWidth, H));
            const CGFloat gap = detailWidth > 0 ? kValue1Gap : 0;
            textLabel_->setFrame(CGRectMake(x, 0, std::max<CGFloat>(0, detailX - gap - x), H));
            break;
        }
        case UITableViewCellStyle::Value2: {
            // With x = 15 the text label is at most 67 wide and the detail starts at 15 + 67 + 6 =
            // 88, filling the rest up to right.
            const CGFloat labelWidth = std::min(kValue2TextWidth, textWidth);
            textLabel_->setFrame(CGRectMake(x, 0, labelWidth, H));
            const CGFloat detailX = x + labelWidth + kValue2Gap;
            detailTextLabel_->setFrame(CGRectMake(detailX, 0, std::max<CGFloat>(0, right - detailX), H));
            break;
        }
        case UITableViewCellStyle::Subtitle: {
            const CGFloat th = textLabel_->sizeThatFits({textWidth, H}).height;
            const CGFloat dh = detailTextLabel_->text().empty() ? 0 : detailTextLabel_->sizeThatFits({textWidth, H}).height;
            // The pair is centred: H = 44, th = 20, dh = 15 gives top = 4.5; an empty detail gets
            // height 0, so the text is centred alone.
            const CGFloat top = (H - th - dh) / 2;
            textLabel_->setFrame(CGRectMake(x, top, textWidth, th));
            detailTextLabel_->setFrame(CGRectMake(x, top + th, textWidth, dh));
            break;
        }
    }
}

void UITableViewCell::drawRect(const CGRect& rect) {
    (void)rect;
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGRect b = bounds();
    // Saving and restoring the state keeps this method's colours and line width from leaking to
    // later drawing.
    context->saveGState();
    if ((selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None) {
        context->setFillColor(selectionColor());
        context->fillRect(b);
    }
    // Drawn 15 from the right edge of the cell bounds, inside the 33-point area that layout
    // reserves for it.
    if (!accessoryView_ && !editing_) {
        const CGFloat right = b.maxX() - kMargin;
        const CGFloat midY = b.midY();
        context->setStrokeColor(accessoryType_ == UITableViewCellAccessoryType::DisclosureIndicator
                                    ? kChevronColor
                                    : tintColor());
        context->setLineWidth(kAccessoryLineWidth);
        context->beginPath();
        switch (accessoryType_) {
            case UITableViewCellAccessoryType::DisclosureIndicator:
            // DetailDisclosureButton draws the same chevron: from (right - 8, midY - 6.5) to
            // (right, midY) to (right - 8, midY + 6.5).
            case UITableViewCellAccessoryType::DetailDisclosureButton:
                context->moveToPoint({right - kChevronWidth, midY - kChevronHeight / 2});
                context->addLineToPoint({right, midY});
                context->addLineToPoint({right - kChevronWidth, midY + kChevronHeight / 2});
                context->strokePath();
                break;
            case UITableViewCellAccessoryType::Checkmark:
                context->moveToPoint({right - kCheckWidth, midY});
                // The checkmark's lower corner sits at (right - 8.4, midY + 5.5), 0.6 of its width
                // in from the right.
                context->addLineToPoint({right - kCheckWidth * 0.6, midY + kCheckHeight / 2});
                context->addLineToPoint({right, midY - kCheckHeight / 2});
                context->strokePath();
                break;
            case UITableViewCellAccessoryType::DetailButton:
                // A 14-point circle whose right edge is 15 from the cell's right.
                context->strokeEllipseInRect(CGRectMake(right - kCheckWidth, midY - kCheckWidth / 2, kCheckWidth,
                                                        kCheckWidth));
                break;
            case UITableViewCellAccessoryType::None:
                break;
        }
    }
    if (separatorVisible_) {
        // The line lies inside the bounds at the bottom edge, narrowed by the left inset and
        // clamped at width 0.
        const CGFloat hairline = 1.0 / screenScale();
        context->setFillColor(separatorColor_);
        context->fillRect(CGRectMake(b.minX() + separatorInsetLeft_, b.maxY() - hairline,
                                     std::max<CGFloat>(0, b.width() - separatorInsetLeft_), hairline));
    }
    context->restoreGState();
}

void UITableViewCell::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    (void)touches;
    (void)event;
    // Tracking starts even with selection style None, so a tap still reaches the table; only the
    // highlight is skipped.
    tracking_ = true;
    if (selectionStyle_ != UITableViewCellSelectionStyle::None) setHighlighted(true, false);
}

void UITableViewCell::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    auto touch = anyObject(touches);
    if (!tracking_ || !touch) return;
    // Leaving the cell ends tracking for the rest of the touch: coming back does not highlight
    // again, and lifting will not select.
    if (!pointInside(touch->locationInView(this), nullptr)) {
        tracking_ = false;
        setHighlighted(false, false);
    }
}

void UITableViewCell::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    (void)event;
    auto touch = anyObject(touches);
    // Read before tracking_ is cleared; the table hears of the tap only if the touch was tracked,
    // ended inside and the cell has a table.
    const bool inside = tracking_ && touch && pointInside(touch->locationInView(this), nullptr);
    tracking_ = false;
    setHighlighted(false, false);
    if (!inside) return;
    if (auto table = tableView()) table->cellWasTapped(*this);
}

void UITableViewCell::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    (void)touches;
    (void)event;
    // A cancelled touch un-highlights without telling the table.
    tracking_ = false;
    setHighlighted(false, false);
}

void UITableViewCell::describeState(std::vector<std::string>& flags) const {
    if (selected_) flags.emplace_back(kFlagSelected);
    if (highlighted_) flags.emplace_back(kFlagHighlighted);
    // Accessory flags are reported only for the drawn accessory; DetailButton and None add no
    // flag, and flags are appended to what the vector already holds.
    if (!accessoryView_) {
        if (accessoryType_ == UITableViewCellAccessoryType::Checkmark) flags.emplace_back(kFlagCheckmark);
        if (accessoryType_ == UITableViewCellAccessoryType::DisclosureIndicator ||
            accessoryType_ == UITableViewCellAccessoryType::DetailDisclosureButton) {
            flags.emplace_back(kFlagDisclosure);
        }
    }
}

}  // namespace UIKit
