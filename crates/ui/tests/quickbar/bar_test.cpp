// The quick bar's buttons and menus, read from the accessibility tree.

#include "morvo_ui/icons.hpp"
#include "quorvant_ui/widgets/icons.hpp"

#include "bar_rig.hpp"

#include <gmock/gmock.h>

#include <algorithm>

namespace quickbar_test {

namespace bar_test {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An editor on the first paragraph of page 1 whose text was retyped.
quorvant_ui::tools::edit_text_ui::LineEditor retyped_paragraph() {
    quorvant_ui::tools::edit_text_ui::LineEditor e;
    e.base_text = "old";
    e.text = "new";
    return e;
}

TEST(QuickBar, GroupButtonsShowEachGroupsLastToolAndFollowCommandsRunElsewhere) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    for (const char* label : {"Add a sticky note", "Highlight", "Draw"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(r.button(label));
        EXPECT_FALSE(r.button(label)->selected);
    }
    EXPECT_TRUE(r.button("Select (V)")->selected);

    ASSERT_TRUE(r.app->execute("comment.arrow"));
    r.step();
    ASSERT_TRUE(r.button("Arrow"));
    EXPECT_TRUE(r.button("Arrow")->selected);
    EXPECT_FALSE(r.button("Draw"));
    EXPECT_FALSE(r.button("Select (V)")->selected);
    EXPECT_FALSE(r.button("Highlight")->selected);
}

TEST(QuickBar, ReadModeAndFullScreenHideTheBarUntilSwitchedBack) {
    struct Case {
        const char* name;
        void (*set)(QuorvantApp&, bool);
    };
    const Case cases[] = {
        {"read mode",
         [](QuorvantApp& a, bool on) {
             a.mode = on ? quorvant_ui::state::Mode::Read : quorvant_ui::state::Mode::AllTools;
         }},
        {"full screen", [](QuorvantApp& a, bool on) { a.full_screen = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarRig r;
        r.open(annotated_pdf());
        r.step();
        ASSERT_TRUE(r.button("Select (V)"));
        const qt::Vec2 at = r.button("Select (V)")->bounds.min;
        EXPECT_EQ(at.x, kCorner.x + 6);
        EXPECT_EQ(at.y, kCorner.y + 6);
        ASSERT_TRUE(r.tree().find(qt::Role::Toolbar, "quick-bar"));

        c.set(*r.app, true);
        r.step();
        EXPECT_FALSE(r.button("Select (V)"));
        EXPECT_FALSE(r.tree().find(qt::Role::Toolbar, "quick-bar"));

        c.set(*r.app, false);
        r.step();
        ASSERT_TRUE(r.button("Select (V)"));
        EXPECT_EQ(r.button("Select (V)")->bounds.min.x, at.x);
        EXPECT_EQ(r.button("Select (V)")->bounds.min.y, at.y);
    }
}

TEST(QuickBar, SelectAndHandChangeOnlyTheTool) {
    BarRig r;
    r.open(annotated_pdf());
    r.app->tool = {Kind::EditText, 0};
    r.app->docs[*r.app->active].edit_text->open = retyped_paragraph();
    r.step();
    r.click_button("Hand (H)");
    EXPECT_EQ(r.app->tool.kind, Kind::Hand);
    EXPECT_TRUE(r.button("Hand (H)")->selected);
    r.click_button("Select (V)");
    EXPECT_EQ(r.app->tool.kind, Kind::Select);
    // The paragraph being edited is neither committed nor dropped.
    EXPECT_TRUE(r.app->docs[*r.app->active].edit_text->open);
    EXPECT_FALSE(r.app->toast);
}

TEST(QuickBar, AGroupButtonRunsItsToolFirstAndTogglesItsMenuOnceSelected) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    r.click_button("Highlight");
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Comment, CommentTool::Highlight}));
    EXPECT_THAT(r.menu_rows(), IsEmpty());

    r.click_button("Highlight");
    EXPECT_THAT(r.menu_rows(), ElementsAre("Highlight", "Underline", "Strikethrough",
                                           "Squiggly underline", "Insert text", "Replace text"));
    EXPECT_TRUE(r.node(qt::Role::MenuItem, "Highlight")->selected);
    EXPECT_FALSE(r.node(qt::Role::MenuItem, "Underline")->selected);

    r.click_button("Highlight");
    EXPECT_THAT(r.menu_rows(), IsEmpty());

