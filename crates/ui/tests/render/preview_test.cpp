// Live edit previews over a fake engine whose preview documents are real PDF bytes drawn by
// real one-worker pools.

#include "fakes.hpp"

#include <gtest/gtest.h>
#include <quorvant_render/page_rasteriser.hpp>
#include <quorvant_render/render_pool.hpp>
#include <quorvant_testkit/corpus.hpp>
#include <quorvant_ui/canvas/preview.hpp>

#include <fstream>
#include <iterator>
#include <thread>

namespace preview_test {

namespace {

using namespace qv_render_test;
using namespace quorvant_ui::canvas::preview;
namespace rr = quorvant_render::raster;

// Reads the whole file in binary mode. A file that cannot be opened gives an empty vector and no
// error, so tests that need it call QV_REQUIRE_CORPUS first.
rr::SharedBytes corpus_bytes(const char* rel) {
    std::ifstream f(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(f),
                                                             std::istreambuf_iterator<char>());
}

// A port that records its queues and forwards to a real pool.
struct Recording final : RenderPort {
    std::shared_ptr<rr::pool::RenderPool> pool;
    PoolPort port;
    // Not owned: this points at the vector in FakeEngine, so the engine must outlive every port it
    // hands out. The tests declare the engine before the preview state, which is then destroyed
    // first.
    std::vector<std::vector<RenderRequest>>* queues;
    // Members are initialised in declaration order, so pool copies the pointer before port moves
    // from it. Declaring port above pool would leave pool null.
    Recording(std::shared_ptr<rr::pool::RenderPool> p, std::vector<std::vector<RenderRequest>>* q)
        : pool(p), port(std::move(p)), queues(q) {}
    void set_queue(std::span<const RenderRequest> w) override {
        // Copies the requests out of the span, because the tests read them long after the caller's
        // storage may be gone.
        queues->emplace_back(w.begin(), w.end());
        port.set_queue(w);
    }
    std::optional<RenderedPage> try_recv() override { return port.try_recv(); }
    bool renders_inline() const override { return false; }
};

// The engine stand-in: every preview document is the same real file, drawn by a pool with one
// worker as the engine's preview renderer makes it.
struct FakeEngine final : PreviewSource {
    rr::SharedBytes bytes;
    // Counts the pools made by real(); the failing port from added_content_alone is not included.
    int made = 0;
    bool fail_item = false;
    std::vector<std::vector<RenderRequest>> queues;
    // Each call builds a new pool over the current bytes, so bytes must be set before a preview is
    // asked for. All these pools append to the one queues list, which lets a test count requests
    // across pools.
    PreviewPool real() {
        ++made;
        return std::make_unique<Recording>(
            std::make_shared<rr::pool::RenderPool>(
                rr::pool::RenderPool::with_mode(rr::make_page_rasteriser(bytes, {}), 1, false)),
            &queues);
    }
    PreviewPool text_edit_preview(std::uint32_t, std::uint64_t) override { return real(); }
    PreviewPool added_text_preview(std::uint32_t, std::uint64_t) override { return real(); }
    PreviewPool added_content_preview(std::uint32_t, std::uint64_t) override { return real(); }
    PreviewPool added_content_alone(std::uint32_t p, std::uint64_t) override {
        if (!fail_item) return real();
        // The error is already waiting when the port is returned, so a single frame can both
        // create the pool and receive the failure, with no worker to wait for.
        auto port = std::make_unique<FakePort>();
        RenderedPage bad;
        bad.request = preview_request(p, 1.0f);
        bad.error = "the item could not be drawn";
        port->ready.push_back(bad);
        return port;
    }
};

TEST(PreviewKeys, ScaleAndKeyFollowTheLimits) {
    struct Row {
        float longer, render_scale;
        std::uint32_t limit, max_side;
        float scale;
        std::uint64_t key;
    };
    // A side of 792 at scale 8 would be 6336 pixels, so the smaller of the two limits decides:
    // 4096 / 792 = 5.1717. The key is the scale in thousandths, cut and not rounded, which makes
    // it 5171 and not 5172.
    const Row rows[] = {
        {792, 1.0f, kEditorSideLimit, 8192, 1.0f, 1000},
        {792, 8.0f, kEditorSideLimit, 8192, 4096.0f / 792, 5171},
        {792, 8.0f, kMoveSideLimit, 8192, 2048.0f / 792, 2585},
        {792, 8.0f, kEditorSideLimit, 1024, 1024.0f / 792, 1292},
        {0, 8.0f, kEditorSideLimit, 8192, 8.0f, 8000}, // a side below 1 counts as 1
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.longer);
        const float s = preview_scale(r.longer, r.limit, r.max_side, r.render_scale);
        EXPECT_FLOAT_EQ(s, r.scale);
        EXPECT_EQ(preview_key(s), r.key);
    }
    // Converting a negative, NaN or too large float to an unsigned integer is undefined in C++, so
    // the key has to pin these inputs: the first two to 0, the last to the largest value.
    EXPECT_EQ(preview_key(-1.0f), 0u);
    EXPECT_EQ(preview_key(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(preview_key(1e30f), ~std::uint64_t{0});
    // A side that is NaN must not spread into the result; the render scale comes back unchanged.
    EXPECT_FLOAT_EQ(preview_scale(std::numeric_limits<float>::quiet_NaN(), 4096, 4096, 2.0f),
                    2.0f);
}

TEST(EditorPreview, ZoomAsksAgainOnlyWhenTheKeyChangesAndARevisionRebuilds) {
    QV_REQUIRE_CORPUS();
    FakeEngine engine;
    engine.bytes = corpus_bytes("perf/pdf-spec-1-100.pdf");
    FakeSink sink;
    TextBackground bg;
    int polls = 0;
    auto repaint = [&](std::chrono::nanoseconds d) { polls += d == kPreviewPollDelay; };
    EditorFrame in{{7, 3, EditorKind::EditText, 2}, 20, 792, 1.0f};
    // Runs frames until the picture asked for last is the one shown. It does nothing while the two
    // keys match, so a frame that asks for the new key has to run first. Giving up after 4000
    // rounds is silent, and the checks that follow report it.
    auto until_shown = [&] {
        for (int i = 0; i < 4000 && bg.shown_key != bg.requested_key; ++i) {
            editor_preview_frame(bg, engine, in, sink, repaint);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    editor_preview_frame(bg, engine, in, sink, repaint);
    EXPECT_EQ(engine.made, 1);
    ASSERT_EQ(engine.queues.size(), 1u);
    EXPECT_EQ(engine.queues[0][0], preview_request(3, 1.0f));
    until_shown();
    ASSERT_TRUE(bg.texture);
    EXPECT_EQ(bg.shown_key, 1000u);
    EXPECT_EQ(sink.live.at(bg.texture->id).name, "text-editor-background");
    EXPECT_GT(bg.texture->width, 0u);

    // A zoom that keeps the key sends nothing; one that changes it sends one request.
    polls = 0;
    // 1.0004 gives 1000.4 thousandths, cut to 1000, the key already shown.
    in.render_scale = 1.0004f;
    editor_preview_frame(bg, engine, in, sink, repaint);
    EXPECT_EQ(engine.queues.size(), 1u);
    EXPECT_EQ(polls, 0);
    in.render_scale = 1.5f;
    editor_preview_frame(bg, engine, in, sink, repaint);
    // The second frame at the same scale shows that a key already requested is not sent again,
    // whether or not its picture has arrived.
    editor_preview_frame(bg, engine, in, sink, repaint);
    EXPECT_EQ(engine.queues.size(), 2u);
    until_shown();
    EXPECT_EQ(bg.shown_key, 1500u);
    EXPECT_EQ(sink.live.size(), 1u) << "the older texture was freed";

    // An edit (a new revision) rebuilds the preview from scratch.
    in.identity.revision = 8;
    editor_preview_frame(bg, engine, in, sink, repaint);
    EXPECT_EQ(engine.made, 2);
    // The old texture goes in the same frame that makes the second pool, so text from the earlier
    // revision is not left on screen while the new picture is drawn.
    EXPECT_FALSE(bg.texture);
    EXPECT_TRUE(sink.live.empty());
    until_shown();
    EXPECT_TRUE(bg.texture);

    // The editor closes: the preview goes.
    in.identity = {};
    editor_preview_frame(bg, engine, in, sink, repaint);
    EXPECT_FALSE(bg.pool);
    EXPECT_TRUE(sink.live.empty());
}

TEST(EditorPreview, WithoutPreviewDocumentsNothingIsAsked) {
    UnavailablePreviews engine;
    FakeSink sink;
    TextBackground bg;
    int polls = 0;
    EditorFrame in{{1, 0, EditorKind::AddedText, 0}, 5, 792, 1.0f};
    editor_preview_frame(bg, engine, in, sink, [&](auto) { ++polls; });
    EXPECT_FALSE(bg.pool);
    EXPECT_EQ(polls, 0);
    EXPECT_TRUE(sink.live.empty());
}

TEST(EditorPreview, TextIsLaidOutAgainOnlyWhenTextOrStyleChanged) {
    TextBackground bg;
    EXPECT_TRUE(bg.needs_layout("Hello", "serif 12"));
    // needs_layout remembers the text and style it was given, so the same pair asked twice in a
    // row answers false the second time.
    EXPECT_FALSE(bg.needs_layout("Hello", "serif 12"));
    EXPECT_TRUE(bg.needs_layout("Hello!", "serif 12"));
    EXPECT_TRUE(bg.needs_layout("Hello!", "serif 14"));
    EXPECT_FALSE(bg.needs_layout("Hello!", "serif 14"));
}

TEST(MovePreview, BothPicturesArriveAndAnItemErrorDropsBoth) {
    QV_REQUIRE_CORPUS();
    FakeEngine engine;
    engine.bytes = corpus_bytes("perf/pdf-spec-1-100.pdf");
    FakeSink sink;
    MoveBackground mv;
    auto none = [](std::chrono::nanoseconds) {};
    // At scale 4 a side of 792 would be 3168 pixels, above the move limit of 2048, so the key
    // expected below comes from 2048 / 792.
    MoveFrame in{2, {3, 1, 0}, true, false, 792, 4.0f};
    for (int i = 0; i < 4000 && !(mv.background && mv.item); ++i) {
        move_preview_frame(mv, engine, in, sink, none);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(mv.background && mv.item);
    EXPECT_EQ(mv.requested_key, preview_key(2048.0f / 792));
    EXPECT_GT(mv.background->height, 1000u);
    // The loop above may run many frames, yet the shared list holds just two queues: unchanged
    // frames send nothing more.
    EXPECT_EQ(engine.queues.size(), 2u) << "one request per pool";

    // Another drag kind moves a text item without the preview.
    in.drag_kind = 1;
    move_preview_frame(mv, engine, in, sink, none);
    EXPECT_FALSE(mv.active);
    EXPECT_TRUE(sink.live.empty());

    // The item pool fails: both textures and both pools go.
    engine.fail_item = true;
    in.drag_kind = 2;
    in.identity.item = 4;
    move_preview_frame(mv, engine, in, sink, none);
    EXPECT_FALSE(mv.background_pool || mv.item_pool);
    EXPECT_FALSE(mv.background || mv.item);
    EXPECT_TRUE(sink.live.empty());
}

TEST(MovePreview, SelectionFollowsTheItemsOnThePage) {
    ItemSelection s;
    // Page 1 has three items, so indices 0 to 2 are valid there; other pages have none.
    auto items = [](std::uint32_t page) -> std::uint64_t { return page == 1 ? 3 : 0; };
    s.select_request = std::pair{1u, std::uint64_t{5}};
    // Item 5 is not below the count of 3, so the request selects nothing.
    settle_selection(s, items);
    EXPECT_FALSE(s.selected);
    s.select_request = std::pair{1u, std::uint64_t{2}};
    settle_selection(s, items);
    EXPECT_EQ(s.selected, (std::pair{1u, std::uint64_t{2}}));
    EXPECT_FALSE(s.select_request);
    // No request is pending now, so this checks that an existing selection is tested against the
    // count again.
    settle_selection(s, [](std::uint32_t) -> std::uint64_t { return 2; });
    EXPECT_FALSE(s.selected) << "item 2 is no longer below the count";
}

} // namespace

}  // namespace preview_test
