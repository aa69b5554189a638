#pragma once
// A button of a navigation bar: a title, an image, a system item (Done, Cancel...)
// or a custom view, with an action. In a bar it is shown by view(): the custom view,
// or a button the item makes once and keeps (so that finding it and tapping it goes
// through the ordinary touch path).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"

namespace UIKit {

class UIView;
class UIButton;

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
    std::shared_ptr<UIButton> button_;
    std::weak_ptr<void> target_;
    bool guarded_ = false;
    Action action_;
};

}  // namespace UIKit
