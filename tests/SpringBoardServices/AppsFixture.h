/*
 * Builds installed-app folders under the device root's Applications directory for the home-screen
 * services' tests, and changes the current device's facts. writeApp makes a folder and its
 * Info.plist, then passes each language's table to writeStrings, which writes
 * <language>.lproj/InfoPlist.strings. pngOf and writeFile supply icon bytes or replace a file with
 * raw bytes. Each setter reads the current DeviceFacts, changes one field and stores them back, so
 * earlier settings of other fields stay. Since the helpers use ASSERT_TRUE, a failed write returns
 * only from the helper, and the calling test goes on.
 */
#pragma once
// A device root with a few installed apps for the home-screen services' tests.

#include <map>
#include <optional>
#include <string>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Device.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

namespace zvtest {

class InstalledAppsTest : public DeviceRootTest {
protected:
    // Path of a folder directly under the Applications directory. Tests use it both to write apps
    // and as the bundle path they expect lookups to return.
    static std::string appPath(const std::string& folder) {
        return Foundation::Files::appendingPathComponent(Foundation::Paths::applicationsDirectory(), folder);
    }

    // Writes "<folder>" under Applications with that Info.plist and string tables.
    static void writeApp(const std::string& folder, const Foundation::Dictionary& info,
                         const std::map<std::string, Foundation::Dictionary>& stringsByLanguage = {}) {
        std::string path = appPath(folder);
        ASSERT_TRUE(Foundation::Files::createDirectories(path));
        ASSERT_TRUE(Foundation::PropertyList::writeFile(path + "/Info.plist", Foundation::Value(info)));
        for (const auto& [language, strings] : stringsByLanguage) {
            writeStrings(folder, language, strings);
        }
    }

    static void writeStrings(const std::string& folder, const std::string& language,
                             const Foundation::Dictionary& strings) {
        std::string lproj = appPath(folder) + "/" + language + ".lproj";
        ASSERT_TRUE(Foundation::Files::createDirectories(lproj));
        ASSERT_TRUE(Foundation::PropertyList::writeFile(lproj + "/InfoPlist.strings", Foundation::Value(strings)));
    }

    // A failed fill is only an EXPECT failure, so the test goes on with empty data. A failed
    // encoding also gives empty bytes rather than stopping the test.
    static Foundation::Data pngOf(int width, int height, CoreGraphics::RGBA color) {
        auto image = CoreGraphics::Image::filled(width, height, color);
        EXPECT_TRUE(image);
        if (!image) return {};
        return image->pngData().value_or(Foundation::Data{});
    }

    // Also used after writeApp to overwrite an Info.plist with bytes that a Dictionary could not
    // express.
    static void writeFile(const std::string& path, const Foundation::Data& bytes) {
        ASSERT_TRUE(Foundation::Files::writeAtomically(path, bytes));
    }

    // Replaces the whole preference list. Tests call this before each lookup whose expected name
    // depends on the language.
    static void setLanguages(std::vector<std::string> languages) {
        Foundation::DeviceFacts facts = Foundation::Device::current();
        facts.preferredLanguages = std::move(languages);
        Foundation::Device::setCurrent(facts);
    }

    static void setScale(double scale) {
        Foundation::DeviceFacts facts = Foundation::Device::current();
        facts.screenScale = scale;
        Foundation::Device::setCurrent(facts);
    }
};

}  // namespace zvtest
