/*
 * Implements both ends of the picture hand-over. The app asks placeFor for a cleared path in its
 * tmp folder, and putIdentity puts the written file's device and inode in its reply. The home
 * screen turns that reply into a Named with namedIn, decodes the file with read, and deletes it
 * afterwards with removeIfSame. placeFor, read and removeIfSame first check, through
 * liesInsideDeviceRoot, that the folder resolves inside the device root. Every path comes from
 * pathOf, so both sides compute the same place. read checks the file twice, with lstat before
 * opening and with fstat on the open descriptor.
 */
#include "Platform/UIKit/AppPictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <spdlog/fmt/fmt.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/UIKit/AppControlChannel.h"

namespace UIKit::AppPictureFile {
namespace {

namespace C = AppChannel;
namespace fs = std::filesystem;
using Foundation::printableText;

// A PNG picture of the screen is far smaller; raw pixels are bounded by their header.
constexpr std::uint64_t kMaxPNGBytes = Foundation::Files::kDefaultMaxReadBytes;

// Reasons handed back in *error or logged; each path filling a {} slot is passed through
// printableText first.
constexpr const char* kErrorOutsideRoot = "the tmp folder {} leads outside the device root {} (to {})";
constexpr const char* kErrorUnresolved = "cannot resolve the tmp folder {}: {}";
constexpr const char* kErrorNamedOther = "the app named {}, not its picture file {}";
constexpr const char* kErrorNamedNone = "the app named no picture file";
constexpr const char* kErrorNoIdentity = "the app did not say which file it wrote";
constexpr const char* kErrorMissing = "{} is missing";
constexpr const char* kErrorLink = "a link is in the place of {}";
constexpr const char* kErrorNotRegular = "{} is not a regular file";
constexpr const char* kErrorOtherUser = "{} belongs to another user";
constexpr const char* kErrorOtherFile = "{} is not the file the app wrote";
constexpr const char* kErrorCannotOpen = "cannot open {}: {}";
constexpr const char* kErrorBadPicture = "{}: {}";
constexpr const char* kErrorPNGTooLarge = "{} is larger than a picture of the screen can be";
constexpr const char* kErrorNotPNG = "{} is not a PNG picture";
constexpr const char* kLogRefused = "Writing no picture: {}";
constexpr const char* kLogCleared = "Removed {} that was in the place of {}";
constexpr const char* kLogNotCleared = "Cannot remove {} that is in the place of {}: {}";

// Whether `folder`, links resolved, lies inside the device root, links resolved; why
// not in *error.
bool liesInsideDeviceRoot(const std::string& folder, std::string* error) {
    std::error_code ec;
    // The folder is only resolved once the root has been; a failure of either resolution ends in
    // the unresolved reason with that failure's message.
    const fs::path root = fs::canonical(Foundation::Paths::deviceRoot(), ec);
    const fs::path resolved = ec ? fs::path() : fs::canonical(folder, ec);
    if (ec) {
        *error = fmt::format(kErrorUnresolved, printableText(folder), ec.message());
        return false;
    }
    // The comparison is by path component, not by characters: a root of /a/root and a folder
    // resolving to /a/rootx/tmp differ at "rootx", so rootEnd stops short and the folder counts as
    // outside.
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    // The folder must lie strictly below the root: a tmp folder that resolves to the root itself
    // is refused.
    if (rootEnd == root.end() && resolved != root) return true;
    *error = fmt::format(kErrorOutsideRoot, printableText(folder), printableText(Foundation::Paths::deviceRoot()),
                         printableText(resolved.string()));
    return false;
}

// Only reached for what lstat reports as not a regular file, so anything not listed before the
// last line (a character or block device) is named a device file.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device file";
}

// Removes what is not a regular file at `path` (a folder with what it holds, never
// following a link), so that the next write can put its file there.
void clearTheWay(const std::string& path) {
    struct stat st {};
    // When nothing is at the path, or a regular file is, nothing is removed: the writer can create
    // or replace a regular file itself.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    std::error_code ec;
    // std::filesystem::remove_all does not follow a link; it removes the link itself, and it
    // removes a folder with everything inside it.
    fs::remove_all(path, ec);
    if (ec) {
        ZLOG_ERROR(kLogNotCleared, kindOf(st.st_mode), path, ec.message());
    } else {
        ZLOG_WARN(kLogCleared, kindOf(st.st_mode), path);
    }
}

// Widened to the unsigned 64-bit fields that FileIdentity compares.
Foundation::Files::FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::uint64_t> integerIn(const Foundation::Dictionary& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->second.integerValue()) return std::nullopt;
    // A negative integer comes back as the same bits unsigned, undoing putIdentity's cast: an
    // inode above 2^63 travels as a negative int64 and reads back unchanged. A value that is not
    // an integer gives nothing.
    return static_cast<std::uint64_t>(*it->second.integerValue());
}

