// The render pool over the real rasteriser: every page of a corpus file arrives once, with the
// same pixels as the one-off renderer gives.

#include "quorvant_render/page_rasteriser.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "quorvant_render/render_pool.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace {

using namespace quorvant_render::raster;

TEST(PageRasteriser, PoolRendersEveryPageLikeTheOneOffRenderer) {
    QV_REQUIRE_CORPUS();
    auto path = quorvant_testkit::corpus_dir() / "perf/abuild-manual-1-100.pdf";
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::uint32_t pages = 12;
    std::vector<RenderRequest> wanted;
    for (std::uint32_t i = 0; i < pages; ++i) {
        RenderRequest r;
        r.page_index = i;
        r.scale = 0.5f;
        wanted.push_back(r);
    }
    auto pool = pool::RenderPool::with_mode(make_page_rasteriser(bytes, {}), 3, false);
    std::vector<std::optional<RenderedPage>> got(pages);
    std::uint32_t received = 0;
    for (int frame = 0; received < pages && frame < 60'000; ++frame) {
        std::vector<RenderRequest> missing;
        for (std::uint32_t i = 0; i < pages; ++i) {
            if (!got[i]) missing.push_back(wanted[i]);
        }
        pool.set_queue(missing);
        while (auto page = pool.try_recv()) {
            ASSERT_LT(page->request.page_index, pages);
            ASSERT_FALSE(got[page->request.page_index]) << "delivered twice";
            got[page->request.page_index] = std::move(page);
            ++received;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(received, pages);
    PageRenderer one_off(bytes, {});
    for (std::uint32_t i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(got[i]->error) << *got[i]->error;
        auto expected = one_off.render(wanted[i]);
        EXPECT_EQ(got[i]->width, expected.width);
        EXPECT_EQ(got[i]->pixels, expected.pixels);
    }
}

}  // namespace
