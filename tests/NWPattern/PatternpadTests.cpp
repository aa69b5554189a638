// The pattern pad: geometry, the skip rule, drawing by finger through the real
// recognizers, hit areas, the error look, invisible mode, the demonstration, and the
// lines overlay following the pad's size.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"
#include "support/Pixels.h"
#include "support/TestSupport.h"

namespace {

using namespace UIKit;
using Code = std::optional<std::string>;

constexpr double kKitRatio = 0.09375;

class RecordingDelegate : public NWPatternpadViewDelegate {
public:
    void didDrawWithCode(const Code& code) override {
        codes.push_back(code);
        if (onDraw) onDraw(code);
    }
    bool respondsToAnimateDidFinish() const override { return answersFinish; }
    void animateDidFinish() override { ++finished; }

    std::vector<Code> codes;
    std::function<void(const Code&)> onDraw;
    bool answersFinish = true;
    int finished = 0;
};

class PatternpadTest : public zvtest::DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        controller = std::make_shared<UIViewController>();
        window = std::make_shared<UIWindow>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        Foundation::RunLoop::main().drain();
        delegate = std::make_shared<RecordingDelegate>();
    }

    // A 320 x 320 pad at (20, 120) with the kit's margins, set up and on screen.
    std::shared_ptr<NWPatternpadView> makePad(std::shared_ptr<NWPatternpadTheme> theme = nullptr,
                                              bool invisible = false) {
        auto pad = std::make_shared<NWPatternpadView>(CGRectMake(20, 120, 320, 320));
        pad->setDelegate(delegate);
        if (theme) pad->setTheme(theme);
        pad->setPaddingLeftRatio(kKitRatio);
        pad->setPaddingRightRatio(kKitRatio);
        pad->setPatternInvisible(invisible);
        pad->setup();
        controller->view()->addSubview(pad);
        window->layoutIfNeeded();
        return pad;
    }

    static std::string drawn(const NWPatternpadView& pad) { return pad.genPatternCode().value_or("<none>"); }

    // A dot's centre on the screen, moved by (dx, dy) in the pad's points.
    static CGPoint screenPoint(const NWPatternpadView& pad, int dot, double dx = 0, double dy = 0) {
        const CGPoint c = pad.cells()[static_cast<std::size_t>(dot)]->center();
        return NWPatternAutomation::screenPointOfPadPoint(pad, {c.x + dx, c.y + dy});
    }

    // The final lines as pairs of dots, found by their end points.
    static std::vector<std::string> lineDots(const NWPatternpadView& pad) {
        auto dotAt = [&pad](CGPoint p) {
            for (const auto& cell : pad.cells()) {
                if (cell->center() == p) return std::to_string(cell->code());
            }
            return std::string("?");
        };
        std::vector<std::string> lines;
        for (const auto& line : pad.overlay()->finalLines()) lines.push_back(dotAt(line.fromPoint()) + dotAt(line.toPoint()));
        return lines;
    }

    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RecordingDelegate> delegate;
};

// ---- geometry ----

TEST(PatternpadGeometry, PlacesTheGridByTheMarginsAndCentresItVertically) {
    struct Case {
        CGSize size;
        double left, right, top, bottom;
        double r, g, h;
        double columns[3], rows[3];
    };
    const Case cases[] = {
        // The kit's margins on a square pad.
        {{320, 320}, kKitRatio, kKitRatio, 0, 0, 32.5, 16.25, 13, {62.5, 160, 257.5}, {69, 160, 251}},
        // A tall pad: the rows' gap is limited by 0.8 g and the grid sits mid-height.
        {{200, 400}, 0, 0, 0, 0, 25, 12.5, 10, {25, 100, 175}, {130, 200, 270}},
        // Top and bottom margins only limit r and h; the grid is centred in the full height.
        {{320, 320}, 0, 0, 40, 40, 30, 35, 15, {30, 160, 290}, {70, 160, 250}},
    };
    for (const auto& c : cases) {
        const auto g = NWPatternpadView::geometryForSize(c.size, c.left, c.right, c.top, c.bottom);
        EXPECT_DOUBLE_EQ(g.radius, c.r);
        EXPECT_DOUBLE_EQ(g.horizontalGap, c.g);
        EXPECT_DOUBLE_EQ(g.verticalGap, c.h);
        for (int i = 0; i < 9; ++i) {
            EXPECT_DOUBLE_EQ(g.centers[i].x, c.columns[i % 3]) << "dot " << i;
            EXPECT_DOUBLE_EQ(g.centers[i].y, c.rows[i / 3]) << "dot " << i;
        }
    }
}