// The file the app wrote, opened for reading: nothing with the reason in *error when
// what is in its place is anything else. Its size in *size.
Foundation::ScopedFD openNamed(const Named& named, std::uint64_t* size, std::string* error) {
    auto fail = [&](std::string reason) {
        *error = std::move(reason);
        return Foundation::ScopedFD();
    };
    const std::string shown = printableText(named.path);
    // Looked at before it is opened: opening a FIFO or a device can block or act.
    struct stat st {};
    // lstat does not follow a link, so a link at the path is reported as a link and not as its
    // target.
    if (::lstat(named.path.c_str(), &st) != 0) {
        return fail(errno == ENOENT ? fmt::format(kErrorMissing, shown)
                                    : fmt::format(kErrorCannotOpen, shown, std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode)) return fail(fmt::format(kErrorLink, shown));
    if (!S_ISREG(st.st_mode)) return fail(fmt::format(kErrorNotRegular, shown));
    // Without following a link, without blocking: another file may have come since.
    Foundation::ScopedFD fd(::open(named.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return fail(errno == ELOOP ? fmt::format(kErrorLink, shown)
                                   : fmt::format(kErrorCannotOpen, shown, std::strerror(errno)));
    }
    // The checks are repeated on the open descriptor because the file at the path may have been
    // replaced between lstat and open; only what fstat reports here is trusted for size and
    // identity.
    if (::fstat(fd.get(), &st) != 0) return fail(fmt::format(kErrorCannotOpen, shown, std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return fail(fmt::format(kErrorNotRegular, shown));
    if (st.st_uid != ::geteuid()) return fail(fmt::format(kErrorOtherUser, shown));
    // The device and inode must equal those the app put in its reply, so a different regular file
    // of the same user at the same name is still refused.
    if (identityOf(st) != named.identity) return fail(fmt::format(kErrorOtherFile, shown));
    *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::shared_ptr<CoreGraphics::Image> readPNG(int fd, std::uint64_t size, const std::string& shown,
                                             std::string* error) {
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (size > kMaxPNGBytes) {
        *error = fmt::format(kErrorPNGTooLarge, shown);
        return nullptr;
    }
    Foundation::Data bytes(static_cast<std::size_t>(size));
    if (!Foundation::Files::readExactly(fd, bytes.data(), bytes.size())) {
        *error = fmt::format(kErrorBadPicture, shown, errno == EIO ? "the file ended early" : std::strerror(errno));
        return nullptr;
    }
    auto image = CoreGraphics::Image::fromPNGData(bytes);
    if (!image) *error = fmt::format(kErrorNotPNG, shown);
    return image;
}

}  // namespace

std::string pathOf(const std::string& name) {
    // Both the app and the home screen build the path this way, so namedIn can demand an exact
    // match.
    return Foundation::Files::appendingPathComponent(Foundation::Paths::temporaryDirectory(), name);
}

std::optional<std::string> placeFor(const std::string& name, std::string* error) {
    std::string reason;
    if (!liesInsideDeviceRoot(Foundation::Paths::temporaryDirectory(), &reason)) {
        ZLOG_ERROR(kLogRefused, reason);
        // Unlike the home screen's calls, error may be null here; the reason is logged either way.
        if (error) *error = reason;
        return std::nullopt;
    }
    const std::string path = pathOf(name);
    // Clearing happens only after the folder passed the root check, so nothing outside the device
    // root is removed.
    clearTheWay(path);
    return path;
}

void putIdentity(Foundation::Dictionary& reply, const Foundation::Files::FileIdentity& identity) {
    // Stored as signed 64-bit integers keeping the bits of the unsigned values; integerIn reverses
    // the cast.
    reply[C::kKeyDevice] = Foundation::Value(static_cast<std::int64_t>(identity.device));
    reply[C::kKeyInode] = Foundation::Value(static_cast<std::int64_t>(identity.inode));
}

std::optional<Named> namedIn(const Foundation::Dictionary& reply, const char* key, const std::string& name,
                             std::string* error) {
    const auto path = C::stringEntry(reply, key);
    const std::string known = pathOf(name);
    // Checked in order: a missing path, then a path other than the known one, then a missing
    // identity; the first failure gives the reason.
    if (!path) {
        *error = kErrorNamedNone;
        return std::nullopt;
    }
    // An exact string comparison: a path spelled differently for the same file (an extra slash, a
    // dot component) is refused.
    if (*path != known) {
        *error = fmt::format(kErrorNamedOther, printableText(*path), printableText(known));
        return std::nullopt;
    }
    const auto device = integerIn(reply, C::kKeyDevice);
    const auto inode = integerIn(reply, C::kKeyInode);
    if (!device || !inode) {
        *error = kErrorNoIdentity;
        return std::nullopt;
    }
    return Named{known, {*device, *inode}};
}

std::shared_ptr<CoreGraphics::Image> read(const Named& named, Form form, std::string* error) {
    std::string reason;
    // named.path is the known path from namedIn, so its folder is the tmp folder, checked again
    // here because links may have changed since the app wrote.
    if (!liesInsideDeviceRoot(Foundation::Files::deletingLastPathComponent(named.path), &reason)) {
        *error = reason;
        return nullptr;
    }
    std::uint64_t size = 0;
    Foundation::ScopedFD fd = openNamed(named, &size, error);
    if (!fd) return nullptr;
    const std::string shown = printableText(named.path);
    if (form == Form::PNG) return readPNG(fd.get(), size, shown, error);
    // For raw pixels the decoder reads from the descriptor itself, given the size fstat reported,
    // and reports its own reason.
    auto image = CoreGraphics::Image::fromRawPixelsDescriptor(fd.get(), size, &reason);
    if (!image) *error = fmt::format(kErrorBadPicture, shown, reason);
    return image;
}

void removeIfSame(const Named& named) {
    std::string outside;
    // Outside the device root, or when the check fails, nothing is removed and nothing is
    // reported.
    if (!liesInsideDeviceRoot(Foundation::Files::deletingLastPathComponent(named.path), &outside)) return;
    struct stat st {};
    // Only a regular file with the named device and inode is unlinked; a link or a replacement at
    // the path is left alone, and an unlink failure is ignored.
    if (::lstat(named.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && identityOf(st) == named.identity) {
        ::unlink(named.path.c_str());
    }
}

}  // namespace UIKit::AppPictureFile
