// Darkening and blurring: darkness on colour only, the blur's shape and size against
// a plain Gaussian, transparent surroundings (edges fade), and the same result on
// any number of threads.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <random>

#include "Platform/CoreGraphics/Blur.h"
#include "Platform/CoreGraphics/Image.h"

namespace {

using CoreGraphics::Image;

constexpr double kAppDarkness = static_cast<double>(0.7f);

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }
int alphaOf(std::uint32_t pixel) { return channel(pixel, 24); }

std::uint32_t rawWord(const Image& image, int x, int y) {
    cairo_surface_flush(image.surface());
    const unsigned char* row =
        cairo_image_surface_get_data(image.surface()) + y * cairo_image_surface_get_stride(image.surface());
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// Translucent rectangles of random colours over a transparent ground.
std::shared_ptr<Image> blobs(int width, int height, unsigned seed) {
    auto image = Image::create(width, height);
    cairo_t* cr = cairo_create(image->surface());
    std::mt19937 random(seed);
    auto unit = [&] { return (random() % 1000) / 999.0; };
    for (int i = 0; i < 12; ++i) {
        cairo_set_source_rgba(cr, unit(), unit(), unit(), 0.3 + 0.7 * unit());
        cairo_rectangle(cr, unit() * width, unit() * height, unit() * width / 2, unit() * height / 2);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return image;
}

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(ImageDarkening, ScalesColourAndKeepsAlpha) {
    struct Case {
        const char* name;
        CoreGraphics::RGBA colour;
        double darkness;
        std::uint32_t expected;  // un-premultiplied
    };
    const std::vector<Case> cases{
        {"the app's darkness", {200 / 255.0, 100 / 255.0, 50 / 255.0, 1}, kAppDarkness, 0xff3c1e0f},
        {"translucent", {1, 0.5, 0, 0.5}, 0.5, 0x80804000},
        {"none", {200 / 255.0, 100 / 255.0, 50 / 255.0, 1}, 0, 0xffc86432},
        {"below none", {200 / 255.0, 100 / 255.0, 50 / 255.0, 1}, -3, 0xffc86432},
        {"full", {1, 1, 1, 0.75}, 1, 0xbf000000},
        {"beyond full", {1, 1, 1, 1}, 7, 0xff000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Image::filled(9, 5, c.colour);
        auto result = source->darkenedAndBlurred(c.darkness, 0);
        ASSERT_TRUE(result);
        for (auto [x, y] : {std::pair{0, 0}, {4, 2}, {8, 4}}) {
            std::uint32_t got = result->pixel(x, y);
            EXPECT_EQ(alphaOf(got), alphaOf(source->pixel(x, y)));
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(channel(got, shift), channel(c.expected, shift), 2) << std::hex << got;
        }
    }
}

TEST(ImageBlur, RadiusZeroWithoutDarknessIsIdentity) {
    auto source = blobs(37, 23, 1);
    for (double radius : {0.0, 1e-6, -2.0, std::nan("")}) {
        SCOPED_TRACE(radius);
        auto result = source->darkenedAndBlurred(0, radius);
        ASSERT_TRUE(result);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(rawWord(*result, x, y), rawWord(*source, x, y)) << x << "," << y;
    }
}

TEST(ImageBlur, KeepsSizeAtScaleOne) {
    for (auto [width, height] : {std::pair{31, 17}, {1, 1}, {1, 40}, {40, 1}}) {
        auto source = Image::filled(width, height, {1, 1, 1, 1});
        auto scaled = std::make_shared<Image>(cairo_surface_reference(source->surface()), 2.0);
        for (double radius : {0.0, 1.5, 5.0, 12.0, 40.0}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " radius " + std::to_string(radius));
            auto result = scaled->darkenedAndBlurred(kAppDarkness, radius);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->width(), width);
            EXPECT_EQ(result->height(), height);
            EXPECT_EQ(result->scale(), 1.0);
            const int alpha = alphaOf(result->pixel(width / 2, height / 2));
            if (radius == 0) {
                EXPECT_EQ(alpha, 255);
            } else if (width == 1 || height == 1) {
                EXPECT_LT(alpha, 128);  // most of the blur of a one-pixel-thin picture falls outside it
            }
        }
    }
}

TEST(ImageBlur, UniformPictureStaysUniformInsideAndFadesAtTheEdges) {
    // 2 takes the sampled kernel, 6 the box blurs, 40 the wide sums.
    for (double sigma : {2.0, 6.0, 40.0}) {
        SCOPED_TRACE(sigma);
        const int side = std::max(60, static_cast<int>(10 * sigma));
        auto source = Image::filled(side, side, {200 / 255.0, 100 / 255.0, 50 / 255.0, 1});
        auto result = source->darkenedAndBlurred(0, sigma);
        ASSERT_TRUE(result);
        const int middle = side / 2;
        std::uint32_t centre = result->pixel(middle, middle);
        EXPECT_EQ(alphaOf(centre), 255);
        EXPECT_NEAR(channel(centre, 16), 200, 1);
        EXPECT_NEAR(channel(centre, 8), 100, 1);
        EXPECT_NEAR(channel(centre, 0), 50, 1);
        // Outside is transparent: an edge pixel keeps the part of the blur that falls
        // inside, a corner pixel that part squared. The colour itself stays.
        const double inside = normalCdf(0.5 / sigma);
        EXPECT_NEAR(alphaOf(result->pixel(0, middle)), 255 * inside, 6);
        EXPECT_NEAR(alphaOf(result->pixel(middle, side - 1)), 255 * inside, 6);
        EXPECT_NEAR(alphaOf(result->pixel(side - 1, side - 1)), 255 * inside * inside, 6);
        std::uint32_t corner = result->pixel(0, 0);
        EXPECT_NEAR(channel(corner, 16), 200, 3);
        EXPECT_NEAR(channel(corner, 8), 100, 3);
        EXPECT_NEAR(channel(corner, 0), 50, 3);
        for (int x = 1; x <= middle; ++x)
            ASSERT_GE(alphaOf(result->pixel(x, middle)), alphaOf(result->pixel(x - 1, middle))) << x;
    }
}

TEST(ImageBlur, BrightPointSpreadsIntoASymmetricBump) {
    for (double sigma : {1.5, 3.0}) {
        SCOPED_TRACE(sigma);
        auto source = Image::create(41, 41);
        cairo_t* cr = cairo_create(source->surface());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 20, 20, 1, 1);
        cairo_fill(cr);
        cairo_destroy(cr);
        auto result = source->darkenedAndBlurred(0, sigma);
        ASSERT_TRUE(result);
        const int peak = alphaOf(result->pixel(20, 20));
        EXPECT_NEAR(peak, 255 / (2 * M_PI * sigma * sigma), 2);
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                int a = alphaOf(result->pixel(20 + dx, 20 + dy));
                ASSERT_LE(a, peak);
                ASSERT_NEAR(a, alphaOf(result->pixel(20 - dx, 20 + dy)), 1) << dx << "," << dy;
                ASSERT_NEAR(a, alphaOf(result->pixel(20 + dx, 20 - dy)), 1) << dx << "," << dy;
                ASSERT_NEAR(a, alphaOf(result->pixel(20 + dy, 20 + dx)), 1) << dx << "," << dy;
            }
    }
}

