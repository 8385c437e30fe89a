// The comment tools in the real program's window under Xvfb. "--quick ink" on the command line
// makes the ink tool active. A right click on the highlight of quadpoints.pdf opens its menu;
// the Colour sub-menu shows the two rows of swatches and "Other colour…" beside the menu
// (screenshot); "Blue" changes the highlight's /C as qpdf reads it after saving. The menu opens
// again on the same highlight after each choice: Set status → "Rejected" posts a review reply
// that reaches the file, a custom colour from the picker joins the recent row (screenshot), and
// Undo takes the three changes back in turn.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>

namespace comment_menu_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using nlohmann::json;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The file's annotations as qpdf reads them, by object key ("obj:19 0 R").
json annotations(const std::string& file) {
    const auto q = run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    json out = json::object();
    if (q.exit_code != 0) return out;
    const json doc = json::parse(q.out);
    for (const auto& [key, v] : doc["qpdf"][1].items()) {
        const json& value = v.contains("value") ? v["value"] : json();
        if (value.is_object() && value.value("/Type", "") == "/Annot") out[key] = value;
    }
    return out;
}

// The highlight's colour in the active tab's inspection and the steps Undo can take back.
struct Seen {
    std::optional<std::array<float, 3>> colour;
    std::size_t undo = 0;     // steps Undo can take back
    std::size_t rejected = 0;  // replies to the highlight whose state is "Rejected"
};

Seen seen_in_app(quorvant_ui::app::QuorvantApp& app) {
    Seen s;
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    if (!doc) return s;
    for (const auto& a : doc->info.annotations) {
        if (a.subtype == "Highlight" && !a.in_reply_to && a.color)
            s.colour = std::array<float, 3>{(*a.color)[0], (*a.color)[1], (*a.color)[2]};
        if (a.in_reply_to && a.state == "Rejected") ++s.rejected;
    }
    if (doc->editor) s.undo = doc->editor->undo.size();
    return s;
}

bool near(const std::optional<std::array<float, 3>>& c, std::array<float, 3> want) {
    if (!c) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs((*c)[i] - want[i]) > 0.005f) return false;
    return true;
}

}  // namespace

