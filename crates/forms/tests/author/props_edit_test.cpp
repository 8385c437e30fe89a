// Changing a field's properties: the refusals in their order, the lock, flags, options, default
// values, scripts and the calculation order, widget geometry and looks, and what is redrawn.

#include "quorvant_forms/author/edit.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace props_edit_test {

namespace {

namespace edit = quorvant_forms::author::edit;
namespace lifecycle = quorvant_forms::author::lifecycle;
namespace look = quorvant_forms::author::look;
namespace read = quorvant_forms::read;
namespace af = quorvant_forms::af;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldProps;
using quorvant_forms::NewField;
using Doc = quorvant_cos::document::Document;
using Rect = std::array<double, 4>;

// Compares unequal to everything, itself included, so it serves both as a bad input and as a
// marker that can never match an expected number.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Hands out a copy, so the result is a snapshot: after an edit a test has to read the dictionary
// again. An object that is no dictionary gives an empty one, and lookups in it then find nothing.
Dict dict_at(const Doc& doc, ObjRef ref) {
    const auto o = doc.get(ref.num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

std::string text(const Object* o) {
    return o != nullptr && o->as_string() != nullptr ? o->as_string()->to_text() : "<none>";
}

// Reads the whole field list again on each call, so it sees the document as it is after the last
// edit. A missing name throws, which ends the test at that point.
Field field_named(const Doc& doc, const std::string& name) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto* f = form_fixture::named(fields, name);
    if (f == nullptr) throw std::runtime_error("no field " + name);
    // The pointer leads into the local list, which ends with this function, so the field has to be
    // returned by value.
    return *f;
}

// Widget indices count from 0 here and in the properties, while the refusal messages count from 1.
// An index past the end throws through at().
Dict widget_of(const Doc& doc, const std::string& name, std::size_t i = 0) {
    return dict_at(doc, field_named(doc, name).widgets.at(i).reference);
}

Dict field_dict(const Doc& doc, const std::string& name) { return dict_at(doc, field_named(doc, name).reference); }

// The /AP /N reference of a widget, as "num gen", or "-".
std::string normal_ap(const Dict& widget) {
    // Tests take this text before and after a change and compare the two. A redraw puts a new
    // stream behind /N, so a different text means the widget was drawn again and an equal text
    // means it was left alone.
    const Object* ap = widget.get("AP");
    const Dict* d = ap != nullptr ? ap->as_dict() : nullptr;
    const Object* n = d != nullptr ? d->get("N") : nullptr;
    if (n == nullptr) return "-";
    if (const auto r = n->as_ref()) return std::to_string(r->num) + " " + std::to_string(r->generation);
    // Check boxes and radio buttons keep one stream per state. States On and Off that both point
    // at object 6 read as "On=6 " and "Off=6 ", in the dictionary's own order.
    if (const auto* states = n->as_dict()) {
        std::string out;
        for (const auto& [k, v] : *states)
            if (const auto r = v.as_ref()) out += k + "=" + std::to_string(r->num) + " ";
        return out;
    }
    return "direct";
}

std::vector<double> numbers(const Object* o) {
    std::vector<double> out;
    if (o == nullptr || o->as_array() == nullptr) return out;
    // An entry that is not a number becomes NaN instead of being dropped, so the positions stay
    // aligned and the comparison with the expected list fails.
    for (const auto& e : *o->as_array()) out.push_back(e.as_f64().value_or(kNan));
    return out;
}

// Two pages (3 and 4), no form; fields are added with the form library itself.
Doc two_pages() {
    // Page index 0 is object 3 and index 1 is object 4. The catalog is object 1, which co() below
    // relies on, and it has no /AcroForm until the first field is added.
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
                  "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n");
}

// The rectangle is left, bottom, right, top, so the default is 100 wide and 20 high. A failure
// throws, since a test cannot go on with an incomplete form.
void add(Doc& doc, const NewField& kind, const std::string& name, Rect rect = {10, 10, 110, 30},
         std::uint64_t page = 0) {
    const auto r = lifecycle::add_field(doc, page, rect, kind, name);
    if (!r) throw std::runtime_error("add_field: " + r.error().message());
}

// A form of every kind the tests change: a text field, a check box, a radio group, a
// drop-down, a list box and a push button with widgets on both pages.
Doc form() {
    Doc doc = two_pages();
    add(doc, NewField::Text{}, "name");
    add(doc, NewField::CheckBox{}, "agree", {10, 40, 24, 54});
    // The second member names the group to join; without one the button starts a new group, here
    // "size" with the on-state "a".
    add(doc, NewField::Radio{"a", std::nullopt}, "size", {10, 60, 24, 74});
    add(doc, NewField::Dropdown{{"x", "y"}, false}, "pick", {10, 80, 110, 100});
    add(doc, NewField::ListBox{{"p", "q"}, false}, "list", {10, 110, 110, 160});
    add(doc, NewField::Button{"Go"}, "go", {150, 10, 210, 30});
    // Copies the button to page index 1, which gives "go" widgets 0 and 1. It is the only field
    // here with two widgets, so the tests of what is redrawn use it. The call returns the number
    // of copies made, which has to be 1.
    const auto copied = lifecycle::duplicate_field(doc, "go", std::vector<std::uint64_t>{1});
    if (!copied || *copied != 1) throw std::runtime_error("duplicate_field");
    return doc;
}

// Folds success and refusal into one string, so a single comparison checks both outcomes and a
// failure prints the actual message.
std::string message(const edit::Result<std::string>& r) { return r ? "ok" : r.error().message(); }

TEST(FieldProps, ComparesMemberByMemberWithRealsByValue) {
    FieldProps a;
    a.font_size = 0.0;
    FieldProps b;
    b.font_size = -0.0;
    // Zero and negative zero differ in their bits but are equal as numbers, so a bytewise
    // comparison would fail here.
    EXPECT_EQ(a, b);
    a.font_size = kNan;
    b.font_size = kNan;
    EXPECT_NE(a, b);
    // Equality is not reflexive once a NaN is present: a set compared with itself is different.
    // Code that looks for changes by comparing sets has to expect that.
    EXPECT_NE(a, a);
    FieldProps c;
    c.rect = {{0, {0, 0, 10, 10}}};
    FieldProps d = c;
    EXPECT_EQ(c, d);
    // Only the widget index changes and the rectangle stays the same, so this proves that the
    // index takes part in the comparison.
    d.rect->first = 1;
    EXPECT_NE(c, d);
    EXPECT_NE((FieldProps{}), (FieldProps{.flag_changes = {{1, true}}}));
}

TEST(SetProps, RefusesInTheOrderOfItsSteps) {
    struct Row {
        std::string field;
        FieldProps props;
        std::string message;
    };
    look::LookPatch bad_colour;
    // One channel outside 0 to 1 is enough for a refusal, here green at 1.5.
    bad_colour.fill_colour = look::ColourChange::set({0, 1.5, 0});
    look::LookPatch nan_text;
    nan_text.text_colour = quorvant_forms::Rgb{kNan, 0, 0};
    look::LookPatch wide;
    // Just above the upper limit of 12 points.
    wide.border_width = 12.5;
    // Indices in the rows count from 0 and those in the messages from 1, so caption index 2 on the
    // two-widget "go" is reported as widget 3. Angles are not reduced to a full turn: -90 and 360
    // are refused although they equal 270 and 0. A character limit of 0 counts as no limit for a
    // comb, and a rectangle from 10 to 12 is only 2 points wide, which is too small.
    const std::vector<Row> rows = {
        {"name", {.font_size = -1}, "font size must be a finite, non-negative number"},
        {"name", {.font_size = kNan}, "font size must be a finite, non-negative number"},
        {"name", {.look = look::Look{}, .look_patch = look::LookPatch{}}, "give an appearance patch or a complete look, not both"},
        {"name", {.look_patch = bad_colour}, "appearance colours must be finite RGB values between 0 and 1"},
        {"name", {.look_patch = nan_text}, "appearance colours must be finite RGB values between 0 and 1"},
        {"name", {.look_patch = wide}, "border width must be between 0 and 12 points"},
        // The numbers are tested before the field is looked for.
        {"nobody", {.font_size = -1}, "font size must be a finite, non-negative number"},
        {"nobody", {}, "there is no field named \"nobody\""},
        {"name", {.caption = {{0, "x"}}}, "only push buttons have a caption"},
        {"go", {.caption = {{2, "x"}}}, "go has no widget 3"},
        {"name", {.rotation = {{0, 45}}}, "rotation must be 0, 90, 180 or 270 degrees"},
        {"name", {.rotation = {{0, -90}}}, "rotation must be 0, 90, 180 or 270 degrees"},
        {"name", {.rotation = {{0, 360}}}, "rotation must be 0, 90, 180 or 270 degrees"},
        {"name", {.rotation = {{1, 90}}}, "name has no widget 2"},
        {"name", {.flag_changes = {{1u << 24, true}}}, "a comb of characters needs a character limit"},
        {"name", {.max_len = std::optional<std::uint64_t>(0), .flag_changes = {{1u << 24, true}}},
         "a comb of characters needs a character limit"},
        {"name", {.alignment = 3}, "alignment is 0 (left), 1 (centre) or 2 (right)"},
        {"pick", {.options = std::vector<std::string>{}}, "a list needs at least one option"},
        {"name", {.check_style = look::CheckStyle{look::CheckStyle::Star}},
         "only check boxes and radio buttons have a check style"},
        {"name", {.rect = {{1, {0, 0, 50, 50}}}}, "name has no widget 2"},
        {"name", {.rect = {{0, {10, 10, 12, 60}}}}, "the field is too small"},
        {"name", {.rect = {{0, {10, 10, kNan, 60}}}}, "the field is too small"},
        {"agree", {.format = af::Format{af::Format::None{}}},
         "only text fields and drop-down lists have format, validate and calculate scripts"},
        {"list", {.calculate = af::Calculate{af::Calculate::None{}}},
         "only text fields and drop-down lists have format, validate and calculate scripts"},
    };
    for (const auto& row : rows) {
        // Each row gets its own form, so a row that was wrongly accepted could not change the
        // outcome of the rows after it.
        Doc doc = form();
        EXPECT_EQ(message(edit::set_props(doc, row.field, row.props)), row.message) << row.message;
    }
}

TEST(SetProps, EmptySetWritesFlagsAndRedrawsEveryWidget) {
    Doc doc = form();
    // The flags are remembered before the entry is rewritten as a real below, so they are the
    // value to expect afterwards.
    const Field before = field_named(doc, "go");
    const auto ap0 = normal_ap(widget_of(doc, "go", 0));
    const auto ap1 = normal_ap(widget_of(doc, "go", 1));
    // Flags stored as a real are read as their value and written back as an integer.
    ASSERT_TRUE(doc.update_dict(before.reference.num, before.reference.generation,
                                [&](Dict& d) { d.set("Ff", Object::real(before.flags)); }));
    // A set with no members is still carried out: it rewrites Ff and draws both widgets again, so
    // it can be used to refresh a field.
    const auto r = edit::set_props(doc, "go", {});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "go");
    const Dict after = field_dict(doc, "go");
    ASSERT_NE(after.get("Ff"), nullptr);
    EXPECT_EQ(after.get("Ff")->kind(), Object::Kind::Integer);
    EXPECT_EQ(after.integer("Ff"), std::optional<std::int64_t>(before.flags));
    // A property that was not given must not appear in the field, not even as an empty tooltip.
    EXPECT_EQ(after.get("TU"), nullptr);
    EXPECT_NE(normal_ap(widget_of(doc, "go", 0)), ap0);
    EXPECT_NE(normal_ap(widget_of(doc, "go", 1)), ap1);
}

