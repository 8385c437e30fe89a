// Adding fields of the nine kinds, and copying a field onto further pages.

#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace add_duplicate_test {

namespace {

namespace lifecycle = quorvant_forms::author::lifecycle;
namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_forms::FieldKind;
using quorvant_forms::NewField;
using Doc = quorvant_cos::document::Document;

// A value that is not a dictionary gives an empty Dict, so later lookups read as missing keys. The
// result is a copy: after another add or duplicate on the same document it has to be fetched
// again.
Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

// The keys come out in the Dict's own iteration order and are not sorted, so comparing them with a
// vector checks the order of the entries as well as their presence.
std::vector<std::string> keys(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : d) out.push_back(k);
    return out;
}

std::string listed(const Doc& doc, const Object* entry) {
    if (entry == nullptr) return "<none>";
    // /Annots may sit in the page or in an object of its own; resolving first lets both shapes be
    // listed the same way.
    const auto held = doc.resolve(*entry);
    std::string out;
    if (const auto* a = held->as_array())
        for (const auto& e : *a) {
            if (!out.empty()) out += ' ';
            const auto r = e.as_ref();
            out += r ? std::to_string(r->num) : "-";
        }
    return out;
}

std::string text(const Object* o) { return o != nullptr && o->as_string() != nullptr ? o->as_string()->to_text() : "<none>"; }

// Five pages (3 to 7), no form.
std::string five_pages(const std::string& catalog_extra = "", const std::string& more = "") {
    // `catalog_extra` lands inside the catalog's dictionary, while `more` is appended as whole
    // objects. Numbers 1 to 7 are taken, so callers number theirs from 8. Page index i is object i
    // + 3.
    return "1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog_extra + " >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "7 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n" + more;
}

// 100 by 20 points, well above the smallest size accepted, so a row that uses it can only be
// refused for something else.
const std::array<double, 4> kBox{10, 10, 110, 30};

// The widget dictionary of the field named `name`.
Dict widget_of(const Doc& doc, const std::string& name, std::size_t i = 0) {
    // The fields are read afresh on each call, so the result reflects the latest change to the
    // document. An unknown name, or an index past the last widget, gives an empty Dict.
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto* f = form_fixture::named(fields, name);
    if (f == nullptr || f->widgets.size() <= i) return {};
    return dict_at(doc, f->widgets[i].reference.num);
}

