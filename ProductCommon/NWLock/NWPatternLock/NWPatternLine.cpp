/*
 * Builds a pattern segment from its two end points, unchanged.
 */
#include "ProductCommon/NWLock/NWPatternLock/NWPatternLine.h"

NWPatternLine NWPatternLine::lineFromPointToPoint(UIKit::CGPoint fromPoint, UIKit::CGPoint toPoint) {
    return NWPatternLine(fromPoint, toPoint);
}
