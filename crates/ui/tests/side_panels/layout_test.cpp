// The saved side-panel layout (its version-1 form and the older form it migrates), and the
// commands that read and change the layout without the mouse.

#include "panels_fixture.hpp"

#include "quorvant_ui/panels/side_panels_layout.hpp"

#include "quorvant_core/json.hpp"

#include <cmath>
#include <limits>
#include <random>

namespace panels_test {

namespace layout_test {

namespace {

using Json = nlohmann::json;

// A pane alone in a tab leaf, and a split of two nodes.
Json tabs(std::initializer_list<const char*> ids) {
    // Starting from an explicit array keeps an empty list as [], where a default Json would stay
    // null.
    Json panels = Json::array();
    for (const char* id : ids) panels.push_back(id);
    // nlohmann reads a braced list of string-first pairs as an object, so the doubled braces give
    // {"Tabs": {"panels": [...]}} and not nested arrays.
    return Json{{"Tabs", {{"panels", panels}}}};
}
// `size` is an object with one member that names the child it measures, such as {"FixedSecond":
// 300}. It runs along `axis`: a width in a Horizontal split, a height in a Vertical one.
Json split(const char* axis, Json first, Json second, Json size) {
    return Json{{"Split", {{"axis", axis}, {"first", first}, {"second", second}, {"size", size}}}};
}
// Puts a root node where the older preferences keep it, under layout.root, with no floating panes.
// An entry of `hidden` is a pair of the pane's name and an object with its last placement and
// size.
Json docking_with(Json root, Json hidden = Json::array()) {
    return Json{{"layout", {{"root", root}, {"floating", Json::array()}}}, {"hidden", hidden}};
}

// Gives whole preference objects to sp::restore and compares the complete result. A side_panels
// member decides alone once it is present: with version 2, or with a string in its place, the
// result is the defaults even though a readable docking member stands beside it. The docking
// member counts when side_panels is absent.
TEST(SavedLayout, RestoreReadsVersionOneAndMigratesTheOlderFormOnce) {
    using sp::ToolsSide;
    // The usual older layout: tools | (canvas | inspector).
    const Json usual = split("Horizontal", tabs({"tools"}),
                             split("Horizontal", tabs({"canvas"}), tabs({"inspector"}),
                                   {{"FixedSecond", 300}}),
                             {{"FixedFirst", 250}});
    // The tools leaf sits under 33 splits here, and the row that uses it adds one more above, so a
    // search that stops at 32 splits doesn't reach it. The canvas stays directly under the root,
    // because a root without a canvas would discard the layout for another reason.
    Json deep = tabs({"tools"});
    // Each turn makes the tree so far the first child of a new split, which pushes the tools leaf
    // one level down. The pane "x" is just filler for the second child.
    for (int i = 0; i < 33; ++i) deep = split("Horizontal", deep, tabs({"x"}), {{"FixedFirst", 300}});
    struct Row {
        const char* name;
        // The whole preferences value, not just the layout member, since restore has to choose
        // between side_panels and docking. One row passes a plain number here, which must give the
        // defaults.
        Json prefs;
        sp::RestoredPanels want;
    };
    // The arguments are the tools width, the side width, the side of the tools, the open flag and
    // whether the inspector is hidden. An `open` of nullopt means that nothing usable was saved,
    // which differs from a saved false. Older layouts that are accepted give a definite true or
    // false.
    const auto restored = [](float tw, float sw, ToolsSide side, std::optional<bool> open,
                             bool hidden) { return sp::RestoredPanels{tw, sw, side, open, hidden}; };
    // The default widths are 272 for the tools and 330 for the side panel. Saved numbers are
    // clamped, so 1000 becomes 520 for the tools and 100 becomes 260 for the side. In the older
    // rows a width is taken from a split beside the canvas: FixedFirst 250 and FixedSecond 300
    // give 250 and 300. The 400 of the vertical split is a height, so the tools keep 272. A hidden
    // pane's 200 is raised to 240. Without an inspector in the older layout the last value is
    // true.
    const Row rows[] = {
        {"widths clamped, the open flag absent",
         Json::parse(R"({"side_panels": {"version": 1, "tools_width": 1000, "side_width": 100}})"),
         restored(520, 260, ToolsSide::Left, std::nullopt, false)},
        {"a string and a null width give the defaults",
         Json::parse(R"({"side_panels": {"version": 1, "tools_width": "300", "side_width": null,
                         "tools_open": false}})"),
         restored(272, 330, ToolsSide::Left, false, false)},
        {"fractions and negative numbers are numbers",
         Json::parse(R"({"side_panels": {"version": 1, "tools_width": 300.5, "side_width": -4}})"),
         restored(300.5f, 260, ToolsSide::Left, std::nullopt, false)},
        {"another version discards everything, the older form too",
         Json{{"side_panels", {{"version", 2}, {"tools_width", 300}}}, {"docking", docking_with(usual)}},
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"version 1.0 is no version 1",
         Json::parse(R"({"side_panels": {"version": 1.0, "tools_width": 300}})"),
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"a side_panels member that is no object",
         Json{{"side_panels", "left"}, {"docking", docking_with(usual)}},
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"Right with a capital R is left",
         Json::parse(R"({"side_panels": {"version": 1, "tools_side": "Right"}})"),
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"{\"right\": null} is right",
         Json::parse(R"({"side_panels": {"version": 1, "tools_side": {"right": null}}})"),
         restored(272, 330, ToolsSide::Right, std::nullopt, false)},
        {"{\"right\": 1} is left",
         Json::parse(R"({"side_panels": {"version": 1, "tools_side": {"right": 1}}})"),
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"older: tools | (canvas | inspector)", Json{{"docking", docking_with(usual)}},
         restored(250, 300, ToolsSide::Left, true, false)},
        {"older: tools sharing the canvas leaf",
         Json{{"docking", docking_with(split("Horizontal", tabs({"canvas", "tools"}),
                                             tabs({"inspector"}), {{"FixedSecond", 280}}))}},
         restored(272, 280, ToolsSide::Left, true, false)},
        {"older: tools alone in the second child of a vertical split",
         Json{{"docking", docking_with(split("Vertical", tabs({"canvas"}), tabs({"tools"}),
                                             {{"FixedSecond", 400}}))}},
         restored(272, 330, ToolsSide::Left, true, true)},
        {"older: tools on the right in a stack leaf",
         Json{{"docking", docking_with(split("Horizontal", tabs({"canvas", "inspector"}),
                                             Json{{"Stack", {{"entries", {{{"panel", "tools"}}, 7}}}}},
                                             {{"FixedSecond", 310}}))}},
         restored(310, 330, ToolsSide::Right, true, false)},
        {"older: tools hidden on the right, clamped",
         Json{{"docking",
               docking_with(tabs({"canvas", "inspector"}),
                            Json::parse(R"([["tools", {"placement": {"Split": "Right"},
                                                       "size": {"FixedSecond": 200}}]])"))}},
         restored(240, 330, ToolsSide::Right, false, false)},
        {"older: docking_left_open reopens the hidden tools",
         Json{{"docking",
               docking_with(tabs({"canvas", "inspector"}),
                            Json::parse(R"([["tools", {"placement": {"Split": "Right"},
                                                       "size": {"FixedSecond": 200}}]])"))},
              {"docking_left_open", true}},
         restored(240, 330, ToolsSide::Right, true, false)},
        {"older: a floating inspector is open",
         Json{{"docking", {{"layout", {{"root", tabs({"canvas"})},
                                       {"floating", {{{"panels", {1, "inspector"}}}}}}}}}},
         restored(272, 330, ToolsSide::Left, false, false)},
        {"older: no canvas in the root discards everything",
         Json{{"docking", docking_with(split("Horizontal", tabs({"tools"}), tabs({"inspector"}),
                                             {{"FixedFirst", 250}}))},
              {"docking_left_open", false}},
         restored(272, 330, ToolsSide::Left, std::nullopt, false)},
        {"older: a pane below 32 splits is not found",
         Json{{"docking", docking_with(split("Horizontal", tabs({"canvas"}), deep, Json::object()))}},
         restored(272, 330, ToolsSide::Left, false, true)},
        {"no object at all", Json(3), restored(272, 330, ToolsSide::Left, std::nullopt, false)},
    };
    // The rows are independent, since restore takes a value and returns a new one, so they may be
    // reordered or added to freely.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sp::restore(row.prefs), row.want);
    }
}

