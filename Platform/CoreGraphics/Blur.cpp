#include "Platform/CoreGraphics/Blur.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/CoreGraphics/Parallel.h"

namespace CoreGraphics::Filters {
namespace {

constexpr int kChannels = 4;        // blue, green, red, alpha: bits 0, 8, 16, 24 of a pixel word
constexpr int kAlpha = 3;
constexpr int kStripColumns = 32;   // columns per strip of the passes down the columns
constexpr int kStripLanes = kStripColumns * kChannels;
// The widest sigma we blur with; beyond it the picture is a faint haze either way and
// the padding would cost more memory than it is worth.
constexpr double kMaxSigma = 1000.0;

inline std::uint32_t channelOf(std::uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xffu; }

inline const std::uint32_t* pixelRow(const std::uint8_t* base, int stride, int y) {
    return reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
}
inline std::uint32_t* pixelRow(std::uint8_t* base, int stride, int y) {
    return reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
}

// Packs four channel sums into a pixel: colour scaled by colourScale, alpha by
// alphaScale, each rounded; colour never exceeds alpha (premultiplied).
template <typename T>
inline std::uint32_t packScaled(const T* v, double colourScale, double alphaScale) {
    auto round8 = [](double x) { return static_cast<std::uint32_t>(std::min(255.0, x + 0.5)); };
    std::uint32_t a = round8(static_cast<double>(v[kAlpha]) * alphaScale);
    std::uint32_t b = std::min(a, round8(static_cast<double>(v[0]) * colourScale));
    std::uint32_t g = std::min(a, round8(static_cast<double>(v[1]) * colourScale));
    std::uint32_t r = std::min(a, round8(static_cast<double>(v[2]) * colourScale));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// --- darkening only -------------------------------------------------------------

void darkenOnly(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                double keep, int threads) {
    const std::uint32_t k16 = static_cast<std::uint32_t>(std::lround(keep * 65536.0));
    Parallel::forRange(height, threads, [&](int y0, int y1, int) {
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* in = pixelRow(src, srcStride, y);
            std::uint32_t* out = pixelRow(dst, dstStride, y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = in[x];
                std::uint32_t b = ((p & 0xffu) * k16 + 0x8000u) >> 16;
                std::uint32_t g = (((p >> 8) & 0xffu) * k16 + 0x8000u) >> 16;
                std::uint32_t r = (((p >> 16) & 0xffu) * k16 + 0x8000u) >> 16;
                out[x] = (p & 0xff000000u) | (r << 16) | (g << 8) | b;
            }
        }
    });
}

// Both blurs run across the rows first, from src into dst (rounded to 8 bits,
// not yet darkened), then down the columns of dst in place, in strips of
// kStripColumns columns, darkening as they write. Each thread only needs a few small
// buffers: no picture-sized intermediate, so no fresh memory to fault in.

// One row of a strip as channel values.
template <typename T>
inline void loadStrip(const std::uint32_t* row, int columns, T* __restrict values) {
    if constexpr (std::endian::native == std::endian::little) {
        // The bytes of a pixel word are its channels in our order.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
        for (int i = 0; i < columns * kChannels; ++i) values[i] = static_cast<T>(bytes[i]);
    } else {
        for (int x = 0; x < columns; ++x)
            for (int c = 0; c < kChannels; ++c) values[x * kChannels + c] = static_cast<T>(channelOf(row[x], c));
    }
}

template <typename T>
inline void storeStrip(const T* values, int columns, double colourScale, double alphaScale, std::uint32_t* row) {
    for (int x = 0; x < columns; ++x) row[x] = packScaled(values + x * kChannels, colourScale, alphaScale);
}

// --- sampled Gaussian for small sigmas ------------------------------------------

bool gaussianBlur(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                  double keep, double sigma, int threads) {
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    const int taps = 2 * radius + 1;
    std::vector<float> kernel(taps);
    double total = 0;
    for (int j = -radius; j <= radius; ++j) {
        kernel[j + radius] = static_cast<float>(std::exp(-(j * j) / (2.0 * sigma * sigma)));
        total += kernel[j + radius];
    }
    for (auto& w : kernel) w = static_cast<float>(w / total);

    Parallel::forRange(height, threads, [&](int y0, int y1, int) {
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* in = pixelRow(src, srcStride, y);
            std::uint32_t* out = pixelRow(dst, dstStride, y);
            for (int x = 0; x < width; ++x) {
                float sum[kChannels] = {0, 0, 0, 0};
                const int j0 = std::max(-radius, -x), j1 = std::min(radius, width - 1 - x);
                for (int j = j0; j <= j1; ++j) {
                    const std::uint32_t p = in[x + j];
                    const float w = kernel[j + radius];
                    for (int c = 0; c < kChannels; ++c) sum[c] += w * static_cast<float>(channelOf(p, c));
                }
                out[x] = packScaled(sum, 1.0, 1.0);
            }
        }
    });

