#pragma once
// An action sheet: a title and a column of buttons offering a choice about something
// on screen. Shown, it sits in a window of its own at the alert level over a dimmed
// screen (the window below keeps being the key window), so that its buttons are found
// and tapped like any other: on a phone (showInView) along the bottom of the screen,
// as wide as the screen; on an iPad from a rectangle (showFromRectInViewAnimated) as
// a 272-point-wide box beside that rectangle (below it when it fits, else above).
// A tapped button tells the delegate (actionSheetClickedButtonAtIndex), then
// dismisses the sheet: actionSheetWillDismissWithButtonIndex at once,
// actionSheetDidDismissWithButtonIndex on the next turn of the main run loop. A shown
// sheet is kept alive until it has been dismissed.
//
// Button indexes as UIKit gives them from actionSheetWithTitle: the destructive button
// first (0), then the other buttons, then the cancel button last. Buttons added later
// with addButtonWithTitle go at the end.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UIActionSheet;
class UIButton;
class UILabel;
class UIWindow;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
};

class UIActionSheet : public UIView {
public:
    static constexpr CGFloat kPopoverWidth = 272;
    static constexpr CGFloat kButtonHeight = 44;
    static constexpr CGFloat kMargin = 8;
    static constexpr const char* kIdentifier = "actionSheet";
    static UIColor destructiveColor() { return UIColor::colorWithRed(1.0, 59.0 / 255, 48.0 / 255); }

    UIActionSheet();
    static std::shared_ptr<UIActionSheet> actionSheetWithTitle(std::string title,
                                                               std::weak_ptr<UIActionSheetDelegate> delegate,
                                                               std::optional<std::string> cancelButtonTitle,
                                                               std::optional<std::string> destructiveButtonTitle,
                                                               std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }

    long addButtonWithTitle(std::string title);
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(long index) { destructiveIndex_ = index; }
    // The first button that is neither the cancel nor the destructive button, or -1.
    long firstOtherButtonIndex() const;
    // The button view of an index once shown, or null.
    std::shared_ptr<UIButton> buttonAtIndex(long index) const;

    // Along the bottom of the screen `view` is on.
    void showInView(const std::shared_ptr<UIView>& view);
    // Beside `rect` (in `view`'s coordinates).
    void showFromRectInViewAnimated(const CGRect& rect, const std::shared_ptr<UIView>& view, bool animated);
    bool isVisible() const { return visible_; }
    // The rectangle, in screen coordinates, the sheet was shown from (none for showInView).
    const std::optional<CGRect>& shownFromScreenRect() const { return fromRect_; }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The window the shown sheet sits in, or null.
    std::shared_ptr<UIWindow> sheetWindow() const { return window_; }

    // Sheets shown and not yet dismissed, oldest first.
    static std::vector<std::shared_ptr<UIActionSheet>> shownActionSheets();
    // Drops every shown sheet without telling anyone (between tests).
    static void forgetShownActionSheets();

    void layoutSubviews() override;

private:
    bool present(const std::shared_ptr<UIView>& view);
    void build();
    void clicked(long index);

    std::string title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    long destructiveIndex_ = -1;
    bool visible_ = false;
    std::optional<CGRect> fromRect_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UILabel> titleLabel_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
};

}  // namespace UIKit
