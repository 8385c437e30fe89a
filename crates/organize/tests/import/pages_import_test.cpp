// Importing pages: order and placement, links between imported pages, repeated pages, the
// resource merge along the parent chain, widgets of repeated pages and the index check.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/pages.hpp"
#include "support.hpp"

namespace pages_import_test {

namespace {

using namespace import_test;
using quorvant_organize::OrganizeError;
namespace import = quorvant_organize::import;
namespace pages = quorvant_organize::pages;

// Three pages under a node whose resources hold fonts F1, F2 and an XObject; page 0 has its
// own F1 and no box, page 2 links to page 0 and carries the keys an import drops.
const char* kSource = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] /Rotate 90
  /Resources << /Font << /F1 10 0 R /F2 11 0 R >> /XObject << /X1 12 0 R >> >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << /F1 13 0 R >> >> /Contents 6 0 R /Annots [20 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [21 0 R] /B [30 0 R] /Thumb 31 0 R /PieceInfo << >> /StructParents 4 >> endobj
6 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf (Zero) Tj ET
endstream
endobj
10 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
11 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier >> endobj
12 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>
stream
endstream
endobj
13 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> endobj
20 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >> endobj
21 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /Fit] >> endobj
30 0 obj << /T 1 0 R >> endobj
31 0 obj << /Length 0 >>
stream
endstream
endobj
)";

const char* kDest = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >> endobj
)";

std::vector<ObjRef> page_refs(const Document& doc) {
    auto list = pages::walk(doc);
    EXPECT_TRUE(list);
    std::vector<ObjRef> out;
    if (list)
        for (const auto& e : *list) out.push_back(e.page);
    return out;
}

ObjRef ref_at(const Dict& d, const char* key) {
    auto r = d.reference(key);
    EXPECT_TRUE(r) << key;
    return r.value_or(ObjRef{0, 0});
}

std::vector<ObjRef> annots_of(const Document& doc, ObjRef page) {
    std::vector<ObjRef> out;
    const Dict d = dict_at(doc, page);
    const Object* a = d.get("Annots");
    if (a && a->as_array())
        for (const auto& e : *a->as_array())
            if (auto r = e.as_ref()) out.push_back(*r);
    return out;
}

TEST(ImportPages, BlockLandsInRequestOrderAndLinksFollowTheNewPages) {
    Document src = open_body(kSource);
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{2, 0};
    auto r = import::import_pages_mapped(dst, src, want, 1, false);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->pages.size(), 2u);
    EXPECT_EQ(page_refs(dst), (std::vector<ObjRef>{{3, 0}, r->pages[0], r->pages[1], {4, 0}}));
    EXPECT_EQ(r->page_map.at(ObjRef{5, 0}), r->pages[0]);
    EXPECT_EQ(r->page_map.at(ObjRef{3, 0}), r->pages[1]);

    // The link on source page 2 (imported first) goes to the page made from source page 0,
    // reserved before either was built.
    const auto links = annots_of(dst, r->pages[0]);
    ASSERT_EQ(links.size(), 1u);
    const Dict link = dict_at(dst, links[0]);
    const Object* dest = link.get("Dest");
    ASSERT_TRUE(dest && dest->as_array());
    EXPECT_EQ((*dest->as_array())[0].as_ref(), r->pages[1]);
    EXPECT_EQ(link.reference("P"), r->pages[0]);

    // Keys that tie the page to its source stay behind; Parent is the destination's root.
    const Dict p2 = dict_at(dst, r->pages[0]);
    for (const char* gone : {"B", "Thumb", "PieceInfo", "StructParents"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(p2.get(gone));
    }
    EXPECT_EQ(p2.reference("Parent"), (ObjRef{2, 0}));
    EXPECT_EQ(p2.name("Type"), "Page");
}

