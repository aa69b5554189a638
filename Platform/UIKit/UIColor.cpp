/*
 * Turns colour components into 0..255 bytes for packing and text.
 */
#include "Platform/UIKit/UIColor.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

namespace {
// Clamps to 0..1, scales and rounds halfway away from zero: 0.5 gives 128, 1.2 gives 255.
unsigned component(double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
}  // namespace

unsigned UIColor::argb() const {
    return (component(a_) << 24) | (component(r_) << 16) | (component(g_) << 8) | component(b_);
}

// Alpha stays a 0..1 number here, unlike the three byte channels.
std::string UIColor::description() const {
    return "rgba(" + std::to_string(component(r_)) + "," + std::to_string(component(g_)) + "," +
           std::to_string(component(b_)) + "," + formatNumber(a_) + ")";
}

}  // namespace UIKit
