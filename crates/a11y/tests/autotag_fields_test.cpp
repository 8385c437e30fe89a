// Automatic tagging of form fields on documents built in the test: a new tree, an existing tree
// of the simple shape extended after its largest key, and every shape it refuses without
// writing anything.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_a11y/autotag_fields.hpp"
#include "quorvant_cos/document/document.hpp"
#include "checker_support.hpp"
#include "support.hpp"

namespace a11y_test::field_tag {
namespace {

namespace af = quorvant_a11y::autotag_fields;
using quorvant_cos::Array;

// Two pages (3 and 4); page 3 lists the widgets 5 and 6 and the link 7, page 4 lists widget 6
// again and widget 8. `catalog` goes into the catalog; `objects` are added (from 20 on).
std::string form_pdf(std::string_view catalog = "", std::string_view objects = "",
                     std::string_view widget8 = "") {
    // Object numbers 1 to 8 are taken here, which is why added objects start at 20. Page 3 also
    // lists a widget written directly into /Annots; it has no object number, so nothing could
    // refer to it. `catalog` lands inside the catalog's dictionary and `widget8` inside that of
    // widget 8, so both must be plain key and value pairs.
    std::string o =
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 8 0 R] >> " +
        std::string(catalog) +
        " >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R "
        "<< /Subtype /Widget /Rect [0 0 1 1] >>] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 8 0 R] >> "
        "endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [0 20 10 30] >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Link /Rect [0 40 10 50] >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [0 0 10 10] " +
        std::string(widget8) + " >> endobj\n" + std::string(objects);
    return pdf_of(o);
}

Dict catalog(const Doc& doc) { return catalog_of(doc); }

// An existing tree: root 20 over the Document element 21, parent tree 22 holding `nums`;
// `root_extra` goes into the root.
std::string tree(std::string_view nums, std::string_view root_extra = "",
                 std::string_view document = "<< /S /Document /P 20 0 R /K 23 0 R >>") {
    // `nums` is the inside of the array, keys and values in turn: "0 23 0 R 1 23 0 R" maps the
    // keys 0 and 1 to element 23. The Document element's /K is a single reference and not an
    // array, so a run that adds kids has to turn it into one first.
    return "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree 22 0 R " + std::string(root_extra) +
           " >> endobj\n21 0 obj " + std::string(document) + " endobj\n22 0 obj << /Nums [" +
           std::string(nums) +
           "] >> endobj\n23 0 obj << /S /P /P 21 0 R >> endobj\n";
}

// The catalog has no structure tree but does have a /MarkInfo, so this covers building a tree from
// nothing while keeping an entry that is already there.
TEST(TagFormFields, NewTreeOverThePageWidgets) {
    Doc doc = open_bytes(form_pdf("/MarkInfo << /Suspects false >>"));
    // Must be read before tagging: the new root, Document element and parent tree are expected to
    // take the next three free numbers in that order.
    const auto first = doc.next_num();
    auto r = af::tag_form_fields(doc);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, 3u);
    const ObjRef root{first, 0}, document{first + 1, 0}, tree_ref{first + 2, 0};
    const Dict cat = catalog(doc);
    EXPECT_EQ(cat.reference("StructTreeRoot"), root);
    const Dict mark = *cat.get("MarkInfo")->as_dict();
    // The old entry is still there beside the new one, so /MarkInfo was extended and not replaced.
    EXPECT_EQ(mark.get("Suspects")->as_bool(), false);
    EXPECT_EQ(mark.get("Marked")->as_bool(), true);

    const Dict rd = dict_of(doc, root);
    EXPECT_EQ(rd.name("Type"), "StructTreeRoot");
    EXPECT_EQ(rd.reference("K"), document);
    EXPECT_EQ(rd.reference("ParentTree"), tree_ref);
    // A new tree gets no next key. The test on existing trees shows that the entry is kept up to
    // date where it is present.
    EXPECT_FALSE(rd.get("ParentTreeNextKey"));
    const Dict dd = dict_of(doc, document);
    EXPECT_FALSE(dd.get("Type"));
    EXPECT_EQ(dd.name("S"), "Document");
    EXPECT_EQ(dd.reference("P"), root);
    const Array kids = *dd.get("K")->as_array();
    // The loop below indexes `kids` by the position in `want`, so a wrong size has to end the test
    // here.
    ASSERT_EQ(kids.size(), 3u);

