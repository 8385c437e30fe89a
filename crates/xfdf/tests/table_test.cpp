/*
 * Checks how form values are read from and written as comma-separated text, tab-separated text and
 * XML. The reading tests hand literal text to read_table and compare the ordered name and value
 * pairs, or the exact error message. The export tests build a PDF in memory, compare what
 * export_data writes byte for byte, and in several cases feed it back to read_table, so a change
 * to one direction alone shows up. The import test goes one step further and records which setter
 * calls a table leads to. No state passes between tests, since each one that needs a document
 * builds its own.
 */
#include "quorvant_xfdf/table.hpp"

#include <gtest/gtest.h>

#include "support.hpp"
#include "table_read.hpp"

namespace table_test {

namespace {

using quorvant_xfdf::DataError;
using quorvant_xfdf::Format;
using quorvant_xfdf::Values;
using quorvant_xfdf::table::read_table;
using V = std::vector<std::string>;

// Names come from the first record and values from the second, paired by position, and the shorter
// of the two decides how many pairs come out: "a,b,c" over "1,2" gives only a and b. Every value
// is a list with a single string here, even where the cell reads like several selections.
TEST(TableRead, ReadsCsvTabAndXmlAsTheyAreWritten) {
    struct Case {
        const char* what;
        std::string text;
        Values want;
    };
    // Several rows pin how the kind of text is told apart, since read_table gets no format. A tab
    // outside quotes in the first line makes tab text, a tab within closed quotes next to an
    // outside comma stays CSV, and a blank first line leads to CSV even with tabs below it. Quotes
    // switch mode in mid-field too: a"b,c"d,e splits into ab,cd and e, so the values 1,2,3 fill
    // two names and the 3 is dropped.
    const std::vector<Case> cases = {
        {"CSV with a final line feed", "a,b\n1,2\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"CSV without one", "a,b\n1,2", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"CSV with CR LF", "a,b\r\n1,2\r\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"blank lines before and between", "\n\r\na,b\n\n\n1,2\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"later records are ignored", "a,b\n1,2\n3,4\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"three names over two values", "a,b,c\n1,2\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"two names over three values", "a,b\n1,2,3\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"empty cells count", "a,,c\n,2,\n", {{"a", V{""}}, {"", V{"2"}}, {"c", V{""}}}},
        {"a line of spaces is a names line", "   \na,b\n1,2\n", {{"   ", V{"a,b"}}}},
        {"a line holding \"\" is not blank", "\"\"\nx\n", {{"", V{"x"}}}},
        {"a one-column header over commas reads as tab text", "Name\nAnn, Bob\n",
         {{"Name", V{"Ann, Bob"}}}},
        {"one column over one value stays CSV", "\"Na\"\"me\"\n\"1,2\"\n", {{"Na\"me", V{"1,2"}}}},
        {"quoted cells with doubled quotes, commas and line ends",
         "\"x\"\"y\",\"a\nb\"\n\"1\"\"\",\"2,3\"\n",
         {{"x\"y", V{"1\""}}, {"a\nb", V{"2,3"}}}},
        {"a quote inside a field opens quoted mode", "a\"b,c\"d,e\n1,2,3\n",
         {{"ab,cd", V{"1"}}, {"e", V{"2"}}}},
        {"a lone CR is part of a CSV field", "a\rb,c\n1,2\n", {{"a\rb", V{"1"}}, {"c", V{"2"}}}},
        {"a tab inside quotes with a comma outside is CSV", "\"a\tb\",c\n1,2\n",
         {{"a\tb", V{"1"}}, {"c", V{"2"}}}},
        {"tab text", "a\tb\n1\t2\n", {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"tab text with CR LF and no quoting", "a\t\"b\"\r\n1\t2,3\r\n",
         {{"a", V{"1"}}, {"\"b\"", V{"2,3"}}}},
        {"tab text without a final line feed, a CR kept", "a\tb\n1\t2\r",
         {{"a", V{"1"}}, {"b", V{"2\r"}}}},
        {"tab text takes its first two lines as they are", "a\tb\n\n1\t2\n", {{"a", V{""}}}},
        {"a blank first line makes tab-looking text CSV", "\na\tb\n1\t2\n", {{"a\tb", V{"1\t2"}}}},
        {"open quotes at the end: a tab in the first line makes tab text",
         "x\t\"y\nz\t1\n", {{"x", V{"z"}}, {"\"y", V{"1"}}}},
        {"leading byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\n1,2\n",
         {{"a", V{"1"}}, {"b", V{"2"}}}},
        {"XML: every text inside each child of the root",
         "<data><f1>x</f1><f2><b>y</b>z</f2></data>", {{"f1", V{"x"}}, {"f2", V{"yz"}}}},
        {"XML after a byte-order mark and white space", "\xEF\xBB\xBF \n\t<r><a>1</a></r>",
         {{"a", V{"1"}}}},
        {"XML names from the first attribute named original",
         "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\" xmlns:q=\"urn:q\">"
         "<_1st_choice xfdf:original=\"1st choice\">v</_1st_choice>"
         "<e original=\"plain\" xfdf:original=\"second\">w</e>"
         "<e q:original=\"third\" original=\"fourth\">&amp;&#10;</e>"
         "<q:n>q</q:n><empty/></fields>",
         {{"1st choice", V{"v"}}, {"plain", V{"w"}}, {"third", V{"&\n"}}, {"n", V{"q"}},
          {"empty", V{""}}}},
        {"XML: text, comments and instructions between elements are ignored",
         "<?xml version=\"1.0\"?><r>text<!--c--><?p d?><a>1<!--x--></a>tail</r>",
         {{"a", V{"1"}}}},
        {"XML with an empty root", "<r/>", {}},
    };
    for (const auto& c : cases) {
        // The trace puts the row's description into a failure message, as the assertions below are
        // the same lines for every row.
        SCOPED_TRACE(c.what);
        const auto got = read_table(c.text);
        // An ASSERT, because the next line dereferences the result. It leaves the whole test, so
        // rows after a refused one aren't run.
        ASSERT_TRUE(got.has_value()) << got.error().message();
        EXPECT_EQ(*got, c.want);
    }
}

// The messages are compared whole, so a change of wording in the reader has to be made here as
// well.
TEST(TableRead, RefusesWhatHoldsNoNamesAndValues) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // Shared by the rows that end without both a line of names and a line of values. A quote that
    // stays open swallows the line feeds, so "a,b\nc,d\n behind an opening quote is one record and
    // is refused too.
    const std::string not_form = "this file isn't XFDF, FDF, XML or text form data";
    // 1025 opening tags are one more than the accepted depth of 1024. None of them is closed, so
    // the expected message also requires the depth to be noticed while reading, before the missing
    // end tags are.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 1025; ++i) s += "<a>";
        return s;
    }();
    // In the mismatched tag row, column 10 is the b of the closing tag: <r> takes columns 1 to 3,
    // <a> 4 to 6, the digit 7, and the characters < and / are 8 and 9.
    const std::vector<Case> cases = {
        {"empty text", "", not_form},
        {"one CSV line", "a,b\n", not_form},
        {"one CSV line and blank ones", "\n\na,b\n\n\n", not_form},
        {"tab text without a line feed", "a\tb", not_form},
        {"tab text with nothing after its line feed", "a\tb\n", not_form},
        {"open quotes over the whole text", "\"a,b\nc,d\n", not_form},
        {"a document type declaration",
         "<!DOCTYPE r [<!ENTITY e \"x\">]><r><a>&e;</a></r>",
         "the file can't be read: document type declarations are not allowed"},
        {"broken XML", "<r><a>1</b></r>",
         "the file can't be read: mismatched tag at line 1, column 10"},
        {"XML nested too deep", deep,
         "the file can't be read: the file nests XML elements 1025 deep, past the 1024 the "
         "reader accepts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = read_table(c.text);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().message(), c.message);
    }
}

// The third name has no second-line value and is dropped, and the third line is not looked at.
TEST(TabDelimited, TakesTheFirstTwoLinesOnly) {
    EXPECT_EQ(quorvant_xfdf::tab_delimited("a\tb\tc\n1\t2\nx\ty\n").value(),
              (Values{{"a", V{"1"}}, {"b", V{"2"}}}));
    // No quoting, no trimming, CSV text read as tab text gives the whole lines.
    EXPECT_EQ(quorvant_xfdf::tab_delimited(" \"a\" ,b\n 1,2 ").value(),
              (Values{{" \"a\" ,b", V{" 1,2 "}}}));
    // An empty line still counts as one empty cell, so two line feeds give one pair with an empty
    // name and an empty value, not an empty list.
    EXPECT_EQ(quorvant_xfdf::tab_delimited("\n\n").value(), (Values{{"", V{""}}}));
}

// The made-up fields of the format's own example: a text with a quoted word and a comma, a list
// with two selections and a check box without a value, then a field whose name is no XML name.
xfdf_test::Document example_form(bool odd_names) {
    // Objects 8 to 16 are in the file either way. Only this list decides whether they belong to
    // the form, so without odd_names they are present but not reached as fields.
    std::string fields = "[4 0 R 5 0 R 6 0 R 7 0 R" + std::string(odd_names ? " 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R" : "") + "]";
    // The raw literal keeps \t and \r\n as backslash pairs, and the PDF string syntax turns them
    // into a tab and line end characters. The names in angle brackets are UTF-16 with a byte-order
    // mark: <FEFF00E90031> is é1.
    return xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields )" + fields + R"( >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Tx /T (Name) /V (Ann) >> endobj
5 0 obj << /FT /Tx /T (Note) /V ("hi", left) >> endobj
6 0 obj << /FT /Ch /T (Colors) /Ff 2097152 /Opt [(Red) (Blue)] /V [(Red) (Blue)] >> endobj
7 0 obj << /FT /Btn /T (Agree) >> endobj
8 0 obj << /FT /Tx /T (1st choice) /V (a\tb) >> endobj
9 0 obj << /FT /Tx /V (nameless) >> endobj
10 0 obj << /FT /Tx /T (a:b/c#d) /V (x,y) >> endobj
11 0 obj << /FT /Tx /T <FEFF00E90031> /V (\r\n) >> endobj
12 0 obj << /FT /Tx /T <FEFF007800B7007900BD> >> endobj
13 0 obj << /FT /Tx /T <FEFF06600078> >> endobj
14 0 obj << /FT /Tx /T (-x) /V (<&>) >> endobj
15 0 obj << /FT /Btn /Ff 65536 /T (push) >> endobj
16 0 obj << /FT /Btn /Ff 32768 /T (radio) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

// Note shows the CSV quoting: its value has quotes and a comma, so the cell is wrapped in quotes
// and the inner ones are doubled. The two selections of Colors are joined with a comma and a
// space, which forces quotes there as well. Tab text needs neither. Agree has no value and goes
// out as Off.
TEST(ExportData, WritesTheExampleLineForLine) {
    const auto doc = example_form(false);
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Csv),
              "Name,Note,Colors,Agree\n"
              "Ann,\"\"\"hi\"\", left\",\"Red, Blue\",Off\n");
    const std::string tab = "Name\tNote\tColors\tAgree\n"
                            "Ann\t\"hi\", left\tRed, Blue\tOff\n";
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Text), tab);
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Fdf), tab);  // any other format: tab text
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n"
                            "<Name>Ann</Name>\n"
                            "<Note>&quot;hi&quot;, left</Note>\n"
                            "<Colors>Red, Blue</Colors>\n"
                            "<Agree>Off</Agree>\n"
                            "</fields>\n";
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Xml), xml);
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Xdp), xml);

    // Colors comes back as the one string "Red, Blue". Reading a table knows nothing of the form,
    // so splitting it into selections is left to the import.
    const Values pairs = {{"Name", V{"Ann"}},
                          {"Note", V{"\"hi\", left"}},
                          {"Colors", V{"Red, Blue"}},
                          {"Agree", V{"Off"}}};
    for (const Format f : {Format::Csv, Format::Text, Format::Xml}) {
        SCOPED_TRACE(static_cast<int>(f));
        EXPECT_EQ(read_table(quorvant_xfdf::export_data(doc, f)).value(), pairs);
    }
}

