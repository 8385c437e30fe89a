// The Combine grid in a real window (SDL's offscreen driver, or the X server named by DISPLAY
// when QV_SHOT_DRIVER=x11), light and dark, with the interface's fonts and the thumbnails the
// cache really renders: corpus files with one expanded and grouped, a locked file, a duplicate,
// a hover toolbar and the preview of a landscape page; then a page drag with its insertion bar
// and badge. Compared with the references beside this file; QV_UPDATE_REFERENCE rewrites them
// and QV_KEEP_SHOTS also writes the pictures to /tmp for a person to look at.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_grid/card.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"

#include "gl_util.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace grid_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cg = quorvant_ui::workflows::combine_grid;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
using Kind = cg::thumbs::ThumbState::Kind;

// Each scene is a fresh application staged with the same five files, then drawn by one closure
// that hands the grid its state directly, with no clicks or keys. Every frame runs the checks,
// draws the grid and, outside the drag scenes, the preview, then passes the image requests to the
// thumbnail cache and waits for renders. The captured pixels are finally compared with a stored
// picture or written over it. Staging order matters throughout, because the waiting, the pointer
// positions and the preview all pick files by index.
constexpr float kGridW = 900, kW = 1280, kH = 720;

std::unique_ptr<quorvant_ui::app::QuorvantApp> staged(quorvant_testkit::TempDir& dir) {
    quorvant_ui::app::FrameServices s;
    // File jobs run inside the call that queues them, so a single poll after staging is enough for
    // the list to be complete.
    s.run_file_job = [](std::function<void()> work) { work(); };
    auto app = std::make_unique<quorvant_ui::app::QuorvantApp>(std::move(s));
    // A landscape picture: the top of tracemonkey's first page, cropped.
    const auto png = quorvant_testkit::run_tool(
        {"pdftoppm", "-png", "-r", "50", "-f", "1", "-l", "1", "-W", "425", "-H", "300",
         "-singlefile", (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(),
         dir.file("banner")});
    // A letter page at 50 dots an inch is 425 × 550 pixels, so the crop keeps the full width and
    // the top 300 rows. With -singlefile the tool adds no page number, hence the plain banner.png
    // read below.
    EXPECT_EQ(png.exit_code, 0) << png.err;
    std::vector<files::Incoming> in;
    // The second form_two_pages.pdf is the duplicate and 20-pages.pdf the locked file. With the
    // picture added last, the indices are 0 for the expanded file, 1 for the hovered card and 4
    // for the preview.
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf",
                            "qpdf/20-pages.pdf", "pdfjs/form_two_pages.pdf"}) {
        files::Incoming f;
        f.read_from = (quorvant_testkit::corpus_dir() / rel).string();
        in.push_back(std::move(f));
    }
    files::Incoming image;
    image.read_from = dir.file("banner.png");
    in.push_back(std::move(image));
    app->stage_combine_with(std::move(in));
    app->poll_file_jobs(nullptr);
    return app;
}

// Whether every image the frame asked for has come (or failed).
bool settled(quorvant_ui::app::QuorvantApp& app, std::size_t expanded_pages) {
    // The expanded file has to be the first one, and its pages are counted from 0 without a gap.
    // That holds for the range "1-6", which takes pages 0 to 5.
    const auto& f0 = app.combine_files[0];
    for (std::size_t p = 0; p < expanded_pages; ++p) {
        const Kind k = app.combine_thumbs.state({f0.source, p}).kind;
        if (k != Kind::Ready && k != Kind::Failed) return false;
    }
    for (std::size_t i = 1; i < app.combine_files.size(); ++i) {
        const auto& f = app.combine_files[i];
        // A locked file has no readable page until someone unlocks it, so waiting for its image
        // would never end.
        if (f.lock != files::Lock::Ready) continue;
        const Kind k = app.combine_thumbs.state({f.source, 0}).kind;
        if (k != Kind::Ready && k != Kind::Failed) return false;
    }
    // Unlike a card, the preview may not end as Failed: such a scene uses up its waiting time and
    // then fails the check after the capture.
    if (app.combine_tab.preview &&
        app.combine_thumbs.state(cg::thumbs::kPreviewKey).kind != Kind::Ready)
        return false;
    return true;
}

