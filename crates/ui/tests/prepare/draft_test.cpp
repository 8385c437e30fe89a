// Field drafts on their own: what opening reads out of a field, the comparison that turns an
// edited draft into one change set (rule by rule, as tables), the Actions tab's single actions,
// the default appearance's font operands and the new full name of a rename.

#include "quorvant_ui/tools/prepare/draft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace draft_test {

namespace {

namespace dr = quorvant_ui::tools::prepare::draft;
namespace lk = quorvant_forms::author::look;
namespace af = quorvant_forms::af;
using dr::FieldDraft;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldProps;
using quorvant_forms::actions::FieldAction;
using quorvant_forms::actions::Trigger;

// The rows of EachRuleGivesItsChange depend on these numbers: changing the rectangle, the 11 in
// the appearance string, the limit of 20 or the required flag changes which edits count as changes
// and what rectangles they give.
Field text_field() {
    Field f;
    f.name = "form.Name";
    f.kind = FieldKind::Text;
    f.tooltip = "Your name";
    f.flags = 2;  // required
    f.max_len = 20;
    f.da = "/Helv 11 Tf 0 g";
    f.default_value = {"Jane"};
    quorvant_forms::Widget w;
    // The four numbers are two corners, left, bottom, right and top, so a draft opened on this
    // widget has x 50, y 60, width 200 and height 20.
    w.rect = {50, 60, 250, 80};
    w.rotation = 0;
    f.widgets = {w};
    return f;
}

// Opening takes two steps: make reads the field and its widget, then complete adds what has to be
// supplied separately, such as the look, the other field names, the actions and the chain lengths.
// The look passed here is empty but present, because the look rows write through d.look and would
// have nothing to write to otherwise.
FieldDraft opened(const Field& f = text_field()) {
    FieldDraft d = FieldDraft::make(f, 0);
    d.complete(lk::Look{}, std::nullopt, {"Other"}, {{Trigger::MouseUp, FieldAction::WebLink{"https://a"}}},
               {{Trigger::MouseUp, 2}});
    return d;
}

}  // namespace

TEST(FieldDraft, OpeningReadsTheFieldAndItsWidget) {
    Field f = text_field();
    // The second widget starts as a copy and is then given its own values, so the caption, state,
    // rectangle and rotation checked below can only have come from index 1, the one passed to
    // make.
    f.widgets.push_back(f.widgets[0]);
    f.widgets[1].locked = true;
    f.widgets[1].on_state = "On";
    f.widgets[1].caption = "Go";
    f.widgets[1].rect = {10, 20, 40, 30};
    f.widgets[1].rotation = 90;
    const FieldDraft d = FieldDraft::make(f, 1);
    EXPECT_EQ(d.field, "form.Name");
    EXPECT_EQ(d.name, "form.Name");
    EXPECT_EQ(d.tooltip, "Your name");
    EXPECT_EQ(d.caption, "Go");
    EXPECT_EQ(d.export_value, "On");
    EXPECT_TRUE(d.required);
    EXPECT_FALSE(d.read_only);
    EXPECT_TRUE(d.limit_length);
    EXPECT_EQ(d.max_len, 20u);
    EXPECT_TRUE(d.locked) << "one locked widget locks the field";
    EXPECT_EQ(d.default_value, "Jane");
    EXPECT_EQ(d.font_size, 11);
    // Corners become a position and a size: {10, 20, 40, 30} gives x 10, y 20, width 40 - 10 = 30
    // and height 30 - 20 = 10.
    EXPECT_EQ((std::array{d.x, d.y, d.width, d.height}), (std::array{10.0, 20.0, 30.0, 10.0}));
    EXPECT_EQ(d.rotation, 90);
    EXPECT_EQ(d.tab, quorvant_ui::tools::prepare::FieldTab::General);
    ASSERT_TRUE(d.baseline);
    EXPECT_FALSE(d.baseline->baseline) << "the baseline has no baseline of its own";
    // A widget index past the end leaves the widget's members empty.
    const FieldDraft past = FieldDraft::make(f, 7);
    EXPECT_EQ(past.caption, "");
    EXPECT_EQ(past.width, 0);
}

