// The Prepare-a-form tool in the real program's window under Xvfb, driven with xdotool on a
// copy of pdfjs/form_two_pages.pdf: "Text field" chosen in the Tools pane, a box dragged on
// page 1, clicked, its bottom-right handle dragged and Shift+Right pressed; the secondary
// click's "Duplicate…" opens the Duplicate Field dialog, Escape closes it; Escape during a
// marquee gives the selection back; the screenshots show
// the box with its badge and handles, and the saved file has the widget where the test worked
// it out.

#include "quorvant_engine/document.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace prepare_form_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), str(p.x), str(p.y)});
    d.settle(2);
}

void drag(Driver& d, qt::Vec2 from, qt::Vec2 to) {
    move(d, from);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 6; ++i) {
        const float t = static_cast<float>(i) / 6.0f;
        move(d, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

std::vector<std::string> names(quorvant_ui::app::QuorvantApp& app) {
    std::vector<std::string> out;
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (doc && doc->fields)
        for (const auto& f : *doc->fields) out.push_back(f.name);
    return out;
}

std::optional<std::array<double, 4>> rect_of(quorvant_ui::app::QuorvantApp& app, const std::string& name) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc || !doc->fields) return std::nullopt;
    for (const auto& f : *doc->fields)
        if (f.name == name && !f.widgets.empty()) return f.widgets[0].rect;
    return std::nullopt;
}

// A page-1 point (user space) in window points.
std::optional<qt::Vec2> at(Driver& d, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, 0, x, 792 - y); });
    return p;
}

