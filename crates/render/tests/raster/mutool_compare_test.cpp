// Pixels against the reference tool: the first page of a spread of corpus files at 72 and
// 144 dpi, compared with `mutool draw`. Both run the same rasteriser; what differs is ours:
// the annotation walk, the size rules, the background and the image limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace mutool_compare_test {

namespace {

using namespace quorvant_render::raster;

struct Diff {
    std::uint64_t pixels = 0;
    std::uint64_t within = 0;     // every channel within ±16
    std::uint64_t abs_sum = 0;    // sum of absolute channel differences
};

Diff compare(const RenderedPage& ours, const Image& theirs) {
    Diff d;
    std::uint32_t w = std::min(ours.width, theirs.width);
    std::uint32_t h = std::min(ours.height, theirs.height);
    for (std::uint32_t y = 0; y < h; ++y) {
        const auto* a_row = &ours.pixels[static_cast<std::size_t>(y) * ours.width * 4];
        const auto* b_row = &theirs.rgba[static_cast<std::size_t>(y) * theirs.width * 4];
        d.pixels += w;
        // Most rows are the same bytes: each of their pixels is within, adding nothing.
        if (std::memcmp(a_row, b_row, std::size_t{w} * 4) == 0) {
            d.within += w;
            continue;
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto* a = a_row + std::size_t{x} * 4;
            const auto* b = b_row + std::size_t{x} * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(int(a[c]) - int(b[c]));
                worst = std::max(worst, diff);
                d.abs_sum += static_cast<std::uint64_t>(diff);
            }
            if (worst <= 16) ++d.within;
        }
    }
    return d;
}

std::string password_of(const quorvant_testkit::CorpusFile& f) {
    if (f.password.size() < 2 || f.password.front() != '\'') return {};
    auto end = f.password.find_first_of(" '", 1);
    return f.password.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

TEST(MutoolCompare, FirstPagesAgreeWithReferenceTool) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("mutool"));
    quorvant_testkit::TempDir dir;
    Diff total;
    int pages = 0;
    const auto& files = quorvant_testkit::corpus_files();
    // Every sixth file: about a hundred pages over both resolutions, all kinds of features.
    for (std::size_t i = 0; i < files.size(); i += 6) {
        const auto& f = files[i];
        if (f.pages <= 0 || f.bytes > 4'000'000) continue;
        const std::string file_text = quorvant_testkit::read_file(f.path.string());
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
        RenderConfig config;
        auto pw = password_of(f);
        if (!pw.empty()) config.password = std::make_shared<const std::string>(pw);
        PageRenderer renderer(bytes, config);
        if (!renderer.parsed()) continue;
        for (int dpi : {72, 144}) {
            // A plain RGB picture (the colours mutool's PNG has): nothing to deflate and then
            // inflate again.
            auto out = dir.file("ref.pnm");
            std::remove(out.c_str());
            std::vector<std::string> argv = {"mutool", "draw", "-q", "-r", std::to_string(dpi),
                                             "-c", "rgb", "-o", out};
            if (!pw.empty()) argv.insert(argv.end(), {"-p", pw});
            argv.insert(argv.end(), {f.path.string(), "1"});
            auto r = quorvant_testkit::run_tool(argv);
            auto ref = read_image(out);
            if (r.exit_code != 0 || !ref) continue;
            RenderRequest req;
            req.scale = static_cast<float>(dpi) / 72.0f;
            auto page = renderer.render(req);
            if (page.error) {
                ADD_FAILURE() << f.rel << " at " << dpi << " dpi: " << *page.error;
                continue;
            }
            auto d = compare(page, *ref);
            double within = d.pixels ? double(d.within) / double(d.pixels) : 1.0;
            double mae = d.pixels ? double(d.abs_sum) / double(d.pixels * 3) : 0.0;
            std::printf("%-60s %3d dpi  within=%.4f  mae=%.3f  size %ux%u vs %ux%u\n",
                        f.rel.c_str(), dpi, within, mae, page.width, page.height, ref->width,
                        ref->height);
            total.pixels += d.pixels;
            total.within += d.within;
            total.abs_sum += d.abs_sum;
            ++pages;
        }
    }
    ASSERT_GT(pages, 70);
    double within = double(total.within) / double(total.pixels);
    double mae = double(total.abs_sum) / double(total.pixels * 3);
    std::printf("overall: %d pages, within ±16: %.4f, mean absolute error %.3f\n", pages, within,
                mae);
    EXPECT_GE(within, 0.99);
    EXPECT_LE(mae, 2.0);
}

// Pages whose geometry the size rules once read differently from the drawing: the raster must
// have the reference tool's size and pixels.
TEST(MutoolCompare, OddPageGeometryAgreesWithReferenceTool) {
    ASSERT_TRUE(quorvant_testkit::tool_exists("mutool"));
    quorvant_testkit::TempDir dir;
    // An L of two colours, so that a turn or a shift shows.
    const std::string content = "1 0 0 rg 0 0 300 100 re f 0 0 1 rg 0 0 100 500 re f";
    struct Row {
        const char* name;
        std::string entries;  // of the page dictionary
        std::uint32_t width, height;
    };
    const Row rows[] = {
        {"no media box anywhere", "", 612, 792},
        {"empty media box", "/MediaBox [0 0 0 0]", 612, 792},
        {"rotate 45", "/MediaBox [0 0 400 600] /Rotate 45", 600, 400},
        {"rotate 140", "/MediaBox [0 0 400 600] /Rotate 140", 400, 600},
        {"rotate -100", "/MediaBox [0 0 400 600] /Rotate -100", 600, 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string pdf = quorvant_testkit::build_pdf(
            "%PDF-1.7\n"
            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
            "3 0 obj\n<< /Type /Page /Parent 2 0 R " + row.entries + " /Contents 4 0 R >>\n"
            "endobj\n"
            "4 0 obj\n<< /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n"
            "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n"
            "%%EOF\n");
        const auto file = dir.file("page.pdf");
        quorvant_testkit::write_file(file, pdf);
        const auto out = dir.file("ref.pnm");
        std::remove(out.c_str());
        auto r = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, file, "1"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto ref = read_image(out);
        ASSERT_TRUE(ref);
        PageRenderer renderer(std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
                              RenderConfig{});
        RenderRequest req;
        req.scale = 1.0f;
        auto page = renderer.render(req);
        ASSERT_FALSE(page.error) << *page.error;
        EXPECT_EQ(page.width, row.width);
        EXPECT_EQ(page.height, row.height);
        EXPECT_EQ(page.width, ref->width);
        EXPECT_EQ(page.height, ref->height);
        auto d = compare(page, *ref);
        EXPECT_GE(double(d.within) / double(d.pixels), 0.999);
        // Text is laid out in the same frame.
        auto text = renderer.render([] {
            RenderRequest t;
            t.kind = RequestKind::Text;
            return t;
        }());
        EXPECT_FALSE(text.error);
    }
}

}  // namespace

}  // namespace mutool_compare_test
