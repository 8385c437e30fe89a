// Finding annotations: the page walk, /Annots reading and writing, addressing, isolating, and
// the fill-and-sign questions.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lookup_test {

namespace {

using namespace annot_test;
namespace lookup = quorvant_annot::lookup;
using quorvant_annot::AnnotError;
using quorvant_cos::Array;

// Drops the generation numbers but keeps the order, so a comparison against plain object numbers
// also checks the sequence of the pages.
std::vector<std::uint32_t> nums_of(const std::vector<ObjRef>& refs) {
    std::vector<std::uint32_t> out;
    for (const auto& r : refs)
        out.push_back(r.num);
    return out;
}

// A failed walk is recorded by the EXPECT and then turned into an empty list. Without that EXPECT,
// a row that expects no pages could not be told apart from a walk that returned an error.
std::vector<std::uint32_t> pages_of(std::string_view objects) {
    const Doc doc = doc_of(objects);
    auto pages = lookup::page_refs(doc);
    EXPECT_TRUE(pages.has_value());
    return pages ? nums_of(*pages) : std::vector<std::uint32_t>{};
}

TEST(PageRefs, TreesAndTheirPages) {
    struct Row {
        const char* name;
        const char* objects;
        std::vector<std::uint32_t> pages;
    };
    // The lists are compared in order. In the nested tree the walk goes down into node 4 before it
    // reaches its sibling 6, which gives 3, 5, 6. In the cyclic tree node 4 names its parent 2 and
    // itself; both have been visited already, so the walk passes over them and 5 is still found.
    // With the shared Kids array page 6 is found under node 3, is a repeat under node 4, and the
    // walk still goes on to 7.
    const Row rows[] = {
        {"nested in order",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] >> endobj\n"
         "3 0 obj << /Type /Page >> endobj\n"
         "4 0 obj << /Type /Pages /Kids [5 0 R] >> endobj\n"
         "5 0 obj << /Type /Page >> endobj\n"
         "6 0 obj << /Type /Page >> endobj",
         {3, 5, 6}},
        {"a cycle through an ancestor",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] >> endobj\n"
         "3 0 obj << /Type /Page >> endobj\n"
         "4 0 obj << /Type /Pages /Kids [2 0 R 5 0 R 4 0 R] >> endobj\n"
         "5 0 obj << /Type /Page >> endobj",
         {3, 5}},
        {"two nodes sharing one Kids array: listed under the first",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] >> endobj\n"
         "3 0 obj << /Type /Pages /Kids 5 0 R >> endobj\n"
         "4 0 obj << /Type /Pages /Kids 5 0 R >> endobj\n"
         "5 0 obj [6 0 R] endobj\n"
         "6 0 obj << /Type /Page >> endobj\n"
         "7 0 obj << /Type /Page >> endobj",
         {6, 7}},
        {"a page in two places is listed at the first",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >> endobj\n"
         "3 0 obj << /Type /Page >> endobj\n"
         "4 0 obj << /Type /Page >> endobj",
         {3, 4}},
        {"a Page with Kids is a page and its kids are not visited",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
         "3 0 obj << /Type /Page /Kids [4 0 R] >> endobj\n"
         "4 0 obj << /Type /Page >> endobj",
         {3}},
        {"a node without Kids is a page; an empty Kids gives nothing",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >> endobj\n"
         "3 0 obj << /Type /Pages >> endobj\n"
         "4 0 obj << /Type /Pages /Kids [] >> endobj\n"
         "5 0 obj << /Type /Page >> endobj",
         {3, 5}},
        {"direct dictionaries, numbers, missing and non-dictionary kids are skipped",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [<< /Type /Page >> 7 9 0 R 4 0 R 3 0 R] >> endobj\n"
         "3 0 obj << /Type /Page >> endobj\n"
         "4 0 obj (a string) endobj",
         {3}},
        {"a Kids that is no array contributes nothing",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] >> endobj\n"
         "3 0 obj << /Type /Pages /Kids 5 >> endobj\n"
         "4 0 obj << /Type /Page >> endobj",
         {4}},
        {"a tree without pages",
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pages_of(row.objects), row.pages);
    }
}

