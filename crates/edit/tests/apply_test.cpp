// Page marks put on pages, replaced and taken off: the checks that run before anything changes,
// the layout of header and footer lines, the shrink of the page content between the bands,
// watermark sizes and opacities, and the removal of marks with the wrappers they leave behind.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "quorvant_edit/apply.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_fonts/std14.hpp"
#include "support.hpp"

namespace apply_test {

namespace {

using namespace edit_test;
namespace apply = quorvant_edit::apply;
namespace marks = quorvant_edit::marks;
namespace place = quorvant_edit::place;
using quorvant_edit::added::MarkKind;

// A fixed day, so the date handed to the header and footer calls is the same on each run.
const marks::MarkDate kDay{2024, 3, 5};

// A document of `n` pages of 612 x 792 (or the box given), page i being object 3 + i, each
// drawing `content` in a stream of its own.
Doc pages_doc(std::size_t n, const std::string& content = "q 0 0 1 rg 10 10 50 50 re f Q",
              const std::string& box = "0 0 612 792") {
    // Objects 1 and 2 are the catalog and the page tree, so the first page is object 3, and with
    // 12 pages the last is object 14.
    std::string kids;
    std::string objects;
    for (std::size_t i = 0; i < n; ++i) {
        kids += fmt::format("{} 0 R ", 3 + i);
        objects += fmt::format(
            "{} 0 obj << /Type /Page /Parent 2 0 R /MediaBox [{}] >> endobj\n", 3 + i, box);
    }
    // The text passes through two templates. fmt halves the braces, so four become two, and
    // build_pdf then finds its own placeholders for the cross-reference table, the size and the
    // start offset.
    Doc doc = open_bytes(quorvant_testkit::build_pdf(fmt::format(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj
{}{{{{xref}}}}trailer << /Size {{{{size}}}} /Root 1 0 R >>
startxref
{{{{startxref}}}}
%%EOF
)",
                                                                 kids, n, objects)));
    // Empty content leaves the pages without any content stream.
    if (!content.empty())
        for (std::size_t i = 0; i < n; ++i) {
            const ObjRef page{static_cast<std::uint32_t>(3 + i), 0};
            set_contents(doc, {add_stream(doc, content)}, page);
        }
    return doc;
}

// Turns a page index into its object reference; this holds only for documents built by pages_doc.
ObjRef page_ref(std::size_t index) { return {static_cast<std::uint32_t>(3 + index), 0}; }

// The decoded streams of the page tagged `tag`, in content order.
std::vector<std::string> tagged_streams(const Doc& doc, std::size_t index, std::string_view tag) {
    std::vector<std::string> out;
    for (ObjRef r : content_refs(doc, page_ref(index)))
        if (tag_of(doc, r) == tag) out.push_back(data_of(doc, r));
    return out;
}

// Untagged content appears as an empty string, so a whole page can be compared as a list such as
// Wrap, empty, Wrap, Watermark.
std::vector<std::string> tags(const Doc& doc, std::size_t index) {
    std::vector<std::string> out;
    for (ObjRef r : content_refs(doc, page_ref(index))) out.push_back(tag_of(doc, r));
    return out;
}

// (x, y, text) of every text line of a mark stream.
struct Line {
    double x = 0;
    double y = 0;
    std::string text;
};
// Reads the layout back from the stream by its line format, so a position can be compared as a
// number. It relies on one text line per stream line, with an identity matrix before the position.
std::vector<Line> text_lines(const std::string& stream) {
    std::vector<Line> out;
    std::istringstream in(stream);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix alone is not enough: the line "1 0 0 1 0 0 cm" starts the same way and is
        // dropped for its ending.
        if (!line.starts_with("1 0 0 1 ") || !line.ends_with(") Tj")) continue;
        // The prefix is 8 characters long, so reading begins at x.
        std::istringstream parts(line.substr(8));
        Line l;
        std::string tm;
        parts >> l.x >> l.y >> tm;
        const auto open = line.find(" Tm (");
        // The opening part " Tm (" has 5 characters and the closing ") Tj" has 4. In "1 0 0 1 30
        // 36 Tm (L) Tj" the first is found at 13 and the line has 23 characters, so one character
        // is taken from position 18. Escapes inside the string are left as they are.
        l.text = line.substr(open + 5, line.size() - open - 5 - 4);
        out.push_back(l);
    }
    return out;
}

// Expected positions of centred and right-aligned lines are worked out from this width at the size
// under test.
double helv(std::string_view s, double size) { return quorvant_fonts::std14::helvetica_width(s, size); }

