// Field trees of an import: roots, full names, renames, registration, splitting and kids.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_organize/import/fields.hpp"
#include "support.hpp"

namespace fields_test {

namespace {

using namespace import_test;
using quorvant_organize::OrganizeError;
namespace fields = quorvant_organize::import::fields;
using Pairs = std::vector<fields::RenamePair>;

// The target's own fields (Name; Address.City; Total, found only through its widget), and the
// copies of an import that are in neither its page tree nor its /Fields yet (20 and up).
const char* kTarget = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [12 0 R << /Subtype /Widget /Parent 10 0 R >> 10 0 R] >> endobj
10 0 obj << /FT /Tx /T (Name) /Subtype /Widget /Rect [0 0 1 1] >> endobj
11 0 obj << /T (Address) /Kids [13 0 R] >> endobj
12 0 obj << /Subtype /Widget /Rect [0 0 1 1] /Parent 14 0 R >> endobj
13 0 obj << /FT /Tx /T (City) /Parent 11 0 R >> endobj
14 0 obj << /FT /Tx /T (Total) /Kids [12 0 R] >> endobj
20 0 obj << /FT /Tx /T (Name) >> endobj
21 0 obj << /FT /Tx /T (Name) >> endobj
22 0 obj << /T (Address) /Kids [23 0 R] >> endobj
23 0 obj << /FT /Tx /T (Zip) /Parent 22 0 R >> endobj
24 0 obj << /Kids [25 0 R] >> endobj
25 0 obj << /FT /Tx /T (Total) /Parent 24 0 R >> endobj
26 0 obj << /T (Loop) /Kids [27 0 R] >> endobj
27 0 obj << /T (Inner) /Kids [26 0 R] >> endobj
28 0 obj << /FT /Tx /T <FEFF004E0061006D0065> >> endobj
29 0 obj << /FT /Tx /T (name) >> endobj
)";

// The result is in order of discovery and may repeat a root: object 10 comes once from /Fields and
// once as a widget without /Parent. Code that uses the list has to cope with repeats. Object 14 is
// found only because its widget 12 is on a page.
TEST(FieldRoots, FieldsThenTheTopsOfWidgetParentChains) {
    Document doc = open_body(kTarget);
    auto roots = fields::field_roots(doc);
    ASSERT_TRUE(roots);
    // The /Fields entries, then widget 12's root 14 and widget 10 itself; the widget written
    // directly in /Annots is skipped.
    EXPECT_EQ(*roots, (std::vector<ObjRef>{{10, 0}, {11, 0}, {14, 0}, {10, 0}}));
}

// There is no /AcroForm in the first document, so its roots come from the widgets alone. The climb
// along /Parent needs a limit, or the two cycles would never end.
TEST(FieldRoots, ParentCyclesEndAndBrokenPageTreesFail) {
    Document cyclic = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [4 0 R 6 0 R] >> endobj\n"
        "4 0 obj << /Subtype /Widget /Parent 5 0 R >> endobj\n"
        "5 0 obj << /T (a) /Parent 4 0 R >> endobj\n"
        "6 0 obj << /Subtype /Widget /Parent 6 0 R >> endobj\n");
    auto roots = fields::field_roots(cyclic);
    ASSERT_TRUE(roots);
    // 32 steps from 4 between 4 and 5 end on 4; a self-parent ends at once.
    EXPECT_EQ(*roots, (std::vector<ObjRef>{{4, 0}, {6, 0}}));

    Document no_tree = open_body("1 0 obj << /Type /Catalog >> endobj\n");
    // A missing page tree is an error and not an empty list, so a caller can tell it from a
    // document without fields.
    EXPECT_EQ(fields::field_roots(no_tree).error().kind, OrganizeError::Kind::NoPageTree);
}

