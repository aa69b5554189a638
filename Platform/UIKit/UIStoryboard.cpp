/*
 * Loads a storyboard property list, checks every scene up front and keeps each scene dictionary by
 * identifier, then builds controllers on demand from a process-wide, mutex-guarded registry of
 * class-name factories. storyboardWithName finds and parses the file and hands the parsed value to
 * storyboardWithContents, which returns either a fully checked storyboard or null. instantiate
 * makes the controller, copies the scene's metrics, title and presentation onto it, recursively
 * builds a navigation controller's root scene, and calls awakeFromNib last. segueFromScene finds a
 * scene's segue entry and pairs the source with a newly instantiated destination.
 */
#include "Platform/UIKit/UIStoryboard.h"

#include <map>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboardSegue.h"
#include "Platform/UIKit/UIViewController.h"

namespace UIKit {

namespace {

// instantiate allows depths 0 through 8, so a chain of rootScene links, or a scene naming itself,
// fails at the ninth nested level instead of recursing without end.
constexpr int kMaximumSceneDepth = 8;
constexpr const char* kUIViewControllerClass = "UIViewController";
constexpr const char* kUINavigationControllerClass = "UINavigationController";

// Class name to factory, shared by every storyboard; all reads and writes go through the mutex.
struct Registry {
    std::mutex mutex;
    std::map<std::string, UIStoryboard::Factory> factories;
    Registry() {
        // The two built-in classes exist before any registerClass call, and registerClass can
        // replace them.
        factories[kUIViewControllerClass] = [] { return std::make_shared<UIViewController>(); };
        factories[kUINavigationControllerClass] = [] { return std::make_shared<UINavigationController>(); };
    }
};

Registry& registry() {
    // A function-local static, so it is built on first use and its construction is thread-safe.
    static Registry r;
    return r;
}

// Null when the key is absent or its value is not a string, so callers need only one null check.
const std::string* stringEntry(const Foundation::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.stringValue();
}

}  // namespace

void UIStoryboard::registerClass(const std::string& className, Factory factory) {
    // An empty name or empty function is rejected, and any existing entry for that name stays as
    // it was.
    if (className.empty() || !factory) {
        ZLOG_ERROR("Storyboard class registered without a name or factory");
        return;
    }
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.factories[className] = std::move(factory);
}

bool UIStoryboard::isClassRegistered(const std::string& className) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.factories.count(className) != 0;
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name,
                                                              const std::shared_ptr<Foundation::Bundle>& givenBundle) {
    // A null bundle means the main bundle, which may itself be null.
    auto bundle = givenBundle ? givenBundle : Foundation::Bundle::mainBundle();
    if (!bundle) {
        ZLOG_ERROR("No bundle to load storyboard {} from", name);
        return nullptr;
    }
    // Looks for the resource `name` with the "storyboard" extension.
    auto path = bundle->pathForResource(name, kFileType);
    if (!path) {
        ZLOG_ERROR("Could not find a storyboard named '{}' in bundle {}", name, bundle->bundlePath());
        return nullptr;
    }
    std::string error;
    // readFile writes its reason into `error` on failure, which the log reports.
    auto contents = Foundation::PropertyList::readFile(*path, &error);
    if (!contents) {
        ZLOG_ERROR("Storyboard {} is unreadable: {}", *path, error);
        return nullptr;
    }
    return storyboardWithContents(name, *contents, bundle);
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithContents(const std::string& name,
                                                                  const Foundation::Value& contents,
                                                                  std::shared_ptr<Foundation::Bundle> bundle) {
    const auto* root = contents.dictionaryValue();
    if (!root) {
        ZLOG_ERROR("Storyboard {} is a {}, not a dictionary", name, contents.typeName());
        return nullptr;
    }
    auto storyboard = std::make_shared<UIStoryboard>();
    // Fields are set before validation, but any failure below returns null and drops this object,
    // so a caller never gets a partly filled storyboard.
    storyboard->name_ = name;
    storyboard->bundle_ = std::move(bundle);

    const auto scenesIt = root->find(kKeyScenes);
    const auto* scenes = scenesIt == root->end() ? nullptr : scenesIt->second.arrayValue();
    if (!scenes) {
        ZLOG_ERROR("Storyboard {} has no \"{}\" array", name, kKeyScenes);
        return nullptr;
    }
    // Each scene must be a dictionary with non-empty "identifier" and "class" strings; the first
    // bad scene (reported by its index) fails the whole storyboard.
    for (std::size_t i = 0; i < scenes->size(); ++i) {
        const auto* scene = (*scenes)[i].dictionaryValue();
        if (!scene) {
            ZLOG_ERROR("Storyboard {}: scene {} is not a dictionary", name, i);
            return nullptr;
        }
        const auto* identifier = stringEntry(*scene, kKeyIdentifier);
        const auto* cls = stringEntry(*scene, kKeyClass);
        if (!identifier || identifier->empty() || !cls || cls->empty()) {
            ZLOG_ERROR("Storyboard {}: scene {} lacks a string \"{}\" or \"{}\"", name, i, kKeyIdentifier, kKeyClass);
            return nullptr;
        }
        // A repeated identifier fails the load instead of letting the later scene overwrite the
        // earlier one.
        if (storyboard->scenes_.count(*identifier)) {
            ZLOG_ERROR("Storyboard {}: scene identifier {} is used twice", name, *identifier);
            return nullptr;
        }
        // The whole scene dictionary is kept, so title, metrics, presentation, rootScene and
        // segues are read from it only when a controller or segue is made.
        storyboard->scenes_[*identifier] = Foundation::Value(*scene);
    }
    // "initialScene" is optional; when present it must be a string naming a scene stored above,
    // since scenes are all loaded first.
    if (auto it = root->find(kKeyInitialScene); it != root->end()) {
        const auto* initial = it->second.stringValue();
        if (!initial || !storyboard->scenes_.count(*initial)) {
            ZLOG_ERROR("Storyboard {}: \"{}\" names no scene", name, kKeyInitialScene);
            return nullptr;
        }
        storyboard->initialScene_ = *initial;
    }
    return storyboard;
}

const Foundation::Dictionary* UIStoryboard::scene(const std::string& identifier) const {
    auto it = scenes_.find(identifier);
    return it == scenes_.end() ? nullptr : it->second.dictionaryValue();
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
    // Empty only when the property list had no "initialScene"; a present but wrong entry already
    // failed the load.
    if (initialScene_.empty()) {
        ZLOG_ERROR("Storyboard {} has no initial scene", name_);
        return nullptr;
    }
    return instantiate(initialScene_, 0);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
    return instantiate(identifier, 0);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiate(const std::string& identifier, int depth) {
    // Depth 0 is a top-level request; each rootScene step adds 1.
    if (depth > kMaximumSceneDepth) {
        ZLOG_ERROR("Storyboard {}: scenes nest too deeply at {}", name_, identifier);
        return nullptr;
    }
    const auto* s = scene(identifier);
    if (!s) {
        ZLOG_ERROR("Storyboard {} doesn't contain a scene with identifier '{}'", name_, identifier);
        return nullptr;
    }
    // Every stored scene passed the load-time check for a non-empty class string, so this entry is
    // present.
    const std::string cls = *stringEntry(*s, kKeyClass);
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(cls);
        if (it != r.factories.end()) factory = it->second;
    }
    if (!factory) {
        ZLOG_ERROR("Storyboard {}: unknown class {} in scene {}", name_, cls, identifier);
        return nullptr;
    }
    // A factory returning null fails the scene instead of handing back an empty controller.
    auto controller = factory();
    if (!controller) {
        ZLOG_ERROR("Storyboard {}: the factory of {} made nothing", name_, cls);
        return nullptr;
    }
    // The controller holds this storyboard, so later segues resolve through it; shared_from_this
    // works because every storyboard is created with make_shared.
    controller->storyboard_ = shared_from_this();
    controller->sceneIdentifier_ = identifier;
    // Metrics of the wrong type only warn; the controller then keeps its own metrics.
    if (auto it = s->find(kKeyMetrics); it != s->end()) {
        if (const auto* metrics = it->second.dictionaryValue()) {
            controller->metrics_ = *metrics;
        } else {
            ZLOG_WARN("Storyboard {}: metrics of scene {} are a {}, not a dictionary", name_, identifier,
                      it->second.typeName());
        }
    }
    if (const auto* title = stringEntry(*s, kKeyTitle)) controller->setTitle(*title);
    // "fullScreen" is accepted silently and leaves the controller's style unchanged; unknown
    // values warn and also leave it unchanged.
    if (const auto* presentation = stringEntry(*s, kKeyPresentation)) {
        if (*presentation == kPresentationFormSheet) {
            controller->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
        } else if (*presentation == kPresentationPageSheet) {
            controller->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
        } else if (*presentation == kPresentationOverFullScreen) {
            controller->setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
        } else if (*presentation != kPresentationFullScreen) {
            ZLOG_WARN("Storyboard {}: unknown presentation {} in scene {}", name_, *presentation, identifier);
        }
    }
    // A rootScene that is not a string fails the whole scene, even on a class that is not a
    // navigation controller; a string on such a class only warns and is ignored.
    if (auto it = s->find(kKeyRootScene); it != s->end()) {
        const auto* rootScene = it->second.stringValue();
        auto nav = std::dynamic_pointer_cast<UINavigationController>(controller);
        if (!rootScene) {
            ZLOG_ERROR("Storyboard {}: \"{}\" of scene {} is no string", name_, kKeyRootScene, identifier);
            return nullptr;
        }
        if (!nav) {
            ZLOG_WARN("Storyboard {}: scene {} names a root scene but {} is no navigation controller", name_,
                      identifier, cls);
        } else {
            // The root scene is built one level deeper; if it fails, the navigation controller is
            // discarded as well.
            auto root = instantiate(*rootScene, depth + 1);
            if (!root) return nullptr;
            // The root becomes the only controller on the stack, without animation.
            nav->setViewControllers({root}, false);
        }
    }
    // Called after metrics, title, presentation and any root controller are in place, so
    // awakeFromNib sees the fully configured controller.
    controller->awakeFromNib();
    return controller;
}

std::shared_ptr<UIStoryboardSegue> UIStoryboard::segueFromScene(const std::string& sceneIdentifier,
                                                                const std::string& identifier,
                                                                const std::shared_ptr<UIViewController>& source) {
    // A missing scene or a missing or non-array "segues" entry falls through to the error below.
    const auto* s = scene(sceneIdentifier);
    const Foundation::Array* segues = nullptr;
    if (s) {
        if (auto it = s->find(kKeySegues); it != s->end()) segues = it->second.arrayValue();
    }
    if (segues) {
        for (const auto& entry : *segues) {
            const auto* segue = entry.dictionaryValue();
            // Entries that are not dictionaries are skipped without a log.
            if (!segue) continue;
            const auto* id = stringEntry(*segue, kKeyIdentifier);
            // The first entry whose identifier matches wins; later duplicates are never reached.
            if (!id || *id != identifier) continue;
            const auto* destination = stringEntry(*segue, kKeyDestination);
            if (!destination) {
                ZLOG_ERROR("Storyboard {}: segue {} has no destination", name_, identifier);
                return nullptr;
            }
            // Kind defaults to push when absent, and any kind other than push or modal is logged
            // and treated as push.
            std::string kind = UIStoryboardSegue::kKindPush;
            if (const auto* k = stringEntry(*segue, kKeyKind)) kind = *k;
            if (kind != UIStoryboardSegue::kKindPush && kind != UIStoryboardSegue::kKindModal) {
                ZLOG_WARN("Storyboard {}: segue {} has unknown kind {}; pushing", name_, identifier, kind);
                kind = UIStoryboardSegue::kKindPush;
            }
            // Only a boolean "animated" entry overrides the default of true; any other type keeps
            // it.
            bool animated = true;
            if (auto it = segue->find(kKeyAnimated); it != segue->end() && it->second.boolValue()) {
                animated = *it->second.boolValue();
            }
            // A new destination controller is made on every call, at depth 0, so repeated segues
            // never share a destination.
            auto destinationController = instantiate(*destination, 0);
            if (!destinationController) return nullptr;
            return std::make_shared<UIStoryboardSegue>(identifier, kind, animated, source, destinationController);
        }
    }
    // A null source is logged as "nil".
    ZLOG_ERROR("Receiver {} (scene {}) has no segue with identifier '{}'", source ? source->className() : "nil",
               sceneIdentifier, identifier);
    return nullptr;
}

}  // namespace UIKit
