// Rendering windows and views to images with cairo, and one example screen written
// as a PNG into the build's test-tmp folder for a person to look at.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "UIKit/UIKitTestFixture.h"

namespace zvtest {
namespace {

using namespace UIKit;

class RenderTest : public UIKitTest {};

// Opaque ARGB pixel values.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

// Returns the new view so that callers can hide it, fade it, or change its layer.
std::shared_ptr<UIView> box(const std::shared_ptr<UIView>& parent, CGRect frame, UIColor color) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(color);
    parent->addSubview(v);
    return v;
}

// The default device renders at 375 by 667 points at scale 2, which gives 750 by 1334 pixels.
// Every pixel below is half its point position.
TEST_F(RenderTest, WindowRendersAtScreenSizeTimesScaleWithItsColours) {
    auto controller = std::make_shared<UIViewController>();
    auto window = showWindow(controller);
    auto root = controller->view();
    root->setBackgroundColor(UIColor::redColor());
    box(root, CGRectMake(100, 100, 50, 50), UIColor::blueColor());
    box(root, CGRectMake(200, 200, 50, 50), UIColor::greenColor())->setHidden(true);
    box(root, CGRectMake(0, 300, 100, 100), UIColor::whiteColor())->setAlpha(0.5);
    auto round = box(root, CGRectMake(300, 100, 50, 50), UIColor(1, 1, 0, 1));
    round->layer()->setCornerRadius(25);
    auto framed = box(root, CGRectMake(200, 400, 100, 100), UIColor::blueColor());
    framed->layer()->setBorderWidth(10);
    framed->layer()->setBorderColor(UIColor(1, 1, 0, 1));

    auto image = Renderer::renderWindow(window);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 750);
    EXPECT_EQ(image->height(), 1334);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixel(20, 20), kRed);
    EXPECT_EQ(image->pixel(250, 250), kBlue);   // (125, 125) points
    // (225, 225) points is inside the hidden green box, yet the red background shows.
    EXPECT_EQ(image->pixel(450, 450), kRed);    // the hidden box is not drawn
    // (50, 350) points is in the half-alpha white box. Red stays full and green comes out near
    // 128.
    const std::uint32_t half = image->pixel(100, 700);
    EXPECT_EQ(half >> 16 & 0xFF, 0xFF);
    EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 128, 2);  // white at half over red
    // (301, 101) points is just inside the round box's frame but outside its 25-point circle.
    EXPECT_EQ(image->pixel(602, 202), kRed);    // outside the rounded corner
    EXPECT_EQ(image->pixel(650, 250), kYellow);
    // (202, 450) points is 2 points inside the framed box. The 10-point border is drawn within its
    // bounds there, while the centre at (250, 450) stays blue.
    EXPECT_EQ(image->pixel(404, 900), kYellow);  // the border, inside the bounds
    EXPECT_EQ(image->pixel(500, 900), kBlue);

    // Another device: the image follows the screen.
    auto facts = Foundation::Device::current();
    facts.screenWidth = 320;
    facts.screenHeight = 480;
    facts.screenScale = 1;
    Foundation::Device::setCurrent(facts);
    image = Renderer::renderWindow(window);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 320);
    EXPECT_EQ(image->height(), 480);
}

TEST_F(RenderTest, EnlargedPictureKeepsItsColourUpToItsEdges) {
    // A 4x4 picture stretched over the whole screen: its edge pixels must not fade
    // into the window's background.
    auto controller = std::make_shared<UIViewController>();
    auto window = showWindow(controller);
    controller->view()->setBackgroundColor(UIColor::whiteColor());
    // A 4 by 4 image filled with opaque blue, given in RGBA order.
    auto picture = UIImage::imageWithCGImage(CoreGraphics::Image::filled(4, 4, {0, 0, 1, 1}), 1.0);
    auto view = std::make_shared<UIImageView>(picture);
    view->setFrame(controller->view()->bounds());
    controller->view()->addSubview(view);

    auto image = Renderer::renderWindow(window);
    ASSERT_NE(image, nullptr);
    // The probes are the corners, an edge midpoint on each axis, and the centre. Smoothing while
    // stretching would mix the white background into the edges.
    for (auto [x, y] : {std::pair{0, 0}, {image->width() / 2, 0}, {0, image->height() / 2},
                        {image->width() - 1, image->height() - 1}, {image->width() / 2, image->height() / 2}})
        EXPECT_EQ(image->pixel(x, y), kBlue) << "at " << x << "," << y;
}