TEST_F(PatternpadTest, SetupMakesNineUntouchableDotsAndOrdersTheOverlayByTheme) {
    auto dark = makePad(NWPatternpadTheme::darkTheme());
    ASSERT_EQ(dark->cells().size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const auto& cell = dark->cells()[i];
        EXPECT_EQ(cell->code(), i);
        EXPECT_DOUBLE_EQ(cell->radius(), 32.5);
        EXPECT_EQ(cell->frame(), CGRectMake(cell->center().x - 32.5, cell->center().y - 32.5, 65, 65));
        EXPECT_FALSE(cell->isUserInteractionEnabled());
    }
    EXPECT_FALSE(dark->overlay()->isUserInteractionEnabled());
    EXPECT_TRUE(dark->isExclusiveTouch());
    EXPECT_FALSE(dark->isMultipleTouchEnabled());
    // Dark: lines over the dots; light: under them.
    EXPECT_EQ(dark->subviews().back(), dark->overlay());
    auto light = makePad(NWPatternpadTheme::lightTheme());
    EXPECT_EQ(light->subviews().front(), light->overlay());
    EXPECT_EQ(light->cells().front()->theme(), light->theme());
    EXPECT_EQ(light->overlay()->theme(), light->theme());
}

// ---- the skip rule ----

TEST(PatternpadSkipRule, OnlyTheMiddleOfARowColumnOrDiagonalIsTaken) {
    // Every pair of distinct dots: the middle dot a straight move takes, if any.
    const std::map<std::pair<int, int>, int> middles = {
        {{0, 2}, 1}, {{3, 5}, 4}, {{6, 8}, 7},  // rows
        {{0, 6}, 3}, {{1, 7}, 4}, {{2, 8}, 5},  // columns
        {{0, 8}, 4}, {{2, 6}, 4},               // diagonals
    };
    for (int a = 0; a < 9; ++a) {
        for (int b = 0; b < 9; ++b) {
            if (a == b) continue;
            std::vector<std::int64_t> expected;
            if (auto it = middles.find({std::min(a, b), std::max(a, b)}); it != middles.end()) {
                expected.push_back(it->second);
            }
            EXPECT_EQ(NWPatternpadView::middleCodesBetween(a, b), expected) << a << " to " << b;
        }
    }
}

// ---- drawing by finger ----

TEST_F(PatternpadTest, DrawingTable) {
    struct Case {
        const char* dots;   // the dots the finger goes through
        const char* code;   // what the pad reports
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"012", "012", {"01", "12"}},
        {"08", "048", {"04", "48"}},
        {"26", "246", {"24", "46"}},
        {"05", "05", {"05"}},                 // knight moves take nothing
        {"07", "07", {"07"}},
        {"417", "417", {"41", "17"}},         // the centre is not taken twice
        {"58214", "58214", {"58", "82", "21", "14"}},  // 8 to 2 crosses the used 5
        {"6", "6", {}},
    };
    auto pad = makePad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dots);
        delegate->codes.clear();
        pad->resetPattern();
        ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, c.dots));
        EXPECT_EQ(delegate->codes, std::vector<Code>{c.code});
        EXPECT_EQ(lineDots(*pad), c.lines);
        EXPECT_FALSE(pad->overlay()->tempLine().has_value());
        for (const auto& cell : pad->highlightedCells()) EXPECT_TRUE(cell->highlighted());
    }
}

