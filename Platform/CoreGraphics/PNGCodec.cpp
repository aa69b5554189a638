/*
 * Converts between PNG data and cairo ARGB32 surfaces with premultiplied alpha. Decoding runs
 * libpng on an in-memory Source, with errors reported by longjmp back into decodeRows and their
 * text held in a Failure; libpng's transforms produce rows already laid out as native 0xAARRGGBB
 * words, premultiplied afterwards in parallel and handed to a cairo surface without copying.
 * Encoding writes PNG by hand: it drops alpha when every pixel is opaque, splits the rows into
 * bands that are filtered and raw-deflated on separate threads, and then joins them under one zlib
 * header, one combined Adler-32 trailer and one IDAT chunk per band.
 */
#include "Platform/CoreGraphics/PNGCodec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include "Platform/CoreGraphics/Parallel.h"
#include "Platform/CoreGraphics/PixelMemory.h"

namespace CoreGraphics::PNG {
namespace {

// ---------------------------------------------------------------------------------
// Reading

constexpr std::size_t kSignatureSize = 8;
// Passed to libpng as its per-side limit, so larger headers fail inside png_read_info.
constexpr int kMaxSide = 32767;
constexpr const char* kNotPNG = "not PNG data";
constexpr const char* kOutOfData = "PNG data ends early";
constexpr const char* kTooLarge = "PNG picture too large";
constexpr const char* kOutOfMemory = "out of memory for PNG picture";
constexpr const char* kUnexpectedLayout = "PNG rows have an unexpected layout";

// `offset` counts bytes already handed to libpng and never passes `size`.
struct Source {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t offset;
};

// A plain char array, since a longjmp out of libpng skips destructors and a std::string could
// leak.
struct Failure {
    char message[200];
};

void readFromSource(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Written as a subtraction so that `offset + length` cannot overflow; png_error does not
    // return.
    if (source->size - source->offset < length) png_error(png, kOutOfData);
    std::memcpy(out, source->bytes + source->offset, length);
    source->offset += length;
}

// Must not return to libpng: it records the message and jumps back to the setjmp in decodeRows.
[[noreturn]] void onPNGError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a decode.
void onPNGWarning(png_structp, png_const_charp) {}

// c * a / 255, rounded, as pixman does it.
inline std::uint32_t premultiplied(std::uint32_t c, std::uint32_t a) {
    // E.g. c = 255, a = 128: t = 32768, and (32768 + 128) >> 8 = 128, matching 255 * 128 / 255.
    std::uint32_t t = c * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

void premultiplyRows(std::uint8_t* data, int stride, int width, int height) {
    // Each thread takes a distinct range of rows, so no two write the same memory.
    Parallel::forRange(height, Parallel::threadCountFor(static_cast<long>(width) * height), [&](int y0, int y1, int) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = row[x], a = p >> 24;
                // Opaque pixels are unchanged by premultiplication.
                if (a == 0xff) continue;
                row[x] = (a << 24) | (premultiplied((p >> 16) & 0xff, a) << 16) |
                         (premultiplied((p >> 8) & 0xff, a) << 8) | premultiplied(p & 0xff, a);
            }
        }
    });
}

// libpng reports errors with longjmp, so this function holds no object with a
// destructor; everything it owns is released by hand on both ways out.
cairo_surface_t* decodeRows(Source* source, Failure* failure) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, onPNGError, onPNGWarning);
    if (!png) {
        std::snprintf(failure->message, sizeof failure->message, "%s", kOutOfMemory);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    // Volatile so values stored after setjmp are still valid when the longjmp lands there.
    void* volatile pixels = nullptr;
    volatile std::size_t pixelBytes = 0;
    png_bytep* volatile rows = nullptr;
    // Nonzero when onPNGError jumped here; whatever was already allocated is freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        PixelMemory::release(pixels, pixelBytes);
        return nullptr;
    }
    // Checked after setjmp so this failure goes through the same cleanup.
    if (!info) png_error(png, kOutOfMemory);
    png_set_read_fn(png, source, readFromSource);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The area is capped separately from each side, compared in long to avoid overflow.
    if (static_cast<long>(width) * static_cast<long>(height) > kMaxPixels) png_error(png, kTooLarge);
    const int colorType = png_get_color_type(png, info);
    // These transforms bring every colour type and depth to 8-bit RGB, with alpha when the file
    // has it.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Rows straight in the layout of native 0xAARRGGBB words.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    png_set_bgr(png);
    // On little-endian machines B, G, R, A bytes form the word 0xAARRGGBB; the filler adds opaque
    // alpha where the file has none.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    // On big-endian the bytes go A, R, G, B for the same word.
    png_set_swap_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    // Lets png_read_image return full deinterlaced rows for interlaced files.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(width));
    // After the transforms every row must be exactly 4 bytes per pixel and fit in cairo's stride.
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4 || stride < static_cast<int>(width) * 4)
        png_error(png, kUnexpectedLayout);
    // Read after the update: a real alpha channel sets the mask bit, the filler does not, so
    // opaque-only pictures skip premultiplication.
    const bool hasAlpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;

    // The buffer uses cairo's stride, so the surface can take it without copying.
    pixelBytes = static_cast<std::size_t>(stride) * height;
    pixels = PixelMemory::allocate(pixelBytes);
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!pixels || !rows) png_error(png, kOutOfMemory);
    // Each row pointer marks where libpng writes that row inside the pixel buffer.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = static_cast<png_bytep>(pixels) + static_cast<std::size_t>(y) * stride;
    png_read_image(png, rows);
    // The chunks after the pixels (and a missing end chunk) do not matter to us.

    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    // cairo ARGB32 holds premultiplied colour, while PNG stores it straight.
    if (hasAlpha) premultiplyRows(static_cast<std::uint8_t*>(pixels), stride, static_cast<int>(width), static_cast<int>(height));
    cairo_surface_t* surface =
        PixelMemory::adoptSurface(pixels, pixelBytes, static_cast<int>(width), static_cast<int>(height), stride);
    if (!surface) std::snprintf(failure->message, sizeof failure->message, "%s", kOutOfMemory);
    return surface;
}

