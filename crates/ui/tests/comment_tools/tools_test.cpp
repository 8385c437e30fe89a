/*
 * Tests the comment tools' identities and the stored preferences. Tools are found by command id,
 * by index or from an existing annotation, and each belongs to one of three groups that remember
 * their last tool. Styles are a list searched by tool, with a common fallback for tools it lacks.
 * Settings are read from JSON on top of values already present, so a test first fills the
 * preferences, then merges and checks what changed and what survived. The environment is passed in
 * as a function, which keeps the results independent of the machine.
 */
#include "quorvant_ui/tools/comments/tools.hpp"

#include "quorvant_ui/tools/comments/menu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include "quorvant_core/json.hpp"

#include <map>
#include <set>

namespace tools_test {

namespace {

using quorvant_ui::tools::comments::CommentPrefs;
using quorvant_ui::tools::comments::CommentTool;
using quorvant_ui::tools::comments::ToolStyle;
namespace ct = quorvant_ui::tools::comments;
using Json = nlohmann::json;
using Rgb = std::array<double, 3>;

TEST(CommentTool, FromCommandIsExact) {
    // The order is the order of the tool values: the loop compares each id's position with the
    // value it yields. A tool put in the middle would shift the numbers after it.
    const std::array<std::string_view, 19> ids{
        "comment.note",     "comment.freetext", "comment.highlight", "comment.underline",
        "comment.strikeout", "comment.squiggly", "comment.ink",      "comment.line",
        "comment.arrow",    "comment.square",   "comment.circle",    "comment.polygon",
        "comment.polyline", "comment.cloud",    "comment.callout",   "comment.caret",
        "comment.replace",  "comment.attach",   "comment.eraser"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        auto t = CommentTool::from_command(ids[i]);
        ASSERT_TRUE(t);
        EXPECT_EQ(static_cast<std::size_t>(t->value), i);
        EXPECT_EQ(t->command_id(), ids[i]);
    }
    // Matching allows no other case, no blanks around the id, no bare prefix or name, and no
    // command of another family.
    for (std::string_view miss : {"Comment.Ink", "comment.INK", "comment.ink ", " comment.ink",
                                  "comment.", "comment", "ink", "", "comment.hide_all",
                                  "measure.distance"}) {
        SCOPED_TRACE(miss);
        EXPECT_FALSE(CommentTool::from_command(miss));
    }
    // The explicit length of 12 takes in the zero byte after the 11 characters. Without it the
    // view would end at that byte and the id would match.
    EXPECT_FALSE(CommentTool::from_command(std::string_view("comment.ink\0", 12)));
    // The indices run from 0 to 18, so 19 is the first one refused.
    EXPECT_FALSE(CommentTool::from_index(19));
    EXPECT_EQ(CommentTool::from_index(18), CommentTool::Eraser);
}

TEST(CommentTool, ToolForReadsSubtypeAndIntent) {
    using T = CommentTool;
    struct Row {
        const char* subtype;
        const char* intent;  // null: no /IT
        std::optional<CommentTool> tool;
    };
    // For a free text, an unknown intent such as the lower-case one falls back to the plain tool,
    // but the typewriter intent yields no tool at all. Note ignores its intent. Subtypes are
    // matched exactly too, so "highlight" finds nothing.
    const Row rows[] = {
        {"Text", nullptr, T::Note},
        {"Text", "Anything", T::Note},
        {"FreeText", nullptr, T::FreeText},
        {"FreeText", "FreeTextCallout", T::Callout},
        {"FreeText", "FreeTextTypeWriter", std::nullopt},
        {"FreeText", "freetextcallout", T::FreeText},  // intents match exactly
        {"Highlight", nullptr, T::Highlight},
        {"Underline", nullptr, T::Underline},
        {"StrikeOut", nullptr, T::Strikeout},
        {"StrikeOut", "StrikeOutTextEdit", T::Replace},
        {"Squiggly", nullptr, T::Squiggly},
        {"Ink", nullptr, T::Ink},
        {"Line", nullptr, T::Line},
        {"Line", "LineArrow", T::Line},  // an arrow is a line comment
        {"Square", nullptr, T::Square},
        {"Circle", nullptr, T::Circle},
        {"Polygon", nullptr, T::Polygon},
        {"Polygon", "PolygonCloud", T::Cloud},
        {"PolyLine", nullptr, T::Polyline},
        {"Caret", nullptr, T::Caret},
        {"FileAttachment", nullptr, T::Attach},
        {"Stamp", nullptr, std::nullopt},
        {"Widget", nullptr, std::nullopt},
        {"highlight", nullptr, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.subtype) + " " + (r.intent ? r.intent : "-"));
        quorvant_render::inspect::Annotation a;
        a.subtype = r.subtype;
        // A null leaves the field as it was built, so the rows can tell an annotation without an
        // intent from one that has some text there.
        if (r.intent) a.intent = r.intent;
        EXPECT_EQ(ct::tool_for(a), r.tool);
    }
}

TEST(CommentTool, GroupsAndLastTools) {
    using T = CommentTool;
    const std::map<std::size_t, std::set<int>> groups{
        {0, {T::Note, T::FreeText, T::Callout, T::Attach}},
        {1, {T::Highlight, T::Underline, T::Strikeout, T::Squiggly, T::Caret, T::Replace}},
        {2, {T::Ink, T::Line, T::Arrow, T::Square, T::Circle, T::Polygon, T::Polyline, T::Cloud,
             T::Eraser}}};
    std::size_t seen = 0;
    for (const auto& [g, tools] : groups) {
        for (int t : tools) {
            SCOPED_TRACE(t);
            EXPECT_EQ(CommentTool(static_cast<T::Value>(t)).group(), g);
            ++seen;
        }
    }
    // The groups hold 4, 6 and 9 tools, 19 together. A tool added to the type but not to this
    // table makes the count fail.
    EXPECT_EQ(seen, CommentTool::kCount);

    CommentPrefs p;
    EXPECT_EQ(p.last_tools, (std::array<CommentTool, 3>{T::Note, T::Highlight, T::Ink}));
    p.remember(T::Cloud);
    p.remember(T::Caret);
    // Each group has one slot at its own index. Cloud goes to slot 2 and Caret to slot 1 whatever
    // the order of the calls, and Note stays as nothing of its group was used.
    EXPECT_EQ(p.last_tools, (std::array<CommentTool, 3>{T::Note, T::Caret, T::Cloud}));
}

TEST(CommentPrefs, DefaultStylesAndFallback) {
    using T = CommentTool;
    // The lookup finds no variable, so the defaults do not depend on who runs the test.
    const auto p = CommentPrefs::defaults([](const char*) { return std::nullopt; });
    ASSERT_EQ(p.styles.size(), CommentTool::kCount);
    // Stored in this order; lookup does not depend on it.
    const std::array<T::Value, 19> order{
        T::Eraser, T::Replace, T::Attach,    T::Polygon,   T::Polyline,  T::Cloud,  T::Callout,
        T::Caret,  T::Note,    T::FreeText,  T::Highlight, T::Underline, T::Strikeout,
        T::Squiggly, T::Ink,   T::Line,      T::Arrow,     T::Square,    T::Circle};
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(p.styles[i].tool, order[i]);

    const Rgb red{0.89, 0.13, 0.13}, blue{0, 0.47, 0.84}, ink{0, 0.4, 0.87};
    // Free text is the one tool with width 0, and the eraser has the same colour and width as ink.
    const std::vector<std::tuple<T::Value, Rgb, double>> table{
        {T::Note, {1, 0.82, 0}, 1},        {T::FreeText, {0, 0, 0}, 0},
        {T::Highlight, {1, 0.94, 0}, 1},   {T::Underline, blue, 1},
        {T::Strikeout, red, 1},            {T::Squiggly, {0.18, 0.62, 0.36}, 1},
        {T::Ink, ink, 2},                  {T::Line, red, 2},
        {T::Arrow, red, 2},                {T::Square, red, 2},
        {T::Circle, red, 2},               {T::Polygon, red, 2},
        {T::Polyline, red, 2},             {T::Cloud, red, 2},
        {T::Callout, {0, 0, 0}, 1},        {T::Caret, blue, 1},
        {T::Replace, red, 1},              {T::Attach, blue, 1},
        {T::Eraser, ink, 2}};
    for (const auto& [tool, colour, width] : table) {
        SCOPED_TRACE(static_cast<int>(tool));
        const ToolStyle s = p.style(tool);
        EXPECT_EQ(s.tool, tool);
        EXPECT_EQ(s.colour, colour);
        EXPECT_EQ(s.width, width);
        EXPECT_EQ(s.opacity, 1.0);
        EXPECT_FALSE(s.fill);
    }

    // A list that lacks a tool answers the fallback and invents no entry.
    CommentPrefs partial = p;
    // Removing the entry, not resetting it, is what brings out the fallback: the result is the
    // common yellow with width 1 and not ink's own default of width 2.
    std::erase_if(partial.styles, [](const ToolStyle& s) { return s.tool == T::Ink; });
    const ToolStyle fb = partial.style(T::Ink);
    EXPECT_EQ(fb.colour, (Rgb{1, 0.82, 0}));
    EXPECT_EQ(fb.width, 1.0);
    EXPECT_EQ(fb.opacity, 1.0);
    EXPECT_FALSE(fb.fill);
    // Reading a missing style through style() leaves the list at 18 entries; style_mut() further
    // down is the call that adds one.
    EXPECT_EQ(partial.styles.size(), 18u);
    EXPECT_EQ(CommentPrefs{}.style(T::Eraser).colour, (Rgb{1, 0.82, 0}));

    // The first entry of a tool wins.
    partial.styles.insert(partial.styles.begin(), ToolStyle{T::Line, std::nullopt, {0, 0, 1}});
    EXPECT_EQ(partial.style(T::Line).colour, (Rgb{0, 0, 1}));
    partial.style_mut(T::Ink).width = 7;
    EXPECT_EQ(partial.style(T::Ink).width, 7.0);
    // The 18 entries left after the removal, the second Line put at the front and the Ink entry
    // made by style_mut() make 20.
    EXPECT_EQ(partial.styles.size(), 20u);
}

TEST(CommentPrefs, DefaultAuthor) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        std::string author;
    };
    // A variable that is blank or not valid UTF-8 is passed over and the next one is tried, with
    // "Guest" when none is left. "b\xC3" breaks off inside a two-byte character, and C0 AF is a
    // longer form than UTF-8 allows. A name that is used keeps its blanks, as "ann " shows.
    const std::vector<Row> rows{
        {"blank USER, USERNAME kept untrimmed", {{"USER", "   "}, {"USERNAME", "ann "}}, "ann "},
        {"all unset", {}, "Guest"},
        {"all blank", {{"USER", ""}, {"USERNAME", "\t"}, {"LOGNAME", " \n"}}, "Guest"},
        {"USER first", {{"USER", "bo"}, {"USERNAME", "ann"}, {"LOGNAME", "cy"}}, "bo"},
        {"LOGNAME last", {{"LOGNAME", "cy"}}, "cy"},
        {"invalid UTF-8 skipped", {{"USER", "b\xC3"}, {"LOGNAME", "Zoë"}}, "Zoë"},
        {"overlong form skipped", {{"USER", "\xC0\xAF"}}, "Guest"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto env = [&](const char* n) -> std::optional<std::string> {
            auto it = r.env.find(n);
            if (it == r.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(ct::default_author(env), r.author);
        // The full defaults must take the author by the same rule, so both ways are checked with
        // each row.
        EXPECT_EQ(CommentPrefs::defaults(env).author, r.author);
    }
}

TEST(CommentPrefs, RestoredAuthorTrimsAndCutsByCharacters) {
    EXPECT_EQ(ct::restored_author("  ann  "), "ann");
    EXPECT_EQ(ct::restored_author(" \t "), "");
    std::string long_ascii(250, 'a');
    // The limit is 200 characters; ASCII letters alone could not tell that from 200 bytes, hence
    // the wider cases below.
    EXPECT_EQ(ct::restored_author(long_ascii), std::string(200, 'a'));
    // 250 two-byte characters keep 200 of them: 400 bytes, no half character.
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "é";
    const std::string cut = ct::restored_author(wide);
    EXPECT_EQ(cut.size(), 400u);
    // The last two bytes form a whole character, so the cut did not fall between them.
    EXPECT_EQ(cut.substr(398), "é");
    // Four-byte characters after 199 ASCII letters: the 200th character is whole.
    const std::string mixed = std::string(199, 'x') + "😀😀";
    // The result has 199 + 4 = 203 bytes. A cut at 200 bytes would leave the first byte of the
    // emoji on its own.
    EXPECT_EQ(ct::restored_author(mixed), std::string(199, 'x') + "😀");
}

TEST(CommentPrefs, JsonRoundTripOfAllFourKeys) {
    auto p = CommentPrefs::defaults([](const char*) { return std::nullopt; });
    p.author = "Ann Lee";
    p.comment_tool_pinned = true;
    p.hide_empty_highlight_hover = true;
    // These values are within the limits that reading applies, so they must come back exactly and
    // not clamped.
    p.style_mut(CommentTool::Square).fill = Rgb{0.25, 0.5, 0.75};
    p.style_mut(CommentTool::Ink).opacity = 0.5;
    p.style_mut(CommentTool::Ink).width = 4.5;

    Json j;
    ct::to_json(j, p);
    // Through text, as the settings file holds it.
    const Json back = Json::parse(j.dump());
    EXPECT_EQ(back["comment_styles"].size(), 19u);
    // The list is written in its stored order, where the eraser comes first, and tools are named
    // by command id and not by number.
    EXPECT_EQ(back["comment_styles"][0]["tool"], "comment.eraser");

    // Starts from fresh defaults, which differ from `p` in everything set above, so the matches
    // below must have come through the JSON.
    auto q = CommentPrefs::defaults([](const char*) { return std::nullopt; });
    ct::from_json(back, q);
    EXPECT_EQ(q.author, "Ann Lee");
    EXPECT_TRUE(q.comment_tool_pinned);
    EXPECT_TRUE(q.hide_empty_highlight_hover);
    for (std::uint8_t i = 0; i < CommentTool::kCount; ++i) {
        const CommentTool t = *CommentTool::from_index(i);
        SCOPED_TRACE(t.command_id());
        const ToolStyle a = p.style(t), b = q.style(t);
        EXPECT_EQ(a.colour, b.colour);
        EXPECT_EQ(a.fill, b.fill);
        EXPECT_EQ(a.opacity, b.opacity);
        EXPECT_EQ(a.width, b.width);
    }

    // Missing or mistyped keys leave what is there.
    CommentPrefs r = q;
    ct::from_json(Json::parse(R"({"author":"   ","comment_tool_pinned":1,
                                  "hide_empty_highlight_hover":null,"comment_styles":{}})"),
                  r);
    EXPECT_EQ(r.author, "Ann Lee");
    EXPECT_TRUE(r.comment_tool_pinned);
    EXPECT_TRUE(r.hide_empty_highlight_hover);
    EXPECT_EQ(r.styles.size(), q.styles.size());
    // A root that is not an object changes nothing and raises no error.
    ct::from_json(Json::array(), r);
    EXPECT_EQ(r.author, "Ann Lee");
}

TEST(CommentPrefs, StylesFromAnOlderFileMergeByTool) {
    // An older file knew 16 tools: the three it lacks keep their defaults.
    const auto defaults = CommentPrefs::defaults([](const char*) { return std::nullopt; });
    Json older = ct::styles_to_json(defaults.styles);
    Json kept = Json::array();
    for (const Json& e : older)
        if (e["tool"] != "comment.cloud" && e["tool"] != "comment.callout" &&
            e["tool"] != "comment.eraser")
            kept.push_back(e);
    older = kept;
    // All 16 entries get a colour that none of the defaults use, so a merged entry can be told
    // from one that kept its default.
    for (Json& e : older) e["color"] = Json::array({0.1, 0.2, 0.3});
    ASSERT_EQ(older.size(), 16u);
    auto p = defaults;
    ct::styles_from_json(p.styles, older);
    EXPECT_EQ(p.styles.size(), 19u);
    EXPECT_EQ(p.style(CommentTool::Note).colour, (Rgb{0.1, 0.2, 0.3}));
    EXPECT_EQ(p.style(CommentTool::Cloud).colour, defaults.style(CommentTool::Cloud).colour);
    EXPECT_EQ(p.style(CommentTool::Eraser).width, 2.0);

    // Member by member; bad members and unknown tools are skipped, numbers clamped.
    p = defaults;
    // Entries apply in order and several may name the same tool. Ink is clamped to colour (1, 0,
    // 0.5) and width 12; its second entry then clears the fill with null, while "wide" leaves the
    // width alone. Square's colour has two parts and its fill is a word, so both are skipped, but
    // its numbers still rise to 0.1 and 0.5.
    ct::styles_from_json(p.styles, Json::parse(R"([
        {"tool":"comment.note","opacity":5},
        {"tool":"comment.ink","color":[2,-1,0.5],"width":100,"fill":[0,0,0]},
        {"tool":"comment.ink","fill":null,"width":"wide"},
        {"tool":"Comment.Note","opacity":0.2},
        {"tool":"comment.square","color":[1,1],"fill":"red","opacity":0.01,"width":0.1},
        {"tool":"comment.freetext","width":0},
        {"tool":"comment.line","color":[1,null,0]},
        "comment.circle", 7, null,
        {"tool":"comment.arrow","fill":[0.2,0.4,0.6,1]}
    ])"));
    // The opacity 5 is cut to 1. The entry for "Comment.Note" did not reach this tool, or the
    // value would be 0.2.
    EXPECT_EQ(p.style(CommentTool::Note).opacity, 1.0);
    EXPECT_EQ(p.style(CommentTool::Note).colour, defaults.style(CommentTool::Note).colour);
    EXPECT_EQ(p.style(CommentTool::Ink).colour, (Rgb{1, 0, 0.5}));
    EXPECT_EQ(p.style(CommentTool::Ink).width, 12.0);
    EXPECT_FALSE(p.style(CommentTool::Ink).fill);
    EXPECT_EQ(p.style(CommentTool::Square).opacity, 0.1);
    EXPECT_EQ(p.style(CommentTool::Square).width, 0.5);
    EXPECT_EQ(p.style(CommentTool::Square).colour, defaults.style(CommentTool::Square).colour);
    EXPECT_FALSE(p.style(CommentTool::Square).fill);
    // Width 0 stays 0 here, although Square's 0.1 was raised to 0.5.
    EXPECT_EQ(p.style(CommentTool::FreeText).width, 0.0);
    EXPECT_EQ(p.style(CommentTool::Line).colour, defaults.style(CommentTool::Line).colour);
    // A fill of four numbers is refused as a whole; its first three are not used.
    EXPECT_FALSE(p.style(CommentTool::Arrow).fill);
    EXPECT_EQ(p.styles.size(), 19u);

    // A list without an entry for a named tool gains one from the fallback.
    std::vector<ToolStyle> empty;
    ct::styles_from_json(empty, Json::parse(R"([{"tool":"comment.caret","width":3}])"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].tool, CommentTool::Caret);
    EXPECT_EQ(empty[0].width, 3.0);
    // The new entry has the width from the JSON and the rest from the common fallback, so the
    // colour is yellow and not the caret's usual blue.
    EXPECT_EQ(empty[0].colour, (Rgb{1, 0.82, 0}));
}

TEST(CommentPrefs, NonFiniteNumbersAreNotWritten) {
    std::vector<ToolStyle> styles{{CommentTool::Ink, std::nullopt, {NAN, 0, 0}, INFINITY, 2}};
    // JSON has no form for NaN or infinity, so going through text shows what a settings file would
    // really hold.
    const Json j = Json::parse(ct::styles_to_json(styles).dump());
    // The target starts with other values than the source. Colour and opacity keep them, since one
    // NaN spoils the whole colour, while the finite width goes from 1 to 2.
    std::vector<ToolStyle> back{{CommentTool::Ink, std::nullopt, {0, 0, 1}, 0.5, 1}};
    ct::styles_from_json(back, j);
    EXPECT_EQ(back[0].colour, (Rgb{0, 0, 1}));
    EXPECT_EQ(back[0].opacity, 0.5);
    EXPECT_EQ(back[0].width, 2.0);
}

}  // namespace

}  // namespace tools_test
