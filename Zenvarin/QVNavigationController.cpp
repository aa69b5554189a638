/*
 * Sets the navigation bar's tint to the theme colour on the iOS 6 look, and passes a move to a
 * parent on to the top screen when there is one.
 */
#include "Zenvarin/QVNavigationController.h"

#include "Platform/UIKit/UINavigationBar.h"

void QVNavigationController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    if (QVShellStyle::isIOS6Look()) navigationBar()->setTintColor(QVShellStyle::themeColor());
}

void QVNavigationController::didMoveToParentViewController(const std::shared_ptr<UIKit::UIViewController>& parent) {
    if (auto top = topViewController()) top->didMoveToParentViewController(parent);
}
