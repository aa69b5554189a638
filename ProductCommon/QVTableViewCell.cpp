/*
 * Draws the card look of a settings table cell. setFrame narrows the cell, and layoutSubviews
 * rounds corners and draws a bottom hairline from the indentation, top, bottom and colour values
 * the setters store. Each setter only records its value and asks for layout, so all drawing
 * happens in layoutSubviews after the base layout. The controller sets these values row by row.
 * registerForStaticTables lets static table content create this class by its name.
 */
#include "ProductCommon/QVTableViewCell.h"

#include <algorithm>

#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UITableViewController.h"
#include "Platform/UIKit/UIScreen.h"

namespace {
// Without a main screen the scale falls back to 1, making the hairline one point high.
double screenScale() {
    auto screen = UIKit::UIScreen::mainScreen();
    return screen ? screen->scale() : 1.0;
}
}  // namespace

QVTableViewCell::QVTableViewCell(UIKit::UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {}

std::shared_ptr<QVTableViewCell> QVTableViewCell::initWithStyleReuseIdentifier(UIKit::UITableViewCellStyle style,
                                                                               std::string reuseIdentifier) {
    return std::make_shared<QVTableViewCell>(style, std::move(reuseIdentifier));
}

void QVTableViewCell::registerForStaticTables() {
    // The function-local static runs the registration once per process, however many controllers
    // call it.
    static const bool registered = [] {
        UIKit::UITableViewController::registerCellClass(
            kClassName, [](UIKit::UITableViewCellStyle style, const std::string& reuseIdentifier) {
                return std::make_shared<QVTableViewCell>(style, reuseIdentifier);
            });
        return true;
    }();
    (void)registered;
}

void QVTableViewCell::setIndentationTableViewStyle(bool on) {
    indentationTableViewStyle_ = on;
    setNeedsLayout();
}

void QVTableViewCell::setTop(bool top) {
    top_ = top;
    setNeedsLayout();
}

void QVTableViewCell::setBottom(bool bottom) {
    bottom_ = bottom;
    setNeedsLayout();
}

void QVTableViewCell::setCustomSeparatorColor(std::optional<UIKit::UIColor> color) {
    customSeparatorColor_ = std::move(color);
    setNeedsLayout();
}

void QVTableViewCell::setFrame(const UIKit::CGRect& frame) {
    UIKit::CGRect given = frame;
    // Only the width changes. With the 200-point reduction, a 768-point frame becomes 568 points
    // wide at the same origin.
    if (indentationTableViewStyle_) given.size.width -= kIndentedWidthReduction;
    UITableViewCell::setFrame(given);
}

void QVTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // Outside the indented look, the hairline is hidden and any mask is dropped, including one
    // left by an earlier indented layout.
    if (!indentationTableViewStyle_) {
        if (separatorLayer_) separatorLayer_->setHidden(true);
        maskLayer_.reset();
        layer()->setMask(nullptr);
        return;
    }
    const UIKit::CGRect b = bounds();

    // A reused cell may have been rounded for another place in its section.
    maskLayer_.reset();
    layer()->setCornerRadius(0);
    // A cell alone in its section is rounded on all four corners through the layer itself, without
    // a shape mask. A middle cell, neither top nor bottom, ends with radius 0 and no mask.
    if (top_ && bottom_) {
        layer()->setCornerRadius(kCornerRadius);
        layer()->setMasksToBounds(true);
    } else if (top_ || bottom_) {
        maskLayer_ = UIKit::CAShapeLayer::layer();
        maskLayer_->setFrame(b);
        // Top wins the corner choice here only because the both-true case was taken above.
        const unsigned corners = top_ ? UIKit::UIRectCornerTopLeft | UIKit::UIRectCornerTopRight
                                      : UIKit::UIRectCornerBottomLeft | UIKit::UIRectCornerBottomRight;
        maskLayer_->setPath(UIKit::UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
            b, corners, UIKit::CGSize{kCornerRadius, kCornerRadius}));
    }
    // Setting a null mask for a middle cell removes a mask left from the cell's earlier use.
    layer()->setMask(maskLayer_);

    // The last cell of a section draws no hairline. Its layer, if one was made, stays allocated
    // but hidden, ready for reuse.
    if (bottom_) {
        if (separatorLayer_) separatorLayer_->setHidden(true);
        return;
    }
    if (!separatorLayer_) separatorLayer_ = UIKit::CALayer::layer();
    // On a 2x screen the hairline is 0.5 points high and sits at bounds height minus 0.5.
    const double hairline = 1.0 / screenScale();
    const double x = b.minX() + (showsImage() ? kSeparatorInsetWithImage : kSeparatorInset);
    separatorLayer_->setHidden(false);
    // For a 568-point-wide cell showing an image, x is 60 and the width is 508. The max keeps the
    // width at zero when the cell is narrower than the inset.
    separatorLayer_->setFrame(UIKit::CGRectMake(x, b.height() - hairline, std::max(0.0, b.maxX() - x), hairline));
    separatorLayer_->setBackgroundColor(customSeparatorColor_);
    layer()->addSublayer(separatorLayer_);  // on top of the content
}