TEST(FieldDraft, CopiesAreDeepAndAnUntouchedDraftChangesNothing) {
    FieldDraft d = opened();
    EXPECT_EQ(d.props(), std::nullopt);
    // The values read at opening are in the baseline, the chains only in the draft.
    EXPECT_EQ(d.baseline->look, d.look);
    EXPECT_EQ(d.baseline->actions, d.actions);
    EXPECT_TRUE(d.baseline->chains.empty());
    // The draft holds its baseline behind a pointer. If copying shared it, the edit through the
    // copy would also change what d is compared with, and d would report changes nobody made to
    // it.
    FieldDraft copy = d;
    copy.baseline->name = "changed";
    EXPECT_EQ(d.baseline->name, "form.Name");
    // Also without a look or a format, and without a baseline at all.
    FieldDraft bare = FieldDraft::make(text_field(), 0);
    EXPECT_EQ(bare.props(), std::nullopt);
    // With no baseline there is nothing to compare against, so even the new name "x" yields no
    // change set.
    bare.baseline.reset();
    bare.name = "x";
    EXPECT_EQ(bare.props(), std::nullopt);
}

// Each row edits a freshly opened draft and compares the whole change set, so a rule that reports
// too much fails just like one that reports nothing.
TEST(FieldDraft, EachRuleGivesItsChange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        std::function<void(FieldDraft&)> edit;
        // Null means that the edit must give no change set at all, which is std::nullopt and not
        // an empty FieldProps.
        std::function<void(FieldProps&)> want;  // applied to an empty change set
    };
    // Some members are optionals inside optionals: max_len.emplace(std::nullopt) says the limit
    // changed and is now none, while an empty outer optional says it was not touched. A limit of 0
    // counts as no limit. For rectangles, width 2 is raised to 4, so the right edge is 50 + 4 =
    // 54; moving the left edge to 100 keeps the width of 200 and puts the right edge at 300. Flag
    // changes are expected with bit 13 before bit 24, and bit 5 is left out.
    const Row rows[] = {
        {"own name with spaces", [](FieldDraft& d) { d.name = "  form.Name \t"; }, nullptr},
        {"inner spaces kept", [](FieldDraft& d) { d.name = " New  name "; },
         [](FieldProps& p) { p.name = "New  name"; }},
        {"tooltip emptied", [](FieldDraft& d) { d.tooltip = ""; }, [](FieldProps& p) { p.tooltip = ""; }},
        {"tooltip not trimmed", [](FieldDraft& d) { d.tooltip = " tip "; },
         [](FieldProps& p) { p.tooltip = " tip "; }},
        {"caption", [](FieldDraft& d) { d.caption = "Send"; },
         [](FieldProps& p) { p.caption = std::pair<std::uint64_t, std::string>{0, "Send"}; }},
        {"read-only and multi-line", [](FieldDraft& d) { d.read_only = true; d.multiline = true; },
         [](FieldProps& p) { p.read_only = true; p.multiline = true; }},
        {"required off", [](FieldDraft& d) { d.required = false; }, [](FieldProps& p) { p.required = false; }},
        {"limit off", [](FieldDraft& d) { d.limit_length = false; },
         [](FieldProps& p) { p.max_len.emplace(std::nullopt); }},
        {"limit of 0", [](FieldDraft& d) { d.max_len = 0; }, [](FieldProps& p) { p.max_len.emplace(std::nullopt); }},
        {"new limit", [](FieldDraft& d) { d.max_len = 5; }, [](FieldProps& p) { p.max_len.emplace(5); }},
        {"options", [](FieldDraft& d) { d.options = {"a", "b"}; },
         [](FieldProps& p) { p.options = std::vector<std::string>{"a", "b"}; }},
        {"font size within 1e-6", [](FieldDraft& d) { d.font_size += 1e-7; }, nullptr},
        {"font size", [](FieldDraft& d) { d.font_size = 9.5; }, [](FieldProps& p) { p.font_size = 9.5; }},
        {"width 2 gives 4", [](FieldDraft& d) { d.width = 2; },
         [](FieldProps& p) { p.rect = std::pair{std::uint64_t{0}, std::array{50.0, 60.0, 54.0, 80.0}}; }},
        {"left moved", [](FieldDraft& d) { d.x = 100; },
         [](FieldProps& p) { p.rect = std::pair{std::uint64_t{0}, std::array{100.0, 60.0, 300.0, 80.0}}; }},
        {"alignment", [](FieldDraft& d) { d.quadding = 2; }, [](FieldProps& p) { p.alignment = 2; }},
        {"rotation", [](FieldDraft& d) { d.rotation = 90; },
         [](FieldProps& p) { p.rotation = std::pair<std::uint64_t, std::int64_t>{0, 90}; }},
        {"look font", [](FieldDraft& d) { d.look->font = lk::FieldFont::Courier; },
         [](FieldProps& p) { lk::Look l; l.font = lk::FieldFont::Courier; p.look = l; }},
        {"look fill", [](FieldDraft& d) { d.look->fill_colour = quorvant_forms::Rgb{1, 1, 0}; },
         [](FieldProps& p) { lk::Look l; l.fill_colour = quorvant_forms::Rgb{1, 1, 0}; p.look = l; }},
        {"look removed from the draft", [](FieldDraft& d) { d.look.reset(); }, nullptr},
        {"check style", [](FieldDraft& d) { d.check_style = lk::CheckStyle{lk::CheckStyle::Star}; },
         [](FieldProps& p) { p.check_style = lk::CheckStyle{lk::CheckStyle::Star}; }},
        {"validation set", [](FieldDraft& d) { d.validate = af::Validate{0, 100}; },
         [](FieldProps& p) { p.validate.emplace(af::Validate{0, 100}); }},
        {"calculation set", [](FieldDraft& d) { d.calculate = af::Calculate::Simple{0, {"a", "b"}}; },
         [](FieldProps& p) { p.calculate = af::Calculate(af::Calculate::Simple{0, {"a", "b"}}); }},
        {"flags: password, then comb", [](FieldDraft& d) { d.flags |= (1u << 24) | (1u << 13); },
         [](FieldProps& p) { p.flag_changes = {{1u << 13, true}, {1u << 24, true}}; }},
        {"other flag bits unreported", [](FieldDraft& d) { d.flags |= 1u << 5; }, nullptr},
        {"locked", [](FieldDraft& d) { d.locked = true; }, [](FieldProps& p) { p.locked = true; }},
        {"actions", [](FieldDraft& d) { d.actions.clear(); },
         [](FieldProps& p) { p.actions = std::vector<std::pair<Trigger, FieldAction>>{}; }},
        {"default value cleared", [](FieldDraft& d) { d.default_value = ""; },
         [](FieldProps& p) { p.default_value.emplace(std::nullopt); }},
        {"working members", [](FieldDraft& d) {
             // These members serve the dialog while it is open and are not compared by props(). A
             // new export value is among them, so it does not show up in the change set either.
             d.export_value = "x"; d.new_option = "y"; d.action.text = "z"; d.tab = {};
             d.other_fields.clear(); d.chains.clear(); d.editing = Trigger::Blur;
         }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new draft per row keeps one edit from leaking into the next row's result.
        FieldDraft d = opened();
        row.edit(d);
        if (!row.want) {
            EXPECT_EQ(d.props(), std::nullopt);
            continue;
        }
        FieldProps want;
        row.want(want);
        EXPECT_EQ(d.props(), want);
    }
    // A rectangle member that is no number always counts as moved.
    FieldDraft d = opened();
    // Both sides get the same NaN, which never equals itself, so the height cannot be found
    // unchanged. Only the presence of the rectangle is checked, not its numbers.
    d.baseline->height = nan;
    d.height = nan;
    ASSERT_TRUE(d.props() && d.props()->rect);
    // A baseline without a look and a draft with one is a change.
    FieldDraft looked = FieldDraft::make(text_field(), 0);
    // Without complete, both the draft and its baseline lack a look, so setting it on the draft
    // alone makes the difference. The opposite case, a look removed from the draft, is a row above
    // and reports nothing.
    looked.look = lk::Look{};
    // Falling back to an empty FieldProps turns a missing change set into a failed comparison
    // instead of an access to an empty optional.
    EXPECT_EQ(looked.props().value_or(FieldProps{}).look, lk::Look{});
    // A format set.
    FieldDraft formatted = opened();
    formatted.format = af::Format::Percent{2, 0};
    const auto set = formatted.props();
    ASSERT_TRUE(set && set->format);
    EXPECT_EQ(*set->format, af::Format(af::Format::Percent{2, 0}));
    // A draft without a validation against a baseline with one removes it; a format set back
    // to none removes the field's format.
    FieldDraft removed = opened();
    // The baseline is edited here instead of the draft: that gives the state of a field that had
    // both settings when opened and has lost them since.
    removed.baseline->validate = af::Validate{std::nullopt, 5};
    removed.baseline->format = af::Format::Special{1};
    FieldProps want;
    // The two removals are written differently: a validation goes by an engaged outer optional
    // with an empty inner one, a format by the explicit value Format::None.
    want.validate.emplace(std::nullopt);
    want.format = af::Format(af::Format::None{});
    EXPECT_EQ(removed.props(), want);
}

