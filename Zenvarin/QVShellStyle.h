#pragma once
// The app shell's shared look: the grey of unselected titles, the iOS 6 look test and
// the status-bar style the shell's screens prefer.

#include "Platform/Foundation/Device.h"
#include "Platform/UIKit/UIColor.h"
#include "ProductCommon/NWUtil.h"

enum class QVStatusBarStyle { Default = 0, LightContent = 1 };

namespace QVShellStyle {

// Unselected tab and side-bar titles.
inline UIKit::UIColor titleGrey() { return UIKit::UIColor::colorWithWhite(146.0 / 255); }
inline UIKit::UIColor themeColor() { return UIKit::UIColor(NWUtil::themeColor()); }
// The iOS 6 look: Foundation version 993.0 or lower.
inline bool isIOS6Look() {
    return Foundation::Device::current().foundationVersion <= Foundation::Device::kFoundationVersionIOS6;
}

}  // namespace QVShellStyle
