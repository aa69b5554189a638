/*
 * Turns a string of dot digits into a touch drag on a pattern pad. drawPattern checks that the pad
 * is visible and forces any pending window layout, so the dot centres are current. It then gets
 * screen points from dragPointsForPattern and hands them to UIKit::Automation::dragOnView. The
 * window overload first finds the pad among the window's visible views. Each failure path logs a
 * warning and returns false.
 */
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
        // The first view in visibleViews order that is an NWPatternpadView is returned.
        if (auto pad = std::dynamic_pointer_cast<NWPatternpadView>(view)) return pad;
    }
    return nullptr;
}

UIKit::CGPoint NWPatternAutomation::screenPointOfPadPoint(const NWPatternpadView& pad, UIKit::CGPoint point) {
    // A null target converts to window coordinates; without a window, that window point is
    // returned unconverted.
    const UIKit::CGPoint inWindow = pad.convertPointToView(point, nullptr);
    if (auto w = pad.window()) return w->convertPointToScreen(inWindow);
    return inWindow;
}

std::vector<UIKit::CGPoint> NWPatternAutomation::dragPointsForPattern(const NWPatternpadView& pad,
                                                                      const std::string& dots) {
    const auto& cells = pad.cells();
    // An empty string, or a pad whose cell count is not kCellCount, gives no drag.
    if (dots.empty() || cells.size() != NWPatternpadView::kCellCount) return {};
    std::vector<UIKit::CGPoint> centres;
    for (char c : dots) {
        // Any character outside '0'..'8' rejects the whole pattern instead of being skipped; '7',
        // for example, selects cells[7].
        if (c < kFirstDot || c > kLastDot) return {};
        centres.push_back(cells[static_cast<std::size_t>(c - kFirstDot)]->center());
    }

    // The middle cell, index kCellCount / 2 (4 with nine cells), gives the direction the lead-in
    // touch comes from.
    const UIKit::CGPoint middle = cells[NWPatternpadView::kCellCount / 2]->center();
    std::vector<UIKit::CGPoint> points =
        UIKit::Automation::leadInDragPoints(centres, middle, kLeadInDistance, kStepsBetweenDots);
    for (auto& p : points) p = screenPointOfPadPoint(pad, p);
    return points;
}

bool NWPatternAutomation::drawPattern(NWPatternpadView& pad, const std::string& dots) {
    if (!UIKit::Automation::isVisible(pad)) {
        ZLOG_WARN("Pattern '{}' not drawn: the pattern pad is not on screen", dots);
        return false;
    }
    // Layout runs first so the cell centres read by dragPointsForPattern match the current frames.
    if (auto w = pad.window()) w->layoutIfNeeded();
    const std::vector<UIKit::CGPoint> points = dragPointsForPattern(pad, dots);
    if (points.empty()) {
        ZLOG_WARN("Pattern '{}' not drawn: it must name dots 0 to 8 on a pad that is set up", dots);
        return false;
    }
    return UIKit::Automation::dragOnView(points, pad);
}

bool NWPatternAutomation::drawPattern(const std::string& dots, const std::shared_ptr<UIKit::UIWindow>& window) {
    auto pad = findPatternpad(window);
    if (!pad) {
        ZLOG_WARN("Pattern '{}' not drawn: no pattern pad on screen", dots);
        return false;
    }
    return drawPattern(*pad, dots);
}
