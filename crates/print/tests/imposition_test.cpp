// The print PDF: annotation appearances placed on page forms, the sheet order and placement of
// every layout read back with poppler, the structure checked with qpdf, and sheets drawn by
// mutool against the pages they show.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/text_pdf.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_print/imposition.hpp"
#include "quorvant_print/settings.hpp"
#include "quorvant_print/sheets.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace imposition_test {

namespace {

namespace im = quorvant_print::imposition;
namespace st = quorvant_print::settings;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_print::PrintError;
using StoreDoc = quorvant_cos::document::Document;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a buffer shared with the document, so the caller's string may be a
// temporary. Without a password the credentials stay at their defaults.
StoreDoc open_doc(const std::string& bytes, std::optional<std::string> password = {}) {
    quorvant_cos::document::Credentials credentials;
    credentials.password = std::move(password);
    auto doc = StoreDoc::open_as(std::make_shared<const Bytes>(bytes.begin(), bytes.end()),
                                 credentials, StoreDoc::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
    return std::move(doc.value());
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A failed imposition is recorded with its message and gives an empty string, so the calling test
// goes on and fails again where it opens or reads the result.
std::string impose_ok(const StoreDoc& doc, const st::Settings& settings) {
    auto out = im::impose(doc, settings);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out ? text_of(*out) : std::string();
}

// Page indices count from zero: first(3) is {0, 1, 2}, the first three pages.
std::vector<std::uint64_t> first(std::uint64_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(i);
    return out;
}

// Sets the three choices the tests vary; the other settings, paper included, keep their defaults
// unless the test changes them afterwards.
st::Settings with(st::SheetLayout layout, std::vector<std::uint64_t> pages,
                  st::Content content = st::Content::Document) {
    st::Settings s;
    s.pages = std::move(pages);
    s.sheet_layout = layout;
    s.content = content;
    return s;
}

// Failures come back as marker texts instead of ending the test, so a comparison with the wanted
// content prints what went wrong.
std::string decoded(const StoreDoc& doc, const Object& value) {
    const auto obj = doc.resolve(value);
    if (!obj->as_stream()) return "<not a stream>";
    auto bytes = obj->as_stream()->decoded_strict();
    return bytes ? text_of(*bytes) : "<undecodable>";
}

// The XObject dictionary of a page or form dictionary.
Dict xobjects_of(const StoreDoc& doc, const Dict& d) {
    // A missing /Resources and a missing or unusable /XObject all give an empty dictionary.
    // Callers that care whether the key exists have to look at the dictionary themselves.
    const auto res = d.get("Resources") ? doc.dict(*d.get("Resources")) : std::nullopt;
    if (!res || !res->get("XObject")) return {};
    return doc.dict(*res->get("XObject")).value_or(Dict{});
}

// A page form as the print PDF holds it.
struct Form {
    // Decoded, or one of the marker texts of decoded().
    std::string content;
    // The form's own resources, where the appearances drawn by its content are found.
    Dict xobjects;
    Dict dict;
};

// The form drawn as /P{k} on sheet `sheet`.
Form form_on(const StoreDoc& doc, std::size_t sheet, std::size_t k = 0) {
    // Sheets are ordinary pages of the print PDF, so the page tree finds them; at() throws when
    // there are fewer sheets than asked for.
    const auto pages = quorvant_model::pages(doc);
    const Dict x = xobjects_of(doc, pages.at(sheet).dict);
    const Object* ref = x.get("P" + std::to_string(k));
    // A sheet that lacks this name gives an empty Form, which the caller's comparisons then
    // reject.
    if (!ref) return {};
    const auto obj = doc.resolve(*ref);
    return {decoded(doc, *ref), xobjects_of(doc, obj->as_stream()->dict), obj->as_stream()->dict};
}

// A non-zero exit is recorded with the tool's error output, but the standard output is returned
// all the same.
std::string run_ok(const std::vector<std::string>& argv) {
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
    return r.out;
}

TEST(Numbers, FourDecimalsAndTheWritersReals) {
    // Values are rounded to four decimals and trailing zeros are dropped. -0.00001 rounds to a
    // negative zero, which has to come out as plain "0".
    const std::pair<double, const char*> short_rows[] = {
        {1.23456, "1.2346"}, {3.0, "3"}, {0.5, "0.5"}, {2, "2"}, {-0.00001, "0"},
        {-0.0, "0"},         {-2.5, "-2.5"}, {100.00004, "100"}, {0.00005, "0.0001"}};
    for (const auto& [v, text] : short_rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(im::n(v), text);
    }
    // NaN and infinity have no spelling in a PDF, so they become 0. 2147483647 is the largest
    // 32-bit signed integer and still prints without a decimal point.
    const std::pair<double, const char*> geometry_rows[] = {
        {612.0, "612"}, {-3.0, "-3"}, {0.5, "0.5"}, {2147483647.0, "2147483647"},
        {NAN, "0"},     {INFINITY, "0"}};
    for (const auto& [v, text] : geometry_rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(im::geometry_number(v), text);
    }
    // Past the integer range: the shortest decimal that reads back, never an exponent.
    EXPECT_EQ(im::geometry_number(3e9), "3000000000.");
    // The sum is not the double nearest to 0.3, so all seventeen digits are needed to read the
    // same value back.
    EXPECT_EQ(im::geometry_number(0.1 + 0.2), "0.30000000000000004");
}

// The flag values are sums of the /F bits of the PDF standard: 1 Invisible, 2 Hidden, 4 Print, 32
// NoView. So 6 is a printing annotation that is hidden, and 5 is one marked invisible.
TEST(Prints, FlagsSubtypesAndContentChoices) {
    using C = st::Content;
    struct Row {
        const char* what;
        // An Object and not a number, so rows can also give /F as a real, as a name or not at all.
        std::optional<Object> f;
        const char* subtype;  // nullptr: none
        C content;
        bool expected;
    };
    // Print must be set and Hidden clear before the subtype is weighed against the content choice.
    // Invisible counts only for subtypes outside the standard set: with 5, Square prints and
    // Scribble does not. NoView concerns the screen and leaves printing alone.
    const Row rows[] = {
        {"no /F", std::nullopt, "Text", C::DocumentAndMarkups, false},
        {"hidden", Object(6), "Text", C::DocumentAndMarkups, false},
        {"no Print bit", Object(0), "Widget", C::Document, false},
        {"integral real", Object::real(4.0), "Widget", C::Document, true},
        {"fractional real", Object::real(4.5), "Widget", C::Document, false},
        // Saturated: every bit set, Hidden too.
        {"huge real saturates", Object::real(1e300), "Widget", C::Document, false},
        {"a name", Object::name("4"), "Widget", C::Document, false},
        {"highlight, markups", Object(4), "Highlight", C::DocumentAndMarkups, true},
        {"highlight, document", Object(4), "Highlight", C::Document, false},
        {"highlight, stamps", Object(4), "Highlight", C::DocumentAndStamps, false},
        {"stamp, markups", Object(4), "Stamp", C::DocumentAndMarkups, true},
        {"stamp, stamps", Object(4), "Stamp", C::DocumentAndStamps, true},
        {"stamp, document", Object(4), "Stamp", C::Document, false},
        {"stamp, fields", Object(4), "Stamp", C::FormFieldsOnly, false},
        {"widget, fields", Object(4), "Widget", C::FormFieldsOnly, true},
        {"widget NoView", Object(4 | 32), "Widget", C::Document, true},
        {"link", Object(4), "Link", C::DocumentAndMarkups, false},
        {"popup", Object(4), "Popup", C::DocumentAndMarkups, false},
        {"invisible standard", Object(5), "Square", C::DocumentAndMarkups, true},
        {"invisible unknown", Object(5), "Scribble", C::DocumentAndMarkups, false},
        {"visible unknown", Object(4), "Scribble", C::DocumentAndMarkups, true},
        {"invisible without subtype", Object(5), nullptr, C::DocumentAndMarkups, false},
    };
    // The rows hold direct values only, so a document without any annotation of its own is enough
    // for resolving them.
    const auto doc = StoreDoc::new_empty();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Dict annot;
        if (row.f) annot.set("F", *row.f);
        if (row.subtype) annot.set("Subtype", Object::name(row.subtype));
        EXPECT_EQ(im::prints(doc, annot, row.content), row.expected);
    }
    // /F and /Subtype are resolved.
    auto owned = StoreDoc::new_empty();
    Dict annot;
    annot.set("F", Object(owned.add(Object(4))));
    annot.set("Subtype", Object(owned.add(Object::name("Stamp"))));
    EXPECT_TRUE(im::prints(owned, annot, C::DocumentAndStamps));
}

// One 200-point page with line art, an /Info, an AcroForm, and annotations: two widgets sharing
// an appearance without /Subtype, a check box set to Off, a link, a hidden widget, a widget
// with a three-number /Rect and a highlight. `xobjects` goes into the page's resources.
std::string annotated(const std::string& xobjects) {
    // build_pdf fills in the lengths, the offsets and the cross-reference table. Objects 11, 12
    // and 13 all have a usable appearance, so only their subtype, Hidden flag or short /Rect can
    // keep them off the form. Object 5 gives the corners of its /Rect in reverse order.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " +
        xobjects +
        " >> >> /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n0 0 m 10 10 l S\nendstream\nendobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /F 4 /Rect [120 120 100 100] /AP << /N 8 0 R >> >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /F 4 /Rect [10 10 30 30.5] /AP << /N 8 0 R >> >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 10 10] /AS /Off /AP << /N << /On 9 0 R /Off 10 0 R >> >> >> endobj\n"
        "8 0 obj << /BBox [0 0 10 20] /Length {{len}} >>\nstream\n% shared\nendstream\nendobj\n"
        "9 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\nstream\n% on\nendstream\nendobj\n"
        "10 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 5 5] /Matrix [0 1 -1 0 0 0] /Length {{len}} >>\nstream\n% off\nendstream\nendobj\n"
        "11 0 obj << /Type /Annot /Subtype /Link /F 4 /Rect [0 0 10 10] /AP << /N 9 0 R >> >> endobj\n"
        "12 0 obj << /Type /Annot /Subtype /Widget /F 6 /Rect [0 0 10 10] /AP << /N 9 0 R >> >> endobj\n"
        "13 0 obj << /Type /Annot /Subtype /Widget /F 4 /Rect [0 0 10] /AP << /N 9 0 R >> >> endobj\n"
        "14 0 obj << /Type /Annot /Subtype /Highlight /F 4 /Rect [50 50 60 60] /AP << /N 9 0 R >> >> endobj\n"
        "15 0 obj << /Title (secret) >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 15 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Checks the exact drawing operators, the names chosen for the appearances and what the output
// leaves behind, once for each content choice and once with names already taken.
TEST(Impose, AnnotationAppearancesOnThePageForm) {
    struct Row {
        const char* what;
        std::string xobjects;
        st::Content content;
        std::string drawing;        // the form's content
        std::vector<std::string> names;  // appearance names, in order
    };
    // The page content sits between q and Q, so its graphics state cannot leak into the
    // appearances drawn after it. Each decoded stream is followed by a newline, and one more
    // stands before the Q.
    const std::string page = "q\n0 0 m 10 10 l S\n\nQ\n";
    // The scale is the /Rect size over the size of the appearance box. The first widget is 20 × 20
    // over a 10 × 20 box, giving 2 and 1; the second is 20 × 20.5, giving 2 and 1.025. The third
    // is 10 × 10 over 5 × 5, giving 2 and 2, and moving the turned box's left edge from -5 · 2 to
    // 0 takes a shift of 10.
    const std::string widgets = "q 2 0 0 1 100 100 cm /{0} Do Q\n"
                                "q 2 0 0 1.025 10 10 cm /{1} Do Q\n"
                                // The Off box [0 0 5 5] turned a quarter: [-5 0 0 5].
                                "q 2 0 0 2 10 0 cm /{2} Do Q\n";
    // Puts the names into the placeholders {0}, {1} and {2} of the widget drawing; the text must
    // contain a placeholder for each name given.
    auto named = [&](std::vector<std::string> n) {
        std::string s = widgets;
        for (std::size_t i = 0; i < n.size(); ++i) {
            const std::string mark = "{" + std::to_string(i) + "}";
            s.replace(s.find(mark), mark.size(), n[i]);
        }
        return s;
    };
    // Taken names are skipped and not replaced: with QVPrA0 and QVPrA2 in the page's resources,
    // the three widgets get 1, 3 and 4. The highlight comes last, as in /Annots, and keeps scale 1
    // because its 10 × 10 /Rect matches its box.
    const Row rows[] = {
        {"document", "", st::Content::Document, page + named({"QVPrA0", "QVPrA1", "QVPrA2"}),
         {"QVPrA0", "QVPrA1", "QVPrA2"}},
        {"first name taken", "/QVPrA0 9 0 R /QVPrA2 9 0 R", st::Content::Document,
         page + named({"QVPrA1", "QVPrA3", "QVPrA4"}), {"QVPrA1", "QVPrA3", "QVPrA4"}},
        {"form fields only", "", st::Content::FormFieldsOnly,
         named({"QVPrA0", "QVPrA1", "QVPrA2"}), {"QVPrA0", "QVPrA1", "QVPrA2"}},
        {"markups", "", st::Content::DocumentAndMarkups,
         page + named({"QVPrA0", "QVPrA1", "QVPrA2"}) + "q 1 0 0 1 50 50 cm /QVPrA3 Do Q\n",
         {"QVPrA0", "QVPrA1", "QVPrA2", "QVPrA3"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The result is opened again from its bytes, so the checks see what was written and not an
        // in-memory state.
        const auto source = open_doc(annotated(row.xobjects));
        const auto out = open_doc(impose_ok(source, with(st::Size{}, {0}, row.content)));
        const Form form = form_on(out, 0);
        EXPECT_EQ(form.content, row.drawing);
        for (const auto& name : row.names) EXPECT_NE(form.xobjects.get(name), nullptr) << name;
        // The two widgets share one copy of the appearance, which has become a form.
        const Object* a = form.xobjects.get(row.names[0]);
        const Object* b = form.xobjects.get(row.names[1]);
        // Fatal, because both pointers are dereferenced next.
        ASSERT_TRUE(a && b);
        // Equal references mean a single object in the file; two copies of the stream would have
        // different numbers.
        EXPECT_EQ(*a, *b);
        EXPECT_EQ(out.dict(*a)->name("Subtype").value_or(""), "Form");
        EXPECT_EQ(decoded(out, *a), "% shared");
        // /AS /Off picks this stream out of the /N dictionary; "% on" here would mean the state
        // was ignored.
        EXPECT_EQ(decoded(out, *form.xobjects.get(row.names[2])), "% off");
        // The page's own resources are kept beside the appearances.
        if (!row.xobjects.empty()) {
            // In the row with taken names, QVPrA0 is the page's own entry and must survive beside
            // the new ones.
            EXPECT_NE(form.xobjects.get("QVPrA0"), nullptr);
        }
        EXPECT_EQ(form.dict.name("Subtype").value_or(""), "Form");
        // Nothing of the source catalog and trailer but the page tree.
        const auto catalog = out.dict(Object(*out.root())).value();
        EXPECT_EQ(catalog.get("AcroForm"), nullptr);
        EXPECT_EQ(out.trailer().get("Info"), nullptr);
    }
}

// Covers what the form takes from a page with inherited resources, a crop box reaching past the
// media box, a rotation, a transparency group and one undecodable content stream.
TEST(Impose, SourceIsUntouchedAndFormDictionaryFollowsThePage) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] /D << >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 20 310 390] "
        "/Rotate 90 /Group << /S /Transparency >> /Contents [4 0 R 6 0 R 4 0 R] >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\nBT ET\nendstream\nendobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        // Not decodable: left out, the rest prints.
        "6 0 obj << /Filter /NoSuchFilter /Length {{len}} >>\nstream\nnot decodable\nendstream\nendobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const auto source = open_doc(pdf);
    // Noted before imposing, so that any object changed in the source shows up as a difference
    // afterwards.
    const auto before = source.modified_objects();
    const auto out = open_doc(impose_ok(source, with(st::Size{}, {0})));
    EXPECT_EQ(source.modified_objects(), before);
    EXPECT_EQ(source.trailer().reference("Root")->num, 1u);

    const Form form = form_on(out, 0);
    // /Contents names object 4 twice and it is drawn twice; object 6 between them adds nothing,
    // not even an empty line.
    EXPECT_EQ(form.content, "q\nBT ET\nBT ET\n\nQ\n");
    std::vector<std::string> keys;
    for (const auto& [k, v] : form.dict) keys.push_back(k);
    // The order of the keys is part of the check. /Rotate, /Parent and the page boxes are absent,
    // since a form has /BBox in their place and the sheet does the turning.
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BBox", "Resources", "Group",
                                              "Filter", "Length"}));
    const auto bbox = quorvant_cos::object::f64s_of(*form.dict.get("BBox")->as_array());
    // The crop box is cut to the media box: 310 is reduced to the media width of 300, while 10, 20
    // and 390 already lie inside.
    EXPECT_EQ(bbox, (std::vector<double>{10, 20, 300, 390}));
    const auto res = out.dict(*form.dict.get("Resources")).value();
    EXPECT_NE(out.dict(*res.get("Font")), std::nullopt);  // inherited resources travel along
    const auto catalog = out.dict(Object(*out.root())).value();
    // The form's content may refer to optional content groups, whose settings live in the catalog,
    // so this entry is carried over.
    EXPECT_NE(catalog.get("OCProperties"), nullptr);
    std::vector<std::string> catalog_keys;
    for (const auto& [k, v] : catalog) catalog_keys.push_back(k);
    EXPECT_EQ(catalog_keys, (std::vector<std::string>{"Type", "Pages", "OCProperties"}));

    // The sheet turns the rotated page through the inverse of its view matrix.
    const auto sheet = quorvant_model::pages(out).at(0);
    const std::string drawn = decoded(out, *sheet.dict.get("Contents"));
    // The matrix sends (x, y) to (y - 20, 300 - x). The corners (10, 20) and (300, 390) land on
    // (0, 290) and (370, 0), so the 290 × 370 box becomes an upright 370 × 290 one at the origin.
    // Only the end of the drawing is compared; the clip and placement before it are left open.
    EXPECT_NE(drawn.find("re W n 0 -1 1 0 -20 300 cm /P0 Do Q\n"), std::string::npos) << drawn;
}

