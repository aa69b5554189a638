#pragma once
// Stateless helpers that every part of the product calls: code digests, the e-mail
// check, the theme colour, guarded method calls, darkened and blurred images, the
// device's platform, model, language, Wi-Fi name and identifier, the follow-us link
// and the small-screen test.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Runtime.h"
#include "ProductCommon/NWPlatformModel.h"

class NWUtil {
public:
    using ImagePtr = std::shared_ptr<CoreGraphics::Image>;

    // Darkness of the two short image forms: 0.7 in single precision, widened.
    static constexpr double kDefaultDarkness = static_cast<double>(0.7f);
    static constexpr double kDefaultBlurRadius = 10.0;

    // The maker's profile on the social network, in its app and on the web.
    static constexpr const char* kTwitterScreenName = "ZenvarinApp";
    static constexpr const char* kTwitterAppURL = "twitter://user?screen_name=ZenvarinApp";
    static constexpr const char* kTwitterWebURL = "https://twitter.com/ZenvarinApp";

    // The SHA-1 digest of the string's bytes (UTF-8) as 40 lower-case hex digits.
    static std::string sha1WithString(std::string_view string);
    // sha1WithString of the string written twice in a row (recovery codes).
    static std::string advSha1WithString(std::string_view string);
    // True when nothing is left after trimming white space and line breaks at both
    // ends; true for nil (std::nullopt) too.
    static bool isStringEmpty(std::optional<std::string_view> string);
    // A plausible e-mail address: local part, "@", domain with a top-level domain of
    // two or more letters; case-insensitive; the whole string must match.
    static bool validateEmail(std::string_view email);
    static CoreGraphics::RGBA themeColor();

    // When `instance` responds to `selector`, calls it (without / with one argument)
    // and returns its result; otherwise (or for a nil instance) nothing is called and
    // the result is empty.
    static std::any safePerformSelector(const Foundation::Selector& selector,
                                        const std::shared_ptr<Foundation::Object>& instance);
    static std::any safePerformSelector(const Foundation::Selector& selector,
                                        const std::shared_ptr<Foundation::Object>& instance,
                                        std::any argument);
    static std::any safePerformSelectorAtInstance(const Foundation::Selector& selector,
                                                  const std::shared_ptr<Foundation::Object>& instance) {
        return safePerformSelector(selector, instance);
    }
    static std::any safePerformSelectorAtInstanceWithArgument(
        const Foundation::Selector& selector, const std::shared_ptr<Foundation::Object>& instance,
        std::any argument) {
        return safePerformSelector(selector, instance, std::move(argument));
    }

    // darkenedAndBlurredToImage with kDefaultDarkness and kDefaultBlurRadius.
    static ImagePtr darkenedAndBlurredImage(const ImagePtr& image);
    // darkenedAndBlurredToImage with kDefaultDarkness and radius 0.
    static ImagePtr darkenedImage(const ImagePtr& image);
    // Every colour channel multiplied by (1 - darkness), then blurred with `radius`,
    // cropped to the source's size, scale 1. Null for a null image (logged).
    static ImagePtr darkenedAndBlurredToImage(double darkness, double radius, const ImagePtr& image);

    // The hardware's platform string, e.g. "iPhone7,1".
    static std::string systemPlatform();
    // The parsed platform string: family "iPhone" or "iPad", then decimal digits, a
    // comma and decimal digits ("iPhone10,1" is 10 and 1). Any other platform string
    // gives nullptr and is parsed again on the next call. A model stays cached for as
    // long as the platform string it was parsed from is the device's.
    static std::shared_ptr<NWPlatformModel> systemPlatormModel();
    // The first of the user's preferred languages; empty when there is none (logged).
    static std::string preferedLanugage();
    // The name of the joined Wi-Fi network; nullopt when none is joined.
    static std::optional<std::string> currentWiFiSSID();
    // sha1WithString of the serial number; empty when the serial cannot be read.
    static std::string deviceId();
    // Opens the maker's profile in the Twitter app when its address can be opened,
    // else the profile's web page, through the system (UIApplication::openURL).
    static void followUsInTwitter();
    // True when the main screen is less than 568 points high.
    static bool is3Point5InchScreen();

    // The device's hardware serial number; nullopt when it cannot be read.
    static std::optional<std::string> serialNumber();

    // Whether the system can open `url`: its scheme is one of the installed apps' URL
    // schemes (none by default) or a web scheme.
    static bool canOpenURL(std::string_view url);
    // The URL schemes that installed apps register in this process (e.g. "twitter").
    static void setInstalledURLSchemes(std::vector<std::string> schemes);
    // The model cached now (nullptr when none), for inspection.
    static std::shared_ptr<NWPlatformModel> cachedPlatformModel();
};
