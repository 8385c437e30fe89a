// The FDF export: the exact file, the field entries, the comments and what they pull in, and
// every limit of its budget.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_xfdf/service.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

namespace fdf_export_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_xfdf::DataError;
using quorvant_xfdf::fdf::export_fdf;
using xfdf_test::Document;

// A document whose catalog holds `root_extra`, with the page objects `pages` (their numbers
// listed in `kids`) and the further objects `objects`.
Document doc_of(const std::string& kids, const std::string& pages, const std::string& objects,
                const std::string& root_extra = "", int count = 1) {
    return xfdf_test::open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R " + root_extra +
        " >> endobj\n2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
        " >> endobj\n" + pages + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// One page (object 3) with the given extra entries, and the further objects from 4 on.
Document one_page(const std::string& page_extra, const std::string& objects,
                  const std::string& root_extra = "") {
    return doc_of("3 0 R",
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + page_extra +
                      " >> endobj\n",
                  objects, root_extra);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The export fails with `ExportLimit` naming `word`.
void expect_limit(const quorvant_xfdf::fdf::Result<std::vector<std::uint8_t>>& r,
                  std::string_view word) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), DataError::export_limit(std::string(word))) << r.error().message();
}

// The object 1 line between "1 0 obj\n" and "\nendobj".
std::string catalog_of(const std::string& file) {
    const auto from = file.find("1 0 obj\n");
    const auto to = file.find("\nendobj\n", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return file.substr(from + 8, to - from - 8);
}

// Checks the layout every export has: the header, objects numbered 1… in order, a table whose
// entries each point at their "N 0 obj" line, the trailer and startxref. Returns the number of
// objects.
std::size_t check_layout(const std::string& file) {
    EXPECT_EQ(file.substr(0, 15), "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n");
    const auto xref = file.rfind("\nxref\n");
    if (xref == std::string::npos) {
        ADD_FAILURE() << "no table";
        return 0;
    }
    const std::size_t table = xref + 1;
    std::size_t at = table + 5;
    const auto line_end = file.find('\n', at);
    const std::string head = file.substr(at, line_end - at);
    EXPECT_EQ(head.substr(0, 2), "0 ");
    std::size_t count = 0;
    std::from_chars(head.data() + 2, head.data() + head.size(), count);
    at = line_end + 1;
    EXPECT_EQ(file.substr(at, 20), "0000000000 65535 f \n");
    at += 20;
    for (std::size_t n = 1; n < count; ++n) {
        SCOPED_TRACE(n);
        const std::string entry = file.substr(at, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        std::size_t offset = 0;
        std::from_chars(entry.data(), entry.data() + 10, offset);
        EXPECT_EQ(file.substr(offset, std::to_string(n).size() + 7),
                  std::to_string(n) + " 0 obj\n");
        at += 20;
    }
    EXPECT_EQ(file.substr(at),
              "trailer\n<< /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
    return count - 1;
}

// A successful export's bytes, its layout checked.
std::string exported(const Document& doc, bool comments, bool fields,
                     const std::string& name = "form.pdf") {
    auto r = export_fdf(doc, comments, fields, name);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (!r) return {};
    const std::string file = text_of(*r);
    check_layout(file);
    return file;
}

// The exported file opened by the store, as an importer would.
Document reopen(const std::string& file) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Document::new_empty();
}

TEST(FdfExport, TwoFieldsGiveTheExactFile) {
    const auto doc = one_page("",
                              "4 0 obj << /FT /Tx /T (Name) /V (Ann) >> endobj\n"
                              "5 0 obj << /FT /Btn /T (Agree) /V /Yes >> endobj\n",
                              "/AcroForm << /Fields [4 0 R 5 0 R] >>");
    const std::string file = exported(doc, false, true);
    const std::string expected =
        "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"
        "<< /FDF << /Fields [<< /T (Name) /V (Ann) >> << /T (Agree) /V /Yes >> ] "
        "/F (form.pdf) >> >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n"
        "trailer\n<< /Root 1 0 R >>\nstartxref\n122\n%%EOF\n";
    EXPECT_EQ(file.size(), 217u);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(check_layout(file), 1u);

    // The service hands out the same bytes.
    const auto service = quorvant_xfdf::default_service();
    const auto via = service->export_fdf(doc, false, true, "form.pdf");
    ASSERT_TRUE(via.has_value());
    EXPECT_EQ(text_of(*via), expected);
}

TEST(FdfExport, CatalogFollowsTheSwitches) {
    const auto doc =
        one_page("/Annots [<< /Subtype /Link /Rect [0 0 1 1] >>]",
                 "4 0 obj << /FT /Tx /T (a) /V (x) >> endobj\n", "/AcroForm << /Fields [4 0 R] >>");
    const struct {
        bool comments, fields;
        std::string catalog;
    } rows[] = {
        {false, false, "<< /FDF << /F (form.pdf) >> >>"},
        {true, false, "<< /FDF << /Annots [] /F (form.pdf) >> >>"},
        {false, true, "<< /FDF << /Fields [<< /T (a) /V (x) >> ] /F (form.pdf) >> >>"},
        {true, true, "<< /FDF << /Fields [<< /T (a) /V (x) >> ] /Annots [] /F (form.pdf) >> >>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.catalog);
        const std::string file = exported(doc, row.comments, row.fields);
        EXPECT_EQ(catalog_of(file), row.catalog);
        EXPECT_EQ(check_layout(file), 1u);
        EXPECT_NE(file.find("\nxref\n0 2\n"), std::string::npos);
    }
}

TEST(FdfExport, FileNameAsAPdfString) {
    const auto doc = one_page("", "");
    const struct {
        std::string name, written;
    } rows[] = {
        {"form.pdf", "(form.pdf)"},
        {"a(b)\\c.pdf", "(a\\(b\\)\\\\c.pdf)"},
        {"", "()"},
        // Not printable ASCII: UTF-16BE after the mark, hexadecimal since most bytes are not
        // printable.
        {"\xC3\xA9.pdf", "<FEFF00E9002E007000640066>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text_of(quorvant_xfdf::fdf::pdf_string(row.name)), row.written);
        EXPECT_EQ(catalog_of(exported(doc, false, false, row.name)),
                  "<< /FDF << /F " + row.written + " >> >>");
    }
}

TEST(FdfExport, FieldEntriesByKind) {
    const auto doc =
        one_page("",
                 "4 0 obj << /FT /Btn /T (cb) >> endobj\n"
                 "5 0 obj << /FT /Btn /T (hex) /V /#2341 >> endobj\n"
                 "6 0 obj << /FT /Ch /Ff 2097152 /T (one) /Opt [(r) (g)] /V [(r)] >> endobj\n"
                 "7 0 obj << /FT /Ch /Ff 2097152 /T (two) /Opt [(r) (g)] /V [(r) (g)] >> endobj\n"
                 "8 0 obj << /FT /Ch /Ff 131072 /T (combo) /Opt [(x) (y)] /V [(x) (y)] >> endobj\n"
                 "9 0 obj << /FT /Btn /Ff 65536 /T (push) >> endobj\n"
                 "10 0 obj << /FT /Sig /T (sign) >> endobj\n"
                 "11 0 obj << /FT /Btn /Ff 49152 /T (radio) /V /B >> endobj\n"
                 "12 0 obj << /T (group) /Kids [13 0 R] >> endobj\n"
                 "13 0 obj << /FT /Tx /T (inner) /Parent 12 0 R /V <FEFF00E9> >> endobj\n"
                 "14 0 obj << /FT /Tx /T (empty) >> endobj\n",
                 "/AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R "
                 "14 0 R] >>");
    const std::string catalog = catalog_of(exported(doc, false, true));
    EXPECT_EQ(catalog, "<< /FDF << /Fields ["
                       // A check box without a value is off.
                       "<< /T (cb) /V /Off >> "
                       // The name's bytes "#41" survive the way through its text "#2341".
                       "<< /T (hex) /V /#2341 >> "
                       "<< /T (one) /V (r) >> "
                       "<< /T (two) /V [(r) (g)] >> "
                       "<< /T (combo) /V (x) >> "
                       "<< /T (radio) /V /B >> "
                       // Flat full names, no /Kids.
                       "<< /T (group.inner) /V <FEFF00E9> >> "
                       "<< /T (empty) /V () >> "
                       "] /F (form.pdf) >> >>");
}

TEST(FdfExport, HashDigitsInAValueBecomeTheirByte) {
    // A string value is taken as text unchanged, so its "#41" becomes the byte.
    const auto doc = one_page("", "4 0 obj << /FT /Btn /T (cb) /V (#41b) >> endobj\n",
                              "/AcroForm << /Fields [4 0 R] >>");
    EXPECT_EQ(catalog_of(exported(doc, false, true)),
              "<< /FDF << /Fields [<< /T (cb) /V /Ab >> ] /F (form.pdf) >> >>");
}

// A page with comments of every handling: a square that replies to the note, a link, a
// widget, a note with a pop-up and an appearance, and a reply to the link.
const char* const kComments =
    "4 0 obj << /Type /Annot /Subtype /Text /Rect [1 2 3 4] /Contents (note) /P 3 0 R "
    "/Popup 5 0 R /AP << /N 9 0 R >> /NM (n1) >> endobj\n"
    "5 0 obj << /Type /Annot /Subtype /Popup /Parent 4 0 R /Rect [0 0 9 9] >> endobj\n"
    "6 0 obj << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /IRT 4 0 R /Page 7 "
    "/Data 8 0 R /Dest [3 0 R /Fit] >> endobj\n"
    "7 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /XYZ 0 0 0] >> endobj\n"
    "8 0 obj << /Kind /Data /Link 7 0 R /Back 6 0 R /Self 8 0 R >> endobj\n"
    "9 0 obj << /Length 3 /Filter /FlateDecode >> stream\nabc\nendstream endobj\n"
    "10 0 obj << /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >> endobj\n"
    "11 0 obj << /Type /Annot /Subtype /Circle /Rect [0 0 2 2] /IRT 7 0 R /RC 12 0 R >> endobj\n"
    "12 0 obj << /Length 2 >> stream\nxy\nendstream endobj\n";

TEST(FdfExport, CommentsAndWhatTheyReference) {
    const auto doc = one_page("/Annots [4 0 R 5 0 R 6 0 R 7 0 R 10 0 R 11 0 R]", kComments);
    const std::string file = exported(doc, true, false);
    ASSERT_EQ(check_layout(file), 8u);
    EXPECT_EQ(catalog_of(file), "<< /FDF << /Annots [2 0 R 3 0 R 4 0 R ] /F (form.pdf) >> >>");
    const std::string expected =
        // The note: no /P, /Popup or /AP; its page index last.
        "2 0 obj\n<</Type /Annot/Subtype /Text/Rect [1 2 3 4]/Contents (note)/NM (n1)/Page 0>>\n"
        "endobj\n"
        // The square: /Page replaced where it stood, /IRT rebuilt to the note's object, the
        // destination's page reference as null.
        "3 0 obj\n<</Type /Annot/Subtype /Square/Rect [0 0 5 5]/Page 0/Data 5 0 R"
        "/Dest [6 0 R /Fit]/IRT 2 0 R>>\nendobj\n"
        // The circle replies to a link, which is not exported: no /IRT. Its stream is copied
        // as an object.
        "4 0 obj\n<</Type /Annot/Subtype /Circle/Rect [0 0 2 2]/RC 7 0 R/Page 0>>\nendobj\n"
        // The data object, met first by the square; its link to the square points at the
        // square's copy, itself at its own copy.
        "5 0 obj\n<</Kind /Data/Link 8 0 R/Back 3 0 R/Self 5 0 R>>\nendobj\n"
        // The page itself is null.
        "6 0 obj\nnull\nendobj\n"
        "7 0 obj\n<</Length 2>>\nstream\nxy\nendstream\nendobj\n"
        // The link, copied as an object because the data object refers to it; its destination
        // page is the same number again.
        "8 0 obj\n<</Type /Annot/Subtype /Link/Rect [0 0 1 1]/Dest [6 0 R /XYZ 0 0 0]>>\n"
        "endobj\n";
    const auto from = file.find("2 0 obj\n");
    const auto to = file.find("xref\n");
    EXPECT_EQ(file.substr(from, to - from), expected);

    // The store reads it back: object 8 is the link, /Page the index.
    const auto back = reopen(file);
    const auto link = back.get(8);
    ASSERT_NE(link->as_dict(), nullptr);
    EXPECT_EQ(link->as_dict()->name("Subtype"), "Link");
}

TEST(FdfExport, StreamDataIsCopiedAsStored) {
    const std::string data = "x\x9c\x01\x02\x03";
    const auto doc =
        one_page("/Annots [4 0 R]",
                 "4 0 obj << /Subtype /FileAttachment /Rect [0 0 1 1] /Extra 5 0 R >> endobj\n"
                 "5 0 obj << /Length 5 /Filter /FlateDecode /DecodeParms << /K 1 >> >> stream\n" +
                     data + "\nendstream endobj\n");
    const std::string file = exported(doc, true, false);
    EXPECT_NE(
        file.find("3 0 obj\n<</Length 5/Filter /FlateDecode/DecodeParms <</K 1>>>>\nstream\n" +
                  data + "\nendstream\nendobj\n"),
        std::string::npos)
        << file;
}

TEST(FdfExport, CommentOnTwoPagesIsExportedTwice) {
    const auto doc = doc_of(
        "3 0 R 4 0 R",
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots [5 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots 7 0 R >> endobj\n",
        "5 0 obj << /Subtype /Square /Rect [0 0 1 1] /Self 5 0 R >> endobj\n"
        "6 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT 5 0 R >> endobj\n"
        "7 0 obj [5 0 R 6 0 R] endobj\n",
        "", 2);
    const std::string file = exported(doc, true, false);
    ASSERT_EQ(check_layout(file), 4u);
    EXPECT_EQ(catalog_of(file), "<< /FDF << /Annots [2 0 R 3 0 R 4 0 R ] /F (form.pdf) >> >>");
    // References to the square, its own included, lead to the later copy.
    EXPECT_NE(file.find("2 0 obj\n<</Subtype /Square/Rect [0 0 1 1]/Self 3 0 R/Page 0>>"),
              std::string::npos);
    EXPECT_NE(file.find("3 0 obj\n<</Subtype /Square/Rect [0 0 1 1]/Self 3 0 R/Page 1>>"),
              std::string::npos);
    EXPECT_NE(file.find("4 0 obj\n<</Subtype /Text/Rect [0 0 1 1]/IRT 3 0 R/Page 1>>"),
              std::string::npos);
}

TEST(FdfExport, ReferenceCyclesEnd) {
    const auto doc =
        one_page("/Annots [4 0 R]", "4 0 obj << /Subtype /Ink /Rect [0 0 1 1] /A 5 0 R >> endobj\n"
                                    "5 0 obj << /Next 6 0 R >> endobj\n6 0 obj [7 0 R] endobj\n"
                                    "7 0 obj << /Next 5 0 R /Up 4 0 R >> endobj\n");
    const std::string file = exported(doc, true, false);
    ASSERT_EQ(check_layout(file), 5u);
    EXPECT_NE(file.find("3 0 obj\n<</Next 4 0 R>>"), std::string::npos);
    EXPECT_NE(file.find("4 0 obj\n[5 0 R]"), std::string::npos);
    EXPECT_NE(file.find("5 0 obj\n<</Next 3 0 R/Up 2 0 R>>"), std::string::npos);
}

TEST(FdfExport, MissingAndStaleReferencesAreNull) {
    // A /Type given through a reference to the name still makes a page.
    const auto with_pages =
        one_page("/Annots [4 0 R 8 0 R]", "4 0 obj << /Subtype /Ink /Rect [0 0 1 1] /Gone 40 0 R "
                                          "/Old 5 3 R /Now 5 0 R >> endobj\n"
                                          "5 0 obj (five) endobj\n6 0 obj /Page endobj\n"
                                          "7 0 obj << /Type 6 0 R >> endobj\n"
                                          "8 0 obj << /Subtype /Ink /Rect [0 0 1 1] /Pg 7 0 R "
                                          "/Inline << /Type 6 0 R >> >> endobj\n");
    const std::string file = exported(with_pages, true, false);
    ASSERT_EQ(check_layout(file), 7u);
    EXPECT_NE(file.find("2 0 obj\n<</Subtype /Ink/Rect [0 0 1 1]/Gone 4 0 R/Old 5 0 R/Now 6 0 R"
                        "/Page 0>>"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("3 0 obj\n<</Subtype /Ink/Rect [0 0 1 1]/Pg 7 0 R/Inline null/Page 0>>"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("4 0 obj\nnull\n"), std::string::npos);
    EXPECT_NE(file.find("5 0 obj\nnull\n"), std::string::npos);
    EXPECT_NE(file.find("6 0 obj\n(five)\n"), std::string::npos);
    EXPECT_NE(file.find("7 0 obj\nnull\n"), std::string::npos);
}

TEST(FdfExport, DirectStreamFails) {
    // A stream can only be held directly by an object built in memory.
    auto doc = one_page("/Annots [4 0 R]", "4 0 obj << /Subtype /Ink /Rect [0 0 1 1] >> endobj\n");
    Dict annot;
    annot.set("Subtype", Object::name("Ink"));
    annot.set("Held", Object(quorvant_cos::Stream::from_raw(Dict{}, {1, 2})));
    doc.set(4, 0, Object(std::move(annot)));
    const auto r = export_fdf(doc, true, false, "form.pdf");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "the file can't be read: FDF export encountered a direct stream");
}

// `depth` arrays nested inside each other, the innermost empty.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(FdfExport, NestingLimits) {
    const struct {
        std::string objects;
        bool fails;
    } rows[] = {
        // In the comment's entry, copied from depth 1.
        {"4 0 obj << /Subtype /Ink /X " + nested(64) + " >> endobj\n", false},
        {"4 0 obj << /Subtype /Ink /X " + nested(65) + " >> endobj\n", true},
        // A referenced object is copied from depth 0.
        {"4 0 obj << /Subtype /Ink /X 5 0 R >> endobj\n5 0 obj " + nested(65) + " endobj\n", false},
        {"4 0 obj << /Subtype /Ink /X 5 0 R >> endobj\n5 0 obj " + nested(66) + " endobj\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.objects);
        const auto doc = one_page("/Annots [4 0 R]", row.objects);
        const auto r = export_fdf(doc, true, false, "form.pdf");
        if (row.fails) {
            expect_limit(r, "64 direct nesting levels");
            EXPECT_EQ(
                r.error().message(),
                "FDF export exceeds the 64 direct nesting levels limit; no data was exported");
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().message();
            check_layout(text_of(*r));
        }
    }
}

TEST(FdfExport, TypeChainLimit) {
    // /Type through 64 references reads; through 65 it fails.
    auto chain = [](int links) {
        std::string objects = "4 0 obj << /Subtype /Ink /X << /Type 10 0 R >> >> endobj\n";
        for (int i = 0; i < links - 1; ++i)
            objects +=
                std::to_string(10 + i) + " 0 obj " + std::to_string(11 + i) + " 0 R endobj\n";
        objects += std::to_string(10 + links - 1) + " 0 obj /Page endobj\n";
        return objects;
    };
    const auto ok = one_page("/Annots [4 0 R]", chain(64));
    const std::string file = exported(ok, true, false);
    EXPECT_NE(file.find("/X null"), std::string::npos);
    expect_limit(export_fdf(one_page("/Annots [4 0 R]", chain(65)), true, false, "f"),
                 "64 Type reference levels");
    // A /Type chain that loops is no page and ends.
    const auto loop =
        one_page("/Annots [4 0 R]", "4 0 obj << /Subtype /Ink /X << /Type 5 0 R /K 1 >> >> endobj\n"
                                    "5 0 obj 6 0 R endobj\n6 0 obj 5 0 R endobj\n");
    EXPECT_NE(exported(loop, true, false).find("/X <</Type 3 0 R/K 1>>"), std::string::npos);
}

// A page whose /Annots lists `count` squares, all one shared object.
Document many_comments(std::size_t count) {
    std::string list;
    list.reserve(count * 7);
    for (std::size_t i = 0; i < count; ++i)
        list += "4 0 R ";
    return one_page("/Annots [" + list + "]", "4 0 obj << /Subtype /Square >> endobj\n");
}

TEST(FdfExport, CommentLimit) {
    // 100,000 comments pass the comments limit (the data budget then runs out on the copies);
    // one more fails the count before anything is copied.
    const auto at_limit = export_fdf(many_comments(100'000), true, false, "f");
    ASSERT_FALSE(at_limit.has_value());
    EXPECT_NE(at_limit.error(), DataError::export_limit("100,000 comments"));
    const auto over = export_fdf(many_comments(100'001), true, false, "f");
    expect_limit(over, "100,000 comments");
    EXPECT_EQ(over.error().message(),
              "FDF export exceeds the 100,000 comments limit; no data was exported");
    // Without the comments switch the same file exports.
    EXPECT_FALSE(exported(many_comments(100'001), false, false, "f").empty());
}

TEST(FdfExport, DataAndValueBudgets) {
    // File names: 8 bytes each from the 64 MiB.
    expect_limit(export_fdf(one_page("", ""), false, false, std::string(8'388'609, 'a')),
                 "64 MiB data");
    EXPECT_FALSE(exported(one_page("", ""), false, false, std::string(8'388'608, 'a')).empty());

    // A string of 16 MiB costs 64 MiB and some: the data limit.
    const std::string big(16u << 20, 'x');
    expect_limit(export_fdf(one_page("/Annots [4 0 R]",
                                     "4 0 obj << /Subtype /Ink /S (" + big + ") >> endobj\n"),
                            true, false, "f"),
                 "64 MiB data");

    // An array longer than the values left fails before its elements are copied.
    std::string items;
    for (int i = 0; i < 100'001; ++i)
        items += "0 ";
    expect_limit(export_fdf(one_page("/Annots [4 0 R]",
                                     "4 0 obj << /Subtype /Ink /A [" + items + "] >> endobj\n"),
                            true, false, "f"),
                 "100,000 values");

    // Fields cost 3 values each: 33,333 of them fit, 33,334 are more than 100,000.
    auto form = [](int count) {
        std::string fields, objects;
        for (int i = 0; i < count; ++i) {
            fields += std::to_string(4 + i) + " 0 R ";
            objects += std::to_string(4 + i) + " 0 obj << /FT /Tx /T (f" + std::to_string(i) +
                       ") >> endobj\n";
        }
        return one_page("", objects, "/AcroForm << /Fields [" + fields + "] >>");
    };
    EXPECT_FALSE(exported(form(33'333), false, true, "f").empty());
    expect_limit(export_fdf(form(33'334), false, true, "f"), "100,000 values");
}

TEST(FdfExport, ObjectLimit) {
    // Numbers go up to 100,001: with 99,999 handed out one more reference gets 100,001, the
    // next fails.
    const auto doc = one_page("", "4 0 obj 1 endobj\n5 0 obj 2 endobj\n");
    quorvant_xfdf::fdf::FdfCopy copier(doc);
    copier.objects.resize(99'999);
    const auto last = copier.copy(Object(ObjRef{4, 0}), 0);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, Object(ObjRef{100'001, 0}));
    // Known references need no number.
    EXPECT_TRUE(copier.copy(Object(ObjRef{4, 0}), 0).has_value());
    const auto over = copier.copy(Object(ObjRef{5, 0}), 0);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), DataError::export_limit("100,000 objects"));

    // In a whole export: 100,000 comments take every number before the first one's reference
    // is met.
    std::string list = "4 0 R ";
    for (int i = 1; i < 100'000; ++i)
        list += "5 0 R ";
    const auto full = one_page("/Annots [" + list + "]",
                               "4 0 obj << /Subtype /Ink /X 6 0 R >> endobj\n"
                               "5 0 obj << /Subtype /Square >> endobj\n6 0 obj 1 endobj\n");
    expect_limit(export_fdf(full, true, false, "f"), "100,000 objects");
}

TEST(FdfExport, PendingQueueIsBreadthFirst) {
    // Objects are numbered in the order the copier meets their references, level by level.
    const auto doc =
        one_page("/Annots [4 0 R]", "4 0 obj << /Subtype /Ink /A 5 0 R /B 6 0 R >> endobj\n"
                                    "5 0 obj [7 0 R] endobj\n6 0 obj [8 0 R] endobj\n"
                                    "7 0 obj (a2) endobj\n8 0 obj (b2) endobj\n");
    const std::string file = exported(doc, true, false);
    ASSERT_EQ(check_layout(file), 6u);
    EXPECT_NE(file.find("3 0 obj\n[5 0 R]\nendobj\n4 0 obj\n[6 0 R]\nendobj\n"
                        "5 0 obj\n(a2)\nendobj\n6 0 obj\n(b2)\n"),
              std::string::npos)
        << file;
}

bool holds_reference(const Object& value) {
    if (value.as_ref()) return true;
    if (const auto* items = value.as_array()) {
        for (const auto& item : *items)
            if (holds_reference(item)) return true;
    }
    if (const auto* d = value.as_dict()) {
        for (const auto& [key, item] : *d)
            if (holds_reference(item)) return true;
    }
    return false;
}

std::vector<std::string> keys_of(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& [key, value] : d)
        out.push_back(key);
    return out;
}

TEST(FdfExport, RealCommentsReadBackSelfContained) {
    QV_REQUIRE_CORPUS();
    namespace tk = quorvant_testkit;
    const auto doc =
        xfdf_test::open_bytes(tk::read_file((tk::corpus_dir() / "pdfjs/comments.pdf").string()));

    // The carried comments of the source, page by page.
    struct Source {
        std::size_t page;
        Dict dict;
    };
    std::vector<Source> source;
    const auto pages = quorvant_model::pages(doc);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Object* annots = pages[p].dict.get("Annots");
        if (!annots) continue;
        const auto list = doc.resolve(*annots);
        if (!list->as_array()) continue;
        for (const auto& item : *list->as_array()) {
            const auto d = doc.dict(item);
            const auto subtype = d ? d->name("Subtype") : std::nullopt;
            if (subtype && quorvant_xfdf::common::element_of(*subtype))
                source.push_back(Source{p, *d});
        }
    }
    ASSERT_GT(source.size(), 10u);

    const std::string file = exported(doc, true, false, "comments.pdf");
    check_layout(file);
    const auto back = reopen(file);
    const auto body = quorvant_xfdf::fdf::fdf_body(back);
    ASSERT_TRUE(body.has_value()) << body.error().message();
    const auto* annots = body->get("Annots") ? body->get("Annots")->as_array() : nullptr;
    ASSERT_NE(annots, nullptr);
    ASSERT_EQ(annots->size(), source.size());

    quorvant_xfdf::fdf::ReadBudget budget;
    for (std::size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(i);
        const ObjRef ref{static_cast<std::uint32_t>(i + 2), 0};
        ASSERT_EQ((*annots)[i], Object(ref));
        const auto held = back.get(ref.num);
        ASSERT_NE(held->as_dict(), nullptr);
        Dict comment = *held->as_dict();
        EXPECT_EQ(comment.integer("Page"), static_cast<std::int64_t>(source[i].page));
        EXPECT_EQ(comment.get("AP"), nullptr);
        EXPECT_EQ(comment.get("Popup"), nullptr);
        if (const auto irt = comment.reference("IRT")) {
            EXPECT_GE(irt->num, 2u);
            EXPECT_LT(irt->num, source.size() + 2);
        }

        // As the import copies it: self-contained, the source's keys but the left-out ones.
        comment.remove("IRT");
        comment.remove("Popup");
        std::vector<ObjRef> ancestors{ref};
        const auto copy = quorvant_xfdf::fdf::deep(back, Object(comment), 0, ancestors, budget);
        ASSERT_TRUE(copy.has_value()) << copy.error().message();
        ASSERT_NE(copy->as_dict(), nullptr);
        EXPECT_FALSE(holds_reference(*copy));
        std::vector<std::string> expected;
        for (const auto& key : keys_of(source[i].dict)) {
            if (key != "P" && key != "AP" && key != "FS" && key != "IRT" && key != "Popup" &&
                key != "Sound" && key != "Parent")
                expected.push_back(key);
        }
        if (!source[i].dict.get("Page")) expected.push_back("Page");
        EXPECT_EQ(keys_of(*copy->as_dict()), expected);
        // Values that need no reference come through unchanged.
        for (const char* key : {"Subtype", "Rect", "Contents", "NM", "QuadPoints"}) {
            const Object* was = source[i].dict.get(key);
            if (!was || holds_reference(*was)) continue;
            EXPECT_EQ(*copy->as_dict()->get(key), *was) << key;
        }
    }
}

} // namespace

}  // namespace fdf_export_test
