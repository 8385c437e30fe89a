// The stamp move preview in a real window (SDL's offscreen driver unless another is asked for)
// on pdfjs/stamps.pdf, with the stamp's move of 100 points right and down waiting: where the
// stamp stood the frame shows the page without it, and the stamp's own pixels stand 100 points
// further, against mutool's drawings of the page with and without the stamp.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "gl_util.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/page/signature_drag.hpp"

namespace preview_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace sd = quorvant_ui::canvas::signature_drag;
namespace qtk = quorvant_testkit;

// Owns what the app works on. The app keeps only references, so the scene has to live until the
// window's run has ended.
struct Scene {
    quorvant_engine::Session session;
    quorvant_engine::doc_state::DocId id;
    cv::DocView view;
    quorvant_render::inspect::Annotation stamp;
};

// Draws the preview every pass; once both pictures arrived, a few passes later, a screenshot.
class PreviewApp final : public tk::App {
  public:
    PreviewApp(tk::CreationContext& cc, Scene& s, tk::Screenshot& out, std::atomic<bool>& got)
        : s_(s), out_(out), got_(got) {
        // Without animations a frame depends only on the state, not on how long ago it changed, so
        // the screenshot can be compared pixel by pixel.
        cc.ctx.style_mut().animation_time = 0;
    }
    void ui(tk::Ui& ui) override {
        const auto& doc = **s_.session.find(s_.id);
        cv::PaintCx cx;
        cx.frame.info = &doc.info;
        cx.frame.document = &doc;
        cx.frame.services = &s_.session.services();
        cx.frame.changes = doc.changes;
        cx.frame.tool_kind = cv::tool_kind::kSelect;
        cx.frame.render_scale = 1;
        cv::xform::PageXform xf;
        // One view unit is one pixel with the page's corner at the origin, so a pixel in the frame
        // has the same position as in mutool's drawing at 72 dpi.
        xf.screen = {{0, 0}, {612, 792}};
        xf.view_size = {612, 792};
        // The page itself is not drawn here. Whatever the preview leaves unpainted stays magenta,
        // so the old place can match the page without the stamp only if the preview painted it.
        ui.painter().rect_filled(xf.screen, {}, tk::Color::from_premultiplied(255, 0, 255, 255));
        sd::page_call(ui, s_.view, cx, xf);
        const auto& p = s_.view.place.preview;
        // The two pictures arrive on their own some passes after they are asked for, and the frame
        // is complete only with both.
        if (p && p->background.received && p->stamp.received) ++ready_;
        // The count moves on past 3 with the next pass, so testing for equality asks for one
        // screenshot and not one on each later pass.
        if (ready_ == 3) {
            ui.ctx().send_command(tk::WindowCommand::screenshot([this](tk::Screenshot shot) {
                std::lock_guard lock(m_);
                out_ = std::move(shot);
                // Set only after the picture is stored, because ui() ends the run once it sees the
                // flag.
                got_ = true;
            }));
        }
        // The pass limit keeps a preview that never arrives from hanging the test: 2000 passes at
        // 5 ms are about ten seconds, after which the flag is still false and the test fails on
        // it.
        if (got_ || ++passes_ > 2000) ui.ctx().send_command(tk::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(5));
    }

  private:
    Scene& s_;
    tk::Screenshot& out_;
    std::atomic<bool>& got_;
    std::mutex m_;
    int ready_ = 0, passes_ = 0;
};

// Draws the first page at 72 dpi, one pixel to a point. A value is returned, so gtest's ASSERT
// macros cannot be used here; a picture that cannot be read comes back empty and the caller's
// width check stops the test.
quorvant_render::raster::Image draw(const std::string& pdf, const std::string& png) {
    const auto d = qtk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", png, pdf, "1"});
    EXPECT_EQ(d.exit_code, 0) << d.err;
    return quorvant_render::raster::read_image(png).value_or(quorvant_render::raster::Image{});
}