// ---------------------------------------------------------------------------------
// Writing

constexpr std::array<std::uint8_t, kSignatureSize> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr char kHeaderChunk[] = "IHDR";
constexpr char kDataChunk[] = "IDAT";
constexpr char kEndChunk[] = "IEND";
constexpr std::uint8_t kColorTypeRGB = 2;
constexpr std::uint8_t kColorTypeRGBA = 6;
constexpr std::uint8_t kZlibMethod = 0x78;  // deflate, 32 KB window
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemLevel = 8;
// Run-length matches only (distance 1): made for filtered image rows, several times
// faster than the default search and, on photos and blurs, nearly as small as level 6.
// The level only has to be above 0 (which would store); the zlib header says
// "fastest" (level bits 0).
constexpr int kStrategy = Z_RLE;
constexpr int kLevel = Z_BEST_SPEED;
constexpr std::uint8_t kZlibLevelBits = 0;
constexpr int kMinBandRows = 16;
constexpr int kBandsPerThread = 3;
constexpr const char* kDeflateFailed = "deflate failed";

// filterRow's four candidates follow this order from kSub, so the chosen index plus kSub is the
// type byte; kNone is never written.
enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// unpremultiplied[a][c] = c * 255 / a, rounded and capped (c * 255 / 255 = c).
struct UnpremultiplyTable {
    std::uint8_t value[256][256];
    UnpremultiplyTable() {
        for (int c = 0; c < 256; ++c) value[0][c] = 0;
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c) value[a][c] = static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
    }
};

const UnpremultiplyTable& unpremultiplyTable() {
    // A function-local static is initialised once even when several band threads call this at the
    // same time.
    static const UnpremultiplyTable* table = new UnpremultiplyTable();
    return *table;
}

// One row as PNG's 8-bit R, G, B (, A) bytes.
void rawRow(const std::uint32_t* row, int width, bool alpha, std::uint8_t* out) {
    // Without alpha every pixel is opaque, so its premultiplied colour already equals the straight
    // one and alpha is dropped.
    if (!alpha) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out += 3;
        }
        return;
    }
    const auto& table = unpremultiplyTable();
    for (int x = 0; x < width; ++x) {
        std::uint32_t p = row[x], a = p >> 24;
        const std::uint8_t* scale = table.value[a];
        out[0] = scale[(p >> 16) & 0xff];
        out[1] = scale[(p >> 8) & 0xff];
        out[2] = scale[p & 0xff];
        out[3] = static_cast<std::uint8_t>(a);
        out += 4;
    }
}

// Ties go to left, then up, as the PNG Paeth rule orders them.
inline std::uint8_t paethPredictor(int left, int up, int upLeft) {
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
    if (pb <= pc) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upLeft);
}