TEST_F(PatternpadTest, AStraightJumpTakesTheMiddleDotItNeverTouched) {
    auto pad = makePad();
    // Onto dot 0, then in one move to dot 2: the finger is never inside dot 1.
    ASSERT_TRUE(Automation::drag({screenPoint(*pad, 0, 0, 15), screenPoint(*pad, 0), screenPoint(*pad, 2)}));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"012"});
    EXPECT_EQ(lineDots(*pad), (std::vector<std::string>{"01", "12"}));

    pad->resetPattern();
    delegate->codes.clear();
    ASSERT_TRUE(Automation::drag({screenPoint(*pad, 8, 0, -15), screenPoint(*pad, 8), screenPoint(*pad, 0)}));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"840"});
}

TEST_F(PatternpadTest, PassingOverAUsedDotOnlyMovesTheTemporaryLine) {
    auto pad = makePad();
    const int f = Automation::touchDown(screenPoint(*pad, 0, 0, 15));
    Automation::touchMove(screenPoint(*pad, 0), f);
    Automation::touchMove(screenPoint(*pad, 1), f);
    Automation::touchMove(screenPoint(*pad, 0, 5, 5), f);  // back over dot 0
    EXPECT_EQ(drawn(*pad), "01");
    ASSERT_TRUE(pad->overlay()->tempLine().has_value());
    EXPECT_EQ(pad->overlay()->tempLine()->fromPoint(), pad->cells()[1]->center());
    EXPECT_EQ(pad->overlay()->tempLine()->toPoint(), (CGPoint{67.5, 74}));
    Automation::touchUp(screenPoint(*pad, 0, 5, 5), f);
    EXPECT_EQ(delegate->codes, std::vector<Code>{"01"});
    EXPECT_FALSE(pad->overlay()->tempLine().has_value());
}

TEST_F(PatternpadTest, ADragOverNoDotResetsAndReportsNothing) {
    auto pad = makePad();
    // Down the gap between the first two columns (x 95 to 127.5 holds no dot).
    const double x = 111 - pad->cells()[0]->center().x;
    ASSERT_TRUE(Automation::drag({screenPoint(*pad, 0, x, -40), screenPoint(*pad, 0, x, 60),
                                  screenPoint(*pad, 0, x, 160), screenPoint(*pad, 0, x, 230)}));
    EXPECT_TRUE(delegate->codes.empty());
    EXPECT_TRUE(pad->highlightedCells().empty());
}

TEST_F(PatternpadTest, TapsReportEveryTimeAndAddDotsWithoutLines) {
    auto pad = makePad();
    Automation::tapAt(screenPoint(*pad, 0, 46, 0));  // beside the dots
    Automation::tapAt(screenPoint(*pad, 4));
    Automation::tapAt(screenPoint(*pad, 4));        // a used dot is not hit again
    Automation::tapAt(screenPoint(*pad, 8));
    EXPECT_EQ(delegate->codes, (std::vector<Code>{std::nullopt, "4", "4", "48"}));
    EXPECT_TRUE(pad->overlay()->finalLines().empty());
}

TEST_F(PatternpadTest, ACancelledDragIsOneMoreMoveAndTheNextDragContinuesIt) {
    auto pad = makePad();
    const int f = Automation::touchDown(screenPoint(*pad, 0, 0, 15));
    Automation::touchMove(screenPoint(*pad, 0), f);
    Automation::touchMove(screenPoint(*pad, 1, -40, 0), f);
    Automation::touchMove(screenPoint(*pad, 1), f);
    Automation::touchCancel(f);
    EXPECT_TRUE(delegate->codes.empty());
    EXPECT_EQ(drawn(*pad), "01");

    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "12"));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"012"});
    EXPECT_EQ(lineDots(*pad), (std::vector<std::string>{"01", "12"}));
}

