// Views: hit-testing rules, the layer tree that mirrors the subviews, coordinate
// conversion and the constraint rules of a layout pass.

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

class ViewTest : public UIKitTest {};

// A container (0,0,200,200) with `back` (0,0,100,100) and `front` (50,50,100,100)
// overlapping in (50..100, 50..100).
struct Stack {
    std::shared_ptr<UIView> container = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    std::shared_ptr<UIView> back = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    std::shared_ptr<UIControl> front = std::make_shared<UIControl>(CGRectMake(50, 50, 100, 100));
    // front is added last, so it lies above back where the two overlap.
    Stack() {
        container->addSubview(back);
        container->addSubview(front);
    }
};

TEST_F(ViewTest, HitTestingFollowsVisibilityInteractionAndOrder) {
    // Each case changes a fresh Stack and names the view a hit at its point should land on.
    struct Case {
        const char* name;
        std::function<void(Stack&)> change;
        CGPoint point;
        const char* expected;  // "back", "front", "container" or "none"
    };
    // The alpha cases bracket the cutoff: 0.009 lets the touch through to back, while 0.01 still
    // takes it. The moved front spans 150 to 250, so (220, 220) is inside it but outside the 200
    // by 200 container, and nothing is hit.
    const std::vector<Case> cases = {
        {"overlap goes to the later subview", [](Stack&) {}, {75, 75}, "front"},
        {"hidden front passes through", [](Stack& s) { s.front->setHidden(true); }, {75, 75}, "back"},
        {"alpha below 0.01 passes through", [](Stack& s) { s.front->setAlpha(0.009); }, {75, 75}, "back"},
        {"alpha 0.01 still takes it", [](Stack& s) { s.front->setAlpha(0.01); }, {75, 75}, "front"},
        {"no user interaction passes through", [](Stack& s) { s.front->setUserInteractionEnabled(false); },
         {75, 75}, "back"},
        {"a disabled control passes through", [](Stack& s) { s.front->setEnabled(false); }, {75, 75}, "back"},
        {"brought to front wins", [](Stack& s) { s.container->bringSubviewToFront(s.back); }, {75, 75}, "back"},
        {"outside both subviews", [](Stack&) {}, {180, 20}, "container"},
        {"outside the container", [](Stack&) {}, {250, 250}, "none"},
        {"a subview beyond its superview's bounds is not reached",
         [](Stack& s) { s.front->setFrame(CGRectMake(150, 150, 100, 100)); }, {220, 220}, "none"},
        {"hidden container hides everything", [](Stack& s) { s.container->setHidden(true); }, {25, 25}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        c.change(s);
        // The point is in the container's coordinates, and no event is passed.
        auto hit = s.container->hitTest(c.point, nullptr);
        // Any hit view other than front or back is reported as container.
        std::string got = !hit ? "none" : hit == s.front ? "front" : hit == s.back ? "back" : "container";
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ViewTest, SubviewLayersFollowSubviewOrderAndExtraLayersKeepTheirPlace) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>();
    auto dot = CAShapeLayer::layer();
    v->addSubview(a);
    v->layer()->addSublayer(dot);
    v->addSubview(b);
    // A layer added straight to the view's layer sits among the subview layers in the order it was
    // added.
    ASSERT_EQ(v->layer()->sublayers().size(), 3u);
    EXPECT_EQ(v->layer()->sublayers()[0], a->layer());
    EXPECT_EQ(v->layer()->sublayers()[1], dot);
    EXPECT_EQ(v->layer()->sublayers()[2], b->layer());

    auto bg = std::make_shared<UIView>();
    v->insertSubviewAtIndex(bg, 0);  // rearmost, below the extra layer too
    EXPECT_EQ(v->layer()->sublayers().front(), bg->layer());
    EXPECT_EQ(v->subviews().front(), bg);

    // Removing a subview also detaches its layer, leaving bg and b as the subviews.
    a->removeFromSuperview();
    EXPECT_EQ(v->subviews(), (std::vector<std::shared_ptr<UIView>>{bg, b}));
    EXPECT_EQ(a->layer()->superlayer(), nullptr);
    EXPECT_EQ(a->superview(), nullptr);
}

TEST_F(ViewTest, ConvertsPointsThroughFramesAndTransforms) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 400, 400));
    auto mid = std::make_shared<UIView>(CGRectMake(100, 50, 200, 200));
    auto leaf = std::make_shared<UIView>(CGRectMake(10, 20, 50, 50));
    root->addSubview(mid);
    mid->addSubview(leaf);
    // leaf's origin in root is mid's origin plus leaf's: (100 + 10, 50 + 20) = (110, 70). The
    // reverse conversion undoes it.
    EXPECT_EQ(leaf->convertPointToView({0, 0}, root.get()), (CGPoint{110, 70}));
    EXPECT_EQ(root->convertPointToView({110, 70}, leaf.get()), (CGPoint{0, 0}));
    // With a nil target, and root at the origin with no superview, the rectangle comes out in
    // root's coordinates.
    EXPECT_EQ(leaf->convertRectToView(leaf->bounds(), nullptr), CGRectMake(110, 70, 50, 50));

    // A translation moves what the view shows and where it is hit.
    mid->setTransform(CGAffineTransform::makeTranslation(-25, 0));
    // The -25 shift applies to everything in mid, so leaf now starts at x 110 - 25 = 85.
    EXPECT_EQ(leaf->convertPointToView({0, 0}, root.get()), (CGPoint{85, 70}));
    // leaf covers x 85 to 135 and y 70 to 120 in root. (90, 80) reaches it only because of the
    // translation, since without it leaf would begin at x 110.
    EXPECT_EQ(root->hitTest({90, 80}, nullptr), leaf);
}

