// The whole Combine page in a real window (SDL's offscreen driver, or the X server named by
// DISPLAY when QV_SHOT_DRIVER=x11) with the interface's fonts and really rendered thumbnails:
// the empty state, the grid with a locked file, the list with a selection, and the unlock
// prompt over the grid, in both themes. Compared with the references beside this file;
// QV_UPDATE_REFERENCE rewrites them and QV_KEEP_SHOTS also writes the pictures to /tmp.
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/combine_host.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"
#include "gl_util.hpp"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace page_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cg = quorvant_ui::workflows::combine_grid;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
using Kind = cg::thumbs::ThumbState::Kind;
using CombineView = quorvant_ui::persist::settings::CombineView;

// Draws four scenes of the page in captured windows and compares each picture with its stored
// reference. staged builds a fresh application for a scene by setting its state directly, without
// scripted clicks. The frame callback then draws the page, runs the thumbnail step and, for scenes
// showing the grid, waits a bounded time until settled reports that the thumbnails are done.
// Updating the references writes the picture and leaves out the comparison.
enum class Scene { Empty, Grid, List, Unlock };

// The scenes with files share the same three; they differ in view, range and prompt. Jobs run
// inline, so the entries can be indexed as soon as they have been polled.
std::shared_ptr<quorvant_ui::app::QuorvantApp> staged(Scene scene) {
    quorvant_ui::app::FrameServices s;
    s.run_file_job = [](std::function<void()> work) { work(); };
    auto app = std::make_shared<quorvant_ui::app::QuorvantApp>(std::move(s));
    app->show_combine_tab();
    // Must return before the lines below, which index entries 0 to 2.
    if (scene == Scene::Empty) return app;
    std::vector<files::Incoming> in;
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf", "pdfjs/form_two_pages.pdf"}) {
        files::Incoming f;
        f.read_from = (quorvant_testkit::corpus_dir() / rel).string();
        in.push_back(std::move(f));
    }
    app->stage_combine_with(std::move(in));
    app->poll_file_jobs(nullptr);
    app->combine_view = scene == Scene::List ? CombineView::List : CombineView::Grid;
    // The first and last files are selected, leaving out the middle one, which is the locked file.
    app->combine_tab.selected = {app->combine_files[0].id, app->combine_files[2].id};
    // A descending range takes pages 3, 2 and 1, so the list shows a valid range that is not in
    // file order.
    if (scene == Scene::List) app->combine_files[0].range = "3-1";
    if (scene == Scene::Unlock) {
        // Set up as the prompt looks after a failed try, with the typed text still in place, so no
        // unlock job has to run for the picture.
        files::UnlockPrompt p;
        p.ids = {app->combine_files[1].id};
        p.pos = {420, 150};
        p.error = "Wrong password";
        p.password = "nope";
        app->combine_tab.unlock = p;
    }
    return app;
}

// Looks at the first page of each source. Entries that are not Ready are skipped, because waiting
// on a locked file's thumbnail could use up the whole wait. Failed counts as done, and an empty
// list is settled at once.
bool settled(quorvant_ui::app::QuorvantApp& app) {
    for (const auto& f : app.combine_files) {
        if (f.lock != files::Lock::Ready) continue;
        const Kind k = app.combine_thumbs.state({f.source, 0}).kind;
        if (k != Kind::Ready && k != Kind::Failed) return false;
    }
    return true;
}

TEST(CombinePageGl, EmptyGridListAndUnlockInBothThemes) {
    QV_REQUIRE_CORPUS();
    const char* driver = std::getenv("QV_SHOT_DRIVER");
    ::setenv("SDL_VIDEODRIVER", driver ? driver : "offscreen", 1);
    // Each scene is drawn in one theme, not both: the first two light, the last two dark.
    struct Shot {
        Scene scene;
        bool dark;
        const char* name;
    } shots[] = {{Scene::Empty, false, "page_empty_light.png"},
                 {Scene::Grid, false, "page_grid_light.png"},
                 {Scene::List, true, "page_list_dark.png"},
                 {Scene::Unlock, true, "page_unlock_dark.png"}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        std::shared_ptr<quorvant_ui::app::QuorvantApp> app = staged(s.scene);
        auto installed = std::make_shared<bool>(false);
        tk::WindowOptions o;
        o.title = "Combine page";
        o.inner_size = {1100, 720};
        o.vsync = false;
        // The unlock prompt lies over the grid, so that scene has to wait for thumbnails as well.
        const bool grid = s.scene == Scene::Grid || s.scene == Scene::Unlock;
        const bool dark = s.dark;
        auto shot = gltest::capture(
            o,
            [&](tk::Context&) {
                return std::function<void(tk::Ui&)>([=](tk::Ui& ui) {
                    tk::Context& ctx = ui.ctx();
                    // The context is first reachable inside the frame, and the setup must run once
                    // per window, before the page is drawn.
                    if (!*installed) {
                        ctx.set_label_painter(tk::make_text_label_painter(
                            ctx, std::make_shared<tk::text::Fonts>(
                                     quorvant_ui::theme::installed_font_definitions(0))));
                        quorvant_ui::theme::apply(ctx, dark);
                        ctx.style_mut().animation_time = 0;
                        // The delay is far longer than the capture, so no tooltip can appear in
                        // the picture.
                        ctx.style_mut().spacing.tooltip_delay = 1e9f;
                        *installed = true;
                    }
                    const auto tokens = quorvant_ui::theme::Tokens::get(ctx);
                    ui.painter().rect_filled(ui.max_rect(), {}, tokens.panel.color());
                    // The page is drawn before the thumbnail step, so the step works from what
                    // this frame showed.
                    cu::view::page(*app, ui);
                    app->combine_thumbs_frame(ctx);
                    // Waits at most 50 times 10 ms, half a second per frame. A thumbnail that
                    // arrives during the wait was too late for this frame's drawing and shows in a
                    // later one.
                    for (int i = 0; grid && i < 50 && !settled(*app); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                });
            },
            30);
        ASSERT_TRUE(shot) << shot.error().message();
        ASSERT_TRUE(shot->shot.rgba);
        if (grid) {
            // Tells a picture taken with unfinished thumbnails apart from a real change in
            // drawing, which would otherwise both appear as a mismatch below.
            EXPECT_TRUE(settled(*app));
        }
        if (std::getenv("QV_KEEP_SHOTS") || std::getenv("QV_UPDATE_REFERENCE")) {
            auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
            ASSERT_TRUE(png);
            const std::string to = std::getenv("QV_UPDATE_REFERENCE")
                                       ? std::string(QV_COMBINE_TEST_DIR) + "/" + s.name
                                       : std::string("/tmp/qv-combine-") + s.name;
            std::ofstream(to, std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
        // An update run ends here for this scene; the file to compare with is the one it just
        // wrote.
        if (std::getenv("QV_UPDATE_REFERENCE")) continue;
        int w = 0, h = 0;
        const auto ref = gltest::read_png_rgba(std::string(QV_COMBINE_TEST_DIR) + "/" + s.name, w, h);
        ASSERT_TRUE(ref) << s.name;
        // Checked before comparing, as pixels of differently sized pictures do not correspond.
        ASSERT_EQ(w, shot->shot.width);
        ASSERT_EQ(h, shot->shot.height);
        const gltest::Diff d = gltest::compare(*shot->shot.rgba, *ref, 24);
        EXPECT_GE(d.within, 0.995) << "worst channel difference " << d.worst;
    }
}

} // namespace

}  // namespace page_shot_test
