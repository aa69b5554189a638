// Resizable images: corners keep their size, edges and middle stretch, in image views.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class StretchableImageTest : public UIKitTest {
protected:
    // 40 x 26 points at scale 1: red columns 0-18, green 19-20, blue 21-39.
    static std::shared_ptr<UIImage> banded() {
        UIGraphicsBeginImageContextWithOptions(CGSize{40, 26}, false, 1);
        CGContext* ctx = UIGraphicsGetCurrentContext();
        ctx->setFillColor(UIColor::redColor());
        ctx->fillRect(CGRectMake(0, 0, 19, 26));
        ctx->setFillColor(UIColor::greenColor());
        ctx->fillRect(CGRectMake(19, 0, 2, 26));
        ctx->setFillColor(UIColor::blueColor());
        ctx->fillRect(CGRectMake(21, 0, 19, 26));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    }
    static std::shared_ptr<CoreGraphics::Image> drawn(const std::shared_ptr<UIImage>& image, CGFloat width) {
        auto view = std::make_shared<UIImageView>(image);
        view->setFrame(CGRectMake(0, 0, width, 26));
        return Renderer::renderView(view, 1);
    }
};

TEST_F(StretchableImageTest, CapsKeepTheirSizeAndTheMiddleStretches) {
    auto image = banded()->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 19, 0, 19));
    ASSERT_TRUE(image->isResizable());
    EXPECT_EQ(image->size(), (CGSize{40, 26}));
    auto picture = drawn(image, 200);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixel(2, 13), kRed);
    EXPECT_EQ(picture->pixel(17, 13), kRed);
    EXPECT_EQ(picture->pixel(30, 13), kGreen);
    EXPECT_EQ(picture->pixel(100, 13), kGreen);
    EXPECT_EQ(picture->pixel(170, 13), kGreen);
    EXPECT_EQ(picture->pixel(182, 13), kBlue);
    EXPECT_EQ(picture->pixel(198, 13), kBlue);
    // Without caps the picture scales as a whole: red reaches far past 19 points.
    auto plain = drawn(banded(), 200);
    EXPECT_EQ(plain->pixel(60, 13), kRed);
}

TEST_F(StretchableImageTest, OddInsetsAreTamed) {
    const auto base = banded();
    // Negative insets count as none; caps wider than the picture are cut to it.
    EXPECT_EQ(base->resizableImageWithCapInsets(UIEdgeInsetsMake(-3, -4, 0, 0))->capInsets(), UIEdgeInsets{});
    EXPECT_EQ(base->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 30, 0, 30))->capInsets(),
              UIEdgeInsetsMake(0, 30, 0, 10));
    // Caps that meet stretch the line where they meet; a box narrower than the caps shrinks them.
    auto meeting = drawn(base->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 20, 0, 20)), 100);
    EXPECT_EQ(meeting->pixel(5, 13), kRed);
    EXPECT_EQ(meeting->pixel(50, 13), kGreen);
    EXPECT_EQ(meeting->pixel(95, 13), kBlue);
    auto narrow = drawn(base->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 19, 0, 19)), 20);
    EXPECT_EQ(narrow->pixel(2, 13), kRed);
    EXPECT_EQ(narrow->pixel(17, 13), kBlue);
    // The rendering mode keeps the caps.
    auto templated = base->resizableImageWithCapInsets(UIEdgeInsetsMake(0, 19, 0, 19))
                         ->imageWithRenderingMode(UIImageRenderingMode::AlwaysOriginal);
    EXPECT_TRUE(templated->isResizable());
}

}  // namespace
}  // namespace zvtest
