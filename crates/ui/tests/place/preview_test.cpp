// The stamp move preview: its keys, scales and stamp tile, and on pdfjs/stamps.pdf with the
// real engine the two pictures it asks its own pools for, the stamp's tile inside the page, no
// preview for a locked stamp or without a selection, and a new build when the document changes.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/page/signature_drag.hpp"

namespace preview_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace sd = quorvant_ui::canvas::signature_drag;

TEST(StampPreview, KeysScalesAndTheStampTile) {
    EXPECT_EQ(sd::key_of(1.5f), 1500u);
    EXPECT_EQ(sd::key_of(0.0019f), 1u);
    EXPECT_EQ(sd::key_of(-1), 0u);
    EXPECT_EQ(sd::key_of(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_FLOAT_EQ(sd::scale_for(792, 1.5f), 1.5f);
    EXPECT_FLOAT_EQ(sd::scale_for(792, 4), 2048.0f / 792);  // at most 2048 pixels long
    EXPECT_FLOAT_EQ(sd::scale_for(0, 4), 4);                // a side under 1 counts as 1
    using quorvant_render::raster::Tile;
    struct Row {
        tk::Rect r;
        float s;
        Tile tile;
    };
    const Row rows[] = {
        {{{10, 20}, {110, 50}}, 1, {9, 19, 102, 32}},
        {{{10.5f, 20.5f}, {20.2f, 30.2f}}, 2, {20, 40, 22, 22}},
        {{{0, 0}, {612, 792}}, 1, {0, 0, 612, 792}},    // clamped to the raster
        {{{600, 780}, {700, 900}}, 1, {599, 779, 13, 13}},
    };
    for (const Row& row : rows) EXPECT_EQ(sd::stamp_tile(row.r, {612, 792}, row.s), row.tile);
}

struct PreviewRun {
    quorvant_engine::Session session;
    quorvant_engine::doc_state::DocId id;
    cv::DocView view;
    std::optional<std::uint64_t> stamp_index;
    bool lock = false;
    std::uint64_t changes_shift = 0;
    std::uint8_t tool = cv::tool_kind::kSelect;
    std::unique_ptr<tk::Harness> h;

    bool open() {
        const std::string text = quorvant_testkit::read_file(
            (quorvant_testkit::corpus_dir() / "pdfjs/stamps.pdf").string());
        auto opened = session.open("stamps.pdf", {},
                                   std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                                   std::nullopt);
        if (!opened) return false;
        id = *opened;
        const auto& info = (*session.find(id))->info;
        for (const auto& a : info.annotations)
            if (a.page == 0 && a.subtype == "Stamp" && !stamp_index) stamp_index = a.index;
        h = std::make_unique<tk::Harness>([this](tk::Ui& ui) { frame(ui); }, tk::Vec2{900, 900});
        return stamp_index.has_value();
    }
    void frame(tk::Ui& ui) {
        const quorvant_engine::document::Document& doc = **session.find(id);
        quorvant_render::inspect::DocInfo info = doc.info;
        for (auto& a : info.annotations)
            if (a.page == 0 && a.index == *stamp_index) a.locked = lock;
        cv::PaintCx cx;
        cx.frame.info = &info;
        cx.frame.document = &doc;
        cx.frame.services = &session.services();
        cx.frame.changes = doc.changes + changes_shift;
        cx.frame.tool_kind = tool;
        cx.frame.render_scale = 1;
        cv::xform::PageXform xf;
        xf.screen = {{20, 20}, {632, 812}};
        xf.view_size = {612, 792};
        xf.page_index = 0;
        sd::page_call(ui, view, cx, xf);
    }
    // Frames until both pictures arrived (or a few seconds passed).
    bool settle() {
        for (int i = 0; i < 400; ++i) {
            h->run(1);
            const auto& p = view.place.preview;
            if (p && p->background.received && p->stamp.received) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(StampPreview, TheSelectedStampGetsBothPicturesFromItsOwnPools) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "corpus";
    PreviewRun run;
    ASSERT_TRUE(run.open());
    run.h->run(2);
    EXPECT_FALSE(run.view.place.preview) << "nothing selected";

    run.view.selected_comment = cv::SelectedComment{0, *run.stamp_index};
    ASSERT_TRUE(run.settle());
    const auto& p = *run.view.place.preview;
    EXPECT_EQ(p.background.received, 1000u);  // the page at the column's own scale
    EXPECT_EQ(p.stamp.received, 1000u);
    EXPECT_TRUE(p.background.texture);
    EXPECT_TRUE(p.stamp.texture);
    EXPECT_EQ(p.background.texture.width(), 612);
    EXPECT_EQ(p.background.texture.height(), 792);
    // The stamp's texture covers its part of the page with a pixel to spare on each side.
    EXPECT_GT(p.stamp.cover[0], 0);
    EXPECT_LT(p.stamp.cover[2], 1);
    EXPECT_LT(p.stamp.cover[0], p.stamp.cover[2]);
    EXPECT_LT(p.stamp.cover[1], p.stamp.cover[3]);
    EXPECT_NEAR(p.stamp.texture.width(), (p.stamp.cover[2] - p.stamp.cover[0]) * 612, 1);

    // The document changing builds it again; another tool drops it.
    const std::uint64_t changes = p.key.changes;
    run.changes_shift = 1;
    run.h->run(1);
    ASSERT_TRUE(run.view.place.preview);
    EXPECT_EQ(run.view.place.preview->key.changes, changes + 1);
    run.tool = cv::tool_kind::kHand;
    run.h->run(1);
    EXPECT_FALSE(run.view.place.preview);
}

TEST(StampPreview, AnAppliedMoveKeepsThePreviewUntilThePageIsDrawnAgain) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "corpus";
    PreviewRun run;
    ASSERT_TRUE(run.open());
    run.view.selected_comment = cv::SelectedComment{0, *run.stamp_index};
    ASSERT_TRUE(run.settle());
    const auto* kept = run.view.place.preview.get();
    namespace ed = quorvant_engine::edit;
    // Another stamp's move holds nothing; this one's does.
    sd::hold_for(run.view, ed::Edit{ed::MoveComment{ed::AnnotAddress{0, *run.stamp_index + 1}, {5, 5}}});
    EXPECT_FALSE(run.view.place.hold_preview);
    sd::hold_for(run.view, ed::Edit{ed::MoveComment{ed::AnnotAddress{0, *run.stamp_index}, {5, 5}}});
    EXPECT_TRUE(run.view.place.hold_preview);
    // The move lands (the counter moves) and the page's picture goes out of date: the same
    // preview carries on.
    run.changes_shift = 1;
    run.view.render.pages[0] = cv::cache::PageTex{{}, cv::cache::kStaleKey};
    run.h->run(2);
    ASSERT_EQ(run.view.place.preview.get(), kept);
    EXPECT_TRUE(run.view.place.hold_preview);
    // The new picture arrives: the hold ends, the preview stays for the next drag.
    run.view.render.pages[0] = cv::cache::PageTex{{}, 1000};
    run.h->run(1);
    EXPECT_FALSE(run.view.place.hold_preview);
    EXPECT_EQ(run.view.place.preview.get(), kept);
}

TEST(StampPreview, ALockedStampHasNone) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "corpus";
    PreviewRun run;
    ASSERT_TRUE(run.open());
    run.lock = true;
    run.view.selected_comment = cv::SelectedComment{0, *run.stamp_index};
    run.h->run(3);
    EXPECT_FALSE(run.view.place.preview);
}

}  // namespace

}  // namespace preview_test