// The texts run left, centre, right for the header and then the same for the footer, so index 4 is
// the centred footer.
marks::HeaderFooter footer(std::string text) {
    marks::HeaderFooter hf;
    hf.texts[4] = std::move(text);
    return hf;
}

// Two page counts meet here: <<1>> counts positions in the selection, so page indexes 4 and 8 get
// 1 and 2, while <<n>> is the document's 12 pages.
TEST(HeaderFooter, NumbersCountPositionsInTheSelectionAndPagesOfTheDocument) {
    Doc doc = pages_doc(12);
    const std::vector<std::uint64_t> selected{4, 8};
    ASSERT_TRUE(apply::add_header_footer(doc, selected, footer("<<1>> / <<n>>"), false, kDay));
    for (const auto& [index, want] : {std::pair{4, "1 / 12"}, std::pair{8, "2 / 12"}}) {
        const auto streams = tagged_streams(doc, index, "HeaderFooter");
        ASSERT_EQ(streams.size(), 1u);
        const auto lines = text_lines(streams[0]);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, want);
        // Centred, on the bottom margin.
        EXPECT_NEAR(lines[0].x, (612 - helv(want, 10)) / 2, 0.001);
        // The baseline of a one-line footer sits on the bottom margin, which is 36 by default.
        EXPECT_NEAR(lines[0].y, 36, 0.001);
        EXPECT_TRUE(streams[0].starts_with(
            "q\n/Artifact <</Type /Pagination /Subtype /Header /QVMark /HeaderFooter>> BDC\n1 0 0 1 0 0 cm\n"
            "BT\n/QVHelv 10 Tf\n0 0 0 rg\n"))
            << streams[0];
        EXPECT_TRUE(streams[0].ends_with("ET\nEMC\nQ\n"));
    }
    // Page index 5 lies between the two selected pages and must get no mark.
    EXPECT_TRUE(tagged_streams(doc, 5, "HeaderFooter").empty());
    // The font is registered on the marked pages only.
    const Dict* res = doc.get(7)->as_dict()->get("Resources")->as_dict();
    // Object 7 is page index 4, which is marked; object 8 below is page index 5, which is not and
    // so has no resources at all.
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->get("Font")->as_dict()->get("QVHelv")->as_dict()->name("BaseFont"), "Helvetica");
    EXPECT_EQ(doc.get(8)->as_dict()->get("Resources"), nullptr);
}

// One edit that marks pages reads each page's content once for its check and placement; a page
// listed twice, or content that needs a wrapper, must come out as two edits one after another
// would leave it.
TEST(HeaderFooter, OneEditMarksPagesAsEditsOneAfterAnotherWould) {
    // The three contents are one that restores its graphics state, one that draws at top level,
    // and one that saves the state without restoring it.
    for (const char* content :
         {"q 0 0 1 rg 10 10 50 50 re f Q", "0 0 1 rg 10 10 50 50 re f", "q 0 0 1 rg 10 10 50 50 re f"}) {
        Doc at_once = pages_doc(3, content);
        // Page index 1 is listed twice, so its second mark has to take the first into account
        // although both belong to one edit.
        const std::vector<std::uint64_t> twice{1, 1, 2};
        ASSERT_TRUE(apply::add_header_footer(at_once, twice, footer("x"), false, kDay));
        Doc in_turn = pages_doc(3, content);
        for (const std::uint64_t i : twice) {
            // The text has no page number in it. A <<1>> would count 1, 2, 3 in the single edit
            // but start at 1 again in each of these.
            const std::vector<std::uint64_t> one{i};
            ASSERT_TRUE(apply::add_header_footer(in_turn, one, footer("x"), false, kDay));
        }
        for (std::size_t page = 0; page < 3; ++page) {
            // Equal tags prove the same order of streams, and equal wrapper data proves that the
            // same number of saved states is closed.
            EXPECT_EQ(tags(at_once, page), tags(in_turn, page)) << content << " page " << page;
            EXPECT_EQ(tagged_streams(at_once, page, "Wrap"), tagged_streams(in_turn, page, "Wrap"))
                << content << " page " << page;
        }
    }
}

