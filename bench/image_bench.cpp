// Lock-screen picture pipeline: PNG decode, darken 0.7 + Gaussian blur radius 10,
// PNG encode, on a 1242x2208 picture (an iPhone 6 Plus screen), whole and step by
// step. The baseline beside the blur is a plain separable Gaussian (sampled kernel,
// one thread), the textbook way to do the same filter.
//
// Besides the benchmarks, two modes for bench/image_vs_imagemagick.sh:
//   image_bench --write-picture OUT.png      writes the test picture
//   image_bench --pipeline IN.png OUT.png    decode, darken and blur, encode once

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/Foundation/Files.h"

namespace {

constexpr int kWidth = 1242;
constexpr int kHeight = 2208;
// The value passes through float first, so kDarkness is the float nearest 0.7 widened to double
// (about 0.69999999), not the double literal 0.7.
constexpr double kDarkness = static_cast<double>(0.7f);
constexpr double kRadius = 10.0;
constexpr const char* kWritePictureFlag = "--write-picture";
constexpr const char* kPipelineFlag = "--pipeline";

// A home-screen-like picture: a grainy gradient wallpaper (grain as in a photo),
// a grid of rounded icons and a card with lines of "text". Deterministic.
std::shared_ptr<CoreGraphics::Image> makeTestPicture() {
    // A null image here makes testPNG yield empty data, which writePicture reports as a failure.
    auto image = CoreGraphics::Image::create(kWidth, kHeight);
    if (!image) return nullptr;
    cairo_t* cr = cairo_create(image->surface());
    // A vertical gradient with three colour stops, painted over the whole surface before anything
    // else.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.10, 0.18, 0.45);
    cairo_pattern_add_color_stop_rgb(sky, 0.55, 0.55, 0.30, 0.60);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.95, 0.60, 0.35);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // A glow centred at (900, 500) is painted over the gradient, fading from alpha 0.8 at radius
    // 20 to fully transparent at radius 700.
    cairo_pattern_t* sun = cairo_pattern_create_radial(900, 500, 20, 900, 500, 700);
    cairo_pattern_add_color_stop_rgba(sun, 0, 1, 0.95, 0.8, 0.8);
    cairo_pattern_add_color_stop_rgba(sun, 1, 1, 0.95, 0.8, 0);
    cairo_set_source(cr, sun);
    cairo_paint(cr);
    cairo_pattern_destroy(sun);