    // Choosing a row runs its command, closes the menu, and the button shows the new tool.
    r.click_button("Highlight");
    r.click(qt::Role::MenuItem, "Underline");
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Comment, CommentTool::Underline}));
    EXPECT_THAT(r.menu_rows(), IsEmpty());
    ASSERT_TRUE(r.button("Underline"));
    EXPECT_TRUE(r.button("Underline")->selected);
}

TEST(QuickBar, ItemsBelowAClickedButtonShowItsToolInTheSameFrame) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    ASSERT_FALSE(r.button("Colour"));
    r.h->click(r.button("Draw")->bounds.center());
    r.step();  // only the frame that takes the click
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Comment, CommentTool::Ink}));
    // The button itself was drawn before its click was known; what comes after it already
    // shows the drawing tool's controls.
    EXPECT_FALSE(r.button("Draw")->selected);
    EXPECT_TRUE(r.button("Colour"));
    EXPECT_TRUE(r.button("Line thickness"));
}

TEST(QuickBar, ASecondaryClickTogglesAMenuWithoutChangingTheTool) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    r.click_button("Draw", qt::PointerButton::Secondary);
    EXPECT_EQ(r.app->tool.kind, Kind::Select);
    EXPECT_THAT(r.menu_rows(), ElementsAre("Draw", "Line", "Arrow", "Rectangle", "Oval",
                                           "Connected lines", "Polygon", "Cloud", "Eraser"));
    r.click_button("Draw", qt::PointerButton::Secondary);
    EXPECT_THAT(r.menu_rows(), IsEmpty());
    EXPECT_EQ(r.app->tool.kind, Kind::Select);
}

TEST(QuickBar, FillAndSignStartsTheTextToolWhateverWasUsedLast) {
    BarRig r;
    r.open(annotated_pdf());
    ASSERT_TRUE(r.app->execute("sign.fill.date"));
    ASSERT_TRUE(r.app->execute("comment.note"));
    r.step();
    ASSERT_TRUE(r.button("Fill & Sign"));
    EXPECT_FALSE(r.button("Fill & Sign")->selected);
    EXPECT_FALSE(r.node(qt::Role::SpinButton, "Font size:"));

    r.click_button("Fill & Sign");
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Fill, 0}));
    EXPECT_THAT(r.menu_rows(), IsEmpty());
    EXPECT_EQ(r.entries_drawn, 0);
    EXPECT_TRUE(r.node(qt::Role::SpinButton, "Font size:"));

    r.click_button("Fill & Sign");
    EXPECT_THAT(r.menu_rows(),
                ElementsAre("Add text", "Cross", "Checkmark", "Dot", "Line", "Date"));
    EXPECT_TRUE(r.node(qt::Role::MenuItem, "Add text")->selected);
    EXPECT_GT(r.entries_drawn, 0);

    r.click(qt::Role::MenuItem, "Date");
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Fill, 5}));
    EXPECT_THAT(r.menu_rows(), IsEmpty());
    // The date tool shows the text size too; the other marks do not.
    EXPECT_TRUE(r.node(qt::Role::SpinButton, "Font size:"));
    ASSERT_TRUE(r.app->execute("sign.fill.check"));
    r.step();
    EXPECT_FALSE(r.node(qt::Role::SpinButton, "Font size:"));
}

TEST(QuickBar, ASavedSignatureRowChosenInTheMenuRunsItsCommandAndClosesTheMenu) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    r.click_button("Fill & Sign");
    r.click_button("Fill & Sign");
    ASSERT_FALSE(r.menu_rows().empty());
    r.entry_choice = "sign.fill.initials";
    r.step(2);
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{Kind::Fill, 7}));
    EXPECT_THAT(r.menu_rows(), IsEmpty());
}