// Each refused call must report its message and leave the list of modified objects as it was, also
// when the first selected page is fine and a later one is not.
TEST(HeaderFooter, ChecksRunBeforeAnyPageChanges) {
    struct Row {
        const char* what;
        std::vector<std::uint64_t> pages;
        marks::HeaderFooter spec;
        std::string message;
    };
    // Starts from a footer that is accepted and changes what the row is about, so a row fails for
    // that reason alone.
    const auto with = [](auto change) {
        marks::HeaderFooter hf = footer("Page <<1>>");
        change(hf);
        return hf;
    };
    // The numbering limits are the largest 32-bit and 64-bit unsigned values. Starting there, the
    // first page still gets a number but the second would need one more, so two pages are refused
    // up front. NaN and infinity count as invalid sizes and margins. In the first row page index 0
    // is valid, and it must still stay unmarked.
    const std::vector<Row> rows = {
        {"past the last page", {0, 3}, footer("x"), "page 4 does not exist"},
        {"blank texts", {0}, footer(" \n\t"), "type the header or footer text first"},
        {"undrawable", {0}, footer("\u03A9"), place::undrawable(U'\u03A9').message()},
        {"size 0", {0}, with([](auto& h) { h.size = 0; }), "invalid font size or margins"},
        {"size 201", {0}, with([](auto& h) { h.size = 201; }), "invalid font size or margins"},
        {"size NaN", {0}, with([](auto& h) { h.size = NAN; }), "invalid font size or margins"},
        {"negative margin", {0}, with([](auto& h) { h.margin_left = -1; }), "invalid font size or margins"},
        {"infinite margin", {0}, with([](auto& h) { h.margin_top = INFINITY; }), "invalid font size or margins"},
        {"page numbers run out", {0, 1}, with([](auto& h) { h.start_number = 4294967295u; }),
         "the header start number 4294967295 leaves no room for 2 pages (page numbers stop at 4294967295)"},
        {"Bates numbers run out", {0, 1},
         footer("<<Bates Number#6#18446744073709551615>>"),
         "the Bates start number 18446744073709551615 leaves no room for 2 pages (Bates numbers stop at 18446744073709551615)"},
        // The second page is too short for the bands; the first is not changed either.
        {"shrink without room", {0, 2}, with([](auto& h) { h.shrink = true; h.margin_bottom = 100; }),
         "the header and footer margins leave no room for the page content to shrink into"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Doc doc = pages_doc(3);
        // Page 3 is 120 points high: the footer band of 100 + 8 + 5 leaves less than a point.
        ASSERT_TRUE(doc.update_dict(5, 0, [](Dict& d) {
            // The footer band takes 100 + 8 + 5 = 113 of the 113.5 points, which leaves 0.5 for
            // the content.
            d.set("MediaBox", Object(quorvant_cos::Array{Object::integer(0), Object::integer(0),
                                                          Object::integer(612), Object::real(113.5)}));
        }));
        // Taken after the page box was changed, so that change is not mistaken for one made by the
        // refused call.
        const auto before = doc.modified_objects();
        const auto result = apply::add_header_footer(doc, r.pages, r.spec, true, kDay);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), r.message);
        EXPECT_EQ(doc.modified_objects(), before);
    }
}

// The same start numbers that are refused for two pages work for one, since a single page needs no
// number beyond the start. Both must print in full without wrapping round.
TEST(HeaderFooter, LimitsHoldForOnePage) {
    Doc doc = pages_doc(1);
    marks::HeaderFooter hf = footer("<<1>> <<Bates Number#6#18446744073709551615>>");
    hf.start_number = 4294967295u;
    ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::uint64_t>{0}, hf, false, kDay));
    const auto lines = text_lines(tagged_streams(doc, 0, "HeaderFooter").at(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "4294967295 18446744073709551615");
}

