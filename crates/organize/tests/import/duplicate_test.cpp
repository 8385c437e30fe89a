// Duplicating pages with their links kept and their form fields shared, replacing pages that
// keep their identity, and pages of another document as forms.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/tool.hpp"

#include "quorvant_organize/duplicate.hpp"
#include "quorvant_organize/import/form.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/prune.hpp"
#include "support.hpp"

namespace duplicate_test {

namespace {

using namespace import_test;
using quorvant_organize::OrganizeError;
namespace pages = quorvant_organize::pages;
namespace import = quorvant_organize::import;

// Five pages (objects 3–7, MediaBox width 100 + index); page 1 links to page 4 and to page 3,
// page 4 links to page 1.
const char* kFive = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 10] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 101 10] /Annots [10 0 R 11 0 R] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 102 10] >> endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 103 10] >> endobj
7 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 104 10] /Annots [12 0 R] >> endobj
10 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [7 0 R /Fit] >> endobj
11 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [6 0 R /Fit] >> >> endobj
12 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] >> endobj
)";

// A tree that can't be walked gives an empty list instead of an error, so in a test it shows up as
// a wrong size or an unequal list.
std::vector<ObjRef> page_refs(const Document& doc) {
    std::vector<ObjRef> out;
    if (auto list = pages::walk(doc))
        for (const auto& e : *list) out.push_back(e.page);
    return out;
}

// Reads the third number of /MediaBox, the right edge. It equals the width because the boxes of
// kFive and kSource start at x = 0. A missing box, or a third entry that is no number, gives -1,
// which matches no page here. A box array needs at least three entries.
double width(const Document& doc, ObjRef page) {
    const Dict d = dict_at(doc, page);
    const Object* box = d.get("MediaBox");
    return box && box->as_array() ? (*box->as_array())[2].as_f64().value_or(-1) : -1;
}

// Returns the page a link leads to, from either way of writing it: /Dest on the annotation itself,
// or, when that is missing, /D of its /A action. The page is the first entry of the destination
// array. A destination that is no array, such as a named one, or that is empty gives nullopt.
std::optional<ObjRef> link_target(const Document& doc, ObjRef annot) {
    const Dict d = dict_at(doc, annot);
    const Object* dest = d.get("Dest");
    if (!dest) {
        const Object* a = d.get("A");
        const Object* inner = a && a->as_dict() ? a->as_dict()->get("D") : nullptr;
        dest = inner;
    }
    if (!dest || !dest->as_array() || dest->as_array()->empty()) return std::nullopt;
    return dest->as_array()->front().as_ref();
}

// Collects the annotations in the order of /Annots. An entry written directly in the array is
// dropped, so an index into the result matches an index into /Annots only when the entries are
// references, as they are in kFive.
std::vector<ObjRef> annots(const Document& doc, ObjRef page) {
    std::vector<ObjRef> out;
    const Dict d = dict_at(doc, page);
    if (const Object* a = d.get("Annots"); a && a->as_array())
        for (const auto& e : *a->as_array())
            if (auto r = e.as_ref()) out.push_back(*r);
    return out;
}

// A page is recognised by its width, since 100 + index survives copying: 101 is page 1 or its
// copy, 104 is page 4 or its copy. The order of widths therefore shows both which pages were
// copied and where the copies went.
TEST(DuplicatePages, CopiesLandAfterTheLargestOrAtThePosition) {
    const struct {
        std::optional<std::uint64_t> at;
        std::vector<double> widths;
    } rows[] = {
        {std::nullopt, {100, 101, 102, 103, 104, 101, 104}},
        {0, {101, 104, 100, 101, 102, 103, 104}},
    };
    for (const auto& row : rows) {
        // 99 only labels the row without a position in a failure message; it is never passed to
        // the call.
        SCOPED_TRACE(row.at.value_or(99));
        Document doc = open_body(kFive);
        // The list is unsorted and names page 4 twice. The expected result holds one copy of each
        // page, in document order: 101, 104. Without a position they follow page 4, the largest
        // index; with position 0 they come before page 0.
        ASSERT_TRUE(pages::duplicate_pages(doc, {4, 1, 4}, row.at));
        std::vector<double> widths;
        for (ObjRef p : page_refs(doc)) widths.push_back(width(doc, p));
        EXPECT_EQ(widths, row.widths);
    }
    Document doc = open_body(kFive);
    // An empty list succeeds and must leave the document unmodified, so a later save has nothing
    // to add.
    ASSERT_TRUE(pages::duplicate_pages(doc, {}, std::nullopt));
    EXPECT_TRUE(doc.modified_objects().empty());
    // Indexes count from 0, so 5 is the first one past the five pages. The error carries that same
    // index.
    EXPECT_EQ(pages::duplicate_pages(doc, {5}, std::nullopt).error(),
              OrganizeError::no_such_page(5));
}