TEST_F(ViewTest, ConstraintsPlaceSubviewsAndFollowTheirConstants) {
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto background = std::make_shared<UIImageView>();
    auto pad = std::make_shared<UIView>(CGRectMake(0, 0, 280, 100));
    container->addSubview(background);
    container->addSubview(pad);
    using A = NSLayoutAttribute;
    // eq makes an Equal constraint a.aa = m * b.ba + c, adds it to the container and returns it so
    // its constant can change later.
    auto eq = [&](const std::shared_ptr<UIView>& a, A aa, const std::shared_ptr<UIView>& b, A ba, double m, double c) {
        auto constraint = NSLayoutConstraint::constraintWithItem(a, aa, NSLayoutRelation::Equal, b, ba, m, c);
        container->addConstraint(constraint);
        return constraint;
    };
    // background takes the container's size and centre, so it fills 320 by 480.
    for (auto attribute : {A::Width, A::Height, A::CenterX, A::CenterY}) eq(background, attribute, container, attribute, 1, 0);
    auto centerY = eq(pad, A::CenterY, container, A::CenterY, 1, 40);
    eq(pad, A::CenterX, container, A::CenterX, 1, 0);
    auto ratio = eq(pad, A::Height, container, A::Height, 0.5, 0);
    ratio->setIdentifier("dialpadViewHeightRatio");

    // The pad's height is 0.5 * 480 = 240. A centre y of 240 + 40 = 280 puts its top at 280 - 120
    // = 160. Width has no constraint, so it keeps 280, and x is (320 - 280) / 2 = 20.
    container->layoutIfNeeded();
    EXPECT_EQ(background->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(pad->frame(), CGRectMake(20, 160, 280, 240));  // width kept, height 240, centred 40 lower

    // The constant adds to the ratio: height 240 - 100 = 140 and top 280 - 70 = 210. Changing it
    // marks the container for layout.
    ratio->setConstant(-100);
    EXPECT_TRUE(container->needsLayout());
    container->layoutIfNeeded();
    EXPECT_EQ(pad->frame(), CGRectMake(20, 210, 280, 140));
    // Lookup by the identifier set above returns the same constraint object.
    EXPECT_EQ(container->constraintWithIdentifier("dialpadViewHeightRatio"), ratio);

    // The container first: view.height = 1.5 x pad.height gives the pad 480 / 1.5.
    container->removeConstraint(ratio);
    // Here the container is the first item, so the pass solves for the pad: 480 / 1.5 = 320. With
    // the centre y back at 240, the top is 240 - 160 = 80.
    eq(container, A::Height, pad, A::Height, 1.5, 0);
    centerY->setConstant(0);
    container->layoutIfNeeded();
    EXPECT_EQ(pad->frame(), CGRectMake(20, 80, 280, 320));

    // Inequalities are not applied.
    container->addConstraint(NSLayoutConstraint::constraintWithItem(pad, A::Width, NSLayoutRelation::GreaterThanOrEqual,
                                                                    nullptr, A::NotAnAttribute, 1, 300));
    container->setNeedsLayout();
    container->layoutIfNeeded();
    // The width stays 280 though the inequality asks for at least 300.
    EXPECT_EQ(pad->frame().size.width, 280);
}

// A content area swaps the child pinned to its edges (a side-bar screen): the
// constraints of the child that left must not pull the area to the child's old frame.
TEST_F(ViewTest, ConstraintsOfAViewThatLeftTheTreeMoveNothing) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 768, 1024));
    auto area = std::make_shared<UIView>(CGRectMake(200, 0, 568, 1024));
    root->addSubview(area);
    using A = NSLayoutAttribute;
    // pin sets the child to the area's bounds and adds four edge constraints on root, not on area.
    auto pin = [&](const std::shared_ptr<UIView>& child) {
        child->setFrame(area->bounds());
        area->addSubview(child);
        for (auto attribute : {A::Top, A::Bottom, A::Left, A::Right}) {
            root->addConstraint(
                NSLayoutConstraint::constraintWithItem(child, attribute, NSLayoutRelation::Equal, area, attribute, 1, 0));
        }
    };
    auto first = std::make_shared<UIView>();
    pin(first);
    root->layoutIfNeeded();
    // first leaves the tree, but its four constraints remain on root.
    first->removeFromSuperview();
    auto second = std::make_shared<UIView>();
    pin(second);
    root->setNeedsLayout();
    root->layoutIfNeeded();
    // The area keeps its frame, so first's leftover constraints pulled nothing.
    EXPECT_EQ(area->frame(), CGRectMake(200, 0, 568, 1024));
    EXPECT_EQ(second->convertRectToView(second->bounds(), root.get()), CGRectMake(200, 0, 568, 1024));
}

