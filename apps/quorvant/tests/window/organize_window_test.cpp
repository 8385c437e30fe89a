// The organize view in the real program's window under Xvfb, driven with xdotool through the
// accessibility tree: freeculture.pdf opens with "--organize on", page 3's thumbnail dragged in
// front of page 1 queues one "Move page", Ctrl+S writes it (pdftotext reads the old page 3 as
// the first page; qpdf still counts 352 pages), Ctrl+Z puts the order back, and the middle
// button pans the grid. Screenshots of the grid before and after the drag.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace organize_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

std::string page_text(const std::string& file, int page) {
    const auto r = run_tool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page),
                             "-layout", file, "-"});
    return r.exit_code == 0 ? r.out : std::string{};
}

// The undo steps of the active tab and the label of the newest.
std::pair<std::size_t, std::string> undo_of(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->editor) return {0, {}};
    const auto& undo = doc->editor->undo;
    return {undo.size(), undo.empty() ? std::string{} : undo.back().label.text};
}

}  // namespace

TEST(OrganizeWindow, DraggingPageThreeBeforePageOneMovesItAndTheSaveKeepsTheOrder) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf", "pdftotext");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string original = (quorvant_testkit::corpus_dir() / "pdfjs/freeculture.pdf").string();
    const std::string file = dir.file("culture.pdf");
    fs::copy_file(original, file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string third = page_text(original, 3);
    ASSERT_FALSE(third.empty());
    ASSERT_NE(third, page_text(original, 1)) << "the test needs pages that read apart";

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"organize", "on"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "organize");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        const auto cell = [&](const std::string& label) {
            return d.wait_label(qt::Role::ListItem, [&](const std::string& l) { return l == "Page " + label; },
                                120s);
        };
        const auto move_to = [&](qt::Vec2 p) {
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
                       std::to_string(static_cast<int>(p.y))});
            d.settle(2);
        };
        auto one = cell("1");
        auto three = cell("3");
        ASSERT_TRUE(one && three) << "seen: " << d.labels_seen();
        d.settle(30);
        d.screenshot(shots + "/grid.png");

        // Page 3's thumbnail pressed, carried in steps to the left half of page 1's, released.
        const qt::Vec2 from = three->bounds.center();
        const qt::Vec2 to{one->bounds.min.x + one->bounds.width() * 0.2f, one->bounds.center().y};
        move_to(from);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 8; ++i) move_to(from + (to - from) * (static_cast<float>(i) / 8));
        d.settle(4);
        d.screenshot(shots + "/dragging.png");
        d.xdotool({"mouseup", "1"});
        std::pair<std::size_t, std::string> steps;
        EXPECT_TRUE(d.wait_main([&](auto& app) {
            steps = undo_of(app);
            return steps.first == 1;
        }, 60s)) << "no edit after the drop";
        EXPECT_EQ(steps.second, "Move page");
        d.settle(20);
        d.screenshot(shots + "/moved.png");

        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved culture.pdf"; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s));

        // Ctrl+Z takes the move back.
        d.xdotool({"key", "ctrl+z"});
        EXPECT_TRUE(d.wait_main([&](auto& app) { return undo_of(app).first == 0; }, 60s));

        // The middle button pans the grid: the thumbnails follow the pointer 200 points up.
        auto four = cell("4");
        ASSERT_TRUE(four);
        const qt::Vec2 at = four->bounds.center();
        move_to(at);
        d.xdotool({"mousedown", "2"});
        d.settle(2);
        for (int i = 1; i <= 4; ++i) move_to(at - qt::Vec2{0, 50.0f * static_cast<float>(i)});
        d.xdotool({"mouseup", "2"});
        const float want = four->bounds.min.y - 200;
        EXPECT_TRUE(d.wait_node([&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            for (const auto& n : nodes)
                if (n.role == qt::Role::ListItem && n.label == "Page 4" && std::abs(n.bounds.min.y - want) < 3)
                    return &n;
            return nullptr;
        }, 20s)) << "the grid did not follow the middle button";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    EXPECT_EQ(page_text(file, 1), third) << "the saved first page is the old page 3";
    const auto n = run_tool({"qpdf", "--show-npages", file});
    EXPECT_EQ(n.out, "352\n");
    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
}

}  // namespace organize_window_test