// Each way of lacking a tree must give the same error instead of an empty list, which is reserved
// for a tree that exists but has no pages.
TEST(PageRefs, NoPageTree) {
    const char* trees[] = {
        // "Pages" held directly is refused like a missing one.
        "1 0 obj << /Type /Catalog /Pages << /Type /Pages /Kids [] >> >> endobj",
        "1 0 obj << /Type /Catalog >> endobj",
    };
    for (const char* objects : trees) {
        SCOPED_TRACE(objects);
        const Doc doc = doc_of(objects);
        auto pages = lookup::page_refs(doc);
        ASSERT_FALSE(pages.has_value());
        EXPECT_EQ(pages.error().message(), "the document has no page tree");
    }
    // One document is reused and broken a step further each time. /Root is first a number, then a
    // reference to a dictionary without /Pages, and finally, with /Root still naming object 2,
    // that object is overwritten by an array. The last case therefore depends on the trailer
    // change made just before it.
    Doc no_root = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [] >> endobj");
    no_root.trailer_mut().set("Root", Object::integer(1));
    EXPECT_EQ(lookup::page_refs(no_root).error(), AnnotError::no_page_tree());
    no_root.trailer_mut().set("Root", Object(ObjRef{2, 0})); // a dictionary without "Pages"
    EXPECT_EQ(lookup::page_refs(no_root).error(), AnnotError::no_page_tree());
    no_root.set(2, 0, Object(Array{Object::integer(1)}));
    EXPECT_EQ(lookup::page_refs(no_root).error(), AnnotError::no_page_tree());
}

// More than 4,000,000 entries: the pages before the cut stand, the one after it is not reached.
TEST(PageRefs, AHugeTreeIsCutShort) {
    // Object 1 is overwritten below with the root of the page tree, so the test relies on the
    // catalog of a new empty document naming 1 0 R as its /Pages. The two added dictionaries are
    // empty; having no /Kids makes each of them a page.
    Doc doc = Doc::new_empty();
    const ObjRef first = doc.add(Object(Dict{}));
    const ObjRef last = doc.add(Object(Dict{}));
    Array kids;
    // One entry for the first page, kMaxSteps repeats of it and one for the last page add up to
    // kMaxSteps + 2.
    kids.reserve(lookup::PageWalk::kMaxSteps + 2);
    kids.push_back(Object(first));
    // Repeats use up steps without adding to the visited set, so it is the step limit that ends
    // this walk and not kMaxVisited. Were the walk to reach the end of the array, the result would
    // hold the last page as well.
    for (std::uint64_t i = 0; i < lookup::PageWalk::kMaxSteps; ++i)
        kids.push_back(Object(first));
    kids.push_back(Object(last));
    Dict root;
    root.set("Type", Object::name("Pages"));
    root.set("Kids", Object(std::move(kids)));
    doc.set(1, 0, Object(std::move(root)));
    auto pages = lookup::page_refs(doc);
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(*pages, std::vector<ObjRef>{first});
}