// Sizes and margins all differ from one another, so a mix-up of two of them would move a line.
// Each line is aligned by its own width, also inside a text of several lines.
TEST(HeaderFooter, LayoutOfColumnsBandsAndRules) {
    Doc doc = pages_doc(1);
    marks::HeaderFooter hf;
    hf.texts = {"L", std::string(200, 'W'), "R", "", "one\ntwo\nthree", ""};
    hf.size = 12;
    hf.margin_top = 20;
    hf.margin_left = 30;
    hf.margin_right = 40;
    hf.margin_bottom = 50;
    hf.underline = true;
    hf.color = {1, 0, 0};
    ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::uint64_t>{0}, hf, false, kDay));
    const std::string stream = tagged_streams(doc, 0, "HeaderFooter").at(0);
    const auto lines = text_lines(stream);
    // Three one-line header texts and one footer text of three lines; the empty texts add nothing.
    ASSERT_EQ(lines.size(), 6u);
    // The header baseline is the top margin plus 0.8 of the size below the page top: 792 - 20 -
    // 9.6 = 762.4.
    const double top = 792 - 20 - 0.8 * 12;
    EXPECT_NEAR(lines[0].x, 30, 1e-3);
    EXPECT_NEAR(lines[0].y, top, 1e-3);
    // A centred line wider than the page starts left of it; nothing is clipped.
    const double wide = helv(std::string(200, 'W'), 12);
    EXPECT_LT(lines[1].x, 0);
    EXPECT_NEAR(lines[1].x, (612 - wide) / 2, 1e-3);
    // A right-aligned line ends at the right margin, so it starts its own width to the left of 612
    // - 40.
    EXPECT_NEAR(lines[2].x, 612 - 40 - helv("R", 12), 1e-3);
    EXPECT_NEAR(lines[2].y, top, 1e-3);
    // The three-line footer ends on the bottom margin, 1.2 x size apart.
    EXPECT_EQ(lines[3].text, "one");
    // Footer lines are stacked upwards from the margin, so the first of three is the highest: 50 +
    // 28.8 = 78.8, then 64.4, then 50.
    EXPECT_NEAR(lines[3].y, 50 + 2 * 14.4, 1e-3);
    EXPECT_NEAR(lines[4].y, 50 + 14.4, 1e-3);
    EXPECT_NEAR(lines[5].y, 50, 1e-3);
    EXPECT_NEAR(lines[5].x, (612 - helv("three", 12)) / 2, 1e-3);
    // Rules after the text object, in the text colour, 0.72 thick.
    const auto et = stream.find("ET\n");
    ASSERT_NE(et, std::string::npos);
    // Thirteen characters reach just to the first digit of the first rule, which starts at the
    // left margin of 30. The colour is set again after the text object and before that rule.
    EXPECT_EQ(stream.substr(et, 13), "ET\n1 0 0 rg\n3");
    // A rule lies 0.15 x 12 = 1.8 below its baseline, so the header's is at 760.6, and it is as
    // wide as the text above it.
    EXPECT_NE(stream.find(fmt::format("30 {} {} 0.72 re f\n", marks::n(top - 1.8),
                                      marks::n(helv("L", 12)))),
              std::string::npos);
    // The last footer line has its baseline at 50, which puts its rule at 48.2.
    EXPECT_NE(stream.find(fmt::format("{} 48.2 {} 0.72 re f\n", marks::n((612 - helv("three", 12)) / 2),
                                      marks::n(helv("three", 12)))),
              std::string::npos);
}

TEST(HeaderFooter, FontNameIsThePagesFreeVariant) {
    // The page already uses "QVTimes" for another font: the mark takes "QVTimes_1".
    Doc doc = pages_doc(1);
    // The resource dictionary is set directly on the page, with the wanted name already taken by a
    // font of another type and base font.
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) {
        Dict font;
        font.set("Type", Object::name("Font"));
        font.set("Subtype", Object::name("TrueType"));
        font.set("BaseFont", Object::name("Other"));
        Dict fonts;
        fonts.set("QVTimes", Object(std::move(font)));
        Dict res;
        res.set("Font", Object(std::move(fonts)));
        d.set("Resources", Object(std::move(res)));
    }));
    marks::HeaderFooter hf = footer("x");
    hf.font = quorvant_edit::added::Family::Times;
    const std::vector<std::uint64_t> page{0};
    ASSERT_TRUE(apply::add_header_footer(doc, page, hf, false, kDay));
    // The second mark must find the QVTimes_1 that the first one registered and use it again.
    ASSERT_TRUE(apply::add_header_footer(doc, page, hf, false, kDay));
    const auto streams = tagged_streams(doc, 0, "HeaderFooter");
    ASSERT_EQ(streams.size(), 2u);
    for (const auto& s : streams) EXPECT_NE(s.find("/QVTimes_1 10 Tf"), std::string::npos);
    const Dict* fonts = doc.get(3)->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
    EXPECT_EQ(fonts->get("QVTimes")->as_dict()->name("BaseFont"), "Other");
    EXPECT_EQ(fonts->get("QVTimes_1")->as_dict()->name("BaseFont"), "Times-Roman");
    // Two entries in all: the page's own font and one shared by both marks, with no third name.
    EXPECT_EQ(fonts->size(), 2u);
}

