// The caches over the toolkit's textures and over a real render pool.

#include "fakes.hpp"

#include <gtest/gtest.h>
#include <quorvant_core/log.hpp>
#include <quorvant_render/page_rasteriser.hpp>
#include <quorvant_render/render_pool.hpp>
#include <quorvant_testkit/corpus.hpp>
#include <quorvant_toolkit/context.hpp>
#include <quorvant_ui/canvas/render_port.hpp>
#include <quorvant_ui/canvas/toolkit_textures.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace adapters_test {

namespace {

using namespace qv_render_test;
namespace tk = quorvant_toolkit;

// Looks for a cache's plain id among the toolkit's wrapped ids. Taking a delta empties it, so a
// test that asks about several ids must keep one delta and query that.
bool freed(const tk::TexturesDelta& d, TextureId id) {
    return std::ranges::any_of(d.freed, [&](tk::TextureId t) { return t.value == id; });
}

TEST(ToolkitTextures, UploadHandsTheRenderBufferOverAndIdsAreTheToolkitsOwn) {
    tk::Context ctx;
    ctx.textures().set_max_side(3000);
    ToolkitTextures sink(ctx);
    EXPECT_EQ(sink.max_texture_side(), 3000u);
    (void)ctx.textures().take_delta();

    RenderCache c;
    c.doc = 5;
    // receive accepts only results that match an entry of this queue, so the request has to be
    // here before the image arrives.
    c.render_queue = {page_req(3)};
    FakePool pool;
    pool.ready.push_back(image(page_req(3), 20, 10));
    // The address is noted before receive moves the image on. Finding the same address in the
    // toolkit's delta proves that the pixel buffer was handed over and not copied.
    const auto* buffer = pool.ready.back().pixels.data();
    c.receive(sink, pool, StepClock{});
    ASSERT_TRUE(c.pages.contains(3));
    const Texture tex = c.pages[3].tex;
    EXPECT_EQ(toolkit_texture(tex).value, tex.id);
    EXPECT_EQ(sink.live(), 1u);
    // 20 by 10 pixels at 4 bytes each.
    EXPECT_EQ(sink.live_bytes(), 800u);
    // The name is made from the document id, 5, and the zero-based page, 3.
    EXPECT_EQ(sink.handle(tex.id).name(), "page-5-3");

    auto delta = ctx.textures().take_delta();
    // The delta was emptied after the sink was set up, so the page's upload is the only entry.
    ASSERT_EQ(delta.set.size(), 1u);
    EXPECT_EQ(delta.set[0].id.value, tex.id);
    EXPECT_EQ(delta.set[0].image.rgba->data(), buffer) << "the pixels were copied";
    EXPECT_TRUE(delta.set[0].image.valid());

    c.free_textures(sink);
    EXPECT_EQ(sink.live(), 0u);
    EXPECT_TRUE(freed(ctx.textures().take_delta(), tex.id));
}

TEST(ToolkitTextures, KeepOnlyFreesTexturesNoCacheHoldsAnyMore) {
    tk::Context ctx;
    ToolkitTextures sink(ctx);
    std::vector<TextureId> ids;
    // Square textures with sides from 1 to 4, each with the i * i * 4 bytes its size calls for.
    for (std::uint32_t i = 1; i <= 4; ++i)
        ids.push_back(sink.upload("t", i, i, std::vector<std::uint8_t>(std::size_t{i} * i * 4)));
    (void)ctx.textures().take_delta();

    sink.keep_only(ids); // everything held: nothing happens
    EXPECT_EQ(sink.live(), 4u);
    EXPECT_TRUE(ctx.textures().take_delta().freed.empty());

    // Keeps the first and third, so the second and fourth must turn up as freed in the toolkit's
    // delta, not just vanish from the sink's own count.
    const std::vector<TextureId> kept = {ids[0], ids[2]};
    sink.keep_only(kept);
    EXPECT_EQ(sink.live(), 2u);
    const auto d = ctx.textures().take_delta();
    EXPECT_TRUE(freed(d, ids[1]));
    EXPECT_TRUE(freed(d, ids[3]));
    EXPECT_FALSE(freed(d, ids[0]));
}

TEST(ToolkitTextures, RepaintGoesToTheContext) {
    tk::Context ctx;
    ToolkitTextures sink(ctx);
    sink.request_repaint();
    EXPECT_TRUE(ctx.next_repaint_deadline().has_value());
}

// Pages count from zero inside the cache and from one in the log: the failure kept under 2 is
// logged as page 3, and the text failure of 6 as page 7.
TEST(CacheWarnings, RenderAndTextFailuresAreLoggedWithOneBasedPages) {
    // Has to exist before receive runs, or the lines would not be captured.
    quorvant_core::log::Capture log;
    FakeSink sink;
    FakePool pool;
    RenderCache c;
    RenderRequest text = page_req(6, kTextKey);
    text.kind = quorvant_render::raster::RequestKind::Text;
    c.render_queue = {page_req(2), text};
    RenderedPage bad = image(page_req(2), 1, 1);
    bad.error = "broken stream";
    RenderedPage no_text;
    no_text.request = text;
    no_text.error = "no fonts";
    pool.ready.push_back(bad);
    pool.ready.push_back(no_text);
    c.receive(sink, pool, StepClock{});
    EXPECT_EQ(c.errors.at(2), "broken stream");
    EXPECT_TRUE(c.text_failed.contains(6));
    bool render = false, txt = false;
    for (const auto& l : log.lines()) {
        // Other parts may log too; only lines from the cache's own target count.
        if (l.target != "quorvant_ui::canvas::cache") continue;
        render = render || l.message == "page 3: broken stream";
        txt = txt || l.message == "page 7 text: no fonts";
    }
    EXPECT_TRUE(render);
    EXPECT_TRUE(txt);
}

// A file that can't be opened gives an empty vector and no error, which is why the caller checks
// for emptiness first.
std::shared_ptr<const std::vector<std::uint8_t>> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                             std::istreambuf_iterator<char>());
}