// A million distinct nodes end the walk, so no tree makes the visited set grow without bound.
TEST(PageRefs, TooManyNodesEndTheWalk) {
    Doc doc = Doc::new_empty();
    Array kids;
    // The references are all different and name objects that do not exist. None of them yields a
    // page, yet each one counts as visited. The five extra entries make sure that the limit ends
    // the walk and not the end of the array.
    for (std::size_t i = 0; i < lookup::PageWalk::kMaxVisited + 5; ++i) {
        kids.push_back(Object(ObjRef{static_cast<std::uint32_t>(100 + i), 0}));
    }
    Dict root;
    root.set("Kids", Object(std::move(kids)));
    doc.set(1, 0, Object(std::move(root)));
    // The walk is started directly at object 1, without going through the catalog, so that its
    // step count can be read afterwards. The node has no /Type; its /Kids is enough for the walk
    // to descend.
    lookup::PageWalk walk(doc, {1, 0});
    EXPECT_FALSE(walk.next().has_value());
    // The root plus a million references, then the cut.
    EXPECT_EQ(walk.steps(), lookup::PageWalk::kMaxVisited + 1);
    // Once cut, the walk stays ended: another call yields nothing and does not resume with the
    // entries that are left.
    EXPECT_FALSE(walk.next().has_value());
}

// The tests below address these entries by position. Page 0 lists four kinds: 0 is a reference to
// a dictionary, 1 a direct dictionary, 2 a reference to a string and 3 a number. Page 1 reaches
// the same annotation 5 through the separate array object 8. Object 5 has a normal appearance,
// which isolating needs. A change in the order or number of entries shifts the expected positions
// and messages.
constexpr const char* kTwoPages =
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
    "3 0 obj << /Type /Page /Contents 9 0 R /Annots [5 0 R << /Subtype /Text /Rect [0 0 20 20] >> "
    "6 0 R 7] >> endobj\n"
    "4 0 obj << /Type /Page /Annots 8 0 R >> endobj\n"
    "5 0 obj << /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> >> endobj\n"
    "6 0 obj (not an annotation) endobj\n"
    "8 0 obj [5 0 R] endobj\n"
    "9 0 obj << /Length {{len}} >>\nstream\n0 0 m 10 10 l S\nendstream\nendobj\n"
    "10 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\nstream\n"
    "0 0 10 10 re f\nendstream\nendobj";

TEST(Annots, ReadAsStoredAndNeverFail) {
    const Doc doc = doc_of(kTwoPages);
    const auto first = lookup::annots(doc, {3, 0});
    // Nothing is filtered out, not even the string reference and the number. Positions therefore
    // are plain indexes into the stored array, and a caller must check what an entry is before
    // using it.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].as_ref(), (ObjRef{5, 0}));
    EXPECT_NE(first[1].as_dict(), nullptr);
    EXPECT_EQ(first[3].as_int(), 7);
    // An indirect /Annots array is read through its reference.
    EXPECT_EQ(lookup::annots(doc, {4, 0}).size(), 1u);
    EXPECT_TRUE(lookup::annots(doc, {6, 0}).empty());
    EXPECT_TRUE(lookup::annots(doc, {99, 0}).empty());
    EXPECT_EQ(lookup::annot_dict(doc, {5, 0}).name("Subtype"), "Square");
    // An object that is not a dictionary and an object that does not exist both read as an empty
    // dictionary, so callers can look up keys without handling an error first.
    EXPECT_TRUE(lookup::annot_dict(doc, {6, 0}).empty());
    EXPECT_TRUE(lookup::annot_dict(doc, {99, 0}).empty());
}

// The call changes the document when the entry is a direct dictionary: it gets an object of its
// own, and its slot in the array becomes a reference to it. The result pairs the page's reference
// with the annotation's.
TEST(AnnotRef, ADirectDictionaryBecomesAnIndirectObjectInPlace) {
    Doc doc = doc_of(kTwoPages);
    auto r = lookup::annot_ref(doc, 0, 1);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->first, (ObjRef{3, 0}));
    const auto entries = lookup::annots(doc, {3, 0});
    // The count stays at four and the new reference sits at position 1, so the positions of the
    // other comments stay valid.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].as_ref(), r->second);
    EXPECT_EQ(lookup::annot_dict(doc, r->second).name("Subtype"), "Text");
    // Asking again finds the same object.
    EXPECT_EQ(lookup::annot_ref(doc, 0, 1)->second, r->second);
    // An entry that already is a reference is returned as it stands, with no new object made.
    EXPECT_EQ(lookup::annot_ref(doc, 0, 0)->second, (ObjRef{5, 0}));
}

