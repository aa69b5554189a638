#pragma once
// The developer language screen ("Develop" storyboard, reached from the developer
// screen's row 6): five rows, automatic, English, Simplified Chinese, Traditional
// Chinese and Japanese, the stored "PreferLanguage" with a check mark. Choosing
// another row stores its language and sets "AppleLanguages" in the app's standard
// user defaults (removed for automatic), which the app's interface follows from its
// next start.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/UIKit/UITableViewController.h"

class QVDevLangsViewController : public UIKit::UITableViewController {
public:
    static constexpr const char* kClassName = "QVDevLangsViewController";
    static constexpr const char* kAppleLanguagesKey = "AppleLanguages";
    static constexpr const char* kLanguageAuto = "auto";

    // The row of a stored language, read without regard to case: "auto" 0, "en" 1,
    // "zh-Hans" 2, "zh-Hant" 3, "ja" 4; 0 for anything else.
    static std::int64_t indexByLanguage(const std::string& language);
    // The language of a row; "auto" for any index outside 1 to 4.
    static std::string languageByIndex(std::int64_t index);

    std::int64_t selectedIndex() const { return selectedIndex_; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<UIKit::UITableViewCell> tableViewCellForRowAtIndexPath(
        UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UIKit::UITableView& tableView, const UIKit::NSIndexPath& indexPath) override;

private:
    std::int64_t selectedIndex_ = 0;
};
