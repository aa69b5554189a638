#pragma once
// A styled alert: a round icon over the title and the sub-title (the body), and a
// close button, in place of the system's plain alert. The success style's icon is a
// white check mark on a circle of the icon tint colour. It is an alert in every
// other respect (UIAlertView.h): shown in its own alert window over a dimmed screen,
// listed among the shown alerts, so the automation interface reads its title and
// message and taps its buttons; the close button is button 0 and the cancel button.
//
//   auto alert = std::make_shared<StyledAlertView>();
//   alert->setIconTintColor(themeColor);
//   alert->setSubTitleAlignment(NSTextAlignment::Left);
//   alert->setShouldDismissOnTapOutside(false);
//   alert->showSuccess(viewController, title, body, "OK", 0);   // 0: stays until closed
//
// A duration above 0 closes it by itself after that many seconds (on the main run
// loop's clock), as if the close button had been tapped. A tap on the dimmed screen
// around it closes it only when shouldDismissOnTapOutside is on (off by default);
// otherwise such a tap does nothing.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace UIKit {

class UIImageView;
class UIViewController;

class StyledAlertView : public UIAlertView {
public:
    static constexpr const char* kIconIdentifier = "styledAlert.icon";
    static constexpr const char* kOutsideIdentifier = "styledAlert.outside";
    static constexpr CGFloat kIconSize = 56;
    static constexpr CGFloat kIconTopMargin = 16;
    // The success style's colour when no tint is given.
    static UIColor defaultSuccessColor() { return {34.0 / 255, 181.0 / 255, 115.0 / 255, 1}; }

    StyledAlertView();

    std::optional<UIColor> iconTintColor() const { return iconTint_; }
    void setIconTintColor(std::optional<UIColor> color) { iconTint_ = std::move(color); }
    NSTextAlignment subTitleAlignment() const { return subTitleAlignment_; }
    void setSubTitleAlignment(NSTextAlignment alignment) { subTitleAlignment_ = alignment; }
    bool shouldDismissOnTapOutside() const { return dismissOnTapOutside_; }
    void setShouldDismissOnTapOutside(bool dismiss) { dismissOnTapOutside_ = dismiss; }
    double duration() const { return duration_; }

    // Shows the success style over the screen that `viewController` is on.
    void showSuccess(const std::shared_ptr<UIViewController>& viewController, std::string title, std::string subTitle,
                     std::string closeButtonTitle, double duration);

    // The icon view once shown, or null.
    const std::shared_ptr<UIImageView>& iconView() const { return iconView_; }
    // A check mark in white on a circle of `color`, `size` points wide.
    static std::shared_ptr<UIImage> checkmarkImage(const UIColor& color, CGFloat size);

    void layoutSubviews() override;

private:
    void tappedOutside();

    std::optional<UIColor> iconTint_;
    NSTextAlignment subTitleAlignment_ = NSTextAlignment::Center;
    bool dismissOnTapOutside_ = false;
    double duration_ = 0;
    std::shared_ptr<UIImageView> iconView_;
};

}  // namespace UIKit