TEST(ImageBlur, BrightLineSpreadsWithSigmaEqualToTheRadius) {
    for (double sigma : {2.0, 3.0, 6.0, 10.0}) {
        SCOPED_TRACE(sigma);
        const int width = 16 * static_cast<int>(sigma) + 1, height = 8 * static_cast<int>(sigma), line = width / 2;
        auto source = Image::create(width, height);
        cairo_t* cr = cairo_create(source->surface());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, line, 0, 1, height);
        cairo_fill(cr);
        cairo_destroy(cr);
        auto result = source->darkenedAndBlurred(0, sigma);
        ASSERT_TRUE(result);
        double mass = 0, moment = 0;
        for (int x = 0; x < width; ++x) {
            int a = alphaOf(result->pixel(x, height / 2));
            mass += a;
            moment += a * double(x - line) * double(x - line);
            EXPECT_NEAR(a, 255 * std::exp(-(x - line) * (x - line) / (2 * sigma * sigma)) / (std::sqrt(2 * M_PI) * sigma),
                        2) << x;
        }
        EXPECT_NEAR(mass, 255, 255 * 0.03);
        EXPECT_NEAR(std::sqrt(moment / mass), sigma, sigma * 0.1);
    }
}

TEST(ImageBlur, MatchesAPlainGaussian) {
    // Reference: darken, then a sampled Gaussian (radius 4 sigma) across and down, in
    // doubles, zero outside the picture.
    const int width = 64, height = 48;
    const double darkness = 0.3;
    auto source = blobs(width, height, 42);
    // The sampled kernel (cut at 3 sigma) is off by its two roundings only; three
    // boxes stay within 2% of full scale even at the hard edges of the rectangles.
    for (auto [sigma, tolerance] : {std::pair{2.0, 2}, {5.0, 5}, {9.0, 5}}) {
        SCOPED_TRACE(sigma);
        const int radius = static_cast<int>(std::ceil(4 * sigma));
        std::vector<double> kernel(2 * radius + 1);
        double total = 0;
        for (int j = -radius; j <= radius; ++j) total += kernel[j + radius] = std::exp(-j * j / (2 * sigma * sigma));
        for (auto& w : kernel) w /= total;
        std::vector<double> across(width * height * 4, 0), down(width * height * 4, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int j = -radius; j <= radius; ++j) {
                    if (x + j < 0 || x + j >= width) continue;
                    std::uint32_t p = rawWord(*source, x + j, y);
                    for (int c = 0; c < 4; ++c)
                        across[(y * width + x) * 4 + c] +=
                            kernel[j + radius] * channel(p, 8 * c) * (c == 3 ? 1 : 1 - darkness);
                }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int j = -radius; j <= radius; ++j) {
                    if (y + j < 0 || y + j >= height) continue;
                    for (int c = 0; c < 4; ++c)
                        down[(y * width + x) * 4 + c] += kernel[j + radius] * across[((y + j) * width + x) * 4 + c];
                }
        auto result = source->darkenedAndBlurred(darkness, sigma);
        ASSERT_TRUE(result);
        double worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::fabs(channel(rawWord(*result, x, y), 8 * c) - down[(y * width + x) * 4 + c]));
        EXPECT_LE(worst, tolerance);
    }
}