// Checks the writer against a fixed text first, then sends 200 layouts through writing, text and
// reading to see that the two sides agree.
TEST(SavedLayout, WrittenFormReadsBackWithInfiniteAndNanAsDefaults) {
    // The open flag is an argument because the layout object doesn't hold it; the application
    // keeps it separately.
    const Json written = sp::SidePanels{300, 400, sp::ToolsSide::Right}.to_json(false);
    // The exact text can be compared because nlohmann's default object sorts its keys. The widths
    // are written as floats, but the version must stay an integer, since restore refuses 1.0.
    EXPECT_EQ(written.dump(), R"({"side_width":400.0,"tools_open":false,"tools_side":"right",)"
                              R"("tools_width":300.0,"version":1})");
    // A fixed seed makes a failing width come back on the next run.
    std::mt19937 rng(7);
    // The range reaches below both lower limits, 240 and 260, and above the common upper limit of
    // 520, so clamping is exercised at both ends.
    std::uniform_real_distribution<float> widths(0, 900);
    // JSON has no form for these values, and nlohmann writes them as null. Restore must then treat
    // the null as a missing width and use the default.
    const float odd[] = {std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 200; ++i) {
        sp::SidePanels layout{widths(rng), widths(rng), i % 2 ? sp::ToolsSide::Right : sp::ToolsSide::Left};
        // The index walks through the three odd values: i = 0 takes plus infinity, 7 minus
        // infinity and 14 NaN.
        if (i % 7 == 0) layout.tools_width = odd[i % 3];
        // Another stride and an offset of one mix the cases. At i = 0 both widths are odd but
        // differ: the tools get plus infinity and the side minus infinity.
        if (i % 11 == 0) layout.side_width = odd[(i + 1) % 3];
        const bool open = i % 3 == 0;
        // Through the text, as it sits in the settings file.
        const auto back = sp::restore(Json::parse(Json{{"side_panels", layout.to_json(open)}}.dump()));
        // The finite test must come before the clamp. Plus infinity would otherwise be expected as
        // 520, while its null in the text reads back as the default.
        auto want = [](float w, float low, float fallback) {
            return std::isfinite(w) ? std::min(std::max(w, low), 520.f) : fallback;
        };
        // Exact equality holds for floats here, because the printed digits are enough to read the
        // same value back.
        EXPECT_EQ(back.tools_width, want(layout.tools_width, 240, 272));
        EXPECT_EQ(back.side_width, want(layout.side_width, 260, 330));
        EXPECT_EQ(back.tools_side, layout.tools_side);
        EXPECT_EQ(back.tools_open, open);
        // The written form has no member for this flag, so it must come back false whatever the
        // layout was.
        EXPECT_FALSE(back.inspector_hidden);
    }
}

