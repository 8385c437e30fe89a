// Pixels against the reference tool: the first page of a spread of corpus files at 72 and
// 144 dpi, compared with `mutool draw`. Both run the same rasteriser; what differs is ours:
// the annotation walk, the size rules, the background and the image limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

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
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto* a = &ours.pixels[(static_cast<std::size_t>(y) * ours.width + x) * 4];
            const auto* b = &theirs.rgba[(static_cast<std::size_t>(y) * theirs.width + x) * 4];
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(int(a[c]) - int(b[c]));
                worst = std::max(worst, diff);
                d.abs_sum += static_cast<std::uint64_t>(diff);
            }
            ++d.pixels;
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
        std::ifstream in(f.path, std::ios::binary);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        RenderConfig config;
        auto pw = password_of(f);
        if (!pw.empty()) config.password = std::make_shared<const std::string>(pw);
        PageRenderer renderer(bytes, config);
        if (!renderer.parsed()) continue;
        for (int dpi : {72, 144}) {
            auto out = dir.file("ref.png");
            std::remove(out.c_str());
            std::vector<std::string> argv = {"mutool", "draw", "-q", "-r", std::to_string(dpi),
                                             "-o", out};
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

}  // namespace
