#pragma once
// A button of a navigation bar: a title, an image, a system item (Done, Cancel...)
// or a custom view, with an action. In a bar it is shown by view(): the custom view,
// or a UIBarButton the item makes once and keeps (so that finding it and tapping it
// goes through the ordinary touch path).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace UIKit {

class UIView;

// The button a navigation bar shows for an item, and as its back button. Plain (iOS 7
// and later) it is a system button: its title in the tint colour, on the bar. Bordered
// (the iOS 6 look; the bar sets it) it stands on a plate of its own colour, a rounded
// rectangle, or for the back button one whose left end is pointed, with a white title
// in the bordered font (bold 12).
class UIBarButton : public UIButton {
public:
    enum class Shape { Rounded, Back };
    static constexpr CGFloat kPlateHeight = 30;
    static constexpr CGFloat kPlateCornerRadius = 5;
    static constexpr CGFloat kPlatePadding = 8;
    static constexpr CGFloat kBackPointWidth = 10;
    static constexpr CGFloat kBorderedFontSize = 12;
    static UIFont borderedFont() { return UIFont::boldSystemFontOfSize(kBorderedFontSize); }

    explicit UIBarButton(Shape shape = Shape::Rounded);

    Shape shape() const { return shape_; }
    const std::optional<UIColor>& plateColor() const { return plateColor_; }
    // Bordered on a plate of `color`; none: plain.
    void setPlateColor(std::optional<UIColor> color);
    // The plate's outline in the button's bounds.
    CGRect plateRect() const;

    // The plate's colour for a bar filled with `barColor`: a darker shade of it, dark
    // enough that a white title reads on it (contrast 4.5:1 at least).
    static UIColor plateColorForBar(const UIColor& barColor);

    void drawRect(const CGRect& rect) override;

private:
    Shape shape_;
    std::optional<UIColor> plateColor_;
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class UIBarButtonSystemItem {
    Done = 0,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
};

class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
public:
    using Action = std::function<void(UIBarButtonItem& item)>;

    static constexpr const char* kTitleDone = "Done";
    static constexpr const char* kTitleCancel = "Cancel";
    static constexpr const char* kTitleEdit = "Edit";
    static constexpr const char* kTitleSave = "Save";
    static constexpr const char* kTitleAdd = "+";
    static constexpr const char* kTitleUndo = "Undo";
    static constexpr const char* kTitleRedo = "Redo";

    // The action runs while `target` lives (always, for a null target).
    static std::shared_ptr<UIBarButtonItem> itemWithTitle(std::string title, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<void>& target, Action action);
    static std::shared_ptr<UIBarButtonItem> itemWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<void>& target, Action action);
    static std::shared_ptr<UIBarButtonItem> itemWithBarButtonSystemItem(UIBarButtonSystemItem systemItem,
                                                                        const std::shared_ptr<void>& target,
                                                                        Action action);
    static std::shared_ptr<UIBarButtonItem> itemWithCustomView(std::shared_ptr<UIView> view);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style) { style_ = style; }
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::optional<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setAction(const std::shared_ptr<void>& target, Action action);

    // What a tap on the item does: its action, if it has one and its target lives.
    void performAction();
    // The view shown for the item in a bar.
    std::shared_ptr<UIView> view();

private:
    void updateButton();
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    std::optional<UIBarButtonSystemItem> systemItem_;
    bool enabled_ = true;
    std::optional<UIColor> tintColor_;
    long tag_ = 0;
    std::shared_ptr<UIView> customView_;
    std::shared_ptr<UIBarButton> button_;
    std::weak_ptr<void> target_;
    bool guarded_ = false;
    Action action_;
};

}  // namespace UIKit