TEST(SetProps, OnlyACaptionRedrawsOnlyItsWidget) {
    Doc doc = form();
    const auto ap0 = normal_ap(widget_of(doc, "go", 0));
    const auto ap1 = normal_ap(widget_of(doc, "go", 1));
    // Index 1 is the copy on the second page. The widget on the first page keeps both its caption
    // "Go" and its appearance stream.
    ASSERT_TRUE(edit::set_props(doc, "go", {.caption = {{1, "Stop"}}}));
    EXPECT_EQ(normal_ap(widget_of(doc, "go", 0)), ap0);
    EXPECT_NE(normal_ap(widget_of(doc, "go", 1)), ap1);
    // The dictionary is copied because widget_of returns a temporary; a pointer into it would
    // dangle on the next line. The one-line lookup below is fine, since the temporary lives to the
    // end of its expression.
    const Dict mk = *widget_of(doc, "go", 1).get("MK")->as_dict();
    EXPECT_EQ(text(mk.get("CA")), "Stop");
    EXPECT_EQ(text(widget_of(doc, "go", 0).get("MK")->as_dict()->get("CA")), "Go");
    // With anything beside the caption, every widget is redrawn.
    ASSERT_TRUE(edit::set_props(doc, "go", {.tooltip = "t", .caption = {{1, "Halt"}}}));
    EXPECT_NE(normal_ap(widget_of(doc, "go", 0)), ap0);
}

