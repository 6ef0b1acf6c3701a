/*
 * Turns one raster into another in two one-dimensional passes, so that the cost grows with the sum
 * of the two filter widths and not with their product. A contribution function first works out,
 * for each output column and row, which source samples feed it and with what weights. The
 * horizontal pass then makes a float image of the new width and the old height, with colour
 * multiplied by alpha. The vertical pass sums rows of that image, divides the alpha out again and
 * rounds to the sample type. Both passes have to agree on the alpha convention and on the sample
 * type.
 */
#include "shell/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace kelo::shell {

namespace {

// The source samples that make one output sample, and their weights (summing to 1).
struct Contribution {
  // Index of the source column or row that weights[0] applies to; the following weights belong to
  // consecutive samples.
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Output sample x covers the source interval [x * scale, (x + 1) * scale). With 3 samples shrunk
// to 2 the scale is 1.5: the first output covers 0 to 1.5 and gets weights 1 and 0.5, normalised
// to 2/3 and 1/3.
std::vector<Contribution> area_contributions(std::uint32_t src, std::uint32_t dst) {
  const double scale = static_cast<double>(src) / dst;
  std::vector<Contribution> out(dst);
  for (std::uint32_t x = 0; x < dst; ++x) {
    const double lo = x * scale;
    const double hi = std::min<double>(src, (x + 1) * scale);
    const auto first = static_cast<std::uint32_t>(std::floor(lo));
    const auto end = std::min<std::uint32_t>(src, static_cast<std::uint32_t>(std::ceil(hi)));
    out[x].first = first;
    double sum = 0;
    // The upper bound leaves at least one weight, even if rounding makes the interval empty.
    for (std::uint32_t i = first; i < std::max(end, first + 1); ++i) {
      // Length of the overlap between source sample [i, i + 1) and the covered interval, at least
      // 0.
      const double w = std::max(0.0, std::min<double>(hi, i + 1) - std::max<double>(lo, i));
      out[x].weights.push_back(static_cast<float>(w));
      sum += w;
    }
    for (auto& w : out[x].weights)
      w = sum > 0 ? static_cast<float>(w / sum) : 1.0f / out[x].weights.size();
  }
  return out;
}

double lanczos3_kernel(double x) {
  x = std::abs(x);
  // The formula below would be 0/0 at the centre, where its limit is 1.
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Sample centres lie at half positions, hence the 0.5 offsets. Shrinking 4 to 2 gives scale 2 and
// support 6: output 0 is centred at 1, its window is cut to samples 0 to 3, and the kernel is read
// at -0.25, 0.25, 0.75 and 1.25.
std::vector<Contribution> lanczos_contributions(std::uint32_t src, std::uint32_t dst) {
  const double scale = static_cast<double>(src) / dst;
  const double widen = std::max(1.0, scale);
  const double support = 3.0 * widen;
  std::vector<Contribution> out(dst);
  for (std::uint32_t x = 0; x < dst; ++x) {
    const double centre = (x + 0.5) * scale;
    const auto left = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto right = static_cast<std::int64_t>(std::min<double>(src, std::ceil(centre + support)));
    out[x].first = static_cast<std::uint32_t>(left);
    double sum = 0;
    for (std::int64_t i = left; i < std::max(right, left + 1); ++i) {
      const double w = lanczos3_kernel((i + 0.5 - centre) / widen);
      out[x].weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Dividing by the sum makes up for windows cut off at the picture's edge, which would
    // otherwise change the brightness there.
    for (auto& w : out[x].weights)
      w = sum != 0 ? static_cast<float>(w / sum) : 0.0f;
  }
  return out;
}

template <typename Sample>
float read_sample(const std::uint8_t* base, std::size_t index) {
  // The buffer holds bytes, so a wider sample is copied out instead of read through a cast
  // pointer; index counts samples, not bytes.
  Sample v;
  std::memcpy(&v, base + index * sizeof(Sample), sizeof(Sample));
  return static_cast<float>(v);
}

// Horizontal pass from the source samples into floats with colour premultiplied by alpha.
template <typename Sample>
std::vector<float> horizontal(const Raster& src, const std::vector<Contribution>& cols) {
  const std::size_t ch = src.channels;
  const std::size_t out_w = cols.size();
  const bool alpha = src.has_alpha();
  // Both the number of colour channels and, when there is alpha, the position of the alpha
  // channel, which comes last.
  const std::size_t colour = alpha ? ch - 1 : ch;
  std::vector<float> out(out_w * src.height * ch, 0.0f);
  for (std::uint32_t y = 0; y < src.height; ++y) {
    const std::size_t row = std::size_t{y} * src.width * ch;
    float* dst = out.data() + std::size_t{y} * out_w * ch;
    for (std::size_t x = 0; x < out_w; ++x, dst += ch) {
      const auto& c = cols[x];
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const std::size_t at = row + (c.first + k) * ch;
        const float w = c.weights[k];
        // Alpha stays in sample units (0 to 255 or 65535). The vertical pass divides by alpha in
        // the same units, so the factor cancels out.
        const float a = alpha ? read_sample<Sample>(src.samples.data(), at + colour) : 1.0f;
        for (std::size_t i = 0; i < colour; ++i)
          dst[i] += w * a * read_sample<Sample>(src.samples.data(), at + i);
        if (alpha) dst[colour] += w * a;
      }
    }
  }
  return out;
}

// Accumulates one output row at a time. An opaque 200 mixed half and half with a fully transparent
// pixel arrives as colour 25500 and alpha 127.5: the division gives back 200, and alpha rounds to
// 128.
template <typename Sample>
void vertical(const std::vector<float>& mid, std::size_t width, std::uint8_t channels, bool alpha,
              const std::vector<Contribution>& rows, Raster& out) {
  constexpr float kMax = static_cast<float>(sizeof(Sample) == 1 ? 255 : 65535);
  const std::size_t ch = channels;
  const std::size_t colour = alpha ? ch - 1 : ch;
  const std::size_t line = width * ch;
  std::vector<float> acc(line);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const auto& r = rows[y];
    for (std::size_t k = 0; k < r.weights.size(); ++k) {
      const float w = r.weights[k];
      const float* src = mid.data() + (r.first + k) * line;
      for (std::size_t i = 0; i < line; ++i)
        acc[i] += w * src[i];
    }
    Sample* dst = reinterpret_cast<Sample*>(out.samples.data()) + y * line;
    for (std::size_t x = 0; x < width; ++x) {
      const float* px = acc.data() + x * ch;
      // Lanczos weights can be negative, so sums may leave the sample range. Alpha is clamped
      // before it serves as a divisor, and where it is 0 the colour is written as 0.
      const float a = alpha ? std::clamp(px[colour], 0.0f, kMax) : 1.0f;
      for (std::size_t i = 0; i < colour; ++i) {
        const float v = alpha ? (a > 0 ? px[i] / a : 0.0f) : px[i];
        dst[x * ch + i] = static_cast<Sample>(std::floor(std::clamp(v, 0.0f, kMax) + 0.5f));
      }
      if (alpha) dst[x * ch + colour] = static_cast<Sample>(std::floor(a + 0.5f));
    }
  }
}

Raster resample(const Raster& src, std::uint32_t width, std::uint32_t height,
                std::vector<Contribution> (*contributions)(std::uint32_t, std::uint32_t)) {
  Raster out;
  // A requested side of 0 becomes 1, which also keeps the contribution functions from dividing by
  // zero.
  out.width = std::max<std::uint32_t>(1, width);
  out.height = std::max<std::uint32_t>(1, height);
  out.channels = src.channels;
  out.depth = src.depth;
  out.samples.resize(out.byte_size());
  const auto cols = contributions(src.width, out.width);
  const auto rows = contributions(src.height, out.height);
  // The horizontal pass has already weighted colour by alpha; the vertical one only sums and divides.
  if (src.depth == 16) {
    const auto mid = horizontal<std::uint16_t>(src, cols);
    vertical<std::uint16_t>(mid, out.width, out.channels, src.has_alpha(), rows, out);
  } else {
    const auto mid = horizontal<std::uint8_t>(src, cols);
    vertical<std::uint8_t>(mid, out.width, out.channels, src.has_alpha(), rows, out);
  }
  return out;
}

}  // namespace

// The smaller ratio wins, so the longer side meets the limit: 1000 × 500 into 256 gives 256 × 128.
// A very thin picture, such as 1000 × 1, keeps a side of 1 where rounding would give 0.
FitSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t size) {
  const double ratio = std::min(static_cast<double>(size) / width, static_cast<double>(size) / height);
  const auto scaled = [ratio](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::llround(v * ratio)));
  };
  return {scaled(width), scaled(height)};
}

Raster area_average(const Raster& src, std::uint32_t width, std::uint32_t height) {
  return resample(src, width, height, area_contributions);
}

Raster lanczos3(const Raster& src, std::uint32_t width, std::uint32_t height) {
  return resample(src, width, height, lanczos_contributions);
}

}  // namespace kelo::shell
