/*
 * Renders one window, every visible window, or a single view into a cairo-backed image, optionally
 * writing it out as a PNG. renderWindow and renderScreen start from blankScreen, a black image the
 * size of the main screen whose context works in points. They lay out each window and draw its
 * layer tree onto it, and renderScreen adds the status-bar spinner on top. renderView instead
 * makes an image the size of the view's bounds and paints only that view. Every path ends in
 * finish, which must run before the image's pixels are read.
 */
#include "Platform/UIKit/Renderer.h"

#include <cmath>

#include <cairo.h>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

namespace {

// The caller gets the cairo context through crOut and must pass it to finish; on a null return
// crOut is left untouched. For example, bounds of 320x568 at scale 2 give a 640x1136 pixel image.
std::shared_ptr<CoreGraphics::Image> blankScreen(cairo_t** crOut) {
    auto screen = UIScreen::mainScreen();
    const CGRect b = screen->bounds();
    const double scale = screen->scale();
    auto image = CoreGraphics::Image::create(static_cast<int>(std::lround(b.width() * scale)),
                                             static_cast<int>(std::lround(b.height() * scale)), scale);
    if (!image) return nullptr;
    cairo_t* cr = cairo_create(image->surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The scale is applied after the black fill, so later drawing is in points: a point at (10,
    // 10) lands on pixel (20, 20) at scale 2.
    cairo_scale(cr, scale, scale);
    *crOut = cr;
    return image;
}

// The status bar's network-activity indicator: a small spinner at its left end,
// drawn over the windows while the application shows it.
constexpr CGFloat kActivityIndicatorCenterX = 14;
constexpr CGFloat kActivityIndicatorRadius = 7;

void drawNetworkActivityIndicator(CGContext& context) {
    const auto& app = UIApplication::sharedApplication();
    // Nothing is drawn while the status bar is hidden, even if the indicator is switched on.
    if (!app.isNetworkActivityIndicatorVisible() || app.isStatusBarHidden()) return;
    // The spinner is centred vertically in the status bar, near its left edge.
    ProgressHUD::drawActivitySpinner(context, {kActivityIndicatorCenterX, UIApplication::kStatusBarHeight / 2},
                                     kActivityIndicatorRadius, UIColor::grayColor());
}

void finish(const std::shared_ptr<CoreGraphics::Image>& image, cairo_t* cr) {
    // The context is destroyed before the surface is flushed, so all pending drawing reaches the
    // pixels before the image is handed out.
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
}

}  // namespace

std::shared_ptr<CoreGraphics::Image> Renderer::renderWindow(const std::shared_ptr<UIWindow>& window) {
    if (!window) return nullptr;
    cairo_t* cr = nullptr;
    auto image = blankScreen(&cr);
    if (!image) {
        ZLOG_ERROR("Fail to make an image of the screen");
        return nullptr;
    }
    window->layoutIfNeeded();
    CGContext context(cr);
    window->layer()->drawTree(context, true);
    finish(image, cr);
    return image;
}

std::shared_ptr<CoreGraphics::Image> Renderer::renderScreen() {
    cairo_t* cr = nullptr;
    auto image = blankScreen(&cr);
    if (!image) {
        ZLOG_ERROR("Fail to make an image of the screen");
        return nullptr;
    }
    CGContext context(cr);
    // Windows are drawn in the order listed, so a later window paints over earlier ones.
    for (const auto& window : UIApplication::sharedApplication().visibleWindows()) {
        window->layoutIfNeeded();
        window->layer()->drawTree(context);
    }
    drawNetworkActivityIndicator(context);
    finish(image, cr);
    return image;
}

std::shared_ptr<CoreGraphics::Image> Renderer::renderView(const std::shared_ptr<UIView>& view, double scale) {
    if (!view) return nullptr;
    // A zero or negative scale falls back to the main screen's scale.
    if (scale <= 0) scale = UIScreen::mainScreen()->scale();
    view->layoutIfNeeded();
    const CGRect b = view->bounds();
    // Each side is at least one pixel, so an empty view still yields an image; for example, a
    // width of 0.2 at scale 2 rounds to 0 and becomes 1.
    const int w = std::max(1, static_cast<int>(std::lround(b.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(b.height() * scale)));
    auto image = CoreGraphics::Image::create(w, h, scale);
    if (!image) {
        ZLOG_ERROR("Fail to make an image of {}x{} for a view", w, h);
        return nullptr;
    }
    cairo_t* cr = cairo_create(image->surface());
    cairo_scale(cr, scale, scale);
    // Shifting by the bounds' origin maps that origin to the image's top-left corner; bounds
    // starting at y 100 draw the content from 100 downward.
    cairo_translate(cr, -b.minX(), -b.minY());
    CGContext context(cr);
    // Only the view's own layer is painted, with no black fill, so the image stays transparent
    // around the view.
    view->layer()->paint(context);
    finish(image, cr);
    return image;
}

bool Renderer::writeWindowPNG(const std::shared_ptr<UIWindow>& window, const std::string& path) {
    auto image = renderWindow(window);
    // False when either rendering or writing fails.
    return image && image->writePNG(path);
}

bool Renderer::writeScreenPNG(const std::string& path) {
    auto image = renderScreen();
    return image && image->writePNG(path);
}

}  // namespace UIKit
