#pragma once
// The spinning wheel that says work is going on: twelve spokes around the centre,
// white or grey, 20 points across (37 for the large white style). It shows while
// animating; stopped, it hides when hidesWhenStopped (the default) and otherwise
// stays, still. The spin itself is not drawn: a picture shows the wheel at rest.

#include "Platform/UIKit/UIView.h"

namespace UIKit {

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class UIActivityIndicatorView : public UIView {
public:
    static constexpr CGFloat kSmallSize = 20;
    static constexpr CGFloat kLargeSize = 37;
    static constexpr int kSpokes = 12;

    // Sized for the style, stopped and (hidesWhenStopped) hidden.
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Also resizes the view to the style's size, keeping its centre.
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    const UIColor& color() const { return color_; }
    void setColor(const UIColor& color);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void drawRect(const CGRect& rect) override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    CGFloat side() const;
    void syncHidden();

    UIActivityIndicatorViewStyle style_;
    UIColor color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace UIKit