// Several rows break two rules at once, and the message shows which is tested first: a bad page
// wins over a small box, a small box over the bad name "a..b", and a name clash over the export
// value Off.
TEST(FieldAdd, RefusesInTheOrderOfItsTests) {
    // NaN compares false with every number and infinity is not small, so a bare "less than 4"
    // would let both through. The rows with them expect the same refusal as a box that is too
    // small.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::uint64_t page;
        std::array<double, 4> rect;
        NewField kind;
        std::optional<std::string> name;
        const char* error;
    };
    // Page indices count from 0 and messages from 1, so index 5 in a five-page document is
    // reported as page 6. 3.9 lies just under the limit of 4, tried once as a width and once as a
    // height. " a " is trimmed before the clash is looked for, hence "a" in its message.
    const std::vector<Row> rows = {
        {5, kBox, NewField::Text{}, std::nullopt, "page 6 does not exist"},
        {5, {0, 0, 1, 1}, NewField::Text{}, std::nullopt, "page 6 does not exist"},
        {0, {0, 0, 3.9, 10}, NewField::Text{}, std::nullopt, "the field is too small"},
        {0, {0, 0, 10, 3.9}, NewField::Text{}, "a..b", "the field is too small"},
        {0, {0, nan, 10, 10}, NewField::Text{}, std::nullopt, "the field is too small"},
        {0, {0, 0, std::numeric_limits<double>::infinity(), 10}, NewField::Text{}, std::nullopt, "the field is too small"},
        {0, kBox, NewField::Text{}, "a..b", "field names can't be empty, or have an empty part between periods"},
        {0, kBox, NewField::Text{}, "a.b", "\"a.b\" can't be used beside the field \"a\""},
        {0, kBox, NewField::Text{}, " a ", "a field named \"a\" already exists"},
        {0, kBox, NewField::Radio{"Off", std::nullopt}, "r", "a radio button needs an export value other than Off"},
        {0, kBox, NewField::Radio{"  ", std::nullopt}, "r", "a radio button needs an export value other than Off"},
        {0, kBox, NewField::Radio{"Off", std::nullopt}, "a", "a field named \"a\" already exists"},
        {0, kBox, NewField::Text{}, "v.b", "\"v\" holds a value for the fields under it, so \"v.b\" can't be put there"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        // Each row gets a document of its own, so whatever one refused call leaves behind can't
        // affect the next. Field "a" is a plain text field, which can't have fields under it; "v"
        // has a kid but also a /V of its own, which is what rules out "v.b".
        auto doc = doc_of(five_pages("/AcroForm 8 0 R", "8 0 obj << /Fields [9 0 R 10 0 R] >> endobj\n"
                                                       "9 0 obj << /FT /Tx /T (a) >> endobj\n"
                                                       "10 0 obj << /T (v) /V (x) /Kids [11 0 R] >> endobj\n"
                                                       "11 0 obj << /FT /Tx /T (w) /Parent 10 0 R >> endobj\n"));
        // The next free object number shows whether an object was allocated: a refusal that had
        // created one would leave it higher than before.
        const auto next = doc.next_num();
        const auto got = lifecycle::add_field(doc, r.page, r.rect, r.kind, r.name);
        ASSERT_FALSE(got.has_value()) << *got;
        EXPECT_EQ(got.error().message(), r.error);
        // Refusals before the form step write nothing.
        if (std::string(r.error).find("Off") == std::string::npos && std::string(r.error).find("holds") == std::string::npos) {
            EXPECT_EQ(doc.next_num(), next);
        }
    }
}

// The document starts with neither a form nor an /Annots list on its pages, so this one call has
// to create both as well as the field.
TEST(FieldAdd, FirstCheckBoxOfAnEmptyDocument) {
    auto doc = doc_of(five_pages());
    // The corners come in reversed, {50, 60, 10, 20}, and are expected back in order as 10, 20,
    // 50, 60. The name is only blanks, which counts as no name, so a generated one is returned.
    const auto name = lifecycle::add_field(doc, 1, {50, 60, 10, 20}, NewField::CheckBox{}, "   ");
    ASSERT_TRUE(name.has_value()) << name.error().message();
    EXPECT_EQ(*name, "Check Box1");
    const auto form = read::acroform(doc);
    ASSERT_TRUE(form.has_value());
    const auto fields = read::fields_with_adopted(doc).fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].kind, FieldKind::CheckBox);
    // Field and widget are a single object here, so the same number must be listed in the form's
    // /Fields and in the page's /Annots. Page index 1 is object 4.
    const ObjRef w = fields[0].widgets.at(0).reference;
    EXPECT_EQ(listed(doc, form->get("Fields")), std::to_string(w.num));
    EXPECT_EQ(listed(doc, dict_at(doc, 4).get("Annots")), std::to_string(w.num));
    const Dict d = dict_at(doc, w.num);
    // One dictionary carries both roles: the widget's entries come first, then the field's, with
    // /T and /AP last.
    EXPECT_EQ(keys(d), (std::vector<std::string>{"Type", "Subtype", "Rect", "P", "F", "MK", "BS", "FT", "V", "AS", "DA",
                                                 "T", "AP"}));
    EXPECT_EQ(d.name("FT"), "Btn");
    // /V is the field's value and /AS the state drawn. They have to agree, or the box would show
    // something other than what it holds.
    EXPECT_EQ(d.name("V"), "Off");
    EXPECT_EQ(d.name("AS"), "Off");
    // A size of 0 in a default appearance means that the size is worked out from the box, not that
    // the text is invisible.
    EXPECT_EQ(text(d.get("DA")), "/ZaDb 0 Tf 0 g");
    EXPECT_EQ(text(d.get("T")), "Check Box1");
    std::vector<double> rect;
    for (const auto& v : *d.get("Rect")->as_array()) rect.push_back(*v.as_f64());
    EXPECT_EQ(rect, (std::vector<double>{10, 20, 50, 60}));
    EXPECT_EQ(*d.get("MK")->as_dict()->get("BC"), quorvant_forms::author::rgb(0.55, 0.55, 0.55));
    const Dict bs = *d.get("BS")->as_dict();
    EXPECT_EQ(bs.integer("W"), 1);
    EXPECT_EQ(bs.name("S"), "S");
    // The appearance has an on state and Off.
    EXPECT_EQ(keys(*d.get("AP")->as_dict()->get("N")->as_dict()), (std::vector<std::string>{"Yes", "Off"}));
    // The next one takes the next free name; 4 by 4 is enough.
    EXPECT_EQ(lifecycle::add_field(doc, 0, {0, 0, 4, 4}, NewField::CheckBox{}, std::nullopt).value_or("?"), "Check Box2");
}

