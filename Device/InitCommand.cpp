// `init`: lays out a device root: the settings app's bundle, six sample apps with
// icons and English and Chinese names, the injection folder with the built injected
// library, and the mobile home.
// Running it again refreshes the bundles and keeps the user's data.

#include <cairo.h>
#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Device/DeviceCommands.h"
#include "Device/DeviceFactsLock.h"
#include "Device/FileInstall.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Zenvarin/QVAppImages.h"

namespace fs = std::filesystem;
using Foundation::Dictionary;
using Foundation::Value;

namespace Device {
namespace {

// The icon's file name in each bundle, used both for the Info.plist key and for the file written.
constexpr const char* kIconFile = "Icon.png";
// Icons are square, this many pixels on each side.
constexpr int kIconPixels = 120;
// Resource files are readable by everyone; the program is executable as well.
constexpr mode_t kResourceMode = 0644;
constexpr mode_t kProgramMode = 0755;

// One sample app: its bundle folder (also its executable and bundle name), its identifier, its
// names, its icon colour as cairo RGB from 0 to 1, and the letter drawn on the icon.
struct SampleApp {
    const char* folder;
    const char* identifier;
    const char* englishName;   // nullptr: the app has only its Chinese name
    const char* chineseName;
    double red, green, blue;
    const char* glyph;
};

// Built on the first call and kept for the process; runInit walks it twice, to install the apps
// and to print their identifiers, so both passes see the same order.
const std::vector<SampleApp>& sampleApps() {
    static const std::vector<SampleApp> apps = {
        {"MobileSlideShow", "com.apple.mobileslideshow", "Photos", "照片", 0.96, 0.62, 0.18, "P"},
        {"MobileNotes", "com.apple.mobilenotes", "Notes", "备忘录", 0.98, 0.80, 0.20, "N"},
        {"Maps", "com.apple.Maps", "Maps", "地图", 0.30, 0.72, 0.40, "M"},
        {"WeChat", "com.tencent.xin", "WeChat", "微信", 0.18, 0.75, 0.25, "W"},
        {"QQMusic", "com.tencent.QQMusic", nullptr, "QQ音乐", 0.20, 0.78, 0.55, "Q"},
        {"AlipayWallet", "com.alipay.iphoneclient", nullptr, "支付宝", 0.10, 0.47, 0.95, "A"},
    };
    return apps;
}

// Writes the plist as XML and reports the path on failure, so callers only combine the result.
bool writePlist(const std::string& path, const Value& value) {
    if (!Foundation::PropertyList::writeFile(path, value, Foundation::PropertyList::Format::Xml)) {
        std::fprintf(stderr, "zenvarin-device: cannot write %s\n", Foundation::printableText(path).c_str());
        return false;
    }
    return true;
}

// A rounded square in the app's colour with a letter on it.
bool writeIcon(const std::string& path, double red, double green, double blue, const char* glyph) {
    // Without an image nothing is drawn and no message is printed, unlike a failed write below.
    auto image = CoreGraphics::Image::create(kIconPixels, kIconPixels);
    if (!image) return false;
    cairo_t* cr = cairo_create(image->surface());
    // With a radius of 26 out of 120, the four quarter arcs run clockwise from the top right
    // corner; cairo joins each arc to the previous one with a straight edge.
    const double size = kIconPixels, radius = 26;
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, size - radius, size - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, size - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 64);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, glyph, &extents);
    // Centres the glyph's ink box: subtracting the bearing moves from the box's corner to the text
    // origin, e.g. a box 40 wide with an x bearing of 3 starts at (120 - 40) / 2 - 3 = 37.
    cairo_move_to(cr, (size - extents.width) / 2 - extents.x_bearing, (size - extents.height) / 2 - extents.y_bearing);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, glyph);
    // The context is destroyed and the surface flushed before the PNG is taken, so all drawing has
    // reached the pixels.
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
    const auto png = image->pngData();
    // A failed encoding and a failed write print the same message.
    if (!png || !Foundation::Files::writeAtomically(path, *png)) {
        std::fprintf(stderr, "zenvarin-device: cannot write %s\n", Foundation::printableText(path).c_str());
        return false;
    }
    return true;
}

bool makeDirectory(const std::string& path, unsigned mode = 0755) {
    if (!Foundation::Files::createDirectories(path, mode)) {
        std::fprintf(stderr, "zenvarin-device: cannot create %s\n", Foundation::printableText(path).c_str());
        return false;
    }
    return true;
}

// Writes LANGUAGE.lproj/InfoPlist.strings holding only the display name, e.g. zh-Hans.lproj for
// the Chinese name.
bool writeNameTable(const std::string& bundle, const char* language, const char* name) {
    const std::string folder = bundle + "/" + language + ".lproj";
    return makeDirectory(folder) &&
           writePlist(folder + "/InfoPlist.strings", Value(Dictionary{{"CFBundleDisplayName", Value(name)}}));
}

