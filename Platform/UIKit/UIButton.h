#pragma once
// Buttons: a title, a title colour, an image and a background image per control
// state. A state without its own value uses the highlighted, then the selected, then
// the disabled value where those bits are set, then the normal one. The title is
// drawn by the button itself from titleLabel()'s font and alignment (the title label
// is not a subview), centred with the image in the content rectangle.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"

namespace UIKit {

enum class UIButtonType { Custom = 0, System = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };
inline constexpr UIButtonType UIButtonTypeRoundedRect = UIButtonType::System;

class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonType::Custom);
    explicit UIButton(const CGRect& frame);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<std::string> currentTitle() const { return titleForState(state()); }

    void setTitleColor(std::optional<UIColor> color, unsigned state);
    // The colour set for the state (with the fallbacks above), else the button
    // type's default: the tint colour for system buttons (dimmed when highlighted,
    // grey when disabled), white for custom ones.
    UIColor titleColorForState(unsigned state) const;
    UIColor currentTitleColor() const { return titleColorForState(state()); }

    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }

    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Font, alignment and line settings of the title; its text follows currentTitle.
    std::shared_ptr<UILabel> titleLabel() const;

    const UIEdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const UIEdgeInsets& insets) { contentInsets_ = insets; }
    const UIEdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const UIEdgeInsets& insets) { titleInsets_ = insets; }
    const UIEdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const UIEdgeInsets& insets) { imageInsets_ = insets; }
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImageWhenHighlighted_ = a; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void drawRect(const CGRect& rect) override;
    std::optional<std::string> displayedText() const override;

private:
    void syncTitleLabel() const;

    UIButtonType type_;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<UIColor>> titleColors_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_;
    std::map<unsigned, std::shared_ptr<UIImage>> backgroundImages_;
    mutable std::shared_ptr<UILabel> titleLabel_;
    UIEdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImageWhenHighlighted_ = true;
};

}  // namespace UIKit
