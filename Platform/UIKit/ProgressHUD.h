#pragma once
// The progress overlay: a transparent view that covers a host view (usually a
// window) and swallows every touch on it, with a dark rounded box in its middle that
// holds a spinning activity indicator and a short text ("Sending"). A screen shows
// one while a request it started is under way and hides it when the request ends:
//
//   auto hud = UIKit::ProgressHUD::showHUDAddedTo(window, text, true);
//   ...
//   hud->hide(true);                       // or ProgressHUD::hideHUDForView(window, true)
//
// Showing puts the overlay on top of the host's subviews at the host's bounds (it
// follows the host's size). Hiding makes it invisible and untouchable at once (alpha
// 0); it leaves its host at the end of the fade (after kAnimationDuration on the
// main run loop's clock) or, not animated, at once. It is an ordinary view, so the
// automation dump and the renderer show it: its line carries the identifier
// kIdentifier, the text is its label's line below it.
//
// Main thread only. Create with showHUDAddedTo or std::make_shared.

#include <memory>
#include <string>

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class CGContext;

class ProgressHUD : public UIView {
public:
    static constexpr const char* kIdentifier = "progressHUD";
    static constexpr const char* kBoxIdentifier = "progressHUD.box";
    static constexpr const char* kIndicatorIdentifier = "progressHUD.indicator";
    static constexpr double kAnimationDuration = 0.3;
    static constexpr CGFloat kMargin = 20;
    static constexpr CGFloat kMinimumBoxSize = 100;
    static constexpr CGFloat kIndicatorSize = 37;
    static constexpr CGFloat kSpacing = 8;
    static constexpr CGFloat kCornerRadius = 10;
    static constexpr CGFloat kLabelFontSize = 16;
    static constexpr double kBoxWhite = 0.0;
    static constexpr double kBoxAlpha = 0.8;
    static constexpr int kIndicatorSpokes = 12;

    // A new overlay over `view`, labelled `text`, shown. Null (logged) without a view.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<UIView>& view, std::string text,
                                                       bool animated);
    // Hides every overlay shown over `view`; false when there was none.
    static bool hideHUDForView(const std::shared_ptr<UIView>& view, bool animated);
    // The topmost overlay shown over `view` (one being hidden does not count), or null.
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<UIView>& view);

    ProgressHUD();
    explicit ProgressHUD(const CGRect& frame);
    ~ProgressHUD() override;

    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string text);

    // Adds the overlay to `view` (on top, at its bounds) and shows it.
    void showInView(const std::shared_ptr<UIView>& view, bool animated);
    // Makes it visible over its current host.
    void show(bool animated);
    // Fades it out and takes it off its host (see the top).
    void hide(bool animated);
    // Shown and not being hidden.
    bool isShowing() const { return showing_; }

    const std::shared_ptr<UIView>& boxView() const { return box_; }
    const std::shared_ptr<UIView>& indicatorView() const { return indicator_; }
    const std::shared_ptr<UILabel>& label() const { return label_; }

    void layoutSubviews() override;

    // Draws the activity indicator's spokes around `center` (also the status bar's
    // network-activity indicator).
    static void drawActivitySpinner(CGContext& context, CGPoint center, CGFloat radius, const UIColor& color);

private:
    void build();
    void assemble();

    std::string labelText_;
    std::shared_ptr<UIView> box_;
    std::shared_ptr<UIView> indicator_;
    std::shared_ptr<UILabel> label_;
    bool showing_ = false;
    unsigned long hideGeneration_ = 0;
};

}  // namespace UIKit