TEST(QuickBar, EditTextButtonShowsInEditModeOrWhileItsToolIsActive) {
    BarRig r;
    r.open(annotated_pdf());
    r.step();
    EXPECT_FALSE(r.button("Edit text & images"));

    // Outside the Edit mode: leaving the tool commits the paragraph and the button goes.
    r.app->tool = {Kind::EditText, 0};
    r.app->docs[*r.app->active].edit_text->open = retyped_paragraph();
    r.step();
    ASSERT_TRUE(r.button("Edit text & images"));
    EXPECT_TRUE(r.button("Edit text & images")->selected);
    r.h->click(r.button("Edit text & images")->bounds.center());
    r.step();
    EXPECT_EQ(r.app->tool.kind, Kind::Select);
    EXPECT_FALSE(r.app->docs[*r.app->active].edit_text->open);
    // Its edit was made and handed to the engine, which finds no paragraph on this page.
    EXPECT_NE(r.app->toast.value_or("").find("Edit text failed"), std::string::npos)
        << r.app->toast.value_or("");
    r.step();
    EXPECT_FALSE(r.button("Edit text & images"));

    // In the Edit mode it stays and enters the tool.
    r.app->mode = quorvant_ui::state::Mode::Edit;
    r.step();
    ASSERT_TRUE(r.button("Edit text & images"));
    r.click_button("Edit text & images");
    EXPECT_EQ(r.app->tool.kind, Kind::EditText);
}

// What a pass drew, kept past the next one.
struct Picture {
    std::vector<float> vertices;  // each vertex's position, texture position and colour
    std::vector<std::uint32_t> indices;
};
Picture picture(const qt::FullOutput& out) {
    Picture p;
    for (const qt::Vertex& v : out.primitives.vertices) {
        p.vertices.insert(p.vertices.end(), {v.pos.x, v.pos.y, v.uv.x, v.uv.y, static_cast<float>(v.color.r),
                                             static_cast<float>(v.color.g), static_cast<float>(v.color.b),
                                             static_cast<float>(v.color.a)});
    }
    p.indices = out.primitives.indices;
    return p;
}

// The frame and its shadow fit the buttons and rows in the pass that lays them out: the bar's
// first pass, and the pass in which a tool brings or takes a row of settings, draw what every
// pass after them does.
TEST(QuickBar, ItsFrameFitsItsItemsInThePassThatLaysThemOut) {
    using quorvant_ui::state::ActiveTool;
    struct Case {
        const char* name;
        ActiveTool tool;
        quorvant_ui::state::Mode mode;
    };
    const Case cases[] = {
        {"select", ActiveTool{Kind::Select, 0}, quorvant_ui::state::Mode::AllTools},
        {"edit mode", ActiveTool{Kind::Select, 0}, quorvant_ui::state::Mode::Edit},
        {"arrow with its style row", ActiveTool{Kind::Comment, CommentTool::Arrow},
         quorvant_ui::state::Mode::AllTools},
        {"fill text with its size row", ActiveTool{Kind::Fill, 0}, quorvant_ui::state::Mode::AllTools},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarRig r;
        r.open(annotated_pdf());
        r.app->mode = c.mode;
        r.app->tool = c.tool;
        const Picture first = picture(r.h->step());
        const qt::AccessNode* bar = r.node(qt::Role::Toolbar, "quick-bar");
        ASSERT_TRUE(bar);
        for (const qt::AccessNode* b : r.tree().find_all(qt::Role::Button)) {
            EXPECT_TRUE(bar->bounds.contains(b->bounds.min) && bar->bounds.contains(b->bounds.max))
                << b->label;
        }
        const Picture second = picture(r.h->step());
        EXPECT_EQ(first.vertices, second.vertices);
        EXPECT_EQ(first.indices, second.indices);

        // Back to the pointer, whose bar has no settings rows, and to the tool again.
        for (const ActiveTool& next : {ActiveTool{Kind::Select, 0}, c.tool}) {
            r.app->tool = next;
            const Picture changed = picture(r.h->step());
            const Picture after = picture(r.h->step());
            EXPECT_EQ(changed.vertices, after.vertices);
            EXPECT_EQ(changed.indices, after.indices);
        }
    }
}

TEST(QuickBar, EveryIconItPaintsIsInTheIconSet) {
    const auto& set = quorvant_ui::widgets::icons::white_icons();
    const auto used = quorvant_ui::canvas::bars::quick_bar_icons();
    for (const std::string_view name : used) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(set.contains(name));
    }
    // The names a user sees most are among them.
    for (const std::string_view name :
         {"mouse-pointer-2", "hand", "pin", "blend", "sliders-horizontal", "message-square-plus",
          "highlighter", "pencil", "move-right", "signature", "clock-3"})
        EXPECT_NE(std::find(used.begin(), used.end(), name), used.end()) << name;
}

} // namespace

}  // namespace bar_test

} // namespace quickbar_test
