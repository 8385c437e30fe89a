// The XFDF export: the frame, the field tree, the number format and the annotation vocabulary.

#include "quorvant_xfdf/xfdf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/service.hpp"
#include "support.hpp"

namespace xfdf_export_test {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_xfdf::Values;
using quorvant_xfdf::xfdf::export_xfdf;
using quorvant_xfdf::xfdf::xfdf_annots;
using xfdf_test::Document;

// Expected texts for a whole file start with these two lines, including the line break after the
// root tag. The line-for-line test below spells them out again, so a change to the frame has to be
// made in both places.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";

// A one-page document with the given objects from 4 on; `root_extra` goes into the catalog and
// `page_extra` into the page (object 3).
Document doc_with(const std::string& objects, const std::string& root_extra = "",
                  const std::string& page_extra = "") {
    // Objects 1 to 3 are taken here, so callers number theirs from 4. The braces are placeholders
    // for the cross-reference table, the size and its offset, which depend on how long the
    // inserted objects are. `objects` runs straight into the table, so each object in it has to
    // end with its own line break.
    return xfdf_test::open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R " + root_extra +
        " >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " +
        page_extra + " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// Splits at line breaks without counting an empty piece after the last one: "a\nb\n" gives a and
// b, while "a\n\nb" gives a, an empty line and b. An empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const auto at = text.find('\n', from);
        // On a last line without a break `at` is npos, so the length is huge and substr cuts it at
        // the end of the text. The check after it then leaves the loop before npos + 1 could wrap
        // round to 0 and start over.
        out.push_back(text.substr(from, at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return out;
}

// The values the import's own reader finds in an exported text.
Values read_back(const std::string& text) {
    // EXPECT records a parse failure but lets the function go on, so the return below is needed
    // before the tree is dereferenced. The caller then sees no values, and its lookups fail as
    // well.
    auto tree = xml::parse(text, {});
    EXPECT_TRUE(tree.has_value());
    Values out;
    if (!tree) return out;
    // The frame also holds `f` and perhaps `annots`, so other elements are passed over. The walk
    // starts with an empty name and collects into `out` under full dotted names, which is what the
    // tests look up.
    for (const xml::Index e : tree->elements(tree->root())) {
        if (tree->name(e) != "fields") continue;
        EXPECT_TRUE(quorvant_xfdf::common::walk_xfdf(*tree, e, "", out, 0).has_value());
    }
    return out;
}

// Numbers are rounded to four decimals, then lose their trailing zeros and a bare decimal point:
// 123456.78904 becomes 123456.7890 and is written 123456.789. A value that rounds to zero loses
// its minus sign, so -0.00001 gives 0.
TEST(XfdfNumber, FourDecimalsFromTheExactValue) {
    struct Case {
        double value;
        const char* text;
    };
    // The tie cases show why the exact binary value matters. 0.03125 is exactly 1/32, halfway
    // between 0.0312 and 0.0313, and goes down to the even 2; 0.09375 is 3/32, between 0.0937 and
    // 0.0938, and goes up to the even 8. 1e20 has to come out without an exponent and is too large
    // for a 64-bit integer.
    const Case cases[] = {
        {12, "12"},
        {0.5, "0.5"},
        {1.0 / 3, "0.3333"},
        {2.00004, "2"},
        {-0.00001, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        // Exact binary ties go to the even digit.
        {0.03125, "0.0312"},
        {0.09375, "0.0938"},
        // 0.00005 is a little above the tie in binary.
        {0.00005, "0.0001"},
        {1e20, "100000000000000000000"},
        {123456.78904, "123456.789"},
    };
    for (const Case& c : cases) {
        // The trace puts the case into the failure message. With EXPECT in the loop, one wrong
        // case does not hide the ones after it.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvant_xfdf::common::n(c.value), c.text);
    }
}

// A block that is switched on is written even when it has nothing to hold, as an opening and a
// closing tag on separate lines; a block that is switched off leaves no trace. The `f` element
// follows the blocks in each case, even with an empty file name.
TEST(XfdfExport, FrameHoldsTheBlocksInOrder) {
    const Document plain = doc_with("");
    struct Case {
        const char* what;
        // Same order as the two switches of export_xfdf. Both are bool, so swapping them would
        // still compile; the cases with just one switch on tell them apart.
        bool annots, fields;
        // Passed in raw. The escaping belongs to the export, so `expected` holds the escaped form:
        // & becomes &amp; and a double quote becomes &quot;, since the name sits inside a quoted
        // attribute.
        std::string href;
        std::string expected;
    };
    const Case cases[] = {
        {"both switches off", false, false, "doc.pdf",
         kHead + "<f href=\"doc.pdf\"/>\n</xfdf>\n"},
        {"fields of a document without fields", false, true, "doc.pdf",
         kHead + "<fields>\n</fields>\n<f href=\"doc.pdf\"/>\n</xfdf>\n"},
        {"comments of a document without comments", true, false, "doc.pdf",
         kHead + "<annots>\n</annots>\n<f href=\"doc.pdf\"/>\n</xfdf>\n"},
        {"both, annots first", true, true, "", kHead +
         "<annots>\n</annots>\n<fields>\n</fields>\n<f href=\"\"/>\n</xfdf>\n"},
        {"a file name that needs escaping", false, false, "a&b \"c\".pdf",
         kHead + "<f href=\"a&amp;b &quot;c&quot;.pdf\"/>\n</xfdf>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(export_xfdf(plain, c.annots, c.fields, c.href), c.expected);
    }
    // The four lines are the XML declaration, the opening root tag, `f` and the closing root tag.
    // The final line break adds no fifth one.
    EXPECT_EQ(lines_of(export_xfdf(plain, false, false, "x")).size(), 4u);
}

TEST(XfdfExport, TheServiceHandsOutTheFileBytes) {
    // One field and one annotation, so that each switch has something to add and the four
    // combinations below differ from each other.
    const Document doc = doc_with("4 0 obj << /FT /Tx /T (t) /V (v) >> endobj\n"
                                  "5 0 obj << /Subtype /Text /Rect [0 0 1 1] >> endobj\n",
                                  "/AcroForm << /Fields [4 0 R] >>", "/Annots [5 0 R]");
    const auto service = quorvant_xfdf::default_service();
    for (const bool comments : {false, true}) {
        for (const bool fields : {false, true}) {
            // The trace reads as two digits, comments first: "01" means comments off and fields
            // on.
            SCOPED_TRACE(std::to_string(comments) + std::to_string(fields));
            const auto bytes = service->export_xfdf(doc, comments, fields, "n.pdf");
            // ASSERT, not EXPECT, because the next statement dereferences the result.
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
                      export_xfdf(doc, comments, fields, "n.pdf"));
        }
    }
}

// Pins where the line breaks fall: one follows each closing field tag and none follows an opening
// one. So `person` shares a line with its first child `name`, `age` starts the next line, and the
// closing tag of `person` stands alone. A text field without /V exports no value element, while
// the button without /V exports Off.
TEST(XfdfExport, FieldTreeLineForLine) {
    const Document doc = doc_with(
        "4 0 obj << /T (person) /Kids [5 0 R 6 0 R] >> endobj\n"
        "5 0 obj << /FT /Tx /T (name) /Parent 4 0 R /V (Ann) >> endobj\n"
        "6 0 obj << /FT /Tx /T (age) /Parent 4 0 R >> endobj\n"
        "7 0 obj << /FT /Btn /T (agree) >> endobj\n",
        "/AcroForm << /Fields [4 0 R 7 0 R] >>");
    const auto lines = lines_of(export_xfdf(doc, false, true, "f.pdf"));
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">",
        "<fields>",
        "<field name=\"person\"><field name=\"name\"><value>Ann</value></field>",
        "<field name=\"age\"></field>",
        "</field>",
        "<field name=\"agree\"><value>Off</value></field>",
        "</fields>",
        "<f href=\"f.pdf\"/>",
        "</xfdf>",
    };
    EXPECT_EQ(lines, expected);
}

// Puts all corner cases into one document, so the fields share one name tree. That is needed for
// the cases where two fields meet: `dup` appears twice, and `pre` is both a field with a value and
// the parent of `pre.sub`.
TEST(XfdfExport, FieldTreeCases) {
    std::string long_name;
    // Builds p1.p2 and so on up to p65 as the partial name of a single field, so the nesting in
    // the output comes from splitting the name at its dots and not from /Kids.
    for (int i = 1; i <= 65; ++i) long_name += (i > 1 ? "." : "") + std::string("p") + std::to_string(i);
    const Document doc = doc_with(
        "4 0 obj << /FT /Ch /T (multi) /Ff 2097152 /Opt [(a) (b)] /V [(a) (b)] >> endobj\n"
        "5 0 obj << /FT /Tx /T (empty) /V () >> endobj\n"
        "6 0 obj << /FT /Tx /T (none) >> endobj\n"
        "7 0 obj << /FT /Btn /Ff 49152 /T (radio) >> endobj\n"
        "8 0 obj << /FT /Tx /T (" + long_name + ") >> endobj\n"
        "9 0 obj << /FT /Tx /T (odd) /V (a&b<c\nd) >> endobj\n"
        "10 0 obj << /FT /Btn /Ff 65536 /T (push) /V (x) >> endobj\n"
        "11 0 obj << /FT /Sig /T (sig) /V (x) >> endobj\n"
        "12 0 obj << /FT /Tx /T (dup) /V (first) >> endobj\n"
        "13 0 obj << /FT /Tx /T (dup) /V (second) >> endobj\n"
        "14 0 obj << /FT /Tx /T (pre) /V (top) >> endobj\n"
        "15 0 obj << /FT /Tx /T (pre.sub) /V (low) >> endobj\n"
        "16 0 obj << /FT /Tx /T (a..b) /V (gap) >> endobj\n",
        "/AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R "
        "14 0 R 15 0 R 16 0 R] >>");
    const std::string text = export_xfdf(doc, false, true, "f.pdf");
    // Nesting stops at 64 elements. The first 63 parts open one element each, and the 64th element
    // takes the whole rest, p64.p65, as its name. Since no line breaks until the first closing
    // tag, all 64 opening tags stand on one line.
    std::string nested;
    for (int i = 1; i <= 63; ++i) nested += "<field name=\"p" + std::to_string(i) + "\">";
    nested += "<field name=\"p64.p65\"></field>";
    struct Case {
        const char* what;
        std::string line;
    };
    // Each entry is one complete output line, so an outer field that is still open lacks its
    // closing tag here. For `pre` the own value comes before the child. The name a..b splits into
    // a, an empty part and b, and the empty part keeps its own element.
    const Case cases[] = {
        {"choices in order", "<field name=\"multi\"><value>a</value><value>b</value></field>"},
        {"one empty value", "<field name=\"empty\"><value></value></field>"},
        {"no value", "<field name=\"none\"></field>"},
        {"radio group without value", "<field name=\"radio\"><value>Off</value></field>"},
        {"65 name parts", nested},
        {"escaped value on one line", "<field name=\"odd\"><value>a&amp;b&lt;c&#10;d</value></field>"},
        {"a later field of the same name", "<field name=\"dup\"><value>second</value></field>"},
        {"a name that is a prefix of another",
         "<field name=\"pre\"><value>top</value><field name=\"sub\"><value>low</value></field>"},
        {"an empty name part", "<field name=\"a\"><field name=\"\"><field name=\"b\"><value>gap</value></field>"},
    };
    const auto lines = lines_of(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole lines, not substrings. This works for the `odd` value because its line
        // break is written as &#10; and does not split the line. A failure prints the full export.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << text;
    }
    // The push button and the signature field are left out although both have a /V. These two
    // checks search the whole text, so no other name or value in the document may contain "push"
    // or "sig".
    EXPECT_EQ(text.find("push"), std::string::npos);
    EXPECT_EQ(text.find("sig"), std::string::npos);

    // The import's reader gets every value back under its full name.
    const Values back = read_back(text);
    // Returns the first entry with that name. A missing name is reported here as a failure,
    // because the empty list returned for it would otherwise look the same as a field that is
    // present without values, which is what is expected of the long name.
    auto value_of = [&](const std::string& name) -> std::vector<std::string> {
        for (const auto& [n, v] : back)
            if (n == name) return v;
        ADD_FAILURE() << "missing " << name;
        return {};
    };
    EXPECT_EQ(value_of("multi"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(value_of("odd"), (std::vector<std::string>{"a&b<c\nd"}));
    EXPECT_EQ(value_of("dup"), (std::vector<std::string>{"second"}));
    EXPECT_EQ(value_of("a..b"), (std::vector<std::string>{"gap"}));
    // The reader joins the nested names with dots again, so 63 single parts plus p64.p65 give back
    // the full 65-part name.
    EXPECT_EQ(value_of(long_name), (std::vector<std::string>{}));

    // An independent check that the text is well-formed XML. It runs only where xmllint is
    // installed; elsewhere the test passes without it.
    if (quorvant_testkit::tool_exists("xmllint")) {
        quorvant_testkit::TempDir dir;
        const std::string file = dir.file("fields.xfdf");
        quorvant_testkit::write_file(file, text);
        const auto lint = quorvant_testkit::run_tool({"xmllint", "--noout", file});
        EXPECT_EQ(lint.exit_code, 0) << lint.err;
    }
}

// The element one annotation (object 4, listed on the page) exports as.
std::string annot_line(const std::string& dict) {
    // The text goes in as the whole body of object 4, so a case may also bring a stream, or end
    // object 4 itself and open object 5. The endobj added here then closes object 5.
    const Document doc = doc_with("4 0 obj " + dict + " endobj\n", "", "/Annots [4 0 R]");
    std::string out;
    xfdf_annots(doc, out);
    return out;
}

// Compares the exact text, so the order of the attributes counts too. `flags` is written even when
// empty, while other attributes are dropped when their entry is missing or unusable, as with a
// /Rect of three numbers. Fringe, intent and a line end given as a single name appear only
// together with a callout.
TEST(XfdfAnnots, AttributeCases) {
    struct Case {
        const char* what;
        std::string dict;
        std::string line;  // empty: nothing written
    };
    // Left open on purpose: each case adds its own entries and the closing brackets.
    const std::string sq = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] ";
    // Stops inside the `flags` value, so each case supplies the flag names, if any, and the
    // closing quote.
    const std::string sq_head = "<square page=\"0\" rect=\"0,0,10,10\" flags=\"";
    // /F is read bit by bit from the lowest: 6 is 2 + 4 and gives hidden,print, 511 sets all nine
    // named bits, and 512 is a tenth without a name. The number of colour components picks the
    // model: one is gray, three RGB, four CMYK, and none or two write nothing. Components are
    // clamped to 0..1, so [2 -1 0.5] gives FF, 00 and 80, as 127.5 rounds up to 128. Point lists
    // drop an odd last number: 10 20 30 40 50 gives 10,20;30,40.
    const Case cases[] = {
        {"no /F", sq + ">>", sq_head + "\"></square>\n"},
        {"/F 0", sq + "/F 0 >>", sq_head + "\"></square>\n"},
        {"/F 512", sq + "/F 512 >>", sq_head + "\"></square>\n"},
        {"/F 6", sq + "/F 6 >>", sq_head + "hidden,print\"></square>\n"},
        {"/F 4.0", sq + "/F 4.0 >>", sq_head + "print\"></square>\n"},
        {"/F 4.5", sq + "/F 4.5 >>", sq_head + "\"></square>\n"},
        {"/F 511", sq + "/F 511 >>",
         sq_head +
             "invisible,hidden,print,nozoom,norotate,noview,readonly,locked,togglenoview\">"
             "</square>\n"},
        {"reversed /Rect", "<< /Subtype /Square /Rect [100 200 50 20] >>",
         "<square page=\"0\" rect=\"50,20,100,200\" flags=\"\"></square>\n"},
        {"/Rect of three numbers", "<< /Subtype /Square /Rect [1 2 3] >>",
         "<square page=\"0\" flags=\"\"></square>\n"},
        {"text attributes in order",
         "<< /Subtype /Text /Rect [0 0 10 10] /Name /Comment /StateModel (Review) /State "
         "(Accepted) /RT /Group /CreationDate (D:2020) /M (D:2021) /Subj (s) /T (Ann) /NM (n1) >>",
         "<text page=\"0\" rect=\"0,0,10,10\" name=\"n1\" title=\"Ann\" subject=\"s\" "
         "date=\"D:2021\" creationdate=\"D:2020\" replyType=\"Group\" state=\"Accepted\" "
         "statemodel=\"Review\" icon=\"Comment\" flags=\"\"></text>\n"},
        {"a name with a hash", "<< /Subtype /Text /Rect [0 0 10 10] /Name /A#23B >>",
         "<text page=\"0\" rect=\"0,0,10,10\" icon=\"A#23B\" flags=\"\"></text>\n"},
        {"CMYK black", sq + "/C [0 0 0 1] >>", sq_head + "\" color=\"#000000\"></square>\n"},
        {"out-of-range colour", sq + "/C [2 -1 0.5] >>",
         sq_head + "\" color=\"#FF0080\"></square>\n"},
        {"gray interior", sq + "/IC [0.5] >>",
         sq_head + "\" interior-color=\"#808080\"></square>\n"},
        {"empty colour", sq + "/C [] >>", sq_head + "\"></square>\n"},
        {"two-number colour", sq + "/C [1 0] >>", sq_head + "\"></square>\n"},
        {"opacity 1", sq + "/CA 1 >>", sq_head + "\" opacity=\"1\"></square>\n"},
        {"opacity 0.25", sq + "/CA 0.25 >>", sq_head + "\" opacity=\"0.25\"></square>\n"},
        {"opacity not clamped", sq + "/CA 1.5 >>", sq_head + "\" opacity=\"1.5\"></square>\n"},
        {"border width", sq + "/BS << /W 2.5 /S /D >> >>",
         sq_head + "\" width=\"2.5\"></square>\n"},
        {"border width by reference is not followed", sq + "/BS << /W 5 0 R >> >>",
         sq_head + "\"></square>\n"},
        {"line ends as an array",
         "<< /Subtype /Line /Rect [0 0 10 10] /L [1 2 3 4] /LE [/OpenArrow /None] >>",
         "<line page=\"0\" rect=\"0,0,10,10\" flags=\"\" start=\"1,2\" end=\"3,4\" "
         "head=\"OpenArrow\" tail=\"None\"></line>\n"},
        {"a line end that is no name", "<< /Subtype /Line /Rect [0 0 10 10] /LE [/Square 5] >>",
         "<line page=\"0\" rect=\"0,0,10,10\" flags=\"\" head=\"Square\" tail=\"None\"></line>\n"},
        {"a line end as a name without callout",
         "<< /Subtype /Line /Rect [0 0 10 10] /LE /OpenArrow /IT /LineArrow >>",
         "<line page=\"0\" rect=\"0,0,10,10\" flags=\"\"></line>\n"},
        {"the callout group",
         "<< /Subtype /FreeText /Rect [0 0 10 10] /CL [1 2 3 4 5 6] /RD [1 1 1 1] "
         "/IT /FreeTextCallout /LE /OpenArrow /DA (/Helv 12 Tf) >>",
         "<freetext page=\"0\" rect=\"0,0,10,10\" flags=\"\" callout=\"1,2,3,4,5,6\" "
         "fringe=\"1,1,1,1\" intent=\"FreeTextCallout\" head=\"OpenArrow\">"
         "<defaultappearance>/Helv 12 Tf</defaultappearance></freetext>\n"},
        {"a fringe without callout", sq + "/RD [1 1 1 1] >>", sq_head + "\"></square>\n"},
        {"quadrilaterals", "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10.5 0 0 10 0] >>",
         "<highlight page=\"0\" rect=\"0,0,10,10\" flags=\"\" coords=\"0,10,10,10.5,0,0,10,0\">"
         "</highlight>\n"},
        {"ink list", "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[10 20 30 40 50] [(x)]] >>",
         "<ink page=\"0\" rect=\"0,0,10,10\" flags=\"\"><inklist><gesture>10,20;30,40</gesture>"
         "<gesture></gesture></inklist></ink>\n"},
        {"vertices", "<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [1 2 3 4 5] >>",
         "<polygon page=\"0\" rect=\"0,0,10,10\" flags=\"\"><vertices>1,2;3,4</vertices></polygon>\n"},
        {"contents with a line break",
         "<< /Subtype /Text /Rect [0 0 10 10] /Contents (one\\rtwo & <three>) >>",
         "<text page=\"0\" rect=\"0,0,10,10\" flags=\"\"><contents>one&#13;two &amp; "
         "&lt;three&gt;</contents></text>\n"},
        {"a UTF-16 title", "<< /Subtype /Text /Rect [0 0 10 10] /T <FEFF00E9> >>",
         "<text page=\"0\" rect=\"0,0,10,10\" title=\"\xC3\xA9\" flags=\"\"></text>\n"},
        {"inline pop-up", "<< /Subtype /Text /Rect [0 0 10 10] /Popup << /Rect [30 40 10 20] /Open true >> >>",
         "<text page=\"0\" rect=\"0,0,10,10\" flags=\"\"><popup page=\"0\" rect=\"30,40,10,20\" "
         "open=\"yes\"/></text>\n"},
        {"a reply to a direct parent", "<< /Subtype /Text /Rect [0 0 10 10] /IRT << /NM (p) >> >>",
         "<text page=\"0\" rect=\"0,0,10,10\" flags=\"\"></text>\n"},
        {"a Popup", "<< /Subtype /Popup /Rect [0 0 10 10] >>", ""},
        {"a Link", "<< /Subtype /Link /Rect [0 0 10 10] >>", ""},
        {"a Widget", "<< /Subtype /Widget /FT /Tx /Rect [0 0 10 10] >>", ""},
        {"an indirect subtype", "<< /Subtype 5 0 R /Rect [0 0 10 10] >> endobj\n5 0 obj /Square", ""},
        {"a stream annotation", "<< /Subtype /Stamp /Rect [0 0 10 10] /Length 0 >> stream\nendstream",
         "<stamp page=\"0\" rect=\"0,0,10,10\" flags=\"\"></stamp>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(annot_line(c.dict), c.line);
    }
}

// A reply names its parent by the parent's /NM, found through the object reference in /IRT. The
// first reply comes before its parent's page, so the lookup cannot depend on what has already been
// written. It covers only annotations that a page lists: object 12 has a name but stands in no
// /Annots, so the reply to it gets no `inreplyto`.
TEST(XfdfAnnots, RepliesFindTheirParentsByReference) {
    // Page 0 holds a reply listed before its parent on page 1, a reply to a parent without
    // /NM, a reply whose /IRT is no reference and a reply to a named annotation no page lists;
    // page 1 also holds a reply after its parent.
    const Document doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R << /Subtype /Text /Rect [0 0 1 1] /IRT 12 0 R >>] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 11 0 R >> endobj
5 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT 8 0 R /NM (r1) >> endobj
6 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT 9 0 R >> endobj
7 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT (parent) >> endobj
8 0 obj << /Subtype /Square /Rect [0 0 1 1] /NM (the <parent>) /Popup 10 0 R >> endobj
9 0 obj << /Subtype /Square /Rect [0 0 1 1] >> endobj
10 0 obj << /Subtype /Popup /Rect [1 2 3 4] /Parent 8 0 R >> endobj
11 0 obj [8 0 R 9 0 R 10 0 R 13 0 R] endobj
12 0 obj << /Subtype /Text /Rect [0 0 1 1] /NM (unlisted) >> endobj
13 0 obj << /Subtype /Text /Rect [0 0 1 1] /IRT 8 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    std::string out;
    xfdf_annots(doc, out);
    // Four lines come from page 0 and three from page 1, in the order of the /Annots arrays.
    // Object 10 is listed on page 1 but adds no line of its own: it appears inside the square
    // whose /Popup points to it, with open="no" because it has no /Open.
    EXPECT_EQ(lines_of(out), (std::vector<std::string>{
                                 "<text page=\"0\" rect=\"0,0,1,1\" name=\"r1\" flags=\"\" "
                                 "inreplyto=\"the &lt;parent&gt;\"></text>",
                                 "<text page=\"0\" rect=\"0,0,1,1\" flags=\"\"></text>",
                                 "<text page=\"0\" rect=\"0,0,1,1\" flags=\"\"></text>",
                                 "<text page=\"0\" rect=\"0,0,1,1\" flags=\"\"></text>",
                                 "<square page=\"1\" rect=\"0,0,1,1\" name=\"the &lt;parent&gt;\" "
                                 "flags=\"\"><popup page=\"1\" rect=\"1,2,3,4\" open=\"no\"/>"
                                 "</square>",
                                 "<square page=\"1\" rect=\"0,0,1,1\" flags=\"\"></square>",
                                 "<text page=\"1\" rect=\"0,0,1,1\" flags=\"\" "
                                 "inreplyto=\"the &lt;parent&gt;\"></text>",
                             }));
}

}  // namespace

}  // namespace xfdf_export_test