TEST(FieldAdd, EntriesOfEachKind) {
    struct Row {
        NewField kind;
        const char* name;
        FieldKind read_as;
        // None means that /Ff must be absent, which is not the same as 0: the single-choice list
        // box writes /Ff 0, while a plain text field writes no /Ff.
        std::optional<std::int64_t> ff;
        std::vector<std::string> extra;  // the keys after the widget's own, before /T
    };
    // The flags add up bit by bit: a dropdown has 131072 for combo, and the one made with true
    // adds 262144 for edit, giving 393216. A date reads back as a text field and an image as a
    // push button, since PDF has no field type for either.
    const std::vector<Row> rows = {
        {NewField::Text{}, "Text1", FieldKind::Text, std::nullopt, {"FT", "DA"}},
        {NewField::Text{true}, "Text1", FieldKind::Text, 4096, {"FT", "DA", "Ff"}},
        {NewField::Date{}, "Date1", FieldKind::Text, std::nullopt, {"FT", "DA", "AA"}},
        {NewField::Dropdown{{"A", "B"}, false}, "Dropdown1", FieldKind::Combo, 131072, {"FT", "DA", "Ff", "Opt"}},
        {NewField::Dropdown{{"A", "B"}, true}, "Dropdown1", FieldKind::Combo, 393216, {"FT", "DA", "Ff", "Opt"}},
        {NewField::ListBox{{"x"}, false}, "List Box1", FieldKind::List, 0, {"FT", "DA", "Ff", "Opt"}},
        {NewField::ListBox{{"x"}, true}, "List Box1", FieldKind::List, 2097152, {"FT", "DA", "Ff", "Opt"}},
        {NewField::Button{"Go"}, "Button1", FieldKind::PushButton, 65536, {"FT", "Ff", "DA"}},
        {NewField::Image{}, "Image1", FieldKind::PushButton, 65536, {"FT", "Ff", "DA", "A"}},
        {NewField::Signature{}, "Signature1", FieldKind::Signature, std::nullopt, {"FT"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto doc = doc_of(five_pages());
        const auto name = lifecycle::add_field(doc, 0, kBox, r.kind, std::nullopt);
        ASSERT_TRUE(name.has_value()) << name.error().message();
        EXPECT_EQ(*name, r.name);
        const auto fields = read::fields_with_adopted(doc).fields;
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].kind, r.read_as);
        const Dict d = widget_of(doc, r.name);
        // The expected list is put together from the widget's common entries, the row's own, then
        // /T and /AP. The row's `extra` must therefore be in the order in which the entries are
        // written.
        std::vector<std::string> want{"Type", "Subtype", "Rect", "P", "F", "MK", "BS"};
        want.insert(want.end(), r.extra.begin(), r.extra.end());
        want.emplace_back("T");
        want.emplace_back("AP");
        EXPECT_EQ(keys(d), want);
        EXPECT_EQ(d.integer("Ff"), r.ff);
        // Choice fields get a fixed size of 12, the other kinds with text an automatic one, and a
        // signature no default appearance.
        EXPECT_EQ(text(d.get("DA")), r.read_as == FieldKind::Combo || r.read_as == FieldKind::List ? "/Helv 12 Tf 0 g"
                                     : r.read_as == FieldKind::Signature                          ? "<none>"
                                                                                                   : "/Helv 0 Tf 0 g");
        // /N must refer to one stream for these kinds, unlike the check box, whose /N is a
        // dictionary with a stream for each state.
        EXPECT_NE(d.get("AP")->as_dict()->reference("N"), std::nullopt);
    }
    // The details of some kinds.
    auto doc = doc_of(five_pages());
    // The four fields share one document and one box: overlapping is no ground for refusal, and
    // each kind counts its names separately, so all of them end in 1.
    ASSERT_TRUE(lifecycle::add_field(doc, 0, kBox, NewField::Date{}, std::nullopt));
    ASSERT_TRUE(lifecycle::add_field(doc, 0, kBox, NewField::Dropdown{{"A", "B"}, false}, std::nullopt));
    ASSERT_TRUE(lifecycle::add_field(doc, 0, kBox, NewField::Button{"Press"}, std::nullopt));
    ASSERT_TRUE(lifecycle::add_field(doc, 0, kBox, NewField::Image{}, std::nullopt));
    const Dict date = widget_of(doc, "Date1");
    // /F runs when the value is formatted and /K on each keystroke. Both scripts carry the same
    // date pattern; if they differed, input that the one accepts could be rejected by the other.
    const Dict aa = *date.get("AA")->as_dict();
    EXPECT_EQ(keys(aa), (std::vector<std::string>{"F", "K"}));
    EXPECT_EQ(keys(*aa.get("F")->as_dict()), (std::vector<std::string>{"S", "JS"}));
    EXPECT_EQ(text(aa.get("F")->as_dict()->get("JS")), "AFDate_FormatEx(\"mm/dd/yyyy\");");
    EXPECT_EQ(text(aa.get("K")->as_dict()->get("JS")), "AFDate_KeystrokeEx(\"mm/dd/yyyy\");");
    const Dict drop = widget_of(doc, "Dropdown1");
    EXPECT_EQ(text(&drop.get("Opt")->as_array()->at(0)), "A");
    EXPECT_EQ(text(&drop.get("Opt")->as_array()->at(1)), "B");
    const Dict button = widget_of(doc, "Button1");
    const Dict mk = *button.get("MK")->as_dict();
    // The caption belongs to the widget's /MK, not to a field value; the push button has no /V.
    EXPECT_EQ(keys(mk), (std::vector<std::string>{"BC", "BG", "CA"}));
    EXPECT_EQ(*mk.get("BG"), quorvant_forms::author::rgb(0.86, 0.86, 0.86));
    EXPECT_EQ(text(mk.get("CA")), "Press");
    const Dict image = widget_of(doc, "Image1");
    // /TP 1 asks for the icon without a caption. An image field has no /BC or /BG, so neither
    // border nor background is set.
    EXPECT_EQ(keys(*image.get("MK")->as_dict()), (std::vector<std::string>{"TP"}));
    EXPECT_EQ(image.get("MK")->as_dict()->integer("TP"), 1);
    EXPECT_EQ(image.get("A")->as_dict()->name("S"), "JavaScript");
    EXPECT_EQ(text(image.get("A")->as_dict()->get("JS")), "event.target.buttonImportIcon();");
}