// The numbers of the shrink stream, placed right after the page's opening wrapper.
std::vector<double> shrink_of(const Doc& doc, std::size_t index) {
    // Looks for the first wrapper directly followed by a header and footer stream. After a shrink
    // the closing wrapper is followed by one as well, the mark itself, so the search must stop at
    // the first match.
    const auto refs = content_refs(doc, page_ref(index));
    // Comparing i + 1 with the size keeps refs[i + 1] in range and also works for an empty list,
    // where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < refs.size(); ++i)
        if (tag_of(doc, refs[i]) == "Wrap" && tag_of(doc, refs[i + 1]) == "HeaderFooter") {
            std::vector<double> out;
            std::istringstream in(data_of(doc, refs[i + 1]));
            // Reading stops at the first word that is not a number, so the result holds the
            // operands in front of the operator. No match gives an empty list, which callers catch
            // by asking for six numbers.
            double v;
            while (in >> v) out.push_back(v);
            return out;
        }
    return {};
}

TEST(HeaderFooter, ShrinkFitsTheContentBetweenTheBands) {
    // Page 1 draws at top level (wrapped by the placement), page 2 keeps its drawing inside a
    // save and restore: it needs no wrapper to have something on top, and is wrapped all the
    // same so that it shrinks like the other.
    Doc doc = pages_doc(2);
    // Replaces the first page's balanced content with a drawing at top level.
    const ObjRef top_level = add_stream(doc, "0 0 1 rg 10 10 50 50 re f");
    set_contents(doc, {top_level}, page_ref(0));
    marks::HeaderFooter hf = footer("Page <<1>>");
    hf.shrink = true;
    hf.margin_bottom = 36;
    hf.size = 10;
    ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::uint64_t>{0, 1}, hf, false, kDay));
    // Only a footer: hb = 0, fb = 36 + 8 + 5 = 49, s = (792 - 49) / 792.
    const double s = (792.0 - 49) / 792;
    for (std::size_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        // The shrink matrix sits inside the wrapper pair, so the closing wrapper ends its effect
        // before the header and footer are drawn at full size.
        EXPECT_EQ(tags(doc, page), (std::vector<std::string>{"Wrap", "HeaderFooter", "", "Wrap", "HeaderFooter"}));
        const auto m = shrink_of(doc, page);
        ASSERT_EQ(m.size(), 6u);
        EXPECT_NEAR(m[0], s, 1e-12);
        EXPECT_NEAR(m[3], s, 1e-12);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[2], 0);
        // The narrower content is centred: half of 612 x 49 / 792, about 18.93 points, is left
        // free on each side.
        EXPECT_NEAR(m[4], 612 * (1 - s) / 2, 1e-9);
        EXPECT_NEAR(m[5], 49, 1e-9);
        // The content's top touches the page top.
        EXPECT_NEAR(792 * m[3] + m[5], 792, 1e-9);
    }
    // Taking the header and footer off takes the shrink and the wrappers too.
    const auto removed = apply::remove_marks(doc, std::vector<std::uint64_t>{0, 1}, MarkKind::HeaderFooter);
    ASSERT_TRUE(removed);
    // Two streams on each of two pages, the shrink and the mark itself. The wrappers go too but
    // are not counted.
    EXPECT_EQ(*removed, 4u);
    // The page lists the very same stream object again, not a rewritten copy.
    EXPECT_EQ(content_refs(doc, page_ref(0)), (std::vector<ObjRef>{top_level}));
    EXPECT_EQ(tags(doc, 1), (std::vector<std::string>{""}));
}

// The bands belong to the displayed page, but the matrix acts in the unrotated space of the
// content. It is tested by sending one point through it and by its determinant.
TEST(HeaderFooter, ShrinkOnATurnedPageWorksInUserSpace) {
    Doc doc = pages_doc(1);
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) { d.set("Rotate", Object::integer(90)); }));
    marks::HeaderFooter hf;
    // Index 1 is the centred header, so the only band is at the top and the bottom edge of the
    // display must stay where it is.
    hf.texts[1] = "Top";
    hf.shrink = true;
    ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::uint64_t>{0}, hf, false, kDay));
    const auto m = shrink_of(doc, 0);
    ASSERT_EQ(m.size(), 6u);
    // Displayed 792 wide and 612 high; hb = 36 + 10 + 5. A user-space point maps through
    // V^-1, the display shrink and V: the displayed top edge stays at the top.
    const double s = (612.0 - 51) / 612;
    const quorvant_content::Matrix mm{m[0], m[1], m[2], m[3], m[4], m[5]};
    // The view matrix of /Rotate 90 on 0 0 612 792: display (x, y) -> user (612 - y, x).
    const auto user = [](double x, double y) { return std::pair{612 - y, x}; };
    // By the mapping above, the display point (396, 0) is (612, 396) in user space. It is the
    // fixed point of the shrink, so it must map to itself.
    const auto [ux, uy] = user(396, 0);  // bottom middle of the display
    const double tx = mm.a * ux + mm.c * uy + mm.e, ty = mm.b * ux + mm.d * uy + mm.f;
    // It lands on the display's bottom middle: (612 - y, x) with y = 0, x = 396.
    EXPECT_NEAR(tx, 612, 1e-9);
    EXPECT_NEAR(ty, 396, 1e-9);
    // An even scale by s multiplies areas by s squared, whatever rotation was applied and undone
    // around it.
    EXPECT_NEAR(std::fabs(mm.a * mm.d - mm.b * mm.c), s * s, 1e-12);
}