TEST(SetProps, LockedFieldTakesOnlyAnUnlockOrTheSameLock) {
    Doc doc = form();
    const auto ap = normal_ap(widget_of(doc, "go", 0));
    // Locking on its own is a special case: unlike the empty set, it draws nothing again and
    // touches only the annotation flags.
    const auto locked = edit::set_props(doc, "go", {.locked = true});
    ASSERT_TRUE(locked);
    EXPECT_EQ(*locked, "go");
    // Only F changes: the print flag stays, nothing is redrawn.
    EXPECT_EQ(widget_of(doc, "go", 0).integer("F"), std::optional<std::int64_t>(4 + 128));
    // Print is 4 and Locked is 128, so a locked widget that also prints has 132. Both widgets of
    // the field take the lock.
    EXPECT_EQ(widget_of(doc, "go", 1).integer("F"), std::optional<std::int64_t>(4 + 128));
    EXPECT_EQ(normal_ap(widget_of(doc, "go", 0)), ap);

    EXPECT_EQ(message(edit::set_props(doc, "go", {.tooltip = "Press"})), "go is locked: unlock it first");
    // Repeating the lock does not open the way for other changes: a tooltip beside it is still
    // refused.
    EXPECT_EQ(message(edit::set_props(doc, "go", {.tooltip = "Press", .locked = true})), "go is locked: unlock it first");
    EXPECT_EQ(message(edit::set_props(doc, "go", {.locked = true})), "ok");
    // An empty set asks for no change, so the lock does not stand in its way.
    EXPECT_EQ(message(edit::set_props(doc, "go", {})), "ok");
    // The two refused sets left no trace of their tooltip.
    EXPECT_EQ(field_dict(doc, "go").get("TU"), nullptr);

    // The unlock and the other changes may come in one set, because a set that unlocks is let
    // through the lock as a whole.
    ASSERT_EQ(message(edit::set_props(doc, "go", {.tooltip = "Press", .locked = false})), "ok");
    EXPECT_EQ(text(field_dict(doc, "go").get("TU")), "Press");
    EXPECT_EQ(widget_of(doc, "go", 0).integer("F"), std::optional<std::int64_t>(4));
}