TEST(ActionDraft, EachKindsTextGivesItsActionOrMessage) {
    // A row has either an action or an error text, never both, and the loop picks its checks by
    // whether action is set.
    struct Row {
        std::uint8_t kind;
        const char* text;
        std::optional<FieldAction> action;
        const char* error;
    };
    using A = FieldAction;
    // Page numbers are typed from 1 and stored from 0, so "+3" gives page 2, while "0", trailing
    // letters and a number too large to hold are refused. Name lists are split at commas, trimmed
    // and stripped of empty parts: " a , ,b," gives a and b. For kind 6 an empty text is an error,
    // but " , " passes with an empty list. A blank menu item becomes "Print", and script text
    // keeps its spaces. Kind 8 has no action and gives an error whatever the text.
    const Row rows[] = {
        {0, "  app.alert(1) ", A::JavaScript{"  app.alert(1) "}, nullptr},
        {1, "  https://x.test ", A::WebLink{"https://x.test"}, nullptr},
        {1, "   ", std::nullopt, "Enter a URL"},
        {2, " a , ,b,", A::ResetForm{{"a", "b"}}, nullptr},
        {2, "", A::ResetForm{{}}, nullptr},
        {3, "  ", A::MenuItem{"Print"}, nullptr},
        {3, " SaveAs ", A::MenuItem{"SaveAs"}, nullptr},
        {4, "+3", A::GoToPage{2}, nullptr},
        {4, " 1 ", A::GoToPage{0}, nullptr},
        {4, "0", std::nullopt, "Enter a page number"},
        {4, "-3", std::nullopt, "Enter a page number"},
        {4, "3a", std::nullopt, "Enter a page number"},
        {4, "", std::nullopt, "Enter a page number"},
        {4, "+", std::nullopt, "Enter a page number"},
        {4, "99999999999999999999", std::nullopt, "Enter a page number"},
        {5, "a, b", A::ShowHide{{"a", "b"}, false}, nullptr},
        {6, " , ", A::ShowHide{{}, true}, nullptr},
        {6, "", std::nullopt, "Enter the field names"},
        {7, " https://s.test/x ", A::SubmitForm{"https://s.test/x"}, nullptr},
        {7, "", std::nullopt, "Enter a URL"},
        {8, "anything", std::nullopt, "Enter the field names"},
    };
    for (const Row& row : rows) {
        // The cast makes the kind print as a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << int(row.kind) << " '" << row.text << "'");
        const auto got = dr::ActionDraft{row.text, row.kind}.action();
        if (row.action) {
            // The streamed error() is evaluated only when the assertion fails, so it is not asked
            // of a result that holds an action.
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *row.action);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), row.error);
        }
    }
}

