// The object selection in the real program's window under Xvfb, driven with xdotool: on
// tracemonkey's second page with "Edit text & images", Shift-clicks select two paragraphs, a drag
// moves them ("Move objects") and Escape clears the selection. Screenshots of a three-object
// selection with its common outline and of a band being drawn, light and dark, go to
// QV_SCREENSHOT_DIR/object_selection when set.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace object_selection_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace ou = quorvant_ui::tools::object_ui;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// Page numbers count from zero here, so 1 is the paper's second page. Navigation, the object query
// and the transform lookup all use it, so the boxes measured belong to the page the test has gone
// to.
constexpr std::uint64_t kPage = 1;

// xdotool gets whole pixels relative to the window, so a centre at 100.6 is sent as 101. The
// settle keeps the motion apart from the button event that usually follows.
void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
}

// Shift goes down and settles before the click so that the click arrives with the modifier held.
// It is released last; left down, it would also modify the later drag and Escape.
void shift_click(Driver& d, qt::Vec2 p) {
    move(d, p);
    d.xdotool({"keydown", "shift"});
    d.settle(1);
    d.xdotool({"click", "1"});
    d.settle(2);
    d.xdotool({"keyup", "shift"});
    d.settle(4);
}

// The screen boxes of the right column's paragraphs of page 2 (top first), through the view's
// last frame.
std::vector<qt::Rect> paragraphs(Driver& d) {
    std::vector<qt::Rect> out;
    // The lambda fills a local by reference, so this relies on on_main returning only after the
    // lambda has run. With no document, no object list or no transform for the page, the result
    // stays empty.
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        const auto* doc = app.tab_document(*app.active);
        if (!doc) return;
        const auto list = quorvant_engine::queries::editable_objects(app.session.services(), *doc, kPage);
        if (!list) return;
        for (const auto& [p, xf] : app.docs[*app.active].page_xforms) {
            if (p != kPage) continue;
            // The column test reads the object's own bounds before screen_rect maps them, so the
            // threshold does not shift with the zoom.
            for (const auto& o : *list)
                if (o.target.kind == ou::ObjectTarget::Kind::Block && o.bounds[0] > 310)
                    out.push_back(ou::screen_rect(xf, doc->info.pages, kPage, o));
        }
    });
    // Callers index the result, so boxes[0] has to be the topmost paragraph whatever order the
    // query gives.
    std::sort(out.begin(), out.end(), [](const qt::Rect& a, const qt::Rect& b) { return a.min.y < b.min.y; });
    return out;
}

// Reads the count once without waiting, so the input that changes it must have settled first.
std::size_t selected(Driver& d) {
    std::size_t n = 0;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) { n = ou::selected_count(app.docs[*app.active]); });
    return n;
}

// Undo labels in stack order; empty as well when there is no document or no editor yet.
std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

qt::Vec2 centre(const qt::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// The first shot takes the theme as it stands, so the light theme must be active on entry, and it
// is put back at the end. Themes change through the app rather than by input, which lets this run
// while a mouse button is held.
void both_themes(Driver& d, const std::string& base) {
    d.settle(8);
    d.screenshot(base + ".png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); });
    d.settle(8);
    d.screenshot(base + "-dark.png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); });
    d.settle(8);
}

}  // namespace

TEST(ObjectSelectionWindow, ShiftClickDragAndEscape) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // On POSIX copy_file carries over the source's mode, so a read-only corpus file would give a
    // read-only copy.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "object_selection");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.tab_document(*app.active); }, 120s));
        d.settle(20);
        ASSERT_TRUE(d.on_main([](auto& app) {
            (void)app.execute("edit.edit_text");
            app.docs[*app.active].set_zoom(0.75f);
            app.docs[*app.active].go_to_page(kPage);
        }));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::EditText; }, 30s));
        d.settle(30);
        auto boxes = paragraphs(d);
        ASSERT_GE(boxes.size(), 3u) << "the right column is not shown";

        // Three paragraphs with Shift-clicks: each outlined, and the group's outline around them.
        shift_click(d, centre(boxes[0]));
        shift_click(d, centre(boxes[1]));
        ASSERT_TRUE(d.wait_main([](auto& app) { return ou::selected_count(app.docs[*app.active]) == 2; }, 30s));
        shift_click(d, centre(boxes[2]));
        ASSERT_TRUE(d.wait_main([](auto& app) { return ou::selected_count(app.docs[*app.active]) == 3; }, 30s));
        both_themes(d, shots + "/three-selected");
        // Shift-clicking a selected paragraph takes it out again, bringing the count from 3 to 2.
        shift_click(d, centre(boxes[2]));  // and out again
        ASSERT_EQ(selected(d), 2u);

        // A drag of the selection moves both.
        const qt::Vec2 from = centre(boxes[0]);
        move(d, from);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        // Six steps of 5 pixels right and about 3.3 up, ending 30 right and 20 up; step 3 is at
        // (+15, -10). The program sees a gradual drag instead of one jump.
        for (int i = 1; i <= 6; ++i) move(d, {from.x + 30.0f * static_cast<float>(i) / 6, from.y - 20.0f * static_cast<float>(i) / 6});
        d.xdotool({"mouseup", "1"});
        d.settle(4);
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && !doc->editor->undo.empty();
            },
            60s));
        // Exactly one entry: moving two paragraphs must be a single undo step.
        EXPECT_EQ(history(d), std::vector<std::string>{"Move objects"});
        d.settle(20);
        EXPECT_EQ(selected(d), 2u) << "the moved paragraphs are found again";

        // Escape clears the selection.
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return ou::selected_count(app.docs[*app.active]) == 0; }, 30s));
        // Clearing the selection must neither undo the move nor add an entry.
        EXPECT_EQ(history(d), std::vector<std::string>{"Move objects"});

        // A band drawn from the margin above the left column's first paragraph, down and right
        // over the column's first paragraphs.
        boxes = paragraphs(d);
        ASSERT_FALSE(boxes.empty());
        // The smallest x + y picks the corner nearest the top left: (10, 50) with 60 beats (40,
        // 30) with 70.
        const auto first = std::min_element(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
            return a.min.x + a.min.y < b.min.x + b.min.y;
        });
        // Eight pixels outside the corner, so that the press misses this paragraph and starts a
        // band instead of a drag.
        const qt::Vec2 start{first->min.x - 8, first->min.y - 8};
        move(d, start);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 6; ++i) move(d, {start.x + 20.0f * static_cast<float>(i), start.y + 15.0f * static_cast<float>(i)});
        // Taken before mouseup, while the band is still being drawn.
        both_themes(d, shots + "/band");
        d.xdotool({"mouseup", "1"});
        d.settle(6);
        EXPECT_GT(selected(d), 0u);
        d.settle(4);
        d.screenshot(shots + "/band-selected.png");
    });
    // A failed ASSERT inside the lambda returns only from the lambda, so these checks still run
    // after it.
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace object_selection_window_test