TEST(Watermark, SizesOpacitiesAndChecks) {
    struct Row {
        const char* what;
        std::string text;
        double size;
        double opacity;
        std::string font;  // "/QVHelv {f} Tf"
        std::string state;
    };
    // A size of 0 asks for a fitted one. Half the diagonal is about 500.45 points, and over 7.334
    // em that gives 68.237. The result is held between 6 and 300, which the long line and the dot
    // run into. The opacity is clamped to 0 to 1 and rounded to whole percent for the name of its
    // graphics state: 0.125 becomes 13 and 1.5 becomes 100.
    const Row rows[] = {
        // 0.5 x the diagonal of 612 x 792 over Helvetica's 7.334 em.
        {"CONFIDENTIAL", "CONFIDENTIAL", 0, 0.3, "/QVHelv 68.237 Tf", "/QVGS30 gs"},
        {"a single dot reaches the upper limit", ".", 0, 0.5, "/QVHelv 300 Tf", "/QVGS50 gs"},
        {"a long line the lower one", std::string(400, 'W'), 0, 0.125, "/QVHelv 6 Tf", "/QVGS13 gs"},
        {"the given size", "DRAFT", 24, 1.5, "/QVHelv 24 Tf", "/QVGS100 gs"},
        {"below zero clamps", "DRAFT", 24, -3, "/QVHelv 24 Tf", "/QVGS0 gs"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Doc doc = pages_doc(1);
        marks::Watermark w;
        w.text = r.text;
        w.size = r.size;
        w.opacity = r.opacity;
        ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false));
        const auto s = tagged_streams(doc, 0, "Watermark").at(0);
        EXPECT_NE(s.find(r.font), std::string::npos) << s;
        EXPECT_NE(s.find(r.state), std::string::npos) << s;
        const Dict* res = doc.get(3)->as_dict()->get("Resources")->as_dict();
        // Cutting the slash in front and the " gs" behind leaves the resource name: "/QVGS30 gs"
        // has 10 characters, so 6 are taken from position 1.
        EXPECT_NE(res->get("ExtGState")->as_dict()->get(r.state.substr(1, r.state.size() - 4)), nullptr);
    }
    // Each call works on a document of its own, so one refusal cannot hide a change made by
    // another.
    const auto fails = [](marks::Watermark w, std::string message) {
        Doc doc = pages_doc(1);
        const auto before = doc.modified_objects();
        const auto r = apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), message);
        EXPECT_EQ(doc.modified_objects(), before);
    };
    marks::Watermark w;
    w.text = "DRAFT";
    // Each setting is spoiled alone on a fresh copy of the valid watermark. An opacity that is not
    // finite is refused, while one that is merely out of range is clamped.
    for (double bad : {NAN, INFINITY}) {
        marks::Watermark x = w;
        x.opacity = bad;
        fails(x, "invalid watermark settings");
        x = w;
        x.rotation = bad;
        fails(x, "invalid watermark settings");
        x = w;
        x.offset_y = bad;
        fails(x, "invalid watermark settings");
        x = w;
        x.size = bad;
        fails(x, "invalid watermark settings");
    }
    marks::Watermark x = w;
    // A negative size is an error, although 0 has a meaning.
    x.size = -1;
    fails(x, "invalid watermark settings");
    x = w;
    x.text = "  \n ";
    fails(x, "type the watermark text first");
    // The spaces round the letter are not the problem; the message has to name the letter itself.
    x.text = " \u0416 ";
    fails(x, place::undrawable(U'\u0416').message());
}

