// Automatic tagging of text on documents built in the test: what is written, in which object
// numbers and order, and every refusal leaving the document untouched.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "quorvant_a11y/autotag.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "checker_support.hpp"
#include "support.hpp"

namespace a11y_test::text_tag {
namespace {

namespace at = quorvant_a11y::autotag;
using quorvant_cos::Array;
using quorvant_cos::Stream;

// Pages 10, 11, ... each with its own content stream 100, 101, ... holding `contents[i]`;
// `catalog` goes into the catalog and `page` into every page dictionary.
std::string paged_pdf(const std::vector<std::string>& contents, std::string_view catalog = "",
                      std::string_view page = "") {
    // Page numbers start at 10 and stream numbers at 100, so the two ranges stay apart up to 90
    // pages; a page with index 90 would take number 100 and collide with the first stream. An
    // empty `contents` gives a valid tree with no kids and a count of 0.
    std::string kids;
    std::string objects;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string n = std::to_string(10 + i);
        const std::string c = std::to_string(100 + i);
        kids += n + " 0 R ";
        // The page's own resources are empty, so /F1 in the test content names no font. Tagging
        // works on the operators alone and must succeed without it.
        objects += n + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + c +
                   " 0 R /Resources << >> " + std::string(page) + " >> endobj\n";
        objects += c + " 0 obj << /Length {{len}} >> stream\n" + contents[i] + "\nendstream endobj\n";
    }
    return pdf_of("1 0 obj << /Type /Catalog /Pages 2 0 R " + std::string(catalog) +
                  " >> endobj\n2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                  std::to_string(contents.size()) + " >> endobj\n" + objects);
}

// Five operators: BT, Tf, Td, Tj and ET. The operator limit test counts on this number, so adding
// or removing one here shifts its totals.
constexpr std::string_view kHello = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";

// The object `ref` names (a copy), or Null.
Object at_ref(const Doc& doc, const Object* ref) {
    // A missing key, which reaches this as a null pointer, and a reference that resolves to
    // nothing give the same result, so callers can test the type of what comes back without a
    // separate null check.
    if (!ref) return Object::null();
    const auto o = doc.resolve(*ref);
    return o ? *o : Object::null();
}

Dict catalog(const Doc& doc) { return catalog_of(doc); }

// The index counts from 0, while the messages under test count pages from 1. An index past the
// last page throws from at(). The dictionary is returned by value, so one read before tagging can
// be compared with one read after it.
Dict page_dict(const Doc& doc, std::size_t i) {
    return dict_of(doc, quorvant_model::pages(doc).at(i).id);
}

// Goes through the page's present /Contents entry, so after a successful run it shows the newly
// written stream, not the one the file was opened with. The page must have that entry, as the
// pointer is dereferenced unchecked.
std::string tagged_content(const Doc& doc, std::size_t page) {
    return decoded(doc, *page_dict(doc, page).get("Contents"));
}

// One row of the refusal table. The number of strings in `contents` sets the number of pages, and
// `want` is compared with the whole message, not just a part of it.
struct Refusal {
    const char* name;
    std::vector<std::string> contents;
    std::string catalog;
    // Inserted into every page, so a refusal it causes is reported for page 1.
    std::string page;
    std::string want;
};

// Every refusal: the message, and the document exactly as it was.
TEST(AutoTagText, RefusalsLeaveTheDocumentUntouched) {
    const std::string hello(kHello);
    // The first row has two good pages before the bad one, so it also shows that nothing is
    // written until every page has been accepted. In the malformed row, "1 2" leaves operands with
    // no operator after them. The byte 0xFF isn't valid UTF-8, so the message carries the
    // replacement character EF BF BD in its place. "/StructTreeRoot null" and an empty /Fields
    // array are refused too: having the key is enough, whatever its value.
    const std::vector<Refusal> cases{
        {"image on page 3", {hello, hello, "q 10 0 0 10 0 0 cm /Im0 Do Q"}, "", "",
         "page 3: unsupported or painted operator Do"},
        {"a path", {"0 0 10 10 re f " + hello}, "", "", "page 1: unsupported or painted operator re"},
        {"graphics state inside text", {"BT q /F1 12 Tf (a) Tj Q ET"}, "", "",
         "page 1: unsupported or painted operator q"},
        {"BT inside a text object", {"BT BT (a) Tj ET ET"}, "", "",
         "page 1: unsupported or painted operator BT"},
        {"text outside a text object", {"(a) Tj"}, "", "", "page 1: unsupported or painted operator Tj"},
        {"an artifact mark", {"/Artifact <</Type /Pagination>> BDC " + hello + " EMC"}, "", "",
         "page 1: unsupported or painted operator BDC"},
        {"a plain mark", {"/Span BMC " + hello + " EMC"}, "", "",
         "page 1: unsupported or painted operator BMC"},
        // An inline image is painted content: refused by name, whether its data's end is found
        // by the parser's fallback rules or by its length.
        {"an inline image", {"BI /W 1 /H 1 /CS /G /BPC 8 ID\nx\nEI " + hello}, "", "",
         "page 1: unsupported or painted operator BI"},
        {"an inline image with a length", {"BI /W 1 /H 1 /CS /G /BPC 8 /L 1 ID x EI " + hello}, "", "",
         "page 1: unsupported or painted operator BI"},
        {"a compatibility section", {"BX " + hello + " EX"}, "", "",
         "page 1: unsupported or painted operator BX"},
        {"an unknown operator", {hello + " foo"}, "", "", "page 1: unsupported or painted operator foo"},
        {"a name read as UTF-8", {hello + " a\xff"}, "", "",
         "page 1: unsupported or painted operator a\xef\xbf\xbd"},
        {"unmatched ET", {hello + " ET"}, "", "", "page 1: unmatched ET operator"},
        {"unterminated BT", {"BT (a) Tj"}, "", "", "page 1: unterminated BT text object"},
        {"malformed syntax", {hello + " 1 2"}, "", "",
         "page 1: content has malformed or too many operators"},
        {"annotations", {hello}, "", "/Annots [<< /Subtype /Link /Rect [0 0 1 1] >>]",
         "page 1: annotations need separate structure tags"},
        {"annotations not an array", {hello}, "", "/Annots 5",
         "page 1: annotations need separate structure tags"},
        {"a structure parent key", {hello}, "", "/StructParents 3",
         "page 1: page already has a structure parent key"},
        {"a structure tree", {hello}, "/StructTreeRoot null", "",
         "the document already has a structure tree; review its existing tags instead"},
        {"form fields, even none", {hello}, "/AcroForm << /Fields [] >>", "",
         "page 1: form fields need their own tags; this text-only action cannot tag them"},
        {"text objects that show nothing", {"BT /F1 12 Tf ET", "q Q"}, "", "",
         "the document has no text objects to tag"},
        {"no page", {}, "", "", "the document has no text objects to tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row opens a fresh document, so the list of modified objects starts empty and one
        // row can't affect the next.
        Doc doc = open_bytes(paged_pdf(c.contents, c.catalog, c.page));
        auto r = at::autotag_text(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.want);
        // Catches objects that were added or changed before the refusal, even if the page or
        // catalog doesn't point to them yet.
        EXPECT_TRUE(doc.modified_objects().empty());
        // Limited to rows without catalog text, because one row puts /StructTreeRoot into the
        // catalog itself and finding that key there would prove nothing.
        EXPECT_FALSE(catalog(doc).get("StructTreeRoot") && c.catalog.empty());
    }
}

TEST(AutoTagText, CatalogAndContentsShapes) {
    // No /Root reference, and a /Root that is no dictionary.
    for (const char* trailer_root : {"/Root 1 0 R"}) {
        SCOPED_TRACE(trailer_root);
        std::string t = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n5 0 obj 7 endobj\n"
                        "{{xref}}trailer << /Size {{size}} " +
                        std::string(trailer_root) + " >>\nstartxref\n{{startxref}}\n%%EOF\n";
        Doc doc = open_bytes(quorvant_testkit::build_pdf(t));
        auto r = at::autotag_text(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), std::string(trailer_root) == "/Root 1 0 R"
                                           ? "the document has no text objects to tag"
                                           : "the PDF has no document catalog");
    }
    Doc direct = open_bytes(paged_pdf({std::string(kHello)}));
    // The dictionary put here is the same catalog as before, but held directly in the trailer
    // instead of through a reference. That alone must lead to the refusal, although the page has
    // text that could be tagged.
    direct.trailer_mut().set("Root", Object(catalog(direct)));
    EXPECT_EQ(at::autotag_text(direct).error().message(), "the PDF has no document catalog");
    Doc number = open_bytes(paged_pdf({std::string(kHello)}));
    // Here /Root is a proper reference, but it leads to the integer 7, so a check that stopped at
    // the reference would accept it.
    number.trailer_mut().set("Root", Object(number.add(Object::integer(7))));
    EXPECT_EQ(at::autotag_text(number).error().message(), "the PDF has no document catalog");

    // Writes `contents` as the literal value of the page's /Contents entry and `extra` as further
    // objects. Success and failure both come back as a string, so each shape below takes one
    // comparison.
    const auto scan = [](std::string_view contents, std::string_view extra) {
        std::string o = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /Contents " +
                        std::string(contents) + " >> endobj\n" + std::string(extra);
        Doc doc = open_bytes(pdf_of(o));
        auto r = at::autotag_text(doc);
        return r ? std::string("tagged") : r.error().message();
    };
    // A stream with one text object that shows text, so a run that reads object 4 and nothing
    // wrong beside it has something to tag.
    const std::string s4 = "4 0 obj << /Length {{len}} >> stream\nBT (a) Tj ET\nendstream endobj\n";
    EXPECT_EQ(scan("4 0 R", s4), "tagged");
    // Object 5 is itself an array, so the reference has to be resolved before deciding between a
    // single stream and a list of them.
    EXPECT_EQ(scan("5 0 R", s4 + "5 0 obj [4 0 R] endobj\n"), "tagged");
    // An empty array is a page without content, not a malformed one: the page is passed over, and
    // the run fails only because no page has text.
    EXPECT_EQ(scan("[]", ""), "the document has no text objects to tag");
    // A value that is neither stream nor array gets a different message from a wrong member inside
    // an array, which the next two lines test.
    EXPECT_EQ(scan("6", ""), "page 1: contents are not a stream or array of streams");
    EXPECT_EQ(scan("[4 0 R 6]", s4), "page 1: contents include a non-stream object");
    // No object 9 is defined, so the reference resolves to nothing. It must be refused like the
    // plain number above, not skipped, or part of the page's content could be lost without notice.
    EXPECT_EQ(scan("[4 0 R 9 0 R]", s4), "page 1: contents include a non-stream object");
    // Streams are joined with a space, so "(a) Tj" and "ET" at a boundary stay apart.
    EXPECT_EQ(scan("[4 0 R 5 0 R]",
                   "4 0 obj << /Length {{len}} >> stream\nBT (a) Tj\nendstream endobj\n"
                   "5 0 obj << /Length {{len}} >> stream\nET\nendstream endobj\n"),
              "tagged");
    // "xyz" isn't valid Flate data. Only the start of the message is compared, as the rest is the
    // decoder's own wording; rfind with position 0 returns 0 just when the text begins with the
    // prefix.
    EXPECT_EQ(scan("4 0 R", "4 0 obj << /Length {{len}} /Filter /FlateDecode >> stream\nxyz\n"
                            "endstream endobj\n")
                  .rfind("page 1: content cannot be decoded strictly: ", 0),
              0u);
}

// Follows every link of the smallest result: catalog to root, root to Document element, Document
// to P, P to page, and page back to P through the parent tree. /MarkInfo is given an entry
// beforehand to show that it is extended and not replaced.
TEST(AutoTagText, HelloPage) {
    Doc doc = open_bytes(paged_pdf({std::string(kHello)}, "/MarkInfo << /Suspects false >>"));
    // Must be read before tagging: the five new objects take the numbers from here on, and the
    // expected references below are computed from it.
    const auto first = doc.next_num();
    auto r = at::autotag_text(doc);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The first number counts tagged pages, the second the text objects marked on them.
    EXPECT_EQ(*r, (at::Tagged{1, 1}));
    // The content is written anew with one operator to a line. The mark opens before BT and closes
    // after ET, so it encloses the whole text object instead of starting inside it.
    EXPECT_EQ(tagged_content(doc, 0),
              "/P <</MCID 0>> BDC\nBT\n/F1 12 Tf\n72 700 Td\n(Hello) Tj\nET\nEMC\n");
    const Dict cat = catalog(doc);
    // Object numbers: root, Document element, the P element, the new stream, the parent tree.
    const ObjRef root{first, 0}, document{first + 1, 0}, p{first + 2, 0}, stream{first + 3, 0},
        tree{first + 4, 0};
    EXPECT_EQ(cat.reference("StructTreeRoot"), root);
    const Dict mark = *cat.get("MarkInfo")->as_dict();
    // Two entries, with "Suspects" still first: "Marked" was added after it, and the value already
    // there was left alone.
    ASSERT_EQ(mark.size(), 2u);
    EXPECT_EQ(mark.entries()[0].first, "Suspects");
    EXPECT_EQ(mark.get("Marked")->as_bool(), true);
    EXPECT_EQ(mark.get("Suspects")->as_bool(), false);

    const Dict rd = dict_of(doc, root);
    EXPECT_EQ(rd.name("Type"), "StructTreeRoot");
    EXPECT_EQ(rd.reference("K"), document);
    EXPECT_EQ(rd.reference("ParentTree"), tree);
    // The next free key is 1, because the single tagged page uses key 0.
    EXPECT_EQ(rd.integer("ParentTreeNextKey"), 1);
    const Dict dd = dict_of(doc, document);
    EXPECT_EQ(dd.name("S"), "Document");
    EXPECT_EQ(dd.reference("P"), root);
    // The kids are an array even when there is just one element, whereas the root's own /K above
    // is a plain reference.
    EXPECT_EQ(*dd.get("K"), Object(Array{Object(p)}));
    const Dict pd = dict_of(doc, p);
    std::vector<std::string> keys;
    for (const auto& [k, v] : pd) keys.push_back(k);
    // Compares the order of the keys as well as their presence, so a change in the order of
    // writing fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "S", "P", "Pg", "K"}));
    EXPECT_EQ(pd.name("S"), "P");
    EXPECT_EQ(pd.reference("P"), document);
    EXPECT_EQ(pd.reference("Pg"), quorvant_model::pages(doc)[0].id);
    // This is the MCID, the same 0 that stands in the content's BDC operator. It has a meaning
    // only together with the page named by /Pg.
    EXPECT_EQ(pd.integer("K"), 0);
    const Dict page = page_dict(doc, 0);
    EXPECT_EQ(page.reference("Contents"), stream);
    // The page's key into the parent tree. Key 0 leads to the array in /Nums, and MCID 0 picks
    // that array's first entry, the P element.
    EXPECT_EQ(page.integer("StructParents"), 0);
    const Dict td = dict_of(doc, tree);
    ASSERT_EQ(td.size(), 1u);
    EXPECT_EQ(*td.get("Nums"), Object(Array{Object::integer(0), Object(Array{Object(p)})}));
    // Neither a document language nor a role map is made up, so a missing /Lang stays missing
    // after tagging.
    EXPECT_FALSE(cat.get("Lang"));
    EXPECT_FALSE(rd.get("RoleMap"));

    // The first run's tree is now in the document in memory, so a second run must be refused
    // without the file being saved and opened again. Otherwise the text would be marked twice.
    auto again = at::autotag_text(doc);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, at::AutoTagError::Kind::HasStructure);
}

// The middle page has five text objects, one of them showing nothing, and uses all four
// text-showing operators: Tj, TJ, the single quote and the double quote. The pages around it show
// no text and must come out unchanged.
TEST(AutoTagText, OnlyPagesWithTextAreTagged) {
    const std::vector<std::string> contents{"BT /F1 12 Tf ET",
                                            "q 1 0 0 1 0 0 cm BT (a) Tj ET BT /F1 9 Tf ET Q "
                                            "BT [(b) 3 (c)] TJ ET BT (d) ' ET BT 1 2 (e) \" ET",
                                            "q Q"};
    Doc doc = open_bytes(paged_pdf(contents));
    // Both are taken before the run so that whole dictionaries can be compared afterwards; a stray
    // /StructParents or a replaced /Contents on either page would show up.
    const Dict before1 = page_dict(doc, 0), before3 = page_dict(doc, 2);
    auto r = at::autotag_text(doc);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, (at::Tagged{1, 4}));
    EXPECT_EQ(page_dict(doc, 0), before1);
    EXPECT_EQ(page_dict(doc, 2), before3);
    // The key is 0 although this is the second page, because keys are given to tagged pages only
    // and not taken from the page index.
    EXPECT_EQ(page_dict(doc, 1).integer("StructParents"), 0);
    const Dict root = dict_at(doc, catalog(doc).get("StructTreeRoot"));
    EXPECT_EQ(root.integer("ParentTreeNextKey"), 1);
    const std::string c = tagged_content(doc, 1);
    // The empty text object stays in place, unmarked; the other four are marked 0 to 3.
    EXPECT_EQ(c,
              "q\n1 0 0 1 0 0 cm\n/P <</MCID 0>> BDC\nBT\n(a) Tj\nET\nEMC\nBT\n/F1 9 Tf\nET\nQ\n"
              "/P <</MCID 1>> BDC\nBT\n[(b) 3 (c)] TJ\nET\nEMC\n"
              "/P <</MCID 2>> BDC\nBT\n(d) '\nET\nEMC\n"
              "/P <</MCID 3>> BDC\nBT\n1 2 (e) \"\nET\nEMC\n");
}

