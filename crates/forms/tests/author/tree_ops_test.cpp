// Placing dotted names in the field tree, linking and unlinking fields, inherited entries,
// widgets in page annotation lists and free names.

#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tree_ops_test {

namespace {

namespace tree = quorvant_forms::author::tree;
namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// Catalog 1, pages 2, page 3, form 4.
const char* const kBase = "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";

// The catalog in kBase points to object 4 as the form, so the text passed in has to define object
// 4 and must not reuse numbers 1 to 3.
Doc form_doc(const std::string& form_and_more) { return doc_of(std::string(kBase) + form_and_more); }

// Looks the object up by number alone; the generation in the reference is ignored. Anything but a
// dictionary gives an empty Dict.
Dict dict_at(const Doc& doc, ObjRef r) {
    const auto o = doc.get(r.num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

std::string t_of(const Dict& d) {
    const Object* t = d.get("T");
    return t != nullptr && t->as_string() != nullptr ? t->as_string()->to_text() : "<none>";
}

// Entries that aren't references are dropped, so the size of the result can be smaller than that
// of the array. Tests that must count entries written in place use the array's own size.
std::vector<ObjRef> refs(const quorvant_cos::Array& a) {
    std::vector<ObjRef> out;
    for (const auto& e : a)
        if (const auto r = e.as_ref()) out.push_back(*r);
    return out;
}

// Joins copies of part with periods: dotted(3) gives "p.p.p".
std::string dotted(int parts, const std::string& part = "p") {
    std::string s;
    for (int i = 0; i < parts; ++i) s += (i ? "." : "") + part;
    return s;
}

TEST(FieldTreeNames, SplitsCountsAndRefuses) {
    // The two refusals are told apart by their text: one for too many parts, the other for a part
    // that is empty.
    const std::string count = "field names can have at most 32 parts";
    const std::string empty = "field names can't be empty, or have an empty part between periods";
    struct Row {
        std::string name;
        std::vector<std::string> parts;  // empty: refused with `error`
        std::string error;
    };
    // Blanks inside a part are kept, so "a. b" splits into "a" and " b". A part made only of
    // blanks counts as empty, which is why "a. .b" and a trailing tab are refused. The limit is
    // inclusive: 32 parts pass and 33 don't.
    const std::vector<Row> rows = {
        {"Text1", {"Text1"}, ""},
        {"a. b", {"a", " b"}, ""},
        {"a b.c ", {"a b", "c "}, ""},
        {dotted(32), std::vector<std::string>(32, "p"), ""},
        {dotted(33), {}, count},
        {"a.." + dotted(38), {}, count},  // 40 parts with an empty one fail on the count
        {"a..b", {}, empty},
        {"a. .b", {}, empty},
        {"", {}, empty},
        {".a", {}, empty},
        {"a.\t", {}, empty},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = tree::name_parts(r.name);
        // An empty parts vector can stand for a refusal because a name that is accepted has at
        // least one part.
        if (r.parts.empty()) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().message(), r.error);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error().message();
            EXPECT_EQ(*got, r.parts);
        }
    }
}

// Two names clash when they are equal or when one is the other followed by a period. In either
// prefix case one field would have to be both a field and the parent of another.
TEST(FieldTreeNames, ClashesOnlyOnEqualNamesAndDottedPrefixes) {
    struct Row {
        const char* a;
        const char* b;
        const char* message;  // null: no clash
    };
    // "Text1" and "Text10" share leading characters but no whole part, so they can live side by
    // side, as can "a.b" and "a.bc". The message puts the first argument first, so swapping the
    // arguments changes the wording. A quote inside a name is escaped in the message.
    const Row rows[] = {
        {"Text1", "Text10", nullptr},
        {"Text10", "Text1", nullptr},
        {"Text1", "Text1", "a field named \"Text1\" already exists"},
        {"Text1", "Text1.x", "\"Text1\" can't be used beside the field \"Text1.x\""},
        {"Text1.x", "Text1", "\"Text1.x\" can't be used beside the field \"Text1\""},
        {"a\"b", "a\"b", "a field named \"a\\\"b\" already exists"},
        {"a.b", "a.bc", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.b);
        const auto got = tree::clash(r.a, r.b);
        if (r.message == nullptr)
            EXPECT_FALSE(got.has_value()) << *got;
        else
            EXPECT_EQ(got.value_or("<none>"), r.message);
    }
}

// Attaching a field as a.b.c to an empty form has to create a and b, chain them through /Kids and
// /Parent, and give the field itself only its last part as /T. The field starts with a /Parent
// that points to an object that doesn't exist, to show that the old link is replaced.
TEST(FieldTreePlace, CreatesTheMissingAncestors) {
    auto doc = form_doc("4 0 obj << /Fields [] >> endobj\n"
                        "10 0 obj << /FT /Tx /Parent 99 0 R >> endobj\n");
    const ObjRef form{4, 0};
    const ObjRef field{10, 0};
    const auto parts = tree::name_parts("a.b.c");
    ASSERT_TRUE(parts.has_value());
    ASSERT_TRUE(tree::attach(doc, form, field, *parts).has_value());

    // Only the topmost new node goes into /Fields; b and the field are reached through /Kids.
    const auto top = refs(*dict_at(doc, form).get("Fields")->as_array());
    ASSERT_EQ(top.size(), 1u);
    const Dict a = dict_at(doc, top[0]);
    EXPECT_EQ(t_of(a), "a");
    // An entry of /Fields is a root of the tree and so has no /Parent.
    EXPECT_EQ(a.get("Parent"), nullptr);
    // A new node is written with /T as its first entry.
    EXPECT_EQ(a.entries().front().first, "T");
    const auto a_kids = refs(*a.get("Kids")->as_array());
    ASSERT_EQ(a_kids.size(), 1u);
    const Dict b = dict_at(doc, a_kids[0]);
    EXPECT_EQ(t_of(b), "b");
    // Links run both ways: a lists b in /Kids and b names a as /Parent. Code that walks down and
    // code that walks up both depend on them agreeing.
    EXPECT_EQ(b.reference("Parent"), top[0]);
    EXPECT_EQ(a_kids[0].generation, 0);
    EXPECT_EQ(refs(*b.get("Kids")->as_array()), std::vector<ObjRef>{field});
    const Dict c = dict_at(doc, field);
    EXPECT_EQ(t_of(c), "c");
    // The /Parent 99 0 R the field came with now points to the new node b.
    EXPECT_EQ(c.reference("Parent"), a_kids[0]);
    // Nothing on the path carried Ff or Q.
    EXPECT_EQ(c.get("Ff"), nullptr);
    EXPECT_EQ(c.get("Q"), nullptr);

    // The tree reads back with the full name.
    const auto fields = read::fields_with_adopted(doc).fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "a.b.c");

