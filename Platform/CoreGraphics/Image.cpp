/*
 * Wraps an owned cairo image surface and a scale into Image objects, made blank, filled with a
 * colour, decoded from PNG bytes or files, or read back from the uncompressed raw-pixel form.
 * Pixels leave as PNG bytes or files, as raw-pixel files, as single un-premultiplied colours, or
 * as new scaled or darkened-and-blurred Images. Surfaces in formats other than ARGB32 are first
 * copied into a temporary ARGB32 surface, which is destroyed once the bytes are used. Each method
 * that touches pixel memory directly flushes the surface before reading it and marks it dirty
 * after writing it, so cairo's cached state and the raw bytes stay in step.
 */
#include "Platform/CoreGraphics/Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include <cairo.h>

#include "Platform/CoreGraphics/Blur.h"
#include "Platform/CoreGraphics/PNGCodec.h"
#include "Platform/CoreGraphics/PixelMemory.h"
#include "Platform/CoreGraphics/RawPixels.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/Log.h"

namespace CoreGraphics {
namespace {

// cairo's own limit for image surfaces.
constexpr int kMaxDimension = 32767;
// Stands in for a path in the log when PNG bytes come from memory rather than a file.
constexpr const char* kDataSource = "data";

// An ARGB32 copy of an image surface of another format (null on failure).
cairo_surface_t* copyAsARGB32(cairo_surface_t* surface) {
    // The copy gets the source's size; the caller owns it and must destroy it.
    cairo_surface_t* converted = PixelMemory::createSurface(cairo_image_surface_get_width(surface),
                                                            cairo_image_surface_get_height(surface));
    if (!converted) {
        ZLOG_ERROR("Fail to convert image to ARGB32: out of memory");
        return nullptr;
    }
    cairo_t* cr = cairo_create(converted);
    // SOURCE replaces destination pixels instead of blending, so the fresh surface's prior
    // contents play no part.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Fail to convert image to ARGB32: {}", cairo_status_to_string(status));
        cairo_surface_destroy(converted);
        return nullptr;
    }
    // Flushed so that callers reading the raw bytes see what cairo painted.
    cairo_surface_flush(converted);
    return converted;
}

// `source` is used only to name the input in the error log.
std::shared_ptr<Image> decodePNG(const std::uint8_t* bytes, std::size_t size, const std::string& source) {
    std::string error;
    cairo_surface_t* surface = PNG::decode(bytes, size, &error);
    if (!surface) {
        ZLOG_ERROR("Fail to decode PNG image {}: {}", source, error);
        return nullptr;
    }
    // Decoded images always get scale 1; the Image takes ownership of the surface.
    return std::make_shared<Image>(surface);
}

}  // namespace

Image::Image(cairo_surface_t* surface, double scale) : surface_(surface), scale_(scale) {}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::create(int width, int height, double scale) {
    // The negated test also rejects a NaN scale, which fails every comparison.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || !(scale > 0)) {
        ZLOG_ERROR("Fail to create image of size {}x{} at scale {}", width, height, scale);
        return nullptr;
    }
    cairo_surface_t* surface = PixelMemory::createSurface(width, height);
    if (!surface) {
        ZLOG_ERROR("Fail to create image of size {}x{}: out of memory", width, height);
        return nullptr;
    }
    return std::make_shared<Image>(surface, scale);
}

std::shared_ptr<Image> Image::filled(int width, int height, RGBA color) {
    // Filled images are always at scale 1.
    auto image = create(width, height);
    if (!image) return nullptr;
    cairo_t* cr = cairo_create(image->surface_);
    // With SOURCE a translucent colour is stored as given, alpha included, not composited.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
}

std::shared_ptr<Image> Image::fromPNGData(const Foundation::Data& data) {
    return decodePNG(data.data(), data.size(), kDataSource);
}

std::shared_ptr<Image> Image::fromPNGFile(const std::string& path) {
    auto data = Foundation::Files::readFile(path);
    if (!data) {
        ZLOG_ERROR("Fail to read PNG image file {}", path);
        return nullptr;
    }
    return decodePNG(data->data(), data->size(), path);
}