TEST(AnnotRef, Errors) {
    Doc doc = doc_of(kTwoPages);
    struct Row {
        std::uint64_t page, position;
        const char* message;
    };
    // The missing-page message counts from 1, so index 2 reads "page 3", while the missing-comment
    // message repeats the page and position as they were passed in. Position 4 is one past the
    // four entries of page 0, and page 1 has a single entry.
    const Row rows[] = {
        {2, 0, "page 3 does not exist"},           {0, 4, "there is no comment 4 on page 0"},
        {0, 2, "there is no comment 2 on page 0"}, // a reference to a string
        {0, 3, "there is no comment 3 on page 0"}, // a number
        {1, 1, "there is no comment 1 on page 1"},
    };
    for (const Row& row : rows) {
        auto r = lookup::annot_ref(doc, row.page, row.position);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), row.message);
    }
}

TEST(SetAnnots, DirectAndIndirectLists) {
    Doc doc = doc_of(kTwoPages);
    // An empty list removes a direct /Annots.
    ASSERT_TRUE(lookup::set_annots(doc, {3, 0}, {}));
    // The key itself is gone; no empty array is left behind on the page.
    EXPECT_EQ(doc.get(3)->as_dict()->get("Annots"), nullptr);
    // An indirect array keeps its page untouched and becomes empty itself.
    ASSERT_TRUE(lookup::set_annots(doc, {4, 0}, {}));
    // The page still names object 8, and the emptying happened inside that object. Replacing the
    // page's entry instead would cut the link to other pages that use the same array.
    EXPECT_EQ(doc.get(4)->as_dict()->reference("Annots"), (ObjRef{8, 0}));
    EXPECT_TRUE(doc.get(8)->as_array()->empty());
    // A new list on a page without /Annots is written directly.
    std::vector<Object> one{Object(ObjRef{5, 0})};
    // This depends on the removal at the top of the test: page 3 has no /Annots by now, so the
    // list is stored in the page dictionary itself.
    ASSERT_TRUE(lookup::set_annots(doc, {3, 0}, one));
    EXPECT_EQ(lookup::annots(doc, {3, 0}), one);
    // A page that is no dictionary cannot hold a list.
    auto bad = lookup::set_annots(doc, {6, 0}, one);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "object 6 0 R is not a dictionary");
}

TEST(SetAnnots, PagesSharingOneArraySeeEveryChange) {
    Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] >> endobj\n"
                     "3 0 obj << /Type /Page /Annots 5 0 R >> endobj\n"
                     "4 0 obj << /Type /Page /Annots 5 0 R >> endobj\n"
                     "5 0 obj [6 0 R] endobj\n"
                     "6 0 obj << /Subtype /Square /Rect [0 0 1 1] >> endobj");
    // The list is written through page 3 and read back through page 4. It names the same
    // annotation twice, and both entries are kept.
    ASSERT_TRUE(lookup::set_annots(doc, {3, 0}, {Object(ObjRef{6, 0}), Object(ObjRef{6, 0})}));
    EXPECT_EQ(lookup::annots(doc, {4, 0}).size(), 2u);
}

TEST(IsolateAnnotation, ThePageHoldsOnlyTheAnnotation) {
    Doc doc = doc_of(kTwoPages);
    auto r = lookup::isolate_annotation(doc, 0, 0);
    ASSERT_TRUE(r.has_value());
    // The bool inside the result tells whether the page was isolated. False stands for a comment
    // without a normal appearance, while a bad address is an error.
    EXPECT_TRUE(*r);
    EXPECT_EQ(lookup::annots(doc, {3, 0}), std::vector<Object>{Object(ObjRef{5, 0})});
    EXPECT_EQ(doc.get(3)->as_dict()->get("Contents"), nullptr);

    // Through an indirect /Annots array, that array object is replaced.
    Doc shared = doc_of(kTwoPages);
    ASSERT_TRUE(lookup::isolate_annotation(shared, 1, 0).value());
    EXPECT_EQ(shared.get(8)->as_array()->size(), 1u);
}

