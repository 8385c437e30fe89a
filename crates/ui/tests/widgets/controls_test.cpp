// Toggles, radio rows, mode tabs and section titles on the toolkit's headless harness.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace controls_test {

namespace {

namespace qt = quorvant_toolkit;
namespace theme = quorvant_ui::theme;
namespace widgets = quorvant_ui::widgets;
using theme::Tokens;

// An exact compare of vertex colours. It tells that a colour is somewhere in the pass, not which
// shape has it, so the tests first check that the colour is absent in the state before.
bool painted(const qt::FullOutput& out, qt::Color c) {
    for (const qt::Vertex& v : out.primitives.vertices) {
        if (v.color == c) return true;
    }
    return false;
}

// Puts a text painter with the theme's own fonts into the context. Needed where a test compares
// label widths between weights, and to be called before the first step so that the first layout
// already uses it.
void real_fonts(qt::Context& ctx) {
    ctx.set_label_painter(qt::make_text_label_painter(
        ctx, std::make_shared<qt::text::Fonts>(theme::font_definitions_for())));
}

// Both fields must match exactly; a stroke of the right colour and another width is a difference.
bool same(const qt::Stroke& a, const qt::Stroke& b) { return a.width == b.width && a.color == b.color; }

// Takes three copies of the visuals within one frame: ahead of the toggle, inside its callback and
// after it. The edit exists only during the callback, so it cannot be read from the context once
// the step is over.
TEST(Toggle, EditsTheStyleOnlyWhileItsWidgetDraws) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        qt::Visuals inside, before, after;
        bool value = false;
        qt::Harness h([&](qt::Ui& ui) {
            before = ui.style().visuals;
            // The 3 is the corner rounding that the five looks are checked for below.
            widgets::toggle(ui, 3, [&](qt::Ui& inner) {
                inside = inner.style().visuals;
                return inner.checkbox(value, "Highlight fields");
            });
            after = ui.style().visuals;
        });
        // The theme has to be in place before the step, because the toggle edits the style it
        // finds.
        theme::apply(h.ctx(), dark);
        h.step();
        const Tokens t = Tokens::of(dark);
        // Light: white on white would hide the box, so it takes the hover fill; dark keeps its own.
        EXPECT_EQ(inside.inactive.bg_fill, dark ? before.inactive.bg_fill : t.hover.color());
        EXPECT_TRUE(same(inside.inactive.bg_stroke, {1, t.border.color()}));
        EXPECT_TRUE(same(inside.hovered.bg_stroke, {1, t.text_secondary.color()}));
        for (const qt::WidgetLook* look : {&inside.noninteractive, &inside.inactive, &inside.hovered,
                                           &inside.active, &inside.open}) {
            EXPECT_EQ(look->rounding.nw, 3);
            EXPECT_EQ(look->rounding.se, 3);
        }
        // One field of each kind that was edited, to show that the fill, the stroke and the
        // rounding do not leak into the widgets that follow.
        EXPECT_EQ(after.inactive.bg_fill, before.inactive.bg_fill);
        EXPECT_TRUE(same(after.inactive.bg_stroke, before.inactive.bg_stroke));
        EXPECT_EQ(after.active.rounding.nw, before.active.rounding.nw);
    }
}

TEST(Toggle, LightCheckBoxShowsTheHoverFillAndItsOutlines) {
    bool value = false;
    qt::Response seen;
    qt::Harness h([&](qt::Ui& ui) { seen = widgets::check_box(ui, value, "Flatten"); });
    theme::apply(h.ctx(), false);
    h.step();
    const Tokens t = Tokens::light();
    EXPECT_TRUE(painted(h.output(), t.hover.color()));
    EXPECT_TRUE(painted(h.output(), t.border.color()));
    // At rest the stronger outline is missing; the same colour appears once the pointer is over
    // the box, so it belongs to the hover.
    EXPECT_FALSE(painted(h.output(), t.text_secondary.color()));
    h.move_to(seen.rect.center());
    h.step();
    EXPECT_TRUE(painted(h.output(), t.text_secondary.color()));
    // The click changes value through the reference given to the widget, in the step that handles
    // it.
    h.click(seen.rect.center());
    h.step();
    EXPECT_TRUE(value);
    EXPECT_EQ(h.get(qt::Role::CheckBox, "Flatten").toggled, true);
}

TEST(Toggle, AChosenRadioKeepsAStrongRingAtRest) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Tokens t = Tokens::of(dark);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            // Nothing hovered: only the chosen radio's ring is drawn in the stronger colour.
            qt::Harness h([&](qt::Ui& ui) { (void)widgets::radio(ui, checked, "All pages"); });
            theme::apply(h.ctx(), dark);
            // A point well away from the radio, so that the stronger ring cannot come from a
            // hover.
            h.move_to({900, 900});
            h.step();
            // Compares with checked itself, so one line covers both cases: the colour must be
            // there for the chosen radio and missing for the other.
            EXPECT_EQ(painted(h.output(), t.text_secondary.color()), checked);
            EXPECT_EQ(h.get(qt::Role::RadioButton, "All pages").toggled, checked);
        }
    }
}

