/*
 * Converts a touch's window-space locations into any view's coordinates and resolves the weak
 * references that touches and events keep. convert returns the stored window point unchanged when
 * the view is null or the window is gone. Otherwise it asks the view to convert from the window.
 */
#include "Platform/UIKit/UITouch.h"

#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIWindow.h"

namespace UIKit {

CGPoint UITouch::convert(CGPoint windowPoint, const UIView* view) const {
    if (!view) return windowPoint;
    auto window = window_.lock();
    if (!window) return windowPoint;
    return view->convertPointFromView(windowPoint, window.get());
}

CGPoint UITouch::locationInView(const UIView* view) const { return convert(location_, view); }
CGPoint UITouch::previousLocationInView(const UIView* view) const { return convert(previousLocation_, view); }

std::vector<std::shared_ptr<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
    std::vector<std::shared_ptr<UIGestureRecognizer>> result;
    for (const auto& weak : recognizers_) {
        // Recognizers that no longer exist are skipped rather than returned as null.
        if (auto r = weak.lock()) result.push_back(r);
    }
    return result;
}

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet result;
    for (const auto& t : touches_) {
        // Compares each touch's hit-test view; touches whose view is gone match a null view.
        if (t->view().get() == view) result.push_back(t);
    }
    return result;
}

}  // namespace UIKit
