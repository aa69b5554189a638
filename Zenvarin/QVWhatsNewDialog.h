#pragma once
// The what's-new dialog: a styled alert titled with the short version, the news as a
// left-aligned body, the check mark in the theme colour and one "OK" button; it
// stays until closed and a tap outside does not close it.

#include <memory>

#include "Platform/UIKit/UIViewController.h"

class QVWhatsNewDialog {
public:
    // Keys of the default string table.
    static constexpr const char* kTextTitle = "DIALOG_TITLE_WHAT_IS_NEW";
    static constexpr const char* kTextMessage = "DIALOG_MESSAGE_WHAT_IS_NEW";
    static constexpr const char* kTextOK = "OK";

    static void showWhatsNewDialogInViewController(const std::shared_ptr<UIKit::UIViewController>& viewController);
};