    // Down the columns: a ring of the strip's last `taps` original rows, loaded just
    // before the rows above them are overwritten.
    const int strips = (width + kStripColumns - 1) / kStripColumns;
    Parallel::forRange(strips, threads, [&](int s0, int s1, int) {
        std::vector<float> ring(static_cast<std::size_t>(taps) * kStripLanes), sum(kStripLanes);
        auto slot = [&](int y) { return &ring[static_cast<std::size_t>(y % taps) * kStripLanes]; };
        for (int s = s0; s < s1; ++s) {
            const int x0 = s * kStripColumns, columns = std::min(width - x0, kStripColumns);
            const int lanes = columns * kChannels;
            for (int y = 0; y < std::min(radius, height); ++y) loadStrip(pixelRow(dst, dstStride, y) + x0, columns, slot(y));
            for (int y = 0; y < height; ++y) {
                if (y + radius < height) loadStrip(pixelRow(dst, dstStride, y + radius) + x0, columns, slot(y + radius));
                std::fill(sum.begin(), sum.begin() + lanes, 0.0f);
                const int j0 = std::max(-radius, -y), j1 = std::min(radius, height - 1 - y);
                for (int j = j0; j <= j1; ++j) {
                    const float* values = slot(y + j);
                    const float w = kernel[j + radius];
                    for (int i = 0; i < lanes; ++i) sum[i] += w * values[i];
                }
                storeStrip(sum.data(), columns, keep, 1.0, pixelRow(dst, dstStride, y) + x0);
            }
        }
    });
    return true;
}

// --- three box blurs ------------------------------------------------------------

struct BoxPlan {
    std::array<int, 3> widths{};
    int reach = 0;         // how far the three boxes together spread on each side
    double divisor = 1.0;  // product of the widths
};

// The three boxes along a line of `length` elements of `n` values each (Lanes when
// known at compile time), the picture zero beyond both ends: three running sums
// (integrators), then three differences with the sums w rows back (combs), one per
// box. In wrapping unsigned arithmetic this is exact as long as the result fits Acc.
// load(t, values) fills element t's values; store(t, sums) takes the result for
// element t. Elements are loaded in order, and element t is stored only after
// element t + reach is loaded, so a line can be blurred in place.
template <typename Acc, int Lanes>
class BoxCascade {
public:
    BoxCascade(const BoxPlan& plan, int lanes)
        : plan_(plan),
          n_(Lanes > 0 ? Lanes : lanes),
          state_(static_cast<std::size_t>(5) * n_),
          delays_(static_cast<std::size_t>(plan.widths[0] + plan.widths[1] + plan.widths[2]) * n_) {}

    template <typename Load, typename Store>
    void run(int length, const Load& load, const Store& store) {
        const int n = Lanes > 0 ? Lanes : n_;
        std::fill(state_.begin(), state_.end(), Acc{0});
        std::fill(delays_.begin(), delays_.end(), Acc{0});
        Acc* in = state_.data();
        Acc* sum1 = in + n;
        Acc* sum2 = sum1 + n;
        Acc* sum3 = sum2 + n;
        Acc* out = sum3 + n;
        Acc* delay[3] = {delays_.data(), delays_.data() + static_cast<std::size_t>(plan_.widths[0]) * n,
                         delays_.data() + static_cast<std::size_t>(plan_.widths[0] + plan_.widths[1]) * n};
        int position[3] = {0, 0, 0};
        for (int t = 0; t < length + plan_.reach; ++t) {
            if (t < length) load(t, in);
            else std::fill(in, in + n, Acc{0});
            step(n, in, sum1, sum2, sum3, delay[0] + static_cast<std::size_t>(position[0]) * n,
                 delay[1] + static_cast<std::size_t>(position[1]) * n,
                 delay[2] + static_cast<std::size_t>(position[2]) * n, out);
            for (int k = 0; k < 3; ++k)
                if (++position[k] == plan_.widths[k]) position[k] = 0;
            if (t >= plan_.reach) store(t - plan_.reach, static_cast<const Acc*>(out));
        }
    }

private:
    // One element: the input into the three sums, then each comb takes the value w
    // elements back from its delay line and leaves the current one there.
    static void step(int lanes, const Acc* __restrict in, Acc* __restrict sum1, Acc* __restrict sum2,
                     Acc* __restrict sum3, Acc* __restrict back1, Acc* __restrict back2, Acc* __restrict back3,
                     Acc* __restrict out) {
        const int n = Lanes > 0 ? Lanes : lanes;
        for (int i = 0; i < n; ++i) {
            const Acc a1 = sum1[i] + in[i], a2 = sum2[i] + a1, a3 = sum3[i] + a2;
            sum1[i] = a1;
            sum2[i] = a2;
            sum3[i] = a3;
            const Acc d1 = a3 - back1[i], d2 = d1 - back2[i], d3 = d2 - back3[i];
            back1[i] = a3;
            back2[i] = d1;
            back3[i] = d2;
            out[i] = d3;
        }
    }