TEST_F(PatternpadTest, TheFirstDotIsHitInItsSquareLaterOnesOnlyInTheSmallerSquare) {
    auto pad = makePad();
    // r = 32.5: the full square reaches 32.5 from the centre, the shrunk one 26.
    EXPECT_EQ(pad->targetCellForPoint({62.5 + 32, 69 - 32.5}), pad->cells()[0]);
    EXPECT_EQ(pad->targetCellForPoint({62.5 + 32.5, 69}), nullptr);  // right edge is outside
    Automation::tapAt(screenPoint(*pad, 0, 30, 30));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"0"});
    // Now that a dot is used, 30 points off dot 1's centre is a miss and 25 a hit.
    Automation::tapAt(screenPoint(*pad, 1, 30, 30));
    Automation::tapAt(screenPoint(*pad, 1, -25, 25));
    EXPECT_EQ(delegate->codes, (std::vector<Code>{"0", "0", "01"}));
    EXPECT_EQ(pad->targetCellForPoint({160 + 26, 160}), nullptr);
    EXPECT_EQ(pad->targetCellForPoint({160 + 25.9, 160}), pad->cells()[4]);
    EXPECT_EQ(pad->targetCellForPoint(pad->cells()[0]->center()), nullptr);  // used
}

TEST_F(PatternpadTest, ADisabledPadIgnoresEveryGesture) {
    auto pad = makePad();
    pad->setEnabled(false);
    NWPatternAutomation::drawPattern(*pad, "0124");
    Automation::tapAt(screenPoint(*pad, 4));
    EXPECT_TRUE(delegate->codes.empty());
    EXPECT_TRUE(pad->highlightedCells().empty());
}

// ---- error look and invisible mode ----

TEST_F(PatternpadTest, TheErrorLookLastsOneSecondAndATouchClearsItAtOnce) {
    auto pad = makePad();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "036"));
    pad->showErrorState();
    EXPECT_TRUE(pad->isInErrorState());
    EXPECT_TRUE(pad->overlay()->isInErrorState());
    for (const auto& cell : pad->highlightedCells()) EXPECT_EQ(cell->currentState(), NWCircleCell::StateError);
    Automation::advance(0.99);
    EXPECT_TRUE(pad->isInErrorState());
    Automation::advance(0.01);
    EXPECT_FALSE(pad->isInErrorState());
    EXPECT_TRUE(pad->highlightedCells().empty());
    EXPECT_TRUE(pad->overlay()->finalLines().empty());
    EXPECT_FALSE(pad->overlay()->isInErrorState());
    for (const auto& cell : pad->cells()) EXPECT_EQ(cell->currentState(), NWCircleCell::StateNormal);

    // A new drawing during the error look starts afresh, and the pending reset is gone.
    delegate->codes.clear();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "036"));
    pad->showErrorState();
    Automation::advance(0.5);
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "48"));
    EXPECT_EQ(delegate->codes.back(), Code{"48"});
    EXPECT_FALSE(pad->isInErrorState());
    Automation::advance(2);
    EXPECT_EQ(drawn(*pad), "48");

    // A tap during the error look too.
    pad->showErrorState();
    Automation::tapAt(screenPoint(*pad, 2));
    EXPECT_EQ(delegate->codes.back(), Code{"2"});
}

TEST_F(PatternpadTest, WithoutAResetAFurtherDragContinuesTheDrawing) {
    auto pad = makePad();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "01"));
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "54"));
    EXPECT_EQ(delegate->codes, (std::vector<Code>{"01", "0154"}));
}

// The colour of the pad's pixel at a point of the pad, rendered at scale 2.
std::uint32_t pixelAt(const std::shared_ptr<NWPatternpadView>& pad, CGPoint p) {
    auto image = Renderer::renderView(pad, 2);
    if (!image) return 0;
    return image->pixel(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
}

TEST_F(PatternpadTest, InvisibleModeShowsNothingUntilTheErrorLook) {
    auto pad = makePad(NWPatternpadTheme::darkTheme(), true);
    const CGPoint onLine{111.25, 69};   // between dots 0 and 1, outside both
    const auto theme = pad->theme();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "012"));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"012"});
    EXPECT_TRUE(pad->cells()[1]->highlighted());
    EXPECT_EQ(pad->cells()[1]->circleLayer()->backgroundColor(), theme->cellCircleFillColor());
    EXPECT_EQ(pad->cells()[1]->dotLayer()->backgroundColor(), theme->cellCircleDotColor());
    EXPECT_EQ(pixelAt(pad, onLine) >> 24, 0u);  // no line drawn

    pad->showErrorState();
    EXPECT_EQ(pad->cells()[1]->circleLayer()->backgroundColor(), theme->cellCircleErrorFillColor());
    EXPECT_EQ(pad->cells()[1]->dotLayer()->backgroundColor(), theme->cellCircleErrorDotColor());
    EXPECT_EQ(pixelAt(pad, onLine), 0xFFFF0000u);  // the line, in red
    Automation::advance(1);
    EXPECT_EQ(pixelAt(pad, onLine) >> 24, 0u);
}

