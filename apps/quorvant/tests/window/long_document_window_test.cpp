// A long manual (1,321 pages, 44,623 links) in the real program's window under Xvfb: the first
// page is on screen while the whole-document inspection is still held back on its worker, and
// the Bookmarks pane lists the outline the open read already; once the inspection arrives, the
// outline stays and a contents link on page 3 takes the view to its target; End shows the last page;
// a rotation, its undo and redo, Ctrl+S and a revert all reach the file as they should.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include <filesystem>
#include <optional>
#include <thread>

namespace long_document_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Holds the inspection job on its worker until the script lets it go.
std::atomic<bool> g_hold_inspection{false};
std::atomic<bool> g_inspection_started{false};

void hold_inspection(std::string_view job) {
    if (job != "inspection") return;
    g_inspection_started = true;
    for (int i = 0; i < 6000 && g_hold_inspection; ++i) std::this_thread::sleep_for(10ms);
}

struct HookGuard {
    HookGuard() {
        g_hold_inspection = true;
        g_inspection_started = false;
        quorvant_ui::app::worker_fault_hook = hold_inspection;
    }
    ~HookGuard() {
        g_hold_inspection = false;
        quorvant_ui::app::worker_fault_hook = nullptr;
    }
};

const quorvant_engine::document::Document* active_doc(quorvant_ui::app::QuorvantApp& app) {
    return app.active ? app.tab_document(*app.active) : nullptr;
}

std::uint16_t rotation_of_first(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = active_doc(app);
    return doc && !doc->info.pages.empty() ? doc->info.pages[0].rotation : 0xffff;
}

void click_at(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
               std::to_string(static_cast<int>(p.y))});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(2);
}

}  // namespace

TEST(LongDocumentWindow, TheFirstPageComesBeforeTheInspectionAndTheMainRoadReachesTheFile) {
    QV_REQUIRE_CORPUS();
    const fs::path source = quorvant_testkit::corpus_dir() / "long/pgfmanual.pdf";
    if (!fs::exists(source)) GTEST_SKIP() << "no long/pgfmanual.pdf in the corpus";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf", "pdfinfo");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("pgfmanual.pdf");
    fs::copy_file(source, file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    HookGuard hook;

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("long"), "long");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The first page's picture arrives while the inspection is held on its worker.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.active && app.docs[*app.active].render.pages.contains(0); },
            180s))
            << "the first page never showed; seen: " << d.labels_seen();
        d.settle(4);
        bool pending = false;
        std::size_t links = 1;
        d.on_main([&](auto& app) {
            const auto* doc = active_doc(app);
            pending = doc && doc->info_pending;
            links = doc ? doc->info.links.size() : 1;
        });
        EXPECT_TRUE(pending) << "the first page waited for the whole inspection";
        EXPECT_EQ(links, 0u);
        // Meanwhile the Bookmarks pane lists the outline read at open, and never says there
        // are none.
        bool listed = false;
        for (const auto& n : d.tree()) {
            EXPECT_NE(n.label, "This document has no bookmarks.");
            listed = listed || n.label == "Introduction";
        }
        EXPECT_TRUE(listed) << "the bookmarks waited for the whole inspection";
        d.screenshot(shots + "/first-page.png");

        g_hold_inspection = false;
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = active_doc(app);
                return doc && !doc->info_pending && !doc->info.links.empty();
            },
            300s))
            << "the inspection never arrived";
        EXPECT_TRUE(g_inspection_started);
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Introduction"; }, 60s))
            << "the outline did not reach the Bookmarks pane";

        // A contents link on page 3 (index 2) to a later page, clicked where the view draws it.
        std::optional<std::uint64_t> target;
        d.on_main([&](auto& app) {
            const auto* doc = active_doc(app);
            for (const ins::Link& l : doc->info.links) {
                const auto* go = std::get_if<ins::LinkTarget::GoTo>(&l.target.value);
                if (l.page == 2 && go && go->page > 4) {
                    target = go->page;
                    break;
                }
            }
            app.docs[*app.active].go_to_page(2);
        });
        ASSERT_TRUE(target) << "no contents link on page 3";
        d.settle(10);
        std::optional<qt::Vec2> where;
        for (int attempt = 0; attempt < 40 && !where; ++attempt) {
            d.on_main([&](auto& app) {
                const auto* doc = active_doc(app);
                for (const ins::Link& l : doc->info.links) {
                    const auto* go = std::get_if<ins::LinkTarget::GoTo>(&l.target.value);
                    if (l.page != 2 || !go || go->page != *target) continue;
                    const auto& vb = doc->info.pages[2].visible_box;
                    where = quorvant_test::page_to_window(app, 2, (l.rect.x0 + l.rect.x1) / 2 - vb.x0,
                                                          vb.y1 - (l.rect.y0 + l.rect.y1) / 2);
                    break;
                }
            });
            if (!where) d.settle(4);
        }
        ASSERT_TRUE(where) << "page 3 was not drawn";
        click_at(d, *where);
        EXPECT_TRUE(d.wait_main([&](auto& app) { return app.docs[*app.active].page == *target; }, 60s))
            << "the link did not lead to page " << *target + 1;
        d.screenshot(shots + "/link-followed.png");

        // End: the last page.
        d.xdotool({"key", "End"});
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& v = app.docs[*app.active];
                return v.page_count > 0 && v.page == v.page_count - 1;
            },
            60s))
            << "End did not show the last page";
        d.screenshot(shots + "/end.png");

        // Rotate, undo, redo, save.
        bool applied = false;
        d.on_main([&](auto& app) {
            applied = app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90});
        });
        ASSERT_TRUE(applied);
        ASSERT_TRUE(d.wait_main([](auto& app) { return rotation_of_first(app) == 90; }, 120s));
        d.xdotool({"key", "ctrl+z"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return rotation_of_first(app) == 0; }, 120s))
            << "undo did not turn page 1 back";
        d.xdotool({"key", "ctrl+shift+z"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return rotation_of_first(app) == 90; }, 120s))
            << "redo did not turn page 1 again";
        d.xdotool({"key", "ctrl+s"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 180s))
            << "Ctrl+S did not save; seen: " << d.labels_seen();
        d.settle(4);

        // A second turn, then Revert: the saved quarter turn again, nothing unsaved.
        d.on_main([&](auto& app) {
            applied = app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90});
        });
        ASSERT_TRUE(applied);
        ASSERT_TRUE(d.wait_main([](auto& app) { return rotation_of_first(app) == 180; }, 120s));
        d.on_main([](auto& app) {
            app.dialog = quorvant_ui::app::Dialog(quorvant_ui::app::DialogKind::Revert);
        });
        auto is_revert = [](const std::string& l) { return l == "Revert"; };
        ASSERT_TRUE(d.wait_label(qt::Role::Button, is_revert, 30s)) << d.labels_seen();
        // The dialog's first frames still place it: click where it settled.
        d.settle(8);
        auto revert = d.wait_label(qt::Role::Button, is_revert, 30s);
        ASSERT_TRUE(revert) << d.labels_seen();
        click_at(d, revert->bounds.center());
        d.screenshot(shots + "/revert-clicked.png");
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return !app.dialog && rotation_of_first(app) == 90 &&
                       !app.has_unsaved_work(*app.active);
            },
            180s))
            << "revert did not bring back the saved file; seen: " << d.labels_seen();
        d.screenshot(shots + "/reverted.png");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const auto info = run_tool({"pdfinfo", "-f", "1", "-l", "1", file});
    EXPECT_NE(info.out.find("Page    1 rot:   90"), std::string::npos) << info.out;
}