TEST(FieldAdd, RadiosStartOrJoinGroups) {
    // The form already holds a text field, which later serves as a group name that exists but is
    // no radio.
    auto doc = doc_of(five_pages("/AcroForm 8 0 R", "8 0 obj << /Fields [9 0 R] >> endobj\n"
                                                   "9 0 obj << /FT /Tx /T (text) >> endobj\n"));
    // A new group under a generated name: the group is the field, the widget its kid.
    const auto first = lifecycle::add_field(doc, 0, kBox, NewField::Radio{"Off ", std::nullopt}, std::nullopt);
    // The new group exists only if this call succeeded; the lookups that follow depend on it.
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(*first, "Group1");
    auto fields = read::fields_with_adopted(doc).fields;
    const auto* group = form_fixture::named(fields, "Group1");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->kind, FieldKind::Radio);
    // What describes the field as a whole lives on the group, and its widgets inherit it through
    // /Parent.
    const Dict g = dict_at(doc, group->reference.num);
    EXPECT_EQ(keys(g), (std::vector<std::string>{"FT", "Ff", "V", "DA", "Kids", "T"}));
    // 49152 is 32768, the radio flag, plus 16384, which keeps a click on the chosen button from
    // switching it off.
    EXPECT_EQ(g.integer("Ff"), 49152);
    const Dict w = dict_at(doc, group->widgets.at(0).reference.num);
    // A kid with a /T of its own would be read as a separate field under the group and no longer
    // as one of its widgets.
    EXPECT_EQ(w.get("T"), nullptr);
    EXPECT_EQ(w.get("FT"), nullptr);
    EXPECT_EQ(w.reference("Parent"), group->reference);
    // The export value is stored as given. "Off " with its trailing blank is not the reserved Off,
    // so the two can stand side by side as the on state and the off state.
    EXPECT_EQ(keys(*w.get("AP")->as_dict()->get("N")->as_dict()), (std::vector<std::string>{"Off ", "Off"}));

    // Joining by the group's exact name adds a widget and keeps the others; no clash test.
    const auto joined = lifecycle::add_field(doc, 1, kBox, NewField::Radio{"two", "Group1"}, std::nullopt);
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    EXPECT_EQ(*joined, "Group1");
    // `group` points into `fields`, so assigning a new list leaves it dangling; it has to be
    // looked up again before it is used.
    fields = read::fields_with_adopted(doc).fields;
    group = form_fixture::named(fields, "Group1");
    ASSERT_EQ(group->widgets.size(), 2u);
    // The joined widget is appended after the first, and carries its own on state, by which the
    // buttons of a group are told apart.
    EXPECT_EQ(group->widgets[1].page, 1u);
    EXPECT_EQ(group->widgets[1].on_state, "two");
    // Still the text field and the one group: joining adds a widget, not a field.
    EXPECT_EQ(fields.size(), 2u);

    // A group naming a field that is not a radio starts a new group: under that name (which
    // clashes) without a name, under the given name with one.
    EXPECT_EQ(lifecycle::add_field(doc, 0, kBox, NewField::Radio{"x", "text"}, std::nullopt).error().message(),
              "a field named \"text\" already exists");
    // A refusal would turn into "?", which can't match, so the call needs no separate success
    // check.
    EXPECT_EQ(lifecycle::add_field(doc, 0, kBox, NewField::Radio{"x", "text"}, "other").value_or("?"), "other");
    // A group name compared untrimmed: " Group1" is no group, and trimmed it clashes.
    EXPECT_EQ(lifecycle::add_field(doc, 0, kBox, NewField::Radio{"x", " Group1"}, std::nullopt).error().message(),
              "a field named \"Group1\" already exists");
}

