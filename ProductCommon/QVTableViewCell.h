#pragma once
// The cell of the settings-style table screens (QVTableViewController). In the
// indented look (iPad, grouped) it leaves 100 points free on each side of the table
// and rounds its section's outer corners:
//   - setFrame narrows the frame it is given by 200 points (same origin); with the
//     controller's left content inset of 100 the cell sits centred;
//   - layoutSubviews: a cell that is both first and last of its section gets corner
//     radius 5 on its layer, masked to bounds; a first cell a mask of its bounds with
//     the top corners rounded (5 by 5), a last cell one with the bottom corners; and
//     every cell but the last a hairline (1 / screen scale high) along its bottom
//     edge, from 60 points in when it shows an image (15 without) to the right edge,
//     in customSeparatorColor.
// Outside the indented look the cell is a plain UITableViewCell.
//
// Static rows of a scene get this class with "class": "QVTableViewCell".
// The masks are kept as shape layers (maskLayer) as the cell's layer mask.

#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UITableViewCell.h"

class QVTableViewCell : public UIKit::UITableViewCell {
public:
    static constexpr double kIndentedWidthReduction = 200;
    static constexpr double kCornerRadius = 5;
    static constexpr double kSeparatorInsetWithImage = 60;
    static constexpr double kSeparatorInset = 15;
    static constexpr const char* kClassName = "QVTableViewCell";

    // Lets static table rows name the class "QVTableViewCell" (QVTableViewController
    // does it when it is made).
    static void registerForStaticTables();

    // As made by a storyboard: the default style, no reuse identifier.
    QVTableViewCell() : QVTableViewCell(UIKit::UITableViewCellStyle::Default, std::string()) {}
    QVTableViewCell(UIKit::UITableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<QVTableViewCell> initWithStyleReuseIdentifier(UIKit::UITableViewCellStyle style,
                                                                         std::string reuseIdentifier);

    void setFrame(const UIKit::CGRect& frame) override;
    void layoutSubviews() override;

    bool indentationTableViewStyle() const { return indentationTableViewStyle_; }
    void setIndentationTableViewStyle(bool on);
    // First and last row of its section.
    bool top() const { return top_; }
    void setTop(bool top);
    bool bottom() const { return bottom_; }
    void setBottom(bool bottom);
    const std::optional<UIKit::UIColor>& customSeparatorColor() const { return customSeparatorColor_; }
    void setCustomSeparatorColor(std::optional<UIKit::UIColor> color);

    // The mask of a first or last cell (its path the rounded outline), else null.
    const std::shared_ptr<UIKit::CAShapeLayer>& maskLayer() const { return maskLayer_; }
    // The cell's own hairline, a sublayer of its layer; null or hidden when it has none.
    const std::shared_ptr<UIKit::CALayer>& separatorLayer() const { return separatorLayer_; }

private:
    bool indentationTableViewStyle_ = false;
    bool top_ = false;
    bool bottom_ = false;
    std::optional<UIKit::UIColor> customSeparatorColor_;
    std::shared_ptr<UIKit::CAShapeLayer> maskLayer_;
    std::shared_ptr<UIKit::CALayer> separatorLayer_;
};
