// PNG in and out: round trips, every colour type on the way in, our writer against
// cairo's reader and cairo's writer against ours, and garbage that must not crash.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/CoreGraphics/PNGCodec.h"
#include "Platform/CoreGraphics/RawPixels.h"
#include "Platform/Foundation/Files.h"
#include "support/TestSupport.h"

namespace {

using CoreGraphics::Image;

// Small PNGs written by hand (zlib-compressed, filter 0): 8-bit grey 3x2 (0, 128,
// 255 / 10, 20, 30); grey+alpha 2x1 (200 opaque, 100 at alpha 64); palette 2x1 with
// transparency (red opaque, green at alpha 128); 16-bit RGB 1x1 (0x1234, 0xff00,
// 0x0080); Adam7-interlaced RGBA 3x3 with pixel (x, y) = (100x, 100y, 50, 255).
const Foundation::Data kGray8{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0xb8, 0x1f, 0x39,
    0xc6, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x68, 0xf8, 0xcf,
    0xc0, 0x25, 0x22, 0x07, 0x00, 0x08, 0x67, 0x01, 0xbc, 0x9c, 0x67, 0x35, 0xa0, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const Foundation::Data kGrayAlpha{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00, 0x00, 0x5e, 0x2b, 0xb7,
    0x01, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0xf1, 0x3f, 0xc5,
    0x01, 0x00, 0x07, 0x2a, 0x02, 0x6c, 0x2f, 0xe1, 0x5d, 0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const Foundation::Data kPalette{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xc3, 0xfc, 0x8f,
    0xb8, 0x00, 0x00, 0x00, 0x06, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0xd2,
    0x87, 0xef, 0x71, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0xff, 0x80, 0x08, 0x0f, 0xb3,
    0x6a, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x04, 0x00,
    0x00, 0x04, 0x00, 0x02, 0xbf, 0x7a, 0x3f, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};
const Foundation::Data kRGB16{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0xc0, 0xe7, 0x8f,
    0x9d, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x32, 0xf9, 0xcf,
    0xc0, 0xd0, 0x00, 0x00, 0x05, 0xf3, 0x01, 0xc6, 0x46, 0x2a, 0x8c, 0x56, 0x00, 0x00, 0x00, 0x00,
    0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const Foundation::Data kInterlacedRGBA{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x01, 0x21, 0x2f, 0x85,
    0x29, 0x00, 0x00, 0x00, 0x25, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x15, 0xc7, 0x41, 0x11, 0x00,
    0x00, 0x0c, 0xc2, 0xb0, 0x6a, 0x42, 0x13, 0x62, 0x71, 0xc5, 0xc6, 0x23, 0x3d, 0x00, 0x54, 0xb2,
    0x10, 0x35, 0x0f, 0xef, 0x79, 0x0b, 0xab, 0x7e, 0x79, 0x07, 0x54, 0xde, 0x11, 0xc2, 0x80, 0x77,
    0x6e, 0x4c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The offset is 8 signature bytes, 4 for the IHDR length, 4 for its type, 4 each for width and
// height, and 1 for bit depth: 8 + 4 + 4 + 8 + 1 = 25.
constexpr int kColorTypeOffset = 25;  // in the file: signature, IHDR length and type, size, depth
constexpr std::uint8_t kColorTypeRGB = 2;
constexpr std::uint8_t kColorTypeRGBA = 6;

// Returns the stored premultiplied ARGB32 word, read as one native 32-bit value, so it compares as
// 0xAARRGGBB.
std::uint32_t rawWord(const Image& image, int x, int y) {
    // The flush makes cairo finish any pending drawing before its memory is read directly.
    cairo_surface_flush(image.surface());
    const unsigned char* row =
        cairo_image_surface_get_data(image.surface()) + y * cairo_image_surface_get_stride(image.surface());
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// Unlike rawWord, this does not flush or mark the surface dirty, so the caller must do both around
// its writes, as randomPicture does.
void setRawWord(Image& image, int x, int y, std::uint32_t premultiplied) {
    unsigned char* row =
        cairo_image_surface_get_data(image.surface()) + y * cairo_image_surface_get_stride(image.surface());
    reinterpret_cast<std::uint32_t*>(row)[x] = premultiplied;
}

// A premultiplied pixel from un-premultiplied parts.
std::uint32_t premultipliedWord(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Rounds to the nearest value instead of truncating. For example, a = 128 and c = 255 give
    // (32640 + 127) / 255 = 128.
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Random colours at every alpha, some fully transparent and some opaque.
std::shared_ptr<Image> randomPicture(int width, int height, bool opaque, unsigned seed) {
    // The result is only deterministic for a given seed, so a failing picture can be rebuilt.
    auto image = Image::create(width, height);
    std::mt19937 random(seed);
    cairo_surface_flush(image->surface());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // When not opaque, alpha covers 0 through 255, so fully transparent pixels (stored as
            // all-zero words) and opaque ones both occur.
            std::uint32_t a = opaque ? 255 : random() % 256;
            setRawWord(*image, x, y, premultipliedWord(a, random() % 256, random() % 256, random() % 256));
        }
    // Tells cairo its memory changed behind its back after the direct writes.
    cairo_surface_mark_dirty(image->surface());
    return image;
}

void expectSameWords(const Image& a, const Image& b) {
    // ASSERT stops the helper before the loops could index past the smaller picture.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    int mismatches = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (rawWord(a, x, y) != rawWord(b, x, y) && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << rawWord(a, x, y) << " vs "
                              << rawWord(b, x, y);
    EXPECT_EQ(mismatches, 0);
}

// PNG's chunk checksum (CRC-32, reflected, polynomial 0xedb88320).
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // The expression 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so
        // the polynomial is XORed in only for odd values, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The register starts at all ones and is inverted at the end, as PNG's CRC requires.
    return ~crc;
}

// Write callback for cairo. It appends each piece to the Data passed as the closure and never
// reports failure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Foundation::Data*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Cursor for readBytes: offset only grows by lengths already checked, so it never passes the end
// of data.
struct Reader {
    const Foundation::Data* data;
    std::size_t offset = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // The check is written as size minus offset so it cannot overflow. A request past the end
    // yields a read error, so libpng fails instead of reading beyond the buffer.
    if (reader->data->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

TEST(ImagePNG, RoundTripKeepsEveryPremultipliedPixel) {
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "translucent");
        // The 67 x 41 size is small enough to be quick, and the fixed seed 7 makes both passes
        // repeatable.
        auto picture = randomPicture(67, 41, opaque, 7);
        auto png = picture->pngData();
        ASSERT_TRUE(png);
        // Opaque pictures are written without an alpha channel.
        ASSERT_GT(png->size(), static_cast<std::size_t>(kColorTypeOffset));
        // 2 for opaque and 6 for translucent is the PNG colour type byte; the RGBA case keeps the
        // alpha values.
        EXPECT_EQ((*png)[kColorTypeOffset], opaque ? kColorTypeRGB : kColorTypeRGBA);
        auto back = Image::fromPNGData(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->scale(), 1.0);
        // The comparison is on premultiplied words, so even pixels that round-trip through
        // un-premultiplication must come back bit-exact.
        expectSameWords(*picture, *back);
    }
}

TEST(ImagePNG, BandsOnSeveralThreadsJoinIntoOneValidStream) {
    // Tall enough for many bands; cairo's reader (libpng) checks the zlib stream,
    // its Adler-32 sum and every chunk's CRC.
    auto picture = randomPicture(33, 700, false, 11);
    // The encoder reads the surface memory directly, so pending drawing is flushed first.
    cairo_surface_flush(picture->surface());
    // One thread and several threads must each produce a stream that cairo's reader accepts and
    // that decodes to the same pixels.
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        CoreGraphics::PNG::EncodeOptions options;
        options.threads = threads;
        std::string error;
        auto png = CoreGraphics::PNG::encode(cairo_image_surface_get_data(picture->surface()),
                                             cairo_image_surface_get_stride(picture->surface()), picture->width(),
                                             picture->height(), true, &error, options);
        ASSERT_TRUE(png) << error;
        Reader reader{&*png};
        cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readBytes, &reader);
        // cairo signals failure with an error surface, not null, so the status is what must be
        // checked.
        ASSERT_EQ(cairo_surface_status(decoded), CAIRO_STATUS_SUCCESS);
        Image byCairo(decoded);
        expectSameWords(*picture, byCairo);
    }
}

TEST(ImagePNG, ReadsWhatCairoWrites) {
    auto picture = randomPicture(50, 30, false, 3);
    Foundation::Data png;
    cairo_surface_flush(picture->surface());
    // cairo writes straight from its memory, hence the flush just before.
    ASSERT_EQ(cairo_surface_write_to_png_stream(picture->surface(), appendBytes, &png), CAIRO_STATUS_SUCCESS);
    auto back = Image::fromPNGData(png);
    ASSERT_TRUE(back);
    expectSameWords(*picture, *back);
}

TEST(ImagePNG, ReadsEveryColourType) {
    struct Case {
        const char* name;
        const Foundation::Data* png;
        int width, height;
        std::vector<std::uint32_t> pixels;  // un-premultiplied 0xAARRGGBB, row by row
    };
    const std::vector<Case> cases{
        {"grey", &kGray8, 3, 2, {0xff000000, 0xff808080, 0xffffffff, 0xff0a0a0a, 0xff141414, 0xff1e1e1e}},
        {"grey and alpha", &kGrayAlpha, 2, 1, {0xffc8c8c8, 0x40646464}},
        {"palette with transparency", &kPalette, 2, 1, {0xffff0000, 0x8000ff00}},
        {"16 bits", &kRGB16, 1, 1, {0xff12fe00}},
        {"interlaced",
         &kInterlacedRGBA,
         3,
         3,
         {0xff000032, 0xff640032, 0xffc80032, 0xff006432, 0xff646432, 0xffc86432, 0xff00c832, 0xff64c832, 0xffc8c832}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image::fromPNGData(*c.png);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), c.width);
        ASSERT_EQ(image->height(), c.height);
        for (int i = 0; i < c.width * c.height; ++i) {
            // Pixels are listed row by row, so entry i sits at column i % width and row i / width.
            std::uint32_t got = image->pixel(i % c.width, i / c.width), want = c.pixels[i];
            // Translucent colours go through premultiplication: allow one step.
            for (int shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xff), static_cast<int>((want >> shift) & 0xff), 1)
                    << "pixel " << i << " " << std::hex << got << " vs " << want;
        }
    }
}

TEST(ImagePNG, GarbageGivesNull) {
    auto valid = randomPicture(20, 20, false, 5)->pngData();
    ASSERT_TRUE(valid);
    std::vector<std::pair<const char*, Foundation::Data>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    Foundation::Data noise(4096);
    std::mt19937 random(1);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    cases.push_back({"noise", noise});
    // The first 8 bytes are the PNG signature, so this case passes the signature check and then
    // runs out of data.
    Foundation::Data signatureOnly(valid->begin(), valid->begin() + 8);
    cases.push_back({"signature only", signatureOnly});
    Foundation::Data signatureThenNoise = signatureOnly;
    signatureThenNoise.insert(signatureThenNoise.end(), noise.begin(), noise.end());
    cases.push_back({"signature then noise", signatureThenNoise});
    cases.push_back({"cut in the pixel data", Foundation::Data(valid->begin(), valid->begin() + valid->size() / 2)});
    Foundation::Data badHeaderCRC = *valid;
    // Byte 29 is the first byte of the IHDR CRC: 8 signature + 4 length + 4 type + 13 data.
    badHeaderCRC[29] ^= 0xff;
    cases.push_back({"bad header CRC", badHeaderCRC});
    Foundation::Data corruptPixels = *valid;
    // The first 60 and last 20 bytes are left alone, so the signature and the IHDR stay intact,
    // while every seventh byte after them is flipped.
    for (std::size_t i = 60; i < corruptPixels.size() - 20; i += 7) corruptPixels[i] ^= 0x5a;
    cases.push_back({"corrupt pixel data", corruptPixels});
    Foundation::Data huge = *valid;  // 20000 x 20000 with a right CRC: refused by size
    // 0x00004e20 big-endian is 20000, written into both the width (offset 16) and the height
    // (offset 20).
    const std::uint8_t side[4] = {0x00, 0x00, 0x4e, 0x20};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The CRC covers the chunk type and data (bytes 12 to 28, 17 bytes in all), so the header
    // stays well-formed and only the size can cause the refusal.
    std::uint32_t crc = crc32(&huge[12], 17);
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    cases.push_back({"huge", huge});
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Image::fromPNGData(data), nullptr);
    }
}