TEST(ExportData, NamesThatAreNoXmlNamesKeepTheirOwnInAnAttribute) {
    const auto doc = example_form(true);
    const std::string xml = quorvant_xfdf::export_data(doc, Format::Xml);
    // The element name is made from the field name by putting an underscore for a character that
    // can't stand in it, and one in front where the first character may not begin a name: "1st
    // choice" becomes _1st_choice, and an empty name becomes a lone underscore. The attribute
    // appears just where the name was changed, so é1 has none. CR goes out as a character
    // reference because an XML parser would otherwise turn CR LF into LF. The push button has no
    // element.
    const std::string want_tail =
        "<_1st_choice xfdf:original=\"1st choice\">a&#9;b</_1st_choice>\n"
        "<_ xfdf:original=\"\">nameless</_>\n"
        "<a_b_c_d xfdf:original=\"a:b/c#d\">x,y</a_b_c_d>\n"
        "<\u00E91>&#13;&#10;</\u00E91>\n"
        "<x_y_ xfdf:original=\"x\u00B7y\u00BD\"></x_y_>\n"
        "<_\u0660x xfdf:original=\"\u0660x\"></_\u0660x>\n"
        "<_-x xfdf:original=\"-x\">&lt;&amp;&gt;</_-x>\n"
        "<radio>Off</radio>\n"
        "</fields>\n";
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(xml.size(), want_tail.size());
    EXPECT_EQ(xml.substr(xml.size() - want_tail.size()), want_tail);

    // Read back, every field comes under its own name with its value.
    const auto back = read_table(xml).value();
    // Four fields of the plain example and eight of the nine odd ones, as the push button isn't
    // exported. The odd ones therefore start at index 4.
    ASSERT_EQ(back.size(), 12u);
    EXPECT_EQ(back[4], (quorvant_xfdf::ValueEntry{"1st choice", V{"a\tb"}}));
    EXPECT_EQ(back[5], (quorvant_xfdf::ValueEntry{"", V{"nameless"}}));
    EXPECT_EQ(back[7], (quorvant_xfdf::ValueEntry{"\u00E91", V{"\r\n"}}));
    EXPECT_EQ(back[10], (quorvant_xfdf::ValueEntry{"-x", V{"<&>"}}));

    // CSV quotes a lone comma, a tab and line ends; tab text turns them into spaces.
    const std::string csv = quorvant_xfdf::export_data(doc, Format::Csv);
    // The search text starts at the comma after Agree's value, so it covers the odd fields alone.
    // The two empty cells before <&> are the fields without a value.
    EXPECT_NE(csv.find(",\"a\tb\",nameless,\"x,y\",\"\r\n\",,,<&>,Off\n"), std::string::npos)
        << csv;
    const std::string tab = quorvant_xfdf::export_data(doc, Format::Text);
    EXPECT_NE(tab.find("\ta b\tnameless\tx,y\t  \t\t\t<&>\tOff\n"), std::string::npos) << tab;
    // CSV and XML must agree on names and values alike. Tab text is left out of this comparison
    // because its spaces can't be turned back into the tab and line end they replaced.
    EXPECT_EQ(read_table(csv).value(), read_table(xml).value());
}

