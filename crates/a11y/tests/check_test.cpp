// The checker's run: message filling, the options, the document-level rules, the manual
// rules, the cap of 200 findings and the "Needs manual check" of pages not fully read.

#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/structure.hpp"
#include "quorvant_cos/object.hpp"

#include "checker_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace a11y_test {
namespace {

using a11y::Finding;
using a11y::Rule;
using a11y::Status;

// Filling is one pass from left to right. A placeholder without a value and a brace that is never
// closed stay as written, and when a name is given twice the first value wins. A value put in
// isn't searched again: "{a}" becomes "{b}" and stays so, although "{b}" has a value too. A
// placeholder runs from its opening brace to the next closing one, so in "a{b{c}d" the name is
// "{b{c}".
TEST(Say, FillsNamedPlaceholders) {
    struct Case {
        std::string tmpl;
        a11y::Args args;
        std::string want;
    };
    const std::vector<Case> cases{
        {"{a}{b}", {{"{a}", "x"}}, "x{b}"},
        {"x {y", {}, "x {y"},
        {"{p} and {p}", {{"{p}", "3"}, {"{p}", "4"}}, "3 and 3"},
        {"{} on {p}", {{"{p}", "2"}, {"{}", "Link"}}, "Link on 2"},
        {"{a}", {{"{a}", "{b}"}, {"{b}", "no"}}, "{b}"},
        {"}{", {}, "}{"},
        {"a{b{c}d", {{"{b{c}", "!"}}, "a!d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(a11y::say(c.tmpl, c.args), c.want);
    }
}

TEST(Finding, NestedAndSaidKeepTemplateAndWhat) {
    // The page is given as index 2, while the text shows the "3" passed in the arguments; the two
    // are supplied separately and must be kept in step by the caller. The detail text is appended
    // as the last argument, under "{what}".
    const Finding f = Finding::nested(2, "{ty} element on page {p}: {what}", "no alternate text",
                                      {{"{ty}", "Figure"}, {"{p}", "3"}});
    EXPECT_EQ(f.text, "Figure element on page 3: no alternate text");
    EXPECT_EQ(f.tmpl, "{ty} element on page {p}: {what}");
    EXPECT_EQ(f.page, std::optional<std::size_t>(2));
    EXPECT_EQ(f.args.back(), (std::pair<std::string, std::string>{"{what}", "no alternate text"}));
    EXPECT_FALSE(f.rect);
    EXPECT_FALSE(f.element);

    // Only the template and the "{what}" value are translated.
    const auto tr = [](std::string_view s) -> std::string {
        if (s == "{ty} element on page {p}: {what}") return "{p}: {ty} — {what}";
        if (s == "no alternate text") return "sans texte";
        if (s == "Figure") return "Abbildung";
        return std::string(s);
    };
    EXPECT_EQ(f.said(tr), "3: Figure — sans texte");
    // A translator that returns its input must reproduce the stored text, so `text` and `said`
    // can't drift apart.
    EXPECT_EQ(f.said([](std::string_view s) { return std::string(s); }), f.text);
}

TEST(Finding, WordedNamesTheElementAndItsPage) {
    a11y::structure::Frame frame;
    frame.ty = "Figure";
    // The frame's page counts from 0 and the wording adds one, which gives "page 3".
    frame.page = 2;
    frame.element = ObjRef{7, 0};
    const Finding on_page = a11y::structure::worded(frame, "no alternate text", {});
    EXPECT_EQ(on_page.text, "Figure element on page 3: no alternate text");
    EXPECT_EQ(on_page.element, (ObjRef{7, 0}));
    // Without a page, a shorter template is chosen instead of leaving "{p}" empty or unfilled.
    frame.page.reset();
    // 0xFF can't occur in UTF-8. It becomes the replacement character in the finding's text, so
    // the text stays valid for display.
    frame.ty = "Fig\xff";
    const Finding no_page = a11y::structure::worded(frame, "no alternate text", {});
    EXPECT_EQ(no_page.tmpl, "{ty} element: {what}");
    EXPECT_EQ(no_page.text, "Fig\xEF\xBF\xBD element: no alternate text");
}

TEST(Options, DefaultLeavesOutColorContrast) {
    const auto o = a11y::Options::defaults();
    // There are 32 rules, and colour contrast is the one left out. A new rule changes this number
    // as well as the loops over 32 below.
    EXPECT_EQ(o.rules.size(), 31u);
    EXPECT_FALSE(o.rules.contains(Rule::ColorContrast));
    EXPECT_FALSE(o.pages);
}

// Every rule gets an entry even when none is asked for, and the entries follow the order of the
// enumeration, so a rule's value is also its index in the results.
TEST(Check, NoRulesGivesThirtyTwoSkipped) {
    const Doc doc = open_bytes(page_pdf("BT (a) Tj ET"));
    const auto r = a11y::check(doc, {});
    ASSERT_EQ(r.results.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(r.results[i].rule, static_cast<Rule>(i));
        EXPECT_EQ(r.results[i].status, Status::Skipped);
        EXPECT_TRUE(r.results[i].findings.empty());
    }
}

TEST(Check, ManualRulesExamineNothing) {
    const Doc doc = open_bytes(page_pdf("BT (a) Tj ET"));
    a11y::Options all;
    // Relies on the rules being numbered 0 to 31 without gaps. It also switches on colour
    // contrast, which the default options would leave as skipped instead of manual.
    for (std::size_t i = 0; i < 32; ++i)
        all.rules.insert(static_cast<Rule>(i));
    const auto r = a11y::check(doc, all);
    // Being asked for is what separates these from skipped rules: they report that a person has to
    // look and add no findings of their own.
    for (Rule rule : {Rule::ReadingOrder, Rule::ColorContrast, Rule::ScreenFlicker, Rule::Scripts,
                      Rule::TimedResponses, Rule::NavigationLinks}) {
        EXPECT_EQ(result_of(r, rule).status, Status::Manual);
        EXPECT_TRUE(result_of(r, rule).findings.empty());
    }
}

TEST(Check, ImageOnly) {
    const std::string image = "<< /XObject << /Im 5 0 R >> >>";
    const std::string im = "5 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                           "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >> stream\nX\n"
                           "endstream endobj\n";
    // The failure needs two things together: an image is painted and no text is shown.
    EXPECT_EQ(
        texts_of(page_pdf("q 1 0 0 1 0 0 cm /Im Do Q", image, im), Rule::ImageOnly),
        std::vector<std::string>{"No page has text: the document appears to be images of pages"});
    // A single text object is enough to pass, even beside an image.
    EXPECT_EQ(status_of(page_pdf("/Im Do BT (a) Tj ET", image, im), Rule::ImageOnly),
              Status::Passed);
    // A page with only a filled path has no text either, but no image was seen, so it isn't taken
    // for a scan.
    EXPECT_EQ(status_of(page_pdf("0 0 1 1 re f"), Rule::ImageOnly), Status::Passed);
    // No page selected: nothing seen, so the rule passes.
    const Doc doc = open_bytes(page_pdf("/Im Do", image, im));
    auto o = only({Rule::ImageOnly});
    // Indices count from 0 and the document has one page, so neither 1 nor 7 selects anything.
    // Indices out of range are passed over without an error.
    o.pages = std::vector<std::size_t>{1, 7};
    EXPECT_EQ(result_of(a11y::check(doc, o), Rule::ImageOnly).status, Status::Passed);
}

TEST(Check, DocumentRules) {
    // The three strings are inserted into the catalog, after the page tree and into the trailer.
    // An empty `want` means that the rule passes.
    struct Case {
        const char* name;
        Rule rule;
        std::string catalog;
        std::string objects;
        std::string trailer;
        std::vector<std::string> want;
    };
    const std::string no_tags = "The document has no tags (structure tree)";
    const std::string not_marked = "The document isn't marked as tagged (MarkInfo Marked)";
    const std::string no_title = "The document has no title";
    const std::string file_name =
        "The window shows the file name, not the title (Initial View > Show)";
    // Values are followed through references, even twice over, as with /MarkInfo and its /Marked
    // entry. Types count: the name /en is no language, and the name /true doesn't switch the title
    // on. The structure tree is the exception, as any value there counts, even the integer 1. The
    // title <FEFF0020> is a UTF-16 byte order mark and one space, so it decodes to a blank and is
    // treated as missing.
    const std::vector<Case> cases{
        {"untagged", Rule::TaggedPdf, "", "", "", {no_tags, not_marked}},
        {"marked only", Rule::TaggedPdf, "/MarkInfo << /Marked true >>", "", "", {no_tags}},
        {"tree, marked by reference",
         Rule::TaggedPdf,
         "/StructTreeRoot << >> /MarkInfo 5 0 R",
         "5 0 obj << /Marked 6 0 R >> endobj\n"
         "6 0 obj true endobj\n",
         "",
         {}},
        {"marked false",
         Rule::TaggedPdf,
         "/StructTreeRoot 5 0 R /MarkInfo << /Marked false >>",
         "5 0 obj 1 endobj\n",
         "",
         {not_marked}},
        {"no lang", Rule::PrimaryLanguage, "", "", "", {"No document language is set"}},
        {"blank lang",
         Rule::PrimaryLanguage,
         "/Lang (  )",
         "",
         "",
         {"No document language is set"}},
        {"name lang", Rule::PrimaryLanguage, "/Lang /en", "", "", {"No document language is set"}},
        {"lang", Rule::PrimaryLanguage, "/Lang 5 0 R", "5 0 obj (en-GB) endobj\n", "", {}},
        {"no title", Rule::Title, "", "", "", {no_title, file_name}},
        {"title shown",
         Rule::Title,
         "/ViewerPreferences << /DisplayDocTitle true >>",
         "5 0 obj << /Title (A) >> endobj\n",
         "/Info 5 0 R",
         {}},
        {"blank title",
         Rule::Title,
         "/ViewerPreferences 6 0 R",
         "5 0 obj << /Title <FEFF0020> >> endobj\n6 0 obj << /DisplayDocTitle true >> endobj\n",
         "/Info 5 0 R",
         {no_title}},
        {"title not shown",
         Rule::Title,
         "/ViewerPreferences << /DisplayDocTitle /true >>",
         "5 0 obj << /Title (A) >> endobj\n",
         "/Info 5 0 R",
         {file_name}},
        {"unencrypted", Rule::AccessibilityPermission, "", "", "", {}},
        {"wrong types",
         Rule::Title,
         "/ViewerPreferences [1] /MarkInfo 7",
         "",
         "/Info (x)",
         {no_title, file_name}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page tree is empty, so these rules have to reach their findings from the catalog and
        // trailer alone.
        std::string o = "1 0 obj << /Type /Catalog /Pages 2 0 R " + c.catalog +
                        " >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n" +
                        c.objects;
        // The whole list is compared, so an extra finding or a different order fails as well.
        EXPECT_EQ(texts_of(pdf_of(o, c.trailer), c.rule), c.want);
    }
}

TEST(Check, LanguageGivenOnSpansOrElements) {
    // The page's MCIDs 0-4 belong to: a P with a language; a P under a Sect with one; a P under
    // a Div without; an element in a cycle of parents; a P whose language is blank.
    const std::string objects =
        "30 0 obj << /Type /StructTreeRoot /K 42 0 R /ParentTree << /Nums [0 [40 0 R 41 0 R "
        "43 0 R 45 0 R 47 0 R]] >> >> endobj\n"
        "40 0 obj << /S /P /Lang (en-US) /P 42 0 R >> endobj\n"
        "41 0 obj << /S /P /P 42 0 R >> endobj\n"
        "42 0 obj << /S /Sect /Lang (fr) /P 30 0 R >> endobj\n"
        "43 0 obj << /S /P /P 44 0 R >> endobj\n"
        "44 0 obj << /S /Div /P 30 0 R >> endobj\n"
        "45 0 obj << /S /P /P 46 0 R >> endobj\n"
        "46 0 obj << /S /Div /P 45 0 R >> endobj\n"
        "47 0 obj << /S /P /Lang ( ) /P 44 0 R >> endobj\n"
        "48 0 obj << /Lang (de) >> endobj\n"
        "50 0 obj << /Subtype /Form /BBox [0 0 9 9] /Length {{len}} >> stream\n"
        "BT (in form) Tj ET\nendstream endobj\n";
    // The two names stand for property lists used by BDC: /MC0 leads by reference to a language,
    // and /MC1 holds MCID 3, the element whose parents form a cycle.
    const std::string resources = "<< /Properties << /MC0 48 0 R /MC1 << /MCID 3 >> >> "
                                  "/XObject << /Fm 50 0 R >> >>";
    // MCID 1 passes by climbing from object 41 to the Sect in 42. MCID 2 climbs from 43 to the Div
    // in 44 and finds nothing. MCID 3 goes from 45 to 46 and back to 45, so the climb has to end
    // by itself. MCID 4 has a blank language, which counts as none, and its parent has none
    // either. MCID 9 lies past the five entries of the parent tree.
    const struct {
        const char* content;
        // All shown text must have a language, so one uncovered piece makes the page fail; text in
        // an artifact is exempt. A form's text is covered when the form is painted inside a span
        // with a language and not when it is painted after the mark has closed. Content without
        // text fails as well, since nothing there gives a language.
        bool passes;
    } cases[] = {
        {"/P << /MCID 0 >> BDC BT (a) Tj ET EMC", true},
        {"/P << /MCID 1 >> BDC BT (a) Tj ET EMC", true},
        {"/P << /MCID 2 >> BDC BT (a) Tj ET EMC", false},
        {"/P /MC1 BDC BT (a) Tj ET EMC", false},
        {"/P << /MCID 4 >> BDC BT (a) Tj ET EMC", false},
        {"/P << /MCID 9 >> BDC BT (a) Tj ET EMC", false},
        {"/Span << /Lang (de) >> BDC BT (a) Tj ET EMC", true},
        {"/Span /MC0 BDC BT (a) Tj ET EMC", true},
        {"/Span << /Lang () >> BDC BT (a) Tj ET EMC", false},
        {"/Span << /Lang (de) >> BDC /P << /MCID 2 >> BDC BT (a) Tj ET EMC EMC", true},
        {"/P << /MCID 0 >> BDC BT (a) Tj ET EMC BT (b) Tj ET", false},
        {"/P << /MCID 0 >> BDC EMC BT (b) Tj ET", false},
        {"/Artifact BMC BT (a) Tj ET EMC /P << /MCID 0 >> BDC BT (b) Tj ET EMC", true},
        {"/Span << /Lang (de) >> BDC /Fm Do EMC", true},
        {"/P << /MCID 0 >> BDC BT (a) Tj ET EMC /Fm Do", false},
        {"BT (a) Tj ET", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // /StructParents 0 selects key 0 in the parent tree; without it the MCIDs couldn't be
        // traced to their elements.
        const std::string pdf = page_pdf(c.content, resources, objects, "/StructTreeRoot 30 0 R",
                                         "/StructParents 0");
        EXPECT_EQ(texts_of(pdf, Rule::PrimaryLanguage),
                  c.passes ? std::vector<std::string>{}
                           : std::vector<std::string>{"No document language is set"});
        // The document's own language passes whatever the text gives.
        const std::string with_lang = page_pdf(c.content, resources, objects,
                                               "/StructTreeRoot 30 0 R /Lang (en)", "/StructParents 0");
        EXPECT_EQ(texts_of(with_lang, Rule::PrimaryLanguage), std::vector<std::string>{});
    }
}

TEST(Check, BookmarksInLargeDocuments) {
    // The limit lies between 20 and 21 pages: 20 need no bookmarks, 21 do.
    EXPECT_EQ(status_of(pages_pdf(20), Rule::Bookmarks), Status::Passed);
    EXPECT_EQ(texts_of(pages_pdf(21), Rule::Bookmarks),
              std::vector<std::string>{"21 pages and no bookmarks"});
    // An outline dictionary without a /First entry holds no bookmarks, so its mere presence isn't
    // enough.
    EXPECT_EQ(texts_of(pages_pdf(21, "", "/Outlines 5 0 R", "5 0 obj << /Count 0 >> endobj"),
                       Rule::Bookmarks),
              std::vector<std::string>{"21 pages and no bookmarks"});
    // One first item is enough, even an empty dictionary; its title and target aren't examined by
    // this rule.
    EXPECT_EQ(status_of(pages_pdf(21, "", "/Outlines 5 0 R",
                                  "5 0 obj << /First 6 0 R >> endobj\n6 0 obj << >> endobj"),
                        Rule::Bookmarks),
              Status::Passed);
    // The whole document counts, not the selection.
    const Doc doc = open_bytes(pages_pdf(21));
    auto o = only({Rule::Bookmarks});
    o.pages = std::vector<std::size_t>{0};
    const auto& r = result_of(a11y::check(doc, o), Rule::Bookmarks);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].tmpl, "{n} pages and no bookmarks");
    // The count is kept as text beside the template, so a translated message can be filled without
    // parsing the English one.
    EXPECT_EQ(r.findings[0].args, (a11y::Args{{"{n}", "21"}}));
}

// `n` Figures without alternate text under one Sect, each on page 1.
std::string figures_pdf(std::size_t n) {
    // The Figures take numbers from 1000 upwards, well clear of the low numbers used for the page,
    // the root and the Sect. They are listed in rising order, so the order of findings can be
    // checked by object number.
    std::string kids;
    std::string objs;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string num = std::to_string(1000 + i);
        kids += num + " 0 R ";
        objs += num + " 0 obj << /S /Figure /Pg 3 0 R /K " + std::to_string(i) + " >> endobj\n";
    }
    return page_pdf("0 0 1 1 re f", "<< >>",
                    "5 0 obj << /Type /StructTreeRoot /K 6 0 R >> endobj\n"
                    "6 0 obj << /S /Sect /K [" +
                        kids + "] >> endobj\n" + objs,
                    "/StructTreeRoot 5 0 R");
}

// With 250 failures, the result holds 200 findings and one closing line for the other 50, hence
// 201 entries.
TEST(Check, KeepsTheFirstTwoHundredAndCountsTheRest) {
    const Doc doc = open_bytes(figures_pdf(250));
    const auto& r = result_of(a11y::check(doc, only({Rule::FiguresAltText})), Rule::FiguresAltText);
    EXPECT_EQ(r.status, Status::Failed);
    ASSERT_EQ(r.findings.size(), 201u);
    // The findings kept are the first in document order, objects 1000 to 1199, not an arbitrary
    // 200.
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(r.findings[i].element, (ObjRef{static_cast<std::uint32_t>(1000 + i), 0}));
    EXPECT_EQ(r.findings[200].text, "… and 50 more");
    EXPECT_EQ(r.findings[200].tmpl, "… and {n} more");
    // The closing line speaks for many elements, so it has no page to go to.
    EXPECT_FALSE(r.findings[200].page);

    // Exactly 200 failures fit without a closing line; a summary of "0 more" would make this 201.
    const Doc exact = open_bytes(figures_pdf(200));
    EXPECT_EQ(result_of(a11y::check(exact, only({Rule::FiguresAltText})), Rule::FiguresAltText)
                  .findings.size(),
              200u);
}

TEST(Check, PageNotFullyReadNeedsManualCheck) {
    // 300 MiB of zeros, flate-compressed: more than a page may decode.
    const std::vector<std::uint8_t> zeros(300u << 20, 0);
    const auto big = quorvant_cos::Stream::flate({}, zeros);
    const auto view = big.data.view();
    // Built from a range and not from a C string, so zero bytes within the compressed data don't
    // cut it short.
    const std::string packed(view.begin(), view.end());
    const std::string pdf = pdf_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} /Filter /FlateDecode >> stream\n" +
        packed + "\nendstream endobj\n");
    const Doc doc = open_bytes(pdf);
    // Runs every default rule at once, so rules that need the page's content and rules that don't
    // are compared on the same document.
    const auto r = a11y::check(doc, a11y::Options::defaults());
    // These depend on content that couldn't be read to the end, so neither a pass nor a failure
    // would be justified. Reporting a pass here would hide text or images in the unread part.
    for (Rule rule : {Rule::ImageOnly, Rule::TaggedContent, Rule::CharacterEncoding}) {
        EXPECT_EQ(result_of(r, rule).status, Status::Manual);
        EXPECT_TRUE(result_of(r, rule).findings.empty());
    }
    // Other rules keep their findings.
    EXPECT_EQ(result_of(r, Rule::TaggedPdf).findings.size(), 2u);
}

} // namespace
} // namespace a11y_test