// 14 Letter pages, each showing its number in large type, made by the text-page builder.
const std::string& numbered() {
    // Built on first use and kept, because several tests impose the same file.
    static const std::string pdf = [] {
        std::string text;
        // A form feed separates the pages and none stands before the first, so fourteen numbers
        // make fourteen pages.
        for (int i = 1; i <= 14; ++i) text += (i > 1 ? "\f" : "") + std::to_string(i);
        auto doc = quorvant_create::from_text("numbers", text, 612, 792, 72).value();
        quorvant_cos::writer::WriteOptions options;
        return text_of(quorvant_cos::writer::write_full(doc, options).value());
    }();
    return pdf;
}

// Reducing a word to its centre lets a test tell which cell it lies in without depending on font
// metrics.
struct Word {
    std::string text;
    double x, y;  // centre, from the top left
};
// Width and height are those that pdftotext reports, in the same units as the word positions.
struct SheetText {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// pdftotext -bbox of every sheet.
std::vector<SheetText> read_words(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("s.pdf"), pdf);
    run_ok({"pdftotext", "-bbox", dir.file("s.pdf"), dir.file("s.html")});
    const std::string html = quorvant_testkit::read_file(dir.file("s.html"));
    std::vector<SheetText> out;
    // The value of attribute `key` in the tag starting at `at`.
    auto attr = [&](std::size_t at, const std::string& key) {
        // Expects the tag to have the attribute, since the search does not stop at the end of the
        // tag. The added 2 steps over the equals sign and the opening quote.
        const std::size_t start = html.find(key + "=\"", at) + key.size() + 2;
        return std::stod(html.substr(start, html.find('"', start) - start));
    };
    // Visits every tag but acts on two kinds only: a page tag opens a new entry and the words
    // after it are added to that entry. The blank after the tag name keeps longer names from
    // matching.
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 6, "<page ") == 0) {
            out.push_back({attr(at, "width"), attr(at, "height"), {}});
        } else if (html.compare(at, 6, "<word ") == 0 && !out.empty()) {
            const std::size_t open_end = html.find('>', at) + 1;
            // The text runs to the next tag and entities are not decoded, which is enough for
            // pages that show only digits.
            const std::string text = html.substr(open_end, html.find('<', open_end) - open_end);
            out.back().words.push_back({text, (attr(at, "xMin") + attr(at, "xMax")) / 2,
                                        (attr(at, "yMin") + attr(at, "yMax")) / 2});
        }
    }
    return out;
}

