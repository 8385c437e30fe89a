// The resampler against a double-precision Catmull–Rom written here and against ImageMagick's
// Catrom filter, shrinking and enlarging, grey and RGB.

#include "quorvant_optimize/images.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace optimize_resample_test {

namespace {

namespace images = quorvant_optimize::images;
using Samples = std::vector<std::uint8_t>;

// Samples are interleaved, pixel by pixel and then channel by channel. Channel 0 ramps along x,
// channel 1 ramps along y and channel 2 is a wave between 0 and 255. A grey image uses channel 0
// alone, so its rows are all alike.
Samples gradient(std::uint32_t w, std::uint32_t h, int n) {
    Samples s(std::size_t{w} * h * static_cast<std::size_t>(n));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c) {
                const double v = c == 0   ? 255.0 * x / (w - 1)
                                 : c == 1 ? 255.0 * y / (h - 1)
                                          : 127.5 + 127.5 * std::sin(x / 5.0 + y / 7.0);
                s[(std::size_t{y} * w + x) * static_cast<std::size_t>(n) +
                  static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::lround(v));
            }
    return s;
}

// The kernel is even in x: 1 at 0, 0 at 1 and at 2, and negative between 1 and 2 (-0.0625 at 1.5).
// The negative part is what can push a weighted sum below 0 or above 255.
double cubic(double x) {
    x = std::fabs(x);
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// One axis in doubles: every output position reads the inputs within the support around its
// centre, the support widened when shrinking, weights normalised over the inputs that exist.
std::vector<std::vector<std::pair<std::size_t, double>>> axis(std::size_t in, std::size_t out) {
    const double f = static_cast<double>(out) / static_cast<double>(in);
    // When shrinking, 1/f stretches the kernel so that no input is passed over; when enlarging it
    // keeps its own reach of 2. Going from 300 to 150 gives f = 0.5, scale 2 and support 4.
    const double scale = std::max(1.0, 1.0 / f), support = 2 * scale;
    std::vector<std::vector<std::pair<std::size_t, double>>> taps(out);
    for (std::size_t i = 0; i < out; ++i) {
        // Pixel centres lie at half positions, hence the + 0.5 on both sides. From 300 to 150,
        // output 0 has its centre at 1.0 and reads inputs 0 to 4, while an output far from the
        // edges reads 8 inputs.
        const double centre = (static_cast<double>(i) + 0.5) / f;
        double sum = 0;
        for (std::size_t j = 0; j < in; ++j) {
            const double w = cubic((static_cast<double>(j) + 0.5 - centre) / scale);
            if (std::fabs(static_cast<double>(j) + 0.5 - centre) >= support) continue;
            taps[i].push_back({j, w});
            sum += w;
        }
        // Near an edge part of the kernel falls outside the image. Dividing by the sum of the
        // weights that remain keeps a flat area at its own value there.
        for (auto& t : taps[i])
            t.second /= sum;
    }
    return taps;
}

// Resamples each row to the new width first, then each column of that result to the new height.
Samples reference(const Samples& s, int n, std::size_t w, std::size_t h, std::size_t nw,
                  std::size_t nh) {
    const auto xs = axis(w, nw), ys = axis(h, nh);
    // The intermediate image has h rows of nw pixels. It is neither rounded nor clamped, so
    // overshoot from the first pass reaches the second and rounding happens once, at the end.
    std::vector<double> mid(h * nw * static_cast<std::size_t>(n));
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < nw; ++x)
            for (int c = 0; c < n; ++c) {
                double acc = 0;
                for (auto [j, wt] : xs[x])
                    acc +=
                        wt *
                        s[(y * w + j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
                mid[(y * nw + x) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)] = acc;
            }
    Samples out(nw * nh * static_cast<std::size_t>(n));
    for (std::size_t y = 0; y < nh; ++y)
        for (std::size_t x = 0; x < nw; ++x)
            for (int c = 0; c < n; ++c) {
                double acc = 0;
                for (auto [j, wt] : ys[y])
                    acc += wt * mid[(j * nw + x) * static_cast<std::size_t>(n) +
                                    static_cast<std::size_t>(c)];
                // The clamp has to come before the cast: converting a double that does not fit in
                // the 8-bit type is undefined.
                out[(y * nw + x) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(std::round(acc), 0.0, 255.0));
            }
    return out;
}

// The share of samples within `levels` of each other.
double within(const Samples& a, const Samples& b, int levels) {
    // Returning 0 makes the callers' EXPECT_GE fail on a wrong size, and it keeps the division
    // below from being 0 by 0.
    if (a.size() != b.size() || a.empty()) return 0;
    std::size_t ok = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        ok += std::abs(int{a[i]} - int{b[i]}) <= levels;
    return static_cast<double>(ok) / static_cast<double>(a.size());
}

struct Case {
    int n;
    std::uint32_t w, h, nw, nh;
};
// 97x61 to 23x200 shrinks one axis while enlarging the other. 1000x3 to 7x1 has fewer source rows
// than the widened kernel reaches, so its weights depend on the normalising.
const Case kCases[] = {
    {3, 300, 200, 150, 100}, {1, 300, 200, 150, 100}, {3, 64, 48, 150, 97},
    {1, 97, 61, 23, 200},    {3, 1000, 3, 7, 1},      {1, 1, 1000, 1, 250},
};

TEST(Resample, MatchesADoublePrecisionCatmullRom) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " +
                     std::to_string(c.nw) + "x" + std::to_string(c.nh) +
                     " n=" + std::to_string(c.n));
        const Samples in = gradient(c.w, c.h, c.n);
        const auto out = images::resample(in, c.n, c.w, c.h, c.nw, c.nh);
        ASSERT_TRUE(out);
        // The share is taken over samples, not pixels. For 150x100 RGB, 45 of the 45,000 samples
        // may be further off; for 7x1 RGB there are 21 samples and none may.
        EXPECT_GE(within(*out, reference(in, c.n, c.w, c.h, c.nw, c.nh), 1), 0.999);
    }
}

