// The quick bar's option rows: the Fill & Sign text size and the comment tool's style controls,
// and what they do to the selected comment.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/tools/comments/quick_controls.hpp"

#include "bar_rig.hpp"

#include <gmock/gmock.h>
#include "quorvant_core/json.hpp"

#include <cmath>

namespace quickbar_test {

namespace options_test {

namespace {

namespace menu = quorvant_ui::tools::comments::menu;
using quorvant_ui::tools::comments::ToolStyle;

// The style entry of the tool in the run's preferences; null without one.
const ToolStyle* entry_of(const QuorvantApp& app, CommentTool tool) {
    // Linear search, so the first entry for a tool wins. The pointer leads into the app's own
    // preferences, so the tests fetch it again after the frames that may change them.
    for (const auto& s : app.comment_prefs.styles) {
        if (s.tool == tool) return &s;
    }
    return nullptr;
}

// The extra frame is needed because the bar's option rows depend on the active tool: until it has
// run, the tree still shows the previous tool's controls. A failed ASSERT here only leaves this
// helper, and the calling test carries on.
void use_tool(BarRig& r, std::string_view command) {
    ASSERT_TRUE(r.app->execute(command)) << command;
    r.step();
}

// ---- the text size row ----

TEST(QuickBarTextSize, ADragFollowsEveryFrameAndResizesTheSelectedMarkOnceAtItsEnd) {
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "sign.fill.text");
    // Index 2 is the unlocked Fill & Sign text mark in annotated_pdf(), written at 10 points,
    // which is also the size the field starts from.
    r.select_comment(2);
    r.step();
    const auto* field = r.node(qt::Role::SpinButton, "Font size:");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value_text, "10 pt");
    // Copied by value, so the drag does not have to read the node again once later frames have
    // run.
    const qt::Vec2 start = field->bounds.center();
    const std::size_t before = r.undo_depth();

    r.h->press(start);
    r.step();
    // The pointer moves in steps of 10 pixels to an offset of 40. The undo depth must hold still
    // on each of these frames: a drag that edited the mark as it went would leave several undo
    // steps for one gesture.
    for (int i = 1; i <= 4; ++i) {
        r.h->move_to(start + qt::Vec2{10.0f * static_cast<float>(i), 0});
        r.step();
        EXPECT_EQ(r.undo_depth(), before) << "frame " << i;
    }
    EXPECT_GT(r.app->fill_text_size, 10.0);
    r.h->release(start + qt::Vec2{40, 0});
    r.step(2);
    // 40 pixels raise the size from 10 to 20 points, a quarter of a point per pixel.
    EXPECT_DOUBLE_EQ(r.app->fill_text_size, 20.0);
    // Exactly one entry: the release writes the final size to the mark as a single edit.
    EXPECT_EQ(r.undo_depth(), before + 1);
    EXPECT_EQ(r.undo_label(), "Change comment properties");
}

TEST(QuickBarTextSize, OnlyAnUnlockedFillAndSignTextMarkIsResizedAndTheSizeStaysInRange) {
    struct Case {
        std::uint64_t selected;
        double typed;
        double size; // after the change
        bool edited;
    };
    // The first number is the annotation's position in the /Annots array of annotated_pdf(), so
    // reordering that array changes what these cases mean.
    const Case cases[] = {
        {2, 24, 24, true},    // a Fill & Sign text mark
        {3, 24, 24, false},   // an ordinary text box
        {4, 24, 24, false},   // a locked mark
        {0, 24, 24, false},   // a rectangle
        {2, 1000, 300, true}, // clamped to the range
        {2, 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.typed);
        BarRig r;
        r.open(annotated_pdf());
        // The date tool shows the size field too, so this also covers the field outside the plain
        // text tool.
        use_tool(r, "sign.fill.date");
        r.select_comment(c.selected);
        r.step();
        const std::size_t before = r.undo_depth();
        r.h->act(r.node(qt::Role::SpinButton, "Font size:")->id, qt::AccessAction::SetValue,
                 c.typed);
        r.step(2);
        // The tool's own size changes in each case, even when the selected annotation is left
        // alone. Typed values are clamped first: 1000 becomes 300 and 1 becomes 4, both different
        // from the mark's 10 points, so those two cases still make an edit.
        EXPECT_DOUBLE_EQ(r.app->fill_text_size, c.size);
        EXPECT_EQ(r.undo_depth(), before + (c.edited ? 1 : 0));
    }
}

// ---- the comment style controls ----

TEST(QuickBarControls, EachToolShowsItsControls) {
    struct Case {
        const char* command;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"comment.note", {"Keep tool selected", "Colour", "Opacity"}},
        {"comment.highlight", {"Keep tool selected", "Colour", "Opacity"}},
        {"comment.eraser", {"Keep tool selected", "Colour", "Opacity"}},
        {"comment.freetext", {"Keep tool selected", "Colour", "Fill colour: none", "Opacity"}},
        {"comment.ink", {"Keep tool selected", "Colour", "Opacity", "Line thickness"}},
        {"comment.callout",
         {"Keep tool selected", "Colour", "Fill colour: none", "Opacity", "Line thickness"}},
        {"comment.square",
         {"Keep tool selected", "Colour", "Fill colour: none", "Opacity", "Line thickness"}},
    };
    // The labels to look for. The shown list is built in this order, so the comparison tells which
    // controls are present, not how they are arranged on the bar. A control whose label is missing
    // here goes unnoticed, and the expected lists above must keep this order.
    const std::vector<std::string> all{"Keep tool selected", "Colour",  "Fill colour",
                                       "Fill colour: none",  "Opacity", "Line thickness"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        BarRig r;
        r.open(annotated_pdf());
        use_tool(r, c.command);
        std::vector<std::string> shown;
        for (const auto& label : all) {
            if (r.button(label)) shown.push_back(label);
        }
        EXPECT_EQ(shown, c.buttons);
    }
}