TEST(CommentMenuWindow, ColourOfAHighlightReachesTheFileAndUndoTakesItBack) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("marked.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/quadpoints.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const json before = annotations(file);
    ASSERT_TRUE(before.contains("obj:19 0 R"));
    ASSERT_EQ(before["obj:19 0 R"]["/Subtype"], "/Highlight");

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"quick", "ink"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "comment_menu");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        // The command line's "--quick ink": the ink tool is active and holds the drawing slot.
        using quorvant_ui::state::ActiveTool;
        using quorvant_ui::tools::comments::CommentTool;
        EXPECT_TRUE(d.wait_main([](auto& app) {
            return app.tool == ActiveTool{ActiveTool::Kind::Comment, CommentTool::Ink} &&
                   app.comment_prefs.last_tools[2] == CommentTool::Ink;
        }, 30s));
        d.on_main([](auto& app) { app.tool = ActiveTool{}; });
        const auto click_at = [&](qt::Vec2 p, const char* button) {
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
                       std::to_string(static_cast<int>(p.y))});
            d.settle(2);
            d.xdotool({"click", button});
            d.settle(2);
        };
        const auto click_node = [&](qt::Role role, const std::string& label) {
            auto n = d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
            if (!n) return false;
            click_at(n->bounds.center(), "1");
            return true;
        };
        // A right click on the first quadrilateral of the highlight (from the page's top-left
        // corner; the page is 841.89 points tall), the pointer coming from elsewhere.
        const auto open_menu = [&] {
            std::optional<qt::Vec2> at;
            d.on_main([&](auto& app) { at = quorvant_test::page_to_window(app, 0, 420, 841.89 - 660); });
            if (!at) return false;
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(at->x) - 60),
                       std::to_string(static_cast<int>(at->y) + 200)});
            d.settle(2);
            click_at(*at, "3");
            return d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Set status"; }, 30s)
                .has_value();
        };
        const auto wait_seen = [&](auto pred) {
            return d.wait_main([&](auto& app) { return pred(seen_in_app(app)); }, 60s);
        };

        const auto wait_button = [&](const std::string& label) {
            return d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 10s);
        };

        ASSERT_TRUE(open_menu()) << "seen: " << d.labels_seen();
        ASSERT_TRUE(click_node(qt::Role::MenuItem, "Colour")) << "seen: " << d.labels_seen();
        for (const char* name : {"Yellow", "Orange", "Red", "Pink", "Purple", "Blue", "Other colour\u2026"})
            EXPECT_TRUE(d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == name; }, 5s))
                << name;
        d.settle(4);
        d.screenshot(shots + "/colour-submenu.png");
        ASSERT_TRUE(click_node(qt::Role::Button, "Blue"));
        ASSERT_TRUE(wait_seen([](const Seen& s) { return s.undo == 1 && near(s.colour, {0, 0.47f, 0.84f}); }));
        EXPECT_FALSE(d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Colour"; }, 1s))
            << "the menu stays open after the choice";

        // The same highlight's menu opens again after a choice in it.
        ASSERT_TRUE(open_menu()) << "no menu after a choice; seen: " << d.labels_seen();
        ASSERT_TRUE(click_node(qt::Role::MenuItem, "Set status"));
        ASSERT_TRUE(click_node(qt::Role::MenuItem, "Rejected")) << "seen: " << d.labels_seen();
        ASSERT_TRUE(wait_seen([](const Seen& s) { return s.undo == 2 && s.rejected == 1; }));

        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved marked.pdf"; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s));

        // A custom colour: the picker opens on the highlight's blue; a click far along the hue
        // strip turns it to a magenta that no swatch matches, and "Apply" gives it.
        ASSERT_TRUE(open_menu()) << "seen: " << d.labels_seen();
        ASSERT_TRUE(click_node(qt::Role::MenuItem, "Colour"));
        ASSERT_TRUE(click_node(qt::Role::Button, "Other colour\u2026"));
        ASSERT_TRUE(click_node(qt::Role::Button, "Custom colour")) << "seen: " << d.labels_seen();
        auto hue = d.wait_label(qt::Role::Slider, [](const std::string& l) { return l == "Hue"; }, 10s);
        ASSERT_TRUE(hue) << "seen: " << d.labels_seen();
        click_at({hue->bounds.min.x + hue->bounds.width() * 0.9f, hue->bounds.center().y}, "1");
        ASSERT_TRUE(click_node(qt::Role::Button, "Apply"));
        std::optional<std::array<float, 3>> custom;
        ASSERT_TRUE(wait_seen([&](const Seen& s) {
            if (s.undo != 3 || near(s.colour, {0, 0.47f, 0.84f})) return false;
            custom = s.colour;
            return true;
        })) << "the custom colour never reached the highlight";
        ASSERT_TRUE(custom);
        EXPECT_GT((*custom)[0], 0.5f) << "a magenta: red up, green down";
        EXPECT_LT((*custom)[1], 0.1f);

        // The recent row holds it the next time the sub-menu opens.
        ASSERT_TRUE(open_menu()) << "seen: " << d.labels_seen();
        ASSERT_TRUE(click_node(qt::Role::MenuItem, "Colour"));
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Recent colours"; }, 10s))
            << d.labels_seen();
        EXPECT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l.starts_with("#"); }, 5s))
            << "a swatch named by its hex form";
        d.settle(4);
        d.screenshot(shots + "/recent-colours.png");
        d.xdotool({"key", "Escape"});
        d.settle(2);
        d.xdotool({"key", "Escape"});
        EXPECT_TRUE(d.wait(
            [&] { return !wait_button("Other colour\u2026").has_value(); }, 20s))
            << "Escape closes the menus";

        // Undo takes the custom colour, the review reply and the blue back in turn.
        d.on_main([](auto& app) { app.undo(); });
        EXPECT_TRUE(wait_seen([](const Seen& s) { return s.undo == 2 && near(s.colour, {0, 0.47f, 0.84f}); }));
        d.on_main([](auto& app) { app.undo(); });
        EXPECT_TRUE(wait_seen([](const Seen& s) { return s.undo == 1 && s.rejected == 0; }));
        d.on_main([](auto& app) { app.undo(); });
        EXPECT_TRUE(wait_seen([](const Seen& s) { return s.undo == 0 && near(s.colour, {1, 1, 0}); }));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    const json after = annotations(file);
    ASSERT_TRUE(after.contains("obj:19 0 R")) << "the highlight kept its object number";
    const json c = after["obj:19 0 R"].value("/C", json());
    ASSERT_TRUE(c.is_array() && c.size() == 3) << c;
    const double want[] = {0, 0.47, 0.84};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(c[i].get<double>(), want[i], 1e-4) << c;

    // The review reply names the highlight and carries the state and its model, both text
    // strings (ISO 32000-1 §12.5.6.10), which qpdf's JSON writes with a "u:" prefix.
    int replies = 0;
    for (const auto& [key, a] : after.items()) {
        if (a.value("/IRT", "") != "19 0 R") continue;
        ++replies;
        EXPECT_EQ(a.value("/Subtype", ""), "/Text") << a;
        EXPECT_EQ(a.value("/State", ""), "u:Rejected") << a;
        EXPECT_EQ(a.value("/StateModel", ""), "u:Review") << a;
    }
    EXPECT_EQ(replies, 1) << after;
}

}  // namespace comment_menu_window_test