    // A top-level field loses a stale /Parent.
    const ObjRef other = doc.add(Object(Dict()));
    auto one = doc.update_dict(other.num, other.generation, [](Dict& d) { d.set("Parent", Object(ObjRef{10, 0})); });
    ASSERT_TRUE(one.has_value());
    ASSERT_TRUE(tree::attach(doc, form, other, std::vector<std::string>{"top"}).has_value());
    // Left in place, the old /Parent would make the field look like a child of object 10 to code
    // that walks upwards, although /Fields lists it as a root.
    EXPECT_EQ(dict_at(doc, other).get("Parent"), nullptr);
    // The list now holds the node a and the new field, so attaching adds to what is there.
    EXPECT_EQ(refs(*dict_at(doc, form).get("Fields")->as_array()).size(), 2u);
}

TEST(FieldTreePlace, ValueHoldersRefuseAndFlagHoldersAreGuarded) {
    // Object 5 carries a value, 6 carries nothing of note and 7 carries flags, so each kind of
    // parent can be tried with the same two fields, 10 without flags and 11 with its own.
    const std::string objects = "4 0 obj << /Fields [5 0 R 6 0 R 7 0 R] >> endobj\n"
                                "5 0 obj << /T (a) /V (x) /Kids [] >> endobj\n"
                                "6 0 obj << /T (plain) /Kids [] >> endobj\n"
                                "7 0 obj << /T (flags) /Ff 2 /Kids [] >> endobj\n"
                                "10 0 obj << /FT /Tx >> endobj\n"
                                "11 0 obj << /FT /Tx /Ff 4096 >> endobj\n";
    const ObjRef form{4, 0};
    struct Row {
        const char* name;
        const char* error;  // null: placed
    };
    // A value on a would be inherited by what is put below it, so a refuses the field at any
    // depth, a.x.y included. "plain" is refused because the node already has that name, even
    // though it has no field type. In "missing.a.b" the part a lies under a new node and has
    // nothing to do with the top-level a, so the value there doesn't matter.
    const Row rows[] = {
        {"a.b", "\"a\" holds a value for the fields under it, so \"a.b\" can't be put there"},
        {"a.x.y", "\"a\" holds a value for the fields under it, so \"a.x.y\" can't be put there"},
        {"plain.b", nullptr},
        {"plain", "a field named \"plain\" already exists"},
        {"missing.a.b", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A row that succeeds changes the tree, so each one starts from its own copy.
        auto doc = form_doc(objects);
        const auto parts = tree::name_parts(r.name);
        ASSERT_TRUE(parts.has_value());
        const auto placed = tree::attach(doc, form, {10, 0}, *parts);
        if (r.error != nullptr) {
            ASSERT_FALSE(placed.has_value());
            EXPECT_EQ(placed.error().message(), r.error);
        } else {
            EXPECT_TRUE(placed.has_value()) << placed.error().message();
        }
    }
    // The field that brings its own /V may go under the value holder.
    {
        auto doc = form_doc(objects);
        Dict overrides;
        overrides.set("V", quorvant_cos::PdfString::text("y"));
        // The last argument holds entries the field will have once it is placed. A /V among them
        // hides the one on a, so nothing would be inherited and the place is allowed.
        EXPECT_TRUE(tree::check_place(doc, form, {10, 0}, std::vector<std::string>{"a", "b"}, overrides));
        // The same place without the override is refused, which shows that the /V made the
        // difference.
        EXPECT_FALSE(tree::check_place(doc, form, {10, 0}, std::vector<std::string>{"a", "b"}, Dict()));
        EXPECT_EQ(tree::check_place(doc, form, {10, 0}, std::vector<std::string>{}, Dict()).error().message(),
                  "field names can't be empty");
    }
    // Under a parent carrying Ff the field gets Ff 0 and Q 0, unless it has its own Ff.
    {
        // /Ff passes down the tree, so a field without flags would take on the 2 of its new parent
        // just by being moved. Writing an explicit 0 stops that.
        auto doc = form_doc(objects);
        ASSERT_TRUE(tree::attach(doc, form, {10, 0}, std::vector<std::string>{"flags", "b"}));
        ASSERT_TRUE(tree::attach(doc, form, {11, 0}, std::vector<std::string>{"flags", "c"}));
        const Dict b = dict_at(doc, {10, 0});
        // Field 10 had neither entry and gets both as 0.
        EXPECT_EQ(b.integer("Ff"), 0);
        EXPECT_EQ(b.integer("Q"), 0);
        const Dict c = dict_at(doc, {11, 0});
        // Field 11 keeps its own 4096, since an entry of its own already hides the parent's. It
        // still gets /Q 0, so the two entries are decided separately.
        EXPECT_EQ(c.integer("Ff"), 4096);
        EXPECT_EQ(c.integer("Q"), 0);
        // New kids are added at the end, in the order of the calls.
        EXPECT_EQ(refs(*dict_at(doc, {7, 0}).get("Kids")->as_array()), (std::vector<ObjRef>{{10, 0}, {11, 0}}));
        const auto fields = read::fields_with_adopted(doc).fields;
        // Read through the field list, where inherited flags would show up: 0 and not the parent's
        // 2.
        EXPECT_EQ(form_fixture::named(fields, "flags.b")->flags, 0u);
    }
}

TEST(FieldTreePlace, FindsChildrenByTheirOwnPartOnly) {
    // The list sits in its own object and mixes an entry written in place, a node without /T (5),
    // a node whose /T is a name object (6) and a plain node (7), so one form covers each kind of
    // entry a lookup can meet.
    auto doc = form_doc("4 0 obj << /Fields 8 0 R >> endobj\n"
                        "8 0 obj [ << /T (inline) >> 5 0 R 6 0 R 7 0 R ] endobj\n"
                        "5 0 obj << /Kids [9 0 R] >> endobj\n"
                        "6 0 obj << /T /Named#20one >> endobj\n"
                        "7 0 obj << /T (a) /Kids [9 0 R] >> endobj\n"
                        "9 0 obj << /T (deep) /Parent 7 0 R >> endobj\n");
    const ObjRef form{4, 0};
    EXPECT_FALSE(tree::child_named(doc, form, std::nullopt, "inline"));  // not a reference
    // A /T written as a name is accepted too, and #20 in a PDF name stands for a space.
    EXPECT_EQ(tree::child_named(doc, form, std::nullopt, "Named one"), (ObjRef{6, 0}));
    EXPECT_EQ(tree::child_named(doc, form, std::nullopt, "a"), (ObjRef{7, 0}));
    // Node 5 has no /T, but its kid isn't treated as a child of the form on that account.
    EXPECT_FALSE(tree::child_named(doc, form, std::nullopt, "deep"));  // one level only
    // With a parent given, the search runs over that node's /Kids instead of the form's /Fields.
    EXPECT_EQ(tree::child_named(doc, form, ObjRef{7, 0}, "deep"), (ObjRef{9, 0}));
    // The reference to object 8 is followed, and the entry written in place counts as one of the
    // four.
    EXPECT_EQ(tree::list_of(doc, form, "Fields").size(), 4u);
    // A missing key and a missing object both give an empty list, so callers can loop over the
    // result without a check.
    EXPECT_TRUE(tree::list_of(doc, {6, 0}, "Kids").empty());
    EXPECT_TRUE(tree::list_of(doc, {999, 0}, "Kids").empty());
    // The names follow the order of the list. The entry written in place is included here,
    // although child_named can't return it for want of a reference, and the nameless node 5 is
    // left out.
    EXPECT_EQ(tree::top_names(doc), (std::vector<std::string>{"inline", "Named one", "a"}));
    // Linking writes the indirect list back as a direct array into the form.
    ASSERT_TRUE(tree::link(doc, form, std::nullopt, {9, 0}));
    const Dict form_dict = dict_at(doc, form);
    const Object* fields = form_dict.get("Fields");
    ASSERT_NE(fields->as_array(), nullptr);
    // Four old entries and the new one; the entry written in place survives the rewrite.
    EXPECT_EQ(fields->as_array()->size(), 5u);
    // The old array object is left as it was, so something else that refers to it sees no change.
    EXPECT_EQ(doc.get(8)->as_array()->size(), 4u);
}

TEST(FieldTreeDetach, FiltersTheHoldingList) {
    // A top-level field in a form without /Fields leaves /Fields [] behind.
    {
        auto doc = form_doc("4 0 obj << /DA (/Helv 0 Tf 0 g) >> endobj\n10 0 obj << /T (x) >> endobj\n");
        // The field has no /Parent, so the list to filter is the form's /Fields, which is created
        // empty when it is missing.
        ASSERT_TRUE(tree::detach(doc, {10, 0}));
        const Dict form = dict_at(doc, {4, 0});
        const Object* fields = form.get("Fields");
        ASSERT_NE(fields, nullptr);
        EXPECT_TRUE(fields->as_array()->empty());
        // The other entries of the form are carried through the rewrite.
        EXPECT_EQ(dict_at(doc, {4, 0}).get("DA")->as_string()->bytes, "/Helv 0 Tf 0 g");
    }
    // A kid leaves its parent's /Kids (every copy of it, matched by number and generation);
    // the parent stays even without kids, and the kid keeps its /Parent.
    {
        auto doc = form_doc("4 0 obj << /Fields [5 0 R] >> endobj\n"
                            "5 0 obj << /T (p) /Kids [10 0 R 10 1 R 10 0 R] >> endobj\n"
                            "10 0 obj << /T (x) /Parent 5 0 R >> endobj\n");
        // The field's /Parent decides which list is filtered: here the /Kids of object 5. Both
        // copies of 10 0 R go, while 10 1 R has another generation and stays.
        ASSERT_TRUE(tree::detach(doc, {10, 0}));
        EXPECT_EQ(refs(*dict_at(doc, {5, 0}).get("Kids")->as_array()), std::vector<ObjRef>{(ObjRef{10, 1})});
        EXPECT_EQ(refs(*dict_at(doc, {4, 0}).get("Fields")->as_array()), std::vector<ObjRef>{(ObjRef{5, 0})});
        // Detaching changes only the holding list. Code that puts the field elsewhere has to
        // settle /Parent itself, as attach does when it sets or removes the entry.
        EXPECT_EQ(dict_at(doc, {10, 0}).reference("Parent"), (ObjRef{5, 0}));
    }
    // A form written in place in the catalog is filtered there.
    {
        // Here /AcroForm is a dictionary inside the catalog and has no object number of its own,
        // so the edit has to be written to object 1.
        auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (x) >> >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                          "10 0 obj << /T (x) >> endobj\n11 0 obj << /T (y) >> endobj\n");
        ASSERT_TRUE(tree::detach(doc, {10, 0}));
        // The form is copied out in this one statement because the catalog Dict it lies in is a
        // temporary that ends with it.
        const Dict form = *dict_at(doc, {1, 0}).get("AcroForm")->as_dict();
        EXPECT_EQ(refs(*form.get("Fields")->as_array()), std::vector<ObjRef>{(ObjRef{11, 0})});
        EXPECT_EQ(form.get("DA")->as_string()->bytes, "x");
    }
    // Without a form nothing happens; without a /Root reference there is no form.
    {
        // The catalog has no /AcroForm. Detaching then counts as a success, since there is no list
        // the field could be in.
        auto doc = doc_of("1 0 obj << /Type /Catalog >> endobj\n10 0 obj << /T (x) >> endobj\n");
        EXPECT_TRUE(tree::detach(doc, {10, 0}));
    }
}

