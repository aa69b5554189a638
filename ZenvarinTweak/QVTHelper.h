#pragma once
// What the agent asks of the home screen about an app: its name, its icon, and a
// press of the Home button. The home-screen classes (SBApplicationController,
// SBApplicationIcon, SBUIController; Platform/SpringBoard/SpringBoardRuntime.h) are
// looked up by name at run time; a missing class or method gives no result, and
// nothing raised on the way leaves these operations (it is logged).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIImage.h"

class QVTHelper {
public:
    static constexpr const char* kFailGetApplicationMessage = "Fail to get SBApplication instance.";
    // The format of SBApplicationIcon "generateIconImage:" for the home screen's size.
    static constexpr std::int64_t kIconImageFormat = 2;

    // The app's localized name (SpringBoardServices); none when it is not installed.
    static std::optional<std::string> appNameOfBundleIdentifier(const std::string& bundleId);
    // The app's home-screen icon; null when it cannot be had (logged).
    static std::shared_ptr<UIKit::UIImage> iconOfBundleIdentifier(const std::string& bundleId);
    // Presses the Home button through SBUIController "clickedMenuButton". True also
    // when the call raised (logged); false when the class cannot be found.
    static bool returnToSpringBoardFromApp(const std::string& bundleId);
};