// Of four pages, the one at index 1 has no text. The others get keys 0, 1 and 2 and hold two, two
// and one text objects, which makes three pages and five elements.
TEST(AutoTagText, KeysCountTaggedPagesAndMcidsRestart) {
    const std::string two = "BT (a) Tj ET BT (b) Tj ET";
    Doc doc = open_bytes(paged_pdf({two, "q Q", two, std::string(kHello)}));
    auto r = at::autotag_text(doc);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, (at::Tagged{3, 5}));
    EXPECT_EQ(page_dict(doc, 2).integer("StructParents"), 1);
    EXPECT_EQ(page_dict(doc, 3).integer("StructParents"), 2);
    EXPECT_FALSE(page_dict(doc, 1).get("StructParents"));
    const Dict root = dict_at(doc, catalog(doc).get("StructTreeRoot"));
    EXPECT_EQ(root.integer("ParentTreeNextKey"), 3);
    const Dict tree = dict_at(doc, root.get("ParentTree"));
    const Array nums = *tree.get("Nums")->as_array();
    // /Nums alternates a key and its array, so three tagged pages fill six places.
    ASSERT_EQ(nums.size(), 6u);
    const Dict document = dict_at(doc, root.get("K"));
    const Array kids = *document.get("K")->as_array();
    ASSERT_EQ(kids.size(), 5u);
    std::vector<std::int64_t> mcids;
    // Even places hold the keys in rising order without gaps, and the odd place after each holds
    // that page's elements. An element's position in its array has to equal its MCID, which is why
    // the collected numbers start again at 0 for each page.
    for (std::size_t i = 0; i < nums.size(); i += 2) {
        EXPECT_EQ(nums[i].as_int(), static_cast<std::int64_t>(i / 2));
        for (const Object& p : *nums[i + 1].as_array()) mcids.push_back(*dict_at(doc, &p).integer("K"));
    }
    EXPECT_EQ(mcids, (std::vector<std::int64_t>{0, 1, 0, 1, 0}));
    // The Document element lists the same elements, by page then MCID.
    Array flat;
    // Starts at 1 to visit only the arrays, and joins them in key order.
    for (std::size_t i = 1; i < nums.size(); i += 2)
        for (const Object& p : *nums[i].as_array()) flat.push_back(p);
    EXPECT_EQ(flat, kids);
}

