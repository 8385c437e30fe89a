// Reading the values of data files without a document, and the table several of them make.

#include "quorvant_xfdf/import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace merge_test {

namespace {

using quorvant_xfdf::DataError;
using quorvant_xfdf::Values;

// Copies the characters into a vector held by a shared pointer, so the bytes stay valid after the
// text they came from is gone. The test cases pass temporaries such as the result of read_file.
quorvant_xfdf::SharedBytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// An empty string stands for success, so one comparison with the expected error covers both
// outcomes.
std::string message_or(const quorvant_core::Result<Values, DataError>& r) {
    return r ? "" : r.error().message();
}

// Compared letter for letter, so a change of this wording in the library has to be made here too.
const std::string kNotData = "this file isn't XFDF, FDF, XML or text form data";

// A one-page form: text t = "x", an unset check box cb, a radio group rg set to B, a push
// button pb and a signature sig.
std::string small_pdf() {
    // The field flags follow the PDF standard: 49152 is 32768 (radio) plus 16384 (one button stays
    // on), and 65536 is the push button bit. build_pdf fills in the {{...}} marks.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Tx /T (t) /V (x) /Subtype /Widget /Rect [0 0 10 10] >> endobj
5 0 obj << /FT /Btn /T (cb) /Subtype /Widget /Rect [0 0 10 10] >> endobj
6 0 obj << /FT /Btn /T (rg) /Ff 49152 /V /B /Subtype /Widget /Rect [0 0 10 10] >> endobj
7 0 obj << /FT /Btn /T (pb) /Ff 65536 /Subtype /Widget /Rect [0 0 10 10] >> endobj
8 0 obj << /FT /Sig /T (sig) /Subtype /Widget /Rect [0 0 10 10] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

TEST(DataValues, TellsTheKindOfFile) {
    // The push button and the signature give no entry. The check box has no /V and still reads as
    // Off.
    const Values form = {{"t", {"x"}}, {"cb", {"Off"}}, {"rg", {"B"}}};
    // Partial names are joined with a period, so b inside a becomes a.b, and an array in /V gives
    // one value for each of its strings.
    const std::string fdf = quorvant_testkit::build_pdf(
        "%FDF-1.2\n1 0 obj << /FDF << /Fields [<< /T (a) /Kids [<< /T (b) /V (1) >>] >> "
        "<< /T (c) /V [(x) (y)] >>] >> >> endobj\n"
        "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    // A byte-order mark and a line end stand before the root element. The second fields element,
    // with its field z, must add nothing to the result.
    const std::string xfdf =
        "\xEF\xBB\xBF\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots/><fields>"
        "<field name=\"a\"><value>1</value><value>2</value></field></fields>"
        "<fields><field name=\"z\"/></fields></xfdf>";
    const std::string damaged_fdf = "%FDF-1.2\nnothing here\n";
    // Opening the same bytes directly yields the parser's own message. The case below puts it
    // after the prefix, so this test doesn't depend on the parser's wording.
    const auto damaged_open = quorvant_cos::document::Document::open_as(
        bytes_of(damaged_fdf), {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    // The message is read from the error below, which exists only if the open failed.
    ASSERT_FALSE(damaged_open.has_value());

    struct Case {
        const char* label;
        std::string data;
        // Compared only when reading succeeds, so the error cases leave it empty.
        Values values;
        std::string error;  // empty for success
    };
    // An FDF header is enough for a damaged file to be reported as unreadable, while CSV, tab text
    // and malformed or other XML count as no data at all. An FDF without /Fields is valid and
    // empty, but one without the FDF dictionary is no data. Junk of 600 bytes before a PDF header
    // is passed over and 1024 bytes is not; the cases fix no limit in between.
    const std::vector<Case> cases = {
        {"FDF", fdf, {{"a.b", {"1"}}, {"c", {"x", "y"}}}, ""},
        {"a damaged FDF", damaged_fdf, {}, "the file can't be read: " + damaged_open.error().message()},
        {"an FDF without /Fields",
         quorvant_testkit::build_pdf("%FDF-1.2\n1 0 obj << /FDF << /Annots [] >> >> endobj\n"
                                     "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n"
                                     "{{startxref}}\n%%EOF\n"),
         {}, ""},
        {"an FDF whose catalog has no FDF dictionary",
         quorvant_testkit::build_pdf("%FDF-1.2\n1 0 obj << /Type /Catalog >> endobj\n"
                                     "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n"
                                     "{{startxref}}\n%%EOF\n"),
         {}, kNotData},
        {"a filled form", small_pdf(), form, ""},
        {"a form after 600 bytes of junk", std::string(600, 'j') + small_pdf(), form, ""},
        {"a form after 1024 bytes of junk is no form", std::string(1024, 'j') + small_pdf(), {},
         kNotData},
        {"XFDF", xfdf, {{"a", {"1", "2"}}}, ""},
        {"XFDF without fields", "<xfdf><annots/></xfdf>", {}, ""},
        {"XFDF with a syntax error", "<xfdf><fields>", {}, kNotData},
        {"XFDF with a document type declaration", "<!DOCTYPE xfdf><xfdf/>", {}, kNotData},
        {"XML form data", "<fields><t>x</t></fields>", {}, kNotData},
        {"CSV", "t,cb\nx,Off\n", {}, kNotData},
        {"tab text", "t\tcb\nx\tOff\n", {}, kNotData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = quorvant_xfdf::data_values(bytes_of(c.data));
        EXPECT_EQ(message_or(r), c.error);
        if (r) {
            EXPECT_EQ(*r, c.values);
        }
    }

    // The elements are never closed, so the text is malformed as well. The depth error has to win:
    // the 1025th opening tag exceeds the limit before the end of the text shows the missing
    // closing tags, which would give kNotData.
    std::string deep;
    for (int i = 0; i < 1025; ++i) deep += "<xfdf>";
    EXPECT_EQ(message_or(quorvant_xfdf::data_values(bytes_of(deep))),
              "the file can't be read: the file nests XML elements 1025 deep, past the 1024 the "
              "reader accepts");
}

TEST(DataValues, AnEncryptedFormNeedsItsPassword) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/print_protection.pdf";
    // No password is passed, so the failure has to come back as an error result with this message
    // and not as an empty list of values.
    const auto r = quorvant_xfdf::data_values(bytes_of(quorvant_testkit::read_file(path.string())));
    EXPECT_EQ(message_or(r), "the file can't be read: the document is protected by a password");
}

TEST(MergeCsv, ColumnsRowsAndCells) {
    struct Case {
        const char* label;
        // Each entry is one file and gives one row. Values is a list of pairs and not a map, so a
        // file can hold the same name twice.
        std::vector<Values> files;
        std::string csv;
    };
    // An apostrophe goes before text that starts with =, +, - or @, even after spaces, unless it
    // reads as a number: -12.5, +3, -1e3 and " -2" stay, while +inf, -nan and "-5 " with its
    // trailing space don't. Quoting comes second, so =1,2 first becomes '=1,2 and then "'=1,2"
    // because of its comma. Joining values also comes before quoting: x and y give "x, y" in
    // quotes.
    const std::vector<Case> cases = {
        {"no files", {}, "\n"},
        {"columns in first-appearance order",
         {{{"a", {"1"}}, {"b", {"2"}}}, {{"b", {"3"}}, {"c", {"4"}}}},
         "a,b,c\n1,2,\n,3,4\n"},
        {"the first entry of a name in a file counts",
         {{{"a", {"1"}}, {"a", {"2"}}}},
         "a\n1\n"},
        {"values joined, then quoted for the comma", {{{"a", {"x", "y"}}}}, "a\n\"x, y\"\n"},
        {"a quotation mark alone still quotes", {{{"a", {"say \"hi\""}}}}, "a\n\"say \"\"hi\"\"\"\n"},
        {"line ends and tabs quote", {{{"a", {"1\n2"}}, {"b", {"x\ty"}}, {"c", {"r\r"}}}},
         "a,b,c\n\"1\n2\",\"x\ty\",\"r\r\"\n"},
        {"a field without values is an empty cell", {{{"a", {}}, {"b", {""}}}}, "a,b\n,\n"},
        {"formulas are defused",
         {{{"a", {"=SUM(A1)"}}, {"b", {"-12.5"}}, {"c", {"+3"}}, {"d", {"-abc"}},
           {"e", {"  @x"}}, {"f", {"+inf"}}, {"g", {"-1e3"}}, {"h", {"-5 "}}, {"i", {"-nan"}},
           {"j", {" -2"}}, {"k", {"a=b"}}, {"l", {"=1,2"}}}},
         "a,b,c,d,e,f,g,h,i,j,k,l\n'=SUM(A1),-12.5,+3,'-abc,'  @x,'+inf,-1e3,'-5 ,'-nan, -2,a=b,"
         "\"'=1,2\"\n"},
        {"header cells are defused too", {{{"=cmd", {"1"}}, {"@a", {"2"}}}}, "'=cmd,'@a\n1,2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(quorvant_xfdf::merge_csv(c.files), c.csv);
    }
}

}  // namespace

}  // namespace merge_test