// Object 4 has no /AP at all, and object 5 has one with only a /D entry. Neither offers a normal
// appearance, so both calls succeed with false.
TEST(IsolateAnnotation, WithoutANormalAppearanceNothingChanges) {
    Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                     "3 0 obj << /Type /Page /Contents 6 0 R /Annots [4 0 R 5 0 R] >> endobj\n"
                     "4 0 obj << /Subtype /Square >> endobj\n"
                     "5 0 obj << /Subtype /Square /AP << /D 6 0 R >> >> endobj\n"
                     "6 0 obj << /Length 0 >>\nstream\n\nendstream\nendobj");
    for (std::uint64_t i : {0u, 1u}) {
        auto r = lookup::isolate_annotation(doc, 0, i);
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(*r);
    }
    // Page 3 holds both /Contents and /Annots, so its not being marked as edited shows that
    // neither was touched before the call gave up.
    EXPECT_FALSE(doc.is_edited(3));
    EXPECT_EQ(lookup::isolate_annotation(doc, 0, 2).error(), AnnotError::no_comment(0, 2));
}

// The text is inserted unparsed as object 4, the only comment on page 0, so it may be any PDF
// object and not just a dictionary. Objects 5 and 6 exist for the rows to refer to: a boolean
// true, and a string that reads Signature.
Doc doc_with_annot(std::string_view annot) {
    std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                          "3 0 obj << /Type /Page /Annots [4 0 R] >> endobj\n"
                          "4 0 obj ";
    objects += annot;
    objects += " endobj\n5 0 obj true endobj\n6 0 obj (Signature) endobj";
    return doc_of(objects);
}

TEST(FillSign, WhichAnnotationsAreFillAndSignMarks) {
    // A true /QVFillSign is enough alone, but a false one is no veto: the stamp named /QVCheck
    // still counts. Without the flag, the subtype decides which key matters: /Subj for ink, /IT
    // for free text, /Name for stamps. The custom signature and initials stamps also need a true
    // /QVPictureImage. A subtype written as a string does not match.
    const std::pair<const char*, bool> rows[] = {
        {"<< /QVFillSign true /Subtype /Circle >>", true},
        {"<< /QVFillSign 5 0 R >>", true}, // resolved
        {"<< /QVFillSign false /Subtype /Circle >>", false},
        {"<< /QVFillSign false /Subtype /Stamp /Name /QVCheck >>", true},
        {"<< /Subtype /Ink /Subj (Signature) >>", true},
        {"<< /Subtype /Ink /Subj 6 0 R >>", true},
        {"<< /Subtype /Ink /Subj (  Signature\\000) >>", true},
        {"<< /Subtype /Ink /Subj (Drawing) >>", false},
        {"<< /Subtype /FreeText /IT /FreeTextTypeWriter >>", true},
        {"<< /Subtype /FreeText /IT /FreeTextCallout >>", false},
        {"<< /Subtype /Stamp /Name /QVDot >>", true},
        {"<< /Subtype /Stamp /Name /QVLine >>", true},
        {"<< /Subtype /Stamp /Name /QVCross >>", true},
        {"<< /Subtype /Stamp /Name /QVTypedSignature >>", true},
        {"<< /Subtype /Stamp /Name /QVCustomSignature >>", false},
        {"<< /Subtype /Stamp /Name /QVCustomSignature /QVPictureImage true >>", true},
        {"<< /Subtype /Stamp /Name /QVCustomInitials /QVPictureImage 5 0 R >>", true},
        {"<< /Subtype /Stamp /Name /QVCustomLogo /QVPictureImage true >>", false},
        {"<< /Subtype /Stamp /Name /Approved >>", false},
        {"<< /Subtype (Stamp) /Name /QVDot >>", false},
        {"<< /Name /QVDot >>", false},
        {"<< /Subtype /Square /Name /QVDot >>", false},
    };
    for (const auto& [annot, expected] : rows) {
        SCOPED_TRACE(annot);
        const Doc doc = doc_with_annot(annot);
        EXPECT_EQ(lookup::is_fill_sign(doc, lookup::annot_dict(doc, {4, 0})), expected);
        // None of the rows has an /F entry, so nothing is hidden and the question about the whole
        // document must agree with the one about the single mark.
        EXPECT_EQ(lookup::has_visible_fill_sign(doc), expected);
    }
}