TEST(ImagePNG, FilesRoundTripAndMissingFilesGiveNull) {
    // An empty string means the folder could not be made.
    std::string dir = zvtest::makeTempDir("png");
    ASSERT_FALSE(dir.empty());
    auto picture = randomPicture(16, 9, false, 9);
    std::string path = dir + "/picture.png";
    ASSERT_TRUE(picture->writePNG(path));
    auto back = Image::fromPNGFile(path);
    ASSERT_TRUE(back);
    expectSameWords(*picture, *back);
    // Rewritten in place (atomically) with another picture.
    ASSERT_TRUE(Image::filled(3, 2, {1, 0, 0, 1})->writePNG(path));
    EXPECT_EQ(Image::fromPNGFile(path)->pixel(2, 1), 0xffff0000u);
    EXPECT_EQ(Image::fromPNGFile(dir + "/missing.png"), nullptr);
    // The parent folders do not exist, so the write must fail rather than create them.
    EXPECT_FALSE(picture->writePNG(dir + "/no/such/folder/picture.png"));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The uncompressed form the app hands its screen over in: every premultiplied pixel
// comes back, whether the rows lie end to end or not; a file that is not one, or whose
// header and size disagree, gives null.
TEST(ImageRawPixels, FilesRoundTripAndBadFilesGiveNull) {
    std::string dir = zvtest::makeTempDir("pixels");
    ASSERT_FALSE(dir.empty());
    auto picture = randomPicture(67, 41, false, 5);
    const std::string path = dir + "/screen.pixels";
    ASSERT_TRUE(picture->writeRawPixels(path));
    auto back = Image::fromRawPixelsFile(path);
    ASSERT_TRUE(back);
    expectSameWords(*picture, *back);
    // A sub-picture of a wider surface: its rows have gaps between them.
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 41);
    cairo_t* cr = cairo_create(wide);
    cairo_set_source_surface(cr, picture->surface(), 0, 0);
    // SOURCE replaces the destination, so the premultiplied words are copied as they are rather
    // than blended.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(wide);
    // part shares wide's memory. The block below ends inWide before that memory is freed by
    // cairo_surface_destroy(wide).
    cairo_surface_t* part = cairo_image_surface_create_for_data(cairo_image_surface_get_data(wide), CAIRO_FORMAT_ARGB32,
                                                                67, 41, cairo_image_surface_get_stride(wide));
    {
        Image inWide(part);
        ASSERT_TRUE(inWide.writeRawPixels(path));
        auto partBack = Image::fromRawPixelsFile(path);
        ASSERT_TRUE(partBack);
        expectSameWords(*picture, *partBack);
    }
    cairo_surface_destroy(wide);
    // Rewritten from the unpadded picture, so the size check below sees exactly header plus 67 *
    // 41 * 4 bytes.
    ASSERT_TRUE(picture->writeRawPixels(path));

    auto bytes = Foundation::Files::readFile(path);
    ASSERT_TRUE(bytes);
    // The file holds no row padding even when the source had gaps: 4 bytes per pixel after the
    // header.
    ASSERT_EQ(bytes->size(), CoreGraphics::RawPixels::kHeaderSize + 67u * 41u * 4u);
    // Width goes to bytes 8 to 11 and height to bytes 12 to 15, least significant byte first.
    auto withSize = [&](std::uint32_t width, std::uint32_t height) {
        Foundation::Data changed(*bytes);
        for (int i = 0; i < 4; ++i) {
            changed[8 + i] = static_cast<std::uint8_t>(width >> (8 * i));
            changed[12 + i] = static_cast<std::uint8_t>(height >> (8 * i));
        }
        return changed;
    };
    Foundation::Data wrongMagic(*bytes);
    wrongMagic[0] = 'X';
    Foundation::Data truncated(bytes->begin(), bytes->end() - 1);
    // Fifteen bytes stop partway through the height field, which ends at byte 15.
    Foundation::Data headerOnly(bytes->begin(), bytes->begin() + 15);
    // Several of these cases hit size limits. 41 x 68 = 2788 pixels disagrees with the 2747 in the
    // body, 32767 squared is over a thousand million pixels, and 32768 x 32768 x 4 is exactly 2^32
    // bytes, which is zero in 32-bit arithmetic.
    const struct {
        const char* what;
        Foundation::Data bytes;
    } bad[] = {
        {"wrong magic", wrongMagic},
        {"one byte short", truncated},
        {"a header cut short", headerOnly},
        {"empty", {}},
        {"width 0", withSize(0, 41)},
        {"wider than cairo draws", withSize(40000, 1)},
        {"more pixels than a picture may have", withSize(32767, 32767)},
        {"the size of another picture", withSize(41, 67 + 1)},
        {"sides of 32768", withSize(32768, 32768)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        // Each bad form replaces the file whole before it is read.
        ASSERT_TRUE(Foundation::Files::writeAtomically(path, c.bytes));
        EXPECT_EQ(Image::fromRawPixelsFile(path), nullptr);
    }
    // Not a regular file: refused before it is opened.
    ASSERT_EQ(::mkfifo((dir + "/fifo.pixels").c_str(), 0600), 0);
    EXPECT_EQ(Image::fromRawPixelsFile(dir + "/fifo.pixels"), nullptr);
    EXPECT_EQ(Image::fromRawPixelsFile(dir + "/missing.pixels"), nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(Image, PixelIsUnpremultipliedAndZeroOutside) {
    auto image = Image::filled(4, 3, {1.0, 0.5, 0.0, 0.5});
    ASSERT_TRUE(image);
    std::uint32_t p = image->pixel(3, 2);
    EXPECT_EQ(p >> 24, 128u);
    EXPECT_EQ((p >> 16) & 0xff, 255u);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xff), 128, 2);
    EXPECT_EQ(p & 0xff, 0u);
    // x = 4 is one past the last column; outside pixels read as 0 rather than failing.
    EXPECT_EQ(image->pixel(4, 0), 0u);
    EXPECT_EQ(image->pixel(0, -1), 0u);
    EXPECT_EQ(Image::create(0, 5), nullptr);
    // Zero width and a side of 40000 both make create return null.
    EXPECT_EQ(Image::create(5, 40000), nullptr);
}

TEST(Image, RGB24SurfacesReadAsOpaque) {
    // In RGB24 the top byte of each word is unused, so reading a pixel must report it as alpha
    // 255.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    Image image(surface);
    EXPECT_EQ(image.pixel(1, 1), 0xff0000ffu);
    auto darker = image.darkenedAndBlurred(0.5, 0);
    ASSERT_TRUE(darker);
    // With 0.5, the blue of 255 comes out as 0x80 and alpha stays opaque.
    EXPECT_EQ(darker->pixel(0, 0), 0xff000080u);
    auto png = image.pngData();
    ASSERT_TRUE(png);
    // The PNG written from an RGB24 surface must read back opaque too.
    EXPECT_EQ(Image::fromPNGData(*png)->pixel(0, 1), 0xff0000ffu);
}

}  // namespace