using zvtest::sameColor;

TEST_F(PatternpadTest, TheVisibleLookFollowsTheThemeInEachState) {
    auto pad = makePad(NWPatternpadTheme::darkTheme());
    const auto theme = pad->theme();
    const CGPoint onLine{111.25, 69};
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "01"));
    const auto& cell = pad->cells()[0];
    EXPECT_EQ(cell->circleLayer()->backgroundColor(), theme->cellCircleHighlightFillColor());
    EXPECT_EQ(cell->dotLayer()->backgroundColor(), theme->cellCircleHighlightDotColor());
    EXPECT_TRUE(sameColor(pixelAt(pad, onLine), theme->lineColor().argb()));
    pad->showErrorState();
    EXPECT_TRUE(sameColor(pixelAt(pad, onLine), theme->lineErrorColor().argb()));
    pad->resetPattern();
    EXPECT_EQ(cell->circleLayer()->backgroundColor(), theme->cellCircleFillColor());
    EXPECT_EQ(pixelAt(pad, onLine) >> 24, 0u);
}

// The drawn lines have round ends and round joints: past a free end the line goes on
// by half its width along its axis but not into the corners a square end would fill,
// and the outer corner of a bend is filled. The light theme's 4-point line, drawn at
// scale 10 so that half a width is 20 pixels.
TEST(PatternLinesOverlay, LinesHaveRoundEndsAndRoundJoints) {
    auto overlay = NWPatternLinesOverlay::initWithFrameTheme(CGRectMake(0, 0, 100, 100), NWPatternpadTheme::lightTheme());
    const double half = overlay->theme()->lineWidth() / 2;
    ASSERT_DOUBLE_EQ(half, 2.0);
    // Right from (20, 50) to (50, 50), then up to (50, 20).
    overlay->addFinalLine(NWPatternLine({20, 50}, {50, 50}));
    overlay->addFinalLine(NWPatternLine({50, 50}, {50, 20}));
    const zvtest::Picture picture(Renderer::renderView(overlay, 10), 10);
    ASSERT_TRUE(picture);
    const UIColor line = overlay->theme()->lineColor();

    struct Probe {
        const char* where;
        CGPoint point;
        bool drawn;
    };
    const double in = half * 0.75;      // inside the round end's reach along the axis
    const double corner = half * 0.8;   // (corner, corner) is 1.13 x half away: outside a disc
    const Probe probes[] = {
        {"on the first line", {35, 50}, true},
        {"past the first line's start", {20 - in, 50}, true},
        {"beyond the start, where a square end has its corner", {20 - corner, 50 - corner}, false},
        {"past the last line's end", {50, 20 - in}, true},
        {"beyond the end, where a square end has its corner", {50 + corner, 20 - corner}, false},
        {"the bend's outer corner", {50 + half * 0.6, 50 + half * 0.6}, true},
        {"well clear of the lines", {20 - half * 1.5, 50}, false},
    };
    for (const auto& p : probes) {
        const std::uint32_t pixel = picture.at(p.point.x, p.point.y);
        if (p.drawn) {
            EXPECT_TRUE(sameColor(pixel, line)) << p.where;
        } else {
            EXPECT_EQ(zvtest::alphaOf(pixel), 0u) << p.where;
        }
    }

    // The same in the error colour; and nothing at all while invisible, until the error.
    overlay->setLinesInvisible(true);
    EXPECT_EQ(zvtest::alphaOf(zvtest::Picture(Renderer::renderView(overlay, 10), 10).at(20 - in, 50)), 0u);
    overlay->setIsInErrorState(true);
    EXPECT_TRUE(sameColor(zvtest::Picture(Renderer::renderView(overlay, 10), 10).at(20 - in, 50),
                          overlay->theme()->lineErrorColor()));
}