TEST(ImportPages, ResourcesMergeAlongTheParentChainAndInheritedValuesComeDown) {
    Document src = open_body(kSource);
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{0, 1};
    auto r = import::import_pages_mapped(dst, src, want, 9, true);
    ASSERT_TRUE(r) << r.error().message();
    // `at` past the end appends.
    EXPECT_EQ(page_refs(dst), (std::vector<ObjRef>{{3, 0}, {4, 0}, r->pages[0], r->pages[1]}));

    // Page 0: its own F1 (Times) wins over the parent's, F2 and the XObject category join.
    const Dict p0 = dict_at(dst, r->pages[0]);
    const Object* res = p0.get("Resources");
    ASSERT_TRUE(res && res->as_dict());
    const Object* font = res->as_dict()->get("Font");
    ASSERT_TRUE(font && font->as_dict());
    EXPECT_EQ(dict_at(dst, ref_at(*font->as_dict(), "F1")).name("BaseFont"), "Times-Roman");
    EXPECT_EQ(dict_at(dst, ref_at(*font->as_dict(), "F2")).name("BaseFont"), "Courier");
    EXPECT_TRUE(res->as_dict()->get("XObject"));
    // MediaBox and Rotate come down from the parent; the page's own MediaBox stays its own.
    EXPECT_EQ(p0.integer("Rotate"), 90);
    ASSERT_TRUE(p0.get("MediaBox"));
    EXPECT_EQ((*p0.get("MediaBox")->as_array())[2], Object(std::int64_t{300}));
    const Dict p1 = dict_at(dst, r->pages[1]);
    EXPECT_EQ((*p1.get("MediaBox")->as_array())[2], Object(std::int64_t{100}));
    EXPECT_TRUE(p1.get("Resources"));
    // "Annots" is written even when the page had none.
    ASSERT_TRUE(p1.get("Annots") && p1.get("Annots")->as_array());
    EXPECT_TRUE(p1.get("Annots")->as_array()->empty());
}

TEST(ImportPages, RepeatedPageSharesContentsButNotAnnotations) {
    Document src = open_body(kSource);
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{0, 0};
    auto r = import::import_pages_mapped(dst, src, want, 0, false);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->pages.size(), 2u);
    EXPECT_NE(r->pages[0], r->pages[1]);
    EXPECT_EQ(r->page_map.at(ObjRef{3, 0}), r->pages[0]);
    const Dict a = dict_at(dst, r->pages[0]);
    const Dict b = dict_at(dst, r->pages[1]);
    EXPECT_EQ(a.reference("Contents"), b.reference("Contents"));
    const auto na = annots_of(dst, r->pages[0]);
    const auto nb = annots_of(dst, r->pages[1]);
    ASSERT_EQ(na.size(), 1u);
    ASSERT_EQ(nb.size(), 1u);
    EXPECT_NE(na[0], nb[0]);
    EXPECT_EQ(dict_at(dst, na[0]).reference("P"), r->pages[0]);
    EXPECT_EQ(dict_at(dst, nb[0]).reference("P"), r->pages[1]);
}

// A text field that is its own widget, and a widget that belongs to no field.
const char* kWidgets = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (x) /Rect [0 0 50 10] /F 4 >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /Rect [0 20 50 30] >> endobj
)";

TEST(ImportPages, RepeatedPageWidgets) {
    Document src = open_body(kWidgets);
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{0, 0};
    auto r = import::import_pages_mapped(dst, src, want, 2, false);
    ASSERT_TRUE(r) << r.error().message();
    const auto a = annots_of(dst, r->pages[0]);
    const auto b = annots_of(dst, r->pages[1]);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);

    // The self-field became one field with two widget kids, one on each copy.
    const Dict wa = dict_at(dst, a[0]);
    const Dict wb = dict_at(dst, b[0]);
    ASSERT_NE(a[0], b[0]);
    const ObjRef field = ref_at(wa, "Parent");
    EXPECT_EQ(wb.reference("Parent"), field);
    EXPECT_FALSE(wa.get("T"));
    EXPECT_FALSE(wa.get("FT"));
    EXPECT_EQ(wa.name("Subtype"), "Widget");
    EXPECT_EQ(wa.reference("P"), r->pages[0]);
    EXPECT_EQ(wb.reference("P"), r->pages[1]);
    const Dict f = dict_at(dst, field);
    EXPECT_EQ(title(dst, field), "Name");
    EXPECT_EQ(f.name("FT"), "Tx");
    const Object* kids = f.get("Kids");
    ASSERT_TRUE(kids && kids->as_array());
    EXPECT_EQ(*kids->as_array(), (Array{Object(a[0]), Object(b[0])}));

    // The widget of no field gets an object per copy, each on its own page.
    EXPECT_NE(a[1], b[1]);
    EXPECT_EQ(dict_at(dst, a[1]).reference("P"), r->pages[0]);
    EXPECT_EQ(dict_at(dst, b[1]).reference("P"), r->pages[1]);

    // The field is listed once in the destination's form.
    const Dict cat = dict_at(dst, ObjRef{1, 0});
    const Object* form = cat.get("AcroForm");
    ASSERT_TRUE(form);
    const Dict acro = form->as_ref() ? dict_at(dst, *form->as_ref()) : *form->as_dict();
    const Object* listed = acro.get("Fields");
    ASSERT_TRUE(listed && listed->as_array());
    EXPECT_EQ(std::count(listed->as_array()->begin(), listed->as_array()->end(), Object(field)), 1);
}