TEST(SetProps, LockFlagCountsWholeRealsAndIsWrittenAsAnInteger) {
    struct Row {
        Object f;
        std::int64_t locked;
    };
    // 4.0 is whole and counts as 4, which gives 4 + 128 = 132. 4.5 and a name count as 0, which
    // leaves 128 alone. With 132 the lock bit is already set and stays set once; adding 128 again
    // would give 260.
    const std::vector<Row> rows = {
        {Object::real(4.0), 132}, {Object::real(4.5), 128}, {Object::name("x"), 128}, {Object::integer(132), 132},
    };
    for (const auto& row : rows) {
        Doc doc = form();
        const auto ref = field_named(doc, "name").widgets[0].reference;
        ASSERT_TRUE(doc.update_dict(ref.num, ref.generation, [&](Dict& d) { d.set("F", row.f); }));
        ASSERT_TRUE(edit::set_props(doc, "name", {.locked = true}));
        // The reference was taken before the change and still leads to the widget, since the edit
        // rewrites the object in place.
        const Dict w = dict_at(doc, ref);
        const Object* f = w.get("F");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind(), Object::Kind::Integer);
        EXPECT_EQ(f->as_int(), std::optional<std::int64_t>(row.locked));
    }
}

TEST(SetProps, RotationTurnsAndSwapsAboutTheCentre) {
    Doc doc = form();
    // 100 x 20 at (10, 10): sideways it is 20 x 100 about the same centre.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rotation = {{0, 90}}})), "ok");
    Dict w = widget_of(doc, "name");
    // The centre is (60, 20). Half of the new width is 10 and half of the new height is 50, which
    // gives 50 to 70 across and -30 to 70 upwards. The negative bottom edge shows that the result
    // is not pushed back onto the page.
    EXPECT_EQ(numbers(w.get("Rect")), (std::vector<double>{50, -30, 70, 70}));
    EXPECT_EQ(w.get("MK")->as_dict()->integer("R"), std::optional<std::int64_t>(90));
    // Sideways to sideways keeps the rectangle.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rotation = {{0, 270}}})), "ok");
    EXPECT_EQ(numbers(widget_of(doc, "name").get("Rect")), (std::vector<double>{50, -30, 70, 70}));
    // Back upright: the rectangle turns back and R goes.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rotation = {{0, 0}}})), "ok");
    w = widget_of(doc, "name");
    // The turn and the turn back restore the rectangle exactly, so repeated rotation does not make
    // the widget drift.
    EXPECT_EQ(numbers(w.get("Rect")), (std::vector<double>{10, 10, 110, 30}));
    // Only R leaves; MK itself is still there, because this widget has other entries in it. The
    // next test covers an MK that has nothing else.
    EXPECT_EQ(w.get("MK")->as_dict()->get("R"), nullptr);

    // Upright to upside down keeps the rectangle; a given rectangle wins over the swap.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rotation = {{0, 180}}})), "ok");
    EXPECT_EQ(numbers(widget_of(doc, "name").get("Rect")), (std::vector<double>{10, 10, 110, 30}));
    // Going from 180 to 90 would swap the sides, but the rectangle given in the same set is used
    // as it is and is not turned as well.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rect = {{0, {0, 0, 40, 40}}}, .rotation = {{0, 90}}})), "ok");
    EXPECT_EQ(numbers(widget_of(doc, "name").get("Rect")), (std::vector<double>{0, 0, 40, 40}));
}

TEST(SetProps, RotationToZeroRemovesAnEmptiedMk) {
    Doc doc = form();
    const auto ref = field_named(doc, "name").widgets[0].reference;
    Dict mk;
    mk.set("R", Object::integer(90));
    // Replaces the whole MK with one that holds nothing but R, so removing R leaves it empty and
    // MK has to go too.
    ASSERT_TRUE(doc.update_dict(ref.num, ref.generation, [&](Dict& d) { d.set("MK", Object(mk)); }));
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rotation = {{0, 0}}})), "ok");
    EXPECT_EQ(dict_at(doc, ref).get("MK"), nullptr);
}

TEST(SwappedAroundCenter, KeepsTheCentreAndNeedsFourByFour) {
    // The corners come in reverse order and are sorted first: 10 to 110 and 10 to 30, with the
    // centre at (60, 20). The result is the same as for the sorted rectangle.
    EXPECT_EQ(edit::swapped_around_center({110, 30, 10, 10}), (std::optional<Rect>(Rect{50, -30, 70, 70})));
    EXPECT_EQ(edit::swapped_around_center({0, 0, 3, 40}), std::nullopt);
    // The limit of 4 is inclusive; a width of 3, as above, is refused.
    EXPECT_EQ(edit::swapped_around_center({0, 0, 4, 4}), (std::optional<Rect>(Rect{0, 0, 4, 4})));
    EXPECT_EQ(edit::swapped_around_center({0, 0, kNan, 40}), std::nullopt);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(edit::swapped_around_center({0, 0, inf, 40}), std::nullopt);
    // Both edges are finite, but the width of 2e308 overflows a double to infinity. Testing the
    // corners alone would miss this.
    EXPECT_EQ(edit::swapped_around_center({-1e308, 0, 1e308, 40}), std::nullopt);

    // A 3 x 40 widget cannot turn.
    Doc doc = two_pages();
    // Added at 40 x 4 first; the rectangle is then written straight into the dictionary, so the 3
    // x 40 size does not depend on what add_field accepts.
    add(doc, NewField::Text{}, "thin", {10, 10, 50, 14});
    const auto ref = field_named(doc, "thin").widgets[0].reference;
    ASSERT_TRUE(doc.update_dict(ref.num, ref.generation, [](Dict& d) {
        d.set("Rect", Object(quorvant_cos::Array{Object::integer(10), Object::integer(10), Object::integer(13),
                                                 Object::integer(50)}));
    }));
    // Where the swap has no result, set_props answers with the same refusal as for a rectangle
    // that is too small.
    EXPECT_EQ(message(edit::set_props(doc, "thin", {.rotation = {{0, 90}}})), "the field is too small");
}

