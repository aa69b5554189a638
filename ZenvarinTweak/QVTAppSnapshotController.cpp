/*
 * Draws the placeholder card. fakeSnapshotWithSizeAppBundleId computes the default icon side and
 * hands over to the IconSize variant. That variant opens an image context, fills it, draws the
 * icon into iconRectForSize's square and returns the captured image.
 */
#include "ZenvarinTweak/QVTAppSnapshotController.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Platform/UIKit/CGContext.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIScreen.h"
#include "ZenvarinTweak/QVTHelper.h"

double QVTAppSnapshotController::defaultIconSideForSize(UIKit::CGSize size) {
    // A 390 by 844 card gives 844 * 0.3 = 253.2, passed through float and back, so the side is
    // float's nearest value rather than exactly 253.2.
    return static_cast<double>(static_cast<float>(std::max(size.width, size.height) * kIconSideRatio));
}

UIKit::CGRect QVTAppSnapshotController::iconRectForSize(UIKit::CGSize size, double iconSide) {
    // A 390 by 844 card with side 253.2 places the square at (68.4, 295.4); a side larger than the
    // card gives negative origins.
    return {(size.width - iconSide) / 2, (size.height - iconSide) / 2, iconSide, iconSide};
}

std::shared_ptr<UIKit::UIImage> QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleId(
    UIKit::CGSize size, const std::string& bundleId) {
    return fakeSnapshotWithSizeAppBundleIdIconSize(size, bundleId, defaultIconSideForSize(size));
}

std::shared_ptr<UIKit::UIImage> QVTAppSnapshotController::fakeSnapshotWithSizeAppBundleIdIconSize(
    UIKit::CGSize size, const std::string& bundleId, double iconSide) {
    UIKit::UIGraphicsBeginImageContextWithOptions(size, false, UIKit::UIScreen::mainScreen()->scale());
    UIKit::CGContext* context = UIKit::UIGraphicsGetCurrentContext();
    // The context is still ended on failure so begin and end stay paired; the caller gets null.
    if (!context) {
        ZLOG_ERROR("No image context for the card of {}", bundleId);
        UIKit::UIGraphicsEndImageContext();
        return nullptr;
    }
    context->setFillColor(UIKit::UIColor::colorWithWhite(kBackgroundWhite, 1.0));
    context->fillRect({0, 0, size.width, size.height});
    if (auto icon = QVTHelper::iconOfBundleIdentifier(bundleId)) {
        context->drawImage(iconRectForSize(size, iconSide), *icon);
    }
    auto image = UIKit::UIGraphicsGetImageFromCurrentImageContext();
    UIKit::UIGraphicsEndImageContext();
    return image;
}