std::optional<Foundation::Data> Image::pngData() const {
    // Pending cairo drawing is flushed before its bytes are handed to the encoder.
    cairo_surface_flush(surface_);
    cairo_format_t format = cairo_image_surface_get_format(surface_);
    cairo_surface_t* source = surface_;
    // ARGB32 and RGB24 are both 32-bit words the encoder reads directly; the format only says
    // whether alpha is present.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        source = copyAsARGB32(surface_);
        if (!source) return std::nullopt;
    }
    std::string error;
    auto png = PNG::encode(cairo_image_surface_get_data(source), cairo_image_surface_get_stride(source),
                           cairo_image_surface_get_width(source), cairo_image_surface_get_height(source),
                           cairo_image_surface_get_format(source) == CAIRO_FORMAT_ARGB32, &error);
    // Only a temporary converted copy is destroyed; the Image keeps its own surface.
    if (source != surface_) cairo_surface_destroy(source);
    if (!png) ZLOG_ERROR("Fail to encode PNG image: {}", error);
    return png;
}

bool Image::writePNG(const std::string& path, Foundation::Files::FileIdentity* written) const {
    auto data = pngData();
    if (!data) return false;
    // Durable persistence here, unlike the Scratch of raw-pixel files; the file is made readable
    // and writable by its owner only.
    if (!Foundation::Files::writeAtomically(path, *data, 0600, Foundation::Files::Persistence::Durable, written)) {
        ZLOG_ERROR("Fail to write PNG image to file {}", path);
        return false;
    }
    return true;
}

bool Image::writeRawPixels(const std::string& path, Foundation::Files::FileIdentity* written) const {
    cairo_surface_t* source = surface_;
    if (cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_ARGB32) {
        source = copyAsARGB32(surface_);
        if (!source) return false;
    }
    cairo_surface_flush(source);
    const int w = cairo_image_surface_get_width(source);
    const int h = cairo_image_surface_get_height(source);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(source));
    // Each stored row is packed with no padding, even where cairo pads its stride.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * RawPixels::kBytesPerPixel;
    const std::uint8_t* pixels = cairo_image_surface_get_data(source);
    const auto head = RawPixels::header(w, h);
    // Written straight from the surface, a row a piece unless the rows lie end to end
    // (fresh memory for a whole copy costs more than the write).
    std::vector<std::span<const std::uint8_t>> pieces{head};
    if (stride == rowBytes) {
        // One span covering all rows, e.g. 100 px wide at 4 bytes per pixel gives stride 400 =
        // rowBytes, so 400 * h bytes in one piece.
        pieces.emplace_back(pixels, rowBytes * static_cast<std::size_t>(h));
    } else {
        for (int y = 0; y < h; ++y) pieces.emplace_back(pixels + stride * static_cast<std::size_t>(y), rowBytes);
    }
    // A surface without pixel memory counts as a failed write.
    const bool ok = pixels && Foundation::Files::writeAtomically(path, pieces, 0600,
                                                                  Foundation::Files::Persistence::Scratch, written);
    if (source != surface_) cairo_surface_destroy(source);
    if (!ok) ZLOG_ERROR("Fail to write the picture {}", path);
    return ok;
}

std::shared_ptr<Image> Image::fromRawPixelsFile(const std::string& path) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<Image> {
        ZLOG_ERROR("Fail to read the picture {}: {}", path, reason);
        return nullptr;
    };
    int error = 0;
    Foundation::ScopedFD fd = Foundation::Files::openRegularFile(path, &error);
    if (!fd) return fail(std::strerror(error));
    struct stat st {};
    // The file's size from fstat lets the descriptor reader check the header against the real
    // length.
    if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
    std::string reason;
    auto image = fromRawPixelsDescriptor(fd.get(), static_cast<std::uint64_t>(st.st_size), &reason);
    return image ? image : fail(reason);
}

std::shared_ptr<Image> Image::fromRawPixelsDescriptor(int fd, std::uint64_t fileSize, std::string* error) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<Image> {
        if (error) *error = reason;
        return nullptr;
    };
    std::array<std::uint8_t, RawPixels::kHeaderSize> head{};
    // When the file is shorter than a header, nothing is read and readHeader judges the zeroed
    // header against `fileSize`.
    if (fileSize >= head.size() && !Foundation::Files::readExactly(fd, head.data(), head.size())) {
        return fail(std::strerror(errno));
    }
    std::string reason;
    const auto size = RawPixels::readHeader(head.data(), fileSize, &reason);
    if (!size) return fail(reason);
    // Read straight into the picture's memory.
    cairo_surface_t* surface = PixelMemory::createSurface(size->width, size->height);
    if (!surface) return fail("out of memory");
    // Wrapped at once so that every later failure frees the surface through ~Image.
    auto image = std::make_shared<Image>(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    // Rows are read into place one stride apart, leaving cairo's row padding untouched when stride
    // exceeds rowBytes.
    const std::size_t rowBytes = static_cast<std::size_t>(size->width) * RawPixels::kBytesPerPixel;
    std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    const bool read = stride == rowBytes
                          ? Foundation::Files::readExactly(fd, pixels, rowBytes * size->height)
                          : [&] {
                                for (int y = 0; y < size->height; ++y) {
                                    if (!Foundation::Files::readExactly(fd, pixels + stride * y, rowBytes)) {
                                        return false;
                                    }
                                }
                                return true;
                            }();
    // An EIO from readExactly is reported as the file ending too soon; other errors pass their own
    // text.
    if (!read) return fail(errno == EIO ? "the file ended before the picture" : std::strerror(errno));
    // Bytes were written behind cairo's back, so it must drop any cached view of the surface.
    cairo_surface_mark_dirty(surface);
    return image;
}