bool installSampleApp(const SampleApp& app) {
    const std::string bundle = Foundation::Paths::applicationsDirectory() + "/" + app.folder + ".app";
    if (!makeDirectory(bundle)) return false;
    // An app with no English name takes its Chinese name as its default display name.
    const char* displayName = app.englishName ? app.englishName : app.chineseName;
    Dictionary info{
        {"CFBundleIdentifier", Value(app.identifier)},
        {"CFBundleDisplayName", Value(displayName)},
        {"CFBundleName", Value(app.folder)},
        {"CFBundleExecutable", Value(app.folder)},
        {"CFBundleVersion", Value("1")},
        {"CFBundleShortVersionString", Value("1.0")},
        {"CFBundleIconFile", Value(kIconFile)},
    };
    // Each later step runs even after a failure, since the call stands before && ok, so one bad
    // file does not stop the rest of the bundle.
    bool ok = writePlist(bundle + "/Info.plist", Value(info));
    if (app.englishName) ok = writeNameTable(bundle, "en", app.englishName) && ok;
    ok = writeNameTable(bundle, "zh-Hans", app.chineseName) && ok;
    ok = writeIcon(bundle + "/" + kIconFile, app.red, app.green, app.blue, app.glyph) && ok;
    return ok;
}

// Writes the default device facts where no file is yet. The check and the write hold
// the lock that `accounts` changes hold, so a change made meanwhile is kept; without
// the lock nothing is written.
bool writeDefaultFacts() {
    // The lock is held until the function returns, covering both the existence check and the save.
    const DeviceFactsLock lock;
    if (!lock.outcome()) {
        std::fprintf(stderr, "zenvarin-device: %s\n", lock.outcome().error().c_str());
        return false;
    }
    // An existing facts file, whether it holds defaults or changes made by accounts, is left as it
    // is.
    if (Foundation::Files::exists(Foundation::Paths::deviceFactsPath())) return true;
    return Foundation::Device::saveToDeviceRoot(Foundation::DeviceFacts{});
}

// Prints installFile's reason on failure and returns whether the file was installed.
bool install(const fs::path& from, const fs::path& to, mode_t mode) {
    const auto installed = installFile(from.string(), to.string(), mode);
    if (!installed) std::fprintf(stderr, "zenvarin-device: %s\n", installed.error().c_str());
    return installed.ok();
}

// Copies the app's resources, file by file, into its bundle.
bool installResources(const fs::path& bundle) {
    // The resource folder comes from a macro set when the program is built.
    const fs::path resources = ZV_RESOURCES_DIR;
    std::error_code ec;
    bool ok = true;
    // ec stops the walk at the first error in opening or advancing it; an error in one entry's
    // type goes to typeError and only skips that entry.
    for (fs::recursive_directory_iterator it(resources, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry keeps its path relative to the resource folder, e.g. RESOURCES/a/b.png goes
        // to BUNDLE/a/b.png.
        const fs::path target = bundle / fs::relative(it->path(), resources);
        std::error_code typeError;
        // A folder is visited before what it holds, so it is made before the files in it; anything
        // that is neither a folder nor a regular file is skipped.
        if (it->is_directory(typeError)) {
            ok = makeDirectory(target.string()) && ok;
        } else if (it->is_regular_file(typeError)) {
            ok = install(it->path(), target, kResourceMode) && ok;
        }
    }
    if (ec) {
        std::fprintf(stderr, "zenvarin-device: cannot copy the app's resources: %s\n", ec.message().c_str());
        return false;
    }
    return ok;
}

// Copies the app's resources (and its program, once built) into its bundle.
bool installSettingsApp() {
    const std::string bundle = Foundation::Paths::settingsAppBundlePath();
    if (!makeDirectory(bundle)) return false;
    bool ok = installResources(bundle);
    ok = writeIcon(bundle + "/" + kIconFile, 0.28, 0.68, 0.93, "Z") && ok;
    ok = QVAppImages::writeAll(bundle) && ok;
    // The program is optional: when it is absent from the build folder it is skipped without
    // failing init.
    const fs::path program = fs::path(ZV_BINARY_DIR) / "Zenvarin" / "Zenvarin";
    if (fs::exists(program)) ok = install(program, fs::path(bundle) / "Zenvarin", kProgramMode) && ok;
    return ok;
}

}  // namespace

int runInit(const Args& args) {
    // Any argument is a usage error, exit status 2.
    if (!args.empty()) {
        std::fprintf(stderr, "zenvarin-device: init takes no arguments\n");
        return 2;
    }
    namespace P = Foundation::Paths;
    // All the base folders must exist before anything is installed; the chain stops at the first
    // one that cannot be made.
    bool ok = makeDirectory(P::deviceRoot()) && makeDirectory(P::applicationsDirectory()) &&
              makeDirectory(P::injectionDirectory()) && makeDirectory(P::preferencesDirectory()) &&
              makeDirectory(P::documentsDirectory());
    if (!ok) return 1;
    P::temporaryDirectory();
    P::runDirectory();

    ok = installSettingsApp();
    // Every sample app is tried, even after one fails.
    for (const auto& app : sampleApps()) ok = installSampleApp(app) && ok;
    ok = writeDefaultFacts() && ok;
    // With false, a library that is not built does not fail init, though a failed copy still does.
    ok = installInjectedLibrary(false) && ok;
    std::printf("device root: %s\n", Foundation::printableText(P::deviceRoot()).c_str());
    // The settings app's identifier is printed first, then each sample app's, all on one line.
    std::printf("apps: com.halvendor.Zenvarin");
    for (const auto& app : sampleApps()) std::printf(" %s", app.identifier);
    std::printf("\n");
    // Any failed step after the folders gives 1, but every step has still run.
    return ok ? 0 : 1;
}

}  // namespace Device