    // Widgets 5 and 6 from page 3 (6 not again from page 4), then 8 from page 4; the link and
    // the direct widget are passed over.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> want{{5, 3}, {6, 3}, {8, 4}};
    // Filled along the way with the pairs expected in the parent tree, so that the whole array can
    // be compared at once after the loop.
    Array nums;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto [widget, page] = want[i];
        SCOPED_TRACE(widget);
        const Dict e = dict_at(doc, &kids[i]);
        std::vector<std::string> keys;
        for (const auto& [k, v] : e) keys.push_back(k);
        // Comparing the full key list pins the order too and makes any additional entry, such as a
        // /Type, a failure.
        EXPECT_EQ(keys, (std::vector<std::string>{"S", "P", "Pg", "K"}));
        EXPECT_EQ(e.name("S"), "Form");
        EXPECT_EQ(e.reference("P"), document);
        // The page is the one where the widget is first listed: widget 6 is in the /Annots of both
        // pages and belongs to page 3.
        EXPECT_EQ(e.reference("Pg"), (ObjRef{page, 0}));
        const Dict* objr = e.get("K")->as_dict();
        ASSERT_TRUE(objr);
        EXPECT_EQ(objr->name("Type"), "OBJR");
        EXPECT_EQ(objr->reference("Obj"), (ObjRef{widget, 0}));
        EXPECT_EQ(objr->reference("Pg"), (ObjRef{page, 0}));
        // Keys run on across pages and do not start again on each one: widgets 5 and 6 on page 3
        // get 0 and 1, widget 8 on page 4 gets 2.
        EXPECT_EQ(dict_of(doc, ObjRef{widget, 0}).integer("StructParent"),
                  static_cast<std::int64_t>(i));
        nums.push_back(Object::integer(static_cast<std::int64_t>(i)));
        nums.push_back(kids[i]);
    }
    EXPECT_FALSE(dict_of(doc, ObjRef{7, 0}).get("StructParent"));
    // The whole array must be 0, first Form, 1, second Form, 2, third Form, with the values being
    // the same references as in the Document element's /K.
    EXPECT_EQ(*dict_of(doc, tree_ref).get("Nums"), Object(nums));

    // The widgets now carry /StructParent, so a second run on the same document has nothing left
    // to do and says so as an error.
    auto again = af::tag_form_fields(doc);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "the AcroForm has no untagged page widgets");
}

// Each case varies only the existing parent tree and the root's next key. The new keys must follow
// the largest one present, and whatever was in the tree must stay in front of what is added.
TEST(TagFormFields, ExistingTreeExtendedAfterItsLargestKey) {
    struct Case {
        const char* name;
        std::string nums;
        std::string root_extra;
        // `first` is the key expected on widget 5, with widget 6 getting the one after. `next_key`
        // is what the root must hold afterwards; nullopt means that the entry was absent and must
        // not be added.
        std::int64_t first;
        std::optional<std::int64_t> next_key;
    };
    // With keys 0, 1 and 7 the largest is 7, so the widgets get 8 and 9 and the next key becomes
    // 10; the gap from 2 to 6 is not filled. The real 2.0 counts as the integer 2 and leads to 3
    // and 4. An empty array starts at 0, and two widgets move the next key to 2.
    const std::vector<Case> cases{
        {"keys 0, 1 and 7", "0 23 0 R 1 23 0 R 7 23 0 R", "/ParentTreeNextKey 8", 8, 10},
        {"without a next key", "0 23 0 R 1 23 0 R 7 23 0 R", "", 8, std::nullopt},
        {"a whole real key", "2.0 23 0 R", "", 3, std::nullopt},
        {"an empty array", "", "/ParentTreeNextKey 0", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Widget 8 is tagged already: only 5 and 6 are new.
        Doc doc = open_bytes(form_pdf("/StructTreeRoot 20 0 R", tree(c.nums, c.root_extra),
                                      "/StructParent 99"));
        auto r = af::tag_form_fields(doc);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, 2u);
        EXPECT_EQ(dict_of(doc, ObjRef{5, 0}).integer("StructParent"), c.first);
        EXPECT_EQ(dict_of(doc, ObjRef{6, 0}).integer("StructParent"), c.first + 1);
        EXPECT_EQ(dict_of(doc, ObjRef{20, 0}).integer("ParentTreeNextKey"), c.next_key);
        // The Document element's former single kid comes first; /K moves to the end.
        const Dict dd = dict_of(doc, ObjRef{21, 0});
        EXPECT_EQ(dd.entries().back().first, "K");
        const Array kids = *dd.get("K")->as_array();
        ASSERT_EQ(kids.size(), 3u);
        // The single reference that was the value of /K is now the first item of an array,
        // followed by the two new Form elements.
        EXPECT_EQ(kids[0], Object(ObjRef{23, 0}));
        const Array nums = *dict_of(doc, ObjRef{22, 0}).get("Nums")->as_array();
        // Guards the unsigned subtraction below. The smallest case, the empty array, ends with
        // exactly four entries: two keys and two values.
        ASSERT_GE(nums.size(), 4u);
        // The last four entries are the two new pairs. For the first case they read 8, Form of
        // widget 5, 9, Form of widget 6.
        EXPECT_EQ(nums[nums.size() - 4], Object::integer(c.first));
        EXPECT_EQ(nums[nums.size() - 3], kids[1]);
        EXPECT_EQ(nums[nums.size() - 2], Object::integer(c.first + 1));
        EXPECT_EQ(nums[nums.size() - 1], kids[2]);
        EXPECT_EQ(catalog(doc).reference("StructTreeRoot"), (ObjRef{20, 0}));
        // This catalog had no /MarkInfo, so the entry has been created, while the reference to the
        // root above is unchanged.
        EXPECT_EQ(catalog(doc).get("MarkInfo")->as_dict()->get("Marked")->as_bool(), true);
    }
}

