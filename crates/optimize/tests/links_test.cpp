// Link and destination clean-up on generated documents: links and outline items that lead to no
// page or an undefined name, and named destinations that no object names.

#include "quorvant_optimize/links.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace links_test {

namespace {

using namespace optimize_fixture;
namespace links = quorvant_optimize::links;

// Every helper that changes the document copies a stored object out, edits the copy and sets it
// back under the same number with generation 0, so references handed out earlier still lead to the
// changed object.
struct LinkDoc {
    Built b;
    explicit LinkDoc(int pages = 3) {
        for (int k = 0; k < pages; ++k)
            b.page("", Dict{});
    }
    void catalog_set(std::string_view key, Object value) {
        Object cat = *b.doc.get(b.catalog.num);
        cat.as_dict_mut()->set(key, std::move(value));
        b.doc.set(b.catalog.num, 0, std::move(cat));
    }
    // Link annotations on the first page from their dictionaries' inner text.
    void annots(const std::vector<std::string>& inner) {
        // Each annotation becomes an object of its own, and the first page holds a direct array of
        // references to them. A second call sets Annots again instead of adding to it.
        Array a;
        for (const auto& text : inner)
            a.push_back(ref(b.add(Object(pdf_dict("<< /Type /Annot " + text + " >>")))));
        Object p = *b.doc.get(b.pages[0].num);
        p.as_dict_mut()->set("Annots", Object(a));
        b.doc.set(b.pages[0].num, 0, std::move(p));
    }
    // Needs an earlier call of annots(), since the Annots entry is dereferenced without a test. It
    // resolves the entry first, so it works for a direct array and for a reference.
    std::size_t annot_count() const {
        const auto a = b.doc.resolve(*b.doc.get(b.pages[0].num)->as_dict()->get("Annots"));
        return a->as_array()->size();
    }
    // Takes a zero-based page index and gives the reference as PDF text, ready to be pasted into a
    // dictionary string.
    std::string page_ref(int k) const { return b.pages[static_cast<std::size_t>(k)].to_string(); }
};

// Each case puts the link under test beside a second link that is valid, so two annotations remain
// when the case stays and one when it goes.
TEST(RemoveInvalid, LinksToNoPageOrAnUndefinedNameGo) {
    struct Case {
        const char* what;
        std::string dict;
        bool stays;
    };
    // The table needs page object numbers before the documents of the cases exist. LinkDoc is
    // built the same way each time, so the numbers read from this one also fit each later
    // document.
    LinkDoc probe;
    const std::string p1 = probe.page_ref(1);
    // Integer pages count from zero: of three pages, 2 is the last and 3 leads nowhere. A
    // reference must match in generation as well as in number. A defined name is enough even if
    // its own target, such as page 99, does not exist. Annotations other than links are left alone
    // whatever their Dest says.
    const std::vector<Case> cases = {
        {"page reference", "/Subtype /Link /Dest [" + p1 + " /XYZ 0 0 0]", true},
        {"other generation",
         "/Subtype /Link /Dest [" + std::to_string(probe.b.pages[1].num) + " 1 R /Fit]", false},
        {"integer 2 of three", "/Subtype /Link /Dest [2 /Fit]", true},
        {"integer 3 of three", "/Subtype /Link /Dest [3 /Fit]", false},
        {"negative", "/Subtype /Link /Dest [-1 /Fit]", false},
        {"name in the tree", "/Subtype /Link /Dest /InTree", true},
        {"string in the catalog Dests", "/Subtype /Link /Dest (InCatalog)", true},
        {"defined but broken", "/Subtype /Link /Dest (Broken)", true},
        {"undefined", "/Subtype /Link /Dest /Nowhere", false},
        {"missing object", "/Subtype /Link /Dest 9999 0 R", false},
        {"empty array", "/Subtype /Link /Dest []", false},
        {"dictionary", "/Subtype /Link /Dest << /D [0 /Fit] >>", false},
        {"go-to action", "/Subtype /Link /A << /S /GoTo /D [7 /Fit] >>", false},
        {"Dest wins over A", "/Subtype /Link /Dest [0 /Fit] /A << /S /GoTo /D [7 /Fit] >>", true},
        {"web address", "/Subtype /Link /A << /S /URI /URI (https://example.com) >>", true},
        {"remote go-to", "/Subtype /Link /A << /S /GoToR /F (x.pdf) /D [7 /Fit] >>", true},
        {"go-to without D", "/Subtype /Link /A << /S /GoTo >>", true},
        {"widget", "/Subtype /Widget /Dest /Nowhere", true},
        {"text", "/Subtype /Text /Dest [99 /Fit]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkDoc d;
        // Names are defined in both places, the name tree and the catalog's Dests. The cases cross
        // the spellings on purpose: the name /InTree must find a string key, and the string
        // (InCatalog) must find a name key.
        const ObjRef tree =
            d.b.add(Object(pdf_dict("<< /Names [(InTree) [0 /Fit] (Broken) [99 /Fit]] >>")));
        Dict names;
        names.set("Dests", ref(tree));
        d.catalog_set("Names", Object(names));
        d.catalog_set("Dests", Object(pdf_dict("<< /InCatalog [1 /Fit] >>")));
        d.annots({c.dict, "/Subtype /Link /Dest [0 /Fit]"});
        // A copy taken before the pass, to compare with the page afterwards.
        const Object page = *d.b.doc.get(d.b.pages[0].num);
        auto r = links::remove_invalid(d.b.doc, d.b.pages);
        ASSERT_TRUE(r);
        // The first number of the result counts the annotations removed; the second, checked in
        // the outline test, counts outline items.
        EXPECT_EQ(r->first, c.stays ? 0u : 1u);
        EXPECT_EQ(d.annot_count(), c.stays ? 2u : 1u);
        // A page whose every annotation stays is not rewritten.
        if (c.stays) {
            EXPECT_EQ(*d.b.doc.get(d.b.pages[0].num), page);
        }
    }
    // The same reference after the page left the page tree.
    LinkDoc two(3);
    two.annots({"/Subtype /Link /Dest [" + two.page_ref(2) + " /XYZ 0 0 0]"});
    // The third page's object is still in the document but is missing from this list. Validity is
    // judged by the list passed in, so the link to it has to go.
    std::vector<ObjRef> fewer(two.b.pages.begin(), two.b.pages.begin() + 2);
    auto r = links::remove_invalid(two.b.doc, fewer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 1u);
    // The kept array now sits directly in the page.
    EXPECT_TRUE(two.b.doc.get(two.b.pages[0].num)->as_dict()->get("Annots")->as_array());
}

// Unlike a link annotation, an outline item may have children and siblings hanging from it, so
// only its destination is taken away and the item stays.
TEST(RemoveInvalid, OutlineItemsLoseTheirDestinationButStay) {
    LinkDoc d;
    // Three items; the second is broken and has a child; the last loops back to the first.
    const ObjRef outlines = d.b.add(Object(Dict{}));
    // The numbers are reserved first because the items point at each other, forwards and back,
    // before their dictionaries are set.
    const std::uint32_t first = d.b.doc.allocate_num();
    const std::uint32_t second = d.b.doc.allocate_num();
    const std::uint32_t child = d.b.doc.allocate_num();
    const std::uint32_t third = d.b.doc.allocate_num();
    auto item = [&](std::uint32_t num, const std::string& text) {
        d.b.doc.set(num, 0, Object(pdf_dict("<< " + text + " >>")));
    };
    item(first, "/Title (a) /Dest [0 /Fit] /Next " + std::to_string(second) + " 0 R");
    // The broken Dest comes with an action that is valid by itself. Both must go.
    item(second, "/Title (b) /Dest [9 /Fit] /A << /S /GoTo /D [0 /Fit] >> /First " +
                     std::to_string(child) + " 0 R /Next " + std::to_string(third) + " 0 R");
    item(child, "/Title (c) /A << /S /GoTo /D /Undefined >>");
    item(third, "/Title (d) /Dest [1 /Fit] /Next " + std::to_string(first) + " 0 R");
    d.b.doc.set(outlines.num, 0,
                Object(pdf_dict("<< /Type /Outlines /First " + std::to_string(first) + " 0 R >>")));
    d.catalog_set("Outlines", ref(outlines));
    auto r = links::remove_invalid(d.b.doc, d.b.pages);
    ASSERT_TRUE(r);
    // No annotation was removed, and two outline items were changed: the second, with page 9 of
    // three, and its child, with an undefined name. The loop from the last item to the first must
    // not make the walk endless or count an item twice.
    EXPECT_EQ(*r, (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
    const Dict b = *d.b.doc.get(second)->as_dict();
    EXPECT_FALSE(b.get("Dest") || b.get("A"));
    // First and Next must survive, or the child and the items after this one would drop out of the
    // outline.
    EXPECT_TRUE(b.get("Title") && b.get("First") && b.get("Next"));
    EXPECT_FALSE(d.b.doc.get(child)->as_dict()->get("A"));
    EXPECT_TRUE(d.b.doc.get(first)->as_dict()->get("Dest"));
}

TEST(NameTree, CyclesAndDepthAreBounded) {
    Built b;
    // A chain of 70 nodes below the root, each with one name; the last points back at the root.
    std::vector<std::uint32_t> nums;
    for (int k = 0; k <= 70; ++k)
        nums.push_back(b.doc.allocate_num());
    for (int k = 0; k <= 70; ++k) {
        // Of the five elements, only the first two form a usable pair. The next pair has a name
        // where a string key belongs, and the last key has no value, so each node yields exactly
        // one entry.
        Dict node =
            pdf_dict("<< /Names [(n" + std::to_string(k) + ") [0 /Fit] /NotAString 1 (odd)] >>");
        const std::uint32_t kid = k < 70 ? nums[static_cast<std::size_t>(k) + 1] : nums[0];
        node.set("Kids", Object(Array{Object(ObjRef{kid, 0})}));
        b.doc.set(nums[static_cast<std::size_t>(k)], 0, Object(node));
    }
    const auto entries = links::tree_entries(b.doc, Object(ObjRef{nums[0], 0}));
    // The root is depth 0 and the limit is 64, which makes 65 nodes with one entry each; nodes 65
    // to 70 add nothing.
    ASSERT_EQ(entries.size(), 65u); // depths 0 … 64
    EXPECT_EQ(entries.front().key, "n0");
    EXPECT_EQ(entries.back().key, "n64");
}

// The names are spread over two unsorted leaves and the catalog's Dests, and each is used in a
// different way or not at all.
TEST(RemoveUnreferencedDests, OnlyNamedDestinationsSomethingUsesStay) {
    LinkDoc d;
    const ObjRef leaf1 =
        d.b.add(Object(pdf_dict("<< /Names [(zeta) [0 /Fit] (alpha) [1 /Fit]] >>")));
    // The value of (a) is a reference, and the expected tree below shows that it must come out as
    // the same reference.
    const ObjRef leaf2 =
        d.b.add(Object(pdf_dict("<< /Names [(ab) [2 /Fit] (a) 7 0 R (unused) [0 /Fit]] >>")));
    const ObjRef root = d.b.add(
        Object(pdf_dict("<< /Kids [" + leaf1.to_string() + " " + leaf2.to_string() + "] >>")));
    const ObjRef names = d.b.add(Object(pdf_dict("<< /Dests " + root.to_string() + " >>")));
    d.catalog_set("Names", ref(names));
    // Two of these look used but are not: js occurs just inside script text, and remote belongs to
    // a GoToR action, which names a destination in another file.
    d.catalog_set(
        "Dests",
        Object(pdf_dict("<< /open [0 /Fit] /gone [1 /Fit] /js [0 /Fit] /remote [0 /Fit] >>")));
    d.catalog_set("OpenAction", Object(pdf_dict("<< /S /GoTo /D /open >>")));
    d.annots({"/Subtype /Link /Dest (zeta)", "/Subtype /Link /A << /S /GoTo /D /alpha >>",
              "/Subtype /Link /A << /S /GoToR /F (x.pdf) /D (remote) >>",
              "/Subtype /Link /A << /S /JavaScript /JS (this.gotoNamedDest\\(\"js\"\\)) >>"});
    // An outline item and an unreachable object name the last two.
    d.b.add(Object(pdf_dict("<< /Title (x) /Dest /ab >>")));
    // Nothing refers to this object, yet its Dest keeps (a) alive: uses are gathered from the
    // objects of the document, not just from those that can be reached.
    d.b.add(Object(pdf_dict("<< /Dest (a) >>")));
    auto r = links::remove_unreferenced_dests(d.b.doc);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 4u); // unused, gone, js, remote
    const Dict cat = *d.b.doc.get(d.b.catalog.num)->as_dict();
    EXPECT_EQ(*cat.get("Dests")->as_dict(), pdf_dict("<< /open [0 /Fit] >>"));
    const Dict n = *d.b.doc.get(names.num)->as_dict();
    const auto tree = d.b.doc.get(n.reference("Dests")->num);
    // The two leaves are merged into one node without Kids, its keys in byte order: a, ab, alpha,
    // zeta.
    EXPECT_EQ(*tree->as_dict(),
              pdf_dict("<< /Names [(a) 7 0 R (ab) [2 /Fit] (alpha) [1 /Fit] (zeta) [0 /Fit]] >>"));
    // Nothing changes the second time.
    auto again = links::remove_unreferenced_dests(d.b.doc);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
}

TEST(RemoveUnreferencedDests, WithNoUseEverythingGoes) {
    LinkDoc d;
    // Both the Names dictionary and the tree are direct here. After the pass, Dests is read as a
    // reference, so the rebuilt tree must be an object of its own.
    d.catalog_set("Names", Object(pdf_dict("<< /Dests << /Names [(a) [0 /Fit]] >> >>")));
    d.catalog_set("Dests", ref(d.b.add(Object(pdf_dict("<< /b [0 /Fit] >>")))));
    auto r = links::remove_unreferenced_dests(d.b.doc);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2u);
    const Dict cat = *d.b.doc.get(d.b.catalog.num)->as_dict();
    const auto tree = d.b.doc.get(cat.get("Names")->as_dict()->reference("Dests")->num);
    // An emptied tree stays as a node with an empty Names array, and the emptied Dests dictionary
    // stays too; neither entry is taken out of its parent.
    EXPECT_EQ(*tree->as_dict(), pdf_dict("<< /Names [] >>"));
    EXPECT_EQ(*d.b.doc.get(cat.reference("Dests")->num), Object(Dict{}));
    // No Root reference: nothing to do.
    d.b.doc.trailer_mut().remove("Root");
    auto none = links::remove_unreferenced_dests(d.b.doc);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);
}

TEST(RemoveUnreferencedDests, AStreamServesAsTheNamesDictionary) {
    LinkDoc d;
    // A plain dictionary is added first to get a number; the stream then takes its place under
    // that number, so the catalog's reference leads to the stream.
    d.catalog_set("Names", ref(d.b.add(Object(Dict{}))));
    const ObjRef names = *d.b.doc.get(d.b.catalog.num)->as_dict()->reference("Names");
    d.b.doc.set(names.num, 0,
                Object(Stream::from_raw(pdf_dict("<< /Dests << /Names [(a) [0 /Fit]] >> >>"), {})));
    auto r = links::remove_unreferenced_dests(d.b.doc);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1u);
    const auto stream = d.b.doc.get(names.num);
    // The object must still be a stream, with the new tree set in its dictionary, and not be
    // replaced by a plain dictionary.
    ASSERT_TRUE(stream->as_stream());
    const auto tree = d.b.doc.get(stream->as_stream()->dict.reference("Dests")->num);
    EXPECT_EQ(*tree->as_dict(), pdf_dict("<< /Names [] >>"));
}

} // namespace

} // namespace links_test
