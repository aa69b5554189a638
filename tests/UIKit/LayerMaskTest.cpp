// Layer masks: a mask layer's drawn alpha clips the layer it masks, with its
// sublayers and the subviews of the view it backs; masksToBounds with a corner
// radius clips the same way; and the rectangles with chosen rounded corners that
// such masks are usually made of.

#include <cairo.h>
#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

// Adds nothing to UIKitTest; the tests below use its setup and helpers such as drain and
// showWindow.
class LayerMaskTest : public UIKitTest {};

// Opaque colours as 32-bit ARGB pixels. The alpha sits in the top byte, which is the byte alphaOf
// reads.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// Alpha is the top byte of an ARGB pixel. A result of 0 means nothing at all was left at that
// pixel.
std::uint32_t alphaOf(std::uint32_t pixel) { return pixel >> 24; }

// The frame places the mask in the masked layer's coordinates, and the path is drawn in the mask's
// own coordinates. Passing std::nullopt gives a shape layer that draws nothing, which the tests
// use to hide a layer entirely.
std::shared_ptr<CAShapeLayer> shapeMask(const CGRect& frame, std::optional<UIBezierPath> path) {
    auto mask = CAShapeLayer::layer();
    mask->setFrame(frame);
    mask->setPath(std::move(path));
    return mask;
}

// Each corner is probed half a unit in from the rect's corner. With radius 5 a rounded corner
// leaves that point outside its arc, and a square corner keeps it.
TEST(RoundedCornersPathTest, RoundsOnlyTheChosenCorners) {
    const CGRect rect = CGRectMake(10, 20, 100, 40);
    struct Case {
        const char* name;
        unsigned corners;
        bool topLeft, topRight, bottomLeft, bottomRight;  // rounded
    };
    const Case cases[] = {
        {"top", UIRectCornerTopLeft | UIRectCornerTopRight, true, true, false, false},
        {"bottom", UIRectCornerBottomLeft | UIRectCornerBottomRight, false, false, true, true},
        {"diagonal", UIRectCornerTopLeft | UIRectCornerBottomRight, true, false, false, true},
        {"all", UIRectCornerAllCorners, true, true, true, true},
        {"none", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses radius 5 on both axes, so any arc ends 5 units along each edge.
        const auto path = UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(rect, c.corners, {5, 5});
        // The bounds stay the whole rect whichever corners are rounded, because every side still
        // reaches the rect's edge somewhere.
        EXPECT_EQ(path.bounds(), rect);
        // For example, the top-left probe is (10.5, 20.5), and the arc's centre is (15, 25). The
        // probe is about 6.4 from that centre, more than the radius of 5, so a rounded corner
        // drops it.
        EXPECT_EQ(path.containsPoint({rect.minX() + 0.5, rect.minY() + 0.5}), !c.topLeft);
        EXPECT_EQ(path.containsPoint({rect.maxX() - 0.5, rect.minY() + 0.5}), !c.topRight);
        EXPECT_EQ(path.containsPoint({rect.minX() + 0.5, rect.maxY() - 0.5}), !c.bottomLeft);
        EXPECT_EQ(path.containsPoint({rect.maxX() - 0.5, rect.maxY() - 0.5}), !c.bottomRight);
        // Just inside the rounding along each edge is kept.
        EXPECT_TRUE(path.containsPoint({rect.minX() + 5.5, rect.minY() + 0.5}));
        // (10.5, 25.5) lies just below the end of the left-edge arc, which ends at y = 25, so it
        // sits on the straight edge.
        EXPECT_TRUE(path.containsPoint({rect.minX() + 0.5, rect.minY() + 5.5}));
        EXPECT_TRUE(path.containsPoint(rect.center()));
    }

    // Radii past half the sides are cut to half: the left edge is then rounded
    // all the way down, and an ellipse's radii differ across and down.
    const auto capsule = UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
        rect, UIRectCornerAllCorners, {500, 500});
    // The rect is 40 high, so the vertical radius cannot exceed 20. At 10 down, (10.5, 30) is
    // still on the curve, while the left edge is only reached at midY.
    EXPECT_EQ(capsule.bounds(), rect);
    EXPECT_FALSE(capsule.containsPoint({rect.minX() + 0.5, rect.minY() + 10}));
    EXPECT_TRUE(capsule.containsPoint({rect.minX() + 0.5, rect.midY()}));
    // Radii of 30 across and 2 down give a flat elliptical corner. For the kept probe, (15/30)² +
    // (0.5/2)² ≈ 0.31 < 1. For the cut probe, (29/30)² + (1/2)² ≈ 1.18 > 1.
    const auto oval = UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
        rect, UIRectCornerTopLeft, {30, 2});
    EXPECT_TRUE(oval.containsPoint({rect.minX() + 15, rect.minY() + 1.5}));
    EXPECT_FALSE(oval.containsPoint({rect.minX() + 1, rect.minY() + 1}));
}