// The words of one part of a sheet cut in `across` × `down` cells, read row by row from the
// top left; "-" for an empty cell.
std::vector<std::string> cells(const SheetText& s, int across, int down) {
    // Cells lie row after row, so the cell in column c of row r has the index r · across + c.
    std::vector<std::string> out(static_cast<std::size_t>(across * down));
    for (const auto& w : s.words) {
        // On a sheet 792 wide cut in two, a word centred at 594 gives 594 / 792 · 2 = 1.5 and so
        // column 1. The clamp keeps a centre on or past the edge within the last column.
        const int col = std::clamp(static_cast<int>(w.x / s.width * across), 0, across - 1);
        const int row = std::clamp(static_cast<int>(w.y / s.height * down), 0, down - 1);
        auto& cell = out[static_cast<std::size_t>(row * across + col)];
        // Several words in one cell are joined, so a page placed where another already is shows up
        // as "3 4" and does not pass unnoticed.
        cell += (cell.empty() ? "" : " ") + w.text;
    }
    for (auto& c : out)
        if (c.empty()) c = "-";
    return out;
}

// Every page shows only its own number, so reading the words of a sheet tells which page landed in
// which cell.
TEST(Impose, PageOrderAndPlacementOnTheSheets) {
    const auto source = open_doc(numbered());
    {
        SCOPED_TRACE("2-up");
        // One across, two down: Auto turns the sheet and the grid.
        const st::Multiple two{1, 2, 2};
        const std::string pdf = impose_ok(source, with(two, first(14)));
        const auto sheets = read_words(pdf);
        // Two pages a sheet put fourteen pages on seven sheets.
        ASSERT_EQ(sheets.size(), 7u);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Letter turned on its side: the sheet is wider than tall although the pages are
            // upright.
            EXPECT_EQ(sheets[i].width, 792);
            EXPECT_EQ(sheets[i].height, 612);
            EXPECT_EQ(cells(sheets[i], 2, 1), (std::vector<std::string>{
                                                  std::to_string(2 * i + 1), std::to_string(2 * i + 2)}));
        }
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("s.pdf"), pdf);
        // Reads the sizes and rotations through a second tool. The zero rotation shows that the
        // sheets are landscape by their box and not by a /Rotate entry.
        std::string info = run_ok({"pdfinfo", "-f", "1", "-l", "7", dir.file("s.pdf")});
        // One space for every run of them.
        info.erase(std::unique(info.begin(), info.end(),
                               [](char x, char y) { return x == ' ' && y == ' '; }),
                   info.end());
        EXPECT_NE(info.find("Pages: 7\n"), std::string::npos) << info;
        for (int i = 1; i <= 7; ++i) {
            const std::string page = "Page " + std::to_string(i);
            EXPECT_NE(info.find(page + " size: 792 x 612 pts"), std::string::npos) << info;
            EXPECT_NE(info.find(page + " rot: 0\n"), std::string::npos) << info;
        }
    }
    {
        SCOPED_TRACE("4-up cut and stack");
        st::Multiple four{2, 2, 4, st::PageOrder::CutAndStack, false, true};
        const auto sheets = read_words(impose_ok(source, with(four, first(14))));
        // Fourteen pages at four a sheet need three and a half sheets, rounded up to four.
        ASSERT_EQ(sheets.size(), 4u);
        // The top left cells read 1, 2, 3, 4 from sheet to sheet, so the pile cut from that corner
        // is already in order. Going across each sheet first would give 1, 5, 9, 13.
        for (std::size_t i = 0; i < sheets.size(); ++i)
            EXPECT_EQ(cells(sheets[i], 2, 2)[0], std::to_string(i + 1));
    }
    for (const auto binding : {st::Binding::Left, st::Binding::Right}) {
        SCOPED_TRACE(binding == st::Binding::Left ? "booklet, left" : "booklet, right");
        const auto sheets = read_words(impose_ok(source, with(st::Booklet{st::BookletSubset::Both, binding}, first(14))));
        // Fourteen pages are padded to sixteen, a multiple of four, which makes four sheets with
        // two sides each.
        ASSERT_EQ(sheets.size(), 8u);
        // The two slots of a side add up to 17: 16 and 1, 2 and 15, 14 and 3, 4 and 13. Pages 15
        // and 16 do not exist, so their slots are blank.
        std::vector<std::vector<std::string>> expected{
            {"-", "1"}, {"2", "-"}, {"14", "3"}, {"4", "13"}};
        // Compares the first four sides only; the count above covers the rest.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            auto want = expected[i];
            // Binding on the right mirrors each side and leaves the order of the sides alone.
            if (binding == st::Binding::Right) std::swap(want[0], want[1]);
            EXPECT_EQ(cells(sheets[i], 2, 1), want) << "side " << i + 1;
        }
    }
    {
        SCOPED_TRACE("poster at 200 %");
        st::Poster poster;
        poster.tile_scale = 200;
        const std::string pdf = impose_ok(source, with(poster, first(14)));
        const auto out = open_doc(pdf);
        // Nine tiles for each of the fourteen pages: 14 · 9 = 126.
        EXPECT_EQ(quorvant_model::pages(out).size(), 126u);
    }
    {
        SCOPED_TRACE("labels");
        const auto sheets = read_words(impose_ok(source, with(st::Label{}, first(14))));
        ASSERT_EQ(sheets.size(), 14u);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Exactly one word means that a page fills one label and is not repeated over the
            // sheet. The check is fatal because words[0] is read next.
            ASSERT_EQ(sheets[i].words.size(), 1u);
            EXPECT_EQ(sheets[i].words[0].text, std::to_string(i + 1));
        }
    }
}

