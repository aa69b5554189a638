#pragma once
// The switch rows of the settings screens: a new switch (zero frame) set to the
// stored value, with a tag, whose value changes go to the screen's
// switchButtonToggled while the screen lives, installed as the row's accessory view.

#include <memory>

#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UITableViewCell.h"

namespace QVSwitchAccessory {

template <class Screen>
std::shared_ptr<UIKit::UISwitch> install(UIKit::UITableViewCell& cell, bool on, long tag,
                                         const std::shared_ptr<Screen>& screen) {
    auto toggle = std::make_shared<UIKit::UISwitch>(UIKit::CGRectZero);
    toggle->setOn(on, false);
    toggle->setTag(tag);
    std::weak_ptr<Screen> weakScreen = screen;
    toggle->addTarget(
        nullptr,
        [weakScreen](UIKit::UIControl& control) {
            auto target = weakScreen.lock();
            auto* sender = dynamic_cast<UIKit::UISwitch*>(&control);
            if (target && sender) target->switchButtonToggled(*sender);
        },
        UIKit::UIControlEventValueChanged);
    cell.setAccessoryView(toggle);
    return toggle;
}

}  // namespace QVSwitchAccessory