TEST_F(LayerMaskTest, AMaskClipsTheLayerItsSublayersAndItsViewsSubviews) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    view->setBackgroundColor(UIColor::redColor());
    auto subview = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    subview->setBackgroundColor(UIColor::blueColor());
    view->addSubview(subview);
    auto sublayer = CALayer::layer();
    sublayer->setFrame(CGRectMake(50, 50, 50, 50));
    sublayer->setBackgroundColor(UIColor::greenColor());
    view->layer()->addSublayer(sublayer);

    // A scale of 1 makes image pixels equal to view points.
    auto unmasked = Renderer::renderView(view, 1);
    ASSERT_NE(unmasked, nullptr);
    // Without a mask, the blue subview covers the top-left corner and the green sublayer covers
    // the bottom-right.
    EXPECT_EQ(unmasked->pixel(1, 1), kBlue);
    EXPECT_EQ(unmasked->pixel(98, 98), kGreen);

    const CGRect whole = CGRectMake(0, 0, 100, 100);
    // The mask rounds only the top-left and bottom-right corners, with radius 20. Pixel (1, 1) is
    // about 27 from the arc centre (20, 20), so it falls outside.
    view->layer()->setMask(shapeMask(whole, UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
                                                whole, UIRectCornerTopLeft | UIRectCornerBottomRight, {20, 20})));
    auto image = Renderer::renderView(view, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(alphaOf(image->pixel(1, 1)), 0u) << "the subview is cut at the rounded corner";
    EXPECT_EQ(image->pixel(25, 25), kBlue);
    EXPECT_EQ(alphaOf(image->pixel(98, 98)), 0u) << "the sublayer is cut at the rounded corner";
    EXPECT_EQ(image->pixel(75, 75), kGreen);
    // The other two corners are square in the mask, so the red background shows up to the very
    // edge.
    EXPECT_EQ(image->pixel(98, 1), kRed) << "a square corner is kept";
    EXPECT_EQ(image->pixel(1, 98), kRed);

    // Taking the mask away draws the whole layer again.
    view->layer()->setMask(nullptr);
    image = Renderer::renderView(view, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(1, 1), kBlue);
}