// Runs through the shapes of an existing tree that are refused, then through faults of the catalog
// and the AcroForm. Apart from the two cases with a broken /Root, each also checks that the
// document has no modified objects.
TEST(TagFormFields, RefusalsWriteNothing) {
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    struct Case {
        const char* name;
        std::string catalog;
        std::string objects;
        std::string want;
    };
    const std::string root = "/StructTreeRoot 20 0 R";
    // The cases go from the root over its /K to the parent tree and its keys. A role map leading
    // to Document does not help, as the element's own /S must be /Document. A key of 2.5 is
    // refused although 2.0 is accepted. The largest 64-bit key leaves no successor at all; one
    // below it leaves a single free key, too few for the three widgets, and that gives a different
    // message.
    const std::vector<Case> cases{
        {"root not a reference", "/StructTreeRoot << /K 21 0 R >>", tree("0 23 0 R"),
         "the structure tree root must be an indirect reference"},
        {"root not a dictionary", "/StructTreeRoot 24 0 R", tree("") + "24 0 obj 5 endobj\n",
         "the structure tree root is invalid"},
        {"root K an array", root,
         "20 0 obj << /Type /StructTreeRoot /K [21 0 R] /ParentTree 22 0 R >> endobj\n"
         "21 0 obj << /S /Document >> endobj\n22 0 obj << /Nums [] >> endobj\n",
         "the structure tree root K must be an indirect reference"},
        {"root K a Sect", root, tree("", "", "<< /S /Sect /P 20 0 R >>"),
         "the structure tree root must point directly to a Document element"},
        {"Document only through the role map", root,
         tree("", "/RoleMap << /Doc /Document >>", "<< /S /Doc /P 20 0 R >>"),
         "the structure tree root must point directly to a Document element"},
        {"parent tree direct", root,
         "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree << /Nums [] >> >> endobj\n"
         "21 0 obj << /S /Document >> endobj\n",
         "the structure parent tree must be an indirect reference"},
        {"parent tree not a dictionary", root,
         "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree 22 0 R >> endobj\n"
         "21 0 obj << /S /Document >> endobj\n22 0 obj [0 21 0 R] endobj\n",
         "the structure parent tree is invalid"},
        {"parent tree with kids", root,
         "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree 22 0 R >> endobj\n"
         "21 0 obj << /S /Document >> endobj\n22 0 obj << /Kids [24 0 R] >> endobj\n"
         "24 0 obj << /Nums [0 21 0 R] /Limits [0 0] >> endobj\n",
         "the structure parent tree must use a direct Nums array"},
        {"odd entries", root, tree("0 23 0 R 1"), "the structure parent tree has an odd number of entries"},
        {"a key of 2.5", root, tree("0 23 0 R 2.5 23 0 R"), "the structure parent tree has a non-integer key"},
        {"a name key", root, tree("/a 23 0 R"), "the structure parent tree has a non-integer key"},
        {"a negative key", root, tree("-1 23 0 R"), "the structure parent tree has a negative key"},
        {"the largest key", root, tree(max + " 23 0 R"), "the structure parent tree has no available key"},
        {"keys run out", root, tree(std::to_string(std::numeric_limits<std::int64_t>::max() - 1) + " 23 0 R"),
         "too many form widgets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Widget 8 stays untagged here, so three widgets are waiting and a refusal cannot come
        // from having nothing to tag.
        Doc doc = open_bytes(form_pdf(c.catalog, c.objects));
        auto r = af::tag_form_fields(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.want);
        EXPECT_TRUE(doc.modified_objects().empty());
    }

    // The document-level refusals.
    const auto refusal = [](const std::string& objects, std::string_view trailer_root) {
        // The names in double braces are placeholders for build_pdf. Writing the trailer here lets
        // a case choose its own /Root and catalog, which form_pdf does not allow.
        std::string t = "%PDF-1.7\n" + objects + "{{xref}}trailer << /Size {{size}} " +
                        std::string(trailer_root) + " >>\nstartxref\n{{startxref}}\n%%EOF\n";
        Doc doc = open_bytes(quorvant_testkit::build_pdf(t));
        auto r = af::tag_form_fields(doc);
        EXPECT_TRUE(doc.modified_objects().empty());
        // An unexpected success comes back as the word "tagged", so the comparison fails with a
        // readable text and error() is not called on a value.
        return r ? std::string("tagged") : r.error();
    };
    // An empty page tree: none of the documents built with it can have a page widget.
    const std::string pages = "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    // The file is opened with a proper catalog and /Root is changed afterwards in memory, once to
    // a dictionary written directly and once to a reference to something else.
    for (const bool reference : {false, true}) {
        Doc doc = open_bytes(form_pdf());
        if (reference) {
            doc.trailer_mut().set("Root", Object(ObjRef{7, 0}));  // an annotation, not a catalog
            // Object 7 is then overwritten with a number, so the reference leads to a value that
            // is not a dictionary.
            doc.set(7, 0, Object::integer(4));
        } else {
            // The dictionary is the complete catalog, yet it is refused because /Root holds it
            // directly and not through a reference.
            doc.trailer_mut().set("Root", Object(catalog(doc)));
        }
        EXPECT_EQ(af::tag_form_fields(doc).error(),
                  reference ? "the PDF catalog is invalid" : "the PDF has no catalog");
    }
    EXPECT_EQ(refusal("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n" + pages, "/Root 1 0 R"),
              "the PDF has no AcroForm fields");
    // A null entry gets another message than a missing one: it is refused for the lack of widgets,
    // not for the lack of an AcroForm.
    EXPECT_EQ(refusal("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm null >> endobj\n" + pages,
                      "/Root 1 0 R"),
              "the AcroForm has no untagged page widgets");
}

// Calls the two helpers directly, for inputs that are awkward to reach through a whole document.
TEST(TagFormFields, ReferenceAndNums) {
    const Object r(ObjRef{4, 0});
    const Object i = Object::integer(4);
    EXPECT_EQ(af::reference(&r, "x").value(), (ObjRef{4, 0}));
    // The second argument serves as the noun in the message, so callers pass it without an
    // article.
    EXPECT_EQ(af::reference(&i, "structure tree root").error(),
              "the structure tree root must be an indirect reference");
    // A null pointer is allowed and is refused in the same way as a value of the wrong type.
    EXPECT_EQ(af::reference(nullptr, "thing").error(), "the thing must be an indirect reference");
    // An indirect /Nums array is read through its reference.
    Doc doc = open_bytes(form_pdf("", "20 0 obj << /Nums 21 0 R >> endobj\n21 0 obj [0 5 0 R] endobj\n"));
    // The text "0 5 0 R" is two items, the integer 0 and the reference to object 5, and the array
    // comes back whole.
    EXPECT_EQ(af::nums(doc, 20).value(), (Array{Object::integer(0), Object(ObjRef{5, 0})}));
    // Object 21 is the array itself, not a dictionary with /Nums, so it does not count as a parent
    // tree.
    EXPECT_EQ(af::nums(doc, 21).error(), "the structure parent tree is invalid");
}

// Many widgets on one page: all tagged in one pass, with keys in /Annots order.
TEST(TagFormFields, ManyWidgets) {
    // Enough widgets that work growing with the square of their number would show as a very slow
    // test.
    constexpr int kWidgets = 100'000;
    std::string annots;
    std::string objects;
    for (int i = 0; i < kWidgets; ++i) {
        // Numbers start at 10, clear of the catalog, the page tree and the page in 1 to 3.
        const std::string n = std::to_string(10 + i);
        annots += n + " 0 R ";
        objects += n + " 0 obj << /Subtype /Widget /Rect [0 0 1 1] >> endobj\n";
    }
    // The AcroForm is an empty dictionary without /Fields, so the widgets can be found only
    // through the page's /Annots.
    Doc doc = open_bytes(pdf_of("1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << >> >> endobj\n"
                                "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                "3 0 obj << /Type /Page /Parent 2 0 R /Annots [" + annots +
                                "] >> endobj\n" + objects));
    auto r = af::tag_form_fields(doc);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, static_cast<std::uint64_t>(kWidgets));
    // The last widget is object 10 + 100000 - 1 = 100009 and has key 99999, which shows that no
    // key was skipped or used twice on the way.
    EXPECT_EQ(dict_of(doc, ObjRef{10 + kWidgets - 1, 0}).integer("StructParent"), kWidgets - 1);
}

}  // namespace
}  // namespace a11y_test::field_tag