// ---- demonstration ----

TEST_F(PatternpadTest, TheDemonstrationDrawsOneDotASecondAndStartsOver) {
    auto pad = makePad();
    pad->setEnabled(false);  // runs all the same
    pad->animatePatternWithCodesRepeat({0, 2, 8}, true);
    EXPECT_EQ(drawn(*pad), "<none>");
    const std::vector<std::pair<std::string, int>> ticks = {
        {"0", 0},       // first dot after one second
        {"012", 0},     // the middle dot taken as for a finger
        {"01258", 0},
        {"<none>", 1},  // cleared, and the finish reported
        {"0", 1},       // and again
    };
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        Automation::advance(0.999);
        EXPECT_EQ(drawn(*pad), i == 0 ? "<none>" : ticks[i - 1].first) << "before tick " << i + 1;
        Automation::advance(0.001);
        EXPECT_EQ(drawn(*pad), ticks[i].first) << "tick " << i + 1;
        EXPECT_EQ(delegate->finished, ticks[i].second) << "tick " << i + 1;
    }
    EXPECT_EQ(lineDots(*pad), std::vector<std::string>{});
    EXPECT_TRUE(delegate->codes.empty());  // a demonstration reports no drawing

    pad->stopAnimation();
    EXPECT_EQ(pad->animatePatternTimer(), nullptr);
    Automation::advance(5);
    EXPECT_EQ(drawn(*pad), "0");  // stopping keeps the drawing
}

TEST_F(PatternpadTest, AOneShotDemonstrationStopsAtTheEndOfItsList) {
    auto pad = makePad();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "345"));
    pad->animatePatternWithCodesRepeat({4, 1, 9, 7}, false);  // 9 names no dot
    EXPECT_EQ(drawn(*pad), "<none>");  // the drawing is cleared at the start
    Automation::advance(3);
    EXPECT_EQ(drawn(*pad), "417");
    EXPECT_EQ(lineDots(*pad), (std::vector<std::string>{"41", "17"}));
    EXPECT_EQ(delegate->finished, 0);
    Automation::advance(1);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(pad->animatePatternTimer(), nullptr);
    Automation::advance(5);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(drawn(*pad), "417");

    // A delegate that does not answer the finish is not told.
    delegate->answersFinish = false;
    pad->animatePatternWithCodesRepeat({8}, false);
    Automation::advance(2);
    EXPECT_EQ(drawn(*pad), "8");
    EXPECT_EQ(delegate->finished, 1);
}

TEST_F(PatternpadTest, InvisibleDemonstrationLightsNothing) {
    auto pad = makePad(NWPatternpadTheme::darkTheme(), true);
    pad->animatePatternWithCodesRepeat({6, 7, 8}, false);
    Automation::advance(3);
    EXPECT_EQ(drawn(*pad), "678");
    std::vector<std::string> flags;
    pad->cells()[7]->describeState(flags);
    EXPECT_TRUE(flags.empty());
    pad->stopAnimation();
}

// ---- layout ----

TEST_F(PatternpadTest, TheOverlayAndTheLinesFollowThePadOnLaterLayoutPasses) {
    auto pad = makePad();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "048"));
    EXPECT_EQ(pad->overlay()->frame(), CGRectMake(0, 0, 320, 320));

    pad->setFrame(CGRectMake(0, 100, 375, 480));
    window->layoutIfNeeded();
    EXPECT_EQ(pad->overlay()->frame(), CGRectMake(0, 0, 375, 480));
    const auto g = NWPatternpadView::geometryForSize({375, 480}, kKitRatio, kKitRatio, 0, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pad->cells()[i]->center(), g.centers[i]) << "dot " << i;
        EXPECT_DOUBLE_EQ(pad->cells()[i]->radius(), g.radius);
    }
    EXPECT_EQ(lineDots(*pad), (std::vector<std::string>{"04", "48"}));

    // And a drawing on the new size lands on the moved dots.
    pad->resetPattern();
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "2457"));
    EXPECT_EQ(delegate->codes.back(), Code{"2457"});
}