// The matrix moves the origin to the page centre plus the offsets, 306 + 10 and 396 - 20, and then
// turns it. Lines are therefore placed around zero, and an x of minus half the width centres each
// one.
TEST(Watermark, LinesAreCentredOnTheTurnedCentre) {
    Doc doc = pages_doc(1);
    marks::Watermark w;
    // Blank lines at both ends and spaces round the lines must go, or the block would be centred
    // on more than its two visible lines.
    w.text = "\n TOP SECRET\nno \n";
    w.size = 40;
    w.rotation = 45;
    w.offset_x = 10;
    w.offset_y = -20;
    w.color = {0.6, 0.6, 0.6};
    ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false));
    const auto s = tagged_streams(doc, 0, "Watermark").at(0);
    // Both the cosine and the sine of 45 degrees are written as 0.707. The graphics state QVGS50
    // comes from the default opacity, since the test sets none.
    EXPECT_NE(s.find("/QVGS50 gs\n0.707 0.707 -0.707 0.707 316 376 cm\nBT\n/QVHelv 40 Tf\n0.6 0.6 0.6 rg\n"),
              std::string::npos)
        << s;
    const auto lines = text_lines(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "TOP SECRET");
    EXPECT_EQ(lines[1].text, "no");
    EXPECT_NEAR(lines[0].x, -helv("TOP SECRET", 40) / 2, 1e-3);
    // Half a line height of 46 up and 0.35 x 40 = 14 down for the baseline: 23 - 14 = 9.
    EXPECT_NEAR(lines[0].y, 1.15 * 40 / 2 - 0.35 * 40, 1e-3);
    // One line height of 46 further down gives -37.
    EXPECT_NEAR(lines[1].y, 1.15 * 40 / 2 - 1.15 * 40 - 0.35 * 40, 1e-3);
}

// Drawing on top needs to know which marked content is still open at the end of the page, and that
// is refused for nesting this deep. Drawing behind comes before the content and must not depend on
// it.
TEST(Watermark, BehindIsNotRefusedByDeepNesting) {
    std::string deep;
    for (int i = 0; i < 10'001; ++i) deep += "/A BMC ";
    for (int i = 0; i < 10'001; ++i) deep += "EMC ";
    Doc doc = pages_doc(1, deep);
    marks::Watermark w;
    w.text = "DRAFT";
    const auto over = apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(),
              "the page's marked content is nested too deeply to add anything on top of it");
    w.behind = true;
    ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false));
    // One watermark only: the refused call left nothing on the page.
    EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Watermark", ""}));
}

TEST(Watermark, PictureHasItsResource) {
    Doc doc = pages_doc(1);
    const ObjRef image = add_stream(doc, "x");
    marks::Watermark w;
    // The text holds a letter that is refused in a text watermark; with a picture set, it must not
    // be checked.
    w.text = "\u0416 is not drawn";
    w.picture = marks::MarkPicture{{image.num, 0}, {100, 100}, true};
    w.scale = 0.5;
    w.opacity = 0.25;
    ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::uint64_t>{0}, w, false));
    const auto s = tagged_streams(doc, 0, "Watermark").at(0);
    // The picture is 0.5 x 612 = 306 wide and, being square, 306 high. Moving it by -153 both ways
    // centres it on the origin, which the first matrix has put at the page centre.
    EXPECT_NE(s.find(fmt::format("/QVGS25 gs\n1 0 0 1 306 396 cm\n306 0 0 306 -153 -153 cm\n/QVPic{} Do\n", image.num)),
              std::string::npos)
        << s;
    const Dict* res = doc.get(3)->as_dict()->get("Resources")->as_dict();
    EXPECT_EQ(res->get("XObject")->as_dict()->get(fmt::format("QVPic{}", image.num))->as_ref(), image);
}

TEST(Background, FillsUnderTheContentAndAboveEarlierBackgrounds) {
    Doc doc = pages_doc(1);
    marks::Background b;
    b.color = {0.9, 0.95, 1};
    b.opacity = NAN;  // drawn opaque
    ASSERT_TRUE(apply::add_background(doc, std::vector<std::uint64_t>{0}, b, false));
    b.color = {1, 0, 0};
    b.opacity = 0.5;
    ASSERT_TRUE(apply::add_background(doc, std::vector<std::uint64_t>{0}, b, false));
    // The newer background goes after the older one but before the page content, so it covers the
    // first and stays under the drawing.
    EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "Background", ""}));
    const auto s = tagged_streams(doc, 0, "Background");
    // An opacity of NaN is drawn as 100 percent here, whereas a watermark with NaN is refused.
    EXPECT_NE(s[0].find("/QVGS100 gs\n0.9 0.95 1 rg\n0 0 612 792 re f\n"), std::string::npos) << s[0];
    EXPECT_NE(s[1].find("/QVGS50 gs\n1 0 0 rg\n0 0 612 792 re f\n"), std::string::npos) << s[1];
    // Replacing drops both and leaves one.
    b.color = {0, 1, 0};
    // With the replace flag on, both earlier backgrounds are taken off before the new one is put
    // on.
    ASSERT_TRUE(apply::add_background(doc, std::vector<std::uint64_t>{0}, b, true));
    EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", ""}));
}