// An empty part adds no dot, which lets a field without /T hand its parent's name on unchanged to
// its kids.
TEST(FullNames, PartialNamesJoinWithDots) {
    EXPECT_EQ(fields::qualified_optional("", ""), "");
    EXPECT_EQ(fields::qualified_optional("a", ""), "a");
    EXPECT_EQ(fields::qualified_optional("", "b"), "b");
    EXPECT_EQ(fields::qualified_optional("a", "b"), "a.b");
    Document doc = open_body(kTarget);
    fields::Names taken;
    // One visited set serves the four roots. It also ends the cycle 26, 27, 26: the walk adds
    // "Loop" and "Loop.Inner" and stops before "Loop.Inner.Loop".
    fields::RefSet visited;
    for (std::uint32_t root : {11u, 24u, 26u, 28u})
        fields::collect_names(doc, ObjRef{root, 0}, "", visited, 0, taken);
    // Inner nodes count as names too, hence "Address" beside "Address.City". Object 24 has no /T,
    // so its kid is plain "Total".
    EXPECT_EQ(taken, (fields::Names{"Address", "Address.City", "Total", "Loop", "Loop.Inner",
                                    "Name"}));
}

TEST(ResolveFieldConflicts, RenamesTheHighestCollidingLevel) {
    struct Row {
        const char* what;
        std::vector<std::uint32_t> roots;
        std::string extra_taken;  // a field added to the target's /Fields first, as object 15
        Pairs pairs;
        std::vector<std::pair<std::uint32_t, std::string>> titles;
    };
    // A new name counts as taken at once: object 20 becomes "Name-1", so 21 must go on to
    // "Name-2". Renaming 22 to "Address-1" already makes its kid "Address-1.Zip", so the kid keeps
    // /T and gets no pair. "Total" collides although the target's /Fields does not list it. Naming
    // root 26 twice must not make it collide with itself.
    const Row rows[] = {
        {"two copies of a taken name", {20, 21}, "", {{"Name", "Name-1"}, {"Name", "Name-2"}},
         {{20, "Name-1"}, {21, "Name-2"}}},
        {"the next number is free", {20}, "(Name-1)", {{"Name", "Name-2"}}, {{20, "Name-2"}}},
        {"kids follow their renamed parent", {22}, "", {{"Address", "Address-1"}},
         {{22, "Address-1"}, {23, "Zip"}}},
        {"a nameless parent passes its name on", {24}, "", {{"Total", "Total-1"}},
         {{24, "<none>"}, {25, "Total-1"}}},
        {"a cycle in the copied tree", {26, 26}, "", {}, {{26, "Loop"}, {27, "Inner"}}},
        {"names in UTF-16 compare as text; case matters", {28, 29}, "", {{"Name", "Name-1"}},
         {{28, "Name-1"}, {29, "name"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string body = kTarget;
        if (!row.extra_taken.empty()) {
            // The offset 9 is the length of "/Fields [", so the new entry lands just inside the
            // bracket: "/Fields [15 0 R 10 0 R 11 0 R]". Number 15 is free in kTarget.
            const auto at = body.find("/Fields [10 0 R");
            body.insert(at + 9, "15 0 R ");
            body += "15 0 obj << /FT /Tx /T " + row.extra_taken + " >> endobj\n";
        }
        // Opened anew for each row, because the call renames the copies in the document itself and
        // the rows reuse the same object numbers.
        Document doc = open_body(body);
        std::vector<ObjRef> roots;
        for (auto n : row.roots) roots.push_back({n, 0});
        auto pairs = fields::resolve_field_conflicts(doc, roots);
        ASSERT_TRUE(pairs) << pairs.error().message();
        EXPECT_EQ(*pairs, row.pairs);
        // The pairs alone would not show whether the new names were written, or written at the
        // right level, so the objects are read back.
        for (const auto& [num, text] : row.titles) EXPECT_EQ(title(doc, {num, 0}), text) << num;
        // The target's own fields keep their names.
        EXPECT_EQ(title(doc, {10, 0}), "Name");
    }
}

TEST(CombineFieldConflicts, EachLaterFileIsTestedAgainstEveryEarlierOne) {
    // Each file has one field with the same name. The argument supplies /Pages; left empty, it
    // makes a file whose field exists but whose page tree can't be found.
    auto signed_file = [](const std::string& extra_catalog) {
        return open_body("1 0 obj << /Type /Catalog " + extra_catalog +
                         " /AcroForm << /Fields [3 0 R] >> >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                         "3 0 obj << /FT /Sig /T (Signature) >> endobj\n");
    };
    Document a = signed_file("/Pages 2 0 R"), b = signed_file("/Pages 2 0 R"),
             c = signed_file("/Pages 2 0 R"), broken = signed_file("");
    // The broken file stands between good ones on purpose. If its field counted, b would get
    // "Signature-2" instead of "Signature-1".
    const std::vector<const Document*> docs{&a, &broken, &b, &c};
    const auto lists = fields::combine_field_conflicts(docs);
    // The broken file still has its place in the result, so lists[i] belongs to docs[i].
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0], Pairs{});
    EXPECT_EQ(lists[1], Pairs{});  // no page tree: no list, no names taken
    EXPECT_EQ(lists[2], (Pairs{{"Signature", "Signature-1"}}));
    // c is tested against the names a and b end up with: "Signature" and "Signature-1" are gone,
    // so the next free one is "Signature-2".
    EXPECT_EQ(lists[3], (Pairs{{"Signature", "Signature-2"}}));
    // Nothing was written.
    EXPECT_EQ(title(b, {3, 0}), "Signature");
    EXPECT_TRUE(b.modified_objects().empty());
}

// Roots already listed stay where they are and new ones follow. In the last row /Fields starts as
// 21, so adding 20, 21 and 20 gives 21, 20.
TEST(RegisterFields, ListsEachRootOnceAndWritesOnlyFields) {
    struct Row {
        const char* what;
        std::string catalog;
        std::string more;
        std::vector<std::uint32_t> fields;
        // The catalog has to change only when it needs a new /AcroForm reference. With an indirect
        // form it already has one, and rewriting it would add a needless object to the save.
        bool catalog_changes;
    };
    const Row rows[] = {
        {"no AcroForm", "", "", {20, 21}, true},
        {"direct AcroForm moves into an object", "/AcroForm << /DA (/Helv 0 Tf 0 g) /Fields [20 0 R] >>",
         "", {20, 21}, true},
        {"indirect AcroForm and indirect Fields", "/AcroForm 40 0 R",
         "40 0 obj << /Fields 41 0 R /NeedAppearances true >> endobj\n41 0 obj [21 0 R] endobj\n",
         {21, 20}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R " + row.catalog +
                                 " >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n" +
                                 row.more);
        const Dict before = dict_at(doc, {1, 0});
        // Object 20 is given twice to test repeats within one call. Neither 20 nor 21 exists in
        // these documents, so registering works on the references without reading the fields.
        const std::vector<ObjRef> roots{{20, 0}, {21, 0}, {20, 0}};
        ASSERT_TRUE(fields::register_fields(doc, roots));
        const Dict catalog = dict_at(doc, {1, 0});
        EXPECT_EQ(doc.is_edited(1), row.catalog_changes);
        const auto form = catalog.reference("AcroForm");
        // In each row the form must end up as an object of its own, including the one that was
        // written directly in the catalog.
        ASSERT_TRUE(form);
        const Dict acro = dict_at(doc, *form);
        Array expected;
        for (auto n : row.fields) expected.emplace_back(ObjRef{n, 0});
        EXPECT_EQ(*acro.get("Fields"), Object(expected));
        // The other entries stay; nothing else is added.
        std::size_t others = 0;
        // Adds 1 for each key other than /Fields: none in the first row, /DA in the second,
        // /NeedAppearances in the third.
        for (const auto& [k, v] : acro) others += k != "Fields";
        const Object* old = before.get("AcroForm");
        std::size_t others_before = 0;
        // Without an old form the count stays 0, so a newly made form may hold nothing but
        // /Fields.
        if (old) {
            const Dict was = old->as_dict() ? *old->as_dict() : dict_at(doc, *old->as_ref());
            for (const auto& [k, v] : was) others_before += k != "Fields";
        }
        EXPECT_EQ(others, others_before);
    }
}

TEST(RegisterFields, EmptyListsAndMissingCatalogs) {
    Document doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
    // Nothing to register means nothing to write; not even an empty /AcroForm may appear.
    ASSERT_TRUE(fields::register_fields(doc, {}));
    EXPECT_TRUE(doc.modified_objects().empty());
    // A number as /Root leaves the document without a catalog. This comes after the check for
    // modified objects, which needs the document as it was opened.
    doc.trailer_mut().set("Root", Object(7));
    auto r = fields::register_fields(doc, std::vector<ObjRef>{{20, 0}});
    ASSERT_FALSE(r);
    // A missing catalog is reported with the message for a missing page tree.
    EXPECT_EQ(r.error().message(), "the document has no page tree");
}

TEST(FieldAndWidget, SplitsEntriesAndAdditionalActionsByOwner) {
    // Object 4 is a field and its widget in one dictionary, with its /AA in object 3. /ca and /CA,
    // like /F and /Ff, are there because near-equal keys go to different sides, so keys must be
    // compared exactly.
    Document doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /K << /S /JavaScript /JS (k) >> /U << /S /JavaScript /JS (u) >> >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 1 1] /AA 3 0 R /V (x)"
        " /MK << >> /ca 1 /CA 1 /F 4 /Ff 2 /StructParent 1 /DA (/Helv 0 Tf) >> endobj\n"
        "5 0 obj << /Subtype /Widget /AA 7 /AP << >> >> endobj\n"
        "6 0 obj << /Subtype /Widget /AA << /K 1 >> >> endobj\n");
    // Lists the keys in the order the dictionary yields them, so the comparisons also check that
    // both halves keep the order of the source.
    auto keys = [](const Dict& d) {
        std::vector<std::string> out;
        for (const auto& [k, v] : d) out.push_back(k);
        return out;
    };
    auto [field, widget] = fields::field_and_widget(doc, dict_at(doc, {4, 0}));
    EXPECT_EQ(keys(field), (std::vector<std::string>{"FT", "T", "AA", "V", "ca", "Ff", "DA"}));
    EXPECT_EQ(keys(widget), (std::vector<std::string>{"Type", "Subtype", "Rect", "AA", "MK", "CA",
                                                      "F", "StructParent"}));
    // The triggers are divided by owner: /K, the keystroke action, belongs to the field, and /U,
    // the mouse button release, to the widget. Both sides therefore get an /AA, each a dictionary
    // with its own part.
    EXPECT_EQ(keys(*field.get("AA")->as_dict()), std::vector<std::string>{"K"});
    EXPECT_EQ(keys(*widget.get("AA")->as_dict()), std::vector<std::string>{"U"});

    // An /AA that is no dictionary goes to the field unchanged; a side without triggers gets
    // no /AA.
    auto [f5, w5] = fields::field_and_widget(doc, dict_at(doc, {5, 0}));
    EXPECT_EQ(*f5.get("AA"), Object(7));
    EXPECT_FALSE(w5.get("AA"));
    // Object 6 has the field trigger /K only, so the widget's share is empty and its /AA is left
    // out instead of written as an empty dictionary.
    auto [f6, w6] = fields::field_and_widget(doc, dict_at(doc, {6, 0}));
    EXPECT_TRUE(f6.get("AA"));
    EXPECT_FALSE(w6.get("AA"));
}