struct Scene {
    bool drag = false;
    bool dark = false;
};

TEST(CombineGridGl, TheGridHoverDragAndPreviewInBothThemes) {
    QV_REQUIRE_CORPUS();
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    quorvant_testkit::TempDir dir;
    for (const bool drag : {false, true}) {
        for (const bool dark : {false, true}) {
            const std::string name =
                std::string(drag ? "grid_drag_" : "grid_") + (dark ? "dark" : "light") + ".png";
            SCOPED_TRACE(name);
            // Shared rather than unique, because the frame closure captures it by value and
            // std::function accepts only copyable closures.
            std::shared_ptr<quorvant_ui::app::QuorvantApp> app = staged(dir);
            ASSERT_EQ(app->combine_files.size(), 5u);
            auto& list = app->combine_files;
            // Six page cards and four file cards make ten cells. In rows of four, cells 0 to 5 are
            // the pages and cell 6, third in the second row, is the two-page file.
            list[0].range = "1-6";
            app->combine_tab.expanded = {list[0].id};
            app->combine_tab.selected_pages = {{list[0].id, 1}};
            app->combine_tab.open = app->combine_tab.active = true;
            if (!drag) {
                app->combine_tab.preview = files::Preview{};
                app->combine_tab.preview->file = list[4].id;
                app->combine_tab.preview->page = 0;
            }
            // The closure's own copies are const, so the once-only flag lives behind a pointer
            // that all copies of the closure share.
            auto installed = std::make_shared<bool>(false);
            tk::WindowOptions o;
            o.title = "Combine grid";
            o.inner_size = {drag ? kGridW : kW, kH};
            o.vsync = false;
            auto shot = gltest::capture(
                o,
                [&](tk::Context&) {
                    return std::function<void(tk::Ui&)>([=](tk::Ui& ui) {
                        tk::Context& ctx = ui.ctx();
                        if (!*installed) {
                            ctx.set_label_painter(tk::make_text_label_painter(
                                ctx, std::make_shared<tk::text::Fonts>(
                                         quorvant_ui::theme::installed_font_definitions(0))));
                            quorvant_ui::theme::apply(ctx, dark);
                            // Set after the theme, so that its style cannot overwrite them.
                            // Without animations a picture does not depend on how far a fade has
                            // come, and the huge delay keeps tooltips from opening under the
                            // resting pointer.
                            ctx.style_mut().animation_time = 0;
                            ctx.style_mut().spacing.tooltip_delay = 1e9f;
                            *installed = true;
                        }
                        const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
                        ui.painter().rect_filled(ui.max_rect(), {}, tokens.panel.color());
                        auto& files = app->combine_files;
                        // Where a person's pointer would be: over the two-page file's card, or
                        // dragging the second page onto the right half of the fourth.
                        const tk::Vec2 cw{cg::cell_width(1), cg::cell_height(1)};
                        // Repeats the grid's centring for four columns, so it must follow any
                        // change there. The pointer positions below count cells from this edge:
                        // 2.5 cells across and 1.5 down is the middle of cell 6, while 3.7 across
                        // and 0.45 down is the right half of cell 3.
                        const float left = (kGridW - 8 - 4 * cw.x) / 2;
                        if (drag) {
                            // The payload is put in place on each frame without a press or a
                            // movement. Page positions count from 0, so 1 is the second page.
                            tk::set_drag_payload(ctx,
                                                 cg::GridDrag{cg::DraggedPage{files[0].id, 1}, 0});
                            ctx.input().pointer.pos =
                                tk::Vec2{left + 3.7f * cw.x, 12 + 0.45f * cw.y};
                        } else {
                            ctx.input().pointer.pos =
                                tk::Vec2{left + 2.5f * cw.x, 12 + 1.5f * cw.y};
                        }
                        const auto ready =
                            cu::checks::run(app->combine_tab, files, false, cu::checks::Busy::None);
                        const std::vector<bool> dups =
                            ready.duplicates ? *ready.duplicates : std::vector<bool>{};
                        // Holds pointers only: `ready` and `dups` must outlive the grid call
                        // below.
                        cu::table::PerFile per{&ready.ranges, &ready.selected, &dups,
                                               &ready.renames};
                        // Whatever the grid queues here is dropped, so no frame can change the
                        // scene.
                        std::optional<files::RowAction> action;
                        // The grid gets the same 900 × 720 area in both window sizes, which keeps
                        // the pointer arithmetic valid with and without the preview beside it.
                        ui.put(tk::Rect{{0, 0}, {kGridW, kH}}, [&](tk::Ui& u) {
                            cg::grid(u, files, app->combine_tab, app->combine_zoom,
                                     app->combine_thumbs, per, action);
                        });
                        if (!drag) {
                            // The preview's contents in a frame like the modal's.
                            const tk::Rect frame{{kGridW + 10, 40}, {kW - 10, kH - 40}};
                            ui.painter().rect(frame, tk::CornerRadius::same(10),
                                              tokens.surface.color(), {1, tokens.border.color()},
                                              tk::StrokeKind::Inside);
                            ui.put(frame.expand(-12), [&](tk::Ui& u) {
                                cg::card::PreviewIn in;
                                // The same 12-point margin on both sides as the expand above: the
                                // frame runs from 910 to 1270, so 360 − 24 leaves 336.
                                in.width = frame.width() - 24;
                                in.page_height = 460;
                                in.file = &files[4];
                                in.count = 1;
                                in.pixels_per_point = ctx.pixels_per_point();
                                in.largest_side = static_cast<std::uint32_t>(
                                    std::min(ctx.textures().max_side(), 2048));
                                cg::card::PreviewOut out;
                                cg::card::preview(u, in, out, app->combine_thumbs);
                            });
                        }
                        // Comes after the grid and the preview, since both add their image
                        // requests while drawing.
                        app->combine_thumbs_frame(ctx);
                        // Real renders take their time: hold the passes until they came.
                        for (int i = 0; i < 50 && !settled(*app, 6); ++i) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                    });
                },
                40);
            ASSERT_TRUE(shot) << shot.error().message();
            ASSERT_TRUE(shot->shot.rgba);
            EXPECT_TRUE(settled(*app, 6));
            if (std::getenv("QV_KEEP_SHOTS") || std::getenv("QV_UPDATE_REFERENCE")) {
                auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
                ASSERT_TRUE(png);
                const std::string to = std::getenv("QV_UPDATE_REFERENCE")
                                           ? std::string(QV_COMBINE_GRID_TEST_DIR) + "/" + name
                                           : "/tmp/qv-combine-" + name;
                std::ofstream(to, std::ios::binary)
                    .write(reinterpret_cast<const char*>(png->data()),
                           static_cast<std::streamsize>(png->size()));
            }
            // A comparison now would only hold the new reference against itself.
            if (std::getenv("QV_UPDATE_REFERENCE")) continue;
            int w = 0, h = 0;
            const auto ref =
                gltest::read_png_rgba(std::string(QV_COMBINE_GRID_TEST_DIR) + "/" + name, w, h);
            ASSERT_TRUE(ref) << name;
            // The drag scenes are narrower than the others, and pixels can only be matched one to
            // one when both pictures have equal sides.
            ASSERT_EQ(w, shot->shot.width);
            ASSERT_EQ(h, shot->shot.height);
            // A pixel counts as equal when its channels differ by no more than 24 levels. At one
            // pixel a point, a 900 × 720 drag picture has 648,000 pixels, so up to 3,240 may lie
            // outside that.
            const gltest::Diff d = gltest::compare(*shot->shot.rgba, *ref, 24);
            EXPECT_GE(d.within, 0.995) << "worst channel difference " << d.worst;
        }
    }
}

} // namespace

}  // namespace grid_shot_test
