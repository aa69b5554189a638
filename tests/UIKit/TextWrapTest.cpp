// Texts as labels and alerts lay them out and draw them: a label with no line limit
// wraps at its width and is as tall as its lines, a line limit cuts with an ellipsis,
// an alert's message wraps and the alert grows to hold it, and characters the main
// font lacks (Chinese) come from a font that has them.

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/UIKit/Renderer.h"
#include "Platform/UIKit/StyledAlertView.h"
#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UILabel.h"
#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

constexpr const char* kLongText =
    "The chosen apps now open only with your passcode. Add a recovery e-mail address in case you forget it.";

// What draw() reported while `body` ran.
std::vector<TextDrawing::DrawnText> watchDrawing(const std::function<void()>& body) {
    std::vector<TextDrawing::DrawnText> drawn;
    TextDrawing::Watch watch;
    watch.drawn = [&drawn](const TextDrawing::DrawnText& text) { drawn.push_back(text); };
    // The watch's callback holds a reference to the local `drawn` vector, so the watch is cleared
    // before returning; only draws made while `body` runs are collected.
    TextDrawing::setWatch(watch);
    body();
    TextDrawing::setWatch(std::nullopt);
    return drawn;
}

// Returns the first report whose text equals `text` exactly, or nullptr; the pointer points into
// `drawn` and is valid only while that vector lives.
const TextDrawing::DrawnText* find(const std::vector<TextDrawing::DrawnText>& drawn, const std::string& text) {
    for (const auto& d : drawn) {
        if (d.text == text) return &d;
    }
    return nullptr;
}

class TextWrapTest : public UIKitTest {};

TEST_F(TextWrapTest, LabelWrapsToItsLineLimitAndCutsOnlyPastIt) {
    const UIFont font = UIFont::systemFontOfSize(15);
    const CGFloat lineHeight = TextDrawing::measure("Ag", font).height;
    struct Case {
        int numberOfLines;
        int lines;        // lines the fitted label holds
        bool ellipsized;  // drawn in its fitted size
    };
    // With no limit (0) the label takes the five lines its text needs at 220 points and nothing is
    // cut; a limit of 6 is above that and behaves the same; limits 1 and 2 cap the lines, so the
    // text drawn in the fitted size ends in an ellipsis.
    const Case cases[] = {{0, 5, false}, {1, 1, true}, {2, 2, true}, {6, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numberOfLines);
        auto label = std::make_shared<UILabel>();
        label->setFont(font);
        label->setNumberOfLines(c.numberOfLines);
        label->setText(kLongText);
        const CGSize fit = label->sizeThatFits({220, 0});
        if (c.numberOfLines != 1) {
            EXPECT_LE(fit.width, 220);
        }
        // Counts lines by dividing the fitted height by one line's height: if "Ag" measures 18
        // points, a fit of 90 points rounds to 5 lines.
        EXPECT_EQ(std::lround(fit.height / lineHeight), c.lines);
        // The frame is set to the fitted size, so the ellipsis flag reflects the line limit alone
        // and not a frame that is too short.
        label->setFrame(CGRectMake(0, 0, 220, fit.height));
        // Rendered at scale 2, so the reported box and ink are in device pixels.
        const auto drawn = watchDrawing([&] { Renderer::renderView(label, 2); });
        const auto* text = find(drawn, kLongText);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ellipsized, c.ellipsized);
        // One unit of slack lets the glyph ink reach just past the box's bottom edge.
        EXPECT_LE(text->ink.maxY(), text->box.maxY() + 1) << "the glyphs stay inside the label";
    }
}

TEST_F(TextWrapTest, LabelPlacedByConstraintsGrowsAsTallAsItsWrappedText) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 220, 10));
    label->setNumberOfLines(0);
    label->setText(kLongText);
    const CGSize fit = label->sizeThatFits({220, 0});
    // Without a preferred width, the text wraps at the frame's 220-point width; the frame's
    // 10-point height does not cap the intrinsic height.
    EXPECT_EQ(label->intrinsicContentSize().height, fit.height) << "wrapped at the label's own width";
    // Halving the wrapping width to 110 forces more lines, so the intrinsic height must exceed the
    // 220-point fit.
    label->setPreferredMaxLayoutWidth(110);
    EXPECT_GT(label->intrinsicContentSize().height, fit.height) << "wrapped at the preferred width";
}

