/*
 * Answers three questions about an app by calling home-screen classes through the runtime by name.
 * Its localized name comes from SpringBoardServices. Its icon comes from the application
 * controller's application object, rendered by an icon class. A Home-button press goes through the
 * UI controller's shared instance. Two class names are kept enciphered and deciphered once, on
 * first use, by DecodedName; if deciphering fails, that is logged once and the dependent operation
 * gives no result. Runtime results arrive as std::any and are used only when they hold the
 * expected shared-pointer type.
 */
#include "ZenvarinTweak/QVTHelper.h"

#include <exception>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Runtime.h"
#include "Platform/SpringBoard/SpringBoardRuntime.h"
#include "Platform/SpringBoardServices/SpringBoardServices.h"
#include "ProductCommon/NWUtil.h"
#include "ProductCommon/QVScrambledLiterals.h"
#include "ProductCommon/QVStringDecrypter.h"

namespace {

namespace SBR = SpringBoardRuntime;

constexpr const char* kUnknownException = "unknown exception";
constexpr const char* kUndecodableClassName = "Cannot decode a home-screen class name";

// A home-screen class name, deciphered on first use and kept for the process's life.
struct DecodedName {
    const char* enciphered;
    std::size_t length;
    std::once_flag once;
    std::optional<std::string> name;

    // call_once deciphers exactly once even under concurrent first calls; a failure is cached as
    // well, so it is logged once and never retried.
    const std::optional<std::string>& get() {
        std::call_once(once, [this] {
            name = QVStringDecrypter::decryptString(enciphered, length);
            if (!name) ZLOG_ERROR("{}", kUndecodableClassName);
        });
        return name;
    }
};

// Constant-initialised (deciphered on first use), whatever runs first at load.
constinit DecodedName gIconClassName{QVScrambledLiterals::kSBApplicationIconClassName,
                           QVScrambledLiterals::kSBApplicationIconClassNameLength, {}, {}};
constinit DecodedName gUIControllerClassName{QVScrambledLiterals::kSBUIControllerClassName,
                                   QVScrambledLiterals::kSBUIControllerClassNameLength, {}, {}};

using ObjectPtr = std::shared_ptr<Foundation::Object>;

// An empty or differently typed result becomes null instead of throwing, because the pointer form
// of any_cast returns null.
ObjectPtr asObject(const std::any& value) {
    if (const ObjectPtr* object = std::any_cast<ObjectPtr>(&value)) return *object;
    return nullptr;
}

// The shared instance of the class of that name; null when the class or its
// operation is missing.
ObjectPtr sharedInstanceOf(const std::string& className) {
    Foundation::Class* cls = Foundation::Class::named(className);
    if (!cls) return nullptr;
    // Calls the class object's shared-instance selector; anything but an object pointer gives
    // null.
    return asObject(NWUtil::safePerformSelector(SBR::kSharedInstance, cls->classObject()));
}

}  // namespace

std::optional<std::string> QVTHelper::appNameOfBundleIdentifier(const std::string& bundleId) {
    try {
        // Exceptions from the SpringBoardServices call are logged and turned into no name.
        return SpringBoardServices::SBSCopyLocalizedApplicationNameForDisplayIdentifier(bundleId);
    } catch (const std::exception& e) {
        ZLOG_ERROR("{}", e.what());
    } catch (...) {
        ZLOG_ERROR("{}", kUnknownException);
    }
    return std::nullopt;
}

std::shared_ptr<UIKit::UIImage> QVTHelper::iconOfBundleIdentifier(const std::string& bundleId) {
    try {
        const auto& iconClassName = gIconClassName.get();
        if (!iconClassName) return nullptr;

        ObjectPtr controller = sharedInstanceOf(SBR::kSBApplicationController);
        ObjectPtr application;
        // The bundle-identifier selector is tried first, and the display-identifier one only when
        // it is absent; with neither, or with no controller, the failure is logged.
        if (controller && controller->respondsToSelector(SBR::kApplicationWithBundleIdentifier)) {
            application = asObject(controller->performSelector(SBR::kApplicationWithBundleIdentifier, {bundleId}));
        } else if (controller && controller->respondsToSelector(SBR::kApplicationWithDisplayIdentifier)) {
            application = asObject(controller->performSelector(SBR::kApplicationWithDisplayIdentifier, {bundleId}));
        }
        if (!application) {
            ZLOG_ERROR("{}", kFailGetApplicationMessage);
            return nullptr;
        }

        // The icon class is looked up only once an application object exists.
        Foundation::Class* iconClass = Foundation::Class::named(*iconClassName);
        if (!iconClass) return nullptr;
        ObjectPtr icon = asObject(NWUtil::safePerformSelector(SBR::kInitWithApplication, iconClass->classObject(),
                                                              std::any(application)));
        // Renders with format 2 (kIconImageFormat); a null icon is passed on as is, and any result
        // other than a UIImage pointer gives null.
        std::any image = NWUtil::safePerformSelector(SBR::kGenerateIconImage, icon, std::any(kIconImageFormat));
        if (const auto* typed = std::any_cast<std::shared_ptr<UIKit::UIImage>>(&image)) return *typed;
        return nullptr;
    } catch (const std::exception& e) {
        ZLOG_ERROR("{}", e.what());
    } catch (...) {
        ZLOG_ERROR("{}", kUnknownException);
    }
    return nullptr;
}

bool QVTHelper::returnToSpringBoardFromApp(const std::string& bundleId) {
    (void)bundleId;
    // The name is deciphered outside the try; false comes only from a name that cannot be
    // deciphered.
    const auto& className = gUIControllerClassName.get();
    if (!className) return false;
    try {
        ObjectPtr controller = sharedInstanceOf(*className);
        NWUtil::safePerformSelector(SBR::kClickedMenuButton, controller);
    } catch (const std::exception& e) {
        ZLOG_ERROR("{}", e.what());
    } catch (...) {
        ZLOG_ERROR("{}", kUnknownException);
    }
    // True even when the call raised or the shared instance was null.
    return true;
}
