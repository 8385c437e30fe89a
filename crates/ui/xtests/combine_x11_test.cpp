// Combining in a real window under Xvfb: two corpus files staged in the Combine tab are combined
// while the window runs; the result shows as its own unsaved tab "Combined.pdf" with the notice
// "Combined 2 files", and the Combine tab is gone from the strip. The screenshot goes to
// QV_KEEP_SHOTS (a folder) for a person to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "built_surfaces.hpp"
#include "gl_util.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "x11_display.hpp"

namespace combine_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace files = quorvant_ui::workflows::combine_ui::files;

// Drives the whole application in a real window and reads the outcome from its accessibility tree
// and its documents. Files are staged before the window opens; then a per-pass callback runs the
// application's logic and drawing, counts the passes, and acts at fixed ones, leaving passes in
// between for the work to finish. Flags gathered along the way are checked after the capture ends.
// One test starts the combine by a direct call, the other through the page's buttons. Both skip
// when the corpus or the X server is absent.
TEST(CombineWindow, TheResultOpensAsItsOwnTabWithItsNotice) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!use_x11_display()) GTEST_SKIP() << "no virtual X server";
    quorvant_ui::app::FrameServices services;
    // Has to come before the services are moved into the application.
    ui_test::with_built_surfaces(services);
    quorvant_ui::app::QuorvantApp app(std::move(services));
    std::vector<files::Incoming> in(2);
    in[0].read_from = quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf";
    in[1].read_from = quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf";
    app.stage_combine_with(std::move(in));
    // The staged files are taken in by this poll, so `combine_files` is checked only after it.
    app.poll_file_jobs(nullptr);
    ASSERT_EQ(app.combine_files.size(), 2u);
    // Three pages of the first file and the two of the second make the five pages expected at the
    // end.
    app.combine_files[0].range = "1-3";

    int passes = 0;
    // `combine_tab_after` starts true and the others false, so each expectation fails unless the
    // passes below change its flag.
    bool combine_tab_before = false, combine_tab_after = true, result_tab = false, notice = false;
    tk::WindowOptions o;
    o.title = "Kestrelon PDF";
    o.inner_size = {1100, 760};
    o.vsync = false;
    auto shot = gltest::capture(
        o,
        [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([&](tk::Ui& ui) {
                app.logic(ui.ctx());
                app.ui(ui);
                const auto& tree = ui.ctx().last_access_tree();
                const bool combine_tab = tree.find(tk::Role::Tab, "Combine files") != nullptr;
                // The first four passes show the tab with nothing started, so the flag records the
                // strip just before the combine begins.
                if (passes == 4) {
                    combine_tab_before = combine_tab;
                    app.combine_staged();
                }
                if (passes > 6) {
                    // Overwritten on each pass, so the last one decides. The two flags below stay
                    // set once seen, because a notice need not last until the end.
                    combine_tab_after = combine_tab;
                    for (const auto& n : tree.nodes()) {
                        // Only the start is compared, as the tab's label may go on after the file
                        // name.
                        result_tab = result_tab ||
                                     (n.role == tk::Role::Tab && n.label.starts_with("Combined.pdf"));
                        notice = notice || n.label.find("Combined 2 files") != std::string::npos;
                    }
                }
                ++passes;
            });
        },
        40);
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    // Written before the expectations, so a run that fails them still leaves its picture. The
    // folder must exist already, since the stream does not create it.
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        const auto& s = shot->shot;
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/combine-result.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }
    EXPECT_TRUE(combine_tab_before) << "the Combine tab was in the strip";
    EXPECT_FALSE(combine_tab_after) << "it closed once the result opened";
    EXPECT_TRUE(result_tab);
    EXPECT_TRUE(notice);
    // Stops the test here if there is no document, because the next lines index the first one.
    ASSERT_EQ(app.docs.size(), 1u);
    EXPECT_EQ(app.docs[0].page_count, 5u);
    EXPECT_TRUE(app.has_unsaved_work(0));
}

