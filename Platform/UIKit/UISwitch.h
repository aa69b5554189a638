#pragma once
// An on/off switch of the platform's fixed size (51 x 31 points). A tap inside it
// flips it and sends ValueChanged (before TouchUpInside); setOn sends nothing.

#include <optional>

#include "Platform/UIKit/UIControl.h"

namespace UIKit {

class UISwitch : public UIControl {
public:
    static constexpr CGFloat kWidth = 51;
    static constexpr CGFloat kHeight = 31;

    UISwitch();
    explicit UISwitch(const CGRect& frame);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // Green by default.
    UIColor onTintColor() const;
    void setOnTintColor(std::optional<UIColor> color) { onTintColor_ = std::move(color); }
    const std::optional<UIColor>& thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(std::optional<UIColor> color) { thumbTintColor_ = std::move(color); }

    // Keeps the fixed size; only the origin is taken.
    void setFrame(const CGRect& frame) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override { return {kWidth, kHeight}; }
    void endTrackingWithTouch(UITouch* touch, UIEvent* event) override;
    void drawRect(const CGRect& rect) override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    bool on_ = false;
    std::optional<UIColor> onTintColor_;
    std::optional<UIColor> thumbTintColor_;
};

}  // namespace UIKit