TEST_F(LayerMaskTest, TheMasksAlphaAndPlaceInTheLayerDecideWhatShows) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    view->setBackgroundColor(UIColor::redColor());
    const CGRect half = CGRectMake(0, 0, 50, 100);

    // Placed on the right half, in the layer's own coordinates.
    view->layer()->setMask(shapeMask(CGRectMake(50, 0, 50, 100), UIBezierPath::bezierPathWithRect(half)));
    // The half rect is drawn at the mask's own origin, and the mask's frame starts at x = 50. So
    // only view columns 50 to 100 are kept: x = 25 is cleared and x = 75 stays red.
    auto image = Renderer::renderView(view, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(alphaOf(image->pixel(25, 50)), 0u);
    EXPECT_EQ(image->pixel(75, 50), kRed);

    // A half-transparent fill lets half of the layer through.
    auto faint = shapeMask(CGRectMake(0, 0, 100, 100), UIBezierPath::bezierPathWithRect(CGRectMake(0, 0, 100, 100)));
    // A fill alpha of 0.5 scales the layer's alpha to 0.5 × 255 = 127.5. This is why the check
    // below allows 128 ± 2.
    faint->setFillColor(UIColor(0, 0, 0, 0.5));
    view->layer()->setMask(faint);
    image = Renderer::renderView(view, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(static_cast<int>(alphaOf(image->pixel(50, 50))), 128, 2);

    // A mask that draws nothing hides the layer.
    view->layer()->setMask(shapeMask(CGRectMake(0, 0, 100, 100), std::nullopt));
    image = Renderer::renderView(view, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(alphaOf(image->pixel(50, 50)), 0u);
}

// The child sits at (100, 100) in the container. Its mask, given in the child's own coordinates,
// must land on the child and not at the container's origin.
TEST_F(LayerMaskTest, AMaskedLayerAwayFromTheOriginAndHalfTransparentIsMaskedInPlace) {
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    container->setBackgroundColor(UIColor::whiteColor());
    auto child = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
    child->setBackgroundColor(UIColor::blueColor());
    container->addSubview(child);
    const CGRect whole = CGRectMake(0, 0, 100, 100);
    child->layer()->setMask(
        shapeMask(whole, UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
                             whole, UIRectCornerAllCorners, {30, 30})));

    auto image = Renderer::renderView(container, 1);
    ASSERT_NE(image, nullptr);
    // Both probes sit in the child's rounded corners (radius 30), so the white container shows
    // through at each.
    EXPECT_EQ(image->pixel(101, 101), kWhite);
    EXPECT_EQ(image->pixel(198, 198), kWhite);
    EXPECT_EQ(image->pixel(150, 150), kBlue);
    // The top edge's midpoint is kept, because the arcs end 30 in from each side, at x = 130 and x
    // = 170.
    EXPECT_EQ(image->pixel(150, 101), kBlue);

    // Half alpha on the masked child blends it with the white behind. The masked-off corner still
    // shows pure white.
    child->setAlpha(0.5);
    image = Renderer::renderView(container, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(101, 101), kWhite);
    const std::uint32_t mixed = image->pixel(150, 150);
    // Half blue over white keeps about 255 × 0.5 ≈ 128 in the red channel. The blue channel stays
    // full, since both colours have it at full.
    EXPECT_NEAR(static_cast<int>(mixed >> 16 & 0xFF), 128, 2);  // blue at half over white
    EXPECT_EQ(mixed & 0xFF, 0xFFu);
}

// The outer layer has no background of its own, so any pixel that inner does not cover is
// transparent. The corner radius only cuts inner when masksToBounds is on.
TEST_F(LayerMaskTest, MasksToBoundsWithACornerRadiusClipsSublayersAtTheCorners) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(0, 0, 100, 100));
    layer->setCornerRadius(20);
    auto inner = CALayer::layer();
    inner->setFrame(CGRectMake(0, 0, 100, 100));
    inner->setBackgroundColor(UIColor::greenColor());
    layer->addSublayer(inner);
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    view->layer()->addSublayer(layer);

    for (bool masks : {false, true}) {
        SCOPED_TRACE(masks);
        layer->setMasksToBounds(masks);
        auto image = Renderer::renderView(view, 1);
        ASSERT_NE(image, nullptr);
        if (masks) {
            EXPECT_EQ(alphaOf(image->pixel(1, 1)), 0u);
            EXPECT_EQ(alphaOf(image->pixel(98, 98)), 0u);
        } else {
            EXPECT_EQ(image->pixel(1, 1), kGreen);
        }
        EXPECT_EQ(image->pixel(50, 50), kGreen);
    }
}

// Setting a layer as its own mask is refused, and mask() stays null.
TEST_F(LayerMaskTest, ALayerCannotMaskItselfNorBeDrawnInsideItsOwnMask) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(0, 0, 10, 10));
    layer->setBackgroundColor(UIColor::redColor());
    layer->setMask(layer);
    EXPECT_EQ(layer->mask(), nullptr);

    // A mask holding the layer it masks draws it no further, so drawing ends.
    auto mask = CALayer::layer();
    mask->setFrame(CGRectMake(0, 0, 10, 10));
    mask->setBackgroundColor(UIColor::blackColor());
    // From here, the layer's mask contains the layer itself as a sublayer, forming a loop.
    layer->setMask(mask);
    mask->addSublayer(layer);
    // The layer is drawn straight into a 10 by 10 cairo surface at scale 1, with no view or window
    // involved.
    auto image = CoreGraphics::Image::create(10, 10, 1);
    ASSERT_NE(image, nullptr);
    cairo_t* cr = cairo_create(image->surface());
    CGContext context(cr);
    layer->renderInContext(context);
    cairo_destroy(cr);
    // Flushing finishes cairo's pending drawing on the surface before its pixels are read.
    cairo_surface_flush(image->surface());
    // The opaque black mask lets the red layer through unchanged. Reaching this check shows that
    // drawing the loop terminated.
    EXPECT_EQ(image->pixel(5, 5), kRed);
    layer->setMask(nullptr);  // the two hold each other
}

}  // namespace
}  // namespace zvtest