TEST_F(TextWrapTest, AlertMessageWrapsWholeAndTheAlertGrowsToHoldIt) {
    // Shows an alert with `message`, drains the run loop so the showing finishes, and reads its
    // height. It then renders the alert's window while watching draws, and forgets shown alerts so
    // the next call starts with none.
    auto measureAlert = [](const std::string& message) {
        auto alert = UIAlertView::alertWithTitle("Lock Enabled", message, {}, std::string("OK"), {});
        alert->show();
        drain();
        const CGFloat height = alert->frame().height();
        const auto drawn = watchDrawing([&] { Renderer::renderWindow(alert->alertWindow()); });
        UIAlertView::forgetShownAlerts();
        const auto* text = find(drawn, message);
        EXPECT_TRUE(text);
        // If the message was never drawn, a default report is returned so the comparisons below
        // still run after the failed expectation.
        return std::make_pair(height, text ? *text : TextDrawing::DrawnText{});
    };
    const auto [shortHeight, shortText] = measureAlert("Done.");
    const auto [longHeight, longText] = measureAlert(kLongText);
    EXPECT_FALSE(longText.ellipsized) << "the whole message shows";
    // "Done." fills one line, so ink more than 2.5 times as tall as its ink means the long message
    // spans at least three lines.
    EXPECT_GT(longText.ink.height(), 2.5 * shortText.ink.height()) << "over three lines at least";
    // The alert must grow by more than one and a half lines of 13-point system text to hold the
    // extra lines.
    EXPECT_GT(longHeight - shortHeight, 1.5 * TextDrawing::measure("Ag", UIFont::systemFontOfSize(13)).height);
}

TEST_F(TextWrapTest, ChineseNamesAreDrawnWithGlyphsAndWhatNoFontHasIsCounted) {
    const struct {
        const char* text;
        bool whole;
    } cases[] = {{"QQ音乐", true}, {"支付宝", true}, {"还没有受保护的应用。", true}, {"Maps", true},
                 {"\xEE\x80\x80", false}};  // U+E000, private use: no font has it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
        label->setText(c.text);
        const auto drawn = watchDrawing([&] { Renderer::renderView(label, 2); });
        // Each one-line label is expected to make exactly one draw report, whose unknown-glyph
        // count is zero only when every character found a font.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].unknownGlyphs == 0, c.whole) << drawn[0].unknownGlyphs;
    }
}

TEST_F(TextWrapTest, WatchSeesWhereTextsFallAndCanLeaveThemOutOrPaintThem) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 20));
    label->setBackgroundColor(UIColor::whiteColor());
    label->setTextColor(UIColor::blackColor());
    label->setText("Wide enough not to fit");
    const auto drawn = watchDrawing([&] { Renderer::renderView(label, 2); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].ellipsized);
    // The 60-by-20-point frame at scale 2 gives a 120-by-40 box.
    EXPECT_EQ(drawn[0].box, CGRectMake(0, 0, 120, 40)) << "in device pixels";
    EXPECT_TRUE(drawn[0].ink.intersects(drawn[0].box));

    // Renders the label with a watch that sets only the glyph mode and a magenta paint colour,
    // then returns the smallest green channel over all pixels: 255 for the white background, near
    // 0 where black or magenta ink falls.
    auto darkest = [&](TextDrawing::Glyphs glyphs) {
        TextDrawing::setWatch(TextDrawing::Watch{{}, glyphs, UIColor(1, 0, 1, 1)});
        auto image = Renderer::renderView(label, 2);
        TextDrawing::setWatch(std::nullopt);
        unsigned darkestGreen = 255;
        for (int y = 0; y < image->height(); ++y) {
            // Green is taken from bits 8 to 15 of each pixel value.
            for (int x = 0; x < image->width(); ++x) darkestGreen = std::min(darkestGreen, (image->pixel(x, y) >> 8) & 0xFFu);
        }
        return darkestGreen;
    };
    EXPECT_LT(darkest(TextDrawing::Glyphs::AsAsked), 40u);
    EXPECT_EQ(darkest(TextDrawing::Glyphs::Hidden), 255u) << "only the white background";
    EXPECT_LT(darkest(TextDrawing::Glyphs::Painted), 40u) << "magenta has no green";
}

}  // namespace
}  // namespace zvtest
