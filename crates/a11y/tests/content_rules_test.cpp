// The content walk and the page rules on pages built from text: untagged content, forms,
// annotations, tab order, character encoding and field descriptions.

#include "quorvant_a11y/content.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_model/page_tree.hpp"

#include "checker_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace a11y_test {
namespace {

namespace content = quorvant_a11y::content;
using a11y::Rule;
using a11y::Status;

// An empty structure tree is enough for a document to count as tagged. Without it the untagged
// content rule gives one finding for the whole document, and the counts per page that these tests
// compare would not appear.
constexpr std::string_view kTagged = "/StructTreeRoot << /Type /StructTreeRoot >>";

// Resources: /MC0 without an MCID, /MC1 with one, forms /Fm (self-drawing /Self), an image.
constexpr std::string_view kResources =
    "<< /Properties << /MC0 << /Lang (en) >> /MC1 5 0 R >> "
    "/XObject << /Fm 6 0 R /Self 7 0 R /Im 8 0 R /Direct << /Subtype /Form >> >> >>";

// The objects that kResources refers to by number. Form 6 shows one text outside any mark and
// paints one path as an artifact, so drawing it adds one untagged item. Form 7 paints a path and
// then draws itself. Object 8 is a one-pixel image.
constexpr std::string_view kObjects =
    "5 0 obj << /MCID 2 >> endobj\n"
    "6 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length {{len}} >> stream\n"
    "BT (in form) Tj ET /Artifact BMC 0 0 1 1 re f EMC\nendstream endobj\n"
    "7 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Self 7 0 "
    "R >> >> /Length {{len}} >> stream\n"
    "0 0 1 1 re f /Self Do\nendstream endobj\n"
    "8 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8 /Length 1 >> stream\nX\nendstream endobj\n";

std::vector<std::string> untagged(std::string_view content) {
    return texts_of(page_pdf(content, kResources, kObjects, kTagged), Rule::TaggedContent);
}

using Texts = std::vector<std::string>;

TEST(ContentWalk, CountsUntaggedItems) {
    struct Case {
        const char* content;
        std::uint64_t want; // 0: no finding
    };
    // Text shown, painted paths, shadings and images count one item each unless they lie in an
    // artifact or in marked content with an MCID, given inline or through /Properties. In the case
    // that expects 2, the path ends with n and paints nothing, so sh and the inline image make up
    // the count. Marks nest: inside /Span, text (a) counts and text (b), within /P with MCID 3,
    // does not. A surplus EMC must do no harm. /Self counts its path once and isn't entered again,
    // while /Direct, which is no stream, and an unknown name add nothing.
    const std::vector<Case> cases{
        {"/Artifact BMC BT (a) Tj ET EMC", 0},
        {"/P << /MCID 0 >> BDC BT (a) Tj ET EMC BT (b) Tj ET", 1},
        {"/Span BMC BT (a) Tj ET /P << /MCID 3 >> BDC BT (b) Tj ET EMC EMC", 1},
        {"/P /MC0 BDC BT (a) Tj ET EMC", 1},
        {"/P /MC1 BDC BT (a) Tj ET EMC", 0},
        {"/P /Missing BDC BT (a) Tj ET EMC", 1},
        {"EMC EMC 0 0 1 1 re S", 1},
        {"BDC 0 0 1 1 re f", 1},
        {"/Artifact << >> BDC 0 0 1 1 re f* EMC", 0},
        {"/Artifact BMC /P BMC 0 0 1 1 re B EMC EMC", 0},
        {"0 0 1 1 re n W 1 0 0 RG /Sh sh BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI", 2},
        {"BT (a) ' (b) \" [(c)] TJ ET", 3},
        {"/Artifact BMC /Fm Do EMC", 0},
        {"/Fm Do", 1},
        {"/Fm Do /Fm Do", 2},
        {"/Self Do", 1},
        {"/Direct Do /Unknown Do", 0},
        {"/Im Do /Artifact BMC /Im Do EMC", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Builds the expected text, as the message has a singular form for a count of 1 and no
        // finding at all stands for 0.
        const Texts want =
            c.want == 0   ? Texts{}
            : c.want == 1 ? Texts{"Page 1: 1 untagged content item"}
                          : Texts{"Page 1: " + std::to_string(c.want) + " untagged content items"};
        EXPECT_EQ(untagged(c.content), want);
    }
}

// Here no structure tree is passed. Content made up of artifacts alone still gives no finding,
// since nothing in it would need a tag; one text outside a mark is enough for the document-level
// message.
TEST(ContentWalk, UntaggedDocument) {
    EXPECT_EQ(texts_of(page_pdf("/Artifact BMC BT (a) Tj ET EMC"), Rule::TaggedContent), Texts{});
    EXPECT_EQ(texts_of(page_pdf("BT (a) Tj ET"), Rule::TaggedContent),
              Texts{"The document isn't tagged, so none of its content is"});
}

TEST(ContentWalk, FormsNestedTooDeepAreSkipped) {
    // Form n draws form n + 1; each paints one path. 13 forms: the innermost is not walked.
    std::string objects;
    // Objects 10 to 22. Form 10 draws 11, form 11 draws 12 and so on; form 22 names object 23,
    // which isn't defined. With forms 10 to 21 walked, twelve paths are counted.
    for (int i = 0; i < 13; ++i) {
        const std::string next = std::to_string(11 + i);
        objects += std::to_string(10 + i) +
                   " 0 obj << /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " + next +
                   " 0 R >> >> /Length {{len}} >> stream\n0 0 1 1 re f /N Do\nendstream endobj\n";
    }
    const Doc doc =
        open_bytes(page_pdf("/N Do", "<< /XObject << /N 10 0 R >> >>", objects, kTagged));
    const auto r = a11y::check(doc, only({Rule::TaggedContent, Rule::ImageOnly}));
    EXPECT_EQ(texts(result_of(r, Rule::TaggedContent)), Texts{"Page 1: 12 untagged content items"});
    // The page is not marked as not fully read: without text, rule 1 would need a manual check.
    EXPECT_EQ(result_of(r, Rule::ImageOnly).status, Status::Passed);
}

TEST(ContentWalk, FormAllowanceUsedUpMarksThePage) {
    // Each of 8 levels draws the next ten times: far more than 50,000 form entries.
    std::string objects;
    // Objects 10 to 17 each draw the next one ten times. The page enters form 10 once, form 11 ten
    // times, form 12 a hundred times, and form 15 would already be entered 100,000 times. The
    // nesting is nine forms deep, less than the twelve of the test above, so the depth limit plays
    // no part here.
    for (int i = 0; i < 8; ++i) {
        std::string draws;
        for (int k = 0; k < 10; ++k)
            draws += "/N Do ";
        objects += std::to_string(10 + i) +
                   " 0 obj << /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " +
                   std::to_string(11 + i) + " 0 R >> >> /Length {{len}} >> stream\n" + draws +
                   "\nendstream endobj\n";
    }
    // The innermost form paints just an artifact, so no untagged item can be found anywhere. The
    // Manual status below therefore comes from the walk being cut short: what wasn't read can't be
    // called passed.
    objects += "18 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length {{len}} >> stream\n"
               "/Artifact BMC 0 0 1 1 re f EMC\nendstream endobj\n";
    const Doc doc =
        open_bytes(page_pdf("/N Do", "<< /XObject << /N 10 0 R >> >>", objects, kTagged));
    const auto r = a11y::check(doc, only({Rule::TaggedContent}));
    EXPECT_EQ(result_of(r, Rule::TaggedContent).status, Status::Manual);
}

// Runs the walk directly, without the checker, to see what it records. /F1 and the form's /F9 are
// references and are kept as objects 5 and 7; /F2 is written out in place and /F3 is missing, so
// neither has an object number to keep.
TEST(ContentWalk, ScanRecordsFontsByReferenceOnly) {
    const Doc doc = open_bytes(
        page_pdf("BT /F1 9 Tf /F2 9 Tf /F3 9 Tf (a) Tj ET /Fm Do",
                 "<< /Font << /F1 5 0 R /F2 << /Subtype /Type1 >> >> /XObject << /Fm 6 0 R >> >>",
                 "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                 "6 0 obj << /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F9 7 0 R >> >> "
                 "/Length {{len}} >> stream\n"
                 "BT /F9 1 Tf ET\nendstream endobj\n7 0 obj << /Type /Font >> endobj\n"));
    content::Scan scan;
    quorvant_cos::budget::DecodeBudget budget;
    content::Walk w(doc, scan, budget, 0);
    // The same operators as in the page's stream, handed to the walk as bytes; from the document
    // come the resources and the form.
    const std::string c = "BT /F1 9 Tf /F2 9 Tf /F3 9 Tf (a) Tj ET /Fm Do";
    const std::vector<std::uint8_t> bytes(c.begin(), c.end());
    const auto pages = quorvant_model::pages(doc);
    w.content(bytes, content::Walk::sub(doc, pages[0].dict, "Resources"), false, 0);
    EXPECT_EQ(scan.fonts[0], (std::set<ObjRef>{{5, 0}, {7, 0}}));
    EXPECT_TRUE(scan.has_text);
    EXPECT_FALSE(scan.has_images);
}

// A page with the given annotations (objects 10 on) and page entries.
std::string annotated(std::string_view annots, std::string_view objects, bool tagged = true,
                      std::string_view page = "") {
    // The page content is empty, so the findings can come from the annotations alone. The annots
    // text goes into the page as it stands and may mix references with dictionaries written out in
    // place.
    return page_pdf("", "<< >>", objects, tagged ? kTagged : "",
                    "/Annots " + std::string(annots) + " " + std::string(page));
}

TEST(PageRules, UntaggedAnnotations) {
    // One object for each outcome. Link 10 has no /StructParent and is reported; link 11 has one
    // and is taken as tagged, though there is no parent tree to look in. Object 12 has no /Subtype
    // and is reported as "Unknown". The popup and the printer mark are reported by none of the
    // three rules, the widget goes to the form field rule and the screen to the multimedia rule.
    // The text annotation written into the list itself gives no finding.
    const std::string objs =
        "10 0 obj << /Subtype /Link /Rect [100 700 20 650] >> endobj\n"
        "11 0 obj << /Subtype /Link /Rect [0 0 1 1] /StructParent 0 >> endobj\n"
        "12 0 obj << /Rect [0 0 0 10] >> endobj\n"
        "13 0 obj << /Subtype /Popup >> endobj\n"
        "14 0 obj << /Subtype /Widget /Rect [1 1 2 2] >> endobj\n"
        "15 0 obj << /Subtype /Screen >> endobj\n"
        "16 0 obj << /Subtype /PrinterMark >> endobj\n";
    const std::string list =
        "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R << /Subtype /Text >>]";
    const Doc doc = open_bytes(annotated(list, objs));
    const auto r = a11y::check(
        doc, only({Rule::TaggedAnnotations, Rule::TaggedFormFields, Rule::TaggedMultimedia}));
    const auto& nine = result_of(r, Rule::TaggedAnnotations);
    EXPECT_EQ(texts(nine), (Texts{"Link annotation on page 1 isn't tagged",
                                  "Unknown annotation on page 1 isn't tagged"}));
    ASSERT_EQ(nine.findings.size(), 2u);
    // The corners are put in order: [100 700 20 650] becomes 20 650 100 700. The second finding
    // has no rectangle because [0 0 0 10] has no width.
    EXPECT_EQ(nine.findings[0].rect, (a11y::Rect{20, 650, 100, 700}));
    EXPECT_FALSE(nine.findings[1].rect);
    EXPECT_EQ(nine.findings[0].args, (a11y::Args{{"{p}", "1"}, {"{}", "Link"}}));
    EXPECT_EQ(texts(result_of(r, Rule::TaggedFormFields)),
              Texts{"Form field on page 1 isn't tagged"});
    EXPECT_EQ(texts(result_of(r, Rule::TaggedMultimedia)),
              Texts{"Screen annotation on page 1 isn't tagged"});

    // Without a structure tree, /StructParent does not help.
    EXPECT_EQ(texts_of(annotated(list, objs, false), Rule::TaggedAnnotations).size(), 3u);
}

// One annotation on page 1 whose /StructParent 5 leads, through a parent tree of two kids, to
// element 40; `annotation` and `element` are the two dictionaries' inner entries.
std::string annotation_in_tree(std::string_view annotation, std::string_view element) {
    // Key 5 lies outside the limits [0 1] of kid 32 and inside [2 9] of kid 33, whose /Nums leads
    // to element 40. Key 1 leads through kid 32 to the /Document element 41, and key 7 lies within
    // the limits of kid 33 but isn't listed there. The role map lets the cases use names of their
    // own for Link, P and Form.
    const std::string objects =
        "10 0 obj << " + std::string(annotation) + " /Rect [0 0 9 9] >> endobj\n"
        "30 0 obj << /Type /StructTreeRoot /K 41 0 R /ParentTree 31 0 R /RoleMap << /MyLink /Link "
        "/Para /P /Field /Form >> >> endobj\n"
        "31 0 obj << /Kids [32 0 R 33 0 R] >> endobj\n"
        "32 0 obj << /Limits [0 1] /Nums [1 41 0 R] >> endobj\n"
        "33 0 obj << /Limits [2 9] /Nums [5 40 0 R] >> endobj\n"
        "40 0 obj << /Type /StructElem /P 41 0 R " + std::string(element) + " >> endobj\n"
        "41 0 obj << /Type /StructElem /S /Document /K [40 0 R] >> endobj\n";
    return page_pdf("", "<< >>", objects, "/StructTreeRoot 30 0 R", "/Annots [10 0 R]");
}

TEST(PageRules, AnnotationsAreTaggedByElementsOfTheirKind) {
    // A link needs a Link element, a widget a Form element, and the text and screen annotations an
    // Annot element. The role map is applied before the comparison, and the message gives the
    // mapped type: /Para is reported as P.
    const struct {
        const char* annotation;
        const char* element;
        const char* want; // "": no finding
    } cases[] = {
        {"/Subtype /Link /StructParent 5", "/S /Link", ""},
        {"/Subtype /Link /StructParent 5", "/S /MyLink", ""},
        {"/Subtype /Link /StructParent 5", "/S /H1",
         "Link annotation on page 1 is tagged as H1, not as Link"},
        {"/Subtype /Link /StructParent 5", "/S /Para",
         "Link annotation on page 1 is tagged as P, not as Link"},
        {"/Subtype /Link /StructParent 5", "/S /Annot",
         "Link annotation on page 1 is tagged as Annot, not as Link"},
        {"/Subtype /Text /StructParent 5", "/S /Annot", ""},
        {"/Subtype /Text /StructParent 5", "/S /Document",
         "Text annotation on page 1 is tagged as Document, not as Annot"},
        {"/Subtype /Widget /StructParent 5", "/S /Form", ""},
        {"/Subtype /Widget /StructParent 5", "/S /Field", ""},
        {"/Subtype /Widget /StructParent 5", "/S /P",
         "Form field on page 1 is tagged as P, not as Form"},
        {"/Subtype /Screen /StructParent 5", "/S /Annot", ""},
        {"/Subtype /Screen /StructParent 5", "/S /Figure",
         "Screen annotation on page 1 is tagged as Figure, not as Annot"},
        // A key the parent tree doesn't hold, or one in a kid whose limits leave it out, is
        // taken as tagged, as is an entry that isn't an element.
        {"/Subtype /Link /StructParent 7", "/S /H1", ""},
        {"/Subtype /Link /StructParent 1", "/S /H1", "Link annotation on page 1 is tagged as "
                                                     "Document, not as Link"},
        {"/Subtype /Link /StructParent 5", "", ""},
        {"/Subtype /Link /StructParent (5)", "/S /H1", ""},
        {"/Subtype /Link", "/S /Link", "Link annotation on page 1 isn't tagged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.annotation) + " / " + c.element);
        const Doc doc = open_bytes(annotation_in_tree(c.annotation, c.element));
        const auto r = a11y::check(
            doc, only({Rule::TaggedAnnotations, Rule::TaggedFormFields, Rule::TaggedMultimedia}));
        // Collects the findings of all three rules, so a case also fails when an annotation is
        // reported by a second rule.
        Texts got;
        for (const Rule rule : {Rule::TaggedAnnotations, Rule::TaggedFormFields, Rule::TaggedMultimedia})
            for (const auto& t : texts(result_of(r, rule)))
                got.push_back(t);
        EXPECT_EQ(got, *c.want ? Texts{c.want} : Texts{});
        if (*c.want) {
            ASSERT_EQ(got.size(), 1u);
        }
    }
}

// Node 31 lists itself and node 32, which leads back to 31. The search for key 5 has to end in
// spite of the loop; it finds nothing, and a key that isn't found is taken as tagged, so there is
// no finding.
TEST(PageRules, AnnotationElementInACyclicParentTree) {
    const std::string objects =
        "10 0 obj << /Subtype /Link /StructParent 5 >> endobj\n"
        "30 0 obj << /Type /StructTreeRoot /ParentTree 31 0 R >> endobj\n"
        "31 0 obj << /Kids [31 0 R 32 0 R] >> endobj\n"
        "32 0 obj << /Kids [31 0 R] >> endobj\n";
    const Doc doc = open_bytes(
        page_pdf("", "<< >>", objects, "/StructTreeRoot 30 0 R", "/Annots [10 0 R]"));
    EXPECT_EQ(texts(result_of(a11y::check(doc, only({Rule::TaggedAnnotations})),
                              Rule::TaggedAnnotations)),
              Texts{});
}

TEST(PageRules, TabOrder) {
    // A page whose one annotation is a popup needs no /Tabs. With a link, /Tabs must be the name
    // /S written in the page itself: /R fails, a missing entry fails, and so does a reference to
    // object 11, although that object holds /S.
    const std::string link = "10 0 obj << /Subtype /Link >> endobj\n11 0 obj /S endobj\n"
                             "12 0 obj << /Subtype /Popup >> endobj\n";
    const Texts fails{"Page 1 doesn't tab in structure order"};
    EXPECT_EQ(texts_of(annotated("[12 0 R]", link), Rule::TabOrder), Texts{});
    EXPECT_EQ(texts_of(annotated("[10 0 R]", link, true, "/Tabs /S"), Rule::TabOrder), Texts{});
    EXPECT_EQ(texts_of(annotated("[10 0 R]", link, true, "/Tabs /R"), Rule::TabOrder), fails);
    EXPECT_EQ(texts_of(annotated("[10 0 R]", link, true, "/Tabs 11 0 R"), Rule::TabOrder), fails);
    EXPECT_EQ(texts_of(annotated("[10 0 R]", link), Rule::TabOrder), fails);
    // A page listed twice is reported twice.
    const Doc doc = open_bytes(annotated("[10 0 R]", link));
    auto o = only({Rule::TabOrder});
    // The document has a single page, so index 3 is out of range and adds nothing, while the
    // repeated index 0 gives its finding twice.
    o.pages = std::vector<std::size_t>{0, 0, 3};
    EXPECT_EQ(texts(result_of(a11y::check(doc, o), Rule::TabOrder)).size(), 2u);
}

TEST(PageRules, CharacterEncoding) {
    struct Case {
        const char* name;
        std::string font;
        std::string extra;
        bool fails;
    };
    const std::string identity_desc =
        "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [20 0 R]";
    // A Type0 font passes with a ToUnicode entry, a predefined CMap name in its exact case, or a
    // known character collection such as Adobe-Japan1, whose registry and ordering must be
    // strings. In the cyclic case the descendants refer to each other, and the lookup must still
    // end. Other fonts are at risk when symbolic, which /Flags 4 makes them and 32 or the
    // non-integer 4.5 does not; an /Encoding or the plain name Symbol settles it, but a subset
    // prefix before Symbol does not. A Type3 font needs an /Encoding.
    const std::vector<Case> cases{
        {"Type0 Identity, Adobe-Identity", identity_desc,
         "20 0 obj << /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> endobj\n",
         true},
        {"Type0 Identity, Adobe-Japan1", identity_desc,
         "20 0 obj << /CIDSystemInfo 21 0 R >> endobj\n21 0 obj << /Registry (Adobe) /Ordering "
         "(Japan1) >> endobj\n",
         false},
        {"Type0 names instead of strings", identity_desc,
         "20 0 obj << /CIDSystemInfo << /Registry /Adobe /Ordering /Japan1 >> >> endobj\n", true},
        {"Type0 cyclic descendants", "/Subtype /Type0 /DescendantFonts 20 0 R",
         "20 0 obj 21 0 R endobj\n21 0 obj 20 0 R endobj\n", true},
        {"Type0 predefined CMap", "/Subtype /Type0 /Encoding /UniJIS-UCS2-H", "", false},
        {"Type0 lower-case CMap", "/Subtype /Type0 /Encoding /unijis-ucs2-h", "", true},
        {"Type0 ToUnicode", "/Subtype /Type0 /ToUnicode 20 0 R", "20 0 obj 1 endobj\n", false},
        {"TrueType not symbolic",
         "/Subtype /TrueType /BaseFont /Wingdings /FontDescriptor << /Flags 32 >>", "", false},
        {"TrueType symbolic", "/Subtype /TrueType /BaseFont /Wingdings /FontDescriptor 20 0 R",
         "20 0 obj << /Flags 4 >> endobj\n", true},
        {"Symbol", "/Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /Flags 4 >>", "", false},
        {"subset Symbol", "/Subtype /Type1 /BaseFont /ABCDEF+Symbol /FontDescriptor << /Flags 4 >>",
         "", true},
        {"symbolic with encoding",
         "/Subtype /Type1 /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 4 >>", "", false},
        {"Flags 4.5", "/Subtype /Type1 /FontDescriptor << /Flags 4.5 >>", "", false},
        {"Type3 without encoding", "/Subtype /Type3", "", true},
        {"Type3 with encoding", "/Subtype /Type3 /Encoding << >>", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = texts_of(
            page_pdf("BT /F 9 Tf ET", "<< /Font << /F 10 0 R >> >>",
                     "10 0 obj << /Type /Font " + c.font + " >> endobj\n" + c.extra, kTagged),
            Rule::CharacterEncoding);
        // Just the number of findings is compared, as the fonts have different names or none; the
        // check after the loop covers the wording.
        EXPECT_EQ(got.size(), c.fails ? 1u : 0u);
    }
    EXPECT_EQ(texts_of(page_pdf("BT /F 9 Tf ET", "<< /Font << /F 10 0 R >> >>",
                                "10 0 obj << /Subtype /TrueType /BaseFont /Wingdings "
                                "/FontDescriptor << /Flags 4 >> >> endobj\n"),
                       Rule::CharacterEncoding),
              Texts{"Font Wingdings on page 1 doesn't map its characters to Unicode"});
}

TEST(PageRules, CharacterEncodingReadsTheCodesShown) {
    // Writes a ToUnicode stream with its true length. The line breaks around the body belong to
    // the CMap text and are counted in cmap.size().
    const auto stream = [](int num, const std::string& body) {
        const std::string cmap = "begincmap\n" + body + "\nendcmap";
        return std::to_string(num) + " 0 obj << /Length " + std::to_string(cmap.size()) +
               " >> stream\n" + cmap + "\nendstream endobj\n";
    };
    const std::string simple = "/Subtype /Type1 /BaseFont /A /ToUnicode 20 0 R";
    const std::string identity = "/Subtype /Type0 /BaseFont /A /Encoding /Identity-H "
                                 "/ToUnicode 20 0 R";
    const std::string letters = "2 beginbfchar <01> <0041> <02> <0042> endbfchar";
    const std::string nul = "2 beginbfchar <01> <0000> <02> <0042> endbfchar";
    // A map to U+0000, U+FEFF or U+FFFE is a fault just when the page shows such a code. For the
    // range from 01 to 10 starting at FEF0, code 0F gives FEF0 + 0E = FEFE and passes, while code
    // 10 gives FEFF and fails. The font in force decides which map is read: Q brings back the one
    // set before q, a form starts with its caller's font, and a font set inside a form is gone
    // after it. With Identity-H, <0100> is one code of two bytes and doesn't match 0001.
    const struct {
        const char* what;
        std::string font;
        std::string map;
        const char* content;
        const char* fails; // the font reported, or ""
    } cases[] = {
        {"letters", simple, letters, "BT /F 9 Tf <0102> Tj ET", ""},
        {"U+0000 for a code nothing shows", simple, nul, "BT /F 9 Tf <02> Tj ET", ""},
        {"U+0000 for a code shown", simple, nul, "BT /F 9 Tf <0201> Tj ET", "A"},
        {"U+0000 shown by TJ", simple, nul, "BT /F 9 Tf [(x) 10 <01>] TJ ET", "A"},
        {"U+0000 shown by \"", simple, nul, "BT /F 9 Tf 1 2 <01> \" ET", "A"},
        {"U+FEFF shown", simple, "1 beginbfchar <01> <FEFF> endbfchar", "BT /F 9 Tf <01> Tj ET",
         "A"},
        {"U+FFFE shown", simple, "1 beginbfchar <01> <FFFE> endbfchar", "BT /F 9 Tf <01> ' ET",
         "A"},
        {"range short of U+FEFF", simple, "1 beginbfrange <01> <10> <FEF0> endbfrange",
         "BT /F 9 Tf <0F> Tj ET", ""},
        {"range reaching U+FEFF", simple, "1 beginbfrange <01> <10> <FEF0> endbfrange",
         "BT /F 9 Tf <10> Tj ET", "A"},
        {"the font set before q", simple, letters, "BT /F 9 Tf q /G 9 Tf Q <01> Tj ET", ""},
        {"the font set last", simple, letters, "BT /F 9 Tf /G 9 Tf <01> Tj ET", "B"},
        {"a form drawing with the font of its caller", simple, letters,
         "BT /G 9 Tf ET /Fm Do", "B"},
        {"a form's font ends with it", simple, letters, "/FmG Do BT <01> Tj ET", ""},
        {"no font", simple, nul, "BT <01> Tj ET", ""},
        {"two-byte code shown", identity, "1 beginbfchar <0001> <0000> endbfchar",
         "BT /F 9 Tf <0001> Tj ET", "A"},
        {"two-byte code nothing shows", identity, "1 beginbfchar <0001> <0000> endbfchar",
         "BT /F 9 Tf <0100> Tj ET", ""},
        {"unreadable map", simple, "", "BT /F 9 Tf <01> Tj ET", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Font 10 is the one each case varies. Font 11, named B, maps code 01 to U+0000 in all
        // cases, so "B" as the expected name shows that /G was in force. Form 30 shows text
        // without setting a font; form 31 sets /G itself. An empty map turns object 20 into a
        // number instead of a stream.
        const std::string objects =
            "10 0 obj << /Type /Font " + c.font + " >> endobj\n"
            "11 0 obj << /Type /Font /Subtype /Type1 /BaseFont /B /ToUnicode 21 0 R >> endobj\n" +
            (c.map.empty() ? std::string("20 0 obj 5 endobj\n") : stream(20, c.map)) +
            stream(21, nul) +
            "30 0 obj << /Subtype /Form /BBox [0 0 9 9] /Length {{len}} >> stream\n"
            "BT <01> Tj ET\nendstream endobj\n"
            "31 0 obj << /Subtype /Form /BBox [0 0 9 9] /Length {{len}} >> stream\n"
            "BT /G 9 Tf <02> Tj ET\nendstream endobj\n";
        const auto got = texts_of(
            page_pdf(c.content,
                     "<< /Font << /F 10 0 R /G 11 0 R >> /XObject << /Fm 30 0 R /FmG 31 0 R >> >>",
                     objects, kTagged),
            Rule::CharacterEncoding);
        EXPECT_EQ(got, *c.fails ? Texts{"Font " + std::string(c.fails) +
                                        " on page 1 doesn't map its characters to Unicode"}
                                : Texts{});
    }
}

TEST(PageRules, FontOnSeveralPagesIsReportedOnce) {
    // A Type3 font without /Encoding fails the rule, and without /BaseFont it is reported as
    // "(unnamed)".
    const std::string font = "5 0 obj << /Subtype /Type3 >> endobj\n";
    std::string objects = font;
    std::string kids;
    for (int p = 0; p < 5; ++p) {
        // All five pages list the font in their resources, but just the pages at index 1 and 4
        // select it. The single finding names the first of these, index 1, as page 2, since
        // messages count pages from 1.
        const std::string content = p == 1 || p == 4 ? "BT /F 9 Tf ET" : "";
        objects += std::to_string(20 + p) + " 0 obj << /Length {{len}} >> stream\n" + content +
                   "\nendstream endobj\n" + std::to_string(30 + p) +
                   " 0 obj << /Type /Page /Parent 2 0 R /Contents " + std::to_string(20 + p) +
                   " 0 R /Resources << /Font << /F 5 0 R >> >> >> endobj\n";
        kids += std::to_string(30 + p) + " 0 R ";
    }
    const std::string pdf = pdf_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                   "2 0 obj << /Type /Pages /Kids [" +
                                   kids + "] /Count 5 >> endobj\n" + objects);
    EXPECT_EQ(texts_of(pdf, Rule::CharacterEncoding),
              Texts{"Font (unnamed) on page 2 doesn't map its characters to Unicode"});
}

TEST(PageRules, FieldDescriptions) {
    // The name is built by going up through /Parent: widget 13 has no /T, then come "street", "
    // address " with its spaces trimmed, and "form", joined by dots from the top down. Widgets 13
    // and 14 belong to the same field, and 13 is listed twice, yet the field is reported once. A
    // /TU of spaces counts as no description, and the name of field 15 is given with its special
    // characters unchanged.
    const std::string objs =
        "10 0 obj << /T (form) >> endobj\n"
        "11 0 obj << /T ( address ) /Parent 10 0 R >> endobj\n"
        "12 0 obj << /T (street) /Parent 11 0 R /Kids [13 0 R 14 0 R] >> endobj\n"
        "13 0 obj << /Subtype /Widget /Parent 12 0 R /Rect [0 0 5 5] >> endobj\n"
        "14 0 obj << /Subtype /Widget /Parent 12 0 R >> endobj\n"
        "15 0 obj << /Subtype /Widget /T (a<b&\"c) /TU (   ) >> endobj\n"
        "16 0 obj << /Subtype /Widget /T (named) /TU (Described) >> endobj\n";
    const Doc doc = open_bytes(annotated("[13 0 R 14 0 R 15 0 R 16 0 R 13 0 R]", objs));
    const auto& r =
        result_of(a11y::check(doc, only({Rule::FieldDescriptions})), Rule::FieldDescriptions);
    EXPECT_EQ(texts(r),
              (Texts{"Field \"form.address.street\" on page 1 has no description (tooltip)",
                     "Field \"a<b&\"c\" on page 1 has no description (tooltip)"}));
    ASSERT_EQ(r.findings.size(), 2u);
    EXPECT_EQ(r.findings[0].rect, (a11y::Rect{0, 0, 5, 5}));
    // The name comes first in the arguments; the corpus test that compares field names with qpdf
    // reads it from there.
    EXPECT_EQ(r.findings[0].args, (a11y::Args{{"{}", "form.address.street"}, {"{p}", "1"}}));
}

TEST(PageRules, FieldDescribedByItsFormElement) {
    const std::string missing = "Field \"name\" on page 1 has no description (tooltip)";
    // Without a /TU, a field can be described by the /Alt of its element. That works when
    // /StructParent leads to the element, its type is Form after the role map, and the text isn't
    // blank; /ActualText doesn't count. Key 7 isn't in the parent tree, so that /Alt can't be
    // reached.
    const struct {
        const char* widget;
        const char* element;
        std::string want; // "": no finding
    } cases[] = {
        {"/StructParent 5", "/S /Form /Alt (Your name)", ""},
        {"/StructParent 5", "/S /Field /Alt (Your name)", ""},
        {"/StructParent 5", "/S /Form /Alt (  )", missing},
        {"/StructParent 5", "/S /Form", missing},
        {"/StructParent 5", "/S /Form /ActualText (Your name)", missing},
        {"/StructParent 5", "/S /P /Alt (Your name)", missing},
        {"/StructParent 7", "/S /Form /Alt (Your name)", missing},
        {"", "/S /Form /Alt (Your name)", missing},
        {"/StructParent 5 /TU (Your name)", "/S /Form", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " / " + c.element);
        const auto got = texts_of(
            annotation_in_tree("/Subtype /Widget /T (name) " + std::string(c.widget), c.element),
            Rule::FieldDescriptions);
        EXPECT_EQ(got, c.want.empty() ? Texts{} : Texts{c.want});
    }
}

TEST(Readers, ResolvedAndRect) {
    // Object 2 leads through 3 and 4 to the string, so the reader must follow more than one
    // reference. Objects 5 and 6 refer to each other; that loop must end and give null.
    const Doc doc = open_bytes(
        pdf_of("1 0 obj << /Type /Catalog >> endobj\n2 0 obj 3 0 R endobj\n3 0 obj 4 0 R endobj\n"
               "4 0 obj (end) endobj\n5 0 obj 6 0 R endobj\n6 0 obj 5 0 R endobj\n"
               "7 0 obj [1 2 3 4] endobj\n"));
    EXPECT_EQ(content::resolved(doc, Object(ObjRef{2, 0})), Object::string("end"));
    EXPECT_TRUE(content::resolved(doc, Object(ObjRef{5, 0})).is_null());
    EXPECT_EQ(content::resolved(doc, Object::integer(3)), Object::integer(3));

    struct Case {
        std::string rect;
        std::optional<a11y::Rect> want;
    };
    // A rectangle needs four numbers that span both a width and a height. Corners in the wrong
    // order are sorted, and the whole array may be a reference. In the last case the first entry
    // refers to object 2, the dictionary itself, which is no number, so there is no rectangle.
    const std::vector<Case> cases{
        {"[0 0 0 10]", std::nullopt},      {"[100 700 20 650]", a11y::Rect{20, 650, 100, 700}},
        {"7 0 R", a11y::Rect{1, 2, 3, 4}}, {"[1 2 3]", std::nullopt},
        {"[1 2 3 (4)]", std::nullopt},     {"[2 0 R 1 5 5]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect);
        const Doc d = open_bytes(pdf_of("1 0 obj << /Type /Catalog >> endobj\n2 0 obj << /Rect " +
                                        c.rect + " >> endobj\n7 0 obj [1 2 3 4] endobj\n"));
        EXPECT_EQ(content::annotation_rect(d, *d.dict(Object(ObjRef{2, 0}))), c.want);
    }
}

} // namespace
} // namespace a11y_test
