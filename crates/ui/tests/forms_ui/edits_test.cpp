// The fill-in edits a focus, a toggle, a radio pick and a list-box row make, over small fields
// built here: what changes a field and what leaves it alone.

#include <gtest/gtest.h>

#include <limits>
#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace edits_test_file {

namespace {

namespace fu = quorvant_ui::tools::forms_ui;
namespace ed = quorvant_engine::edit;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;
using quorvant_forms::Widget;

// Checks the functions that turn input on a form field into an optional fill-in edit, where
// nullopt means that nothing changes. For typing, open_focus copies the field's value into a
// Focus, draft_edit compares the typed text with it, and commit puts the resulting edit on the
// view and clears the focus. Toggles, radio picks and list-box rows go straight from the field to
// a result without a Focus. The builders make the small fields, and value_of unwraps an edit so
// that table rows can compare plain values.
Field field(std::string name, FieldKind kind, std::vector<std::string> value = {},
            std::uint32_t flags = 0) {
    Field f;
    f.name = std::move(name);
    f.kind = kind;
    f.value = std::move(value);
    f.flags = flags;
    return f;
}

// Without `on` the widget is a button that has no on-state. The rectangle runs left, bottom,
// right, top in PDF units.
Widget widget(std::optional<std::string> on = std::nullopt, std::array<double, 4> rect = {0, 0, 100, 20}) {
    Widget w;
    w.page = 0;
    w.rect = rect;
    w.on_state = std::move(on);
    return w;
}

// The value an edit sets, and the field it names.
std::optional<FieldValue> value_of(const std::optional<ed::Edit>& e, const std::string& name) {
    // No edit becomes nullopt, so a row can expect "no edit" and a value through the same
    // comparison. An edit of another kind also ends as nullopt but fails the EXPECT first.
    if (!e) return std::nullopt;
    const auto* fill = std::get_if<ed::FillIn>(&e->value);
    EXPECT_TRUE(fill);
    if (!fill) return std::nullopt;
    EXPECT_EQ(fill->field, name);
    // Checked here so that each row that makes an edit covers its label too.
    EXPECT_EQ(e->label().text, "Fill in " + name);
    return fill->value;
}

// An option pairs the export value with the display text. The field stores the export value "fr",
// while the user sees "France".
Field combo(std::vector<std::string> value, std::uint32_t flags) {
    Field c = field("c", FieldKind::Combo, std::move(value), flags);
    c.options = {{"fr", "France"}, {"de", "Germany"}};
    c.widgets = {widget()};
    return c;
}

// Typing counts as a change only if it differs from the stored value. For a combo both spellings
// count as the same: with "fr" stored, "France" and "fr" make no edit, while "Spain" matches no
// option and is stored as typed.
TEST(FormEdits, TypedTextAndEditableCombos) {
    Field text = field("name", FieldKind::Text, {"Ada"});
    text.widgets = {widget()};
    fu::Fields editable{combo({"fr"}, fu::flag::kEdit)};
    fu::Fields fixed{combo({"fr"}, 0)};
    struct Row {
        const char* name;
        // Points at the local field lists, which therefore have to be declared before the rows and
        // outlive them.
        const fu::Fields* fields;
        std::string field, typed;
        // Nullopt means no edit at all; an empty Text or Choice is an edit that clears the field.
        std::optional<FieldValue> want;
    };
    const fu::Fields texts{text};
    const Row rows[] = {
        {"retyping the value makes no edit", &texts, "name", "Ada", std::nullopt},
        {"new text", &texts, "name", "Ada Lovelace", FieldValue::Text{"Ada Lovelace"}},
        {"cleared text", &texts, "name", "", FieldValue::Text{""}},
        {"a gone field makes no edit", &texts, "other", "x", std::nullopt},
        {"combo: the display text of the value", &editable, "c", "France", std::nullopt},
        {"combo: the export value itself", &editable, "c", "fr", std::nullopt},
        {"combo: new text", &editable, "c", "Spain", FieldValue::Choice{{"Spain"}}},
        {"combo: cleared", &editable, "c", "", FieldValue::Choice{{}}},
        {"combo without Edit: never typed", &fixed, "c", "Spain", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fu::Focus f;
        f.field_name = r.field;
        f.text = r.typed;
        // The values the editor opened on, as open_focus keeps them.
        for (const Field& each : *r.fields)
            if (each.name == r.field) f.chosen = each.value;
        EXPECT_EQ(value_of(fu::draft_edit(f, *r.fields), r.field), r.want);
    }
}

// Opening translates the export value "de" into the text shown, "Germany", and keeps the raw value
// in `chosen` for the later comparison.
TEST(FormEdits, OpeningAFocusAndRereadingIt) {
    Field c = combo({"de"}, fu::flag::kEdit);
    const fu::Focus f = fu::open_focus(c, 0);
    EXPECT_EQ(f.text, "Germany");
    EXPECT_EQ(f.chosen, std::vector<std::string>{"de"});
    EXPECT_TRUE(f.wants_focus);
    EXPECT_FALSE(f.select_on_open);
    EXPECT_FALSE(f.caret_at);

    // Same-ness is field and widget, whatever was typed.
    fu::Focus other = f;
    other.text = "typed";
    EXPECT_EQ(other, f);
    // The text already differs and did not matter above, so the widget index alone makes the two
    // unequal.
    other.widget = 1;
    EXPECT_NE(other, f);

    // The focus was opened on "de" and does not follow the field by itself; stored_focus builds a
    // new one from the fields it is given.
    c.value = {"fr"};
    const auto stored = fu::stored_focus(f, {c});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, "France");
    EXPECT_EQ(stored->chosen, std::vector<std::string>{"fr"});
    // With the field gone there is nothing to read again, so the result is empty.
    EXPECT_FALSE(fu::stored_focus(f, {}));
}

// Runs commit twice on one view. The focus closes both times, but only changed text reaches
// pending_edit and `committed`. The unchanged case comes first, because the other one fills both
// slots.
TEST(FormEdits, CommitQueuesTheTypingOrDropsTheFocus) {
    Field text = field("name", FieldKind::Text, {"Ada"});
    text.widgets = {widget()};
    quorvant_ui::canvas::DocView view;
    view.forms.focus = fu::open_focus(text, 0);
    fu::commit(view, {text});
    EXPECT_FALSE(view.forms.focus);
    EXPECT_FALSE(view.pending_edit) << "nothing was typed";
    EXPECT_FALSE(view.forms.committed);

    view.forms.focus = fu::open_focus(text, 0);
    view.forms.focus->text = "Grace";
    fu::commit(view, {text});
    EXPECT_FALSE(view.forms.focus);
    ASSERT_TRUE(view.pending_edit);
    EXPECT_EQ(value_of(*view.pending_edit, "name"), FieldValue(FieldValue::Text{"Grace"}));
    ASSERT_TRUE(view.forms.committed);
    // The focus is cleared by the commit, yet its typed text stays available in `committed`.
    EXPECT_EQ(view.forms.committed->text, "Grace");
}

// A toggle may switch a button off, a pick may not: on the selected button "a", toggle clears the
// group and select makes no edit. Select also leaves check boxes alone.
TEST(FormEdits, TogglesAndRadioPicks) {
    Field box = field("box", FieldKind::CheckBox);
    box.widgets = {widget("Yes")};
    Field on_box = box;
    on_box.value = {"Yes"};
    Field group = field("r", FieldKind::Radio, {"a"});
    // The third button has no on-state, so there is no value it could set; using it clears the
    // group, if the group has a value.
    group.widgets = {widget("a"), widget("b"), widget()};
    Field stuck = group;
    stuck.flags = fu::flag::kNoToggleToOff;
    Field off_group = group;
    off_group.value.clear();
    Field text = field("t", FieldKind::Text);
    text.widgets = {widget()};

    using V = std::optional<FieldValue>;
    // An edit that sets the group to no button. It is not the same as an outer nullopt, which
    // stands for no edit.
    const V off = FieldValue::Radio{std::nullopt};
    struct Row {
        const char* name;
        const Field* f;
        std::uint64_t widget;
        V toggle, select;
    };
    const Row rows[] = {
        {"check box without a value turns on", &box, 0, FieldValue::Check{true}, std::nullopt},
        {"check box with a value turns off", &on_box, 0, FieldValue::Check{false}, std::nullopt},
        {"another radio button", &group, 1, FieldValue::Radio{"b"}, FieldValue::Radio{"b"}},
        {"the selected button turns the group off", &group, 0, off, std::nullopt},
        {"unless NoToggleToOff", &stuck, 0, std::nullopt, std::nullopt},
        {"a button without on-state clears a set group", &group, 2, off, off},
        {"and leaves an empty one alone", &off_group, 2, std::nullopt, std::nullopt},
        {"a widget that isn't there", &group, 7, std::nullopt, std::nullopt},
        {"a text field never toggles", &text, 0, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(value_of(fu::toggle_edit(*r.f, r.widget), r.f->name), r.toggle);
        EXPECT_EQ(value_of(fu::select_edit(*r.f, r.widget), r.f->name), r.select);
    }
}

// A list box of `n` options named o0, o1, ..., its widget 100 units high on screen over a
// PDF rectangle 100 units high (one screen unit per PDF unit).
Field list(std::size_t n, std::vector<std::string> value, std::uint32_t flags = 0) {
    Field f = field("l", FieldKind::List, std::move(value), flags);
    // Option 3 becomes the pair "o3" and "Option 3"; values and selections use the first.
    for (std::size_t i = 0; i < n; ++i) f.options.push_back({"o" + std::to_string(i), "Option " + std::to_string(i)});
    f.widgets = {widget(std::nullopt, {0, 0, 100, 100})};
    return f;
}

// A row comes from the pointer's distance below the widget's top: turn it into PDF units, take off
// the top inset, divide by the row height and add the top index. With the default 2 and 13.8, y =
// 230.6 gives 28.6 / 13.8 = 2.07, row 2.
TEST(FormEdits, ListRowsUnderThePointer) {
    const quorvant_toolkit::Rect screen{{10, 200}, {110, 300}};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Field rows_given = list(20, {});
    // Top index 0, a top inset of 3 and rows 10 high: y = 244 lies 41 below the inset, which is
    // row 4.
    rows_given.widgets[0].list_rows = quorvant_forms::appearance::ListRows{0, 3.0, 10.0, 8.0};
    Field scrolled = rows_given;
    // With the top index at 4, the first visible row is option 4, so y = 204 selects that one and
    // not option 0.
    scrolled.widgets[0].list_rows->top_index = 4;
    // The chosen row lies below the shown rows: the list shows it at the bottom.
    Field chosen_low = list(20, {"o15"});
    // Turned by a quarter, the 30-unit width runs down the 100 screen units. A pointer 60 below
    // the top is thus 18 PDF units down, and (18 - 2) / 13.8 = 1.16 gives row 1; measured by the
    // height of 100 it would be row 4.
    Field turned = list(20, {});
    turned.widgets[0].rect = {0, 0, 30, 100};  // 30 wide, on a widget turned a quarter
    turned.widgets[0].rotation = 90;
    Field flat = list(20, {});
    // A row height of 0 can't serve as a divisor, so such a list has to give no row.
    flat.widgets[0].list_rows = quorvant_forms::appearance::ListRows{0, 2.0, 0.0, 0.0};
    struct Row {
        const char* name;
        const Field* f;
        float y;
        std::optional<std::uint64_t> row;
    };
    const Field plain = list(20, {});
    // Three options fill only part of the box. The pointer at 5.07 rows is inside the widget but
    // past option 2, so it selects nothing.
    const Field few = list(3, {});
    const Row rows[] = {
        {"without list rows: 2 below the top, 13.8 a row", &plain, 200 + 2 + 13.8f * 2 + 1, 2},
        {"above the first row", &plain, 201, std::nullopt},
        {"the top edge of the first row", &plain, 202, 0},
        {"past the last option", &few, 200 + 2 + 13.8f * 5 + 1, std::nullopt},
        {"the widget's own rows", &rows_given, 200 + 3 + 10 * 4 + 1, 4},
        {"scrolled by its top index", &scrolled, 200 + 3 + 1, 4},
        {"the chosen row kept in view", &chosen_low, 200 + 2 + 1, 15 - 6},
        {"a turned widget measures its width", &turned, 200 + 60, 1},
        {"rows without height select nothing", &flat, 250, std::nullopt},
        {"a pointer not a number", &plain, nan, std::nullopt},
        {"a pointer at infinity", &plain, inf, std::nullopt},
        {"far below saturates to nothing", &plain, 1e30f, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The table includes NaN, infinity and 1e30. Converting such a float to an integer is
        // undefined in C++, so the range has to be settled before a row number is formed.
        EXPECT_EQ(fu::list_row(*r.f, 0, screen, r.y), r.row);
    }
}

// The result is the complete new selection, not a difference. Rows that hold several values expect
// them in option order, whichever end the range was started from.
TEST(FormEdits, ListSelectionWithCtrlAndShift) {
    using S = std::vector<std::string>;
    // Without this flag ctrl and shift have no effect and the clicked row replaces the selection,
    // as the first row shows.
    const std::uint32_t multi = fu::flag::kMultiSelect;
    struct Row {
        const char* name;
        // Held by value, so each case owns a list with its own selection and flags.
        Field f;
        std::uint64_t row;
        bool ctrl, shift;
        S want;
    };
    const Row rows[] = {
        {"single select takes the row", list(6, {"o1"}), 3, true, true, {"o3"}},
        {"multi: a plain click takes the row alone", list(6, {"o1", "o2"}, multi), 4, false, false, {"o4"}},
        {"ctrl adds a row", list(6, {"o1"}, multi), 4, true, false, {"o1", "o4"}},
        {"ctrl removes a chosen row", list(6, {"o1", "o4"}, multi), 1, true, false, {"o4"}},
        {"shift: from the last value's option", list(6, {"o4", "o1"}, multi), 3, false, true, {"o1", "o2", "o3"}},
        {"shift upwards", list(6, {"o4"}, multi), 2, false, true, {"o2", "o3", "o4"}},
        {"shift without a value: the row alone", list(6, {}, multi), 3, false, true, {"o3"}},
        {"shift with an unknown anchor: the row alone", list(6, {"zz"}, multi), 3, false, true, {"o3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The shift anchor is the last entry of the value, not the first. With {"o4", "o1"} and a
        // click on row 3 the range runs from 1 to 3; anchored on "o4" it would be 3 to 4. Entries
        // outside the range, here "o4", are dropped.
        EXPECT_EQ(fu::list_selection(r.f, r.row, r.ctrl, r.shift), r.want);
    }
}

// A listed name covers a field with the same name, or one that continues it after a dot at any
// depth. "addressline" continues with a letter, a child does not cover its parent, and
// "home.address" holds the name at the wrong end.
TEST(FormEdits, ListedNamesCoverDescendants) {
    EXPECT_TRUE(fu::covers("address", "address"));
    EXPECT_TRUE(fu::covers("address", "address.city"));
    EXPECT_TRUE(fu::covers("address", "address.street.number"));
    EXPECT_FALSE(fu::covers("address", "addressline"));
    EXPECT_FALSE(fu::covers("address.city", "address"));
    EXPECT_FALSE(fu::covers("address", "home.address"));
}

}  // namespace

}  // namespace edits_test_file