// A merged text field on page 3 (object 10, listed between a link 9 and nothing else), and a
// field with a widget on page 5 whose /Annots is indirect. Pages: 3 4 5 6 7.
std::string dup_form() {
    // The pages cover the shapes /Annots can take: a direct array on 3, a reference to something
    // that is no array on 4, a reference to an array on 5, none on 6 and an empty array on 7.
    // Field "none" has no widget at all. Both widgets have a /StructParent, to show what becomes
    // of it in a copy.
    return "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [9 0 R 10 0 R] >> endobj\n"
           "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 15 0 R >> endobj\n"
           "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 14 0 R >> endobj\n"
           "6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "7 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [] >> endobj\n"
           "8 0 obj << /Fields [10 0 R 11 0 R 13 0 R] /CO [11 0 R] >> endobj\n"
           "9 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] >> endobj\n"
           "10 0 obj << /FT /Tx /T (m) /V (val) /Ff 4096 /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R "
           "/F 4 /MK << /BC [0 0 0] >> /StructParent 3 /AP << /N 9 0 R >> >> endobj\n"
           "11 0 obj << /FT /Tx /T (k) /Kids [12 0 R] >> endobj\n"
           "12 0 obj << /Parent 11 0 R /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /P 5 0 R /StructParent 4 >> endobj\n"
           "14 0 obj [12 0 R] endobj\n"
           "15 0 obj << /Not /AList >> endobj\n"
           "13 0 obj << /FT /Tx /T (none) >> endobj\n";
}

