#pragma once
// The neutral card that replaces a locked app's picture in the app switcher and in
// the iPad's gesture snapshots: an image of the asked size (not opaque, at the main
// screen's scale) filled with white 0.95 at full alpha, the app's home-screen icon
// (QVTHelper::iconOfBundleIdentifier) drawn centred in a square of the icon side.
// Without an icon the card is plain.
//
// Main thread only (it draws through the current image context).

#include <memory>
#include <string>

#include "Platform/UIKit/Geometry.h"
#include "Platform/UIKit/UIImage.h"

class QVTAppSnapshotController {
public:
    static constexpr double kBackgroundWhite = 0.95;
    static constexpr double kIconSideRatio = 0.3;

    // The icon side is max(width, height) * 0.3, rounded to single precision.
    static double defaultIconSideForSize(UIKit::CGSize size);
    // The square the icon is drawn into on a card of `size`.
    static UIKit::CGRect iconRectForSize(UIKit::CGSize size, double iconSide);

    static std::shared_ptr<UIKit::UIImage> fakeSnapshotWithSizeAppBundleId(UIKit::CGSize size,
                                                                           const std::string& bundleId);
    static std::shared_ptr<UIKit::UIImage> fakeSnapshotWithSizeAppBundleIdIconSize(UIKit::CGSize size,
                                                                                   const std::string& bundleId,
                                                                                   double iconSide);
};