TEST(FieldTreeInherited, NearestAncestorWinsAndLoopsEnd) {
    // Both mid and top carry /Ff, and both x and top carry /Q, so the test shows which level wins
    // in each case.
    auto doc = form_doc("4 0 obj << /Fields [5 0 R] >> endobj\n"
                        "5 0 obj << /T (top) /FT /Tx /Ff 4096 /DA (/Cour 9 Tf 0 g) /Q 2 /Kids [6 0 R] >> endobj\n"
                        "6 0 obj << /T (mid) /Parent 5 0 R /Ff 2 /MaxLen 5 /Kids [10 0 R] >> endobj\n"
                        "10 0 obj << /T (x) /Parent 6 0 R /Q 1 >> endobj\n"
                        // A loop: 20 -> 21 -> 22 -> 21.
                        "20 0 obj << /T (l) /Parent 21 0 R >> endobj\n"
                        "21 0 obj << /FT /Ch /Parent 22 0 R >> endobj\n"
                        "22 0 obj << /FT /Btn /V (v) /Parent 21 0 R >> endobj\n");
    // Walks up from the field's parent and collects the entries a field can inherit. /T, /Parent
    // and /Kids belong to the node itself and don't appear in the result.
    const Dict got = tree::inherited(doc, {10, 0});
    std::vector<std::string> keys;
    for (const auto& [k, v] : got) keys.push_back(k);
    // The order shows the walk: /Ff and /MaxLen from the nearer node 6 come first, then /FT and
    // /DA from node 5. The /Ff 4096 on node 5 is skipped because 2 was already found.
    EXPECT_EQ(keys, (std::vector<std::string>{"Ff", "MaxLen", "FT", "DA"}));
    EXPECT_EQ(got.integer("Ff"), 2);  // the nearer ancestor
    EXPECT_EQ(got.get("Q"), nullptr);  // the field has its own

    const Dict looped = tree::inherited(doc, {20, 0});
    // The walk from 20 takes /FT /Ch from 21 and then /V from 22, whose /Btn comes too late. The
    // /Parent of 22 leads back to 21, which was already visited, and the walk ends with two
    // entries.
    EXPECT_EQ(looped.name("FT"), "Ch");
    EXPECT_NE(looped.get("V"), nullptr);
    EXPECT_EQ(looped.size(), 2u);

    // Writes the collected entries into the field, which makes it independent of its ancestors.
    // This has to happen before a field is moved, while the old parents can still be reached.
    ASSERT_TRUE(tree::own_inherited(doc, {10, 0}, got));
    EXPECT_EQ(dict_at(doc, {10, 0}).integer("MaxLen"), 5);
    // The field now has all of them itself, so a second look up the same tree finds nothing left
    // to inherit.
    EXPECT_TRUE(tree::inherited(doc, {10, 0}).empty());
    // An object that is not a dictionary cannot take entries.
    auto bad = doc_of("1 0 obj << /Type /Catalog >> endobj\n10 0 obj [1] endobj\n");
    // The message gives the object in reference form, with number and generation.
    EXPECT_EQ(tree::own_inherited(bad, {10, 0}, got).error().message(), "object 10 0 R is not a dictionary");
    // With no entries to write the kind of object doesn't matter, so this succeeds on the same
    // array.
    EXPECT_TRUE(tree::own_inherited(bad, {10, 0}, Dict()));
}