// A copy of the two-page form the program may save to.
std::string form_copy(quorvant_test::WindowHome& home) {
    const std::string file = home.dir.file("form.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// The opened form fitted to its page with the Tools pane's form section shown; `before` gets
// its field names.
void show_form_tools(Driver& d, std::vector<std::string>& before) {
    ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
    ASSERT_TRUE(d.on_main([](auto& app) {
        app.docs[*app.active].fit = quorvant_ui::canvas::Fit::Page;
        app.left_panel = quorvant_ui::state::LeftPanel::of_tool("form");
        app.left_panel_open = true;
    }));
    ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
    ASSERT_TRUE(d.on_main([&](auto& app) { before = names(app); }));
}

}  // namespace

TEST(PrepareFormWindow, ABoxDraggedResizedAndNudgedIsSavedWhereTheTestWorkedItOut) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = form_copy(home);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "prepare-form");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        std::vector<std::string> before;
        show_form_tools(d, before);
        if (::testing::Test::HasFatalFailure()) return;

        // "Text field" in the Tools pane's form section.
        auto tool = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Text field"; }, 60s);
        ASSERT_TRUE(tool) << d.labels_seen();
        d.settle(4);
        d.screenshot(shots + "/tools.png");
        move(d, tool->bounds.center());
        d.xdotool({"click", "1"});
        d.settle(4);
        d.screenshot(shots + "/tool-chosen.png");
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::Field && app.tool.payload == 0;
        }, 30s));

        // A box from (100, 200) to (250, 170) in user space, away from the page's fields.
        const auto a = at(d, 100, 200), b = at(d, 250, 170);
        ASSERT_TRUE(a && b);
        drag(d, *a, *b);
        std::string added;
        ASSERT_TRUE(d.wait_main([&](auto& app) {
            const auto now = names(app);
            if (now.size() != before.size() + 1) return false;
            added = now.back();
            return true;
        }, 60s)) << d.labels_seen();
        std::optional<std::array<double, 4>> placed;
        ASSERT_TRUE(d.on_main([&](auto& app) { placed = rect_of(app, added); }));
        ASSERT_TRUE(placed);
        // Whole window points apart from the asked corners.
        EXPECT_NEAR((*placed)[0], 100, 2);
        EXPECT_NEAR((*placed)[1], 170, 2);
        EXPECT_NEAR((*placed)[2], 250, 2);
        EXPECT_NEAR((*placed)[3], 200, 2);

        // A click on it makes it current; its bottom-right handle drags 30 × 15 window points.
        const auto mid = at(d, ((*placed)[0] + (*placed)[2]) / 2, ((*placed)[1] + (*placed)[3]) / 2);
        const auto corner = at(d, (*placed)[2], (*placed)[1]);
        const auto origin = at(d, 0, 792), unit = at(d, 100, 692);
        ASSERT_TRUE(mid && corner && origin && unit);
        move(d, *mid);
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([&](auto& app) {
            const auto& c = app.docs[*app.active].prepare.current;
            return c && c->first == added;
        }, 30s));
        const double per_point = static_cast<double>(unit->x - origin->x) / 100.0;  // window points per page point
        drag(d, *corner, {corner->x + 30, corner->y + 15});
        ASSERT_TRUE(d.wait_main([&](auto& app) { return rect_of(app, added) != placed; }, 60s));
        std::optional<std::array<double, 4>> resized;
        ASSERT_TRUE(d.on_main([&](auto& app) { resized = rect_of(app, added); }));
        EXPECT_NEAR((*resized)[0], (*placed)[0], 1e-6);
        EXPECT_NEAR((*resized)[3], (*placed)[3], 1e-6);
        EXPECT_NEAR((*resized)[2], (*placed)[2] + 30 / per_point, 1.5);
        EXPECT_NEAR((*resized)[1], (*placed)[1] - 15 / per_point, 1.5);

        // Shift+Right: 10 points right.
        d.xdotool({"key", "--window", d.window(), "shift+Right"});
        ASSERT_TRUE(d.wait_main([&](auto& app) { return rect_of(app, added) != resized; }, 60s));
        std::optional<std::array<double, 4>> nudged;
        ASSERT_TRUE(d.on_main([&](auto& app) { nudged = rect_of(app, added); }));
        EXPECT_NEAR((*nudged)[0], (*resized)[0] + 10, 1e-6);
        EXPECT_NEAR((*nudged)[2], (*resized)[2] + 10, 1e-6);
        d.settle(8);
        d.screenshot(shots + "/prepared.png");

        // The secondary click's "Duplicate…" opens the Duplicate Field dialog; Escape closes it.
        const auto inside = at(d, ((*nudged)[0] + (*nudged)[2]) / 2, ((*nudged)[1] + (*nudged)[3]) / 2);
        ASSERT_TRUE(inside);
        move(d, *inside);
        d.xdotool({"click", "3"});
        auto dup = d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Duplicate…"; }, 30s);
        ASSERT_TRUE(dup) << d.labels_seen();
        d.settle(2);
        d.screenshot(shots + "/menu.png");
        move(d, dup->bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Duplicate Field"; }, 30s))
            << d.labels_seen();
        d.settle(4);
        d.screenshot(shots + "/duplicate.png");
        d.xdotool({"key", "--window", d.window(), "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 30s));

        // A marquee being dragged shows its rectangle; Escape gives back the selection.
        const auto m0 = at(d, 300, 420), m1 = at(d, 560, 260);
        ASSERT_TRUE(m0 && m1);
        move(d, *m0);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        for (int i = 1; i <= 4; ++i) {
            const float t = static_cast<float>(i) / 4.0f;
            move(d, {m0->x + (m1->x - m0->x) * t, m0->y + (m1->y - m0->y) * t});
        }
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.docs[*app.active].prepare.current; }, 30s))
            << "a plain marquee starts from nothing";
        d.settle(4);
        d.screenshot(shots + "/marquee.png");
        d.xdotool({"key", "--window", d.window(), "Escape"});
        EXPECT_TRUE(d.wait_main([&](auto& app) {
            const auto& c = app.docs[*app.active].prepare.current;
            return c && c->first == added;
        }, 30s)) << "Escape did not give the selection back";
        d.xdotool({"mouseup", "1"});
        d.settle(4);
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto& c = app.docs[*app.active].prepare.current;
            EXPECT_TRUE(c && c->first == added) << "the rest of the press was not ignored";
        }));

        // Saved, the widget lies where the test worked it out.
        d.xdotool({"key", "--window", d.window(), "ctrl+s"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && !app.has_unsaved_work(*app.active); }, 60s));
        EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", file});
        ASSERT_EQ(json.exit_code, 0);
        const auto doc = nlohmann::json::parse(json.out);
        std::string object;
        for (const auto& f : doc["acroform"]["fields"]) {
            if (f["fullname"] != added) continue;
            EXPECT_EQ(f["pageposfrom1"], 1);
            object = f["annotation"]["object"].get<std::string>();
        }
        ASSERT_FALSE(object.empty()) << added << " is not in the saved form";
        // The widget's /Rect as the file holds it.
        const auto shown = quorvant_testkit::run_tool(
            {"qpdf", "--show-object=" + object.substr(0, object.find(' ')), file});
        ASSERT_EQ(shown.exit_code, 0);
        const auto at_rect = shown.out.find("/Rect [");
        ASSERT_NE(at_rect, std::string::npos) << shown.out;
        std::array<double, 4> saved{};
        ASSERT_EQ(std::sscanf(shown.out.c_str() + at_rect + 7, "%lf %lf %lf %lf", &saved[0], &saved[1],
                              &saved[2], &saved[3]),
                  4)
            << shown.out;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(saved[static_cast<std::size_t>(i)], (*nudged)[static_cast<std::size_t>(i)], 0.01) << i;
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