TEST(SetProps, FlagsInOrderWithTheCombRules) {
    // These are the bits of /Ff, where bit n of the PDF standard is 1 << (n - 1): Multiline is bit
    // 13, Password 14, FileSelect 21 and Comb 25.
    constexpr std::int64_t kMultiline = 1 << 12, kPassword = 1 << 13, kFileSelect = 1 << 20, kComb = 1 << 24;
    Doc doc = form();
    ASSERT_EQ(message(edit::set_props(doc, "name", {.read_only = true, .required = true, .multiline = true})), "ok");
    // ReadOnly is 1, Required is 2 and Multiline is 4096, so the field holds 4099.
    EXPECT_EQ(field_dict(doc, "name").integer("Ff"), std::optional<std::int64_t>(1 + 2 + kMultiline));
    // Later flag changes win over the named flags.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.read_only = true, .flag_changes = {{1, false}, {kPassword | kFileSelect, true}}})),
              "ok");
    // The named flag sets ReadOnly and the first flag change clears it again, so 1 is missing.
    // Required and Multiline were not mentioned and carry over from the set before.
    EXPECT_EQ(field_dict(doc, "name").integer("Ff"), std::optional<std::int64_t>(2 + kMultiline + kPassword + kFileSelect));
    // Comb with a limit in the same set clears Multiline, Password and FileSelect.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.max_len = std::optional<std::uint64_t>(5), .flag_changes = {{kComb, true}}})),
              "ok");
    // Required is the only earlier flag left beside Comb. The set did not ask for the other three
    // to be cleared; turning Comb on does that.
    EXPECT_EQ(field_dict(doc, "name").integer("Ff"), std::optional<std::int64_t>(2 + kComb));
    EXPECT_EQ(field_dict(doc, "name").integer("MaxLen"), std::optional<std::int64_t>(5));
    // Now the field's own limit serves; a set removing it is refused.
    EXPECT_EQ(message(edit::set_props(doc, "name", {.tooltip = "t"})), "ok");
    // The limit is an optional within an optional: left out it means no change, and given but
    // empty it means remove. Here the removal would leave the comb without a limit, so the set is
    // refused.
    EXPECT_EQ(message(edit::set_props(doc, "name", {.max_len = std::optional<std::uint64_t>()})),
              "a comb of characters needs a character limit");
    // Removing the limit works once Comb is cleared in the same set, so the rule is tested against
    // the flags as they will be after the change.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.max_len = std::optional<std::uint64_t>(),
                                                    .flag_changes = {{kComb, false}}})),
              "ok");
    EXPECT_EQ(field_dict(doc, "name").get("MaxLen"), nullptr);

    // Multiline is for text fields only, and ignored on a check box.
    const auto flags = field_named(doc, "agree").flags;
    ASSERT_EQ(message(edit::set_props(doc, "agree", {.multiline = true})), "ok");
    // The set succeeds and the flags are as before: a property that does not suit the field's kind
    // can be ignored as well as refused.
    EXPECT_EQ(field_dict(doc, "agree").integer("Ff"), std::optional<std::int64_t>(flags));
}

TEST(SetProps, TooltipAlignmentAndOptions) {
    Doc doc = form();
    ASSERT_EQ(message(edit::set_props(doc, "name", {.tooltip = "Your name", .alignment = 2})), "ok");
    EXPECT_EQ(text(field_dict(doc, "name").get("TU")), "Your name");
    EXPECT_EQ(field_dict(doc, "name").integer("Q"), std::optional<std::int64_t>(2));
    // An empty tooltip removes TU instead of storing an empty string.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.tooltip = ""})), "ok");
    EXPECT_EQ(field_dict(doc, "name").get("TU"), nullptr);

    ASSERT_EQ(message(edit::set_props(doc, "pick", {.options = std::vector<std::string>{"Ünë", "b"}})), "ok");
    const Field pick = field_named(doc, "pick");
    ASSERT_EQ(pick.options.size(), 2u);
    // The second half of an option pair is the display text. The letters outside ASCII have to
    // come back unchanged after being written and read.
    EXPECT_EQ(pick.options[0].second, "Ünë");
    EXPECT_EQ(pick.options[1].second, "b");
}

