#pragma once
// Storyboards: "<Name>.storyboard" in a bundle's resources, a property list (XML or
// binary) that names the scenes; each scene's controller is made by class name from
// the factories registered here (the kit registers its controllers:
// UIStoryboard::registerClass("NWLockNavController", factory)). A controller builds
// its own views (loadView / viewDidLoad) and reads the numbers its scene gives it
// from its storyboard metrics.
//
// The property list:
//
//   {
//     "initialScene": "<scene identifier>",          the scene instantiateInitialViewController makes
//     "scenes": [
//       {
//         "identifier": "<scene identifier>",          unique; instantiateViewControllerWithIdentifier
//         "class": "<registered class name>",
//         "title": "<title>",                          optional: the controller's title
//         "rootScene": "<scene identifier>",           navigation controllers: the first controller
//         "presentation": "fullScreen" | "formSheet" | "pageSheet" | "overFullScreen",   optional
//         "metrics": { "<name>": <any value>, ... },   optional: what the controller reads
//         "segues": [                                  optional
//           { "identifier": "<segue identifier>", "destination": "<scene identifier>",
//             "kind": "push" | "modal", "animated": <bool, default true> }
//         ]
//       }, ...
//     ]
//   }
//
// Missing files, malformed entries, unknown classes and unknown identifiers are
// logged and give null; a storyboard is never half made.

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Value.h"

namespace UIKit {

class UIViewController;
class UIStoryboardSegue;

class UIStoryboard : public std::enable_shared_from_this<UIStoryboard> {
public:
    using Factory = std::function<std::shared_ptr<UIViewController>()>;

    static constexpr const char* kFileType = "storyboard";
    static constexpr const char* kKeyInitialScene = "initialScene";
    static constexpr const char* kKeyScenes = "scenes";
    static constexpr const char* kKeyIdentifier = "identifier";
    static constexpr const char* kKeyClass = "class";
    static constexpr const char* kKeyTitle = "title";
    static constexpr const char* kKeyRootScene = "rootScene";
    static constexpr const char* kKeyPresentation = "presentation";
    static constexpr const char* kKeyMetrics = "metrics";
    static constexpr const char* kKeySegues = "segues";
    static constexpr const char* kKeyDestination = "destination";
    static constexpr const char* kKeyKind = "kind";
    static constexpr const char* kKeyAnimated = "animated";
    static constexpr const char* kPresentationFullScreen = "fullScreen";
    static constexpr const char* kPresentationFormSheet = "formSheet";
    static constexpr const char* kPresentationPageSheet = "pageSheet";
    static constexpr const char* kPresentationOverFullScreen = "overFullScreen";

    // Reads "<name>.storyboard" from `bundle` (the main bundle when null). Null when
    // it is missing or malformed (logged).
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name,
                                                            const std::shared_ptr<Foundation::Bundle>& bundle);
    // From a parsed property list (for tests and generated storyboards).
    static std::shared_ptr<UIStoryboard> storyboardWithContents(const std::string& name,
                                                                const Foundation::Value& contents,
                                                                std::shared_ptr<Foundation::Bundle> bundle = nullptr);

    // Registers (or replaces) the factory of a class name. "UIViewController" and
    // "UINavigationController" are registered from the start.
    static void registerClass(const std::string& className, Factory factory);
    static bool isClassRegistered(const std::string& className);

    const std::string& name() const { return name_; }
    const std::shared_ptr<Foundation::Bundle>& bundle() const { return bundle_; }

    std::shared_ptr<UIViewController> instantiateInitialViewController();
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);

    // The segue `identifier` of scene `scene`, with a new destination controller and
    // `source`; null when there is none (logged). UIViewController uses it.
    std::shared_ptr<UIStoryboardSegue> segueFromScene(const std::string& scene, const std::string& identifier,
                                                      const std::shared_ptr<UIViewController>& source);

private:
    const Foundation::Dictionary* scene(const std::string& identifier) const;
    std::shared_ptr<UIViewController> instantiate(const std::string& identifier, int depth);

    std::string name_;
    std::shared_ptr<Foundation::Bundle> bundle_;
    std::string initialScene_;
    Foundation::Dictionary scenes_;  // by identifier
};

}  // namespace UIKit
