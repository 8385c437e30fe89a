// The paragraph editor's record: what counts as a change, the style an edit carries, and the
// edit a finished editor makes.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace editor_test {

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace ed = quorvant_engine::edit;
using quorvant_edit::added::Family;
using quorvant_edit::text::blocks::BlockStyle;
using quorvant_edit::text::blocks::StandardFace;

// An editor opened on "Hello brave world" in 12-point black Times.
et::LineEditor opened() {
    et::LineEditor e;
    // Page and index come back as the block {2, 5} in the edit.
    e.page = 2;
    e.index = 5;
    // Text and base text start out equal, as do the two formats below, so a fresh editor reports
    // no change.
    e.text = e.base_text = "Hello brave world";
    e.format = et::layout::source_look("TimesNewRomanPSMT", {0, 0, 0}, false, false, 12);
    e.base_format = e.format;
    return e;
}

// Gives null both for no edit and for an edit of another kind. The pointer leads into the optional
// passed in, so callers keep that optional in a named variable.
const ed::RewriteParagraph* rewrite_of(const std::optional<ed::Edit>& e) {
    return e ? std::get_if<ed::RewriteParagraph>(&e->value) : nullptr;
}

TEST(LineEditor, WhatCountsAsAChangeAndWhatTheEditCarries) {
    struct Row {
        const char* what;
        std::function<void(et::LineEditor&)> change;
        bool changed;
        std::optional<BlockStyle> style;  // none: no edit at all
    };
    // In the expected styles below only the field that was changed is set; the rest stay empty,
    // meaning that the edit leaves them as they are in the paragraph.
    BlockStyle face;
    face.standard = StandardFace{false, Family::Times, false};
    BlockStyle bold;
    bold.standard = StandardFace{true, Family::Times, false};
    BlockStyle bigger;
    bigger.size = 14;
    BlockStyle spaced;
    spaced.line_spacing = 1.5;
    BlockStyle under;
    under.underline = true;
    BlockStyle centred;
    centred.align = 1;
    BlockStyle font;
    font.font = "F2";
    const Row rows[] = {
        {"untouched", [](et::LineEditor&) {}, false, std::nullopt},
        {"a character typed and deleted again",
         [](et::LineEditor& e) {
             // The comparison looks at the resulting text, not at the keystrokes that led to it.
             e.text += "x";
             e.text.pop_back();
         },
         false, std::nullopt},
        {"retyped", [](et::LineEditor& e) { e.text = "Hello world"; }, true, BlockStyle{}},
        // The family the paragraph already has, picked: the face goes with the edit.
        {"the same family chosen", [](et::LineEditor& e) { e.family_chosen = true; }, true, face},
        {"made bold", [](et::LineEditor& e) { e.format.bold = true; }, true, bold},
        {"a larger size", [](et::LineEditor& e) { e.format.size = 14; }, true, bigger},
        {"a line spacing", [](et::LineEditor& e) { e.paragraph.line_spacing = 1.5; }, true,
         spaced},
        {"underlined", [](et::LineEditor& e) { e.paragraph.underline = true; }, true, under},
        {"centred", [](et::LineEditor& e) { e.format.align = 1; }, true, centred},
        // A font picked alone is sent, though it does not count as a change.
        {"a font picked", [](et::LineEditor& e) { e.font = "F2"; }, false, font},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        et::LineEditor e = opened();
        r.change(e);
        // Checked apart from the edit itself, because the two can disagree: a font picked alone
        // reports no change and still yields an edit.
        EXPECT_EQ(e.changes_with(e.text), r.changed);
        const auto edit = et::finished_edit(e);
        if (!r.style) {
            EXPECT_FALSE(edit);
            continue;
        }
        const auto* w = rewrite_of(edit);
        ASSERT_TRUE(w);
        // The whole style is compared, so a field sent without need fails the row as well.
        EXPECT_EQ(w->style, *r.style);
        EXPECT_EQ(w->text, e.text);
        EXPECT_EQ(w->block, (std::pair<std::uint64_t, std::uint64_t>{2, 5}));
        EXPECT_EQ(edit->label().text, "Edit text");
    }
}