    // Each call adds one closed sub-path of four quarter arcs, clockwise from the top-right
    // corner; the caller fills it.
    auto roundedRect = [cr](double x, double y, double w, double h, double r) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    // 6 rows by 4 columns gives 24 icons of 180 px, set 285 px apart across and 300 px down. For
    // example, i = 5 sits at (375, 440), with colour (0.35, 0.725, 0.575), because (5*7) % 24 =
    // 11.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 4; ++col) {
            int i = row * 4 + col;
            double x = 90 + col * 285, y = 140 + row * 300;
            cairo_set_source_rgb(cr, 0.2 + 0.03 * i, 0.9 - 0.035 * i, 0.3 + 0.025 * ((i * 7) % 24));
            roundedRect(x, y, 180, 180, 40);
            cairo_fill(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
            // A white disc whose radius cycles from 30 to 62 px every five icons.
            cairo_arc(cr, x + 90, y + 90, 30 + (i % 5) * 8, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    // The card leaves 60 px at each side and spans y = 1950 to 2170.
    roundedRect(60, 1950, kWidth - 120, 220, 30);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.2);
    for (int line = 0; line < 4; ++line)
        for (int word = 0; word < 9; ++word) {
            double w = 40 + ((line * 9 + word) * 37) % 80;
            cairo_rectangle(cr, 100 + word * 115, 1985 + line * 45, w, 22);
        }
    cairo_fill(cr);
    cairo_destroy(cr);

    // Flushed before the pixels are edited directly; the surface is marked dirty afterwards so
    // that cairo picks up the changed memory.
    cairo_surface_flush(image->surface());
    unsigned char* data = cairo_image_surface_get_data(image->surface());
    int stride = cairo_image_surface_get_stride(image->surface());
    // A xorshift generator with a fixed seed makes the grain, and so the encoded PNG and its size,
    // the same on every run.
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<long>(y) * stride);
        for (int x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The grain lies in -4..4. It is added to the three low bytes with clamping to 0..255,
            // while the top byte is copied unchanged.
            int grain = static_cast<int>(state % 9) - 4;
            std::uint32_t p = row[x], out = p & 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                int c = static_cast<int>((p >> shift) & 0xff) + grain;
                out |= static_cast<std::uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(image->surface());
    return image;
}

// Drawn and encoded once, on first use. If either step fails, the result is empty data.
const Foundation::Data& testPNG() {
    static Foundation::Data png = [] {
        auto picture = makeTestPicture();
        auto data = picture ? picture->pngData() : std::nullopt;
        return data ? *data : Foundation::Data{};
    }();
    return png;
}

std::shared_ptr<CoreGraphics::Image> testPicture() {
    // Decoded once and shared, so the benchmarks that use it time only their own step.
    static auto picture = CoreGraphics::Image::fromPNGData(testPNG());
    return picture;
}

void setPixelCounters(benchmark::State& state) {
    // kIsRate divides this total by the elapsed time: iterations × 2,742,336 px / 1e6 per second.
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_Pipeline(benchmark::State& state) {
    const auto& png = testPNG();
    // Each iteration runs decode, filter and encode from the same compressed bytes.
    for (auto _ : state) {
        auto image = CoreGraphics::Image::fromPNGData(png);
        auto out = image->darkenedAndBlurred(kDarkness, kRadius)->pngData();
        benchmark::DoNotOptimize(out);
    }
    setPixelCounters(state);
}
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodePNG(benchmark::State& state) {
    const auto& png = testPNG();
    for (auto _ : state) benchmark::DoNotOptimize(CoreGraphics::Image::fromPNGData(png));
    // This is the size of the compressed input.
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DarkenedAndBlurred(benchmark::State& state) {
    auto image = testPicture();
    // The argument is the blur radius, from 0 to 40, showing how cost grows with it.
    const double radius = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(image->darkenedAndBlurred(kDarkness, radius));
    setPixelCounters(state);
}
BENCHMARK(BM_DarkenedAndBlurred)->Arg(0)->Arg(2)->Arg(5)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePNG(benchmark::State& state) {
    // Filtered once outside the loop, so only encoding is timed. size keeps the last output's
    // length, or 0 if encoding failed.
    auto blurred = testPicture()->darkenedAndBlurred(kDarkness, kRadius);
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = blurred->pngData();
        size = out ? out->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: darken, then a sampled Gaussian (radius 3 sigma) across and down, in
// floats, one thread.
void BM_BaselineSeparableGaussian(benchmark::State& state) {
    auto image = testPicture();
    cairo_surface_t* surface = image->surface();
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Sigma is kRadius and the kernel reaches 3 sigma: radius 30, 61 taps. Weights are
    // exp(-j²/200) before normalising; j = 10 gives about 0.607.
    const int radius = static_cast<int>(std::ceil(3 * kRadius));
    std::vector<float> kernel(2 * radius + 1);
    float total = 0;
    for (int j = -radius; j <= radius; ++j) total += kernel[j + radius] = std::exp(-j * j / (2 * kRadius * kRadius));
    for (auto& w : kernel) w /= total;
    // Darkening is folded into the horizontal pass. Three bytes per pixel are scaled by about 0.3;
    // the fourth (c == 3) is not.
    const float keep = static_cast<float>(1 - kDarkness);
    // Both buffers are allocated outside the timed loop, at about 43.9 MB each (10,969,344
    // floats).
    std::vector<float> across(static_cast<std::size_t>(kWidth) * kHeight * 4), down(across.size());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* row = data + static_cast<long>(y) * stride;
            float* out = &across[static_cast<std::size_t>(y) * kWidth * 4];
            for (int x = 0; x < kWidth; ++x) {
                float sum[4] = {0, 0, 0, 0};
                // Taps are clipped at the edges rather than clamped or mirrored, so edge weights
                // sum to less than 1. For example, x = 0 uses only j = 0..30.
                for (int j = std::max(-radius, -x); j <= std::min(radius, kWidth - 1 - x); ++j)
                    for (int c = 0; c < 4; ++c) sum[c] += kernel[j + radius] * row[(x + j) * 4 + c];
                for (int c = 0; c < 4; ++c) out[x * 4 + c] = c == 3 ? sum[c] : sum[c] * keep;
            }
        }
        const std::size_t rowValues = static_cast<std::size_t>(kWidth) * 4;
        // The vertical pass adds whole input rows into each output row, so the inner loop walks
        // memory contiguously.
        for (int y = 0; y < kHeight; ++y) {
            float* out = &down[y * rowValues];
            std::fill(out, out + rowValues, 0.0f);
            for (int j = std::max(-radius, -y); j <= std::min(radius, kHeight - 1 - y); ++j) {
                const float* in = &across[(y + j) * rowValues];
                for (std::size_t i = 0; i < rowValues; ++i) out[i] += kernel[j + radius] * in[i];
            }
        }
        // These keep the compiler from dropping the unused result.
        benchmark::DoNotOptimize(down.data());
        benchmark::ClobberMemory();
    }
    setPixelCounters(state);
}
BENCHMARK(BM_BaselineSeparableGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();

int writePicture(const char* path) {
    const auto& png = testPNG();
    // An empty test PNG means drawing or encoding failed, and it is reported like a failed write.
    if (png.empty() || !Foundation::Files::writeAtomically(path, png)) {
        std::fprintf(stderr, "cannot write the test picture to %s\n", path);
        return 1;
    }
    return 0;
}

int runPipeline(const char* in, const char* out) {
    // This is one run for the comparison script; any failure returns 1 without a message.
    auto image = CoreGraphics::Image::fromPNGFile(in);
    if (!image) return 1;
    auto result = image->darkenedAndBlurred(kDarkness, kRadius);
    if (!result || !result->writePNG(out)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The modes are matched on exact argument counts before benchmark::Initialize. Any other form
    // falls through, so "--pipeline a.png" alone reaches the argument check below and returns 1.
    if (argc == 3 && std::strcmp(argv[1], kWritePictureFlag) == 0) return writePicture(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], kPipelineFlag) == 0) return runPipeline(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