// Once a field has several widgets it can't be merged with one of them, so the widget's entries
// must move out of object 10 into a new object.
TEST(FieldDuplicate, SplitsAMergedFieldIntoWidgets) {
    auto doc = doc_of(dup_form());
    // Indices 3 and 4 are objects 6 and 7, the page without a list and the one with an empty list.
    const std::vector<std::uint64_t> pages{3, 4};
    const auto added = lifecycle::duplicate_field(doc, "m", pages);
    ASSERT_TRUE(added.has_value()) << added.error().message();
    // The count covers the copies only. The split-off widget is not in it, which is why /Kids
    // holds three below.
    EXPECT_EQ(*added, 2u);
    // The field keeps its object number and only the widget gets a new one, so references to the
    // field, such as the one in /Fields, stay valid.
    const Dict field = dict_at(doc, 10);
    EXPECT_EQ(text(field.get("T")), "m");
    EXPECT_EQ(text(field.get("V")), "val");
    EXPECT_EQ(field.integer("Ff"), 4096);
    // Some of these keys, such as /BS and /H, were not in object 10 to begin with; the loop checks
    // that the split doesn't put them there either.
    for (const char* key : {"Type", "Subtype", "Rect", "P", "AP", "AS", "MK", "F", "BS", "Border", "H", "StructParent"})
        EXPECT_EQ(field.get(key), nullptr) << key;
    const auto kids = field.get("Kids")->as_array();
    ASSERT_EQ(kids->size(), 3u);
    const ObjRef split = *kids->at(0).as_ref();
    // The split widget takes the field's slot; the link stays before it.
    EXPECT_EQ(listed(doc, dict_at(doc, 3).get("Annots")), "9 " + std::to_string(split.num));
    const Dict own = dict_at(doc, split.num);
    // The widget takes along just the entries it had, and gains /Parent, without which it would
    // have no name, type or value.
    EXPECT_EQ(keys(own), (std::vector<std::string>{"Type", "Subtype", "Rect", "P", "AP", "MK", "F", "StructParent", "Parent"}));
    EXPECT_EQ(own.reference("Parent"), (ObjRef{10, 0}));
    // /StructParent ties one annotation to one entry of the structure tree, so the original keeps
    // its number and the copies must not repeat it. Kid 1 belongs to object 6 and kid 2 to object
    // 7; the right edge of 110 shows that a copy keeps its place on the page.
    for (std::size_t i = 1; i < 3; ++i) {
        const Dict copy = dict_at(doc, kids->at(i).as_ref()->num);
        EXPECT_EQ(copy.get("StructParent"), nullptr);
        EXPECT_EQ(copy.reference("Parent"), (ObjRef{10, 0}));
        EXPECT_EQ(copy.reference("P"), (ObjRef{i == 1 ? 6u : 7u, 0}));
        EXPECT_EQ(copy.get("Rect")->as_array()->at(2).as_f64(), 110.0);
    }
    EXPECT_EQ(listed(doc, dict_at(doc, 6).get("Annots")), std::to_string(kids->at(1).as_ref()->num));
    EXPECT_EQ(listed(doc, dict_at(doc, 7).get("Annots")), std::to_string(kids->at(2).as_ref()->num));
    // Read back: one field, three widgets, one per page, each drawn anew.
    const auto fields = read::fields_with_adopted(doc).fields;
    // `named` points into `fields`, so the list has to stay alive and unchanged while `m` is in
    // use.
    const auto* m = form_fixture::named(fields, "m");
    ASSERT_EQ(m->widgets.size(), 3u);
    // Widgets are read in the order of /Kids: the original on index 0, then the copies on 3 and 4
    // as requested.
    EXPECT_EQ(m->widgets[0].page, 0u);
    EXPECT_EQ(m->widgets[1].page, 3u);
    EXPECT_EQ(m->widgets[2].page, 4u);
    EXPECT_EQ(m->value, std::vector<std::string>{"val"});
    EXPECT_EQ(fields.size(), 3u);
    // /CO and /Fields are not touched.
    EXPECT_EQ(listed(doc, dict_at(doc, 8).get("Fields")), "10 11 13");
}