TEST(PoolPort, DrivesTheDocumentsRealPool) {
    QV_REQUIRE_CORPUS();
    auto bytes = read_file(quorvant_testkit::corpus_dir() / "pdfjs/freeculture.pdf");
    ASSERT_FALSE(bytes->empty());
    for (bool inline_mode : {true, false}) {
        SCOPED_TRACE(inline_mode);
        auto pool = std::make_shared<quorvant_render::raster::pool::RenderPool>(
            quorvant_render::raster::pool::RenderPool::with_mode(
                quorvant_render::raster::make_page_rasteriser(bytes, {}), 2, inline_mode));
        PoolPort port(pool);
        EXPECT_EQ(port.renders_inline(), inline_mode);
        RenderCache c;
        c.page_count = 352;
        // Must be the key of the very scale in the requests, here 32768 for 0.5.
        const std::uint64_t key = scale_key(0.5);
        c.render_queue = {page_req(0, key, 0.5f), page_req(1, key, 0.5f)};
        // The same list goes to both sides: the port has it rendered, and the cache uses its own
        // copy to recognise the results.
        port.set_queue(c.render_queue);
        FakeSink sink;
        // Waits at most about ten seconds, 2000 rounds of 5 ms, so a slow render passes and a
        // stuck pool can't hang the test. An inline pool gives one result per call and so needs at
        // least two rounds.
        for (int i = 0; i < 2000 && c.pages.size() < 2; ++i) {
            // The clock stands still, so the time limit of receive never cuts a call short.
            c.receive(sink, port, [] { return std::chrono::nanoseconds{0}; });
            if (c.pages.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(c.pages.size(), 2u);
        EXPECT_EQ(c.pages[0].key, key);
        EXPECT_TRUE(c.errors.empty());
    }
}

// A port may be made with a null pool: setting a queue is then accepted without effect, nothing is
// ever received, and it does not claim to render inline.
TEST(PoolPort, WithoutAPoolAnswersNothing) {
    PoolPort port(nullptr);
    const std::vector<RenderRequest> q = {page_req(1)};
    port.set_queue(q);
    EXPECT_FALSE(port.try_recv().has_value());
    EXPECT_FALSE(port.renders_inline());
}

} // namespace

}  // namespace adapters_test