// The window asks for the page it opens on before its first drawn frame, at the scale that frame
// draws it at: the picture the pool is already making is the one the view keeps, sharp at the
// view's scale, and no second render of it follows once the view has settled.
TEST(LongDocumentWindow, TheOpeningPageIsAskedForBeforeTheFirstDrawnFrameAtItsOwnScale) {
    QV_REQUIRE_CORPUS();
    const fs::path source = quorvant_testkit::corpus_dir() / "long/pgfmanual.pdf";
    if (!fs::exists(source)) GTEST_SKIP() << "no long/pgfmanual.pdf in the corpus";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;

    std::mutex m;
    std::vector<std::string> asked;  // the frame's lines, in order
    (void)quorvant_core::log::set_filter("warn,quorvant*=info,quorvant_ui::app::frame=debug");
    const int sink = quorvant_core::log::add_sink([&](const quorvant_core::log::Record& r) {
        if (r.target != "quorvant_ui::app::frame" || r.message.find(" at scale ") == std::string_view::npos)
            return;
        std::lock_guard lock(m);
        asked.emplace_back(r.message);
    });
    quorvant::Launch launch;
    launch.files = {source.string()};
    std::uint64_t view_key = 0, picture_key = 1;
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.active && app.docs[*app.active].render.pages.contains(0); },
            180s))
            << "the first page never showed; seen: " << d.labels_seen();
        d.settle(6);
        d.on_main([&](auto& app) {
            const auto& v = app.docs[*app.active];
            view_key = v.render.scale_key;
            picture_key = v.render.pages.at(0).key;
        });
    });
    quorvant_core::log::remove_sink(sink);
    (void)quorvant_core::log::set_filter(quorvant_core::log::filter_text_from_env());
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    std::lock_guard lock(m);
    ASSERT_FALSE(asked.empty()) << "nothing was asked for before the first drawn frame";
    const std::string& ahead = asked.front();
    ASSERT_NE(ahead.find("page 1 asked for ahead of the first drawn frame"), std::string::npos) << ahead;
    // The request made ahead is the one the view keeps: its scale is the view's.
    const float scale = std::strtof(ahead.substr(ahead.rfind(' ') + 1).c_str(), nullptr);
    EXPECT_EQ(quorvant_ui::canvas::cache::scale_key(static_cast<double>(scale)), view_key) << ahead;
    EXPECT_EQ(picture_key, view_key) << "the first page is not drawn at the view's scale";
}

}  // namespace long_document_window_test