TEST(RemoveMarks, WrappersGoWhenNothingFollowsThem) {
    // A watermark over content that draws at top level: wrapper pair, then the watermark.
    Doc doc = pages_doc(2, "0 0 1 rg 10 10 50 50 re f");
    // Kept to show later that the page ends with the same stream objects it began with.
    const auto original = content_refs(doc, page_ref(0));
    marks::Watermark w;
    w.text = "DRAFT";
    const std::vector<std::uint64_t> both{0, 1};
    ASSERT_TRUE(apply::add_watermark(doc, both, w, false));
    EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Wrap", "", "Wrap", "Watermark"}));
    // On page 2 an added text box follows the wrapper.
    ASSERT_TRUE(place::stamp(doc, 1, "Added", bytes_of("BT ET\n")));
    EXPECT_EQ(tags(doc, 1), (std::vector<std::string>{"Wrap", "", "Wrap", "Watermark", "Added"}));

    const auto removed = apply::remove_marks(doc, both, MarkKind::Watermark);
    ASSERT_TRUE(removed);
    // The count is one watermark per page; the wrapper pair taken off the first page is not
    // included.
    EXPECT_EQ(*removed, 2u);
    EXPECT_EQ(content_refs(doc, page_ref(0)), original);
    // Here the wrappers must stay: without them the added item would inherit whatever state the
    // page's own content leaves behind.
    EXPECT_EQ(tags(doc, 1), (std::vector<std::string>{"Wrap", "", "Wrap", "Added"}));

    // Nothing more to remove: pages untouched, 0 removed.
    const auto before = doc.modified_objects();
    const auto again = apply::remove_marks(doc, both, MarkKind::Watermark);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
    EXPECT_EQ(doc.modified_objects(), before);
    const auto none = apply::remove_marks(doc, both, MarkKind::Background);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0u);
    // Page index 2 does not exist in a document of two pages, which is an error even when there
    // would be nothing to remove.
    EXPECT_FALSE(apply::remove_marks(doc, std::vector<std::uint64_t>{2}, MarkKind::Watermark));
}

TEST(RemoveMarks, ContentWrappedTwiceIsUnwrappedTwiceEvenWhenUnbalanced) {
    // The page leaves a text object open: it stays unbalanced inside its wrappers, is wrapped
    // again for the second mark, and the pairs are found by a direct look at the wrapper
    // streams.
    Doc doc = pages_doc(1, "BT 1 0 0 1 0 0 Tm");
    const auto original = content_refs(doc, page_ref(0));
    const std::vector<std::uint64_t> page{0};
    marks::Watermark w;
    w.text = "A";
    ASSERT_TRUE(apply::add_watermark(doc, page, w, false));
    marks::HeaderFooter hf = footer("B");
    ASSERT_TRUE(apply::add_header_footer(doc, page, hf, false, kDay));
    const auto all = tags(doc, 0);
    // Two pairs, one for each mark put on top.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Wrap"), 4);
    // An error is turned into 99, which can't equal the expected count of 1, so a failed call
    // shows up as a plain mismatch. The marks come off in reverse order, the last one added going
    // first.
    ASSERT_EQ(apply::remove_marks(doc, page, MarkKind::HeaderFooter).value_or(99), 1u);
    ASSERT_EQ(apply::remove_marks(doc, page, MarkKind::Watermark).value_or(99), 1u);
    // After both removals neither pair is left round the page's one stream.
    EXPECT_EQ(content_refs(doc, page_ref(0)), original);
}

// Replacing takes old marks off the selected pages only. The new numbering counts within the new
// selection, so page index 2 reads "new 1" and not "new 3", and the other pages keep the numbers
// of the first edit.
TEST(ReplaceMarks, OnlyTheSelectedPagesChange) {
    Doc doc = pages_doc(4);
    const std::vector<std::uint64_t> all{0, 1, 2, 3};
    ASSERT_TRUE(apply::add_header_footer(doc, all, footer("old <<1>>"), false, kDay));
    ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::uint64_t>{2}, footer("new <<1>>"), true, kDay));
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto streams = tagged_streams(doc, i, "HeaderFooter");
        // Exactly one stream per page shows that the old mark was replaced on the selected page
        // and not joined by a second one.
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(text_lines(streams[0]).at(0).text,
                  i == 2 ? "new 1" : fmt::format("old {}", i + 1));
    }
}

}  // namespace

}  // namespace apply_test
