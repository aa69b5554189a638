// The pictures the app hands to the home screen through its tmp folder
// (Platform/UIKit/AppPictureFile.h): a screenshot without the app's screen fails and
// writes nothing; the screenshot and the app switcher take only the very file the app
// wrote, at the place they know; the app writes its pictures only inside the device
// root and clears what is in their way. The rogue app (rogue-app/RogueApp.cpp) plays
// what can take the file's place; the test app (test-app/TestApp.cpp) runs the app's
// own side.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/SpringBoard/SBProfile.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "SpringBoard/SpringBoardFixture.h"
#include "support/DeviceSession.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "com.halvendor.Zenvarin";
constexpr const char* kScreenFile = "UIApplicationScreen.pixels";
constexpr const char* kSnapshotFile = "UIApplicationSnapshot.png";
constexpr const char* kScreenError = "cannot take the app's screen: ";
// The test app's first screen is this colour (0.8, 0.2, 0.2).
constexpr std::uint32_t kTestAppBackground = 0xFFCC3333;
// What a screenshot file held before a screenshot that fails.
constexpr const char* kFormerShot = "the former screenshot";

// The colours of the rogue app's true pictures and of the pictures it plants.
std::uint32_t rogueColour() { return CoreGraphics::Image::filled(1, 1, {0.1, 0.7, 0.2, 1})->pixel(0, 0); }
std::uint32_t plantedColour() { return CoreGraphics::Image::filled(1, 1, {0.9, 0.1, 0.8, 1})->pixel(0, 0); }

// The picture's colour at the middle of the app's area (below the status bar).
std::uint32_t middleOf(const CoreGraphics::Image& image) { return image.pixel(image.width() / 2, image.height() / 2); }
// The test app's background, low on its screen, clear of its controls.
std::uint32_t testAppSpotOf(const CoreGraphics::Image& image) {
    return image.pixel(image.width() * 10 / 375, image.height() * 620 / 667);
}

