// An app that speaks the control channel itself, in the settings app's place, for the
// home screen's side of the pictures an app hands over (AppControlChannel.h): it
// answers every command, and to `render` and `background` it writes a true picture
// (raw pixels, a PNG) in its tmp folder, filled with kTrueColour, and names the file
// and its identity in its reply, as the settings app does. Then it does what
// Documents/rogue-fault says (read at each of those commands; none when missing):
//
//   folder, fifo          puts a folder or a FIFO in the file's place
//   link-to-fifo          a link to a FIFO
//   link-to-zero          a link to /dev/zero
//   link-to-picture       a link to another true picture
//   replaced              another true picture (another file) renamed over it
//   cut-short             cuts the file short where it lies
//   false-header          rewrites its header in place to claim a taller picture
//   grown                 adds bytes to its end
//   other-owner           gives the file to another user (uid and gid 65534) where it
//                         lies: the very file still (root only)
//   other-owner-same-group  the same, to another user (uid 65534) of the app's own group
//   other-file            names the settings file (and that file's identity) instead
//   no-identity           names the file without its identity
//   refuse                answers that it could not write (no room on the disk)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/UIKit/AppControlChannel.h"
#include "Platform/UIKit/UIApplicationHostChannel.h"

namespace {

namespace C = UIKit::AppChannel;
using Foundation::Value;

constexpr const char* kFaultFile = "rogue-fault";
constexpr const char* kSettingsFile = "com.halvendor.Zenvarin.plist";
constexpr int kWidth = 375, kHeight = 667;
constexpr CoreGraphics::RGBA kTrueColour{0.1, 0.7, 0.2, 1};
constexpr CoreGraphics::RGBA kOtherColour{0.9, 0.1, 0.8, 1};
constexpr double kWaitSeconds = 600;
// The user "nobody".
constexpr uid_t kOtherUser = 65534;

std::string fault() {
    std::ifstream in(Foundation::Paths::documentsDirectory() + "/" + kFaultFile);
    std::string word;
    in >> word;
    return word.empty() ? "none" : word;
}

bool writePicture(const std::string& path, bool png, CoreGraphics::RGBA colour) {
    auto image = CoreGraphics::Image::filled(kWidth, kHeight, colour);
    return image && (png ? image->writePNG(path) : image->writeRawPixels(path));
}

void putIdentity(Foundation::Dictionary& reply, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    reply[C::kKeyDevice] = Value(static_cast<std::int64_t>(st.st_dev));
    reply[C::kKeyInode] = Value(static_cast<std::int64_t>(st.st_ino));
}

void plant(const std::string& what, const std::string& path, bool png) {
    const std::string tmp = Foundation::Files::deletingLastPathComponent(path);
    const std::string other = tmp + "/other-" + Foundation::Files::lastPathComponent(path);
    std::error_code ec;
    auto inPlace = [&](auto change) {
        std::filesystem::remove(path, ec);
        change();
    };
    if (what == "folder") {
        inPlace([&] { ::mkdir(path.c_str(), 0700); });
    } else if (what == "fifo") {
        inPlace([&] { ::mkfifo(path.c_str(), 0600); });
    } else if (what == "link-to-fifo") {
        std::filesystem::remove(other, ec);
        ::mkfifo(other.c_str(), 0600);
        inPlace([&] { ::symlink(other.c_str(), path.c_str()); });
    } else if (what == "link-to-zero") {
        inPlace([&] { ::symlink("/dev/zero", path.c_str()); });
    } else if (what == "link-to-picture") {
        writePicture(other, png, kOtherColour);
        inPlace([&] { ::symlink(other.c_str(), path.c_str()); });
    } else if (what == "replaced") {
        writePicture(other, png, kOtherColour);
        std::filesystem::rename(other, path, ec);
    } else if (what == "cut-short") {
        ::truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path, ec) / 2));
    } else if (what == "false-header") {
        Foundation::ScopedFD fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        const unsigned char taller[4] = {0xff, 0x02, 0, 0};  // 767 rows
        if (fd) ::pwrite(fd.get(), taller, sizeof taller, png ? 20 : 12);
    } else if (what == "grown") {
        std::ofstream(path, std::ios::app | std::ios::binary) << std::string(4096, 'x');
    } else if (what == "other-owner") {
        ::chown(path.c_str(), kOtherUser, kOtherUser);
    } else if (what == "other-owner-same-group") {
        ::chown(path.c_str(), kOtherUser, static_cast<gid_t>(-1));  // the group stays the app's
    }
}

// Writes the picture, names it in `reply` under `key`, then does what the fault says.
void handOver(Foundation::Dictionary& reply, const char* name, bool png, const char* key) {
    const std::string what = fault();
    const std::string path = Foundation::Paths::temporaryDirectory() + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // what the last fault left
    if (what == "refuse") {
        reply[C::kKeyOK] = Value(false);
        reply[C::kKeyError] = Value("no room on the disk");
        return;
    }
    if (!writePicture(path, png, kTrueColour)) {
        reply[C::kKeyOK] = Value(false);
        reply[C::kKeyError] = Value("the picture could not be written");
        return;
    }
    if (what == "other-file") {
        const std::string settings = Foundation::Paths::preferencesDirectory() + "/" + kSettingsFile;
        reply[key] = Value(settings);
        putIdentity(reply, settings);
        return;
    }
    reply[key] = Value(path);
    if (what != "no-identity") putIdentity(reply, path);
    plant(what, path, png);
}

}  // namespace

int main() {
    C::AppChannelConnection channel{Foundation::ScopedFD(C::kChannelDescriptor)};
    auto hello = C::makeMessage(C::kHello);
    hello[C::kKeyPid] = Value(static_cast<std::int64_t>(::getpid()));
    if (!channel.send(hello)) return 1;
    for (;;) {
        Foundation::Dictionary message;
        if (channel.receive(&message, kWaitSeconds) != C::AppChannelConnection::Status::Message) return 0;
        const std::string name = C::messageName(message);
        if (name == C::kWelcome) continue;
        auto reply = C::makeMessage(C::kReply);
        reply[C::kKeyOK] = Value(true);
        if (name == C::kRender) {
            handOver(reply, UIKit::UIApplicationHostChannel::kScreenFileName, false, C::kKeyPath);
        } else if (name == C::kBackground) {
            handOver(reply, UIKit::UIApplicationHostChannel::kSnapshotFileName, true, C::kKeySnapshot);
        } else if (name == C::kScreen) {
            reply[C::kKeyLines] = Value(Foundation::Array{});
        }
        channel.send(reply);
        if (name == C::kTerminate) return 0;
    }
}