// The page itself in the whole window: three files staged and shown in the grid, the footer's
// totals, and "Combine" pressed as an assistive tool presses it (through the tree): the unreadable
// file brings the skip prompt, "Combine the rest" combines the other two.
TEST(CombineWindow, ThePageCombinesThroughItsButtonAndTheSkipPrompt) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!use_x11_display()) GTEST_SKIP() << "no virtual X server";
    // One application per window: an application stays with the window it first drew in.
    auto staged = [] {
        quorvant_ui::app::FrameServices services;
        ui_test::with_built_surfaces(services);
        auto app = std::make_unique<quorvant_ui::app::QuorvantApp>(std::move(services));
        std::vector<files::Incoming> in(3);
        in[0].read_from = quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf";
        in[1].name = "noise.pdf";
        // 300 equal bytes with no PDF header, handed over in memory under a name, where the other
        // two are read from disk. This is the file that cannot be read.
        in[1].bytes = std::make_shared<const std::vector<std::uint8_t>>(300, std::uint8_t{0x5a});
        in[2].read_from = quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf";
        app->stage_combine_with(std::move(in));
        app->poll_file_jobs(nullptr);
        app->combine_view = quorvant_ui::persist::settings::CombineView::Grid;
        return app;
    };
    tk::WindowOptions first;
    first.title = "Kestrelon PDF";
    first.inner_size = {1100, 760};
    first.vsync = false;
    // The page as it first shows, for a person to look at.
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        // This application serves only the picture; the test proper stages a second one for its
        // own window.
        auto shown = staged();
        quorvant_ui::app::QuorvantApp& app = *shown;
        auto page = gltest::capture(
            first,
            [&](tk::Context&) {
                return std::function<void(tk::Ui&)>([&](tk::Ui& ui) {
                    app.logic(ui.ctx());
                    app.ui(ui);
                });
            },
            12);
        ASSERT_TRUE(page) << page.error().message();
        const auto& s = page->shot;
        ASSERT_TRUE(s.rgba);
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/combine-page.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }

    auto owned = staged();
    quorvant_ui::app::QuorvantApp& app = *owned;
    // The unreadable file is staged like the others; it is left out only after the prompt.
    ASSERT_EQ(app.combine_files.size(), 3u);
    int passes = 0;
    // Each flag stays set once seen: the footer and the prompt belong to the middle of the run and
    // are gone by the time they are checked.
    bool footer = false, prompt = false, result_tab = false;
    tk::WindowOptions o;
    o.title = "Kestrelon PDF";
    o.inner_size = {1100, 760};
    o.vsync = false;
    auto shot = gltest::capture(
        o,
        [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([&](tk::Ui& ui) {
                tk::Context& ctx = ui.ctx();
                app.logic(ctx);
                app.ui(ui);
                const auto& tree = ctx.last_access_tree();
                for (const auto& n : tree.nodes()) {
                    // The pages are 14 and 2; the unreadable file counts among the three files but
                    // adds no pages.
                    footer = footer || n.label.starts_with("3 files \u00b7 16 pages");
                    prompt = prompt || n.label == "Leave out files that can't be read?";
                    result_tab = result_tab ||
                                 (n.role == tk::Role::Tab && n.label.starts_with("Combined.pdf"));
                }
                // Pressed on this pass only. If the button is not in the tree, nothing is queued,
                // the prompt does not come, and the expectations below report it.
                if (passes == 8) {
                    if (const auto* b = tree.find(tk::Role::Button, "Combine"))
                        ctx.queue_access_action(b->id, tk::AccessAction::Click);
                }
                // Six passes after the first press, which gives the prompt time to appear.
                if (passes == 14) {
                    if (const auto* b = tree.find(tk::Role::Button, "Combine the rest"))
                        ctx.queue_access_action(b->id, tk::AccessAction::Click);
                }
                ++passes;
            });
        },
        40);
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        const auto& s = shot->shot;
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/combine-page-result.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }
    EXPECT_TRUE(footer);
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(result_tab);
    ASSERT_EQ(app.docs.size(), 1u);
    // No range is set here, so all 14 pages of the first file and both of the last are in the
    // result.
    EXPECT_EQ(app.docs[0].page_count, 16u);
}

}  // namespace

}  // namespace combine_x11_test
