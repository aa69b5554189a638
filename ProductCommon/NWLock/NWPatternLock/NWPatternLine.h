#pragma once
// One straight segment of a drawn pattern, from one point to another in the pad's
// coordinates. A value type.

#include "Platform/UIKit/Geometry.h"

class NWPatternLine {
public:
    NWPatternLine() = default;
    NWPatternLine(UIKit::CGPoint fromPoint, UIKit::CGPoint toPoint) : fromPoint_(fromPoint), toPoint_(toPoint) {}
    static NWPatternLine lineFromPointToPoint(UIKit::CGPoint fromPoint, UIKit::CGPoint toPoint);

    UIKit::CGPoint fromPoint() const { return fromPoint_; }
    void setFromPoint(UIKit::CGPoint p) { fromPoint_ = p; }
    UIKit::CGPoint toPoint() const { return toPoint_; }
    void setToPoint(UIKit::CGPoint p) { toPoint_ = p; }

    bool operator==(const NWPatternLine&) const = default;

private:
    UIKit::CGPoint fromPoint_;
    UIKit::CGPoint toPoint_;
};