TEST(StampPreviewShot, TheMovedStampShowsAtItsNewPlaceOverThePageWithoutIt) {
    if (!qtk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!qtk::tool_exists("mutool")) GTEST_SKIP() << "mutool";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string pdf = (qtk::corpus_dir() / "pdfjs/stamps.pdf").string();
    const std::string text = qtk::read_file(pdf);
    Scene s;
    auto id = s.session.open("stamps.pdf", {},
                             std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                             std::nullopt);
    ASSERT_TRUE(id);
    s.id = *id;
    const auto& doc = **s.session.find(s.id);
    bool found = false;
    // The first stamp on the first page is taken. Pages count from zero here, while mutool calls
    // the same page 1.
    for (const auto& a : doc.info.annotations) {
        if (a.page == 0 && a.subtype == "Stamp") {
            s.stamp = a;
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    s.view.selected_comment = cv::SelectedComment{0, s.stamp.index};
    // User space has y upwards, so −100 is 100 pixels down on screen. The edit only waits in the
    // view and is not applied to the document, which is the state the preview is there for.
    s.view.pending_edit = std::make_shared<const ed::Edit>(
        ed::MoveComment{ed::AnnotAddress{0, s.stamp.index}, {100, -100}});

    // The oracles: the page as it is, and the page without the stamp.
    qtk::TempDir dir;
    // The page without the stamp is the engine's own background PDF, drawn by mutool. The result
    // can hold an error or an empty pointer, so both are checked before use.
    auto pv = quorvant_engine::stamp_preview::stamp_preview(doc, s.session.services(), 0, s.stamp.index);
    ASSERT_TRUE(pv && *pv);
    qtk::write_file(dir.file("bg.pdf"), std::string((*pv)->background->begin(), (*pv)->background->end()));
    const auto page = draw(pdf, dir.file("page.png"));
    const auto bare = draw(dir.file("bg.pdf"), dir.file("bg.png"));
    // The pixel loops below use 612 as the row length for all three pictures, so another width
    // would make them read the wrong pixels.
    ASSERT_EQ(page.width, 612u);
    ASSERT_EQ(bare.width, 612u);

    tk::Screenshot shot;
    std::atomic<bool> got{false};
    gltest::pin_gl_libraries();
    tk::WindowOptions o;
    o.title = "Stamp preview";
    o.inner_size = {612, 792};
    o.vsync = false;
    auto ran = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        return std::make_unique<PreviewApp>(cc, s, shot, got);
    });
    ASSERT_TRUE(ran) << ran.error().message();
    // False if the app gave up at its pass limit, in which case there is no picture to compare.
    ASSERT_TRUE(got.load());
    ASSERT_TRUE(shot.rgba);
    ASSERT_EQ(shot.width, 612);
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(shot.width, shot.height, *shot.rgba))
            qtk::write_file(std::string(keep) + "/stamp-preview.png", std::string(png->begin(), png->end()));
    }
    // Rows follow each other from the top with four bytes a pixel: at width 612, pixel (1, 2)
    // starts at byte (2 × 612 + 1) × 4 = 4900. Nothing checks the range, so callers must stay
    // inside the picture.
    const auto px = [](const std::vector<std::uint8_t>& rgba, int w, int x, int y, int c) {
        return int(rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 +
                        static_cast<std::size_t>(c)]);
    };
    // One pixel is left out on each side, since the rectangle's edges may fall inside a pixel.
    const int x0 = static_cast<int>(s.stamp.rect.x0) + 1, x1 = static_cast<int>(s.stamp.rect.x1) - 1;
    // PDF y runs up and picture rows run down, so the rectangle's upper edge y1 gives the first
    // row. With y from 600 to 700 the rows would run from 792 − 700 + 1 = 93 up to 191.
    const int y0 = 792 - static_cast<int>(s.stamp.rect.y1) + 1, y1 = 792 - static_cast<int>(s.stamp.rect.y0) - 1;
    std::size_t old_total = 0, old_bare = 0, ink = 0, ink_moved = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            bool same_bare = true, is_ink = false;
            for (int c = 0; c < 3; ++c) {
                // Matching needs all three channels within 16, which allows for two renderers
                // smoothing edges differently. Ink needs just one channel to differ by more than
                // 48, so that such small differences are not taken for the stamp.
                same_bare = same_bare && std::abs(px(*shot.rgba, 612, x, y, c) - px(bare.rgba, 612, x, y, c)) <= 16;
                is_ink = is_ink || std::abs(px(page.rgba, 612, x, y, c) - px(bare.rgba, 612, x, y, c)) > 48;
            }
            // The moved stamp may cover part of its old place.
            if (x < x0 + 100 || y < y0 + 100) {
                ++old_total;
                old_bare += same_bare;
            }
            // Only the stamp's own pixels can show that it moved, and those that would land
            // outside the page have no pixel to compare with.
            if (!is_ink || x + 100 >= 612 || y + 100 >= 792) continue;
            ++ink;
            bool moved = true;
            for (int c = 0; c < 3; ++c)
                moved = moved && std::abs(px(*shot.rgba, 612, x + 100, y + 100, c) - px(page.rgba, 612, x, y, c)) <= 16;
            ink_moved += moved;
        }
    }
    // Without enough ink the last check would prove nothing: with none at all it would compare 0
    // with 0 and pass.
    ASSERT_GT(ink, 200u) << "the stamp has pixels of its own";
    // Where the stamp stood and is no longer, the page without it.
    EXPECT_GE(static_cast<double>(old_bare), 0.95 * static_cast<double>(old_total));
    // Five in a hundred pixels may differ, mostly room for smoothed edges, where the preview and
    // mutool need not agree.
    EXPECT_GE(static_cast<double>(ink_moved), 0.95 * static_cast<double>(ink));
}

}  // namespace

}  // namespace preview_shot_test