// Where /Kids is stored decides which object is rewritten: the separate array if there is one,
// otherwise the field. Objects 5 and 9 don't exist here, so adding a kid does not depend on
// reading it.
TEST(AddKid, RewritesOnlyWhatHoldsTheKids) {
    Document doc = open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /T (indirect) /Kids 4 0 R >> endobj\n"
        "4 0 obj [5 0 R] endobj\n"
        "6 0 obj << /T (direct) /Kids [5 0 R] >> endobj\n"
        "7 0 obj << /T (none) >> endobj\n"
        "8 0 obj (not a field) endobj\n");
    ASSERT_TRUE(fields::add_kid(doc, {3, 0}, 9));
    // /Kids of object 3 is a reference to array 4. The array grows and the reference stays valid,
    // so the field needs no edit.
    EXPECT_FALSE(doc.is_edited(3));
    // The new kid goes to the end, which leaves the places of the earlier kids unchanged.
    EXPECT_EQ(*doc.get(4), arr({ref(5), ref(9)}));
    ASSERT_TRUE(fields::add_kid(doc, {6, 0}, 9));
    EXPECT_EQ(*dict_at(doc, {6, 0}).get("Kids"), arr({ref(5), ref(9)}));
    // A field without /Kids gets a new array holding just this kid.
    ASSERT_TRUE(fields::add_kid(doc, {7, 0}, 9));
    EXPECT_EQ(*dict_at(doc, {7, 0}).get("Kids"), arr({ref(9)}));
    // Object 8 exists but is a string. It has no place for /Kids, so the call fails and names the
    // object instead of replacing it.
    auto r = fields::add_kid(doc, {8, 0}, 9);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "object 8 0 R is not a dictionary");
}

}  // namespace

}  // namespace fields_test
