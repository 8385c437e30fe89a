// Verification on generated documents: one document per case, built from a conforming one
// (a PDF/A-2b packet, an empty page) with what the case adds, and the whole list of findings.

#include "quorvant_preflight/verify.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verify_test {
namespace {

using namespace preflight_test;
using quorvant_preflight::PdfaLevel;
namespace pf = quorvant_preflight;

// The one language alternative here is x-default, with the text Report. Cases pair it with an
// information dictionary whose /Title is (Report), (Draft) or ( Report  ): the first and third are
// wanted to agree with it, the second to differ, so a change to the word here must be made in
// those cases too.
const std::string kTitleAlt =
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>";
// An output intent whose profile answers by /N, and one whose header names its space.
const std::string kIntent = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>]";
// The body is 13 bytes, too short to reach the colour space field that an ICC header holds at
// bytes 16 to 19, so the kind of profile can be told only from /N: 3 for RGB, 4 for CMYK, 1 for
// grey. For kIntent to find the profile it must be the first entry of a case's `more`, which build
// numbers as object 5.
std::string profile_n(int n) { return stream("/N " + std::to_string(n), "not a profile"); }
// The dictionary has no /N, so the answer has to come from the data. An ICC header names its
// colour space in four characters at byte 16, which is why exactly 16 filler bytes come first and
// why RGB must be passed with its trailing space. A different filler length would move the name
// out of its field.
std::string profile_header(std::string_view space) {
    return stream("", std::string(16, 'x') + std::string(space) + std::string(40, 'y'));
}
// A stream of `n` zero bytes, compressed: a small object that decodes past a limit.
std::string flate_stream(std::size_t n) {
    // Zeros compress very well, so the document stays small while the decoded size passes the
    // limit under test: 9u << 20 is 9,437,184 bytes against 8 MiB (8,388,608), and 17u << 20 is
    // 17,825,792 against 16 MiB (16,777,216). Both sizes are one MiB over, so a raised limit needs
    // a larger count in its case.
    const auto s = quorvant_cos::Stream::flate({}, std::vector<std::uint8_t>(n, 0));
    // Kept as a named value so that begin and end below come from the same view, and `s` stays
    // alive until the bytes are in the string.
    const auto v = s.data.view();
    // The string is built from a pair of iterators because compressed data may hold zero bytes, at
    // which a construction from a plain character pointer would stop. The /Filter has to be
    // written here, since stream adds nothing but the /Length.
    return stream("/Filter /FlateDecode", std::string(v.begin(), v.end()));
}

// One row of a table: the document to build and what verify must report for it. Rows are
// initialised by position, and most leave out the last member, so a new member belongs at the end
// with a default value.
struct Case {
    // Shown in the failure trace, where it is what tells one row from another, so it should be
    // distinct.
    const char* what;
    Spec spec;
    // Full lines in the form that `line` writes, in the order verify returns them. An empty list
    // is a strict expectation too: it fails on a finding of whatever kind.
    std::vector<std::string> want;
    // The level changes the verdict on the same bytes: the pdfa2b packet gives no finding at A2b,
    // but a 6.6.4 finding at A3b. Rows for PDF/A-3 therefore have to set it as well as write part
    // 3 in their packet.
    PdfaLevel level = PdfaLevel::A2b;
};

