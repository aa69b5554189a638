/*
 * Lists, loads and crops the PNG pictures of the photo library folder. pictureNames keeps entries
 * that pass isPictureName, are regular files judged without following links, and have UTF-8 names,
 * then sorts them. pictureNamed checks the name the same way, opens it without following links,
 * reads it through readAll under kMaxPictureBytes and decodes it as PNG. centreCropped does not
 * touch the folder: it crops any image with cairo.
 */
#include "Platform/UIKit/UIPhotoLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <cairo.h>

#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/PrintableText.h"
#include "Platform/Foundation/ScopedFD.h"
#include "Platform/Foundation/UTF8.h"

namespace UIKit {

namespace {

bool endsWithPictureExtension(const std::string& name) {
    const std::string extension = UIPhotoLibrary::kPictureExtension;
    // The name must be longer than the extension, so ".png" alone is refused.
    if (name.size() <= extension.size()) return false;
    // Each name character is lowercased before comparing, so "A.PNG" matches; the extension must
    // therefore be written in lowercase.
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<long>(extension.size()),
                      [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

// The whole file behind `fd`, a regular file of at most `maxBytes`.
std::optional<Foundation::Data> readAll(int fd, const std::string& path, std::size_t maxBytes) {
    struct stat info {};
    // fstat checks the file actually opened, not the path, and the size is checked before any
    // buffer is reserved.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ZLOG_ERROR("The photo {} is not a regular file", path);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        ZLOG_ERROR("The photo {} is larger than {} bytes", path, maxBytes);
        return std::nullopt;
    }
    Foundation::Data bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ZLOG_ERROR("Cannot read the photo {}: {}", path, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked again while reading because the file can grow after fstat; an interrupted read
        // is retried.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ZLOG_ERROR("The photo {} is larger than {} bytes", path, maxBytes);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

}  // namespace

std::string UIPhotoLibrary::directory() { return Foundation::Paths::photoLibraryDirectory(); }

bool UIPhotoLibrary::isPictureName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
           endsWithPictureExtension(name);
}

std::vector<std::string> UIPhotoLibrary::pictureNames() {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form reports instead of throwing; a missing folder is an empty library, with
    // no warning.
    std::filesystem::directory_iterator it(directory(), error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) {
            ZLOG_WARN("Cannot list the photo library {}: {}", directory(), error.message());
        }
        return names;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!isPictureName(name)) continue;
        std::error_code statusError;
        // symlink_status: a link is never taken for the picture it points to.
        if (!std::filesystem::is_regular_file(entry.symlink_status(statusError)) || statusError) continue;
        // A picker shows the name: what is not text cannot be shown.
        if (!Foundation::isValidUTF8(name)) {
            ZLOG_WARN("The photo {} is left out of the photo library: its name is not UTF-8 text",
                      Foundation::printableText(entry.path().string()));
            continue;
        }
        names.push_back(name);
    }
    // std::string compares bytes, so the order does not depend on the locale.
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<CoreGraphics::Image> UIPhotoLibrary::pictureNamed(const std::string& name) {
    if (!isPictureName(name)) {
        ZLOG_ERROR("'{}' names no picture of the photo library", name);
        return nullptr;
    }
    // isPictureName refused '/', "." and "..", so the path names an entry directly inside the
    // folder.
    const std::string path = Foundation::Files::appendingPathComponent(directory(), name);
    // O_NOFOLLOW makes open fail on a link; O_NONBLOCK keeps a FIFO under a picture name from
    // blocking the open, and readAll then refuses it as not a regular file.
    Foundation::ScopedFD fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        ZLOG_ERROR("Cannot open the photo {}: {}", path, std::strerror(errno));
        return nullptr;
    }
    auto bytes = readAll(fd.get(), path, kMaxPictureBytes);
    if (!bytes) return nullptr;
    auto image = CoreGraphics::Image::fromPNGData(*bytes);
    if (!image) ZLOG_ERROR("The photo {} is not a readable PNG picture", path);
    return image;
}

std::shared_ptr<CoreGraphics::Image> UIPhotoLibrary::centreCropped(const std::shared_ptr<CoreGraphics::Image>& image,
                                                                   double width, double height) {
    if (!image) return nullptr;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        ZLOG_ERROR("Cannot crop a picture to proportions {} x {}", width, height);
        return nullptr;
    }
    const int w = image->width();
    const int h = image->height();
    const double aspect = width / height;
    int cropWidth = w;
    // Starts from the full width: for a 400x300 image cropped to 1 : 1, cropHeight is 400, more
    // than 300, so the crop becomes 300x300.
    int cropHeight = static_cast<int>(std::lround(w / aspect));
    if (cropHeight > h) {
        cropHeight = h;
        cropWidth = static_cast<int>(std::lround(h * aspect));
    }
    // Clamping keeps extreme proportions that round to 0 or past the image within 1 to the image's
    // size.
    cropWidth = std::clamp(cropWidth, 1, w);
    cropHeight = std::clamp(cropHeight, 1, h);
    auto cropped = CoreGraphics::Image::create(cropWidth, cropHeight, image->scale());
    if (!cropped) return nullptr;
    // Pending drawing on the source surface is flushed before cairo reads its pixels.
    cairo_surface_flush(image->surface());
    cairo_t* cr = cairo_create(cropped->surface());
    // SOURCE copies the pixels, alpha included, instead of blending them over the new surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Integer halving: for the 300x300 crop of a 400x300 image the offset is (-50, 0). An odd
    // leftover puts the extra pixel on the right or bottom side.
    cairo_set_source_surface(cr, image->surface(), -((w - cropWidth) / 2), -((h - cropHeight) / 2));
    cairo_paint(cr);
    // The status is read before the context is destroyed, because it belongs to the context.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(cropped->surface());
    if (status != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Cannot crop a picture: {}", cairo_status_to_string(status));
        return nullptr;
    }
    return cropped;
}

}  // namespace UIKit