int Image::width() const { return cairo_image_surface_get_width(surface_); }
int Image::height() const { return cairo_image_surface_get_height(surface_); }

std::uint32_t Image::pixel(int x, int y) const {
    // Out-of-range coordinates read as 0, that is, fully transparent black.
    if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<long>(y) * cairo_image_surface_get_stride(surface_);
    // Both accepted formats keep a pixel as one native 32-bit word laid out 0xAARRGGBB.
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    switch (cairo_image_surface_get_format(surface_)) {
        case CAIRO_FORMAT_ARGB32: break;
        // RGB24 leaves the top byte unused, so it is forced to opaque.
        case CAIRO_FORMAT_RGB24: return p | 0xff000000u;
        // Other formats are not decoded and give 0.
        default: return 0;
    }
    std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    // Example: a = 128 and a premultiplied channel of 64 give (64 * 255 + 64) / 128 = 128; the min
    // keeps rounding from passing 255.
    auto unpremultiply = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (unpremultiply((p >> 16) & 0xff) << 16) | (unpremultiply((p >> 8) & 0xff) << 8) |
           unpremultiply(p & 0xff);
}

std::shared_ptr<Image> Image::scaledTo(int width, int height) const {
    // The result keeps this image's scale, so only its pixel size changes.
    auto result = create(width, height, scale_);
    if (!result) return nullptr;
    cairo_surface_flush(surface_);
    cairo_t* cr = cairo_create(result->surface_);
    // E.g. 400x200 drawn at 100x100 scales by 0.25 across and 0.5 down.
    cairo_scale(cr, static_cast<double>(width) / this->width(), static_cast<double>(height) / this->height());
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // PAD repeats the edge pixels, so filtering at the border does not pull in transparent pixels
    // from outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(result->surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
        ZLOG_ERROR("Fail to scale an image to {}x{}: {}", width, height, cairo_status_to_string(status));
        return nullptr;
    }
    return result;
}

std::shared_ptr<Image> Image::fittedWithin(const std::shared_ptr<Image>& image, int maxWidth, int maxHeight) {
    if (!image || maxWidth <= 0 || maxHeight <= 0) return nullptr;
    const int width = image->width(), height = image->height();
    if (width <= maxWidth && height <= maxHeight) return image;
    // The tighter ratio wins: 4000x3000 into 1000x1000 gives min(0.25, 0.333) = 0.25, so 1000x750.
    const double factor = std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
    // Clamping keeps a side at least 1 px, e.g. 10000x1 into 100x100 rounds the height 0.01 to 0,
    // raised to 1.
    const int w = std::clamp(static_cast<int>(std::lround(width * factor)), 1, maxWidth);
    const int h = std::clamp(static_cast<int>(std::lround(height * factor)), 1, maxHeight);
    return image->scaledTo(w, h);
}

std::shared_ptr<Image> Image::darkenedAndBlurred(double darkness, double radius) const {
    // The result is at scale 1, whatever this image's scale.
    auto result = create(width(), height());
    if (!result) return nullptr;
    cairo_surface_flush(surface_);
    cairo_surface_t* source = surface_;
    if (cairo_image_surface_get_format(surface_) != CAIRO_FORMAT_ARGB32) {
        source = copyAsARGB32(surface_);
        if (!source) return nullptr;
    }
    // Flushed before the filter writes straight into the result's memory.
    cairo_surface_flush(result->surface_);
    bool done = Filters::darkenAndBlur(
        cairo_image_surface_get_data(source), cairo_image_surface_get_stride(source),
        cairo_image_surface_get_data(result->surface_), cairo_image_surface_get_stride(result->surface_), width(),
        height(), darkness, radius);
    cairo_surface_mark_dirty(result->surface_);
    if (source != surface_) cairo_surface_destroy(source);
    if (!done) {
        ZLOG_ERROR("Fail to darken and blur image of size {}x{}: out of memory", width(), height());
        return nullptr;
    }
    return result;
}

}  // namespace CoreGraphics