// "Text field table": an area dragged on page 1 opens the Text Field Table window and the
// page previews its cells; a second column from the window's "+", its divider dragged with the
// pointer moves the preview's boundary, and "Add fields" adds the eight fields in one step,
// saved where the preview drew them. Screenshots at 100 % and 200 %.
TEST(PrepareFormWindow, ATableOfTextFieldsIsPreviewedSharedByItsDividerAndAdded) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = form_copy(home);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "field-table");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        std::vector<std::string> before;
        show_form_tools(d, before);
        if (::testing::Test::HasFatalFailure()) return;

        auto tool = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Text field table"; }, 60s);
        ASSERT_TRUE(tool) << d.labels_seen();
        move(d, tool->bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::Field && app.tool.payload == 1;
        }, 30s));

        // An area from (80, 460) to (380, 340) in user space, below the page's own fields.
        const auto a = at(d, 80, 460), b = at(d, 380, 340);
        ASSERT_TRUE(a && b);
        drag(d, *a, *b);
        ASSERT_TRUE(d.wait_label(qt::Role::Window, [](const std::string& l) { return l == "Text Field Table"; }, 30s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "4 fields"; }, 30s));
        d.settle(4);
        d.screenshot(shots + "/window.png");

        // The second "+" is the column count's.
        std::vector<qt::AccessNode> plus;
        for (const auto& n : d.tree())
            if (n.role == qt::Role::Button && n.label == "+") plus.push_back(n);
        ASSERT_GE(plus.size(), 2u) << d.labels_seen();
        move(d, plus[1].bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "8 fields"; }, 30s))
            << d.labels_seen();
        auto divider = d.wait_label(qt::Role::Splitter, [](const std::string& l) { return l == "Column 1"; }, 30s);
        ASSERT_TRUE(divider) << d.labels_seen();
        ASSERT_TRUE(divider->value);
        EXPECT_EQ(*divider->value, 50);
        d.settle(4);
        d.screenshot(shots + "/two-columns.png");

        // The divider dragged 60 window points right: the first column's share grows.
        const qt::Vec2 c = divider->bounds.center();
        drag(d, c, {c.x + 60, c.y});
        auto moved = d.wait_node([](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            for (const auto& n : nodes)
                if (n.role == qt::Role::Splitter && n.label == "Column 1" && n.value && *n.value > 55) return &n;
            return nullptr;
        }, 30s);
        ASSERT_TRUE(moved) << d.labels_seen();
        d.settle(4);
        d.screenshot(shots + "/divider-dragged.png");
        // The same in the dark theme.
        ASSERT_TRUE(d.on_main([](auto& app) { app.execute("view.theme.dark"); }));
        d.settle(8);
        d.screenshot(shots + "/dark.png");
        ASSERT_TRUE(d.on_main([](auto& app) { app.execute("view.theme.light"); }));
        d.settle(4);

        // At 200 %.
        ASSERT_TRUE(d.on_main([](auto& app) {
            auto& v = app.docs[*app.active];
            v.fit = quorvant_ui::canvas::Fit::None;
            v.zoom = 2.0f;
            // The table's rows (a third of the way down the page) at the top of the view.
            v.scroll_to = quorvant_ui::canvas::ScrollTo{0, 0.38f};
        }));
        d.settle(12);
        d.screenshot(shots + "/zoom-200.png");

        auto add = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Add fields"; }, 30s);
        ASSERT_TRUE(add) << d.labels_seen();
        move(d, add->bounds.center());
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([&](auto& app) { return names(app).size() == before.size() + 8; }, 60s))
            << d.labels_seen();
        std::optional<std::array<double, 4>> first, second;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            first = rect_of(app, "Table1_1");
            second = rect_of(app, "Table1_c2_1");
        }));
        ASSERT_TRUE(first && second);
        // Inside the dragged area (whole window points apart), the first column the wider.
        EXPECT_NEAR((*first)[0], 80, 2);
        EXPECT_NEAR((*second)[2], 380, 2);
        EXPECT_GT((*first)[2] - (*first)[0], (*second)[2] - (*second)[0]);
        d.settle(4);
        d.screenshot(shots + "/added.png");

        d.xdotool({"key", "--window", d.window(), "ctrl+s"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && !app.has_unsaved_work(*app.active); }, 60s));
        EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", file});
        for (const char* name : {"Table1_1", "Table1_4", "Table1_c2_1", "Table1_c2_4"})
            EXPECT_NE(json.out.find(std::string("\"fullname\": \"") + name + "\""), std::string::npos) << name;
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.error, "");
}

}  // namespace prepare_form_window_test