// Distinct page-form objects that the sheets draw, and how many sheets draw each.
std::map<std::uint32_t, int> forms_used(const StoreDoc& doc) {
    // Keyed by object number and counted by resource entry, so the Do operators themselves are not
    // looked at. Two names on one sheet for the same form would count twice.
    std::map<std::uint32_t, int> out;
    for (const auto& sheet : quorvant_model::pages(doc))
        for (const auto& [name, ref] : xobjects_of(doc, sheet.dict))
            if (ref.as_ref()) ++out[ref.as_ref()->num];
    return out;
}

// Runs the structure check and returns the JSON dump, in which callers search for key names that
// must or must not occur.
std::string check_and_json(const std::string& pdf) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("p.pdf"), pdf);
    // Not run through run_ok, so that a failure shows both output streams.
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("p.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Warnings fail the test too, not only errors.
    EXPECT_EQ(check.err, "");
    return run_ok({"qpdf", "--json", dir.file("p.pdf")});
}

// Looks at how the file is put together: forms shared between sheets, blank sides, unfilled cells,
// and encryption that must not carry over.
TEST(Impose, StructureOfThePrintFile) {
    const auto source = open_doc(numbered());
    {
        SCOPED_TRACE("a 9-tile poster of one page");
        st::Poster poster;
        poster.tile_scale = 200;
        // Index 4 is the fifth page, so the poster starts from a page other than the first.
        const std::string pdf = impose_ok(source, with(poster, {4}));
        const auto out = open_doc(pdf);
        EXPECT_EQ(quorvant_model::pages(out).size(), 9u);
        const auto used = forms_used(out);
        // All nine tiles draw the same form object and differ only in placement and clip, so the
        // page's content is stored once.
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(used.begin()->second, 9);
        const std::string json = check_and_json(pdf);
        EXPECT_EQ(json.find("/Info"), std::string::npos);
        // Shows that objects are packed into object streams.
        EXPECT_NE(json.find("/ObjStm"), std::string::npos);
    }
    {
        SCOPED_TRACE("a booklet with blank sides");
        const std::string pdf = impose_ok(source, with(st::Booklet{}, {0, 1, 2}));
        const auto out = open_doc(pdf);
        const auto sheets = quorvant_model::pages(out);
        ASSERT_EQ(sheets.size(), 2u);  // four slots: 1, 2, 3 and a blank
        check_and_json(pdf);
        // 3 pages repeated per side: (blank | 1), (2 | 3).
        EXPECT_EQ(xobjects_of(out, sheets[0].dict).size(), 1u);
        // A booklet of one page: its back is blank, empty and without forms.
        const auto one = open_doc(impose_ok(source, with(st::Booklet{}, {0})));
        const auto sides = quorvant_model::pages(one);
        ASSERT_EQ(sides.size(), 2u);
        EXPECT_EQ(decoded(one, *sides[1].dict.get("Contents")), "");
        EXPECT_TRUE(xobjects_of(one, sides[1].dict).empty());
        // The blank side still has an /XObject dictionary, only an empty one, which the helper
        // above cannot tell from a missing one.
        EXPECT_NE(sides[1].dict.get("Resources")->as_dict()->get("XObject"), nullptr);
    }
    {
        SCOPED_TRACE("3 pages 2-up");
        const auto out = open_doc(impose_ok(source, with(st::Multiple{1, 2, 2}, {0, 1, 2})));
        const auto sheets = quorvant_model::pages(out);
        ASSERT_EQ(sheets.size(), 2u);
        const Dict second = xobjects_of(out, sheets[1].dict);
        // The unfilled second cell adds no form: the last sheet holds page 3 as P0 and has no P1.
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NE(second.get("P0"), nullptr);
        EXPECT_EQ(forms_used(out).size(), 3u);
    }
    const auto file = quorvant_testkit::corpus_dir() / "qpdf" / "20-pages.pdf";
    // The skip leaves the test from here, so the checks above have run even where the corpus is
    // absent.
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    SCOPED_TRACE("an encrypted source");
    const auto encrypted = open_doc(quorvant_testkit::read_file(file.string()), "user");
    // Makes sure that the source really is encrypted; otherwise the checks on the output would
    // prove nothing.
    ASSERT_NE(encrypted.trailer().get("Encrypt"), nullptr);
    const std::string pdf = impose_ok(encrypted, with(st::Multiple{1, 2, 2}, first(20)));
    const std::string json = check_and_json(pdf);
    // The pages are written decrypted into a new file, so neither the source's encryption nor its
    // form dictionary may appear there.
    EXPECT_EQ(json.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(json.find("/AcroForm"), std::string::npos);
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("p.pdf"), pdf);
    EXPECT_NE(run_ok({"qpdf", "--show-encryption", dir.file("p.pdf")}).find("File is not encrypted"),
              std::string::npos);
    // Opens without a password this time, and twenty pages two to a sheet make ten sheets.
    EXPECT_EQ(quorvant_model::pages(open_doc(pdf)).size(), 10u);
}