// The object text refers to entries of `more` by number, counted from 5, so inserting or
// reordering an entry means renumbering the references. In the fonts row, for example, the Type0
// font is object 6, its descendant 8, the descriptor 9 and the font file 10, while the two
// Helvetica fonts are 11 and 12. Those two have the same name and are wanted as a single finding.
std::vector<Case> cases() {
    // The annotation has to be the first entry of `more` to be object 5. Its findings then end in
    // |p0, as pages count from zero; the row for an annotation on no page leaves this out and
    // wants no page suffix. Rows that test something other than the appearance use a rectangle
    // without area, such as [1 1 1 1], because an annotation of that kind is not asked for an
    // appearance stream.
    const std::string with_annot = "/Annots [5 0 R]";
    // In the rows on annotation flags, 4 is the print bit: 6 is 4 + 2, printed but hidden, and 36
    // is 32 + 4, printed but with no view, so both are findings. 4.0 counts as 4, while 4.5 is no
    // whole number and is reported. In the colour rows, a missing intent can be fixed while RGB or
    // grey is used, but DeviceCMYK beside it turns the same finding into |no fix and adds a second
    // one.
    return {
        {"conforming", {.xmp = pdfa2b()}, {}},
        {"no metadata", {}, {"6.6.2.1|The document has no XMP metadata"}},
        {"metadata past 8 MiB decoded", {.catalog = "/Metadata 5 0 R", .more = {flate_stream(9u << 20)}},
         {"6.6.2.1|The document has no XMP metadata"}},
        {"a profile past 16 MiB decoded",
         {.catalog = kIntent, .content = "0 0 1 rg", .more = {flate_stream(17u << 20)}, .xmp = pdfa2b()},
         {"6.2.4.3|DeviceRGB is used, but the PDF/A output intent isn't an RGB profile|no fix"}},
        {"metadata that is no stream", {.catalog = "/Metadata 5 0 R", .more = {"<< /Type /Metadata >>"}},
         {"6.6.2.1|The document has no XMP metadata"}},
        {"2 and lower-case b at 2b", {.xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"b\"")}, {}},
        {"2b at 3b", {.xmp = pdfa2b()}, {"6.6.4|The metadata doesn't identify the file as PDF/A-3b"},
         PdfaLevel::A3b},
        {"conformance U at 2b", {.xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"U\"")},
         {"6.6.4|The metadata doesn't identify the file as PDF/A-2b"}},
        {"conformance U at 3b", {.xmp = packet("pdfaid:part=\"3\" pdfaid:conformance=\"U\"")},
         {"6.6.4|The metadata doesn't identify the file as PDF/A-3b"}, PdfaLevel::A3b},
        {"part 02", {.xmp = packet("pdfaid:part=\"02\" pdfaid:conformance=\"B\"")},
         {"6.6.4|The metadata doesn't identify the file as PDF/A-2b"}},
        {"part +2", {.xmp = packet("pdfaid:part=\"+2\" pdfaid:conformance=\"B\"")},
         {"6.6.4|The metadata doesn't identify the file as PDF/A-2b"}},
        {"no conformance", {.xmp = packet("pdfaid:part=\"2\"")},
         {"6.6.4|The metadata doesn't identify the file as PDF/A-2b"}},
        {"equal titles",
         {.more = {"<< /Title (Report) >>"},
          .xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\"", kTitleAlt),
          .trailer = "/Info 5 0 R"},
         {}},
        {"different titles",
         {.more = {"<< /Title (Draft) >>"},
          .xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\"", kTitleAlt),
          .trailer = "/Info 5 0 R"},
         {"6.6.3|The title in the metadata and the document information differ"}},
        {"titles that differ only in outer spaces",
         {.more = {"<< /Title ( Report  ) >>"},
          .xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\"", kTitleAlt),
          .trailer = "/Info 5 0 R"},
         {}},
        {"only the information title",
         {.more = {"<< /Title (Draft) >>"}, .xmp = pdfa2b(), .trailer = "/Info 5 0 R"}, {}},
        {"only the packet title", {.xmp = packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\"", kTitleAlt)}, {}},
        {"no file identifier", {.xmp = pdfa2b(), .id = ""}, {"6.1.3|The file trailer has no file identifier (/ID)"}},
        {"a file identifier of empty strings", {.xmp = pdfa2b(), .id = "/ID [() ()]"},
         {"6.1.3|The file trailer has no file identifier (/ID)"}},
        {"a file identifier of one string", {.xmp = pdfa2b(), .id = "/ID [<0011>]"},
         {"6.1.3|The file trailer has no file identifier (/ID)"}},
        {"a file identifier that is no array", {.xmp = pdfa2b(), .id = "/ID <0011>"},
         {"6.1.3|The file trailer has no file identifier (/ID)"}},
        {"a file identifier of one empty string", {.xmp = pdfa2b(), .id = "/ID [<0011> ()]"},
         {"6.1.3|The file trailer has no file identifier (/ID)"}},
        {"a file identifier of two strings that differ", {.xmp = pdfa2b(), .id = "/ID [<0011> <2233>]"}, {}},
        {"DeviceRGB without an intent", {.content = "1 0 0 rg", .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"DeviceCMYK and DeviceRGB without an intent", {.content = "1 0 0 rg 0 0 0 1 k", .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent|no fix",
          "6.2.4.3|DeviceCMYK is used: it needs a CMYK output intent (not added automatically)|no fix"}},
        {"DeviceCMYK with an sRGB intent",
         {.catalog = kIntent, .content = "0 0 0 1 K", .more = {profile_n(3)}, .xmp = pdfa2b()},
         {"6.2.4.3|DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile|no fix"}},
        {"DeviceCMYK with an sRGB intent and a DefaultCMYK",
         {.catalog = kIntent,
          .page = "/Resources << /ColorSpace << /DefaultCMYK /DeviceRGB >> >>",
          .content = "0 0 0 1 K",
          .more = {profile_n(3)},
          .xmp = pdfa2b()},
         {}},
        {"DeviceGray with an sRGB intent",
         {.catalog = kIntent, .content = "0.5 g", .more = {profile_n(3)}, .xmp = pdfa2b()}, {}},
        {"DeviceGray with a CMYK intent",
         {.catalog = kIntent, .content = "0.5 G", .more = {profile_n(4)}, .xmp = pdfa2b()}, {}},
        {"DeviceRGB and a profile of /N 3",
         {.catalog = kIntent, .content = "0 0 1 RG", .more = {profile_n(3)}, .xmp = pdfa2b()}, {}},
        {"DeviceRGB and a profile of /N 3.0",
         {.catalog = kIntent, .content = "0 0 1 RG", .more = {stream("/N 3.0", "")}, .xmp = pdfa2b()}, {}},
        {"DeviceRGB and an RGB profile header",
         {.catalog = kIntent, .content = "/DeviceRGB cs", .more = {profile_header("RGB ")}, .xmp = pdfa2b()},
         {}},
        {"DeviceRGB and a CMYK profile header",
         {.catalog = kIntent, .content = "0 0 1 rg", .more = {profile_header("CMYK")}, .xmp = pdfa2b()},
         {"6.2.4.3|DeviceRGB is used, but the PDF/A output intent isn't an RGB profile|no fix"}},
        {"DeviceRGB and a profile too short to say",
         {.catalog = kIntent, .content = "0 0 1 rg", .more = {stream("", "short")}, .xmp = pdfa2b()},
         {"6.2.4.3|DeviceRGB is used, but the PDF/A output intent isn't an RGB profile|no fix"}},
        {"an intent of another kind is none",
         {.catalog = "/OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 5 0 R >>]",
          .content = "0 0 1 rg",
          .more = {profile_n(3)},
          .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"an inline image of /CS /RGB", {.content = "BI /W 1 /H 1 /BPC 8 /CS /RGB ID abc EI", .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"an indexed inline image", {.content = "BI /W 1 /H 1 /BPC 8 /CS [/I /G 0 <00>] ID a EI", .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"cs with /RGB is no device space", {.content = "/RGB cs", .xmp = pdfa2b()}, {}},
        {"an image naming DeviceCMYK",
         {.page = "/Resources << /XObject << /Im 5 0 R >> >>",
          .content = "/Im Do",
          .more = {stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceCMYK",
                          "abcd")},
          .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent|no fix",
          "6.2.4.3|DeviceCMYK is used: it needs a CMYK output intent (not added automatically)|no fix"}},
        {"a form XObject's content",
         {.page = "/Resources << /XObject << /X 5 0 R >> >>",
          .content = "/X Do",
          .more = {stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 g")},
          .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"a Type 3 glyph procedure",
         {.page = "/Resources << /Font << /T3 5 0 R >> >>",
          .content = "BT /T3 1 Tf (a) Tj ET",
          .more = {"<< /Type /Font /Subtype /Type3 /CharProcs << /a 6 0 R >> >>", stream("", "0 0 1 rg")},
          .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent"}},
        {"an unlisted stream is not read", {.more = {stream("", "0 0 1 rg")}, .xmp = pdfa2b()}, {}},
        {"catalog keys",
         {.catalog = "/AA << >> /Names << /JavaScript << /Names [] >> >> /AcroForm << /Fields [] "
                     "/NeedAppearances true >>",
          .xmp = pdfa2b()},
         {"6.5.2|The document has additional actions (/AA)", "6.5.1|The document has document-level JavaScript",
          "6.4.1|The form asks viewers to make appearances (NeedAppearances)"}},
        {"page actions", {.page = "/AA << /O << /S /GoTo /D [3 0 R /Fit] >> >>", .xmp = pdfa2b()},
         {"6.5.2|Page 1 has additional actions|p0"}},
        {"a JavaScript action in a /Next array",
         {.catalog = "/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next [<< /S /GoTo /D [3 0 R /Fit] >> "
                     "<< /S /JavaScript /JS (app.alert(1)) >>] >>",
          .xmp = pdfa2b()},
         {"6.5.1|A JavaScript action isn't allowed"}},
        {"a /Next cycle through a referenced array",
         {.catalog = "/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>",
          .more = {"[<< /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>]"},
          .xmp = pdfa2b()},
         {}},
        {"a referenced array's forbidden action",
         {.catalog = "/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>",
          .more = {"[<< /S /GoTo /D [3 0 R /Fit] >> << /S /ImportData /F (x) >>]"},
          .xmp = pdfa2b()},
         {"6.5.1|A ImportData action isn't allowed"}},
        {"a referenced forbidden action reported once, as its own object",
         {.catalog = "/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>",
          .more = {"<< /S /Launch /F (x.exe) >>", "<< /Type /Action /S /Launch /F (y.exe) >>"},
          .xmp = pdfa2b()},
         {"6.5.1|A Launch action isn't allowed"}},
        {"a structure element is no action",
         {.more = {"<< /S /JavaScript /P 1 0 R /K 0 >>"}, .xmp = pdfa2b()}, {}},
        {"a Popup with /F 0 and no appearance",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Popup /F 0 /Rect [0 0 9 9] >>"}, .xmp = pdfa2b()},
         {}},
        {"a Link with /F 4 and no appearance",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Link /F 4 /Rect [0 0 9 9] >>"}, .xmp = pdfa2b()},
         {}},
        {"a Square with an empty rectangle",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Square /F 4 /Rect [10 10 10 10] >>"}, .xmp = pdfa2b()},
         {}},
        {"a Square with three numbers",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Square /F 4 /Rect [10 10 10] >>"}, .xmp = pdfa2b()},
         {"6.3.3|A Square annotation has no appearance stream|p0|no fix"}},
        {"a Square with an appearance",
         {.page = with_annot,
          .more = {"<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 9 9] /AP << /N 6 0 R >> >>",
                   stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "")},
          .xmp = pdfa2b()},
         {}},
        {"/F 4.0", {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Text /F 4.0 /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {}},
        {"/F 4.5", {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Text /F 4.5 /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {"6.3.2|A Text annotation isn't set to print, or is hidden|p0"}},
        {"/F 6", {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Text /F 6 /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {"6.3.2|A Text annotation isn't set to print, or is hidden|p0"}},
        {"/F 36 (print and no view)",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Text /F 36 /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {"6.3.2|A Text annotation isn't set to print, or is hidden|p0"}},
        {"/F 260 (print and locked)",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Text /F 260 /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {}},
        {"an annotation without a subtype",
         {.page = with_annot, .more = {"<< /Type /Annot /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {"6.3.2|A  annotation isn't set to print, or is hidden|p0"}},
        {"an annotation on no page",
         {.more = {"<< /Type /Annot /Subtype /Text /Rect [1 1 1 1] >>"}, .xmp = pdfa2b()},
         {"6.3.2|A Text annotation isn't set to print, or is hidden"}},
        {"a Sound annotation with /AA",
         {.page = with_annot, .more = {"<< /Type /Annot /Subtype /Sound /AA << >> /Rect [0 0 9 9] >>"}, .xmp = pdfa2b()},
         {"6.3.1|Sound annotations aren't allowed|p0", "6.3.2|A Sound annotation isn't set to print, or is hidden|p0",
          "6.3.3|A Sound annotation has no appearance stream|p0|no fix",
          "6.5.2|A Sound annotation has additional actions|p0"}},
        {"a widget merged with its field",
         {.page = with_annot,
          .more = {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /AA << >> /F 4 /Rect [1 1 1 1] >>"},
          .xmp = pdfa2b()},
         {"6.4.1|A Widget annotation has additional actions|p0"}},
        {"a widget merged with its field, without /Type",
         {.page = with_annot,
          .more = {"<< /Subtype /Widget /FT /Tx /T (a) /AA << >> /F 4 /Rect [1 1 1 1] /P 3 0 R >>"},
          .xmp = pdfa2b()},
         {"6.4.1|A Widget annotation has additional actions|p0", "6.4.1|A form field has additional actions"}},
        {"fonts",
         {.page = "/Resources << /Font << /A 5 0 R /B 6 0 R /C 7 0 R /D 11 0 R /E 12 0 R /F 13 0 R >> >>",
          .content = "BT /A 1 Tf (x) Tj /B 1 Tf (x) Tj /C 1 Tf (x) Tj /D 1 Tf (x) Tj /E 1 Tf (x) Tj "
                     "/F 1 Tf (x) Tj ET",
          .more = {"<< /Type /Font /Subtype /Type3 /CharProcs << >> >>",
                   "<< /Type /Font /Subtype /Type0 /BaseFont /Embedded /DescendantFonts [8 0 R] >>",
                   "<< /Type /Font /Subtype /Type0 /BaseFont /NoKids /DescendantFonts [] >>",
                   "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Embedded /FontDescriptor 9 0 R >>",
                   "<< /Type /FontDescriptor /FontFile2 10 0 R >>", stream("", "font"),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Font /Subtype /TrueType >>"},
          .xmp = pdfa2b()},
         {"6.2.4.3|Device colour is used, but there is no PDF/A output intent",
          "6.2.11.4.1|The font NoKids isn't embedded|no fix", "6.2.11.4.1|The font Helvetica isn't embedded|no fix",
          "6.2.11.4.1|A font isn't embedded|no fix"}},
        {"streams",
         {.more = {stream("/Filter [/FlateDecode /LZWDecode]", "x"), stream("/Filter /LZW", "x"),
                   stream("/F (outside.dat)", ""), stream("/Type /XObject /Subtype /PS", "showpage"),
                   stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/Interpolate true /OPI << >>",
                          "a")},
          .xmp = pdfa2b()},
         {"6.1.7.2|A stream uses LZW compression|no fix", "6.1.7.1|A stream refers to an external file|no fix",
          "6.2.9|PostScript XObjects aren't allowed|no fix", "6.2.8|An image asks to be interpolated",
          "6.2.8|An image has alternates or OPI information"}},
        {"an embedded file with a relationship at 2b",
         {.more = {"<< /Type /Filespec /F (a.txt) /EF << /F 6 0 R >> /AFRelationship /Data >>",
                   stream("/Type /EmbeddedFile", "hi")},
          .xmp = pdfa2b()},
         {"6.8|Embedded files must be PDF/A files themselves (use PDF/A-3 for others)|no fix"}},
        {"an embedded file with a relationship at 3b",
         {.catalog = "/AF [5 0 R]",
          .more = {"<< /Type /Filespec /F (a.txt) /EF << /F 6 0 R >> /AFRelationship /Data >>",
                   stream("/Type /EmbeddedFile", "hi")},
          .xmp = packet("pdfaid:part=\"3\" pdfaid:conformance=\"B\"")},
         {},
         PdfaLevel::A3b},
        {"an embedded file without a relationship at 3b",
         {.catalog = "/AF [5 0 R]",
          .more = {"<< /Type /Filespec /F (a.txt) /EF << /F 6 0 R >> >>", stream("/Type /EmbeddedFile", "hi")},
          .xmp = packet("pdfaid:part=\"3\" pdfaid:conformance=\"B\"")},
         {"6.8|An embedded file has no AFRelationship"},
         PdfaLevel::A3b},
        {"an embedded file no /AF associates at 3b",
         {.more = {"<< /Type /Filespec /F (a.txt) /EF << /F 6 0 R >> /AFRelationship /Data >>",
                   stream("/Type /EmbeddedFile", "hi")},
          .xmp = packet("pdfaid:part=\"3\" pdfaid:conformance=\"B\"")},
         {"6.8|An embedded file isn't associated with the document or a part of it (/AF)|no fix"},
         PdfaLevel::A3b},
    };
}

TEST(Verify, FindingsOfGeneratedDocuments) {
    for (const Case& c : cases()) {
        // All rows share one expectation below, so without the trace a failure would not say which
        // document it came from. The trace ends with the loop body and does not leak into the next
        // row.
        SCOPED_TRACE(c.what);
        // If the text of a row does not open, open_bytes throws and the rows after it are not run,
        // whereas a mismatch in the expectation below lets the loop go on.
        const Doc doc = build(c.spec);
        EXPECT_EQ(lines(pf::verify(doc, c.level)), c.want);
    }
}

// Verdicts on what a page really draws: fonts and colour nothing renders don't count, a default
// colour space makes device colour independent, and device colour reached through named spaces,
// indexed images and the initial grey does count.
std::vector<Case> drawn_cases() {
    // The font has no descriptor and hence no font file, so it is a finding as soon as some text
    // shows it. Rows that merely list or select it want no finding, which is how they tell use
    // from presence.
    const std::string helv_bold = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
    // Rows that want this line alone also give the document an RGB output intent. Their text is
    // painted in the initial grey, and without the intent a device colour finding would join the
    // list.
    const std::string not_embedded = "6.2.11.4.1|The font Helvetica-Bold isn't embedded|no fix";
    // Holds the fixable form of the finding. The row with an indexed DeviceCMYK image appends |no
    // fix to it, because expectations are compared as whole lines and CMYK makes the missing
    // intent unfixable.
    const std::string no_intent = "6.2.4.3|Device colour is used, but there is no PDF/A output intent";
    // The image's own space is /Indexed; DeviceRGB appears just as the base of the palette, whose
    // highest index 0 means one entry of three bytes. The finding is reached only if the check
    // looks inside the colour space array.
    const std::string rgb_image = stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                         "/ColorSpace [/Indexed /DeviceRGB 0 <000000>]",
                                         "a");
    // Several rows come in pairs that differ in one detail. In the two Type 3 rows, /Differences
    // [97 /a /b] maps the code 97 (a) to /a and 98 (b) to /b. Showing (b) runs object 8, which
    // shows text in the font that is not embedded; showing (a) runs object 7, which sets a width
    // and draws nothing. Likewise, a form without /Resources finds its font in the page's, while a
    // form with an empty /Resources of its own does not get the page's DefaultRGB.
    return {
        {"a form's /DR fonts that nothing draws",
         {.catalog = "/AcroForm << /Fields [] /DR << /Font << /HeBo 5 0 R /ZaDb 6 0 R >> >> >>",
          .more = {helv_bold, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
          .xmp = pdfa2b()},
         {}},
        {"a page font that no text shows",
         {.page = "/Resources << /Font << /F1 5 0 R >> >>", .content = "BT /F1 9 Tf ET", .more = {helv_bold},
          .xmp = pdfa2b()},
         {}},
        {"a font only for invisible text",
         {.page = "/Resources << /Font << /F1 5 0 R >> >>", .content = "BT 3 Tr /F1 9 Tf (a) Tj ET",
          .more = {helv_bold}, .xmp = pdfa2b()},
         {}},
        {"a font shown in an annotation's appearance",
         {.catalog = kIntent,
          .page = "/Annots [7 0 R]",
          .more = {profile_n(3), helv_bold,
                   "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [0 0 9 9] /AP << /N 8 0 R >> >>",
                   stream("/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F 6 0 R >> >>",
                          "BT /F 9 Tf [(a) 2 (b)] TJ ET")},
          .xmp = pdfa2b()},
         {not_embedded}},
        {"a font shown in a drawn form XObject, with the page's resources",
         {.catalog = kIntent,
          .page = "/Resources << /Font << /F 6 0 R >> /XObject << /X 7 0 R >> >>",
          .content = "q /X Do Q",
          .more = {profile_n(3), helv_bold, stream("/Subtype /Form /BBox [0 0 9 9]", "BT /F 9 Tf (a) ' ET")},
          .xmp = pdfa2b()},
         {not_embedded}},
        {"a font inside a Type 3 glyph that is drawn",
         {.catalog = kIntent,
          .page = "/Resources << /Font << /T 6 0 R >> >>",
          .content = "BT /T 1 Tf (b) Tj ET",
          .more = {profile_n(3),
                   "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a /b] >> "
                   "/CharProcs << /a 7 0 R /b 8 0 R >> /Resources << /Font << /H 9 0 R >> >> >>",
                   stream("", "0 0 d0"), stream("", "BT /H 1 Tf (x) Tj ET"), helv_bold},
          .xmp = pdfa2b()},
         {not_embedded}},
        {"a font inside a Type 3 glyph that is not drawn",
         {.catalog = kIntent,
          .page = "/Resources << /Font << /T 6 0 R >> >>",
          .content = "BT /T 1 Tf (a) Tj ET",
          .more = {profile_n(3),
                   "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a /b] >> "
                   "/CharProcs << /a 7 0 R /b 8 0 R >> /Resources << /Font << /H 9 0 R >> >> >>",
                   stream("", "0 0 d0"), stream("", "BT /H 1 Tf (x) Tj ET"), helv_bold},
          .xmp = pdfa2b()},
         {}},
        {"a /FontFile3 whose object is missing",
         {.catalog = kIntent,
          .page = "/Resources << /Font << /F 6 0 R >> >>",
          .content = "BT /F 9 Tf (a) Tj ET",
          .more = {profile_n(3),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /FontDescriptor 7 0 R >>",
                   "<< /Type /FontDescriptor /FontFile3 99 0 R >>"},
          .xmp = pdfa2b()},
         {not_embedded}},
        {"DeviceRGB under a DefaultRGB",
         {.page = "/Resources << /ColorSpace << /DefaultRGB 5 0 R >> >>", .content = "1 0 0 rg 0 0 9 9 re f",
          .more = {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"}, .xmp = pdfa2b()},
         {}},
        {"DeviceCMYK and DeviceGray under defaults",
         {.page = "/Resources << /ColorSpace << /DefaultCMYK [/ICCBased 5 0 R] /DefaultGray [/ICCBased 6 0 R] >> >>",
          .content = "0 0 0 1 k 0 0 9 9 re f 0.5 G 0 0 9 9 re S",
          .more = {profile_n(4), profile_n(1)}, .xmp = pdfa2b()},
         {}},
        {"a form XObject that nothing draws",
         {.page = "/Resources << /XObject << /X 5 0 R >> >>",
          .more = {stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 0 1 k")}, .xmp = pdfa2b()},
         {}},
        {"a form's DeviceRGB where the page has a DefaultRGB and the form its own resources",
         {.page = "/Resources << /ColorSpace << /DefaultRGB 6 0 R >> /XObject << /X 5 0 R >> >>",
          .content = "/X Do",
          .more = {stream("/Subtype /Form /BBox [0 0 1 1] /Resources << >>", "1 0 0 rg"),
                   "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"},
          .xmp = pdfa2b()},
         {no_intent}},
        {"an indexed image over DeviceRGB",
         {.page = "/Resources << /XObject << /Im 5 0 R >> >>", .content = "/Im Do", .more = {rgb_image},
          .xmp = pdfa2b()},
         {no_intent}},
        {"an inline image whose /CS names an indexed DeviceCMYK",
         {.page = "/Resources << /ColorSpace << /CS0 [/Indexed /DeviceCMYK 0 <00000000>] >> >>",
          .content = "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID a EI", .xmp = pdfa2b()},
         {no_intent + "|no fix",
          "6.2.4.3|DeviceCMYK is used: it needs a CMYK output intent (not added automatically)|no fix"}},
        {"a colour space resource naming DeviceRGB",
         {.page = "/Resources << /ColorSpace << /CS0 /DeviceRGB >> >>", .content = "/CS0 cs 1 0 0 sc",
          .xmp = pdfa2b()},
         {no_intent}},
        {"a calibrated colour space resource",
         {.page = "/Resources << /ColorSpace << /CS0 [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >> >>",
          .content = "/CS0 cs 1 sc 0 0 9 9 re f", .xmp = pdfa2b()},
         {}},
        {"a path filled in the initial grey", {.content = "0 0 9 9 re f", .xmp = pdfa2b()}, {no_intent}},
        {"a path ended without painting", {.content = "0 0 9 9 re W n", .xmp = pdfa2b()}, {}},
        {"an inline image asking to be interpolated",
         {.catalog = kIntent, .content = "BI /W 1 /H 1 /BPC 8 /CS /G /I true ID a EI", .more = {profile_n(3)},
          .xmp = pdfa2b()},
         {"6.2.8|An image asks to be interpolated"}},
    };
}

// Works like the table test above, but on rows where the suspect font or colour is present in the
// file either way and the verdict turns on whether a page reaches it. A check that went through
// all objects without following the page content would fail the rows that want an empty list.
TEST(Verify, OnlyWhatThePagesDrawCounts) {
    for (const Case& c : drawn_cases()) {
        SCOPED_TRACE(c.what);
        const Doc doc = build(c.spec);
        EXPECT_EQ(lines(pf::verify(doc, c.level)), c.want);
    }
}

// The catalog is filled with things that are findings or answers when it is read: /AA,
// NeedAppearances, an output intent and a packet. Each of them must disappear once /Root is a
// dictionary in place of a reference, so a lookup that still accepted the direct dictionary would
// show up in one of the expectations.
TEST(Verify, ADirectRootGivesAnEmptyCatalog) {
    // A file whose /Root is no reference does not open; the trailer of an open one is changed.
    Doc doc = build({.catalog = "/AA << >> /AcroForm << /NeedAppearances true >> " + kIntent,
                     .content = "0 0 1 rg",
                     .more = {profile_n(3)},
                     .xmp = pdfa2b()});
    // Object 1 is the catalog in what build writes. Taking it into a Dict of its own lets it be
    // moved into the trailer afterwards while the document keeps its object 1.
    quorvant_cos::Dict direct = *doc.get(1)->as_dict();
    // The new /Root has the same entries as the old one, so the results below come from its being
    // direct and not from missing content.
    doc.trailer_mut().set("Root", quorvant_cos::Object(std::move(direct)));
    EXPECT_TRUE(pf::catalog(doc).empty());
    // The intent entry and its profile, object 5 with /N 3, are still in the file; they are just
    // not reachable through a catalog.
    EXPECT_FALSE(pf::pdfa_intent_profile(doc));
    // The packet is object 6, after the one entry of `more`, and is found through the catalog's
    // /Metadata. With the catalog empty, the result must equal a default Declared although the
    // packet itself says 2 and B.
    EXPECT_EQ(pf::declared(doc), pf::Declared{});
    // Without a catalog there are no pages either: the page content is not read.
    EXPECT_EQ(lines(pf::verify(doc, PdfaLevel::A2b)),
              std::vector<std::string>{"6.6.2.1|The document has no XMP metadata"});
}

// One annotation is listed by two pages, and the finding must come once, with the lower page
// index. Overwriting the page at each later listing would give p4 in place of p1.
TEST(Verify, AnAnnotationCarriesTheFirstPageThatListsIt) {
    // Written out by hand because build makes documents of a single page. The object numbers must
    // run on without a clash: 1 the catalog, 2 the page tree, 3 to 7 the pages, 8 the annotation.
    std::string text = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>\nendobj\n";
    for (int p = 3; p <= 7; ++p) {
        // Object numbers 3 to 7 are the page indexes 0 to 4, so the pages that list the annotation
        // are 1 and 4. Page 0 lists nothing, which keeps a default of zero from passing for the
        // right answer.
        const bool lists = p == 4 || p == 7;
        text += std::to_string(p) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9]" +
                (lists ? " /Annots [8 0 R]" : "") + " >>\nendobj\n";
    }
    // /F 2 is hidden without the print bit, which gives the one annotation finding wanted. The
    // rectangle without area keeps the appearance finding out, and the two strings in /ID keep the
    // file identifier finding out.
    text += "8 0 obj\n<< /Type /Annot /Subtype /Text /Rect [1 1 1 1] /F 2 >>\nendobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R /ID [<0011> <0011>] >>\nstartxref\n{{startxref}}\n%%EOF\n";
    const Doc doc = open_bytes(quorvant_testkit::build_pdf(text));
    // The catalog has no /Metadata, so that finding is expected as well and comes first.
    EXPECT_EQ(lines(pf::verify(doc, PdfaLevel::A2b)),
              (std::vector<std::string>{"6.6.2.1|The document has no XMP metadata",
                                        "6.3.2|A Text annotation isn't set to print, or is hidden|p1"}));
}

// The actions stand directly in the array, so remembering which numbered objects were visited is
// not enough to bound the walk: the entries themselves have to be counted. Followed without a
// bound, the second level alone would be 5000 times 5000, or 25 million, actions.
TEST(Verify, ChainedNextDictionariesInBulkStayBounded) {
    // A million chained /Next dictionaries behind one action, and arrays that each list many
    // actions and refer to one another: the walk stops at its counter.
    std::string arr = "[";
    // The array becomes object 5, so the /Next of every entry leads back to the array that holds
    // it. 5000 entries are well above the 1024 dictionaries that the test on direct chains shows
    // to be accepted; a short array with the same kind of cycle, as in the first table, wants no
    // finding.
    for (int i = 0; i < 5000; ++i) arr += "<< /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >> ";
    arr += "]";
    const Doc doc = build({.catalog = "/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>",
                           .more = {arr},
                           .xmp = pdfa2b()});
    // The words for a stopped walk take the place of the action's type in the usual message, so
    // one finding stands for the whole array. Every action in it is a permitted GoTo, so the
    // finding can come only from the bound.
    EXPECT_EQ(lines(pf::verify(doc, PdfaLevel::A2b)),
              std::vector<std::string>{"6.5.1|A too deeply chained action isn't allowed"});
}

// Chains built in memory: the parser refuses nesting this deep in a file.
TEST(Verify, ChainsOfDirectDictionariesStopAtTheCounter) {
    // The chains are passed to chain_forbidden directly and are not part of this document. They
    // hold no references, so its content has no bearing on the results.
    const Doc doc = build({.xmp = pdfa2b()});
    // Builds from the inside out: the first dictionary is the end of the chain, and each pass
    // wraps what exists in another GoTo. `n` counts all dictionaries, the last included, so
    // chain(3, "Hide") is GoTo, GoTo, Hide and chain(1, "Hide") is the Hide alone.
    auto chain = [](int n, std::string_view last) {
        quorvant_cos::Dict d;
        d.set("S", quorvant_cos::Object::name(last));
        for (int i = 1; i < n; ++i) {
            quorvant_cos::Dict outer;
            outer.set("S", quorvant_cos::Object::name("GoTo"));
            // Moving the inner chain avoids copying everything built so far at each level. It
            // leaves `d` without a value to rely on until the next line assigns it again, so the
            // two must stay together and in this order.
            outer.set("Next", quorvant_cos::Object(std::move(d)));
            d = std::move(outer);
        }
        return d;
    };
    // The longest chain still accepted. This and the next line fix the limit from both sides, so
    // changing it in the walk means changing these numbers.
    EXPECT_EQ(pf::chain_forbidden(doc, chain(1024, "GoTo")), std::nullopt);
    // One dictionary more, and the result is a description instead of an action type, even though
    // nothing in the chain is forbidden.
    EXPECT_EQ(pf::chain_forbidden(doc, chain(1025, "GoTo")), "too deeply chained");
    // The 1024th dictionary is still examined: a forbidden type in the last permitted place must
    // be named.
    EXPECT_EQ(pf::chain_forbidden(doc, chain(1024, "Hide")), "Hide");
    // Here the Hide is the 1025th dictionary, so the walk gives up before it gets to it and
    // reports the depth, not the type.
    EXPECT_EQ(pf::chain_forbidden(doc, chain(1025, "Hide")), "too deeply chained");
    // A /Next that is an action's name, not a dictionary, ends the chain.
    quorvant_cos::Dict odd;
    odd.set("S", quorvant_cos::Object::name("GoTo"));
    // JavaScript is a forbidden type when it stands under /S. Placed here as a bare name, it must
    // not be mistaken for one.
    odd.set("Next", quorvant_cos::Object::name("JavaScript"));
    EXPECT_EQ(pf::chain_forbidden(doc, odd), std::nullopt);
}

// Use of a colour space and the presence of a default for it are separate flags, so the document
// has one without the other in both directions: a DefaultRGB with no RGB used, and CMYK used with
// no DefaultCMYK.
TEST(Verify, DeviceColourFlags) {
    // The content sets a fill colour with an operator and a stroke space by name, covering both
    // ways of selecting a device space, and then paints nothing. Setting the colour is enough for
    // the flags.
    const Doc doc = build({.page = "/Resources << /ColorSpace << /DefaultRGB /DeviceGray >> >>",
                           .content = "0 g /DeviceCMYK CS",
                           .xmp = pdfa2b()});
    const auto c = pf::uses_device_colour(doc, pf::objects(doc));
    EXPECT_TRUE(c.gray);
    EXPECT_TRUE(c.cmyk);
    // A DefaultRGB entry says what would replace DeviceRGB; its presence alone must not count as a
    // use of it.
    EXPECT_FALSE(c.rgb);
    EXPECT_TRUE(c.default_rgb);
    // The CMYK use above does not imply a default; a flag wrongly set here would excuse device
    // colour that nothing remaps.
    EXPECT_FALSE(c.default_cmyk);
}

TEST(Verify, IssueMessageFillsTheFirstPlaceOnly) {
    // The values are given by position: the clause, the text with its place, what goes into the
    // place, the page and whether it is fixable. A text with two places shows that the second
    // stays as it is.
    const pf::Issue i{"1", "{} and {}", std::string("x"), std::nullopt, true};
    EXPECT_EQ(i.message(), "x and {}");
    // With no value to put in, the braces remain. That differs from an empty value, which removes
    // them: the row for an annotation without a subtype wants two spaces in a row where the name
    // would be.
    const pf::Issue none{"1", "{} stays", std::nullopt, std::nullopt, true};
    EXPECT_EQ(none.message(), "{} stays");
}

}  // namespace
}  // namespace verify_test
