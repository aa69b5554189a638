#pragma once
// Darkening and Gaussian blurring of premultiplied 32-bit pixels (cairo's ARGB32
// layout: one native-endian word per pixel, alpha in the top byte).
//
// The blur is separable: across the rows into the destination, then down its
// columns in place, rounding to 8 bits after each direction. Small sigmas use a
// sampled Gaussian kernel; from kBoxBlurMinSigma on, three box blurs in a row whose
// combined variance matches sigma squared, in exact integer sums (the cost does not
// grow with sigma). Pixels outside the picture count as transparent, so edges fade.
// Rows and column strips are shared out among a few threads for large pictures; no
// picture-sized scratch memory is needed.

#include <array>
#include <cstdint>

namespace CoreGraphics::Filters {

inline constexpr double kBoxBlurMinSigma = 3.0;
// Below this sigma the blur is the identity.
inline constexpr double kMinSigma = 1e-3;

// Three odd box widths, equal or two apart, whose combined variance
// ((w1^2 + w2^2 + w3^2 - 3) / 12) comes closest to sigma^2 (within about 6% of sigma
// at sigma 3, 2% at 10). Three such boxes stay within a few per cent of the Gaussian.
std::array<int, 3> boxWidthsForSigma(double sigma);

// dst (width x height, its own stride) = src with every colour channel multiplied
// by (1 - darkness) (alpha kept), then blurred with a Gaussian of the given sigma.
// darkness is clamped to 0..1; a sigma below kMinSigma (or not a number) only
// darkens. src and dst must not overlap. threads <= 0 picks a count from the size.
// False when the scratch memory cannot be had (dst is then left unfinished).
bool darkenAndBlur(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride,
                   int width, int height, double darkness, double sigma, int threads = 0);

}  // namespace CoreGraphics::Filters
