/*
 * Builds the two entry-dot themes. Each factory call returns a new object, and each subclass
 * constructor gives the ring and the fill the same colour.
 */
#include "ProductCommon/NWLock/NWPasscodeLock/NWDigitalPanelTheme.h"

#include "ProductCommon/NWLock/NWPasscodeLock/NWLockScreenTheme.h"

std::shared_ptr<NWDigitalPanelTheme> NWDigitalPanelTheme::lightTheme() {
    return std::make_shared<NWDigitalPanelLightTheme>();
}

std::shared_ptr<NWDigitalPanelTheme> NWDigitalPanelTheme::darkTheme() {
    return std::make_shared<NWDigitalPanelDarkTheme>();
}

NWDigitalPanelLightTheme::NWDigitalPanelLightTheme() {
    dotBorderColor_ = UIKit::UIColor::colorWithWhite(1.0, 1.0);
    dotFillColor_ = UIKit::UIColor::colorWithWhite(1.0, 1.0);
}

// The slate blue comes from the lock-screen theme, so both dot colours follow that one constant.
NWDigitalPanelDarkTheme::NWDigitalPanelDarkTheme() {
    dotBorderColor_ = NWLockScreenTheme::kSlateBlue;
    dotFillColor_ = NWLockScreenTheme::kSlateBlue;
}