TEST(SetProps, SortWritesOptionsByLowerCasedDisplayText) {
    Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R] >> endobj\n"
                     "10 0 obj << /FT /Ch /T (l) /Opt [[(B) (b)] [(a) (C)] [(c) (a)]] /Type /Annot /Subtype /Widget "
                     "/Rect [0 0 100 60] /P 3 0 R >> endobj\n");
    // Prints each option as it is stored: a plain string as (x) and a pair as [export display].
    // This way the tests see both the order and the form of the entries.
    const auto opt = [&] {
        std::string out;
        // Kept in a variable because the loop walks an array inside it; a temporary would be gone
        // before the first step.
        const Dict l = field_dict(doc, "l");
        for (const auto& e : *l.get("Opt")->as_array()) {
            if (!out.empty()) out += " ";
            if (const auto* s = e.as_string()) out += "(" + s->to_text() + ")";
            else if (const auto* a = e.as_array()) out += "[" + text(&(*a)[0]) + " " + text(&(*a)[1]) + "]";
        }
        return out;
    };
    // 1 << 19 is the Sort flag. The display texts b, C and a compare as b, c and a, so the pairs
    // come out as a, b, C. Plain byte order would put C first, and sorting by export value would
    // give another order again.
    ASSERT_EQ(message(edit::set_props(doc, "l", {.flag_changes = {{1u << 19, true}}})), "ok");
    EXPECT_EQ(opt(), "[c a] [B b] [a C]");
    // Any later change keeps the options sorted; given options are sorted too, stably, by bytes
    // after lower-casing, shorter first.
    ASSERT_EQ(message(edit::set_props(doc, "l", {.options = std::vector<std::string>{"b", "É", "a", "B", "ab", "é"}})), "ok");
    // Lower-cased, the list reads b, é, a, b, ab, é. The two b and the two é are ties and keep
    // their given order, so (b) precedes (B) and (É) precedes (é). The accented letters come last
    // because their UTF-8 bytes are above those of ASCII letters.
    EXPECT_EQ(opt(), "(a) (ab) (b) (B) (É) (é)");
}

TEST(SetProps, DefaultValueIsANameOnButtonsAndTextElsewhere) {
    Doc doc = form();
    ASSERT_EQ(message(edit::set_props(doc, "agree", {.default_value = std::optional<std::string>("Yes")})), "ok");
    const Dict agree = field_dict(doc, "agree");
    const Object* dv = agree.get("DV");
    ASSERT_NE(dv, nullptr);
    // The appearance states of a button are names, so its default value has to be a name as well
    // to select one of them.
    EXPECT_EQ(dv->as_name(), std::optional<std::string_view>("Yes"));
    ASSERT_EQ(message(edit::set_props(doc, "size", {.default_value = std::optional<std::string>("a#20b")})), "ok");
    // The value is read as an escaped name, where #20 stands for a space, so it equals the state
    // "a b".
    EXPECT_EQ(field_dict(doc, "size").get("DV")->as_name(), std::optional<std::string_view>("a b"));
    ASSERT_EQ(message(edit::set_props(doc, "name", {.default_value = std::optional<std::string>("Yes")})), "ok");
    EXPECT_EQ(text(field_dict(doc, "name").get("DV")), "Yes");
    // An empty inner optional removes DV; leaving the member out would keep it.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.default_value = std::optional<std::string>()})), "ok");
    EXPECT_EQ(field_dict(doc, "name").get("DV"), nullptr);
}

// The JS of an AA entry, decoded as text; "<none>" without one.
std::string aa_script(const Doc& doc, const Dict& field, std::string_view key) {
    const Object* aa = field.get("AA");
    if (aa == nullptr) return "<none>";
    const auto held = doc.resolve(*aa);
    const Dict* d = held->as_dict();
    const Object* action = d != nullptr ? d->get(key) : nullptr;
    if (action == nullptr || action->as_dict() == nullptr) return "<none>";
    return text(action->as_dict()->get("JS"));
}

std::string co(const Doc& doc) {
    const auto root = doc.get(1);
    const Object* form = root->as_dict()->get("AcroForm");
    const auto f = doc.resolve(*form);
    const Object* list = f->as_dict()->get("CO");
    if (list == nullptr) return "<none>";
    std::string out;
    const auto held = doc.resolve(*list);
    for (const auto& e : *held->as_array()) out += std::to_string(e.as_ref()->num) + " ";
    return out;
}

