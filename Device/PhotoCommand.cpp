// `photo add FILE`: copies a PNG picture into the device's photo library (the DCIM
// folder of the mobile home), where the settings app's photo picker offers it under
// its file name. What is not a readable PNG, or has a name that is not UTF-8 text (the
// picker could not show it), is refused; the copy goes through
// Device/FileInstall.h, so nothing planted in the folder is written through, and a
// link in the library folder's own place is refused.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Device/DeviceCommands.h"
#include "Device/DriverEntry.h"
#include "Device/FileInstall.h"
#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/UIKit/UIPhotoLibrary.h"

namespace Device {
namespace {

constexpr const char* kUsage = "usage: zenvarin-device photo add FILE\n";
// The user's pictures are theirs alone, as the other user files are.
constexpr mode_t kPictureMode = 0600;
constexpr mode_t kFolderMode = 0755;

// `reason` repeats paths and names as printableText shows them.
int fail(const std::string& reason) {
    std::fprintf(stderr, "zenvarin-device: photo add: %s\n", reason.c_str());
    return kExitFailed;
}

// The library folder, made when missing; refused when something else (a link, a
// file) stands in its place.
bool prepareFolder(std::string* error) {
    std::string path = Foundation::Paths::homeDirectory();
    for (const std::string part : {"Media", "DCIM"}) {
        path = Foundation::Files::appendingPathComponent(path, part);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                *error = Foundation::printableText(path) + " is not a folder";
                return false;
            }
            continue;
        }
        if (errno != ENOENT || ::mkdir(path.c_str(), kFolderMode) != 0) {
            *error = "cannot make " + Foundation::printableText(path) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

int runPhoto(const Args& args) {
    if (args.size() != 2 || args[0] != "add") {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string& file = args[1];
    const std::string name = Foundation::Files::lastPathComponent(file);
    if (!Foundation::isValidUTF8(name)) {
        return fail("the file name " + Foundation::quotedText(name) + " is not UTF-8 text (the picker cannot show it)");
    }
    if (!UIKit::UIPhotoLibrary::isPictureName(name)) {
        return fail("'" + Foundation::printableText(name) + "' does not end in .png");
    }
    const std::string shownFile = Foundation::printableText(file);
    int readError = 0;
    auto bytes = Foundation::Files::readFile(file, &readError, UIKit::UIPhotoLibrary::kMaxPictureBytes);
    if (!bytes) return fail("cannot read " + shownFile + ": " + std::strerror(readError ? readError : EIO));
    if (!CoreGraphics::Image::fromPNGData(*bytes)) return fail(shownFile + " is not a readable PNG picture");

    const std::string folder = Foundation::Paths::photoLibraryDirectory();
    if (!Foundation::Files::isDirectory(Foundation::Paths::homeDirectory())) {
        return fail("the device has no mobile home; run zenvarin-device init first");
    }
    std::string error;
    if (!prepareFolder(&error)) return fail(error);
    if (auto installed = installFile(file, Foundation::Files::appendingPathComponent(folder, name), kPictureMode);
        !installed) {
        return fail(installed.error());
    }
    std::printf("%s\n", Foundation::printableText(name).c_str());
    return kExitOK;
}

}  // namespace Device
