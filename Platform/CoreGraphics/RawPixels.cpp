#include "Platform/CoreGraphics/RawPixels.h"

#include <cstring>

#include <cairo.h>

#include "Platform/CoreGraphics/PNGCodec.h"
#include "Platform/CoreGraphics/PixelMemory.h"

namespace CoreGraphics::RawPixels {
namespace {

constexpr char kMagic[8] = {'Z', 'V', 'A', 'R', 'G', 'B', '3', '2'};
constexpr std::uint32_t kMaxSide = 32767;  // cairo's limit
constexpr std::size_t kBytesPerPixel = 4;

void putLittleEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLittleEndian(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return std::nullopt;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0 || !pixels) return std::nullopt;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::vector<std::uint8_t> bytes(kHeaderSize + rowBytes * static_cast<std::size_t>(height));
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putLittleEndian(bytes.data() + 8, static_cast<std::uint32_t>(width));
    putLittleEndian(bytes.data() + 12, static_cast<std::uint32_t>(height));
    std::uint8_t* out = bytes.data() + kHeaderSize;
    for (int y = 0; y < height; ++y) {
        std::memcpy(out + rowBytes * static_cast<std::size_t>(y), pixels + static_cast<std::size_t>(stride) * y,
                    rowBytes);
    }
    return bytes;
}

cairo_surface_t* decode(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    auto fail = [&](const char* reason) -> cairo_surface_t* {
        if (error) *error = reason;
        return nullptr;
    };
    if (!bytes || size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return fail("not a raw ARGB32 picture");
    }
    const std::uint32_t width = getLittleEndian(bytes + 8);
    const std::uint32_t height = getLittleEndian(bytes + 12);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return fail("bad picture size");
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * height;
    if (pixelCount > static_cast<std::uint64_t>(PNG::kMaxPixels)) return fail("picture too large");
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    if (size - kHeaderSize != rowBytes * height) return fail("the pixels do not match the header's size");
    cairo_surface_t* surface = PixelMemory::createSurface(static_cast<int>(width), static_cast<int>(height));
    if (!surface) return fail("out of memory");
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    const std::uint8_t* in = bytes + kHeaderSize;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(pixels + static_cast<std::size_t>(stride) * y, in + rowBytes * y, rowBytes);
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace CoreGraphics::RawPixels
