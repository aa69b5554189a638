#pragma once
// The look of a selected grid cell: a plain sky-blue fill of the rectangle it is
// asked to draw, RGB (0.529, 0.808, 0.922), alpha 1.

#include "Platform/UIKit/UIView.h"

class CustomCellBackground : public UIKit::UIView {
public:
    static UIKit::UIColor fillColor() { return UIKit::UIColor{0.529, 0.808, 0.922, 1}; }

    explicit CustomCellBackground(const UIKit::CGRect& frame = UIKit::CGRectZero);

    void drawRect(const UIKit::CGRect& rect) override;
};