    const BoxPlan& plan_;
    int n_;
    std::vector<Acc> state_;   // the input, three sums, the result
    std::vector<Acc> delays_;  // each comb's last w values
};

// Along one zero-padded line of pixels (four channel values each): out[j] = the sum
// of in[i] over |i - j| <= r, for j in [begin, end); in is zero outside [0, length).
template <typename Acc>
void boxAlong(const Acc* in, Acc* out, int length, int r, int begin, int end) {
    Acc acc[kChannels] = {};
    for (int i = std::max(0, begin - r); i <= std::min(length - 1, begin + r); ++i)
        for (int c = 0; c < kChannels; ++c) acc[c] += in[i * kChannels + c];
    for (int j = begin; j < end; ++j) {
        for (int c = 0; c < kChannels; ++c) out[j * kChannels + c] = acc[c];
        if (j + r + 1 < length)
            for (int c = 0; c < kChannels; ++c) acc[c] += in[(j + r + 1) * kChannels + c];
        if (j - r >= 0)
            for (int c = 0; c < kChannels; ++c) acc[c] -= in[(j - r) * kChannels + c];
    }
}

template <typename Acc>
bool boxBlur(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
             double keep, const BoxPlan& plan, int threads) {
    const double scale = 1.0 / plan.divisor;
    // Across: the row in a line padded with `reach` zeros on each side, three running
    // sums, each only over the stretch that the next one reads.
    Parallel::forRange(height, threads, [&](int y0, int y1, int) {
        const int reach = plan.reach, length = width + 2 * reach;
        const int r0 = (plan.widths[0] - 1) / 2, r1 = (plan.widths[1] - 1) / 2, r2 = (plan.widths[2] - 1) / 2;
        std::vector<Acc> line(static_cast<std::size_t>(length) * kChannels), first(line.size()), second(line.size());
        for (int y = y0; y < y1; ++y) {
            loadStrip(pixelRow(src, srcStride, y), width, &line[static_cast<std::size_t>(reach) * kChannels]);
            boxAlong(line.data(), first.data(), length, r0, r0, length - r0);
            boxAlong(first.data(), second.data(), length, r1, reach - r2, reach + width + r2);
            boxAlong(second.data(), first.data(), length, r2, reach, reach + width);
            std::uint32_t* out = pixelRow(dst, dstStride, y);
            const Acc* sums = &first[static_cast<std::size_t>(reach) * kChannels];
            for (int x = 0; x < width; ++x) out[x] = packScaled(sums + x * kChannels, scale, scale);
        }
    });

    // Down: strips of columns in place, through the cascade.
    const int strips = (width + kStripColumns - 1) / kStripColumns;
    Parallel::forRange(strips, threads, [&](int s0, int s1, int) {
        BoxCascade<Acc, kStripLanes> full(plan, kStripLanes);
        for (int s = s0; s < s1; ++s) {
            const int x0 = s * kStripColumns, columns = std::min(width - x0, kStripColumns);
            auto load = [&](int y, Acc* values) { loadStrip(pixelRow(dst, dstStride, y) + x0, columns, values); };
            auto store = [&](int y, const Acc* sums) {
                storeStrip(sums, columns, keep * scale, scale, pixelRow(dst, dstStride, y) + x0);
            };
            if (columns == kStripColumns) {
                full.run(height, load, store);
            } else {
                BoxCascade<Acc, 0> narrow(plan, columns * kChannels);
                narrow.run(height, load, store);
            }
        }
    });
    return true;
}

}  // namespace

std::array<int, 3> boxWidthsForSigma(double sigma) {
    // The odd width w just below the ideal equal width, and m boxes of w with the rest
    // of w + 2, m chosen so that the variance comes closest to sigma^2. Widths that
    // differ more would match the variance better but give a less Gaussian shape.
    constexpr int kBoxes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / kBoxes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const double m = (12.0 * sigma * sigma - kBoxes * lower * lower - 4.0 * kBoxes * lower - 3.0 * kBoxes) /
                     (-4.0 * lower - 4.0);
    const int narrow = std::clamp(static_cast<int>(std::lround(m)), 0, kBoxes);
    std::array<int, 3> widths{};
    for (int i = 0; i < kBoxes; ++i) widths[i] = i < narrow ? lower : lower + 2;
    return widths;
}

bool darkenAndBlur(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                   double darkness, double sigma, int threads) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    if (!(darkness >= 0.0)) darkness = 0.0;  // NaN too
    const double keep = 1.0 - std::min(darkness, 1.0);
    threads = Parallel::threadCountFor(static_cast<long>(width) * height, threads);
    if (!(sigma >= kMinSigma)) {
        darkenOnly(src, srcStride, dst, dstStride, width, height, keep, threads);
        return true;
    }
    sigma = std::min(sigma, kMaxSigma);
    if (sigma < kBoxBlurMinSigma) return gaussianBlur(src, srcStride, dst, dstStride, width, height, keep, sigma, threads);
    BoxPlan plan;
    plan.widths = boxWidthsForSigma(sigma);
    for (int w : plan.widths) {
        plan.reach += (w - 1) / 2;
        plan.divisor *= w;
    }
    // The sums reach 255 * divisor.
    if (255.0 * plan.divisor < static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return boxBlur<std::uint32_t>(src, srcStride, dst, dstStride, width, height, keep, plan, threads);
    return boxBlur<std::uint64_t>(src, srcStride, dst, dstStride, width, height, keep, plan, threads);
}

}  // namespace CoreGraphics::Filters