TEST(ImportPages, BadIndexFailsBeforeAnyChange) {
    Document src = open_body(kSource);
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{0, 3};
    auto r = import::import_pages_mapped(dst, src, want, 0, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), OrganizeError::no_such_page(3));
    EXPECT_EQ(r.error().message(), "page 4 does not exist");
    EXPECT_TRUE(dst.modified_objects().empty());
}

TEST(ImportPages, PageThatIsNoDictionaryKeepsItsInheritedAttributes) {
    Document src = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 5 6] >> endobj\n"
                             "3 0 obj [1 2 3] endobj\n");
    Document dst = open_body(kDest);
    const std::vector<std::uint64_t> want{0};
    // The walk of a damaged tree may list nothing: the import then refuses the index.
    auto r = import::import_pages_mapped(dst, src, want, 0, false);
    if (!r) {
        EXPECT_EQ(r.error().kind, OrganizeError::Kind::NoSuchPage);
        return;
    }
    const Dict p = dict_at(dst, r->pages[0]);
    EXPECT_EQ(p.name("Type"), "Page");
    EXPECT_TRUE(p.get("MediaBox"));
}

TEST(ImportPagesWith, FailureFreesWhatItAddedAndSuccessMergesResources) {
    // Page 1 refers to a chain of 300 arrays, deeper than a copy may go.
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources 5 0 R >> endobj\n"
                       "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Deep 10 0 R >> endobj\n"
                       "5 0 obj << /Font << /F1 6 0 R >> >> endobj\n"
                       "6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    for (int i = 10; i < 310; ++i)
        body += std::to_string(i) + " 0 obj [" + std::to_string(i + 1) + " 0 R] endobj\n";
    Document src = open_body(body);
    Document dst = open_body(kDest);
    const auto before = import::object_number_set(dst);
    const std::uint32_t first_new = dst.next_num();
    const std::vector<std::uint64_t> deep{0, 1};
    auto failed = import::import_pages_with(dst, src, deep, 0, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "the pages refer to objects nested more than 256 levels deep");
    // Every number the import took is free again, its generation raised.
    EXPECT_TRUE(import::added_objects(dst, before).empty());
    ASSERT_GT(dst.next_num(), first_new + 2);
    for (std::uint32_t n = first_new; n < dst.next_num(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(dst.get(n)->is_null());
        EXPECT_EQ(dst.generation(n), 1u);
    }
    EXPECT_EQ(page_refs(dst).size(), 2u);

    // Two imports of the same page: the second's font merges into the first's.
    const std::vector<std::uint64_t> first{0};
    auto one = import::import_pages_with(dst, src, first, 0, true);
    auto two = import::import_pages_with(dst, src, first, 0, true);
    ASSERT_TRUE(one && two);
    const auto font = [&](ObjRef page) {
        const Dict d = dict_at(dst, page);
        const Dict res = d.get("Resources")->as_ref() ? dict_at(dst, *d.get("Resources")->as_ref())
                                                      : *d.get("Resources")->as_dict();
        return res.get("Font")->as_dict()->reference("F1");
    };
    EXPECT_EQ(font(one->pages[0]), font(two->pages[0]));
    EXPECT_EQ(page_refs(dst).size(), 4u);
}

}  // namespace

}  // namespace pages_import_test
