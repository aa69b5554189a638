/*
 * Side-bar row cell on the default cell style. Selecting or deselecting it also switches its
 * built-in image view and text label to or from their highlighted state.
 */
#include "Zenvarin/QVLeftSideBarTableViewCell.h"

#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UILabel.h"

QVLeftSideBarTableViewCell::QVLeftSideBarTableViewCell()
    : UIKit::UITableViewCell(UIKit::UITableViewCellStyle::Default, kReuseIdentifier) {}

// The base call comes first so the cell's own selection state is updated before the icon and title
// follow it; the highlighted image and colors they switch to are set by the side-bar controller.
void QVLeftSideBarTableViewCell::setSelected(bool selected, bool animated) {
    UITableViewCell::setSelected(selected, animated);
    icon()->setHighlighted(selected);
    name()->setHighlighted(selected);
}