// A byte is weighed as a signed difference, e.g. 0x02 costs 2 and 0xFE costs 2.
inline unsigned cost(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Writes the filter type and the filtered row to out (1 + n bytes). Picks the filter
// with the least sum of absolute differences, libpng's own rule.
void filterRow(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n, int bpp, std::uint8_t* out,
               std::uint8_t* scratch) {
    // `scratch` must hold 4 * n bytes, one row per candidate filter.
    std::uint8_t* candidates[4] = {scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
    unsigned costs[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes before the first pixel count as 0 for left and upper-left; `prior` is all zeros
        // above the first row of the picture.
        int left = i >= static_cast<std::size_t>(bpp) ? raw[i - bpp] : 0;
        int up = prior[i];
        int upLeft = i >= static_cast<std::size_t>(bpp) ? prior[i - bpp] : 0;
        std::uint8_t sub = static_cast<std::uint8_t>(raw[i] - left);
        std::uint8_t upF = static_cast<std::uint8_t>(raw[i] - up);
        std::uint8_t avg = static_cast<std::uint8_t>(raw[i] - ((left + up) >> 1));
        std::uint8_t paeth = static_cast<std::uint8_t>(raw[i] - paethPredictor(left, up, upLeft));
        candidates[0][i] = sub;
        candidates[1][i] = upF;
        candidates[2][i] = avg;
        candidates[3][i] = paeth;
        costs[0] += cost(sub);
        costs[1] += cost(upF);
        costs[2] += cost(avg);
        costs[3] += cost(paeth);
    }
    int best = 0;
    for (int f = 1; f < 4; ++f)
        if (costs[f] < costs[best]) best = f;
    // Ties keep the lower index, so Sub wins over equal costs.
    out[0] = static_cast<std::uint8_t>(kSub + best);
    std::memcpy(out + 1, candidates[best], n);
}

// One slice of rows compressed on its own; `adler` and `rawLength` cover its filtered bytes so
// encode can combine the checksums.
struct Band {
    int firstRow = 0, endRow = 0;
    std::unique_ptr<std::uint8_t[]> compressed;  // not zero-filled: only what deflate writes is touched
    std::size_t compressedSize = 0;
    uLong adler = 0;
    std::size_t rawLength = 0;
    bool ok = false;
};

// Filters and deflates the band's rows, streaming them through zlib one at a time.
void encodeBand(const std::uint8_t* pixels, int stride, int width, bool alpha, bool last, Band& band) {
    const int bpp = alpha ? 4 : 3;
    const std::size_t n = static_cast<std::size_t>(width) * bpp;
    const int rows = band.endRow - band.firstRow;
    std::vector<std::uint8_t> raw(n), prior(n, 0), scratch(4 * n), filtered(n + 1);
    auto rowAt = [&](int y) { return reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride); };
    // The row above the band is filtered-from just as in a single stream, so the bands join into
    // one valid image.
    if (band.firstRow > 0) rawRow(rowAt(band.firstRow - 1), width, alpha, prior.data());

    z_stream stream{};
    // Negative window bits give raw deflate without header or checksum, since encode writes those
    // once for the whole stream.
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemLevel, kStrategy) != Z_OK) return;
    band.rawLength = (n + 1) * rows;
    band.adler = adler32(0L, Z_NULL, 0);
    // The whole band's output goes into this one buffer; a shortfall shows up as unconsumed input
    // or a bad status below.
    const std::size_t capacity = deflateBound(&stream, band.rawLength) + 64;
    band.compressed.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!band.compressed) {
        deflateEnd(&stream);
        return;
    }
    stream.next_out = band.compressed.get();
    stream.avail_out = static_cast<uInt>(capacity);
    bool ok = true;
    for (int y = band.firstRow; y < band.endRow && ok; ++y) {
        rawRow(rowAt(y), width, alpha, raw.data());
        filterRow(raw.data(), prior.data(), n, bpp, filtered.data(), scratch.data());
        // The row just filtered becomes `prior` for the next one.
        std::swap(raw, prior);
        // Adler-32 covers the filtered bytes, which are the zlib stream's uncompressed data.
        band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        const bool final = y + 1 == band.endRow;
        // A sync flush ends a middle band on a byte boundary without a final block so the next
        // band can follow; only the last band finishes.
        int flush = !final ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        int status = deflate(&stream, flush);
        // A band fails if any row is left partly unconsumed or deflate reports an unexpected
        // status.
        ok = stream.avail_in == 0 && (flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK);
    }
    band.ok = ok;
    band.compressedSize = stream.total_out;
    deflateEnd(&stream);
}

