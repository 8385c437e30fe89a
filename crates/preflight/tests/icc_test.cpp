// The sRGB profile: its layout byte for byte at the places the format fixes, the tone curve's
// samples, and lcms2 reading it as sRGB (colours mapped to Lab as its own built-in sRGB maps them).

#include "quorvant_preflight/icc.hpp"

#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace icc_test {
namespace {

namespace icc = quorvant_preflight::icc;
namespace tk = quorvant_testkit;

// ICC data is big-endian: the bytes 00 00 09 DC read as 2524. Widening each byte before the shift
// keeps a high first byte out of the sign bit of an int. The index isn't checked, so callers
// assert the block's size first.
std::uint32_t be32(const icc::Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t be16(const icc::Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
// The length is explicit, so zero bytes stay in the string and expected values must contain them
// too.
std::string ascii(const icc::Bytes& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(IccProfile, HeaderAndTagTable) {
    const auto p = icc::srgb();
    // A wrong size ends the test here, since the reads below rely on fixed offsets. The total is
    // the curve's offset plus its length: 464 + 2060 = 2524.
    ASSERT_EQ(p.size(), 2524u);
    EXPECT_EQ(be32(p, 0), 2524u);
    EXPECT_EQ(be32(p, 8), 0x02100000u);
    EXPECT_EQ(ascii(p, 12, 4), "mntr");
    EXPECT_EQ(ascii(p, 16, 4), "RGB ");
    EXPECT_EQ(ascii(p, 20, 4), "XYZ ");
    EXPECT_EQ(ascii(p, 36, 4), "acsp");
    // Read as fixed point with 16 fraction bits, these three are about 0.9642, 1.0 and 0.8249, the
    // D50 white that ICC profiles connect through.
    EXPECT_EQ(be32(p, 68), 0x0000F6D6u);
    EXPECT_EQ(be32(p, 72), 0x00010000u);
    EXPECT_EQ(be32(p, 76), 0x0000D32Du);
    for (std::size_t i : {4u, 24u, 40u, 44u, 48u, 52u, 56u, 60u, 64u, 80u})
        EXPECT_EQ(be32(p, i), 0u) << "byte " << i;
    for (std::size_t i = 84; i < 128; ++i) EXPECT_EQ(p[i], 0) << "byte " << i;

    EXPECT_EQ(be32(p, 128), 9u);
    struct Entry {
        const char* sig;
        std::uint32_t offset, size;
    };
    // The first block starts right after the table: 128 header bytes, 4 for the count and 9
    // entries of 12 give 240. The three curve tags share one offset and size because the curve is
    // stored once.
    const Entry want[] = {{"desc", 240, 106}, {"cprt", 348, 33}, {"wtpt", 384, 20},
                          {"rXYZ", 404, 20},  {"gXYZ", 424, 20}, {"bXYZ", 444, 20},
                          {"rTRC", 464, 2060}, {"gTRC", 464, 2060}, {"bTRC", 464, 2060}};
    for (std::size_t i = 0; i < 9; ++i) {
        // An entry is signature, offset and size, 4 bytes each; entry 3 (rXYZ) thus starts at 132
        // + 36 = 168.
        const std::size_t at = 132 + 12 * i;
        EXPECT_EQ(ascii(p, at, 4), want[i].sig);
        EXPECT_EQ(be32(p, at + 4), want[i].offset) << want[i].sig;
        EXPECT_EQ(be32(p, at + 8), want[i].size) << want[i].sig;
    }
    // The padding after desc (2 bytes) and cprt (3 bytes).
    EXPECT_EQ(ascii(p, 346, 2), std::string(2, '\0'));
    // Padding brings the next block to a multiple of four and isn't part of the tag's size: cprt
    // ends at 348 + 33 = 381, and wtpt starts at 384.
    EXPECT_EQ(ascii(p, 381, 3), std::string(3, '\0'));
    EXPECT_EQ(icc::srgb(), p) << "two calls give the same bytes";
}

TEST(IccProfile, TagBlocks) {
    const auto d = icc::desc();
    ASSERT_EQ(d.size(), 106u);
    EXPECT_EQ(ascii(d, 0, 4), "desc");
    // The count includes the terminating zero: 15 characters plus one. The text therefore ends at
    // 12 + 16 = 28, and the rest of the block must be zero.
    EXPECT_EQ(be32(d, 8), 16u);
    EXPECT_EQ(ascii(d, 12, 16), std::string("sRGB (Quorvant)") + '\0');
    for (std::size_t i = 28; i < 106; ++i) EXPECT_EQ(d[i], 0) << "byte " << i;

    const auto t = icc::text();
    ASSERT_EQ(t.size(), 33u);
    EXPECT_EQ(ascii(t, 0, 4), "text");
    EXPECT_EQ(ascii(t, 8, 25), std::string("No copyright, use freely") + '\0');

    struct Xyz {
        double x, y, z;
        std::uint32_t hx, hy, hz;
    };
    // The hex values are the decimals times 65536, rounded: 0.4361 gives 28580.2, stored as 28580
    // or 0x6FA4.
    const Xyz colorants[] = {{0.4361, 0.2225, 0.0139, 0x00006FA4, 0x000038F6, 0x0000038F},
                             {0.3851, 0.7169, 0.0971, 0x00006296, 0x0000B787, 0x000018DC},
                             {0.1431, 0.0606, 0.7141, 0x000024A2, 0x00000F83, 0x0000B6CF}};
    const auto p = icc::srgb();
    for (std::size_t i = 0; i < 3; ++i) {
        const auto b = icc::xyz(colorants[i].x, colorants[i].y, colorants[i].z);
        ASSERT_EQ(b.size(), 20u);
        EXPECT_EQ(ascii(b, 0, 4), "XYZ ");
        EXPECT_EQ(be32(b, 8), colorants[i].hx);
        EXPECT_EQ(be32(b, 12), colorants[i].hy);
        EXPECT_EQ(be32(b, 16), colorants[i].hz);
        // Comparing with the slice of the profile shows that it holds these very blocks, in the
        // order red, green, blue from offset 404.
        EXPECT_EQ(icc::Bytes(p.begin() + 404 + 20 * static_cast<std::ptrdiff_t>(i),
                             p.begin() + 424 + 20 * static_cast<std::ptrdiff_t>(i)),
                  b);
    }

    const auto c = icc::curve();
    // 12 bytes come before the samples, and 1024 samples of two bytes make up the other 2048.
    ASSERT_EQ(c.size(), 2060u);
    EXPECT_EQ(ascii(c, 0, 4), "curv");
    EXPECT_EQ(be32(c, 8), 1024u);
    auto sample = [&](std::size_t j) { return be16(c, 12 + 2 * j); };
    EXPECT_EQ(sample(0), 0);
    // Worked out on the linear segment: 1 / 1023 / 12.92 * 65535 is about 4.96, which rounds to 5.
    EXPECT_EQ(sample(1), 5);
    EXPECT_EQ(sample(511), 13998);
    EXPECT_EQ(sample(1022), 65389);
    EXPECT_EQ(sample(1023), 65535);
    // Entry 41 is the last on the linear segment, 42 the first on the power segment.
    EXPECT_EQ(sample(41), static_cast<std::uint16_t>(std::floor(41.0 / 1023 / 12.92 * 65535 + 0.5)));
    EXPECT_EQ(sample(42), static_cast<std::uint16_t>(
                              std::floor(std::pow((42.0 / 1023 + 0.055) / 1.055, 2.4) * 65535 + 0.5)));
    // Equal neighbours are allowed, but a falling step would make the curve impossible to invert
    // uniquely.
    for (std::size_t j = 1; j < 1024; ++j) EXPECT_GE(sample(j), sample(j - 1));
    EXPECT_EQ(icc::Bytes(p.begin() + 464, p.end()), c);
}

TEST(IccProfile, FixedPointRounding) {
    struct Case {
        double v;
        std::int32_t want;
    };
    // Values are scaled by 65536 and rounded. Results beyond the 32-bit range must stop at its
    // ends and NaN must give 0, because converting such a double straight to an integer is
    // undefined in C++.
    const Case cases[] = {
        {1.0, 65536},
        {0.5 / 65536, 1},      // a half goes away from zero
        {-0.5 / 65536, -1},
        {0.49 / 65536, 0},
        {-1.0, -65536},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(icc::s15_fixed16(c.v), c.want) << c.v;
}

// Lab values as lcms2 computes them for one RGB colour through the given input profile.
std::vector<double> lab(const std::string& input, const std::string& rgb) {
    tk::TempDir dir;
    tk::write_file(dir.file("in.txt"), rgb + "\n");
    // The shell is there for the input redirection, and the quotes around *Lab keep it from being
    // expanded as a file pattern.
    const auto r = tk::run_tool({"sh", "-c", "transicc -n -i '" + input + "' -o '*Lab' < '" + dir.file("in.txt") + "'"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> out;
    // Reading stops at the first thing that isn't a number, so unexpected output yields too few
    // values, which the caller's size assertions catch.
    for (double v; in >> v;) out.push_back(v);
    return out;
}

TEST(IccProfile, ReadByLcmsAsSrgb) {
    if (!tk::tool_exists("transicc")) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    // This directory must outlive the calls to lab, which read the profile from it while keeping
    // their own input in a separate one.
    tk::TempDir dir;
    const auto p = icc::srgb();
    tk::write_file(dir.file("srgb.icc"), std::string(p.begin(), p.end()));
    // The pure primaries exercise one colorant each at full value, while the mid grey depends on
    // the tone curve.
    for (const char* rgb : {"255 0 0", "0 255 0", "0 0 255", "128 128 128"}) {
        const auto ours = lab(dir.file("srgb.icc"), rgb);
        const auto builtin = lab("*sRGB", rgb);
        ASSERT_EQ(ours.size(), 3u) << rgb;
        ASSERT_EQ(builtin.size(), 3u) << rgb;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(ours[i], builtin[i], 0.1) << rgb << " component " << i;
    }
}

}  // namespace
}  // namespace icc_test
