#include "quorvant_testkit/pixels.hpp"

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pixels_test {

namespace {

namespace tk = quorvant_testkit;

// ImageMagick's figure in brackets for `compare -metric MAE`; -1 when it gives none.
double compare_mae(const std::string& a, const std::string& b) {
    const auto r = tk::run_tool({"compare", "-metric", "MAE", a, b, "null:"});
    const auto open = r.err.find('(');
    return open == std::string::npos ? -1.0 : std::stod(r.err.substr(open + 1));
}

// The sweeps that compare renderings work the error out from mutool's PPM pictures instead of
// starting compare for each page: it must be compare's own figure on the same pixels (mutool's
// PNG and PPM of a page hold the same pixels).
TEST(NormalisedMae, IsImageMagicksFigureForTheSamePictures) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"mutool", "compare"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    tk::TempDir dir;
    const std::string pdf = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // Page 1 smoothed and not: every glyph's edge differs, the rest agrees.
    const auto draw = [&](const std::string& out, bool smooth) {
        std::vector<std::string> argv{"mutool", "draw", "-q", "-r", "72", "-c", "rgb"};
        if (!smooth) argv.insert(argv.end(), {"-A", "0"});
        argv.insert(argv.end(), {"-o", dir.file(out), pdf, "1"});
        ASSERT_EQ(tk::run_tool(argv).exit_code, 0) << out;
    };
    draw("a.pnm", true);
    draw("b.pnm", false);
    draw("a.png", true);
    draw("b.png", false);
    const auto a = tk::parse_ppm(tk::read_file(dir.file("a.pnm")));
    const auto b = tk::parse_ppm(tk::read_file(dir.file("b.pnm")));
    ASSERT_GT(a.width, 0);
    ASSERT_GT(b.width, 0);
    const double ours = tk::normalised_mae(a, b);
    const double theirs = compare_mae(dir.file("a.png"), dir.file("b.png"));
    ASSERT_GT(theirs, 0.0);
    // compare prints six significant digits.
    EXPECT_NEAR(ours, theirs, theirs * 1e-5);
    EXPECT_EQ(tk::normalised_mae(a, a), 0.0);
    EXPECT_EQ(compare_mae(dir.file("a.png"), dir.file("a.png")), 0.0);
}

TEST(NormalisedMae, PicturesOfDifferentSizesOrNoneDoNotCompare) {
    tk::RgbPicture a{2, 1, std::string(6, '\x10')};
    tk::RgbPicture b{1, 2, std::string(6, '\x10')};
    EXPECT_EQ(tk::normalised_mae(a, b), 1.0);
    EXPECT_EQ(tk::normalised_mae(tk::RgbPicture{}, tk::RgbPicture{}), 1.0);
    // Every channel of every pixel as far apart as it can be; then two channels of six.
    tk::RgbPicture black{2, 1, std::string(6, '\0')};
    tk::RgbPicture white{2, 1, std::string(6, '\xff')};
    EXPECT_EQ(tk::normalised_mae(black, white), 1.0);
    tk::RgbPicture one_channel{2, 1, std::string("\xff\xff\0\0\0\0", 6)};
    EXPECT_DOUBLE_EQ(tk::normalised_mae(black, one_channel), 2.0 / 6.0);
}

}  // namespace

}  // namespace pixels_test