TEST(LineEditor, ANumberThatIsNoneAlwaysCountsAsChanged) {
    et::LineEditor e = opened();
    // NaN is unequal even to itself, so setting both sides to it still counts as a difference, and
    // the size goes out with the edit.
    e.format.size = std::numeric_limits<double>::quiet_NaN();
    e.base_format.size = e.format.size;
    EXPECT_TRUE(e.changes_with(e.text));
    const auto edit = et::finished_edit(e);
    ASSERT_TRUE(rewrite_of(edit));
    EXPECT_TRUE(rewrite_of(edit)->style.size);
}

TEST(LineEditor, LineSpacingBackToAutomaticIsNoValueToSend) {
    et::LineEditor e = opened();
    e.paragraph.line_spacing = 1.5;
    // Makes 1.5 the base, so the return to 0 below is measured against 1.5 and not against the
    // spacing at opening.
    e.applied();
    EXPECT_FALSE(e.changes_with(e.text));
    EXPECT_TRUE(e.focus_pending);
    e.paragraph.line_spacing = 0;
    EXPECT_TRUE(e.changes_with(e.text));
    // 0 stands for automatic and has no number to send, so the style stays empty even though
    // changes_with reports a change.
    EXPECT_FALSE(e.style().line_spacing);
    // The only change is that return: nothing to finish.
    EXPECT_FALSE(et::finished_edit(e));
}

TEST(LineEditor, ASelectionTakesTheCharacterStyleButNotTheParagraphs) {
    et::LineEditor e = opened();
    // With a selection, changed character fields go into one range over 3 to 7 and not into the
    // block's own fields.
    e.selection = std::pair<std::size_t, std::size_t>{3, 7};
    e.format.colour = {1, 0, 0};
    BlockStyle s = e.style();
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].start, 3u);
    EXPECT_EQ(s.ranges[0].end, 7u);
    EXPECT_EQ(s.ranges[0].color, (std::array<double, 3>{1, 0, 0}));
    // Set here as well, the colour would spread to the whole paragraph.
    EXPECT_FALSE(s.color);

    // With the colour back at its base no character field differs, so no range is made although
    // the selection is still there. Alignment and line spacing belong to the paragraph and ignore
    // the selection.
    e.format.colour = e.base_format.colour;
    e.format.align = 2;
    e.paragraph.line_spacing = 2;
    s = e.style();
    EXPECT_TRUE(s.ranges.empty());
    EXPECT_EQ(s.align, 2);
    EXPECT_EQ(s.line_spacing, 2.0);

    // Both kinds at once: the range takes the character fields, the block keeps the rest.
    e.format.bold = true;
    e.format.size = 20;
    s = e.style();
    ASSERT_EQ(s.ranges.size(), 1u);
    EXPECT_EQ(s.ranges[0].size, 20.0);
    EXPECT_EQ(s.ranges[0].standard, (StandardFace{true, Family::Times, false}));
    EXPECT_FALSE(s.size);
    EXPECT_FALSE(s.standard);
    // The alignment set earlier is still carried by the block, next to the new range.
    EXPECT_EQ(s.align, 2);
}

TEST(LineEditor, AppliedMakesTheCurrentValuesTheBase) {
    et::LineEditor e = opened();
    e.text = "Goodbye";
    // The font, the chosen family and the selection are pending choices with no base value to
    // compare with. applied() has to clear them, or the next finish would send them again.
    e.font = "F2";
    e.family_chosen = true;
    e.selection = std::pair<std::size_t, std::size_t>{0, 4};
    e.format.italic = true;
    e.paragraph.h_scale = 90;
    e.applied();
    EXPECT_FALSE(e.changes_with("Goodbye"));
    // Measured against the new base "Goodbye", no longer against the text at opening.
    EXPECT_TRUE(e.changes_with("Goodbye!"));
    EXPECT_FALSE(e.font);
    EXPECT_FALSE(e.selection);
    EXPECT_FALSE(et::finished_edit(e));
}

}  // namespace

}  // namespace editor_test