// Frames and cut marks must be the last thing in a sheet's content, where no page can paint over
// them.
TEST(Impose, FramesAndCutMarksAreStrokedOverThePages) {
    const auto source = open_doc(numbered());
    st::Multiple framed{1, 2, 2};
    framed.border = true;
    st::Poster marked;
    marked.tile_scale = 200;
    marked.cut_marks = true;
    // The first settings give sheets with borders, the second sheets with lines, so each of the
    // two loops below has something to write.
    for (const auto& settings : {with(framed, {0, 1, 2}), with(marked, {0})}) {
        SCOPED_TRACE(settings.sheet_layout.index());
        // One size for every page of the source and not just for those printed, because the
        // settings choose pages by their index.
        std::vector<quorvant_print::sheets::PageSize> sizes(14, {612, 792});
        // The expected strokes come from the layout itself, so this test pins how they are written
        // and where in the content, not whether their positions are right.
        const auto laid = quorvant_print::sheets::layout(sizes, settings).value();
        const auto out = open_doc(impose_ok(source, settings));
        const auto pages = quorvant_model::pages(out);
        ASSERT_EQ(pages.size(), laid.size());
        for (std::size_t i = 0; i < laid.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& sheet = laid[i];
            // Without any border or line the comparison below would check an empty group and prove
            // nothing.
            ASSERT_FALSE(sheet.borders.empty() && sheet.lines.empty());
            std::string strokes = "q 0 G 0.5 w\n";
            // The operator re takes a corner, a width and a height, so the opposite corner is
            // turned into differences.
            for (const auto& r : sheet.borders)
                strokes += im::n(r.x0) + " " + im::n(r.y0) + " " + im::n(r.x1 - r.x0) + " " +
                           im::n(r.y1 - r.y0) + " re S\n";
            for (const auto& l : sheet.lines)
                strokes += im::n(l.x0) + " " + im::n(l.y0) + " m " + im::n(l.x1) + " " +
                           im::n(l.y1) + " l S\n";
            strokes += "Q\n";
            const std::string content = decoded(out, *pages[i].dict.get("Contents"));
            // Fatal, since the subtraction in the next check would wrap around for a content
            // shorter than the strokes.
            ASSERT_GE(content.size(), strokes.size());
            EXPECT_EQ(content.substr(content.size() - strokes.size()), strokes);
            // The strokes come after every placed page.
            EXPECT_EQ(content.find("Do Q", content.size() - strokes.size()), std::string::npos);
        }
    }
}