// A value a spreadsheet would run as a formula goes out behind an apostrophe, in CSV and tab
// text alike, and comes back as it was; signed numbers and plain text stay as they are.
TEST(ExportData, FormulaLikeCellsAreDefusedAndReadBack) {
    // The fields sit on both sides of the rule: +cmd and -2+3 are guarded but -12.5 is a number
    // and isn't, and leading blanks don't hide an equals sign. The field called =name shows that
    // names are guarded like values.
    const auto doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /FT /Tx /T (link) /V (=HYPERLINK\("http://x.test/?a","go"\)) >> endobj
5 0 obj << /FT /Tx /T (plus) /V (+cmd) >> endobj
6 0 obj << /FT /Tx /T (minus) /V (-2+3) >> endobj
7 0 obj << /FT /Tx /T (at) /V (@SUM\(A1\)) >> endobj
8 0 obj << /FT /Tx /T (spaced) /V (  =1+1) >> endobj
9 0 obj << /FT /Tx /T (signed) /V (-12.5) >> endobj
10 0 obj << /FT /Tx /T (own) /V ('=quoted) >> endobj
11 0 obj << /FT /Tx /T (plain) /V ('tis) >> endobj
12 0 obj << /FT /Tx /T (=name) /V (+3) >> endobj
13 0 obj << /FT /Tx /T (tabbed) /V (\t=1) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    // The apostrophe goes in before the CSV quoting, so it stands inside the quotes of the link
    // cell. A value that already reads '=quoted gets a second one, so that taking one off on
    // reading restores it, while 'tis has nothing formula-like behind its apostrophe and is left
    // alone.
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Csv),
              "link,plus,minus,at,spaced,signed,own,plain,'=name,tabbed\n"
              "\"'=HYPERLINK(\"\"http://x.test/?a\"\",\"\"go\"\")\",'+cmd,'-2+3,'@SUM(A1),'  =1+1,"
              "-12.5,''=quoted,'tis,+3,\"'\t=1\"\n");
    // The tab in the last value becomes a space here, and the cell is still guarded.
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Text),
              "link\tplus\tminus\tat\tspaced\tsigned\town\tplain\t'=name\ttabbed\n"
              "'=HYPERLINK(\"http://x.test/?a\",\"go\")\t'+cmd\t'-2+3\t'@SUM(A1)\t'  =1+1\t"
              "-12.5\t''=quoted\t'tis\t+3\t' =1\n");
    const Values want = {{"link", V{"=HYPERLINK(\"http://x.test/?a\",\"go\")"}},
                         {"plus", V{"+cmd"}},
                         {"minus", V{"-2+3"}},
                         {"at", V{"@SUM(A1)"}},
                         {"spaced", V{"  =1+1"}},
                         {"signed", V{"-12.5"}},
                         {"own", V{"'=quoted"}},
                         {"plain", V{"'tis"}},
                         {"=name", V{"+3"}},
                         {"tabbed", V{"\t=1"}}};
    EXPECT_EQ(read_table(quorvant_xfdf::export_data(doc, Format::Csv)).value(), want);
    auto tab_want = want;
    tab_want.back().second = V{" =1"};  // tab text has no tab inside a cell
    EXPECT_EQ(read_table(quorvant_xfdf::export_data(doc, Format::Text)).value(), tab_want);
}

