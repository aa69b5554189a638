#pragma once
// "Draw a pattern through these dots" for the automation interface: tests and the
// device driver find the pattern pad on screen and drag a finger through the centres
// of the given dots, through UIKit::Automation's touches at screen points, so that
// the pad's real recognizers and move handling see the drag.
//
// The drag: the finger comes down 11 points from the first dot's centre (towards the
// middle of the pad, upwards for the centre dot), moves onto that centre (so the pan
// begins there), then through each further dot's centre in kStepsBetweenDots even
// moves, and lifts at the last centre. A single dot is a drag that ends on it.
//
//   NWPatternAutomation::drawPattern("03678");          // the pad on screen
//   NWPatternAutomation::drawPattern(*pad, "246");

#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Automation.h"
#include "Platform/UIKit/Geometry.h"

namespace UIKit {
class UIWindow;
}

class NWPatternpadView;

class NWPatternAutomation {
public:
    static constexpr int kStepsBetweenDots = UIKit::Automation::kPatternStepsBetween;
    // Distance of the touch-down from the first dot's centre: past the pan's 10-point
    // threshold, so the drag begins on the dot.
    static constexpr double kLeadInDistance = UIKit::Automation::kPatternLeadIn;

    // The topmost visible pattern pad of the window (the key window, else the
    // frontmost visible one, when null), or null.
    static std::shared_ptr<NWPatternpadView> findPatternpad(const std::shared_ptr<UIKit::UIWindow>& window = nullptr);

    // Drags through the dots named by `dots` (digits 0 to 8, in order). False, with a
    // log line, when `dots` is empty or names anything else, when the pad is not on
    // screen or not set up, or when the touch did not reach the pad.
    static bool drawPattern(NWPatternpadView& pad, const std::string& dots);
    // The same on the pad findPatternpad finds.
    static bool drawPattern(const std::string& dots, const std::shared_ptr<UIKit::UIWindow>& window = nullptr);

    // The screen points of that drag (empty when `dots` or the pad do not allow one).
    static std::vector<UIKit::CGPoint> dragPointsForPattern(const NWPatternpadView& pad, const std::string& dots);
    // The screen point of a point in the pad's coordinates.
    static UIKit::CGPoint screenPointOfPadPoint(const NWPatternpadView& pad, UIKit::CGPoint point);
};