TEST(QuickBarControls, ThePinTogglesTheFlagAndItsTooltipFollows) {
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "comment.note");
    r.click_button("Keep tool selected");
    EXPECT_TRUE(r.app->comment_prefs.comment_tool_pinned);
    // The label itself changes with the flag and lookups match the whole label, so the second
    // click has to use the new name.
    ASSERT_TRUE(r.button("Keep tool selected: on"));
    EXPECT_TRUE(r.button("Keep tool selected: on")->selected);
    r.click_button("Keep tool selected: on");
    EXPECT_FALSE(r.app->comment_prefs.comment_tool_pinned);
    EXPECT_TRUE(r.button("Keep tool selected"));
}

TEST(QuickBarControls, TheThicknessSliderStartsAtTheToolsLowestWidth) {
    struct Case {
        const char* command;
        double lowest;
    };
    for (const Case& c :
         {Case{"comment.callout", 0}, Case{"comment.square", 0.5}, Case{"comment.ink", 0.5}}) {
        SCOPED_TRACE(c.command);
        BarRig r;
        r.open(annotated_pdf());
        use_tool(r, c.command);
        r.click_button("Line thickness");
        const auto* slider = r.node(qt::Role::Slider, "Line thickness");
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->min, c.lowest);
        EXPECT_EQ(slider->max, 12);
        // -3 lies below both minimums, so the stored width must come out clamped: 0 for the
        // callout, 0.5 for the other two.
        r.h->act(slider->id, qt::AccessAction::SetValue, -3);
        r.step(2);
        // Maps the command string back to its tool, to find the style entry the slider wrote.
        const ToolStyle* s = entry_of(*r.app, *CommentTool::from_command(c.command));
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(s->width, c.lowest);
        // The slider leaves its menu open.
        EXPECT_TRUE(r.node(qt::Role::Slider, "Line thickness"));
    }
}

TEST(QuickBarControls, OpacityOpensAtItsPercentAndNeverDropsBelowATenth) {
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "comment.square");
    // The style is changed behind the bar's back, so a frame has to run before the controls are
    // used.
    r.app->comment_prefs.style_mut(CommentTool::Square).opacity = 0.33;
    r.step();
    r.click_button("Opacity");
    const auto* slider = r.node(qt::Role::Slider, "Opacity");
    ASSERT_TRUE(slider);
    // The style keeps a fraction and the slider works in percent: 0.33 shows as 33. The comparison
    // is exact, so a value a little off 33 fails.
    EXPECT_EQ(slider->value, 33.0);
    r.h->act(slider->id, qt::AccessAction::SetValue, 0);
    r.step(2);
    // 0 percent is stored as 0.1, the lowest opacity the control lets through.
    EXPECT_DOUBLE_EQ(entry_of(*r.app, CommentTool::Square)->opacity, 0.1);
}