// Even without an /AcroForm entry, both the line of names and the line of values are written, each
// empty with its line feed. XML gives the root element with no children.
TEST(ExportData, AFormWithoutFieldsGivesTwoEmptyLines) {
    const auto doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Csv), "\n\n");
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Text), "\n\n");
    EXPECT_EQ(quorvant_xfdf::export_data(doc, Format::Xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n</fields>\n");
}

// The cell for multi arrives as two selections, since Red and Blue are options of that list and
// the joined text is not. The form has no field called none, so that column leads to no call.
TEST(ImportTable, SetsTheValuesItReads) {
    auto doc = xfdf_test::small_form();
    xfdf_test::RecordingForms forms;
    forms.refuse = {"combo"};
    const auto report = quorvant_xfdf::import_table(
        doc, "t,multi,none,combo,ro\nx,\"Red, Blue\",1,y,z\n", forms);
    ASSERT_TRUE(report.has_value());
    // The recording form notes a call before it refuses it, so combo is listed here although its
    // value isn't taken.
    EXPECT_EQ(forms.calls, (std::vector<xfdf_test::SetCall>{{"t", "text:x"},
                                                            {"multi", "choice:Red|Blue"},
                                                            {"combo", "choice:y"},
                                                            {"ro", "text:z"}}));
    // Four calls less the refused one. The unknown column appears neither in this count nor among
    // the refused names.
    EXPECT_EQ(report->values, 3u);
    EXPECT_EQ(report->refused, std::vector<std::string>{"combo"});

    // Emptied so that the last check speaks only of the second import, which must fail before it
    // sets anything.
    forms.calls.clear();
    const auto bad = quorvant_xfdf::import_table(doc, "just a line", forms);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, DataError::Kind::NotFormData);
    EXPECT_TRUE(forms.calls.empty());
}

}  // namespace

}  // namespace table_test
