#pragma once
// What a navigation bar shows for one view controller: its title (or title view),
// the left and right bar button items, and the back button's look.

#include <memory>
#include <string>

namespace UIKit {

class UIBarButtonItem;
class UINavigationBar;
class UIView;

class UINavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // The item the next screen's back button uses (its title); null: this title.
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // Counts changes, so that a bar knows when to rebuild.
    unsigned long version() const { return version_; }
    // The bar showing this item asks to hear of changes.
    void setBar(std::weak_ptr<UINavigationBar> bar) { bar_ = std::move(bar); }

private:
    void changed();
    std::string title_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_, right_, back_;
    bool hidesBackButton_ = false;
    unsigned long version_ = 0;
    std::weak_ptr<UINavigationBar> bar_;
};

}  // namespace UIKit
