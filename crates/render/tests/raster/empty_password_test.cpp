// Files that need no password open without one. The empty password is tried as the user and as
// the owner password, the way the document store, qpdf and pdfinfo try it; the rasteriser by
// itself refuses an empty owner password unless the user password is empty too. Every
// encrypted corpus file that qpdf opens without a password must parse here without one, with
// the pages qpdf counts, and draw its first page as mutool draws the copy qpdf decrypts.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace empty_password_test {

namespace {

using namespace quorvant_render::raster;

// The share of pixels whose channels all lie within ±16 of the reference's.
double agreement(const RenderedPage& ours, const Image& theirs) {
    const std::uint32_t w = std::min(ours.width, theirs.width);
    const std::uint32_t h = std::min(ours.height, theirs.height);
    std::uint64_t within = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto* a = &ours.pixels[(static_cast<std::size_t>(y) * ours.width + x) * 4];
            const auto* b = &theirs.rgba[(static_cast<std::size_t>(y) * theirs.width + x) * 4];
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
            within += worst <= 16;
        }
    }
    return w && h ? double(within) / (double(w) * double(h)) : 0.0;
}

TEST(EmptyPassword, EveryFileQpdfOpensWithoutOneParsesAndDraws) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    ASSERT_TRUE(quorvant_testkit::tool_exists("mutool"));
    quorvant_testkit::TempDir dir;
    std::vector<std::string> checked;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        const std::string path = f.path.string();
        const auto shown = quorvant_testkit::run_tool({"qpdf", "--show-encryption", path});
        // Not encrypted, or qpdf wants a password too (it says so and shows only the
        // dictionary's values, or fails).
        const std::string said = shown.out + shown.err;
        if (shown.exit_code == 2 || said.find("R = ") == std::string::npos ||
            said.find("ncorrect password") != std::string::npos ||
            said.find("invalid password") != std::string::npos)
            continue;
        SCOPED_TRACE(f.rel);
        checked.push_back(f.rel);
        const std::string file_text = quorvant_testkit::read_file(f.path.string());
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
        auto parsed = open(bytes, nullptr);
        ASSERT_TRUE(parsed) << parsed.error().message();

        const auto npages = quorvant_testkit::run_tool({"qpdf", "--show-npages", path});
        std::uint32_t expected = 0;
        std::from_chars(npages.out.data(), npages.out.data() + npages.out.size(), expected);
        EXPECT_EQ(page_count(**parsed), expected);
        if (expected == 0) continue;

        // A plain RGB picture, the colours of mutool's PNG without deflating and inflating it.
        const std::string plain = dir.file("plain.pdf"), ref = dir.file("ref.pnm");
        std::remove(ref.c_str());
        (void)quorvant_testkit::run_tool({"qpdf", "--decrypt", path, plain});
        const auto drawn = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", ref, plain, "1"});
        const auto theirs = read_image(ref);
        if (drawn.exit_code != 0 || !theirs) continue;  // the reference cannot draw it either
        PageRenderer renderer(bytes, RenderConfig{});
        ASSERT_TRUE(renderer.parsed());
        const RenderedPage page = renderer.render(RenderRequest{});
        ASSERT_FALSE(page.error) << *page.error;
        EXPECT_GE(agreement(page, *theirs), 0.97);
    }
    // The file this was found with: its empty password is the owner password.
    EXPECT_NE(std::find(checked.begin(), checked.end(), "pdfjs/pr6531_2.pdf"), checked.end());
    EXPECT_GE(checked.size(), 20u);
}

}  // namespace

}  // namespace empty_password_test