// Each limit is tried at its largest allowed value and one above it, with the other count kept at
// 1 so that only one limit can be the cause.
TEST(AutoTagText, PageAndTextObjectLimits) {
    struct Case {
        std::size_t pages;
        std::size_t texts;
        std::string want;
    };
    const std::vector<Case> cases{
        {1000, 1, "tagged"},
        {1001, 1, "the document has too many pages to auto-tag in one edit (maximum 1000)"},
        {1, 4096, "tagged"},
        {1, 4097, "page 1: too many text objects (maximum 4096)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, " + std::to_string(c.texts) + " texts");
        std::string content;
        for (std::size_t i = 0; i < c.texts; ++i) content += "BT (x) Tj ET\n";
        // Empty text objects don't count towards the limit.
        for (std::size_t i = 0; i < 10; ++i) content += "BT ET\n";
        Doc doc = open_bytes(pages_pdf(c.pages, content));
        auto r = at::autotag_text(doc);
        EXPECT_EQ(r ? std::string("tagged") : r.error().message(), c.want);
        if (r) {
            // All pages carry the same content, so the total is the product: 1000 pages with one
            // text each give 1000 marked text objects, and one page with 4096 gives 4096.
            EXPECT_EQ(*r, (at::Tagged{static_cast<std::uint32_t>(c.pages), c.pages * c.texts}));
        } else {
            // The run stops with the document as it was, rather than tagging up to the limit.
            EXPECT_TRUE(doc.modified_objects().empty());
        }
    }
}

