#pragma once
// The main screen: its bounds and scale come from the device's facts
// (Foundation::Device::current()), read on every call.

#include <memory>

#include "Platform/UIKit/Geometry.h"

namespace UIKit {

class UIScreen {
public:
    static std::shared_ptr<UIScreen> mainScreen();

    // (0, 0, screen width, screen height) in points.
    CGRect bounds() const;
    // The bounds less the status bar at the top.
    CGRect applicationFrame() const;
    double scale() const;
};

}  // namespace UIKit