// The same migration through the application: older preferences go in as text, the fields are
// checked, and what the application then saves must already be in the version-1 form.
TEST(SavedLayout, ThePreferencesKeepTheLayoutAndMigrateTheOlderForm) {
    Panels p;
    QuorvantApp& app = *p.app;
    // The tools are hidden at the left with a width of 300, and the inspector appears nowhere in
    // the layout. The saved choice of "Layers" is there to show that a missing inspector overrides
    // it.
    app.restore(Json{{"docking", docking_with(tabs({"canvas"}),
                                              Json::parse(R"([["tools", {"placement": {"Split": "Left"},
                                                                         "size": {"FixedFirst": 300}}]])"))},
                     {"docking_right", "Layers"}}
                    .dump());
    EXPECT_EQ(app.side_panels.tools_width, 300);
    // There is no docking_left_open in these preferences, so the tools' place in the hidden list
    // decides.
    EXPECT_FALSE(app.left_panel_open);
    EXPECT_FALSE(app.right_choice) << "an older layout without the inspector starts it closed";
    // Saving directly after restoring shows that the migrated values themselves are kept: 300 from
    // the hidden entry and the default 330 for the side.
    const Json saved = Json::parse(app.persist());
    EXPECT_EQ(saved["side_panels"],
              Json::parse(R"({"side_width":330.0,"tools_open":false,"tools_side":"left",)"
                          R"("tools_width":300.0,"version":1})"));
}

