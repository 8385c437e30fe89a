// Catmull–Rom resampling (the cubic of B = 0, C = 0.5): separable, the support of two pixels
// widened by the reduction ratio when shrinking, the weights of the taps that fall inside the
// image normalised to 1. Rows are filtered across first, into a ring of only the rows the
// current output row needs, so the whole image is never held at float precision.

#include "quorvant_optimize/images.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_optimize::images {

namespace {

double catmull_rom(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// The filter between `in` and `out` positions of one axis.
class Kernel {
  public:
    Kernel(std::uint32_t in, std::uint32_t out)
        : in_(in), factor_(static_cast<double>(out) / static_cast<double>(in)),
          scale_(std::max(1.0 / factor_, 1.0)), support_(2.0 * scale_),
          width_(
              static_cast<std::uint32_t>(std::min<double>(std::ceil(2.0 * support_) + 2.0, in))) {}

    // The most taps an output position reads.
    std::uint32_t width() const { return width_; }

    // The taps of output position i: its first input position, its tap count, and the weights
    // (normalised to 1) in `slot`, which holds width() floats.
    void at(std::uint32_t i, std::uint32_t& first, std::uint32_t& count, float* slot) const {
        const double center = (static_cast<double>(i) + 0.5) / factor_;
        std::int64_t start = static_cast<std::int64_t>(std::max(center - support_ + 0.5, 0.0));
        start = std::min<std::int64_t>(start, std::int64_t{in_} - 1);
        auto stop =
            static_cast<std::int64_t>(std::min(center + support_ + 0.5, static_cast<double>(in_)));
        stop =
            std::clamp<std::int64_t>(stop, start + 1, std::min<std::int64_t>(in_, start + width_));
        const std::int64_t n = stop - start;
        double w[64];
        double* weights = n <= 64 ? w : nullptr;
        std::vector<double> wide;
        if (!weights) {
            wide.resize(static_cast<std::size_t>(n));
            weights = wide.data();
        }
        double sum = 0.0;
        for (std::int64_t k = 0; k < n; ++k) {
            weights[k] = catmull_rom((static_cast<double>(start + k) - center + 0.5) / scale_);
            sum += weights[k];
        }
        for (std::int64_t k = 0; k < n; ++k)
            slot[k] = static_cast<float>(sum != 0.0 ? weights[k] / sum : (k == 0 ? 1.0 : 0.0));
        first = static_cast<std::uint32_t>(start);
        count = static_cast<std::uint32_t>(n);
    }

  private:
    std::uint32_t in_;
    double factor_;
    double scale_;
    double support_;
    std::uint32_t width_;
};

// The taps of output positions [from, to) of one axis, `width` weight slots each.
struct Taps {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::uint32_t width = 0;
};

Taps taps_for(const Kernel& k, std::uint32_t from, std::uint32_t to) {
    Taps t;
    t.width = k.width();
    t.start.resize(to - from);
    t.count.resize(to - from);
    t.weights.assign(static_cast<std::size_t>(to - from) * t.width, 0.0f);
    for (std::uint32_t i = from; i < to; ++i)
        k.at(i, t.start[i - from], t.count[i - from],
             t.weights.data() + static_cast<std::size_t>(i - from) * t.width);
    return t;
}

template <int N>
void across(const std::uint8_t* row, const Taps& t, std::uint32_t out_width, float* out) {
    for (std::uint32_t x = 0; x < out_width; ++x) {
        const float* w = t.weights.data() + static_cast<std::size_t>(x) * t.width;
        const std::uint8_t* p = row + static_cast<std::size_t>(t.start[x]) * N;
        const std::uint32_t n = t.count[x];
        float acc[N] = {};
        for (std::uint32_t k = 0; k < n; ++k)
            for (int c = 0; c < N; ++c)
                acc[c] += w[k] * static_cast<float>(p[k * N + c]);
        for (int c = 0; c < N; ++c)
            out[static_cast<std::size_t>(x) * N + c] = acc[c];
    }
}

// Floats of filtered rows one band of output columns may hold (16 MiB).
constexpr std::size_t kBandFloats = std::size_t{4} << 20;
constexpr std::uint32_t kMaxRing = 4096;

std::uint8_t to_byte(float v) {
    v = std::clamp(v + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v);
}

} // namespace

std::optional<Samples> resample(std::span<const std::uint8_t> samples, int count,
                                std::uint32_t width, std::uint32_t height, std::uint32_t new_width,
                                std::uint32_t new_height) {
    const std::size_t n = count == 1 || count == 4 ? static_cast<std::size_t>(count) : 3;
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return std::nullopt;
    const std::uint64_t in_pixels = std::uint64_t{width} * height;
    const std::uint64_t out_pixels = std::uint64_t{new_width} * new_height;
    if (in_pixels > kMaxPixels || out_pixels > kMaxPixels) return std::nullopt;
    if (samples.size() < in_pixels * n) return std::nullopt;
    if (width == new_width && height == new_height)
        return Samples(samples.begin(),
                       samples.begin() + static_cast<std::ptrdiff_t>(in_pixels * n));

    const Kernel across_kernel(width, new_width);
    const Kernel down_kernel(height, new_height);
    // Output columns are made in bands, so that a very wide image needs neither a tap table nor
    // filtered rows the width of the whole image.
    std::vector<float> down(down_kernel.width());
    // Rows filtered across are kept in a ring of the rows one output row reads; a reduction so
    // strong that the ring would be huge filters each row again for each output row instead.
    const bool reuse = down_kernel.width() <= kMaxRing;
    const std::uint32_t ring = reuse ? down_kernel.width() : 1;
    const std::size_t band = std::max<std::size_t>(
        1, std::min(kBandFloats / (std::size_t{ring} * n), kBandFloats / across_kernel.width()));
    const std::size_t out_line = static_cast<std::size_t>(new_width) * n;
    Samples out(out_pixels * n);
    for (std::uint32_t x0 = 0; x0 < new_width;) {
        const auto x1 = static_cast<std::uint32_t>(std::min<std::size_t>(new_width, x0 + band));
        const Taps xs = taps_for(across_kernel, x0, x1);
        const std::size_t line = static_cast<std::size_t>(x1 - x0) * n;
        // Rows filtered across, kept in a ring: an output row needs at most `ring` input rows,
        // and the rows it needs move down monotonically.
        std::vector<float> rows(static_cast<std::size_t>(ring) * line);
        std::vector<float> acc(line);
        std::int64_t filtered = -1; // the last input row filtered across
        for (std::uint32_t y = 0; y < new_height; ++y) {
            std::uint32_t first = 0, taps = 0;
            down_kernel.at(y, first, taps, down.data());
            auto filter_row = [&](std::int64_t r, float* dst) {
                const std::uint8_t* src = samples.data() + static_cast<std::size_t>(r) * width * n;
                if (n == 1)
                    across<1>(src, xs, x1 - x0, dst);
                else if (n == 4)
                    across<4>(src, xs, x1 - x0, dst);
                else
                    across<3>(src, xs, x1 - x0, dst);
            };
            if (reuse) {
                for (std::int64_t r = std::max<std::int64_t>(filtered + 1, first); r < first + taps;
                     ++r) {
                    filter_row(r, rows.data() + static_cast<std::size_t>(r % ring) * line);
                    filtered = r;
                }
            }
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = down.data();
            for (std::uint32_t k = 0; k < taps; ++k) {
                const float* src =
                    rows.data() + static_cast<std::size_t>((first + k) % ring) * line;
                if (!reuse) filter_row(first + k, rows.data());
                const float wk = w[k];
                for (std::size_t i = 0; i < line; ++i)
                    acc[i] += wk * src[i];
            }
            std::uint8_t* dst =
                out.data() + static_cast<std::size_t>(y) * out_line + std::size_t{x0} * n;
            for (std::size_t i = 0; i < line; ++i)
                dst[i] = to_byte(acc[i]);
        }
        x0 = x1;
    }
    return out;
}

} // namespace quorvant_optimize::images