// A value whose kind alone does not make it equal: a print sizing with its percentage.
struct Sizing {
    enum class Kind { Fit, Custom } kind = Kind::Fit;
    // The defaults matter: Sizing{} is the value behind the Fit row, so going back to Fit from 80
    // % also sets the percentage to 100.
    int percent = 100;
    friend bool operator==(const Sizing&, const Sizing&) = default;
};

// A row counts as checked when its whole value equals the current one. With Custom at 50 the row
// for Custom at 80 is therefore unchecked, and clicking it stores 80 and reports a change;
// clicking a row that is already checked stores nothing new and reports none.
TEST(RadioValue, StoresAnotherRowsValueAndLeavesTheCheckedRowAlone) {
    using K = Sizing::Kind;
    struct Row {
        const char* name;
        Sizing current;
        const char* click;  // the row clicked
        Sizing want;
        bool changed;
    };
    const Row rows[] = {
        {"checked row", {K::Custom, 80}, "Custom 80 %", {K::Custom, 80}, false},
        {"other row", {K::Fit, 100}, "Custom 80 %", {K::Custom, 80}, true},
        {"same kind, other value", {K::Custom, 50}, "Custom 80 %", {K::Custom, 80}, true},
        {"back to fit", {K::Custom, 80}, "Fit", {K::Fit, 100}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sizing current = row.current;
        bool changed = false;
        std::vector<bool> checked;
        qt::Harness h([&](qt::Ui& ui) {
            const qt::Response fit = widgets::radio_value(ui, current, Sizing{}, "Fit");
            const qt::Response custom =
                widgets::radio_value(ui, current, Sizing{K::Custom, 80}, "Custom 80 %");
            // Collected over the frames with |=, since a later frame without a click would
            // otherwise wipe out the change.
            changed |= fit.changed() || custom.changed();
        });
        // Draws the rows once, so that the click has nodes to find.
        h.step();
        EXPECT_EQ(h.get(qt::Role::RadioButton, "Custom 80 %").toggled,
                  row.current == (Sizing{K::Custom, 80}));
        h.click_node(qt::Role::RadioButton, row.click);
        h.step();
        EXPECT_EQ(current, row.want);
        EXPECT_EQ(changed, row.changed);
        // One more frame, so that the rows are drawn from the value stored by the click.
        h.step();
        EXPECT_EQ(h.get(qt::Role::RadioButton, row.click).toggled, true);
    }
}

TEST(ModeTab, SelectedIsWiderAndUnderlinedAndWashesOnlyUnderPress) {
    bool selected = false;
    qt::Response seen;
    qt::Harness h([&](qt::Ui& ui) { seen = widgets::mode_tab(ui, "Comment", selected); });
    // The widths compared below depend on the font weight, so the labels need real glyphs.
    real_fonts(h.ctx());
    h.ctx().style_mut().animation_time = 0;
    const Tokens t = Tokens::light();
    h.step();
    // Kept before selected changes, because seen is overwritten by each frame.
    const float plain = seen.rect.width();
    EXPECT_EQ(seen.rect.height(), 48);
    EXPECT_FALSE(painted(h.output(), t.accent.color()));
    h.move_to(seen.rect.center());
    h.step();
    EXPECT_TRUE(painted(h.output(), t.hover.color())) << "an unselected tab shows the hover wash";

    // The pointer stays on the tab from the hover check, so the missing wash below is due to the
    // selection and not to the pointer having left.
    selected = true;
    h.step();
    EXPECT_GT(seen.rect.width(), plain) << "semibold is wider than medium";
    EXPECT_TRUE(h.get(qt::Role::Button, "Comment").selected);
    EXPECT_TRUE(painted(h.output(), t.accent.color())) << "the underline";
    EXPECT_FALSE(painted(h.output(), t.hover.color())) << "no hover wash on the selected tab";
    // Aims at the rectangle of the last frame, which is already the wider one.
    h.press(seen.rect.center());
    h.step();
    EXPECT_TRUE(painted(h.output(), t.pressed.color()));
    EXPECT_EQ(h.output().platform.cursor, qt::CursorIcon::PointingHand);
}

TEST(SectionTitle, ShowsItsTextInCapitalsBetweenItsSpaces) {
    float top = 0, below = 0;
    qt::Harness h([&](qt::Ui& ui) {
        // The cursor is read on both sides of the title in the same frame, which gives the space
        // it takes in the column.
        top = ui.cursor().y;
        widgets::section_title(ui, "Documents and view");
        below = ui.cursor().y;
    });
    h.step();
    const qt::AccessNode& node = h.get(qt::Role::Label, "DOCUMENTS AND VIEW");
    EXPECT_EQ(node.bounds.min.y, top + 10);
    // A lower bound, so further spacing below the title still passes, while the 10 points above it
    // are checked exactly.
    EXPECT_GE(below, node.bounds.max.y + 2);
}

}  // namespace

}  // namespace controls_test