TEST(FieldTreePages, AppendsWidgetsWhereTheListLives) {
    // An indirect array is grown in its own object; the page keeps the reference.
    {
        auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /Annots 8 0 R >> endobj\n"
                          "8 0 obj [7 0 R] endobj\n");
        const auto page_before = doc.get(3);
        // The widget is passed as a plain object number and is listed with generation 0.
        ASSERT_TRUE(tree::add_to_page(doc, {3, 0}, 10));
        EXPECT_EQ(refs(*doc.get(8)->as_array()), (std::vector<ObjRef>{{7, 0}, {10, 0}}));
        EXPECT_EQ(dict_at(doc, {3, 0}).reference("Annots"), (ObjRef{8, 0}));
        // Only object 8 is rewritten, and a page that shares the array would see the new widget as
        // well.
        EXPECT_FALSE(doc.is_edited(3));
    }
    // A direct list grows in the page; a missing one is made; a reference to something else
    // is left alone and the page gets a list of its own.
    {
        auto doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /Annots [7 0 R] >> endobj\n"
                          "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                          "5 0 obj << /Type /Page /Parent 2 0 R /Annots 9 0 R >> endobj\n"
                          "9 0 obj << /Not /AnArray >> endobj\n"
                          "6 0 obj (not a page) endobj\n");
        // One call for each form /Annots can take: written in the page, missing, and a reference
        // to something that isn't an array.
        ASSERT_TRUE(tree::add_to_page(doc, {3, 0}, 10));
        ASSERT_TRUE(tree::add_to_page(doc, {4, 0}, 11));
        ASSERT_TRUE(tree::add_to_page(doc, {5, 0}, 12));
        EXPECT_EQ(refs(*dict_at(doc, {3, 0}).get("Annots")->as_array()), (std::vector<ObjRef>{{7, 0}, {10, 0}}));
        EXPECT_EQ(refs(*dict_at(doc, {4, 0}).get("Annots")->as_array()), (std::vector<ObjRef>{{11, 0}}));
        EXPECT_EQ(refs(*dict_at(doc, {5, 0}).get("Annots")->as_array()), (std::vector<ObjRef>{{12, 0}}));
        // The dictionary in object 9 isn't a list of annotations and may serve something else, so
        // it must not be overwritten.
        EXPECT_EQ(doc.get(9)->as_dict()->name("Not"), "AnArray");
        // Object 6 is a string and has nowhere to hold /Annots, so the call reports an error.
        EXPECT_EQ(tree::add_to_page(doc, {6, 0}, 13).error().message(), "object 6 0 R is not a dictionary");
    }
}