TEST(FieldDuplicate, PagesListsAndRefusals) {
    // The field's own page is skipped; an indirect array grows in its object; a reference to
    // something else is left alone and the page gets a list of its own.
    {
        auto doc = doc_of(dup_form());
        // "k" already sits on index 2, so three pages are asked for and two copies made.
        const std::vector<std::uint64_t> pages{2, 1, 0};
        const auto added = lifecycle::duplicate_field(doc, "k", pages);
        ASSERT_TRUE(added.has_value()) << added.error().message();
        EXPECT_EQ(*added, 2u);
        const Dict field = dict_at(doc, 11);
        const auto kids = listed(doc, field.get("Kids"));
        // Object 12 was already separate from its field, so nothing is split: it stays the first
        // kid and the copies follow.
        EXPECT_EQ(kids.substr(0, 3), "12 ");
        const auto copy_on_4 = dict_at(doc, 4).get("Annots");
        // Object 15 must come through unchanged, since it is not an annotation list and something
        // else might refer to it. The page's entry is replaced by a direct array instead.
        EXPECT_EQ(dict_at(doc, 15).name("Not"), "AList");
        const Dict page4 = dict_at(doc, 4);
        ASSERT_NE(page4.get("Annots")->as_array(), nullptr);
        EXPECT_EQ(page4.get("Annots")->as_array()->size(), 1u);
        (void)copy_on_4;
        const auto fields = read::fields_with_adopted(doc).fields;
        const auto* k = form_fixture::named(fields, "k");
        ASSERT_EQ(k->widgets.size(), 3u);
        EXPECT_EQ(k->widgets[1].page, 1u);  // target order: 1 before 0
        EXPECT_EQ(k->widgets[2].page, 0u);
    }
    {
        auto doc = doc_of(dup_form());
        // `value_or(0)` turns a failure into a count that can't match the expected 1.
        ASSERT_EQ(lifecycle::duplicate_field(doc, "m", std::vector<std::uint64_t>{2}).value_or(0), 1u);
        // The page only holds a reference to its list, so adding to the list changes object 14,
        // from one entry to two, and leaves the page as it was.
        EXPECT_FALSE(doc.is_edited(5));  // page 5's list is indirect
        EXPECT_EQ(doc.get(14)->as_array()->size(), 2u);
    }
    // Every page taken: 0, nothing written. Any index out of range: nothing written.
    {
        // The four calls can share one document because none of them may write; the checks at the
        // end then cover them all together.
        auto doc = doc_of(dup_form());
        const auto next = doc.next_num();
        // The fallback is 9 and not 0, so a refusal can't pass for the expected "nothing to add".
        EXPECT_EQ(lifecycle::duplicate_field(doc, "k", std::vector<std::uint64_t>{2}).value_or(9), 0u);
        // Index 0 exists and 7 does not. The whole list must be checked before the first copy is
        // made, or a refusal could leave the work half done.
        EXPECT_EQ(lifecycle::duplicate_field(doc, "m", std::vector<std::uint64_t>{0, 7}).error().message(),
                  "page 8 does not exist");
        // Two different refusals: "none" is a field but offers no widget to copy, while "x" is not
        // a field at all.
        EXPECT_EQ(lifecycle::duplicate_field(doc, "none", std::vector<std::uint64_t>{1}).error().message(),
                  "none has no widget");
        EXPECT_EQ(lifecycle::duplicate_field(doc, "x", std::vector<std::uint64_t>{1}).error().message(),
                  "there is no field named \"x\"");
        // An unchanged next number rules out new objects, and `is_edited` rules out changes to the
        // two fields themselves.
        EXPECT_EQ(doc.next_num(), next);
        EXPECT_FALSE(doc.is_edited(10));
        EXPECT_FALSE(doc.is_edited(11));
    }
}

} // namespace

}  // namespace add_duplicate_test