std::string readText(const std::string& path) { return zvtest::readFileText(path); }

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// Installs `executable` as the settings app of the device at `root`.
void installApp(const std::string& root, const std::string& executable) {
    const fs::path bundle = fs::path(root) / "Applications/Zenvarin.app";
    std::error_code ec;
    fs::copy_file(executable, bundle / "Zenvarin", fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    Foundation::Dictionary info{
        {"CFBundleIdentifier", Foundation::Value(kApp)},
        {"CFBundleDisplayName", Foundation::Value("Zenvarin")},
        {"CFBundleExecutable", Foundation::Value("Zenvarin")},
    };
    ASSERT_TRUE(Foundation::PropertyList::writeFile((bundle / "Info.plist").string(), Foundation::Value(info)));
}

// A device driven through zenvarin-device, its settings app replaced.
class PictureHandOverTest : public zvtest::DriverRootTest<::testing::Test> {
protected:
    std::string tempPrefix() const override { return "pictures"; }

    void boot(const std::string& executable) {
        installApp(root, executable);
        ASSERT_TRUE(device.start(root, {}, dir + "/boot.err"));
        device.run(std::string("tap-icon ") + kApp);
        ASSERT_EQ(device.screen().front, kApp) << device.errors();
    }

    // `screenshot` into shot.png, which held kFormerShot; what the driver said on
    // standard error meanwhile.
    std::string screenshot() {
        writeText(shot(), kFormerShot);
        const std::size_t seen = device.errors().size();
        device.run("screenshot " + shot());
        return device.errors().substr(seen);
    }
    std::string shot() const { return dir + "/shot.png"; }
    std::string tmp() const { return root + "/var/mobile/tmp"; }
    std::string documents() const { return root + "/var/mobile/Documents"; }

    zvtest::DeviceSession device;
};

// The screenshot takes the file the app wrote and nothing else: whatever takes its place
// while the home screen reads it (a folder, a FIFO, a link, another file, the file cut
// short, grown or given a false header, the file given to another user, of another
// group or of the app's own), a reply naming no file or another one, or an app that
// could not write its screen, fails the screenshot with the reason, and the former
// screenshot stays. The file is removed only while it is the one the app wrote.
TEST_F(PictureHandOverTest, TheScreenshotTakesOnlyTheScreenTheAppWrote) {
    boot(ZV_ROGUE_APP);
    const struct {
        const char* fault;
        const char* why;    // in the error
        bool leftInPlace;   // what took the file's place is left there
        bool asRoot = false;  // the app gives a file away only as root
    } cases[] = {
        {"folder", "UIApplicationScreen.pixels is not a regular file", true},
        {"fifo", "UIApplicationScreen.pixels is not a regular file", true},
        {"link-to-fifo", "a link is in the place of", true},
        {"link-to-zero", "a link is in the place of", true},
        {"link-to-picture", "a link is in the place of", true},
        {"replaced", "UIApplicationScreen.pixels is not the file the app wrote", true},
        {"cut-short", "the file's size is not the picture's", false},
        {"false-header", "the file's size is not the picture's", false},
        {"grown", "the file's size is not the picture's", false},
        {"other-owner", "UIApplicationScreen.pixels belongs to another user", false, true},
        {"other-owner-same-group", "UIApplicationScreen.pixels belongs to another user", false, true},
        {"no-identity", "the app did not say which file it wrote", true},
        {"refuse", "no room on the disk", false},
    };
    bool leftOut = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        if (c.asRoot && ::geteuid() != 0) {
            leftOut = true;
            continue;
        }
        writeText(documents() + "/rogue-fault", c.fault);
        const std::string said = screenshot();
        EXPECT_NE(said.find(kScreenError), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(readText(shot()), kFormerShot);
        std::error_code ec;
        EXPECT_EQ(fs::symlink_status(tmp() + "/" + kScreenFile, ec).type() != fs::file_type::not_found, c.leftInPlace);
    }

    // The app's true screen is taken again, and taken away.
    writeText(documents() + "/rogue-fault", "none");
    EXPECT_EQ(screenshot().find(kScreenError), std::string::npos) << device.errors();
    auto image = CoreGraphics::Image::fromPNGFile(shot());
    ASSERT_TRUE(image);
    EXPECT_EQ(middleOf(*image), rogueColour());
    EXPECT_FALSE(fs::exists(tmp() + "/" + kScreenFile));
    EXPECT_EQ(device.quit(), 0) << device.errors();
    if (leftOut) GTEST_SKIP() << "the file given to another user is played as root only";
}

// A reply that names another file (the settings file, with that file's own identity):
// the home screen refuses it and removes nothing.
TEST_F(PictureHandOverTest, AReplyNamingAnotherFileRemovesNothing) {
    ASSERT_EQ(driver("defaults write com.halvendor.Zenvarin LockStatus -bool true"), 0);
    const std::string settings = root + "/var/mobile/Library/Preferences/com.halvendor.Zenvarin.plist";
    boot(ZV_ROGUE_APP);
    const std::string before = readText(settings);
    ASSERT_FALSE(before.empty());
    writeText(documents() + "/rogue-fault", "other-file");
    const std::string said = screenshot();
    EXPECT_NE(said.find(std::string(kScreenError) + "the app named " + settings + ", not its picture file"),
              std::string::npos)
        << said;
    EXPECT_EQ(readText(settings), before);
    EXPECT_EQ(readText(shot()), kFormerShot);
}

// The app clears a folder in the way of either picture (its own fixed names in its
// private tmp folder) and writes them there: the screenshot shows the app's screen, and
// so does the switcher's picture; not only once.
TEST_F(PictureHandOverTest, AFolderInThePlaceOfThePicturesIsClearedAndThePicturesWritten) {
    for (const char* name : {kScreenFile, kSnapshotFile}) {
        ASSERT_TRUE(fs::create_directories(tmp() + "/" + name + "/inside"));
    }
    boot(ZV_TEST_APP);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(screenshot().find(kScreenError), std::string::npos) << device.errors();
        auto image = CoreGraphics::Image::fromPNGFile(shot());
        ASSERT_TRUE(image);
        EXPECT_EQ(testAppSpotOf(*image), kTestAppBackground);
        if (round == 0) {
            ASSERT_TRUE(fs::create_directories(tmp() + "/" + kScreenFile));
        }
    }
    device.run("home");
    auto snapshot = CoreGraphics::Image::fromPNGFile(tmp() + "/" + kSnapshotFile);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(testAppSpotOf(*snapshot), kTestAppBackground);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// A full disk: the app cannot write its screen, and the screenshot fails saying so,
// leaving the former one; once there is room, the next screenshot is the app's screen.
TEST_F(PictureHandOverTest, AScreenTheAppCannotWriteFailsTheScreenshot) {
    boot(ZV_TEST_APP);
    writeText(documents() + "/disk-full", "");
    std::string said = screenshot();
    EXPECT_NE(said.find(std::string(kScreenError) + "the app could not write its screen"), std::string::npos) << said;
    EXPECT_EQ(readText(shot()), kFormerShot);
    // `screen` is unaffected.
    EXPECT_EQ(device.screen().app, "\"Home\"");

    fs::remove(documents() + "/disk-full");
    said = screenshot();
    EXPECT_EQ(said.find(kScreenError), std::string::npos) << said;
    auto image = CoreGraphics::Image::fromPNGFile(shot());
    ASSERT_TRUE(image);
    EXPECT_EQ(testAppSpotOf(*image), kTestAppBackground);
    EXPECT_EQ(device.quit(), 0) << device.errors();
}

// The app writes its pictures only inside the device root: with var/mobile/tmp a link
// to a folder outside, a screenshot fails saying so and the app writes nothing there,
// neither its screen nor its switcher picture.
TEST_F(PictureHandOverTest, AnAppWhoseTmpFolderLeadsOutsideTheRootWritesNoPictureThere) {
    const std::string outside = dir + "/outside";
    ASSERT_TRUE(fs::create_directories(outside));
    fs::remove_all(tmp());
    fs::create_directory_symlink(outside, tmp());
    boot(ZV_TEST_APP);
    const std::string said = screenshot();
    EXPECT_NE(said.find(std::string(kScreenError) + "the app writes no screen: the tmp folder " + tmp() +
                        " leads outside the device root"),
              std::string::npos)
        << said;
    EXPECT_EQ(readText(shot()), kFormerShot);
    EXPECT_EQ(device.screen().app, "\"Home\"");
    device.run("home");
    EXPECT_EQ(device.quit(), 0) << device.errors();
    EXPECT_TRUE(fs::is_empty(outside)) << fs::directory_iterator(outside)->path();
}

// The app switcher shows the picture the app wrote as it went, and only that file: in
// place of anything else there (the file given to another user too, in the app's own
// group or not, or when the app named none or another), the app's card
// shows the placeholder picture, with a log line. A home screen in this process, the
// rogue app as the settings app.
class SwitcherPictureTest : public sbtest::SpringBoardTest {};

TEST_F(SwitcherPictureTest, TheSwitcherShowsOnlyThePictureTheAppWrote) {
    ASSERT_TRUE(Foundation::Files::createDirectories(Foundation::Paths::settingsAppBundlePath()));
    installApp(Foundation::Paths::deviceRoot(), ZV_ROGUE_APP);
    ASSERT_TRUE(Foundation::Files::createDirectories(Foundation::Paths::preferencesDirectory()));
    ASSERT_TRUE(Foundation::Files::createDirectories(Foundation::Paths::documentsDirectory()));
    writeText(Foundation::Paths::preferencesDirectory() + "/com.halvendor.Zenvarin.plist", "settings");
    boot(SpringBoard::SBProfile::iOS6);
    const struct {
        const char* fault;
        bool shown;  // the app's true picture
        const char* logged;
        bool asRoot = false;  // the app gives a file away only as root
    } cases[] = {
        {"none", true, ""},
        {"link-to-picture", false, "a link is in the place of"},
        {"replaced", false, "is not the file the app wrote"},
        {"link-to-fifo", false, "a link is in the place of"},
        {"fifo", false, "is not a regular file"},
        {"cut-short", false, "is not a PNG picture"},
        {"other-owner", false, "UIApplicationSnapshot.png belongs to another user", true},
        {"other-owner-same-group", false, "UIApplicationSnapshot.png belongs to another user", true},
        {"other-file", false, "the app named"},
        {"no-identity", false, "the app did not say which file it wrote"},
    };
    bool leftOut = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        if (c.asRoot && ::geteuid() != 0) {
            leftOut = true;
            continue;
        }
        writeText(Foundation::Paths::documentsDirectory() + "/rogue-fault", c.fault);
        zvtest::LogCapture log;
        ASSERT_TRUE(device->tapIcon(kApp));
        ASSERT_TRUE(device->pressHome());
        ASSERT_TRUE(device->openSwitcher());
        auto picture = std::dynamic_pointer_cast<UIKit::UIImageView>(device->switcherPictureView(kApp));
        ASSERT_TRUE(picture && picture->image() && picture->image()->CGImage());
        const std::uint32_t shown = middleOf(*picture->image()->CGImage());
        if (c.shown) {
            EXPECT_EQ(shown, rogueColour());
        } else {
            EXPECT_NE(shown, rogueColour());
            EXPECT_NE(shown, plantedColour());
            EXPECT_TRUE(log.contains(c.logged));
        }
        ASSERT_TRUE(device->pressHome());  // closes the switcher
    }
    EXPECT_TRUE(fs::exists(Foundation::Paths::preferencesDirectory() + "/com.halvendor.Zenvarin.plist"));
    if (leftOut) GTEST_SKIP() << "the picture given to another user is played as root only";
}

}  // namespace
