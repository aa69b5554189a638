#pragma once
// A graphics context: what a view's own drawing (drawRect) and a layer's content draw
// into. It wraps a cairo context and keeps a fill and a stroke colour, as the
// platform's contexts do. The renderer makes one current while a view draws itself;
// UIGraphicsBeginImageContextWithOptions makes one that draws into a new image.

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/TextDrawing.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIFont.h"

typedef struct _cairo cairo_t;

namespace CoreGraphics {
class Image;
}

namespace UIKit {

class UIImage;

class CGContext {
public:
    explicit CGContext(cairo_t* cr);  // does not take ownership
    cairo_t* cairo() const { return cr_; }

    void saveGState();
    void restoreGState();

    void setFillColor(const UIColor& color);
    void setStrokeColor(const UIColor& color);
    void setLineWidth(CGFloat width);
    void setLineCap(CGLineCap cap);
    void setAlpha(CGFloat alpha);  // multiplies every later drawing
    const UIColor& fillColor() const { return state_.back().fill; }
    const UIColor& strokeColor() const { return state_.back().stroke; }

    void translate(CGFloat dx, CGFloat dy);
    void scale(CGFloat sx, CGFloat sy);
    void rotate(CGFloat angle);
    void concat(const CGAffineTransform& t);

    // The current path.
    void beginPath();
    void moveToPoint(CGPoint p);
    void addLineToPoint(CGPoint p);
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void addRect(const CGRect& rect);
    void addEllipseInRect(const CGRect& rect);
    void addPath(const UIBezierPath& path);
    void closePath();
    // Draw and clear the current path.
    void strokePath();
    void fillPath();

    void fillRect(const CGRect& rect);
    void strokeRect(const CGRect& rect);
    void clearRect(const CGRect& rect);
    void fillEllipseInRect(const CGRect& rect);
    void strokeEllipseInRect(const CGRect& rect);
    // With the path's own line width and cap.
    void fillPath(const UIBezierPath& path);
    void strokePath(const UIBezierPath& path);
    void clipToRect(const CGRect& rect);

    // Scaled into `rect`.
    void drawImage(const CGRect& rect, const UIImage& image, CGFloat alpha = 1.0);
    void drawImage(const CGRect& rect, const CoreGraphics::Image& image, CGFloat alpha = 1.0);
    void drawText(const std::string& text, const CGRect& rect, const UIFont& font, const UIColor& color,
                  NSTextAlignment alignment = NSTextAlignment::Left, int numberOfLines = 1,
                  TextDrawing::VerticalPlacement placement = TextDrawing::VerticalPlacement::Top);

private:
    struct State {
        UIColor fill = UIColor::blackColor();
        UIColor stroke = UIColor::blackColor();
    };
    void useColor(const UIColor& color);
    cairo_t* cr_;
    std::vector<State> state_{State{}};
    CGFloat alpha_ = 1.0;
};

// The context that drawing goes to now (the innermost pushed), or null.
CGContext* UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(CGContext* context);
void UIGraphicsPopContext();

// Starts drawing into a new transparent image of `size` points at `scale` (0: the
// main screen's scale); `opaque` fills it white first.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale);
void UIGraphicsBeginImageContext(CGSize size);
// The image drawn so far in the innermost image context, or null.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();

}  // namespace UIKit