TEST_F(RenderTest, ScreenStacksVisibleWindowsAndViewsRenderAlone) {
    auto lower = std::make_shared<UIWindow>();
    lower->setBackgroundColor(UIColor::redColor());
    lower->makeKeyAndVisible();
    auto upper = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
    // The alert level puts the small upper window above the full-screen lower one. Only its 100 by
    // 100 corner covers the red.
    upper->setWindowLevel(UIWindowLevelAlert);
    upper->setBackgroundColor(UIColor::blueColor());
    upper->makeKeyAndVisible();
    auto screen = Renderer::renderScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->pixel(10, 10), kBlue);
    EXPECT_EQ(screen->pixel(400, 400), kRed);
    upper->setHidden(true);
    // A hidden window is left out of the composed screen.
    EXPECT_EQ(Renderer::renderScreen()->pixel(10, 10), kRed);

    auto view = std::make_shared<UIView>(CGRectMake(40, 40, 30, 20));
    view->setBackgroundColor(UIColor::blueColor());
    // A view without a window renders alone at its bounds size. Its frame origin of (40, 40) is
    // ignored, so pixel (0, 0) is the view's own colour.
    auto alone = Renderer::renderView(view, 1);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->width(), 30);
    EXPECT_EQ(alone->height(), 20);
    EXPECT_EQ(alone->pixel(0, 0), kBlue);
}

// ---- the example: a passcode screen built from the stand-in's parts ----

const UIColor kSlate{77 / 255.0, 89 / 255.0, 125 / 255.0, 1};

// A key of a dial pad: a ring drawn by the view, the digit and letters in text layers.
class ExampleKey : public UIView {
public:
    // r is half the key's width. For the 80-wide keys below, r = 40: the digit gets font size 40
    // in a frame 8 down and 48 high, and the letters get 10.4 at 51.2 down.
    ExampleKey(CGRect frame, const std::string& digit, const std::string& letters) : UIView(frame) {
        // A clear background leaves only the ring and the two text layers visible.
        setBackgroundColor(UIColor::clearColor());
        const CGFloat r = frame.size.width / 2;
        auto title = CATextLayer::layer();
        title->setString(digit);
        title->setFontName("HelveticaNeue-Thin");
        title->setFontSize(r);
        title->setForegroundColor(kSlate);
        title->setAlignmentMode(kCAAlignmentCenter);
        title->setFrame(CGRectMake(0, 0.2 * r, 2 * r, r * 1.2));
        layer()->addSublayer(title);
        auto sub = CATextLayer::layer();
        sub->setString(letters);
        sub->setFontName("HelveticaNeue-Light");
        sub->setFontSize(0.26 * r);
        sub->setForegroundColor(kSlate);
        sub->setAlignmentMode(kCAAlignmentCenter);
        sub->setFrame(CGRectMake(0, 1.28 * r, 2 * r, 0.4 * r));
        layer()->addSublayer(sub);
    }
    void drawRect(const CGRect& rect) override {
        auto* ctx = UIGraphicsGetCurrentContext();
        ctx->setStrokeColor(kSlate);
        // With a 1.5-wide stroke, the 1.5 inset below keeps the whole ring inside the view.
        ctx->setLineWidth(1.5);
        ctx->strokeEllipseInRect(rect.insetBy(1.5, 1.5));
    }
};