TEST(Impose, LayoutErrorsComeBackAndNothingIsMade) {
    const auto source = open_doc(numbered());
    // The source has fourteen pages but the selection is empty, so the error is about the
    // selection and not about the document.
    auto none = im::impose(source, with(st::Size{}, {}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), PrintError::no_pages());
}

// The stop request is looked at before each sheet; each sheet placed is a step.
TEST(Impose, AStopRequestEndsBeforeTheNextSheet) {
    // The request is raised from inside the progress callback, which fixes the moment of stopping
    // without threads or timing.
    const auto source = open_doc(numbered());
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> done;
    quorvant_print::Progress progress;
    progress.stop = &stop;
    progress.step = [&](std::uint64_t k, std::uint64_t total) {
        // The total is the number of sheets to place, and it stays the same from step to step.
        EXPECT_EQ(total, 3u);
        done.push_back(k);
        // Set while sheet 2 is being reported; the check before sheet 3 sees it, so step 3 is
        // never called.
        if (k == 2) stop = true;
    };
    auto out = im::impose(source, with(st::Size{}, {0, 1, 2}), progress);
    ASSERT_FALSE(out);
    // Stopping comes back as an ordinary imposition error recognised by its text, and no partial
    // file is returned.
    EXPECT_EQ(out.error(), PrintError::impose(std::string(quorvant_print::kStopped)));
    EXPECT_EQ(done, (std::vector<std::uint64_t>{1, 2}));
}

