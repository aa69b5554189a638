#pragma once
// The developer paths screen ("Develop" storyboard, reached from the developer
// screen's row 5): a read-only text view, `consoleTextView`, listing where the app
// keeps its files: the home, documents and library folders, the settings domain's
// file, the base lock-screen picture and the encrypted locked-apps file.

#include <memory>
#include <string>

#include "Platform/UIKit/UITextView.h"
#include "Platform/UIKit/UIViewController.h"

class QVDevConfigFilesViewConroller : public UIKit::UIViewController {
public:
    static constexpr const char* kClassName = "QVDevConfigFilesViewConroller";
    static constexpr const char* kConsoleTextViewId = "consoleTextView";

    void awakeFromNib() override;
    // Makes the text view over the whole screen, then printDebugInfo.
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // The six lines, each path filled in, the last one without a line break.
    void printDebugInfo();
    static std::string debugInfo();

    std::shared_ptr<UIKit::UITextView> consoleTextView() const { return consoleTextView_.lock(); }

private:
    std::weak_ptr<UIKit::UITextView> consoleTextView_;
};
