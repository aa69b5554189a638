#pragma once
// Draws windows and views to images with cairo: backgrounds, corner radii, borders,
// opacity, clipping to bounds and layer masks, layers (shapes, text, pictures),
// images, labels, button titles and the views' own drawing. Explicit animations are
// not drawn (their end state is what the model holds). Each call lays the window
// out first.

#include <memory>
#include <string>

#include "Platform/CoreGraphics/Image.h"

namespace UIKit {

class UIView;
class UIWindow;

class Renderer {
public:
    // The screen (main screen's size x scale, at that scale) with only this window,
    // over black; a hidden window is drawn as if it were visible. Null on failure.
    static std::shared_ptr<CoreGraphics::Image> renderWindow(const std::shared_ptr<UIWindow>& window);
    // Every visible window, back to front, over black; while the application shows
    // the network-activity indicator (and the status bar), a small spinner at the
    // status bar's left end on top.
    static std::shared_ptr<CoreGraphics::Image> renderScreen();
    // The view alone at its bounds' size (transparent around it), at `scale` (0: the
    // main screen's).
    static std::shared_ptr<CoreGraphics::Image> renderView(const std::shared_ptr<UIView>& view, double scale = 0);

    static bool writeWindowPNG(const std::shared_ptr<UIWindow>& window, const std::string& path);
    static bool writeScreenPNG(const std::string& path);
};

}  // namespace UIKit