TEST(FillSign, HiddenAndUnviewableMarksAreNotVisible) {
    // In the PDF flags 2 means hidden and 32 means no view, and either one is enough; 34 is both
    // together. The 4 is the print flag and has no effect here. A real number counts only when it
    // is whole, so 2.0 hides the mark and 2.5 does not.
    const std::pair<const char*, bool> rows[] = {
        {"<< /Subtype /Stamp /Name /QVDot /F 2 >>", false},
        {"<< /Subtype /Stamp /Name /QVDot /F 32 >>", false},
        {"<< /Subtype /Stamp /Name /QVDot /F 34 >>", false},
        {"<< /Subtype /Stamp /Name /QVDot /F 2.0 >>", false},
        {"<< /Subtype /Stamp /Name /QVDot /F 4 >>", true},
        {"<< /Subtype /Stamp /Name /QVDot /F 2.5 >>", true}, // not a whole number: 0
        {"<< /Subtype /Stamp /Name /QVDot /F (2) >>", true},
    };
    for (const auto& [annot, expected] : rows) {
        SCOPED_TRACE(annot);
        EXPECT_EQ(lookup::has_visible_fill_sign(doc_with_annot(annot)), expected);
    }
    // A document without a page tree gives a plain false and not an error.
    EXPECT_FALSE(lookup::has_visible_fill_sign(doc_of("1 0 obj << >> endobj")));
}

// Twenty thousand pages name one array of twenty thousand comments, none a fill-and-sign mark;
// the last page holds a mark of its own. The shared array is read once, not once per page.
TEST(FillSign, PagesSharingOneLongListEndQuickly) {
    // Reading the shared list again for each page would mean 20,000 × 20,000, or 400 million
    // entries. Page objects start at 10 to stay clear of objects 1 to 4.
    constexpr int kPages = 20'000;
    constexpr int kFirstPage = 10;
    std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [";
    for (int i = 0; i < kPages; ++i)
        objects += std::to_string(kFirstPage + i) + " 0 R ";
    objects += "] >> endobj\n3 0 obj [";
    for (int i = 0; i < kPages; ++i)
        objects += "4 0 R ";
    objects += "] endobj\n4 0 obj << /Subtype /Square /Rect [0 0 10 10] >> endobj\n";
    for (int i = 0; i < kPages; ++i) {
        // The only mark is on the last page, so the search cannot return early and has to get past
        // all the pages that share the list.
        const bool last = i + 1 == kPages;
        objects += std::to_string(kFirstPage + i) + " 0 obj << /Type /Page /Annots " +
                   (last ? std::string("[<< /Subtype /Stamp /Name /QVDot >>]") : "3 0 R") +
                   " >> endobj\n";
    }
    EXPECT_TRUE(lookup::has_visible_fill_sign(doc_of(objects)));
}

TEST(TextValue, Trimming) {
    // Spaces and NUL characters are cut from both ends, and text with nothing left counts as
    // absent, not as empty. The hex string starts with the UTF-16 mark FEFF; its leading space and
    // trailing no-break space 00A0 go, and the rest becomes UTF-8, with 00F1 written as C3 B1. The
    // lone byte FF in a name is not valid UTF-8 and becomes U+FFFD, which is EF BF BD.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"<< /T (\\000\\000  \\000) >>", std::nullopt},
        {"<< /T (  Ann\\000) >>", "Ann"},
        {"<< /T <FEFF0020004100F1006E00A0> >>", "A\xC3\xB1n"},
        {"<< /T /Ann#20Lee >>", "Ann Lee"},
        {"<< /T /#FFx >>", "\xEF\xBF\xBDx"},
        {"<< /T 5 0 R >>", std::nullopt}, // a boolean
        {"<< /T 6 0 R >>", "Signature"},
        {"<< /T 12 >>", std::nullopt},
        {"<< >>", std::nullopt},
    };
    // This document only supplies objects 5 and 6 for the rows' references; the dictionaries under
    // test are parsed separately and are not part of it.
    const Doc doc = doc_with_annot("<< >>");
    for (const auto& [dict, expected] : rows) {
        SCOPED_TRACE(dict);
        EXPECT_EQ(quorvant_annot::info::text_value(doc, dict_of(dict), "T"), expected);
    }
}

