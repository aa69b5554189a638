#pragma once
// One row of a table: a view with a content view holding a text label, an optional
// detail label and an image view, laid out by the cell's style, an accessory at the
// right (a drawn chevron or checkmark, or any view such as a switch), a selection
// look, and a reuse identifier by which the table recycles it.
//
// Layout (layoutSubviews), with W x H the cell's bounds:
//   - the accessory area takes the right edge: 33 points for a drawn accessory; for
//     an accessory view, its width plus 15 on each side (the view is centred
//     vertically, 15 from the right edge); the content view fills the rest;
//   - the image, when there is one, sits 15 from the left, centred vertically, at its
//     own size (no higher than the cell); the text starts 15 after it, else at 15;
//   - default: the text label fills the text area; value1: the detail label sized to
//     its text at the right, the text label to its left; value2: a 67-point text
//     label then the detail label; subtitle: the text label above the detail label,
//     the pair centred vertically.
//
// Touches: a finger that comes down on the cell (its content view, labels or image
// included: the cell's own labels and image view take touches and pass them on, so
// that tapping the view that shows a row's text reaches the row) highlights it (unless the selection style is none); lifting it inside
// the cell makes the cell's table select the row (UITableView.h); moving out or a
// cancelled touch un-highlights it without selecting. A highlighted or selected cell
// with a selection style shows a grey selection background and highlighted labels.
//
// Editing (driven by the table, UITableView.h): an editing cell shows a delete
// control, a red round button 38 points wide at its left (accessibility label
// "Delete" and the row's text), and its content moves right by that much; the
// accessory is hidden while editing. Its "Delete" confirmation is a red button with
// that title at the right edge. Indentation: the content starts indentationLevel x
// indentationWidth points further right.
//
// Create with std::make_shared<UITableViewCell>(style, reuseIdentifier). The content
// view, labels and image view exist from the start and join the cell's subviews at
// its first layout or when it is added to a view.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIView.h"

namespace UIKit {

class UITableView;

enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

enum class UITableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};

enum class UITableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

enum class UITableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

class UIButton;

class UITableViewCell : public UIView {
public:
    static constexpr CGFloat kDefaultHeight = 44;
    static constexpr CGFloat kMargin = 15;
    static constexpr CGFloat kAccessoryWidth = 33;
    static constexpr CGFloat kValue2TextWidth = 67;
    static constexpr CGFloat kDetailFontSize = 17;
    static constexpr CGFloat kSubtitleFontSize = 12;
    // The selection background and the detail texts' grey.
    static UIColor selectionColor() { return UIColor::colorWithWhite(0.85); }
    static UIColor detailTextColor() { return UIColor::colorWithWhite(0.56); }

    UITableViewCell() : UITableViewCell(UITableViewCellStyle::Default, std::string()) {}
    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // Everything the cell shows besides its accessory lives in here.
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
    // Null in the default style.
    const std::shared_ptr<UILabel>& detailTextLabel() const { return detailTextLabel_; }
    // Shown when it has an image.
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    // Whether the image view has an image to show.
    bool showsImage() const;

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // A view in the accessory area, in place of the drawn accessory (null for none).
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    void setSelected(bool selected) { setSelected(selected, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }

    // The table that shows the cell, or null.
    std::shared_ptr<UITableView> tableView() const { return tableView_.lock(); }

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse();

    // ---- editing and indentation ----
    static constexpr const char* kDeleteTitle = "Delete";
    static constexpr const char* kDeleteControlIdentifier = "deleteControl";
    static constexpr const char* kDeleteConfirmationIdentifier = "deleteConfirmation";
    static constexpr CGFloat kEditingControlWidth = 38;
    static constexpr CGFloat kDeleteControlSize = 22;
    static constexpr CGFloat kDeleteConfirmationWidth = 82;
    static constexpr CGFloat kDefaultIndentationWidth = 10;
    static UIColor deleteColor() { return UIColor::colorWithRed(1.0, 59.0 / 255, 48.0 / 255); }

    bool isEditing() const { return editing_; }
    // Shows or hides the delete control (and hides the confirmation when leaving).
    virtual void setEditing(bool editing, bool animated);
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    void setShowingDeleteConfirmation(bool showing);
    // Null until the cell first edits.
    const std::shared_ptr<UIButton>& deleteControl() const { return deleteControl_; }
    const std::shared_ptr<UIButton>& deleteConfirmationButton() const { return deleteConfirmation_; }
    long indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(long level);
    CGFloat indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(CGFloat width);

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    void drawRect(const CGRect& rect) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void describeState(std::vector<std::string>& flags) const override;

private:
    friend class UITableView;
    // Puts the content view, labels and image view into the tree (a view can take
    // subviews only once a shared_ptr owns it, so not in the constructor): at the
    // first layout, when the cell gets a superview or an accessory view.
    void installSubviews();
    void updateLabelHighlight();
    // The table's own separator line along the bottom edge, drawn by the cell.
    void setTableSeparator(bool visible, const UIColor& color, CGFloat insetLeft);

    // ---- editing and indentation ----
    void makeEditingControls();
    bool editing_ = false;
    bool showingDeleteConfirmation_ = false;
    std::shared_ptr<UIButton> deleteControl_;
    std::shared_ptr<UIButton> deleteConfirmation_;
    long indentationLevel_ = 0;
    CGFloat indentationWidth_ = kDefaultIndentationWidth;

    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> accessoryView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool installed_ = false;
    bool separatorVisible_ = false;
    UIColor separatorColor_;
    CGFloat separatorInsetLeft_ = 0;
    std::weak_ptr<UITableView> tableView_;
};

}  // namespace UIKit