TEST(ImageBlur, SameResultOnAnyNumberOfThreads) {
    auto source = blobs(301, 203, 5);
    cairo_surface_flush(source->surface());
    const auto* pixels = cairo_image_surface_get_data(source->surface());
    const int stride = cairo_image_surface_get_stride(source->surface());
    for (double sigma : {0.0, 2.0, 5.0, 25.0}) {
        SCOPED_TRACE(sigma);
        std::vector<std::uint8_t> one(stride * 203), many(stride * 203);
        ASSERT_TRUE(CoreGraphics::Filters::darkenAndBlur(pixels, stride, one.data(), stride, 301, 203, 0.4, sigma, 1));
        for (int threads : {2, 7}) {
            ASSERT_TRUE(
                CoreGraphics::Filters::darkenAndBlur(pixels, stride, many.data(), stride, 301, 203, 0.4, sigma, threads));
            EXPECT_EQ(one, many) << threads << " threads";
        }
    }
}

TEST(ImageBlur, BoxWidthsMatchTheVariance) {
    for (double sigma : {3.0, 3.5, 4.0, 5.0, 7.5, 10.0, 15.0, 20.0, 40.0, 100.0}) {
        SCOPED_TRACE(sigma);
        auto widths = CoreGraphics::Filters::boxWidthsForSigma(sigma);
        double sumOfSquares = 0;
        for (int w : widths) {
            EXPECT_EQ(w % 2, 1);
            sumOfSquares += double(w) * w;
        }
        EXPECT_LE(widths[2] - widths[0], 2);
        // The nearest variance that equal-or-neighbouring widths allow.
        EXPECT_NEAR(std::sqrt((sumOfSquares - 3) / 12), sigma, std::max(0.06 * sigma, 0.2));
    }
}

}  // namespace