TEST(Impose, ContentPastTheAllowanceFailsThePage) {
    // Four references to one stream of 64 MiB of spaces fill the 256 MiB allowance; the fifth
    // finds nothing left.
    const Bytes spaces(64u << 20, ' ');
    auto doc = StoreDoc::new_empty();
    const auto big = doc.add(Object(quorvant_cos::Stream::flate(Dict{}, spaces)));
    const auto root = doc.dict(Object(*doc.root())).value();
    // The new page tree takes the object number of the empty document's own one, so the catalog's
    // reference needs no change.
    const auto tree_ref = *root.reference("Pages");
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(tree_ref));
    // Five references to one object: the allowance is charged for every use, not once for each
    // distinct stream.
    page.set("Contents", Object(quorvant_cos::Array(5, Object(big))));
    const auto page_ref = doc.add(Object(std::move(page)));
    Dict tree;
    tree.set("Type", Object::name("Pages"));
    tree.set("Kids", Object(quorvant_cos::Array{Object(page_ref)}));
    tree.set("Count", Object(1));
    doc.set(tree_ref.num, tree_ref.generation, Object(std::move(tree)));

    auto out = im::impose(doc, with(st::Size{}, {0}));
    ASSERT_FALSE(out);
    // The message counts pages from one, while the settings ask for index 0.
    EXPECT_EQ(out.error(), PrintError::impose("page 1 has more content than can be printed"));
    // Form fields only never decodes the content.
    EXPECT_TRUE(im::impose(doc, with(st::Size{}, {0}, st::Content::FormFieldsOnly)));
}

// The pixels of a PPM file (P6, 8 bits) as RGB.
struct Picture {
    // Pixels lie row by row from the top, three bytes each, without padding at the end of a row.
    int width = 0, height = 0;
    std::string rgb;
};
// Reads the header as four tokens, namely the format, width, height and largest value, and takes
// everything after it as pixels.
Picture read_ppm(const std::string& bytes) {
    Picture p;
    std::size_t at = 0;
    auto token = [&] {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    // Any other format gives an empty picture, which differing() rates as entirely different.
    if (token() != "P6") return p;
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    // Skips the largest value, taken to be 255.
    token();
    // Exactly one whitespace byte ends the header. Skipping a whole run would swallow pixels whose
    // value happens to be 32 or 10.
    ++at;
    p.rgb = bytes.substr(at);
    return p;
}

// Pages `from`…`to` of a PDF drawn by mutool at 72 dpi.
std::vector<Picture> draw(const std::string& pdf, int from, int to) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("d.pdf"), pdf);
    // At 72 dpi one pixel is one point, so shifts in the pictures can be read as points. mutool
    // puts the page number in place of %d, which is why the loop below counts from `from`.
    run_ok({"mutool", "draw", "-q", "-r", "72", "-o", dir.file("p%d.ppm"), dir.file("d.pdf"),
            std::to_string(from) + "-" + std::to_string(to)});
    std::vector<Picture> out;
    for (int i = from; i <= to; ++i)
        out.push_back(read_ppm(quorvant_testkit::read_file(dir.file("p" + std::to_string(i) + ".ppm"))));
    return out;
}

// The share of 3 × 3 blocks of the common area whose mean grey differs by more than 32 levels.
// Anti-aliasing turns a sub-pixel shift (the centring of a 595 × 842 page on A4 moves it by
// 0.14 points) into differences along every edge; block means absorb that, while a page placed
// one point off already differs on more than one per cent of the blocks.
double differing(const Picture& a, const Picture& b) {
    constexpr int kBlock = 3;
    // Cut down to whole blocks: a width of 595 gives 594, and the last column is left out of the
    // comparison.
    const int w = std::min(a.width, b.width) / kBlock * kBlock;
    const int h = std::min(a.height, b.height) / kBlock * kBlock;
    auto grey = [](const Picture& p, int x, int y) {
        // Uses the picture's own width, since the two may differ by a pixel and their rows then
        // start at different offsets.
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                static_cast<std::size_t>(x)) * 3;
        // The sum of the three channels, from 0 to 765, not their mean; the threshold below allows
        // for that.
        int sum = 0;
        for (std::size_t c = 0; c < 3; ++c) sum += static_cast<unsigned char>(p.rgb[at + c]);
        return sum;
    };
    std::size_t bad = 0, blocks = 0;
    for (int y = 0; y < h; y += kBlock)
        for (int x = 0; x < w; x += kBlock) {
            int sa = 0, sb = 0;
            for (int dy = 0; dy < kBlock; ++dy)
                for (int dx = 0; dx < kBlock; ++dx) {
                    sa += grey(a, x + dx, y + dy);
                    sb += grey(b, x + dx, y + dy);
                }
            ++blocks;
            // Both sums cover 9 pixels of 3 channels, so 32 levels of mean grey become 32 · 3 · 9
            // = 864.
            if (std::abs(sa - sb) > 32 * 3 * kBlock * kBlock) ++bad;
        }
    // Without a block to compare the answer is 1, so a drawing that could not be read never passes
    // as equal.
    return blocks > 0 ? static_cast<double>(bad) / static_cast<double>(blocks) : 1.0;
}