TEST(QuickBarControls, NoFillTurnsTheSquareIntoTheNoneFace) {
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "comment.square");
    // A fill has to be set first: without one the button is labelled "Fill colour: none" and the
    // lookup of "Fill colour" below would fail.
    r.app->comment_prefs.style_mut(CommentTool::Square).fill = menu::Colour{0, 0.5, 1};
    r.step();
    r.click_button("Fill colour");
    r.click(qt::Role::MenuItem, "No fill");
    EXPECT_FALSE(entry_of(*r.app, CommentTool::Square)->fill);
    EXPECT_TRUE(r.button("Fill colour: none"));
    EXPECT_FALSE(r.button("Fill colour"));
    EXPECT_FALSE(r.node(qt::Role::MenuItem, "No fill")); // the choice closed the menu
}

TEST(QuickBarControls, WithoutAStyleEntryTheFallbackShowsAndAPickedColourIsStillReturned) {
    // Declared before the harness, whose callback refers to both variables, so they outlive it.
    quorvant_ui::tools::comments::CommentPrefs prefs; // no entries at all
    std::optional<menu::Colour> returned;
    qt::Harness h([&](qt::Ui& ui) {
        // Runs the controls directly, without an app. The result is kept only when there is one,
        // so frames that return nothing do not erase the picked colour.
        if (auto c = menu::quick_bar_controls(ui, CommentTool::Square, prefs)) returned = c;
    });
    h.step();
    ASSERT_TRUE(h.tree().find(qt::Role::Button, "Fill colour: none"));
    h.click_node(qt::Role::Button, "Colour");
    // Two frames after each click: one takes the click, the next shows what it changed, here the
    // open colour menu.
    h.step();
    h.step();
    h.click_node(qt::Role::Button, "Blue");
    h.step();
    h.step();
    ASSERT_TRUE(returned);
    EXPECT_TRUE(menu::matches(*returned, {0.0, 0.47, 0.84}));
    // Picking a colour must not create an entry for the tool; the caller learns of it through the
    // return value alone.
    EXPECT_TRUE(prefs.styles.empty());
}

// ---- recolouring the selected comment ----

// Opens the Colour menu and picks "Blue".
void pick_blue(BarRig& r) {
    // The "Blue" button exists only while the menu is open, so the order matters. click_button
    // runs two frames, which is enough for the menu to appear before the second lookup.
    r.click_button("Colour");
    r.click_button("Blue");
}

TEST(QuickBarRecolour, APickedColourReachesASelectedCommentOfTheActiveToolsKind) {
    struct Case {
        const char* command;
        std::uint64_t selected;
        bool recoloured;
    };
    const Case cases[] = {
        {"comment.square", 0, true},  // a rectangle with the rectangle tool
        {"comment.circle", 0, false}, // … with the oval tool
        {"comment.arrow", 1, true},   // a line comment with the arrow tool
        {"comment.line", 1, true},
        {"comment.square", 1, false}, // a line with the rectangle tool
        {"comment.note", 5, false},   // a reply is never recoloured
    };
    // Line and arrow tools both match annotation 1, a /Line with an arrowhead. Annotation 5 is a
    // /Text note like those of the note tool, but its /IRT makes it a reply, and that alone rules
    // it out.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.selected);
        BarRig r;
        r.open(annotated_pdf());
        use_tool(r, c.command);
        r.select_comment(c.selected);
        r.step();
        const std::size_t before = r.undo_depth();
        pick_blue(r);
        EXPECT_EQ(r.undo_depth(), before + (c.recoloured ? 1 : 0));
        if (c.recoloured) {
            EXPECT_EQ(r.undo_label(), "Change comment properties");
        }
        // The tool's default takes the colour either way.
        const ToolStyle* s = entry_of(*r.app, *CommentTool::from_command(c.command));
        ASSERT_TRUE(s);
        EXPECT_TRUE(menu::matches(s->colour, {0.0, 0.47, 0.84}));
    }
}

TEST(QuickBarRecolour, ALockedCommentIsSentAndTheRefusalShown) {
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "comment.square");
    r.select_comment(6);
    r.step();
    const std::size_t before = r.undo_depth();
    pick_blue(r);
    // The refused change leaves no undo entry; the toast is the only trace of it.
    EXPECT_EQ(r.undo_depth(), before);
    EXPECT_THAT(r.app->toast.value_or(""), testing::HasSubstr("Change comment properties failed"));
    EXPECT_THAT(r.app->toast.value_or(""), testing::HasSubstr("locked"));
}

