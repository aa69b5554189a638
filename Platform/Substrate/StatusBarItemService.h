#pragma once
// The jailbreak environment's status-bar item service, as the home-screen process
// offers it: a class in the runtime registry whose items a library creates by
// identifier and alignment, then gives an image name and shows or hides.
//
// Nothing links against it: a library finds the item class by its name at run time
// (Foundation::Class::named(kItemClassName)) and talks to it through selectors:
//
//   class operation  "itemWithIdentifier:alignment:"  (std::string, int) -> std::shared_ptr<Object>
//   instance         "setImageName:"                  (std::string)
//   instance         "setVisible:"                    (bool)
//   instance         "imageName" -> std::string, "isVisible" -> bool, "identifier" -> std::string
//
// Until the home-screen process calls `setUp` the class does not exist, as on a device
// without the service. The service records its items in creation order, so that tests
// and the device's `screen` command can print the visible ones ("status: ITEM IMAGE").

#include <string>
#include <vector>

namespace Foundation {
class Class;
}

namespace Substrate {

class StatusBarItemService {
public:
    static constexpr const char* kItemClassName = "ZVCustomStatusBarItem";
    static constexpr const char* kSelectorItemWithIdentifierAlignment = "itemWithIdentifier:alignment:";
    static constexpr const char* kSelectorSetImageName = "setImageName:";
    static constexpr const char* kSelectorSetVisible = "setVisible:";
    static constexpr const char* kSelectorImageName = "imageName";
    static constexpr const char* kSelectorIsVisible = "isVisible";
    static constexpr const char* kSelectorIdentifier = "identifier";

    struct Item {
        std::string identifier;
        int alignment = 0;
        std::string imageName;
        bool visible = false;
    };

    // Registers the item class under `className` (the service's own name unless a test
    // gives another). Calling it again for a name already set up changes nothing.
    static Foundation::Class* setUp(const std::string& className = kItemClassName);

    // Every item created so far, in creation order.
    static std::vector<Item> items();
    // The visible items, in creation order.
    static std::vector<Item> visibleItems();
    // "status: ITEM IMAGE" for each visible item.
    static std::vector<std::string> statusLines();

    // Forgets the recorded items (tests); the class stays registered.
    static void reset();
};

}  // namespace Substrate