TEST(SetProps, StandardScriptsAndTheCalculationOrder) {
    Doc doc = form();
    add(doc, NewField::Text{}, "price", {10, 200, 110, 220});
    // The calculated field is the one that belongs in /CO, so its number is kept here; "price"
    // only supplies a value and must not be listed.
    const auto total = field_named(doc, "name").reference;
    const af::Format number = af::Format::Number{2, 0, 0, "€", false};
    const af::Calculate sum = af::Calculate::Simple{0, {"price"}};
    ASSERT_EQ(message(edit::set_props(doc, "name", {.format = number, .validate = std::optional<af::Validate>(af::Validate{0.0, 100.0}),
                                                    .calculate = sum})),
              "ok");
    Dict f = field_dict(doc, "name");
    // The pair holds the format script first and the keystroke script second; they go under F and
    // K. The expected texts come from the same generators, so the test checks where each script
    // lands and not how it is worded.
    const auto js = af::script::format_js(number);
    EXPECT_EQ(aa_script(doc, f, "F"), js->first);
    EXPECT_EQ(aa_script(doc, f, "K"), js->second);
    EXPECT_EQ(aa_script(doc, f, "V"), *af::script::validate_js(af::Validate{0.0, 100.0}));
    EXPECT_EQ(aa_script(doc, f, "C"), *af::script::calculate_js(sum));
    EXPECT_EQ(co(doc), std::to_string(total.num) + " ");
    // Setting it again keeps one entry.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.calculate = sum})), "ok");
    EXPECT_EQ(co(doc), std::to_string(total.num) + " ");

    // A custom keystroke mask has a keystroke script only.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.format = af::Format{af::Format::Mask{"999"}}})), "ok");
    f = field_dict(doc, "name");
    // The number format had a script under F. The mask has none, so the old one must be removed,
    // or the field would still be formatted as a number.
    EXPECT_EQ(aa_script(doc, f, "F"), "<none>");
    EXPECT_EQ(aa_script(doc, f, "K"), af::script::format_js(af::Format::Mask{"999"})->second);

    // No format, no validation, no calculation: the scripts go, /CO forgets the field, AA goes.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.format = af::Format{af::Format::None{}},
                                                    .validate = std::optional<af::Validate>(),
                                                    .calculate = af::Calculate{af::Calculate::None{}}})),
              "ok");
    // The three empty values are each a request to remove. The last script takes AA with it, and
    // the last entry takes /CO with it, so no empty containers stay behind.
    f = field_dict(doc, "name");
    EXPECT_EQ(f.get("AA"), nullptr);
    EXPECT_EQ(co(doc), "<none>");
}

TEST(SetProps, ScriptsAreStoredAsText) {
    // A script naming a field outside ASCII would otherwise be stored as UTF-8 bytes, which
    // other readers take for PDFDocEncoding.
    Doc doc = form();
    add(doc, NewField::Text{}, "Prix€", {10, 200, 110, 220});
    // The euro sign in the field's name ends up in the script and forces an encoding wider than
    // ASCII.
    const af::Calculate notation = af::Calculate::FieldNotation{"Prix€ * 2"};
    ASSERT_EQ(message(edit::set_props(doc, "name", {.calculate = notation})), "ok");
    const Dict f = field_dict(doc, "name");
    const auto held = doc.resolve(*f.get("AA"));
    const auto* c = held->as_dict()->get("C")->as_dict();
    const auto* js = c->get("JS")->as_string();
    ASSERT_NE(js, nullptr);
    // FE FF is the byte order mark with which a PDF text string announces UTF-16BE.
    EXPECT_TRUE(js->bytes.starts_with("\xFE\xFF"));
    EXPECT_EQ(js->to_text(), *af::script::calculate_js(notation));
    // An ASCII script keeps its own bytes.
    ASSERT_EQ(message(edit::set_props(doc, "name", {.calculate = af::Calculate{af::Calculate::Simple{0, {"price"}}}})), "ok");
    const Dict again = field_dict(doc, "name");
    const auto aa = doc.resolve(*again.get("AA"));
    const auto* plain = aa->as_dict()->get("C")->as_dict()->get("JS")->as_string();
    EXPECT_EQ(plain->bytes, *af::script::calculate_js(af::Calculate::Simple{0, {"price"}}));
}

TEST(SetProps, CalculationRecalculatesTheForm) {
    Doc doc = form();
    add(doc, NewField::Text{}, "price", {10, 200, 110, 220});
    // The value is written straight into the dictionary, so nothing is recalculated at this point.
    // The 12 can reach "name" only through the set_props call that follows.
    ASSERT_TRUE(doc.update_dict(field_named(doc, "price").reference.num, 0,
                                [](Dict& d) { d.set("V", quorvant_cos::PdfString::text("12")); }));
    ASSERT_EQ(message(edit::set_props(doc, "name", {.calculate = af::Calculate{af::Calculate::Simple{0, {"price"}}}})), "ok");
    // One source field of 12 gives a total of "12", stored as the field's value.
    EXPECT_EQ(field_named(doc, "name").value, (std::vector<std::string>{"12"}));
}