// PNG stores its integers most significant byte first.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Appends a chunk whose payload is the concatenation of `parts`.
void putChunk(std::vector<std::uint8_t>& out, const char* type,
              std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts) {
    std::size_t length = 0;
    for (const auto& part : parts) length += part.second;
    putBigEndian(out, static_cast<std::uint32_t>(length));
    std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    for (const auto& part : parts) out.insert(out.end(), part.first, part.first + part.second);
    // The CRC covers type and payload but not the length field.
    uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    putBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

cairo_surface_t* decode(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    // The signature is checked before libpng is involved, so plain non-PNG input gets its own
    // message.
    if (!bytes || size < kSignatureSize || png_sig_cmp(bytes, 0, kSignatureSize) != 0) {
        if (error) *error = kNotPNG;
        return nullptr;
    }
    Source source{bytes, size, 0};
    Failure failure{};
    cairo_surface_t* surface = decodeRows(&source, &failure);
    if (!surface && error) *error = failure.message;
    return surface;
}

std::optional<std::vector<std::uint8_t>> encode(const std::uint8_t* pixels, int stride, int width, int height,
                                                bool hasAlpha, std::string* error, const EncodeOptions& options) {
    // The stride must hold at least 4 bytes per pixel.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4) {
        if (error) *error = kUnexpectedLayout;
        return std::nullopt;
    }
    const int threads = Parallel::threadCountFor(static_cast<long>(width) * height, options.threads);
    // Opaque pictures are written without alpha: a quarter less to filter and deflate.
    std::atomic<bool> translucent{false};
    if (hasAlpha) {
        Parallel::forRange(height, threads, [&](int y0, int y1, int) {
            // Rows stop being scanned once any thread has found a translucent pixel; the flag is
            // read again after all threads finish.
            for (int y = y0; y < y1 && !translucent.load(std::memory_order_relaxed); ++y) {
                auto row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
                std::uint32_t all = 0xff000000u;
                // The mask drops colour bits at once, so only alpha bytes that are all 0xff keep
                // 0xff000000.
                for (int x = 0; x < width; ++x) all &= row[x];
                if (all != 0xff000000u) translucent = true;
            }
        });
    }
    const bool alpha = translucent.load();

    // E.g. 1000 rows on 4 threads: 1000 / 16 = 62, clamped to 12 bands; 10 rows or one thread give
    // 1 band.
    const int bandCount = std::clamp(height / kMinBandRows, 1, threads == 1 ? 1 : threads * kBandsPerThread);
    std::vector<Band> bands(bandCount);
    for (int b = 0; b < bandCount; ++b) {
        // Even integer split: 1000 rows in 12 bands puts rows 0 to 82 in band 0 and 83 to 165 in
        // band 1.
        bands[b].firstRow = static_cast<int>(static_cast<long>(height) * b / bandCount);
        bands[b].endRow = static_cast<int>(static_cast<long>(height) * (b + 1) / bandCount);
    }
    Parallel::forRange(bandCount, threads, [&](int b0, int b1, int) {
        for (int b = b0; b < b1; ++b)
            encodeBand(pixels, stride, width, alpha, b == bandCount - 1, bands[b]);
    });

    uLong adler = adler32(0L, Z_NULL, 0);
    std::size_t compressedSize = 0;
    // One failed band fails the whole encode.
    for (const auto& band : bands) {
        if (!band.ok) {
            if (error) *error = kDeflateFailed;
            return std::nullopt;
        }
        // Folds each band's checksum in order, weighted by its raw length, into the checksum of
        // the whole stream.
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawLength));
        compressedSize += band.compressedSize;
    }

    std::vector<std::uint8_t> out;
    // Each chunk adds 12 bytes of length, type and CRC.
    out.reserve(compressedSize + 64 + 12 * bandCount);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth 8, then the colour type, then compression, filter and interlace methods all 0.
    header.insert(header.end(), {8, alpha ? kColorTypeRGBA : kColorTypeRGB, 0, 0, 0});
    putChunk(out, kHeaderChunk, {{header.data(), header.size()}});
    // The zlib stream: its two-byte header (the check bits make it a multiple of 31),
    // the bands' deflate data one chunk each, and the Adler-32 sum in the last chunk.
    std::uint8_t zlibHeader[2] = {kZlibMethod, static_cast<std::uint8_t>(kZlibLevelBits << 6)};
    // 0x78 * 256 = 30720 leaves remainder 30 mod 31, so 1 is added, giving the bytes 0x78 0x01.
    zlibHeader[1] = static_cast<std::uint8_t>(zlibHeader[1] + (31 - (zlibHeader[0] * 256 + zlibHeader[1]) % 31) % 31);
    std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                               static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    for (int b = 0; b < bandCount; ++b) {
        // Zero-length parts add nothing, so only the first chunk carries the zlib header and only
        // the last the trailer.
        putChunk(out, kDataChunk,
                 {{zlibHeader, b == 0 ? 2u : 0u},
                  {bands[b].compressed.get(), bands[b].compressedSize},
                  {trailer, b == bandCount - 1 ? 4u : 0u}});
    }
    // The end chunk has no payload.
    putChunk(out, kEndChunk, {});
    return out;
}

}  // namespace CoreGraphics::PNG