TEST_F(RenderTest, ExamplePasscodeScreenIsWrittenAsAPNG) {
    auto screen = std::make_shared<UIViewController>();
    screen->setTitle("Enter Passcode");
    auto nav = UINavigationController::withRootViewController(screen);
    auto bar = nav->navigationBar();
    bar->setBarTintColor(kSlate);
    bar->setTintColor(UIColor::whiteColor());
    bar->setBarStyle(UIBarStyle::Black);
    auto window = showWindow(nav);
    auto view = screen->view();
    view->setBackgroundColor(UIColor::whiteColor());

    auto prompt = std::make_shared<UILabel>(CGRectMake(0, 30, 375, 30));
    prompt->setText("Enter your passcode");
    prompt->setTextAlignment(NSTextAlignment::Center);
    prompt->setTextColor(kSlate);
    view->addSubview(prompt);

    // Four entry dots, two of them filled.
    auto dots = std::make_shared<UIView>(CGRectMake(0, 75, 375, 16));
    view->addSubview(dots);
    for (int i = 0; i < 4; ++i) {
        auto dot = CAShapeLayer::layer();
        dot->setPath(UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, 16, 16), 8));
        // Only the first two dots are filled. A nullopt fill leaves just the outline.
        dot->setFillColor(i < 2 ? std::optional<UIColor>(kSlate) : std::nullopt);
        dot->setStrokeColor(kSlate);
        dot->setLineWidth(1.5);
        // x = 125.5 + 36i gives 125.5, 161.5, 197.5 and 233.5. With the 16-wide path, the row
        // spans 125.5 to 249.5 and is centred on 187.5, half of 375.
        dot->setPosition({187.5 - 16 * 2 - 20 * 1.5 + i * 36 + 0.0, 0});
        // Zero bounds put the layer's origin at its position, so each circle is drawn down and to
        // the right of that point.
        dot->setBounds({});
        dots->layer()->addSublayer(dot);
    }

    const char* letters[] = {"", "A B C", "D E F", "G H I", "J K L", "M N O", "P Q R S", "T U V", "W X Y Z", ""};
    for (int slot = 0; slot < 10; ++slot) {
        // Slots 0 to 8 fill three rows of three. Slot 9 holds the digit 0 alone in the middle
        // column of a fourth row.
        const int row = slot / 3, column = slot == 9 ? 1 : slot % 3;
        const std::string digit = slot == 9 ? "0" : std::to_string(slot + 1);
        // Columns start at x = 47.5, 147.5 and 247.5, so the 80-wide middle key is centred on
        // 187.5. Rows are 95 apart from y = 120.
        view->addSubview(std::make_shared<ExampleKey>(CGRectMake(47.5 + column * 100, 120 + row * 95, 80, 80), digit,
                                                      letters[slot]));
    }
    auto cancel = UIButton::buttonWithType(UIButtonType::System);
    cancel->setTitle("Cancel", UIControlStateNormal);
    cancel->setTitleColor(kSlate, UIControlStateNormal);
    cancel->setFrame(CGRectMake(255, 500, 100, 44));
    view->addSubview(cancel);

    const std::string folder = ZV_TEST_TMP "/UIKit";
    // The folder is created if missing, since writing the PNG needs it to exist.
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/example-passcode-screen.png";
    ASSERT_TRUE(Renderer::writeWindowPNG(window, path));
    // The PNG is read back from disk so that the checks cover what was actually written.
    auto image = CoreGraphics::Image::fromPNGFile(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 750);
    // Pixel (20, 60) is (10, 30) points, where the bar's colour reaches up behind the status bar.
    EXPECT_EQ(image->pixel(20, 60), UIColor(kSlate).argb());  // the bar, up under the status bar
    EXPECT_NE(Automation::findViewWithText("5"), nullptr);
    // Prints the file's path and the window's view tree for a person looking at the output.
    std::cout << "Example screen: " << path << "\n" << Automation::dump(window);
}

}  // namespace
}  // namespace zvtest
