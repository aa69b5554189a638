/*
 * Writes and checks the 16-byte header of raw pixel files. header lays out the magic and both
 * sides, and readHeader accepts a file only when its magic, sides, pixel count and exact length
 * all agree.
 */
#include "Platform/CoreGraphics/RawPixels.h"

#include <cstring>

#include "Platform/CoreGraphics/PNGCodec.h"

namespace CoreGraphics::RawPixels {
namespace {

constexpr char kMagic[8] = {'Z', 'V', 'A', 'R', 'G', 'B', '3', '2'};
constexpr std::uint32_t kMaxSide = 32767;  // cairo's limit

// Byte order is spelled out one byte at a time, so the header reads the same whatever the host's
// order: 0x12345678 is stored as 78 56 34 12.
void putLittleEndian(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLittleEndian(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> header(int width, int height) {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putLittleEndian(bytes.data() + 8, static_cast<std::uint32_t>(width));
    putLittleEndian(bytes.data() + 12, static_cast<std::uint32_t>(height));
    return bytes;
}

std::optional<Size> readHeader(const std::uint8_t* bytes, std::uint64_t fileSize, std::string* error) {
    auto fail = [&](const char* reason) -> std::optional<Size> {
        if (error) *error = reason;
        return std::nullopt;
    };
    // The length test comes first, so the magic and the sides are read only from a file of at
    // least 16 bytes.
    if (fileSize < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return fail("not a raw ARGB32 picture");
    }
    const std::uint32_t width = getLittleEndian(bytes + 8);
    const std::uint32_t height = getLittleEndian(bytes + 12);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return fail("bad picture size");
    // Both sides are at most 32767, so the 64-bit product cannot overflow. It can still reach
    // about 1.07 billion, far above the PNG limit of 2^26.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (pixels > static_cast<std::uint64_t>(PNG::kMaxPixels)) return fail("picture too large");
    // Example: 100 by 50 pixels need exactly 16 + 20000 bytes. The subtraction cannot wrap,
    // because of the length test above.
    if (fileSize - kHeaderSize != pixels * kBytesPerPixel) return fail("the file's size is not the picture's");
    return Size{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace CoreGraphics::RawPixels