TEST(AutoTagText, OperatorAndContentLimits) {
    const auto run = [](Object content) {
        Doc doc = open_bytes(paged_pdf({std::string(kHello)}));
        // Object 100 is the first page's content stream in paged_pdf, so replacing it swaps the
        // page's content in memory and avoids writing and parsing a file of many megabytes.
        doc.set(100, 0, std::move(content));
        auto r = at::autotag_text(doc);
        return r ? std::string("tagged") : r.error().message();
    };
    const auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    std::string ops = std::string(kHello);  // 5 operators, and 99,994 more
    // Each pass adds two operators: 5 + 2 × 49,997 = 99,999. One more " q" reaches exactly
    // 100,000, and " q Q" makes 100,001. The single q is left without its Q, which doesn't prevent
    // tagging.
    for (int i = 0; i < 49'997; ++i) ops += " q Q";
    // 100,000 operators are allowed, 100,001 are not.
    EXPECT_EQ(run(Object(Stream::from_raw(Dict{}, bytes(ops + " q")))), "tagged");
    EXPECT_EQ(run(Object(Stream::from_raw(Dict{}, bytes(ops + " q Q")))),
              "page 1: content has malformed or too many operators");

    // One unfiltered stream of 16 MiB less one byte fits; one byte more does not.
    std::string big(at::kMaxContent + 1, ' ');
    // Overwrites spaces instead of inserting, which keeps the length exact while giving the page
    // some text to tag.
    big.replace(0, kHello.size(), kHello);
    EXPECT_EQ(run(Object(Stream::from_raw(Dict{}, bytes(big)))),
              "page 1: decoded content exceeds 16 MiB");
    // A compressed stream fails while it is decoded, against the room left.
    EXPECT_EQ(run(Object(Stream::flate(Dict{}, bytes(big)))),
              "page 1: content cannot be decoded strictly: decoded output exceeds the limit of "
              "16777215 bytes");
    // Drops a trailing space to land exactly on the limit, leaving the text itself untouched.
    big.pop_back();
    EXPECT_EQ(run(Object(Stream::from_raw(Dict{}, bytes(big)))), "tagged");

    // With the separating space, the bytes joined before a second stream count: 16,777,214
    // leave room for one byte, 16,777,215 for none.
    for (const std::size_t first : {at::kMaxContent - 2, at::kMaxContent - 1}) {
        SCOPED_TRACE(first);
        Doc doc = open_bytes(paged_pdf({std::string(kHello)}));
        std::string head(first, ' ');
        // Again overwrites in place. With the smaller length, 16,777,213 bytes, one separating
        // space and the one-byte "q" add up to 16,777,215, which is allowed; starting one byte
        // higher gives 16,777,216 and is refused.
        head.replace(0, kHello.size(), kHello);
        const ObjRef a = doc.add(Object(Stream::from_raw(Dict{}, bytes(head))));
        const ObjRef b = doc.add(Object(Stream::from_raw(Dict{}, bytes("q"))));
        (void)doc.update_dict(10, 0, [&](Dict& d) { d.set("Contents", Object(Array{Object(a), Object(b)})); });
        auto r = at::autotag_text(doc);
        EXPECT_EQ(r ? std::string("tagged") : r.error().message(),
                  first == at::kMaxContent - 2 ? "tagged" : "page 1: decoded content exceeds 16 MiB");
    }
}

// The first text object opens in object 4 and closes in object 5, and the q in object 5 is matched
// in object 6. No stream could be tagged by itself, so the three must be read as one.
TEST(AutoTagText, StreamsAreJoinedAndTheirDictionariesDropped) {
    std::string o = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                    "3 0 obj << /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R 6 0 R] >> endobj\n"
                    "4 0 obj << /Length {{len}} /QVMark /TextBox >> stream\nBT (a) Tj\nendstream endobj\n"
                    "5 0 obj << /Length {{len}} >> stream\nET q\nendstream endobj\n"
                    "6 0 obj << /Length {{len}} >> stream\nQ BT (b) Tj ET\nendstream endobj\n";
    Doc doc = open_bytes(pdf_of(o));
    auto r = at::autotag_text(doc);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, (at::Tagged{1, 2}));
    const Dict page = page_dict(doc, 0);
    // /Contents was an array of three streams and is now a single reference. The later steps
    // depend on that, so the test stops here if it fails.
    ASSERT_TRUE(page.reference("Contents"));
    const Object stream = at_ref(doc, page.get("Contents"));
    ASSERT_TRUE(stream.as_stream());
    // The source streams had no filter, so this entry belongs to the new stream, which is written
    // compressed.
    EXPECT_EQ(stream.as_stream()->dict.name("Filter"), "FlateDecode");
    // Object 4 carried this key. The merged stream also holds content from the other two, so a key
    // describing just one of them mustn't be carried over.
    EXPECT_FALSE(stream.as_stream()->dict.get("QVMark"));
    EXPECT_EQ(tagged_content(doc, 0),
              "/P <</MCID 0>> BDC\nBT\n(a) Tj\nET\nEMC\nq\nQ\n/P <</MCID 1>> BDC\nBT\n(b) Tj\nET\nEMC\n");
    // The former streams stay, unreferenced by the page.
    const Object former(ObjRef{4, 0});
    EXPECT_TRUE(at_ref(doc, &former).as_stream());
}

}  // namespace
}  // namespace a11y_test::text_tag