// Covers the three cases for a link on a copied page: its target was copied too, its target was
// not copied, and two copies that link to each other.
TEST(DuplicatePages, LinksOnACopyKeepTheirTargets) {
    Document doc = open_body(kFive);
    ASSERT_TRUE(pages::duplicate_pages(doc, {1, 4}, std::nullopt));
    const auto list = page_refs(doc);
    ASSERT_EQ(list.size(), 7u);
    // The copies follow page 4, the largest index in the list, so they take places 5 and 6 in the
    // order of their originals.
    const ObjRef copy1 = list[5], copy4 = list[6];
    // The copy of page 1: its link to page 4 goes to the copy of page 4 (both were duplicated),
    // its GoTo to page 3 still goes to page 3 of the document.
    const auto on1 = annots(doc, copy1);
    // The copied annotations keep their order: on1[0] comes from object 10, the /Dest link, and
    // on1[1] from object 11, the GoTo action.
    ASSERT_EQ(on1.size(), 2u);
    EXPECT_EQ(link_target(doc, on1[0]), copy4);
    EXPECT_EQ(link_target(doc, on1[1]), (ObjRef{6, 0}));
    const auto on4 = annots(doc, copy4);
    ASSERT_EQ(on4.size(), 1u);
    // This link points backwards, from the later copy to the earlier one, while on1[0] points
    // forwards. Both can hold only if the copies of both pages are known when the links are
    // rewritten.
    EXPECT_EQ(link_target(doc, on4[0]), copy1);
    // The originals are untouched.
    EXPECT_EQ(link_target(doc, ObjRef{10, 0}), (ObjRef{7, 0}));
    // Object 10 has no /P in kFive. Duplicating its page must not add one, as that would change an
    // annotation of the original page.
    EXPECT_EQ(dict_at(doc, ObjRef{10, 0}).get("P"), nullptr);

    // Page 2 alone: its copy links nowhere new, page 1's links are unchanged.
    Document one = open_body(kFive);
    // Position 0 puts the copy first, so it is page_refs(one)[0]. Neither page 4 nor page 3 was
    // copied, so both links on the copy keep the original objects 7 and 6.
    ASSERT_TRUE(pages::duplicate_pages(one, {1}, 0));
    const auto first = annots(one, page_refs(one)[0]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(link_target(one, first[0]), (ObjRef{7, 0}));
    EXPECT_EQ(link_target(one, first[1]), (ObjRef{6, 0}));
}

// Two pages with a form: on page 1 a text field that is its own widget ("name"), a text field
// with one widget ("addr"), a widget of the radio group "pick" (its other widget on page 2),
// and the terminal field "city" below "form".
const char* kForm = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 13 0 R 16 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Annots [10 0 R 12 0 R 14 0 R 18 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Annots [15 0 R] >> endobj
10 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [10 10 90 30] /P 3 0 R >> endobj
11 0 obj << /FT /Tx /T (addr) /V (Main St) /Kids [12 0 R] >> endobj
12 0 obj << /Type /Annot /Subtype /Widget /Parent 11 0 R /Rect [10 40 90 60] /P 3 0 R >> endobj
13 0 obj << /FT /Btn /Ff 49152 /T (pick) /V /a /Kids [14 0 R 15 0 R] >> endobj
14 0 obj << /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [10 70 30 90] /AS /a /P 3 0 R >> endobj
15 0 obj << /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [10 70 30 90] /AS /Off /P 4 0 R >> endobj
16 0 obj << /T (form) /Kids [17 0 R] >> endobj
17 0 obj << /FT /Tx /T (city) /Parent 16 0 R /Kids [18 0 R] >> endobj
18 0 obj << /Type /Annot /Subtype /Widget /Parent 17 0 R /Rect [10 100 90 120] /P 3 0 R >> endobj
)";

// A duplicated page's widgets join the fields of the originals: each full name stays one field
// (every widget of it a kid of one field object, as qpdf reads the saved file), now with a
// widget on the copy too, and the form lists no new field. The field that was its own widget
// becomes a field holding the original widget and the copy's.
TEST(DuplicatePages, FieldsOfACopyAreTheOriginalsFields) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // In the first row the copy of page 1 becomes page 2 and the old page 2 moves to 3, so "pick"
    // has widgets on 1, 2 and 3. In the second row both copies go in front: they are pages 1 and
    // 2, the originals 3 and 4. "name" is then on 1 and 3, and "pick" on all four.
    const struct {
        std::vector<std::uint64_t> list;
        std::optional<std::uint64_t> at;
        std::map<std::string, std::set<int>> pages;  // full name → pages (from 1) of its widgets
    } rows[] = {
        {{0}, std::nullopt, {{"name", {1, 2}}, {"addr", {1, 2}}, {"pick", {1, 2, 3}}, {"form.city", {1, 2}}}},
        {{0, 1}, 0, {{"name", {1, 3}}, {"addr", {1, 3}}, {"pick", {1, 2, 3, 4}}, {"form.city", {1, 3}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list.size());
        Document doc = open_body(kForm);
        ASSERT_TRUE(pages::duplicate_pages(doc, row.list, row.at));
        // The check runs on a saved file, so the changed objects must also survive being written
        // and read back by another PDF reader, not just look right in memory.
        const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(bytes);
        quorvant_testkit::TempDir dir;
        const std::string path = dir.file("dup.pdf");
        quorvant_testkit::write_file(path, std::string(bytes->begin(), bytes->end()));
        // qpdf exits with 0 only when it found neither errors nor warnings, so a damaged structure
        // that it could repair fails here too.
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto out = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", path});
        // With exceptions turned off, bad input gives a discarded value. The assertion below then
        // stops the test and prints what qpdf wrote, before the value is indexed.
        const auto json = nlohmann::json::parse(out.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << out.out << out.err;
        std::map<std::string, std::set<int>> seen;
        // Holds the distinct parent objects seen for each full name. Two separate fields with the
        // same name would give the right pages in "seen", but two entries here.
        std::map<std::string, std::set<std::string>> objects;
        for (const auto& f : json["acroform"]["fields"]) {
            // The defaults, an empty name and page 0, match no row, so a missing key ends as a
            // mismatch in the comparison of "seen" below.
            const std::string full = f.value("fullname", "");
            seen[full].insert(f.value("pageposfrom1", 0));
            // Every widget is a kid of its field: qpdf names that field as its parent.
            objects[full].insert(f["parent"].is_string() ? f["parent"].get<std::string>() : "none");
        }
        EXPECT_EQ(seen, row.pages);
        for (const auto& [full, fields] : objects) EXPECT_EQ(fields.size(), 1u) << full << " is more than one field";
        // The form lists its four fields and no other.
        const Dict catalog = dict_at(doc, ObjRef{1, 0});
        const Object* form = catalog.get("AcroForm");
        ASSERT_TRUE(form);
        // The form may still be written directly in the catalog, as in kForm, or have been moved
        // into an object of its own. Both are accepted, because this test is about the entries of
        // the form.
        const Dict acro = form->as_ref() ? dict_at(doc, *form->as_ref()) : *form->as_dict();
        ASSERT_TRUE(acro.get("Fields") && acro.get("Fields")->as_array());
        // A widget copy that was registered as a root field of its own would raise this above the
        // four entries of kForm.
        EXPECT_EQ(acro.get("Fields")->as_array()->size(), 4u);
        // The radio group's copy keeps its state; the values stay the field's own.
        EXPECT_EQ(dict_at(doc, ObjRef{13, 0}).name("V"), "a");
    }
}

// /Rotate stands on the /Pages node alone, so a page taken from here has it only by inheritance.
// /TrimBox and /Contents are on the first page only, and the widths 300, 400 and 500 tell the
// pages apart.
const char* kSource = R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /TrimBox [1 1 2 2] /Contents 8 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500] >> endobj
8 0 obj << /Length {{len}} >>
stream
0 0 m 1 1 l S
endstream
endobj
)";

TEST(ReplacePages, TargetsKeepTheirObjectAndTakeWhatTheSourceShows) {
    Document doc = open_body(kFive);
    Document src = open_body(kSource);
    // Targets and sources pair up by position, not by page order: page 3 takes source page 0 and
    // page 0 takes source page 2. The unsorted target list would expose a call that sorts one list
    // without the other.
    ASSERT_TRUE(pages::replace_pages(doc, {3, 0}, src, {0, 2}));
    const auto list = page_refs(doc);
    // The same five object numbers in the same order: a replaced page is rewritten in its own
    // object, which is why links that name the object go on working.
    EXPECT_EQ(list, (std::vector<ObjRef>{{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}));
    EXPECT_EQ(width(doc, ObjRef{6, 0}), 300);
    EXPECT_EQ(width(doc, ObjRef{3, 0}), 500);
    // Object 6 is the page with index 3. The /Pages node of kFive has no /Rotate, so an inherited
    // value must be written into the page itself or the rotation would be lost.
    const Dict p3 = dict_at(doc, ObjRef{6, 0});
    EXPECT_EQ(p3.integer("Rotate"), 90);  // inherited on the source
    EXPECT_TRUE(p3.get("TrimBox"));
    ASSERT_TRUE(p3.get("Contents"));
    // Source page 2 has no /Contents, so its target must have none either.
    EXPECT_FALSE(dict_at(doc, ObjRef{3, 0}).get("Contents"));
    // The link to the replaced page still leads to it.
    EXPECT_EQ(link_target(doc, ObjRef{10, 0}), (ObjRef{7, 0}));
    EXPECT_EQ(link_target(doc, ObjRef{11, 0}), (ObjRef{6, 0}));

    // The failing calls share one document. Since each must leave it unmodified, a partial write
    // in one row would also show in the rows after it.
    Document same = open_body(kFive);
    // Unequal counts fail, and so do two empty lists although their counts agree. The messages
    // number pages from 1: target index 7 is reported as page 8, and source index 3, one past the
    // three pages of kSource, as page 4.
    const struct {
        std::vector<std::uint64_t> targets, sources;
        std::string message;
    } rows[] = {
        {{0, 1}, {0, 1, 2}, "3 pages can't replace 2"},
        {{}, {}, "0 pages can't replace 0"},
        {{7}, {0}, "page 8 does not exist"},
        {{0}, {3}, "page 4 does not exist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto r = pages::replace_pages(same, row.targets, src, row.sources);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.message);
        EXPECT_TRUE(same.modified_objects().empty());
    }
}

// A missing key or a value that is no array gives an empty list. An entry that is no number
// becomes -999, which no expected box or matrix contains, so neither case can pass unnoticed.
std::vector<double> reals_of(const Dict& d, const char* key) {
    std::vector<double> out;
    if (const Object* a = d.get(key); a && a->as_array())
        for (const auto& e : *a->as_array()) out.push_back(e.as_f64().value_or(-999));
    return out;
}

// Objects 1 to 3 are used here, so the objects in "more" must be complete and start at 4. "attrs"
// goes inside the page dictionary.
Document one_page(const std::string& attrs, const std::string& more = "") {
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R " + attrs + " >> endobj\n" + more);
}

TEST(PageAsForm, BoxRotationMatrixAndSize) {
    // The rows cover which box wins: /CropBox before /MediaBox, swapped corners put in order, a
    // /CropBox of three numbers ignored, and 612 by 792 without a box. For /Rotate, -90 counts as
    // 270, 450 as 90, the real 180.0 as 180, and 45, no multiple of 90, as 0.
    const struct {
        const char* attrs;
        // The matrix turns the box and moves its lower left corner to the origin. For /Rotate 450
        // it gives x' = y - 20 and y' = 110 - x, so x from 10 to 110 and y from 20 to 220 become 0
        // to 200 across and 0 to 100 up.
        std::vector<double> bbox, matrix;
        // The size as shown after rotation, so a quarter turn swaps the sides of the box while
        // /BBox keeps them unrotated.
        double w, h;
    } rows[] = {
        {"/CropBox [0 0 200 100] /MediaBox [0 0 999 999] /Rotate -90", {0, 0, 200, 100}, {0, 1, -1, 0, 100, 0}, 100, 200},
        {"/CropBox [200 100 0 0]", {0, 0, 200, 100}, {1, 0, 0, 1, 0, 0}, 200, 100},
        {"/CropBox [0 0 5] /MediaBox [10 20 110 220]", {10, 20, 110, 220}, {1, 0, 0, 1, -10, -20}, 100, 200},
        {"", {0, 0, 612, 792}, {1, 0, 0, 1, 0, 0}, 612, 792},
        {"/MediaBox [10 20 110 220] /Rotate 45", {10, 20, 110, 220}, {1, 0, 0, 1, -10, -20}, 100, 200},
        {"/MediaBox [10 20 110 220] /Rotate 450", {10, 20, 110, 220}, {0, -1, 1, 0, -20, 110}, 200, 100},
        {"/MediaBox [10 20 110 220] /Rotate 180.0", {10, 20, 110, 220}, {-1, 0, 0, -1, 110, 220}, 100, 200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attrs);
        Document src = one_page(row.attrs);
        Document dst = Document::new_empty();
        auto form = import::page_as_form(dst, src, 0);
        ASSERT_TRUE(form) << form.error().message();
        EXPECT_EQ(form->width, row.w);
        EXPECT_EQ(form->height, row.h);
        const Dict d = dict_at(dst, ObjRef{form->num, form->generation});
        EXPECT_EQ(d.name("Subtype"), "Form");
        EXPECT_EQ(reals_of(d, "BBox"), row.bbox);
        EXPECT_EQ(reals_of(d, "Matrix"), row.matrix);
        // No page in the rows has /Resources, yet the form must still carry a dictionary for them.
        EXPECT_TRUE(d.get("Resources") && d.get("Resources")->as_dict());
    }
}

TEST(PageAsForm, ContentStreamsJoinAndEachCallMakesItsOwnForm) {
    // Each /Length leaves out the line break before endstream, so the streams are "q ", "1 w " and
    // "Q ". Without a separator between them, operators of neighbouring streams could run
    // together.
    Document src = one_page(
        "/MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R 6 0 R] /Resources << /Font << /F1 7 0 R >> >> "
        "/Annots [8 0 R]",
        "4 0 obj << /Length 2 >>\nstream\nq \nendstream\nendobj\n"
        "5 0 obj << /Length 4 >>\nstream\n1 w \nendstream\nendobj\n"
        "6 0 obj << /Length 2 >>\nstream\nQ \nendstream\nendobj\n"
        "7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Square /Rect [0 0 5 5] >> endobj\n");
    Document dst = Document::new_empty();
    auto a = import::page_as_form(dst, src, 0);
    auto b = import::page_as_form(dst, src, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->num, b->num);
    const auto stream = dst.get(a->num);
    ASSERT_TRUE(stream->as_stream());
    auto data = quorvant_organize::prune::content_bytes(dst, Object(ObjRef{a->num, 0}));
    ASSERT_TRUE(data);
    // "q ", "1 w " and "Q " with a line feed after each make 11 bytes; the second line feed at the
    // end makes 12.
    EXPECT_EQ(std::string(data->begin(), data->end()), "q \n1 w \nQ \n\n");
    // The three streams joined, each followed by a line feed (the reader adds the last one).
    // Separate copies of the resources; no annotation comes along.
    const Dict fa = dict_at(dst, ObjRef{a->num, 0}), fb = dict_at(dst, ObjRef{b->num, 0});
    const auto font_a = fa.get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1");
    const auto font_b = fb.get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1");
    ASSERT_TRUE(font_a && font_b);
    // Both numbers belong to dst, so different references mean that the second call made its own
    // font copy and did not reuse the first.
    EXPECT_NE(*font_a, *font_b);
    // Looks through every object number of dst, since an annotation copied by mistake need not be
    // reachable from either form.
    for (std::uint32_t n : dst.object_numbers())
        EXPECT_NE(dict_at(dst, ObjRef{n, 0}).name("Subtype"), "Square");

    EXPECT_EQ(import::page_as_form(dst, src, 1).error(), OrganizeError::no_such_page(1));
    Document broken = one_page("/Contents 4 0 R",
                               "4 0 obj << /Length 3 /Filter /NoSuchFilter >>\nstream\nabc\nendstream\nendobj\n");
    // Counted before the failing call, so that the last check can show that the failure left no
    // half-built form or resources in dst.
    const auto before = dst.object_numbers().size();
    auto bad = import::page_as_form(dst, broken, 0);
    ASSERT_FALSE(bad);
    // rfind with position 0 tests for a prefix. The text after it, the reason the content could
    // not be read, is left open.
    EXPECT_EQ(bad.error().message().rfind("page 1 content: ", 0), 0u) << bad.error().message();
    EXPECT_EQ(dst.object_numbers().size(), before);
}

}  // namespace

}  // namespace duplicate_test