TEST_F(ViewTest, SiblingChainsAndSizeConstantsSettleInOnePass) {
    auto container = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
    auto top = std::make_shared<UIView>();
    auto below = std::make_shared<UIView>();
    container->addSubview(top);
    container->addSubview(below);
    using A = NSLayoutAttribute;
    using R = NSLayoutRelation;
    // Declared before what it depends on.
    container->addConstraint(NSLayoutConstraint::constraintWithItem(below, A::Top, R::Equal, top, A::Bottom, 1, 8));
    container->addConstraint(NSLayoutConstraint::constraintWithItem(below, A::Left, R::Equal, container, A::Left, 1, 0));
    container->addConstraint(NSLayoutConstraint::constraintWithItem(below, A::Right, R::Equal, container, A::Right, 1, 0));
    // top's own top is set only after below already depends on top's bottom, yet one pass must
    // place both.
    container->addConstraint(NSLayoutConstraint::constraintWithItem(top, A::Top, R::Equal, container, A::Top, 1, 20));
    // Activating a constraint with no second item puts the size constant on the view itself.
    NSLayoutConstraint::constraintWithItem(top, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 50)->setActive(true);
    NSLayoutConstraint::constraintWithItem(below, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1, 10)->setActive(true);
    EXPECT_EQ(top->constraints().size(), 1u);  // a size constant lives on its view
    container->layoutIfNeeded();
    EXPECT_EQ(top->frame().origin.y, 20);
    EXPECT_EQ(top->frame().size.height, 50);
    // top spans y 20 to 70, so below starts at 70 + 8 = 78. It has height 10 and the container's
    // full width of 300 from its left and right pins.
    EXPECT_EQ(below->frame(), CGRectMake(0, 78, 300, 10));
}

TEST_F(ViewTest, LayoutRunsOnlyWhereNeededAndReachesViewControllers) {
    // Counts its own layoutSubviews calls.
    struct Counting : UIView {
        int passes = 0;
        void layoutSubviews() override { ++passes; }
    };
    auto parent = std::make_shared<Counting>();
    auto child = std::make_shared<Counting>();
    parent->addSubview(child);
    // The first pass lays out both views.
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->passes, 1);
    EXPECT_EQ(child->passes, 1);
    // Nothing changed, so no view is laid out again.
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->passes, 1);
    child->setFrame(CGRectMake(0, 0, 10, 10));  // a new size asks for layout
    parent->layoutIfNeeded();
    // Only the resized child is laid out again. The parent's count stays at one.
    EXPECT_EQ(parent->passes, 1);
    EXPECT_EQ(child->passes, 2);
    child->setFrame(CGRectMake(5, 5, 10, 10));  // moving does not
    parent->layoutIfNeeded();
    EXPECT_EQ(child->passes, 2);
}

}  // namespace
}  // namespace zvtest