TEST(PictureStamps, RotationAndSignatureImage) {
    // Angles are brought into 0 to 270 in quarter turns: −90 + 360 = 270, 450 − 360 = 90, and 100
    // comes out as 90. A value that is not a whole number gives 0. An entry that refers to a
    // string also gives 0 here, although annot_ref refuses such an entry.
    const std::pair<const char*, int> rotations[] = {
        {"<< /QVPictureRotate -90 >>", 270},
        {"<< /QVPictureRotate 450 >>", 90},
        {"<< /QVPictureRotate 100 >>", 90},
        {"<< /QVPictureRotate 90.5 >>", 0},
        {"<< /QVPictureRotate 180.0 >>", 180},
        {"<< >>", 0},
        {"<< /QVPictureRotate 5 0 R >>", 0}, // not resolved
        {"(no dictionary)", 0},
    };
    for (const auto& [annot, expected] : rotations) {
        SCOPED_TRACE(annot);
        EXPECT_EQ(lookup::picture_rotation(doc_with_annot(annot), 0, 0).value(), expected);
    }
    const Doc doc = doc_with_annot("<< /Subtype /Stamp /Name /QVCustomSignature "
                                   "/QVPictureImage true /QVPicture 6 0 R >>");
    // The reference is handed back as stored. Object 6 is a string in this document, so the call
    // does not check that the target is an image.
    EXPECT_EQ(lookup::signature_image(doc, 0, 0).value(), (ObjRef{6, 0}));
    // Each row breaks one condition: the flag is a reference, the name is neither signature nor
    // initials, /QVPicture is missing, or the subtype is not /Stamp. The first differs from
    // is_fill_sign, which does resolve a referenced /QVPictureImage. All of them succeed with no
    // value; errors are kept for a page or position that does not exist.
    const char* none[] = {
        "<< /Subtype /Stamp /Name /QVCustomSignature /QVPictureImage 5 0 R /QVPicture 6 0 R >>",
        "<< /Subtype /Stamp /Name /QVCustomLogo /QVPictureImage true /QVPicture 6 0 R >>",
        "<< /Subtype /Stamp /Name /QVCustomInitials /QVPictureImage true >>",
        "<< /Subtype /Square /Name /QVCustomInitials /QVPictureImage true /QVPicture 6 0 R >>",
    };
    for (const char* annot : none) {
        SCOPED_TRACE(annot);
        EXPECT_EQ(lookup::signature_image(doc_with_annot(annot), 0, 0).value(), std::nullopt);
    }
    EXPECT_EQ(lookup::signature_image(doc, 1, 0).error(), AnnotError::no_page(1));
    EXPECT_EQ(lookup::picture_rotation(doc, 0, 1).error(), AnnotError::no_comment(0, 1));
}

} // namespace

}  // namespace lookup_test