// Sends the rows to one application in order, so each starts from the state the previous one left.
// Moving or inserting a row changes what the later ones must expect.
TEST(SidePanelCommands, RequestsChangeAllOrNothing) {
    Panels p;
    p.open("a.pdf");
    QuorvantApp& app = *p.app;
    struct Row {
        const char* name;
        const char* params;  // null: a reset
        // When set, the request must fail with exactly this message, and `after` then repeats the
        // state of the row before.
        std::optional<std::string> error;
        // The state after, as the answer gives it (checked also when the request failed).
        const char* after;
    };
    // The side width set to 260 by the second row stays through the later rows until the reset
    // brings back 330. The row with 1e9 shows one request changing two things: the width becomes
    // 520 and the pane closes. The next ones pair a bad value with a good one, or with a bad panel
    // name, to show that checking is finished before anything is changed.
    const Row rows[] = {
        {"the side panel opens on Comments", R"({"panel": "side", "open": true})", std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":330.0,"tools_open":true,"tools_side":"left","tools_width":272.0})"},
        {"widths clamp", R"({"panel": "side", "width": 100})", std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":true,"tools_side":"left","tools_width":272.0})"},
        {"tools width clamps low", R"({"panel": "tools", "width": 100})", std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":true,"tools_side":"left","tools_width":240.0})"},
        {"tools width clamps high, closing it", R"({"panel": "tools", "width": 1e9, "open": false})",
         std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"a string width", R"({"panel": "tools", "width": "300"})", "width must be a finite number",
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"a string open and a good width change nothing", R"({"panel": "tools", "open": "yes", "width": 300})",
         "open must be a boolean",
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"the panel name is checked first", R"({"panel": "Tools", "width": "x"})",
         "panel must be \"tools\" or \"side\"",
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"no panel", R"([1])", "panel must be \"tools\" or \"side\"",
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"nothing asked changes nothing", R"({"panel": "tools", "open": null, "width": null})", std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"the side panel closes", R"({"panel": "side", "open": false})", std::nullopt,
         R"({"side_open":false,"side_panel":null,"side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"closing it again changes nothing", R"({"panel": "side", "open": false})", std::nullopt,
         R"({"side_open":false,"side_panel":null,"side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"reopening it", R"({"panel": "side", "open": true})", std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":260.0,"tools_open":false,"tools_side":"left","tools_width":520.0})"},
        {"a reset leaves the side panel open", nullptr, std::nullopt,
         R"({"side_open":true,"side_panel":"Comments","side_width":330.0,"tools_open":true,"tools_side":"left","tools_width":272.0})"},
    };
    // Starts with the side panel closed, so that the first row really has to open it.
    app.right_panel.reset();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A reset also brings the Tools pane back to the left.
        if (!row.params) app.side_panels.tools_side = sp::ToolsSide::Right;
        // The third argument asks for a reset, and the parameters are then a JSON null.
        auto got = sp::command(app.side_panels, app.workbench(), row.params == nullptr,
                               row.params ? Json::parse(row.params) : Json(nullptr));
        // The two branches use ASSERT because reading the error of a success, or the value of a
        // failure, isn't allowed.
        if (row.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *row.error);
        } else {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ((*got)["side_panels"].dump(), row.after);
        }
        // Reads the state anew from the three places that hold it, so that a failed request which
        // had changed something would show, and so would an answer that differs from the real
        // state.
        EXPECT_EQ(sp::state(app.side_panels, app.right_panel, app.left_panel_open).dump(), row.after);
    }
}

}  // namespace

}  // namespace layout_test

}  // namespace panels_test