// free_name appends the lowest number from 1 upwards that gives a name clashing with neither the
// fields nor the extra names passed last.
TEST(FieldTreeFreeNames, SkipsTakenNamesAndPrefixes) {
    // Only the name is filled in, as that is all these lookups need.
    const auto field = [](std::string name) {
        quorvant_forms::Field f;
        f.name = std::move(name);
        return f;
    };
    const std::vector<quorvant_forms::Field> fields = {field("Text1"), field("Text2.x"), field("Check Box1.a.b")};
    // Text1 is taken as it stands and Text2 as the parent of Text2.x, so the first free number is
    // 3.
    EXPECT_EQ(tree::free_name("Text", fields, {}), "Text3");
    EXPECT_EQ(tree::free_name("Check Box", fields, {}), "Check Box2");
    // No field is called List Box1, but the extra list holds it. A caller can thus reserve names
    // that aren't in the document yet.
    EXPECT_EQ(tree::free_name("List Box", fields, std::vector<std::string>{"List Box1"}), "List Box2");
    // With nothing taken the numbering starts at 1, not at the bare word.
    EXPECT_EQ(tree::free_name("Text", {}, {}), "Text1");
    // A large form: every name taken up to 10,000 is looked up in one set.
    std::vector<quorvant_forms::Field> many;
    // Odd numbers are taken only as a parent, as in Text1.a, and even ones directly, as in Text2.
    // Both kinds have to block their number for the result to be Text10001.
    for (int i = 1; i <= 10'000; ++i) many.push_back(field("Text" + std::to_string(i) + (i % 2 ? ".a" : "")));
    EXPECT_EQ(tree::free_name("Text", many, {}), "Text10001");
}

} // namespace

}  // namespace tree_ops_test