TEST(SetProps, CompleteLookWritesMkBsAndTheDefaultAppearance) {
    Doc doc = form();
    look::Look lk;
    lk.font = look::FieldFont::Courier;
    lk.text_colour = {0, 0, 0.5};
    lk.fill_colour = quorvant_forms::Rgb{1, 1, 0.8};
    lk.border_style = look::BorderStyle::Dashed;
    lk.border_width = 2;
    const auto ap = normal_ap(widget_of(doc, "name"));
    ASSERT_EQ(message(edit::set_props(doc, "name", {.font_size = 9.5, .look = lk})), "ok");
    const Dict w = widget_of(doc, "name");
    // The font and the colour come from the look and the size from font_size, and all three end up
    // in one default appearance string.
    EXPECT_EQ(text(field_dict(doc, "name").get("DA")), "/Cour 9.5 Tf 0 0 0.5 rg");
    const Dict mk = *w.get("MK")->as_dict();
    // The look names no border colour, so BC is absent even though a style and a width are given.
    EXPECT_EQ(mk.get("BC"), nullptr);
    EXPECT_EQ(numbers(mk.get("BG")), (std::vector<double>{1, 1, 0.8}));
    const Dict bs = *w.get("BS")->as_dict();
    EXPECT_EQ(bs.name("S"), std::optional<std::string_view>("D"));
    EXPECT_EQ(bs.get("W")->as_f64(), std::optional<double>(2));
    // A dashed border also needs a pattern: a single 3 means dashes and gaps of 3 points each.
    EXPECT_EQ(numbers(bs.get("D")), std::vector<double>{3});
    EXPECT_NE(normal_ap(w), ap);

    // A patch changes only what it names; a font size alone changes the DA's size.
    look::LookPatch red;
    red.text_colour = quorvant_forms::Rgb{1, 0, 0};
    ASSERT_EQ(message(edit::set_props(doc, "name", {.look_patch = red})), "ok");
    // Courier and the size 9.5 stay from the complete look; only the colour operands change.
    EXPECT_EQ(text(field_dict(doc, "name").get("DA")), "/Cour 9.5 Tf 1 0 0 rg");
    ASSERT_EQ(message(edit::set_props(doc, "name", {.font_size = 0})), "ok");
    // Size 0 is valid and is written as it is; in a default appearance it asks for automatic
    // sizing. The red of the patch before is kept.
    EXPECT_EQ(text(field_dict(doc, "name").get("DA")), "/Cour 0 Tf 1 0 0 rg");
    EXPECT_EQ(numbers(widget_of(doc, "name").get("MK")->as_dict()->get("BG")), (std::vector<double>{1, 1, 0.8}));
}

TEST(SetProps, WidgetsWithTheirOwnDaFollowTheField) {
    Doc doc = form();
    const auto ref = field_named(doc, "go").widgets[1].reference;
    // A DA on the widget takes the place of the field's, so a change written to the field alone
    // would not show on this widget.
    ASSERT_TRUE(doc.update_dict(ref.num, ref.generation, [](Dict& d) { d.set("DA", Object::string("/Helv 8 Tf 0 g")); }));
    look::LookPatch times;
    times.font = look::FieldFont::TimesRoman;
    ASSERT_EQ(message(edit::set_props(doc, "go", {.look_patch = times})), "ok");
    // The patch is applied to the widget's own string: the font changes, while its size 8 and its
    // colour operator 0 g stay.
    EXPECT_EQ(text(dict_at(doc, ref).get("DA")), "/TiRo 8 Tf 0 g");
    look::Look lk;
    ASSERT_EQ(message(edit::set_props(doc, "go", {.font_size = 11, .look = lk})), "ok");
    // A complete look leaves nothing of the widget's own string, so field and widget end up with
    // the same text.
    EXPECT_EQ(text(dict_at(doc, ref).get("DA")), text(field_dict(doc, "go").get("DA")));
    EXPECT_EQ(text(dict_at(doc, ref).get("DA")), "/Helv 11 Tf 0 0 0 rg");
}

TEST(SetProps, CheckStyleOnEveryWidget) {
    Doc doc = form();
    // Joins the existing group through its name and brings its own on-state "b", so the field name
    // can stay empty. The group then has two widgets to check.
    add(doc, NewField::Radio{"b", std::string("size")}, "", {30, 60, 44, 74});
    ASSERT_EQ(message(edit::set_props(doc, "size", {.check_style = look::CheckStyle{look::CheckStyle::Star}})), "ok");
    const Field size = field_named(doc, "size");
    ASSERT_EQ(size.widgets.size(), 2u);
    // The style is stored per widget as a character in MK's CA, where "H" is the star, so each
    // button of the group has to receive it.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(text(widget_of(doc, "size", i).get("MK")->as_dict()->get("CA")), "H");
    // Reading the style back gives the value that was set, so writing and reading agree on the
    // character.
    EXPECT_EQ(look::check_style(doc, size), look::CheckStyle{look::CheckStyle::Star});
}

TEST(SetProps, NewRectangleIsNormalised) {
    Doc doc = form();
    ASSERT_EQ(message(edit::set_props(doc, "name", {.rect = {{0, {200, 80, 20, 40}}}})), "ok");
    // The corners were given as right, top, left, bottom; each pair is sorted before it is stored.
    EXPECT_EQ(numbers(widget_of(doc, "name").get("Rect")), (std::vector<double>{20, 40, 200, 80}));
}

TEST(SetProps, RenameReturnsTheNewName) {
    Doc doc = form();
    // The new name is trimmed, and the tooltip of the same set reaches the field under it. Callers
    // need the returned name, because the old one no longer finds the field.
    const auto r = edit::set_props(doc, "name", {.name = "  who  ", .tooltip = "Who"});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, "who");
    EXPECT_EQ(text(field_dict(doc, "who").get("TU")), "Who");
}

} // namespace

}  // namespace props_edit_test