// ---- the automation helper ----

TEST_F(PatternpadTest, TheHelperFindsThePadAndRefusesWhatIsNotAPattern) {
    EXPECT_EQ(NWPatternAutomation::findPatternpad(), nullptr);
    EXPECT_FALSE(NWPatternAutomation::drawPattern("012"));
    auto pad = makePad();
    EXPECT_EQ(NWPatternAutomation::findPatternpad(), pad);
    EXPECT_FALSE(NWPatternAutomation::drawPattern(""));
    EXPECT_FALSE(NWPatternAutomation::drawPattern("019"));
    EXPECT_TRUE(delegate->codes.empty());
    EXPECT_TRUE(NWPatternAutomation::drawPattern("03678"));
    EXPECT_EQ(delegate->codes, std::vector<Code>{"03678"});

    pad->setHidden(true);
    EXPECT_EQ(NWPatternAutomation::findPatternpad(), nullptr);
    EXPECT_FALSE(NWPatternAutomation::drawPattern(*pad, "12"));

    // A pad that is not set up has no dots to draw through.
    auto bare = std::make_shared<NWPatternpadView>(CGRectMake(0, 0, 300, 300));
    controller->view()->addSubview(bare);
    EXPECT_FALSE(NWPatternAutomation::drawPattern(*bare, "12"));
}

// ---- a picture for a person ----

TEST_F(PatternpadTest, WritesPicturesOfDrawnPatterns) {
    const std::filesystem::path dir = std::filesystem::path(ZV_TEST_TMP) / "NWPattern";
    std::filesystem::create_directories(dir);
    controller->view()->setBackgroundColor(UIColor::whiteColor());
    auto pad = makePad(NWPatternpadTheme::darkTheme());
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*pad, "03678"));
    const auto darkPath = (dir / "patternpad-dark.png").string();
    ASSERT_TRUE(Renderer::writeWindowPNG(window, darkPath));

    controller->view()->setBackgroundColor(UIColor::colorWithRed(0.2, 0.3, 0.45));
    pad->removeFromSuperview();
    auto light = makePad(NWPatternpadTheme::lightTheme());
    ASSERT_TRUE(NWPatternAutomation::drawPattern(*light, "1543"));
    light->showErrorState();
    const auto lightPath = (dir / "patternpad-light-error.png").string();
    ASSERT_TRUE(Renderer::writeWindowPNG(window, lightPath));

    // Each picture shows its pad: the lines between the drawn dots in the theme's colour
    // (the error colour on the light pad), the bare background elsewhere. The pad is at
    // (20, 120); its dots at columns 62.5, 160, 257.5 and rows 69, 160, 251.
    const auto padPoint = [](double x, double y) { return CGPoint{20 + x, 120 + y}; };
    const auto dark = zvtest::Picture::fromPNGFile(darkPath);
    const auto lightPicture = zvtest::Picture::fromPNGFile(lightPath);
    ASSERT_TRUE(dark);
    ASSERT_TRUE(lightPicture);
    const CGPoint between0And3 = padPoint(62.5, 114.5);    // drawn on the dark pad
    const CGPoint between5And4 = padPoint(208.75, 160);    // drawn on the light pad
    const CGPoint between1And2 = padPoint(208.75, 69);     // drawn on neither
    EXPECT_TRUE(sameColor(dark.at(between0And3.x, between0And3.y), NWPatternpadTheme::darkTheme()->lineColor()));
    EXPECT_TRUE(sameColor(dark.at(between1And2.x, between1And2.y), UIColor::whiteColor()));
    const UIColor slate = UIColor::colorWithRed(0.2, 0.3, 0.45);
    EXPECT_TRUE(sameColor(lightPicture.at(between5And4.x, between5And4.y),
                          zvtest::over(NWPatternpadTheme::lightTheme()->lineErrorColor(), slate)));
    EXPECT_TRUE(sameColor(lightPicture.at(between1And2.x, between1And2.y), slate));
}

}  // namespace