TEST(DefaultAppearance, FontAndSize) {
    struct Row {
        const char* da;
        const char* font;
        double size;
    };
    // The last Tf wins, so with two of them the result is Helv at 8. Without any Tf the answer is
    // Helv and 0, but a Tf that lacks its font operand gives an empty name. A size that is
    // negative, not finite or not a number becomes 0 and leaves the font name as read.
    const Row rows[] = {
        {"/Helv 0 Tf 0 g", "Helv", 0},
        {"//Cour 9.5 Tf", "Cour", 9.5},
        {"0 g /TiRo 12 Tf /Helv 8 Tf", "Helv", 8},
        {"0 g", "Helv", 0},
        {"12 Tf", "", 12},
        {"Tf", "", 0},
        {"/Helv abc Tf", "Helv", 0},
        {"/Helv -4 Tf", "Helv", 0},
        {"/Helv inf Tf", "Helv", 0},
        {"/Helv nan Tf", "Helv", 0},
        {"", "Helv", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.da);
        EXPECT_EQ(dr::da_font(row.da), row.font);
        EXPECT_EQ(dr::da_font_size(row.da), row.size);
    }
}

// A plain new name replaces only the part after the last dot, so "a.b" renamed to "c" is "a.c". A
// new name that has a dot itself is taken, once trimmed, as the whole name: " x.c " drops the
// parent "a" and gives "x.c".
TEST(FieldDraft, ARenameKeepsTheParentPart) {
    EXPECT_EQ(dr::renamed_full_name("a.b", "c"), "a.c");
    EXPECT_EQ(dr::renamed_full_name("a.b", " x.c "), "x.c");
    EXPECT_EQ(dr::renamed_full_name("b", "c"), "c");
    EXPECT_EQ(dr::renamed_full_name("N.REM1", "REM9"), "N.REM9");
}

}  // namespace draft_test
