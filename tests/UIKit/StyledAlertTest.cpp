// The styled alert: read and answered through the automation interface like any
// alert, its check mark in the given tint, a left-aligned body, no dismissal by
// time (duration 0) or by a tap outside unless asked for.

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/StyledAlertView.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

class ClickDelegate : public UIAlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView&, long index) override { clicked.push_back(index); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long index) override { dismissed.push_back(index); }
    std::vector<long> clicked, dismissed;
};

class StyledAlertTest : public UIKitTest {
protected:
    std::shared_ptr<StyledAlertView> show(bool dismissOnTapOutside, double duration) {
        auto alert = std::make_shared<StyledAlertView>();
        alert->setIconTintColor(kTheme);
        alert->setSubTitleAlignment(NSTextAlignment::Left);
        alert->setShouldDismissOnTapOutside(dismissOnTapOutside);
        alert->setDelegate(delegate);
        alert->showSuccess(screen, "What's new in 2.1", "Faster locking.\nA new look.", "OK", duration);
        drain();
        return alert;
    }

    const UIColor kTheme{72.0 / 255, 173.0 / 255, 236.0 / 255};
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();
    std::shared_ptr<ClickDelegate> delegate = std::make_shared<ClickDelegate>();
};

TEST_F(StyledAlertTest, ItIsReadAndClosedThroughAutomationAndStaysUntilClosed) {
    showWindow(screen);
    auto alert = show(false, 0);
    EXPECT_EQ(Automation::alertTitle(), "What's new in 2.1");
    EXPECT_EQ(Automation::alertMessage(), "Faster locking.\nA new look.");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->duration(), 0);

    // The body is left-aligned, the title is not; the check mark sits above the title.
    std::shared_ptr<UILabel> title, body;
    for (const auto& v : alert->subviews()) {
        if (auto l = std::dynamic_pointer_cast<UILabel>(v)) (l->text() == alert->title() ? title : body) = l;
    }
    ASSERT_TRUE(title && body);
    EXPECT_EQ(body->textAlignment(), NSTextAlignment::Left);
    EXPECT_EQ(title->textAlignment(), NSTextAlignment::Center);
    ASSERT_TRUE(alert->iconView());
    EXPECT_LE(alert->iconView()->frame().maxY(), title->frame().minY());
    EXPECT_GE(alert->iconView()->frame().minY(), 0);

    // The icon's circle is the tint; its middle stroke is white.
    auto picture = Renderer::renderScreen();
    ASSERT_TRUE(picture);
    const CGRect icon = alert->iconView()->convertRectToView(alert->iconView()->bounds(), nullptr);
    const double s = picture->scale();
    EXPECT_EQ(picture->pixel(static_cast<int>((icon.minX() + 10) * s), static_cast<int>(icon.midY() * s)),
              kTheme.argb());

    // Neither time nor a tap outside closes it.
    Automation::advance(60);
    Automation::tapAt({5, 5});
    drain();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(delegate->clicked.empty());

    ASSERT_TRUE(Automation::chooseAlertButton("OK"));
    drain();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->clicked, std::vector<long>{0});
    EXPECT_EQ(delegate->dismissed, std::vector<long>{0});
    EXPECT_TRUE(UIAlertView::shownAlerts().empty());
}

TEST_F(StyledAlertTest, WhenAskedItClosesOnATapOutsideOrAfterItsDuration) {
    showWindow(screen);
    auto alert = show(true, 0);
    Automation::tapAt(Automation::screenCenterOfView(*alert));  // on the alert itself: stays
    EXPECT_TRUE(alert->isVisible());
    Automation::tapAt({5, 5});
    drain();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->dismissed, std::vector<long>{0});

    auto timed = show(false, 3);
    Automation::advance(2.9);
    EXPECT_TRUE(timed->isVisible());
    Automation::advance(0.2);
    EXPECT_FALSE(timed->isVisible());
}

}  // namespace
}  // namespace zvtest