TEST(Resample, MatchesImageMagicksCatrom) {
    if (!quorvant_testkit::tool_exists("convert")) GTEST_SKIP() << "no convert";
    for (const Case& c : kCases) {
        // Leaves out the 1000x3 and 1x1000 sources.
        if (c.w < 4 || c.h < 4) continue;
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " +
                     std::to_string(c.nw) + "x" + std::to_string(c.nh) +
                     " n=" + std::to_string(c.n));
        const Samples in = gradient(c.w, c.h, c.n);
        quorvant_testkit::TempDir dir;
        const std::string header = std::string(c.n == 1 ? "P5\n" : "P6\n") + std::to_string(c.w) +
                                   " " + std::to_string(c.h) + "\n255\n";
        quorvant_testkit::write_file(dir.file("in.pnm"),
                                     header + std::string(in.begin(), in.end()));
        // The "!" makes ImageMagick ignore the aspect ratio. Without it 64x48 would be fitted
        // inside 150x97 as about 129x97, and the sample counts would differ.
        const std::string size = std::to_string(c.nw) + "x" + std::to_string(c.nh) + "!";
        auto r = quorvant_testkit::run_tool({"convert", dir.file("in.pnm"), "-filter", "Catrom",
                                             "-resize", size, "-depth", "8",
                                             (c.n == 1 ? "pgm:" : "ppm:") + dir.file("out.pnm")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string peer = quorvant_testkit::read_file(dir.file("out.pnm"));
        const std::size_t data = std::size_t{c.nw} * c.nh * static_cast<std::size_t>(c.n);
        // The raster is taken from the end of the file, so the length of the header written by
        // convert does not matter. This check keeps the iterator arithmetic on the next line
        // within the string.
        ASSERT_GE(peer.size(), data);
        const Samples theirs(peer.end() - static_cast<std::ptrdiff_t>(data), peer.end());
        const auto ours = images::resample(in, c.n, c.w, c.h, c.nw, c.nh);
        ASSERT_TRUE(ours);
        EXPECT_GE(within(*ours, theirs, 2), 0.99);
    }
}

TEST(Resample, RefusesWhatItCannotMake) {
    const Samples in = gradient(10, 10, 3);
    // 10x10 RGB needs 300 samples, so 299 is one short. The next two calls have a valid input and
    // an unusable target size.
    EXPECT_FALSE(images::resample(Samples(299), 3, 10, 10, 5, 5));
    EXPECT_FALSE(images::resample(in, 3, 10, 10, 0, 5));
    EXPECT_FALSE(images::resample(in, 3, 10, 10, 100'000, 100'000)); // over 80,000,000 pixels
    // With equal sizes the samples have to come back unchanged, without even a rounding
    // difference.
    EXPECT_EQ(images::resample(in, 3, 10, 10, 10, 10), in);
    // Any count other than 1 is RGB.
    EXPECT_EQ(images::resample(in, 7, 10, 10, 4, 4), images::resample(in, 3, 10, 10, 4, 4));
}

} // namespace

} // namespace optimize_resample_test
