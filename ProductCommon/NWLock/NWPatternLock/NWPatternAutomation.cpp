#include "ProductCommon/NWLock/NWPatternLock/NWPatternAutomation.h"

#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/UIWindow.h"
#include "ProductCommon/NWLock/NWPatternLock/NWPatternpadView.h"

namespace {
constexpr char kFirstDot = '0';
constexpr char kLastDot = '8';
}  // namespace

std::shared_ptr<NWPatternpadView> NWPatternAutomation::findPatternpad(const std::shared_ptr<UIKit::UIWindow>& window) {
    for (const auto& view : UIKit::Automation::visibleViews(window)) {
        if (auto pad = std::dynamic_pointer_cast<NWPatternpadView>(view)) return pad;
    }
    return nullptr;
}

UIKit::CGPoint NWPatternAutomation::screenPointOfPadPoint(const NWPatternpadView& pad, UIKit::CGPoint point) {
    const UIKit::CGPoint inWindow = pad.convertPointToView(point, nullptr);
    if (auto w = pad.window()) return w->convertPointToScreen(inWindow);
    return inWindow;
}

std::vector<UIKit::CGPoint> NWPatternAutomation::dragPointsForPattern(const NWPatternpadView& pad,
                                                                      const std::string& dots) {
    std::vector<UIKit::CGPoint> points;
    const auto& cells = pad.cells();
    if (dots.empty() || cells.size() != NWPatternpadView::kCellCount) return points;
    std::vector<UIKit::CGPoint> centres;
    for (char c : dots) {
        if (c < kFirstDot || c > kLastDot) return points;
        centres.push_back(cells[static_cast<std::size_t>(c - kFirstDot)]->center());
    }

    // The touch-down, short of the first dot towards the middle of the pad.
    const UIKit::CGPoint first = centres.front();
    const UIKit::CGPoint middle = cells[NWPatternpadView::kCellCount / 2]->center();
    double dx = middle.x - first.x, dy = middle.y - first.y;
    const double length = std::hypot(dx, dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0;
        dy = -1;
    }
    points.push_back({first.x + dx * kLeadInDistance, first.y + dy * kLeadInDistance});
    points.push_back(first);
    for (std::size_t i = 1; i < centres.size(); ++i) {
        const UIKit::CGPoint from = centres[i - 1], to = centres[i];
        for (int step = 1; step <= kStepsBetweenDots; ++step) {
            const double t = static_cast<double>(step) / kStepsBetweenDots;
            points.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    }
    for (auto& p : points) p = screenPointOfPadPoint(pad, p);
    return points;
}

bool NWPatternAutomation::drawPattern(NWPatternpadView& pad, const std::string& dots) {
    if (!UIKit::Automation::isVisible(pad)) {
        ZLOG_WARN("Pattern '{}' not drawn: the pattern pad is not on screen", dots);
        return false;
    }
    if (auto w = pad.window()) w->layoutIfNeeded();
    const std::vector<UIKit::CGPoint> points = dragPointsForPattern(pad, dots);
    if (points.empty()) {
        ZLOG_WARN("Pattern '{}' not drawn: it must name dots 0 to 8 on a pad that is set up", dots);
        return false;
    }
    const int finger = UIKit::Automation::touchDown(points.front());
    auto reached = UIKit::Automation::viewForTouch(finger);
    bool delivered = reached && reached->isDescendantOfView(&pad);
    if (!delivered) ZLOG_WARN("Pattern '{}': the touch went elsewhere than the pattern pad", dots);
    for (std::size_t i = 1; i < points.size(); ++i) delivered = UIKit::Automation::touchMove(points[i], finger) && delivered;
    return UIKit::Automation::touchUp(points.back(), finger) && delivered;
}

bool NWPatternAutomation::drawPattern(const std::string& dots, const std::shared_ptr<UIKit::UIWindow>& window) {
    auto pad = findPatternpad(window);
    if (!pad) {
        ZLOG_WARN("Pattern '{}' not drawn: no pattern pad on screen", dots);
        return false;
    }
    return drawPattern(*pad, dots);
}
