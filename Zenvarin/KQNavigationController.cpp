/*
 * Styles the bar once the view loads: on the iOS 6 look the theme colour tints it; otherwise the
 * theme colour fills it and its items turn white; the bar style is black either way.
 */
#include "Zenvarin/KQNavigationController.h"

#include "Platform/UIKit/UINavigationBar.h"
#include "Zenvarin/QVShellStyle.h"

void KQNavigationController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    const auto bar = navigationBar();
    if (QVShellStyle::isIOS6Look()) {
        bar->setTintColor(QVShellStyle::themeColor());
    } else {
        bar->setBarTintColor(QVShellStyle::themeColor());
        bar->setTintColor(UIKit::UIColor::whiteColor());
    }
    bar->setBarStyle(UIKit::UIBarStyle::Black);
}