// The /C of the /Square annotation at x 100 in `qpdf --json` of the file.
std::vector<double> saved_square_colour(const std::string& path) {
    const auto out = quorvant_testkit::run_tool({"qpdf", "--json", path});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(out.exit_code, 0) << out.err;
    // With exceptions off, bad JSON gives a discarded value that is neither object nor array. The
    // walk then finds nothing and the caller sees an empty colour.
    const auto doc = nlohmann::json::parse(out.out, nullptr, false);
    std::vector<double> colour;
    // A std::function, so that the lambda can call itself by name.
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        // The first match ends the search; without this, a second match would append three more
        // numbers.
        if (!colour.empty()) return;
        if (j.is_object()) {
            const auto sub = j.find("/Subtype");
            const auto rect = j.find("/Rect");
            // The left edge tells the two rectangles apart: annotation 0 starts at x 100, the
            // locked one at x 300.
            if (sub != j.end() && *sub == "/Square" && j.contains("/C") && rect != j.end() &&
                rect->is_array() && !rect->empty() && (*rect)[0] == 100) {
                for (const auto& v : j["/C"])
                    colour.push_back(v.get<double>());
                return;
            }
            for (const auto& [k, v] : j.items())
                walk(v);
        } else if (j.is_array()) {
            for (const auto& v : j)
                walk(v);
        }
    };
    walk(doc);
    return colour;
}

TEST(QuickBarRecolour, TheSavedRectangleHoldsThePickedColour) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    quorvant_testkit::TempDir dir;
    BarRig r;
    r.open(annotated_pdf());
    use_tool(r, "comment.square");
    r.select_comment(0);
    r.step();
    pick_blue(r);
    ASSERT_EQ(r.undo_label(), "Change comment properties");
    const std::string out = dir.file("saved.pdf");
    ASSERT_TRUE(r.app->save_doc_to(r.app->docs[*r.app->active].doc, out, false));
    const auto c = saved_square_colour(out);
    // Empty when the rectangle was not found, so the size is checked before the components are
    // read.
    ASSERT_EQ(c.size(), 3u);
    // The tolerance leaves room for rounding in the file: 0.47 kept as 120/255 reads back as about
    // 0.4706.
    EXPECT_NEAR(c[0], 0.0, 0.005);
    EXPECT_NEAR(c[1], 0.47, 0.005);
    EXPECT_NEAR(c[2], 0.84, 0.005);
}

TEST(QuickBarRecolour, ADocumentThatForbidsCommentChangesKeepsItsCommentUnlessOpenedAsOwner) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("plain.pdf"), annotated_pdf());
    // One file with two passwords: the user password opens it without the right to annotate, the
    // owner password lifts that limit. Both cases below open the same bytes, so the password is
    // the only difference.
    const auto made =
        quorvant_testkit::run_tool({"qpdf", "--encrypt", "user", "owner", "256", "--annotate=n",
                                    "--", dir.file("plain.pdf"), dir.file("locked.pdf")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string bytes = quorvant_testkit::read_file(dir.file("locked.pdf"));
    struct Case {
        const char* password;
        bool recoloured;
    };
    for (const Case& c : {Case{"user", false}, Case{"owner", true}}) {
        SCOPED_TRACE(c.password);
        BarRig r;
        r.open(bytes, c.password);
        // Without annotation rights the command refuses the tool; the bar's row is what is
        // under test here.
        r.app->tool = {Kind::Comment, CommentTool::Square};
        r.select_comment(0);
        r.step();
        const std::size_t before = r.undo_depth();
        pick_blue(r);
        EXPECT_EQ(r.undo_depth(), before + (c.recoloured ? 1 : 0));
        // The tool's style takes the colour in both cases; only the change to the document depends
        // on the rights.
        EXPECT_TRUE(
            menu::matches(entry_of(*r.app, CommentTool::Square)->colour, {0.0, 0.47, 0.84}));
    }
}

TEST(QuickBarRecolour, TheCorpusFileWithoutAnnotationRightsChangesOnlyTheToolsStyle) {
    const std::string path = std::string(QV_CORPUS_DIR) + "/pdfjs/print_protection.pdf";
    const std::string bytes = quorvant_testkit::read_file(path);
    // Stops here when the corpus file cannot be read, before an empty document reaches the app.
    ASSERT_FALSE(bytes.empty()) << path;
    BarRig r;
    r.open(bytes, "password");
    // Set directly, as in the test above, because the command would refuse the tool for this
    // document.
    r.app->tool = {Kind::Comment, CommentTool::Square};
    r.select_comment(0);
    r.step();
    const std::size_t before = r.undo_depth();
    pick_blue(r);
    EXPECT_EQ(r.undo_depth(), before);
    EXPECT_TRUE(menu::matches(entry_of(*r.app, CommentTool::Square)->colour, {0.0, 0.47, 0.84}));
}

} // namespace

}  // namespace options_test

} // namespace quickbar_test