TEST(Impose, ActualSizeSheetsLookLikeTheirPages) {
    struct Row {
        const char* file;
        // The paper must match the page size closely, or the two pictures would have different
        // dimensions.
        std::size_t paper;  // row of the paper table
        int pages;
    };
    const Row rows[] = {{"perf/pdf-spec-1-100.pdf", 4, 20}, {"pdfjs/tracemonkey.pdf", 0, 14}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto file = quorvant_testkit::corpus_dir() / row.file;
        // Leaves the whole test, so a missing first file also skips the second.
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
        const std::string original = quorvant_testkit::read_file(file.string());
        // Actual size keeps the scale at 1, so the only change between page and sheet is a small
        // centring shift.
        auto settings = with(st::Size{st::SizeMode::actual()}, first(static_cast<std::uint64_t>(row.pages)));
        settings.paper = {st::PAPERS[row.paper].width, st::PAPERS[row.paper].height};
        const std::string printed = impose_ok(open_doc(original), settings);
        const auto want = draw(original, 1, row.pages);
        const auto got = draw(printed, 1, row.pages);
        for (int i = 0; i < row.pages; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            // The paper and the page may differ by a fraction of a point, which can round to one
            // pixel more or less.
            EXPECT_NEAR(got[i].width, want[i].width, 1);
            EXPECT_NEAR(got[i].height, want[i].height, 1);
            // Half a per cent lies below the one per cent that a page one point off would reach.
            // On a Letter page of 204 × 264 = 53,856 blocks it allows 269.
            EXPECT_LE(differing(got[i], want[i]), 0.005);
        }
    }
}

// The appearance names that the page forms of a print file hold.
std::set<std::string> appearance_names(const StoreDoc& doc) {
    // Entries pair the form's name on the sheet with the appearance's name, such as "P0:QVPrA1".
    // Being a set, it counts a pair repeated on several sheets once.
    std::set<std::string> out;
    for (const auto& sheet : quorvant_model::pages(doc))
        for (const auto& [name, ref] : xobjects_of(doc, sheet.dict)) {
            const auto form = doc.resolve(ref);
            if (!form->as_stream()) continue;
            for (const auto& [inner, _] : xobjects_of(doc, form->as_stream()->dict))
                if (inner.rfind("QVPrA", 0) == 0) out.insert(name + ":" + inner);
        }
    return out;
}

// Prints the same page under three content choices and counts the appearances that reach its form.
TEST(Impose, TheContentChoiceDecidesWhichCommentsPrint) {
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey_with_annotations.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    const auto source = open_doc(quorvant_testkit::read_file(file.string()));
    std::map<st::Content, std::size_t> drawn;
    for (const auto content : {st::Content::Document, st::Content::DocumentAndStamps,
                               st::Content::DocumentAndMarkups}) {
        const std::string pdf = impose_ok(source, with(st::Size{}, {0}, content));
        drawn[content] = appearance_names(open_doc(pdf)).size();
        const std::string json = check_and_json(pdf);
        // The names must appear in the dump exactly when the count is above zero, which checks the
        // helper through a second reader.
        EXPECT_EQ(json.find("QVPrA") != std::string::npos, drawn[content] > 0);
    }
    EXPECT_EQ(drawn[st::Content::Document], 0u);
    EXPECT_EQ(drawn[st::Content::DocumentAndStamps], 1u);
    // The markups choice prints stamps too, so its count includes what the stamps choice draws.
    EXPECT_EQ(drawn[st::Content::DocumentAndMarkups], 4u);

    // The ink drawn by the markups print shows in mutool's picture as pixels the plain print
    // lacks.
    const auto plain = draw(impose_ok(source, with(st::Size{}, {0})), 1, 1);
    const auto marked = draw(impose_ok(source, with(st::Size{}, {0}, st::Content::DocumentAndMarkups)), 1, 1);
    // Names in the resources alone would not prove that anything is painted. More than one block
    // in a thousand has to change visibly.
    EXPECT_GT(differing(plain[0], marked[0]), 0.001);
}

// With the page content left out, each line of the form must be the placement of one appearance.
TEST(Impose, FormFieldsOnlyPrintsTheWidgetsAlone) {
    const auto file = quorvant_testkit::corpus_dir() / "qpdf" / "need-appearances-utf8.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    const auto source = open_doc(quorvant_testkit::read_file(file.string()));
    const auto out = open_doc(impose_ok(source, with(st::Size{}, {0}, st::Content::FormFieldsOnly)));
    const Form form = form_on(out, 0);
    // An empty form would pass the line checks below without testing anything.
    ASSERT_FALSE(form.content.empty());
    // "q sx 0 0 sy tx ty cm /QVPrA{i} Do Q": six numbers, then the name.
    auto placed = [](const std::string& line) {
        std::vector<std::string> parts;
        // Splits at single spaces. The last part ends at the end of the line, and the step past it
        // ends the loop.
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            parts.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        // Parts 1 to 6 are the matrix. Its second and third numbers, parts 2 and 3, must be zero,
        // so an appearance is scaled and moved but never turned.
        return parts.size() == 11 && parts[0] == "q" && parts[7] == "cm" &&
               parts[8].rfind("/QVPrA", 0) == 0 && parts[9] == "Do" && parts[10] == "Q" &&
               parts[2] == "0" && parts[3] == "0";
    };
    std::size_t start = 0, lines = 0;
    while (start < form.content.size()) {
        const auto end = form.content.find('\n', start);
        // The last line needs its newline too. The check is fatal because npos + 1 wraps to 0 and
        // the loop would start over without end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(placed(form.content.substr(start, end - start)))
            << form.content.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 0u);
}

}  // namespace

}  // namespace imposition_test
