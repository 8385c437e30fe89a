// The content interpreter on small store-built pages: glyphs, paths, shadings, images, streams
// split mid-operator or mid-comment, vertical text, optional content and hostile content.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_redact/interp.hpp"

namespace interp_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_redact::Area;
using quorvant_redact::RedactReport;
using redact_test::Doc;
namespace interp = quorvant_redact::interp;

// Widths: space 250, A 500, B 600, C 700 (codes 32..67, the rest 500); no descriptor, so the
// glyph box runs from -0.25 to 0.9 of the size.
std::string font_object(int num) {
    // The loop adds 32 entries for codes 33 to 64, so the array holds 1 + 32 + 3 = 36 widths, the
    // count that /FirstChar 32 and /LastChar 67 call for. Nearly every expected number below
    // depends on these widths.
    std::string w = "[250";
    for (int c = 33; c <= 64; ++c) w += " 500";
    w += " 500 600 700]";
    return std::to_string(num) +
           " 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 32 /LastChar 67 "
           "/Widths " +
           w + " >> endobj";
}

// Catalog, an empty page tree, the resources as object 3 and the test font as object 5.
Doc doc_with(const std::string& resources, std::vector<std::string> extra = {}) {
    // Number 4 is unused, and extra objects carry their own numbers, from 6 upwards in the tests
    // here. The font is added even when the resources don't name it, so a test only has to point
    // /F1 at 5 0 R.
    std::vector<std::string> objects{"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
                                     "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
                                     "3 0 obj " + resources + " endobj", font_object(5)};
    for (auto& e : extra) objects.push_back(std::move(e));
    return redact_test::doc_of(objects);
}

const std::string kFontRes = "<< /Font << /F1 5 0 R >> >>";

// What one interpreter pass gives back. An empty entry in texts means the stream was not
// rewritten, which text() shows as "<kept>"; an empty string means it was rewritten to nothing.
// The two must stay apart, since several tests expect "" and others expect "<kept>".
struct Run {
    interp::Output out;
    RedactReport stats;
    std::vector<std::optional<std::string>> texts;
    std::string text(std::size_t i = 0) const { return texts.at(i).value_or("<kept>"); }
};

// Runs the interpreter once over the pieces as consecutive content streams of one page. Scope and
// budget are new on each call, so counts and issued names start again, but the document is shared:
// copies stored by an apply pass are still there for the next call on the same doc.
Run run(Doc& doc, const std::vector<std::string>& pieces, const std::vector<Area>& marks,
        bool count_only = false) {
    Run r;
    quorvant_cos::budget::DecodeBudget budget;
    interp::Scope scope(marks, r.stats, budget, count_only);
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& p : pieces) bytes.emplace_back(p.begin(), p.end());
    // Object 3 holds the page resources by the convention of doc_with. The dictionary is copied
    // out because process() also gets the document itself and may add objects to it.
    const auto res = doc.get(3);
    const Dict resources = res && res->as_dict() ? *res->as_dict() : Dict{};
    r.out = interp::process(doc, scope, bytes, resources);
    for (const auto& c : r.out.contents)
        r.texts.push_back(c ? std::optional<std::string>(std::string(c->begin(), c->end()))
                            : std::nullopt);
    return r;
}

// A: 100..105, B: 105..111, C: 111..118 at size 10; y 97.5..109.
const std::string kAbc = "BT /F1 10 Tf 100 100 Td (ABC) Tj ET";
// Four of B's six units, clear of A, which ends at 105, and of C, which starts at 111. Against
// kAbc this mark removes exactly one glyph.
const Area kOverB{106, 90, 110, 120};

// A removed glyph is replaced by a TJ number that moves the pen as far as the glyph did, so the
// text after it stays in place. TJ subtracts its number in thousandths of the font size: B is 600
// wide, so -600 moves 6 units on at size 10.
TEST(InterpText, GlyphRewrites) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Area> marks;
        std::string want;  // "<kept>": the stream stays as it is
        std::uint64_t glyphs;
    };
    // The numbers fold in whatever else moved the pen. With -100 before B the sum is -100 - 600 =
    // -700. With 2 Tc it is -(600 + 200) = -800. A space with 5 Tw gives -(250 + 500) = -750. At
    // size 0 no number can express a move, so the array ends up empty. The quote operators are
    // split into Tw, Tc and T* because the string must become a TJ. One unit of overlap on B
    // leaves it, while 1.5 units in the zero-sum row remove it.
    const std::vector<Case> cases{
        {"Tj middle glyph", kAbc, {kOverB},
         "BT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\n", 1},
        {"TJ keeps outer numbers", "BT /F1 10 Tf 100 100 Td [(A) -100 (BC)] TJ ET",
         {{107, 90, 111, 120}}, "BT\n/F1 10 Tf\n100 100 Td\n[(A) -700 (C)] TJ\nET\n", 1},
        // B is drawn back over A, at 99..105: only B is under the mark.
        {"merged sum of zero stays", "BT /F1 10 Tf 100 100 Td [(A) 600 (BC)] TJ ET",
         {{99, 90, 100.5, 120}}, "BT\n/F1 10 Tf\n100 100 Td\n[(A) 0 (C)] TJ\nET\n", 1},
        {"Tc folds into the number", "BT /F1 10 Tf 2 Tc 100 100 Td (ABC) Tj ET",
         {{108, 90, 112, 120}}, "BT\n/F1 10 Tf\n2 Tc\n100 100 Td\n[(A) -800 (C)] TJ\nET\n", 1},
        {"space carries Tw", "BT /F1 10 Tf 5 Tw 100 100 Td (A C) Tj ET", {{105.5, 90, 107, 120}},
         "BT\n/F1 10 Tf\n5 Tw\n100 100 Td\n[(A) -750 (C)] TJ\nET\n", 1},
        {"Tfs 0 drops without a number", "BT /F1 0 Tf 100 100 Td (ABC) Tj ET",
         {{99, 99, 101, 101}}, "BT\n/F1 0 Tf\n100 100 Td\n[] TJ\nET\n", 3},
        {"double quote", "BT /F1 10 Tf 12 TL 100 112 Td 3 1 (ABC) \" ET", {{106, 90, 111, 120}},
         "BT\n/F1 10 Tf\n12 TL\n100 112 Td\n3 Tw\n1 Tc\nT*\n[(A) -700 (C)] TJ\nET\n", 1},
        {"single quote", "BT /F1 10 Tf 12 TL 100 112 Td (ABC) ' ET", {kOverB},
         "BT\n/F1 10 Tf\n12 TL\n100 112 Td\nT*\n[(A) -600 (C)] TJ\nET\n", 1},
        {"overlap of one unit stays", kAbc, {{110, 0, 111, 200}}, "<kept>", 0},
        {"no mark near", kAbc, {{300, 300, 400, 400}}, "<kept>", 0},
        {"hex string kept when nothing hit", "BT /F1 10 Tf 100 100 Td <414243> Tj ET",
         {{0, 0, 1, 1}}, "<kept>", 0},
        {"marks are never summed", kAbc, {{105, 90, 106, 120}, {106, 90, 107, 120}}, "<kept>",
         0},
        {"text matrix survives Q", "BT /F1 10 Tf q 100 100 Td Q (ABC) Tj ET", {kOverB},
         "BT\n/F1 10 Tf\nq\n100 100 Td\nQ\n[(A) -600 (C)] TJ\nET\n", 1},
        {"cm places the text", "2 0 0 2 0 0 cm BT /F1 5 Tf 50 50 Td (ABC) Tj ET", {kOverB},
         "2 0 0 2 0 0 cm\nBT\n/F1 5 Tf\n50 50 Td\n[(A) -600 (C)] TJ\nET\n", 1},
        {"unmatched Q changes nothing", "Q Q BT /F1 10 Tf 100 100 Td (ABC) Tj ET", {kOverB},
         "Q\nQ\nBT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\n", 1},
    };
    // Each row runs three times: apply, count-only on the same content, and count-only on what
    // apply wrote. The last shows that the rewritten text no longer places a glyph under the mark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = doc_with(kFontRes);
        // One piece goes in, so text() without an index is the whole result.
        const auto r = run(doc, {c.content}, c.marks);
        EXPECT_EQ(r.text(), c.want);
        EXPECT_EQ(r.stats.glyphs_removed, c.glyphs);
        EXPECT_FALSE(r.out.unreadable);
        // The count-only pass finds what the apply pass removed and changes nothing.
        const auto check = run(doc, {c.content}, c.marks, true);
        // Holds for the kept rows too, where both numbers are 0.
        EXPECT_EQ(check.out.findings, c.glyphs);
        EXPECT_FALSE(check.texts.at(0));
        // And once applied, nothing is left under the marks.
        if (r.texts.at(0)) {
            // Only rewritten streams are run again; for a kept stream the count-only pass above
            // has already read the same bytes.
            EXPECT_EQ(run(doc, {*r.texts[0]}, c.marks, true).out.findings, 0u);
        }
    }
}

// The flag depends on the font's writing direction and on there being a mark at all, not on a hit:
// the mark at 400..500 is far from the text at 100, 100 and still raises it.
TEST(InterpText, VerticalWritingRaisesTheFlag) {
    // The predefined encoding name ending in -V is what makes this font vertical; there is no CMap
    // stream to look into.
    const std::string type0 =
        "6 0 obj << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
        "/DescendantFonts [7 0 R] >> endobj";
    const std::string cid =
        "7 0 obj << /Type /Font /Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >> endobj";
    auto doc = doc_with("<< /Font << /V1 6 0 R /F1 5 0 R >> >>", {type0, cid});
    // The font reads two-byte codes, so this hex string shows two glyphs.
    const std::string content = "BT /V1 10 Tf 100 100 Td <00410042> Tj ET";
    EXPECT_TRUE(run(doc, {content}, {{400, 400, 500, 500}}).out.vertical_text);
    // Not without a mark, not for an empty string, not in the count-only pass, not for a
    // horizontal font.
    EXPECT_FALSE(run(doc, {content}, {}).out.vertical_text);
    // The text is empty although a mark is present, so a vertical font that draws nothing leaves
    // the flag down.
    EXPECT_FALSE(run(doc, {"BT /V1 10 Tf () Tj ET"}, {{0, 0, 1, 1}}).out.vertical_text);
    EXPECT_FALSE(run(doc, {content}, {{400, 400, 500, 500}}, true).out.vertical_text);
    EXPECT_FALSE(run(doc, {kAbc}, {{400, 400, 500, 500}}).out.vertical_text);

    // Here the encoding is an embedded CMap stream, so the direction has to come from its /WMode
    // entry and not from a known name.
    const std::string embedded =
        "8 0 obj << /Type /Font /Subtype /Type0 /Encoding 9 0 R /DescendantFonts [7 0 R] >> "
        "endobj";
    // WMode counts as a number: 1 and 1.0 both mean vertical, while a string holding the digit 1
    // does not.
    for (const auto& [mode, want] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"1.0", true}, {"0", false}, {"(1)", false}}) {
        SCOPED_TRACE(mode);
        // The stream body is empty, so the dictionary entry alone decides the result.
        auto d = doc_with("<< >>", {embedded, cid,
                                    "9 0 obj << /Type /CMap /WMode " + mode +
                                        " /Length {{len}} >>\nstream\n\nendstream\nendobj"});
        EXPECT_EQ(interp::is_vertical(d, *d.get(8)->as_dict()), want);
    }
}

// Painted paths are treated by shape. One that only passes by stays, a line through the mark loses
// just that subpath, a single filled box around the mark gets a hole, and other crossing fills go
// whole. A path that also clips keeps its W, with the painting operator turned into n, because
// dropping it would uncover what is drawn later.
TEST(InterpPaths, PaintedPathsUnderMarks) {
    struct Case {
        const char* name;
        std::string content;
        std::string want;
        std::uint64_t removed;
        // Not the same as removed. A plain box lying inside the mark is removed by the apply pass
        // but is no finding, while a triangle there is both. For a grid line through the mark it
        // is the other way round: one finding, but no removed path, since the rest of the path is
        // still painted.
        std::uint64_t found = 0;  // what the count-only pass finds under the mark
    };
    // The hole corners in the expected texts, such as 100 200 and 200 100, are this mark's
    // corners.
    const Area mark{100, 100, 200, 200};
    // The hole runs clockwise against the counterclockwise re, so the winding inside is 1 - 1 = 0,
    // and under f* it is crossed twice; either way nothing is painted there. Two boxes on top of
    // each other would leave 2 - 1 = 1, still filled, so that path goes whole. Under 0 1 -2 0 612
    // 0 cm a page x is 612 - 2y, so the mark's 100..200 becomes y 256..206. The line at 98.5 with
    // 4 w reaches 100.5, half a unit into the mark.
    const std::vector<Case> cases{
        {"fill inside a mark goes", "0 g 110 110 20 20 re f 1 g", "0 g\n1 g\n", 1},
        {"a shape inside a mark goes and is found", "110 110 m 130 110 l 120 130 l f", "", 1, 1},
        {"clip only stays", "110 110 20 20 re W n", "<kept>", 0},
        {"covered clip and fill becomes a clip", "q 110 110 20 20 re W f Q",
         "q\n110 110 20 20 re\nW\nn\nQ\n", 1},
        // A clipping path that crosses a mark keeps clipping what follows it.
        {"crossing clip and fill stays a clip", "q 50 50 100 100 re W f /Im Do Q",
         "q\n50 50 100 100 re\nW\nn\n/Im Do\nQ\n", 1, 1},
        {"crossing fill goes whole", "50 50 200 20 m 400 120 l 50 120 l h f", "", 1, 1},
        // Lines and boxes that don't enter the mark stay: a table's grid around a marked cell,
        // a box beside it.
        {"grid around the mark stays",
         "90 50 m 90 250 l 210 50 m 210 250 l 50 90 m 250 90 l 50 210 m 250 210 l S", "<kept>", 0},
        {"a grid line through the mark goes alone", "90 50 m 90 250 l 150 50 m 150 250 l S",
         "90 50 m\n90 250 l\nS\n", 0, 1},
        {"a wide line that reaches into the mark goes", "4 w 98.5 50 m 98.5 250 l S", "4 w\n", 1, 1},
        // A filled box holding the mark keeps everything outside it: the mark becomes a hole.
        {"background box gets a hole", "0 0 612 792 re f",
         "0 0 612 792 re\n100 200 m\n200 200 l\n200 100 l\n100 100 l\nh\nf\n", 0},
        {"even-odd box gets a hole", "50 50 300 300 re f*",
         "50 50 300 300 re\n100 200 m\n200 200 l\n200 100 l\n100 100 l\nh\nf*\n", 0},
        {"fill and stroke: the fill gets the hole, the outline stays", "0 0 612 792 re B",
         "0 0 612 792 re\n100 200 m\n200 200 l\n200 100 l\n100 100 l\nh\nf\n0 0 612 792 re\nS\n", 0},
        {"a box drawn twice over the mark goes whole", "0 0 612 792 re 0 0 612 792 re f", "", 1, 1},
        {"a box under a turned and scaled matrix gets its hole in its own space",
         "0 1 -2 0 612 0 cm 0 0 396 306 re f",
         "0 1 -2 0 612 0 cm\n0 0 396 306 re\n200 256 m\n200 206 l\n100 206 l\n100 256 l\nh\nf\n", 0},
        {"touching an edge stays", "200 100 50 50 re f", "<kept>", 0},
        {"n is never removed", "110 110 20 20 re n", "<kept>", 0},
        {"stroke outside stays", "300 300 m 400 400 l S", "<kept>", 0},
        {"cm maps the path", "0.5 0 0 0.5 0 0 cm 220 220 20 20 re f", "0.5 0 0 0.5 0 0 cm\n", 1},
        {"odd operand ignored", "150 150 m 160 160 170 l S", "", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = doc_with("<< >>");
        // Painting needs no resources here; the /Im in one row resolves to nothing and its Do is
        // passed through.
        const auto r = run(doc, {c.content}, {mark});
        EXPECT_EQ(r.text(), c.want);
        // Counts whole paths that lost their paint, so a path that only got a hole or lost one of
        // its subpaths adds 0.
        EXPECT_EQ(r.stats.paths_removed, c.removed);
        const auto counted = run(doc, {c.content}, {mark}, true);
        EXPECT_FALSE(counted.texts.at(0));
        EXPECT_EQ(counted.out.findings, c.found);
        // What the apply pass wrote leaves nothing to find.
        if (r.texts.at(0)) {
            // This also covers the rewritten boxes: a hole that matches the mark exactly must not
            // count as paint under it.
            EXPECT_EQ(run(doc, {*r.texts.at(0)}, {mark}, true).out.findings, 0u);
        }
    }
}

// A shading is not removed but fenced in: for each mark a clip is set from a huge outer box plus
// the mark, with W*, so the mark itself falls outside. Successive clips intersect, which leaves
// the area outside all marks, and the added q and Q keep these clips from reaching later content.
TEST(InterpShading, ClippedAwayFromEveryMark) {
    auto doc = doc_with("<< >>");
    // /Sh is not in the resources, so the rewrite can't depend on what the shading paints or how
    // large it is.
    const auto two = run(doc, {"/Sh sh"}, {{10, 10, 20, 20}, {30, 30, 40, 50}});
    // The outer box must be larger than anything visible, since whatever lies beyond it would be
    // clipped away too.
    const std::string outer = "-1000010 -1000010 m\n1000010 -1000010 l\n1000010 1000010 l\n"
                              "-1000010 1000010 l\nh\n";
    EXPECT_EQ(two.text(), "q\n" + outer + "10 10 m\n10 20 l\n20 20 l\n20 10 l\nh\nW*\nn\n" +
                              outer + "30 30 m\n30 50 l\n40 50 l\n40 30 l\nh\nW*\nn\n/Sh sh\nQ\n");
    // One operator was rewritten, so the count is 1 even though two marks were cut out.
    EXPECT_EQ(two.stats.shadings_clipped, 1u);
    // Mapped into the current user space.
    const auto scaled = run(doc, {"2 0 0 4 10 0 cm /Sh sh"}, {{10, 0, 30, 8}});
    EXPECT_NE(scaled.text().find("0 0 m\n0 2 l\n10 2 l\n10 0 l\nh\nW*"), std::string::npos)
        << scaled.text();
    // A mark beyond the clamp keeps its real corners.
    const auto huge = run(doc, {"/Sh sh"}, {{-2e6, 0, 5, 5}});
    // Had the corner been pulled in to the clamp, the strip of the mark left of it would not be
    // cut out.
    EXPECT_NE(huge.text().find("-2000000 0 m\n"), std::string::npos) << huge.text();
    // Cases where there is nothing to cut, or no way to express the cut, and the operator stays as
    // it is.
    struct Kept {
        const char* name;
        std::string content;
        std::vector<Area> marks;
    };
    // A mark with no width or height covers no area. Under an all-zero matrix the mark can't be
    // mapped back into user space, because the matrix has no inverse.
    for (const auto& k : std::vector<Kept>{
             {"zero-width mark", "/Sh sh", {{10, 10, 10, 20}}},
             {"zero-height mark", "/Sh sh", {{10, 10, 20, 10}}},
             {"singular CTM", "0 0 0 0 0 0 cm /Sh sh", {{10, 10, 20, 20}}},
             {"no marks", "/Sh sh", {}},
         }) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(run(doc, {k.content}, k.marks).texts.at(0));
    }
    // The count-only pass never rewrites, even where the apply pass would clip.
    EXPECT_FALSE(run(doc, {"/Sh sh"}, {{10, 10, 20, 20}}, true).texts.at(0));
}

TEST(InterpImages, InlineImages) {
    auto doc = doc_with("<< >>");
    // The matrix puts the unit square at 100..110 on both axes. The space after \x7f ends the hex
    // escape, which would otherwise take in the E, and also separates the data from EI.
    const std::string content = "q 10 0 0 10 100 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7f EI Q";
    // The mark covers one unit of ten in each direction, yet the whole inline image goes; there is
    // no clearing of single pixels as for image XObjects.
    const auto applied = run(doc, {content}, {{105, 105, 106, 106}});
    EXPECT_EQ(applied.text(), "q\n10 0 0 10 100 100 cm\nQ\n");
    EXPECT_EQ(applied.stats.images_removed, 1u);
    const auto counted = run(doc, {content}, {{105, 105, 106, 106}}, true);
    EXPECT_EQ(counted.out.findings, 1u);
    EXPECT_FALSE(counted.texts.at(0));
    EXPECT_FALSE(run(doc, {content}, {{110, 100, 120, 110}}).texts.at(0));  // edge only
}

// An image of 4 by 2 pixels at 8 bits of gray, so one byte of data is one pixel and eight
// characters fill it. Whatever is passed as extra lands in the image's dictionary, for example
// /SMask or /OC.
std::string image_object(int num, const std::string& extra, const std::string& data) {
    return std::to_string(num) +
           " 0 obj << /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 " +
           extra + " /Length {{len}} >>\nstream\n" + data + "\nendstream\nendobj";
}

// A form whose /BBox is given as four numbers; extra holds further dictionary entries such as
// /Matrix or /Resources.
std::string form_object(int num, const std::string& bbox, const std::string& extra,
                        const std::string& data) {
    return std::to_string(num) + " 0 obj << /Type /XObject /Subtype /Form /BBox [" + bbox + "] " +
           extra + " /Length {{len}} >>\nstream\n" + data + "\nendstream\nendobj";
}

// Name QVRedacted1 is already taken by object 7, so a copy made for this page has to be called
// QVRedacted2. Reusing the name would make the page draw the wrong image.
TEST(InterpImages, ImageXObjects) {
    auto doc = doc_with("<< /XObject << /Im1 6 0 R /QVRedacted1 7 0 R >> >>",
                        {image_object(6, "", "ABCDEFGH"), image_object(7, "", "abcdefgh")});
    // The image spans 100..140 by 100..120; pixels are 10 wide.
    const std::string content = "q 40 0 0 20 100 100 cm /Im1 Do Q";
    // The mark spans x 100..120 and the full height, which is the first two pixels of each of the
    // two rows.
    const auto half = run(doc, {content}, {{100, 90, 120, 130}});
    EXPECT_EQ(half.text(), "q\n40 0 0 20 100 100 cm\n/QVRedacted2 Do\nQ\n");
    ASSERT_EQ(half.out.added_xobjects.size(), 1u);
    EXPECT_EQ(half.out.added_xobjects[0].first, "QVRedacted2");
    // The rewritten content no longer draws Im1, so both its name and its object are reported as
    // dropped. Nothing is taken out of the resource dictionary at this point.
    EXPECT_EQ(half.out.dropped_names, std::vector<std::string>{"Im1"});
    EXPECT_EQ(half.out.dropped_refs, (std::vector<ObjRef>{{6, 0}}));
    EXPECT_EQ(half.stats.images_cleared, 1u);
    const auto added = doc.get(half.out.added_xobjects[0].second.num);
    ASSERT_TRUE(added && added->as_stream());
    // The argument limits the decoded size; 1 MiB is far more than the eight bytes expected.
    const auto pixels = added->as_stream()->decoded_within(1 << 20);
    ASSERT_TRUE(pixels);
    // Rows ABCD and EFGH lose their first two bytes each. The explicit length 8 is needed because
    // the text contains zero bytes, at the first of which a plain C string would end.
    EXPECT_EQ(std::string(pixels->begin(), pixels->end()), std::string("\0\0CD\0\0GH", 8));
    // The source image had no filter, so the copy is compressed anew and its dictionary must say
    // so.
    EXPECT_EQ(added->as_stream()->dict.name("Filter"), "FlateDecode");
    // The drawn image itself is left as it was for other users.
    EXPECT_EQ(doc.get(6)->as_stream()->decoded_within(100)->size(), 8u);

    // The mark extends past the image on all four sides. Clearing would leave an image of nothing
    // but zeros, so the Do itself goes and no copy is stored.
    const auto whole = run(doc, {content}, {{99, 99, 141, 121}});
    EXPECT_EQ(whole.text(), "q\n40 0 0 20 100 100 cm\nQ\n");
    EXPECT_EQ(whole.stats.images_removed, 1u);
    EXPECT_TRUE(whole.out.added_xobjects.empty());
    EXPECT_EQ(whole.out.dropped_names, std::vector<std::string>{"Im1"});

    // The count-only pass finds an image whose pixels under a mark are still there, and one a
    // mark covers whole; a cleared copy stays under its mark and is no finding.
    const auto counted = run(doc, {content}, {{100, 90, 120, 130}}, true);
    EXPECT_EQ(counted.out.findings, 1u);
    EXPECT_FALSE(counted.texts.at(0));
    EXPECT_EQ(run(doc, {content}, {{99, 99, 141, 121}}, true).out.findings, 1u);
    EXPECT_EQ(run(doc, {content}, {{140, 90, 150, 130}}, true).out.findings, 0u);  // edge only
    EXPECT_FALSE(run(doc, {content}, {{140, 90, 150, 130}}).texts.at(0));
    // The same picture as after the clearing above, now as the page's own image: the pixels under
    // the mark are zero already.
    auto cleared = doc_with("<< /XObject << /Im1 6 0 R >> >>",
                            {image_object(6, "", std::string("\0\0CD\0\0GH", 8))});
    EXPECT_EQ(run(cleared, {content}, {{100, 90, 120, 130}}, true).out.findings, 0u);
    // In a form the image is judged where the form draws it.
    auto nested = doc_with("<< /XObject << /Fm 8 0 R >> >>",
                           {image_object(6, "", "ABCDEFGH"),
                            form_object(8, "0 0 200 200", "/Resources << /XObject << /Im1 6 0 R >> >>",
                                        content)});
    EXPECT_EQ(run(nested, {"/Fm Do"}, {{100, 90, 120, 130}}, true).out.findings, 1u);

    // With a soft mask attached, clearing pixels is not tried: the mark that cleared half of the
    // plain image now removes the whole draw. The mask has image data of its own that would still
    // show a shape.
    auto masked = doc_with("<< /XObject << /Im1 6 0 R >> >>",
                           {image_object(6, "/SMask 7 0 R", "ABCDEFGH"),
                            image_object(7, "", "abcdefgh")});
    const auto removed = run(masked, {content}, {{100, 90, 120, 130}});
    EXPECT_EQ(removed.text(), "q\n40 0 0 20 100 100 cm\nQ\n");
    EXPECT_EQ(removed.stats.images_removed, 1u);
    EXPECT_EQ(run(masked, {content}, {{100, 90, 120, 130}}, true).out.findings, 1u);
}

// Reads a stored stream's data as text. Failures come back as marker strings, so a comparison
// fails with a readable message instead of dereferencing null.
std::string decoded(const Doc& doc, ObjRef ref) {
    const auto obj = doc.get(ref.num);
    const auto* stream = obj ? obj->as_stream() : nullptr;
    if (!stream) return "<no stream>";
    const auto bytes = stream->decoded_strict();
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<undecodable>";
}

// Offers the font next to the form, so a form without its own /Resources can still find /F1
// through the page.
const std::string kFormRes = "<< /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >>";

// A form may be drawn by other pages, so a change goes into a copy and only this page's Do is
// pointed at it. The source form has to be byte for byte the same afterwards.
TEST(InterpForms, AChangedFormIsCopiedForThisPageOnly) {
    struct Case {
        const char* name;
        std::string extra;  // in the form's dictionary
        Area mark;
        bool copied;
    };
    // /Matrix [1 0 0 1 300 0] shifts the form right by 300, so B lies at 405..411. The mark at
    // 106..110 then misses it, and the one at 406..410 hits it.
    const std::vector<Case> cases{
        {"own resources", "/Resources << /Font << /F1 5 0 R >> >>", kOverB, true},
        {"inherited resources", "", kOverB, true},
        {"box moved off the mark by /Matrix", "/Matrix [1 0 0 1 300 0]", kOverB, false},
        {"box moved onto the mark by /Matrix", "/Matrix [1 0 0 1 300 0]",
         {406, 90, 410, 120}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = doc_with(kFormRes, {form_object(6, "0 0 200 200", c.extra, kAbc)});
        const auto before = decoded(doc, {6, 0});
        // Counting comes first, on the same document, so anything it stored or changed would show
        // up in the apply pass that follows.
        const auto counted = run(doc, {"q /Fm Do Q"}, {c.mark}, true);
        EXPECT_EQ(counted.out.findings, c.copied ? 1u : 0u);
        EXPECT_TRUE(counted.out.copies.empty());
        EXPECT_EQ(counted.text(), "<kept>");

        const auto r = run(doc, {"q /Fm Do Q"}, {c.mark});
        EXPECT_EQ(decoded(doc, {6, 0}), before);
        // A form that loses nothing keeps its name and gets no copy, so pages without a hit don't
        // grow the document.
        if (!c.copied) {
            EXPECT_EQ(r.text(), "<kept>");
            EXPECT_TRUE(r.out.copies.empty());
            continue;
        }
        EXPECT_EQ(r.text(), "q\n/QVRedacted1 Do\nQ\n");
        ASSERT_EQ(r.out.copies.size(), 1u);
        ASSERT_EQ(r.out.added_xobjects.size(), 1u);
        const ObjRef copy = r.out.added_xobjects[0].second;
        EXPECT_EQ(r.out.added_xobjects[0].first, "QVRedacted1");
        // The old and new references are reported as a pair, which ties the copy to the form it
        // replaces.
        EXPECT_EQ(r.out.copies[0].old_ref, (ObjRef{6, 0}));
        EXPECT_EQ(r.out.copies[0].new_ref, copy);
        EXPECT_EQ(r.out.dropped_names, std::vector<std::string>{"Fm"});
        EXPECT_EQ(r.out.dropped_refs, std::vector<ObjRef>{(ObjRef{6, 0})});
        EXPECT_EQ(decoded(doc, copy), "BT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\n");
        const auto stored = doc.get(copy.num);
        // A length carried over from the source form would describe the old bytes, not the
        // rewritten ones.
        EXPECT_FALSE(stored->as_stream()->dict.get("Length"));
        EXPECT_EQ(stored->as_stream()->dict.name("Subtype"), "Form");
        EXPECT_EQ(r.stats.forms_copied, 1u);
        // The glyph removed inside the form counts towards the page's totals, next to the one
        // copied form.
        EXPECT_EQ(r.stats.glyphs_removed, 1u);
    }
}

TEST(InterpForms, FormsThatCannotBeFollowed) {
    // 51 forms, each drawing the next; the last paints under the mark.
    auto chain = [](int forms) {
        // Object 6 + i is form i + 1, and each has its own /Resources where /N names the next one.
        // With 51 forms the last is therefore object 56, and the page enters at object 6 through
        // /Fm.
        std::vector<std::string> objects;
        for (int i = 0; i < forms; ++i) {
            const int num = 6 + i;
            const bool last = i == forms - 1;
            objects.push_back(form_object(
                num, "0 0 1000 1000",
                last ? "/Resources << >>"
                     : "/Resources << /XObject << /N " + std::to_string(num + 1) + " 0 R >> >>",
                last ? "110 110 20 20 re f" : "/N Do"));
        }
        return doc_with(kFormRes, objects);
    };
    const Area mark{100, 100, 200, 200};
    {
        SCOPED_TRACE("50 nested forms are all followed");
        auto doc = chain(50);
        const auto r = run(doc, {"/Fm Do"}, {mark});
        EXPECT_EQ(r.stats.paths_removed, 1u);
        // The change in the innermost form spreads outwards: its copy has a new name, so the form
        // that draws it must change and be copied too, up to the page.
        EXPECT_EQ(r.stats.forms_copied, 50u);
        EXPECT_EQ(r.stats.forms_removed, 0u);
        EXPECT_EQ(r.out.copies.size(), 50u);
    }
    {
        SCOPED_TRACE("the 51st is removed whole");
        auto doc = chain(51);
        const auto r = run(doc, {"/Fm Do"}, {mark});
        // The fill in form 51 is never reached, so it can't be counted as a removed path; its Do
        // is taken out of form 50. That changes form 50, and with it all of the 50 outer forms are
        // copied.
        EXPECT_EQ(r.stats.paths_removed, 0u);
        EXPECT_EQ(r.stats.forms_removed, 1u);
        EXPECT_EQ(r.stats.forms_copied, 50u);
        // The 51st form is object 6 + 50 = 56.
        EXPECT_NE(std::find(r.out.dropped_refs.begin(), r.out.dropped_refs.end(), ObjRef{56, 0}),
                  r.out.dropped_refs.end());
        EXPECT_FALSE(r.out.error);
        // Counting leaves it be: nothing is known to be there.
        const auto counted = run(doc, {"/Fm Do"}, {mark}, true);
        EXPECT_EQ(counted.out.findings, 0u);
    }
    {
        SCOPED_TRACE("damaged data of its own");
        // The data claims to be compressed but isn't, so it can't be decoded, and its box does
        // touch the mark.
        auto doc = doc_with(kFormRes, {form_object(6, "0 0 200 200", "/Filter /FlateDecode",
                                                   "not flate at all")});
        const auto r = run(doc, {"0 g /Fm Do"}, {mark});
        // When the content under a mark can't be read, the form is dropped rather than drawn
        // unseen. This is an outcome and not an error: the page is still rewritten.
        EXPECT_EQ(r.text(), "0 g\n");
        EXPECT_EQ(r.stats.forms_removed, 1u);
        EXPECT_FALSE(r.out.error);
        const auto counted = run(doc, {"0 g /Fm Do"}, {mark}, true);
        // Counting reports only what it has seen, so an undecodable form adds no finding although
        // the apply pass removes it.
        EXPECT_EQ(counted.out.findings, 0u);
        EXPECT_EQ(counted.text(), "<kept>");
    }
}

// Three limits on following forms: the box test comes before any decoding, the number of draws on
// a page is capped, and a copy that can't be completed must not be put in place.
TEST(InterpForms, AllowanceAndBudget) {
    const Area mark{0, 0, 5, 5};
    {
        SCOPED_TRACE("a box that misses every mark is never decoded");
        auto doc = doc_with(kFormRes, {form_object(6, "0 0 10 10", "/Filter /FlateDecode",
                                                   "not flate at all")});
        for (const bool counting : {false, true}) {
            // The scope is built by hand because run() keeps its budget to itself, and the budget
            // is what this case looks at.
            RedactReport stats;
            quorvant_cos::budget::DecodeBudget budget;
            const std::vector<Area> far{{300, 300, 310, 310}};
            interp::Scope scope(far, stats, budget, counting);
            const std::string content = "/Fm Do /Fm Do";
            const std::vector<std::vector<std::uint8_t>> pieces{{content.begin(), content.end()}};
            const auto out = interp::process(doc, scope, pieces, Dict{*doc.get(3)->as_dict()});
            EXPECT_FALSE(out.contents[0]);
            EXPECT_EQ(budget.streams_left, quorvant_cos::budget::kDefaultStreams);
            // Neither the stream count nor the byte allowance has moved, so the damaged data was
            // never touched. Had it been decoded, the apply pass would have removed the form as in
            // the test above.
            EXPECT_EQ(budget.remaining, budget.limit);
            EXPECT_EQ(stats.forms_removed, 0u);
        }
    }
    {
        SCOPED_TRACE("more than 50000 forms on one page");
        auto doc = doc_with(kFormRes, {form_object(6, "0 0 10 10", "", "0 g")});
        std::string content;
        // The bound is inclusive, so there are 50,001 draws, one more than allowed.
        for (int i = 0; i <= 50'000; ++i) content += "/Fm Do ";
        const auto r = run(doc, {content}, {mark});
        ASSERT_TRUE(r.out.error);
        EXPECT_EQ(r.out.error->message(),
                  "stream data could not be decoded: the page draws more than 50000 form XObjects");
        // The form only sets a colour, so no draw asks for a copy; the error comes from the number
        // of draws alone.
        EXPECT_EQ(r.stats.forms_copied, 0u);
        const auto counted = run(doc, {content}, {mark}, true);
        // Counting turns the limit into a finding instead of an error, so a page that was not read
        // to its end doesn't pass for one with nothing under its marks.
        EXPECT_EQ(counted.out.findings, 1u);
        EXPECT_FALSE(counted.out.error);
    }
    {
        SCOPED_TRACE("a failed pruning of the copy keeps the Do");
        // The copy's properties can only be pruned through the inheriting form, whose data is
        // damaged; its box misses the mark, so the walk itself never decodes it.
        auto doc = doc_with(kFormRes,
                            {form_object(6, "0 0 200 200",
                                         "/Resources << /Font << /F1 5 0 R >> /XObject << /In 7 0 R "
                                         ">> /Properties << /P0 << /MCID 1 >> >> >>",
                                         kAbc + " /In Do"),
                             form_object(7, "500 500 510 510", "/Filter /FlateDecode", "damaged")});
        // kOverB hits B inside form 6 and so forces a copy of it. Form 7 has no resources of its
        // own and takes those of form 6, so it matters for which properties the copy may lose.
        const auto r = run(doc, {"/Fm Do"}, {kOverB});
        ASSERT_TRUE(r.out.error);
        // The page must not name a copy that was never finished, so an error leaves the Do, the
        // list of copies and the counter as they were.
        EXPECT_EQ(r.text(), "<kept>");
        EXPECT_TRUE(r.out.copies.empty());
        EXPECT_EQ(r.stats.forms_copied, 0u);
    }
}

// Properties such as /ActualText can repeat the text that was just removed, so each section around
// a removed glyph loses them. The cleaned list is written inline into the BDC; the entry in the
// resources may also serve sections that were not hit and is left alone.
TEST(InterpMarked, SectionsThatLostContentLoseTheirTexts) {
    const std::string res =
        "<< /Font << /F1 5 0 R >> /Properties << /P0 << /ActualText (ABC) /Lang (en) >> "
        "/P1 << /ActualText (ABC) >> >> >>";
    // Both strings draw the same text, one at y 100 within the mark's 90..120 and one at y 300
    // above it.
    const std::string hit = "BT /F1 10 Tf 100 100 Td (ABC) Tj ET";
    const std::string miss = "BT /F1 10 Tf 100 300 Td (ABC) Tj ET";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> want;
        std::uint64_t cleaned;
    };
    // Of the keys used here, /ActualText, /Alt, /E and /T go, while /Lang and /MCID stay. A
    // section is judged only once its content has been seen, so its BDC may lie in a stream that
    // was already read, and that stream is then rewritten too. A section left open at the end is
    // cleaned the same way, without an EMC being added.
    const std::vector<Case> cases{
        {"the touched span loses its text inline, the other keeps the shared entry",
         {"/Span /P0 BDC " + hit + " EMC /Span /P1 BDC " + miss + " EMC"},
         {"/Span <</Lang (en)>> BDC\nBT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\nEMC\n"
          "/Span /P1 BDC\nBT\n/F1 10 Tf\n100 300 Td\n(ABC) Tj\nET\nEMC\n"},
         1},
        {"enclosing sections are touched too",
         {"/Div << /Alt (x) >> BDC /Span << /E (y) /T (z) >> BDC " + hit + " EMC EMC"},
         {"/Div <<>> BDC\n/Span <<>> BDC\nBT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\n"
          "EMC\nEMC\n"},
         2},
        {"a property list without texts stays",
         {"/Span << /MCID 3 >> BDC " + hit + " EMC"},
         {"/Span <</MCID 3>> BDC\nBT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\nEMC\n"},
         0},
        {"a section opened in an earlier stream rewrites that stream",
         {"/Span /P1 BDC", hit + " EMC"},
         {"/Span <<>> BDC\n", "BT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\nEMC\n"},
         1},
        {"a section left open is closed at the end", {"/Span /P1 BDC " + hit},
         {"/Span <<>> BDC\nBT\n/F1 10 Tf\n100 100 Td\n[(A) -600 (C)] TJ\nET\n"}, 1},
        {"untouched sections change nothing", {"/Span /P0 BDC " + miss + " EMC"}, {"<kept>"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = doc_with(res);
        const auto before = *doc.get(3);
        const auto r = run(doc, c.pieces, {kOverB});
        ASSERT_EQ(r.texts.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(r.text(i), c.want[i]) << i;
        // Counts sections whose list lost something: the nested pair gives 2, and the list holding
        // just /MCID gives 0 although its section was hit.
        EXPECT_EQ(r.stats.properties_cleaned, c.cleaned);
        // The comparison covers the whole resource object, including the shared /P0 and /P1
        // entries.
        EXPECT_EQ(*doc.get(3), before);
        const auto counted = run(doc, c.pieces, {kOverB}, true);
        EXPECT_EQ(counted.stats.properties_cleaned, 0u);
    }
}

// The pieces of a page are read as one sequence but written back one by one, so each rewritten
// stream must still fit the untouched one beside it.
TEST(InterpPieces, CommentsAndOperatorsAcrossStreams) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> want;
    };
    const Area mark{100, 100, 200, 200};
    // A rewritten stream that ended inside a comment keeps a bare %, or the next stream's "on"
    // would turn into an operator. Where the comment began in a kept stream, the rewritten one
    // starts with a newline to end it. An operator split over two streams is written whole into
    // the stream that holds its keyword, so operands 300 300 move to the second stream, and both
    // change although nothing was removed.
    const std::vector<Case> cases{
        {"unchanged streams keep their bytes", {"110 110 20 20 re f", "1 0 0 RG % note"},
         {"", "<kept>"}},
        {"comment open at the end of a rewritten stream", {"110 110 20 20 re f % runs", "on\n0 g"},
         {"%", "<kept>"}},
        {"comment continued into a rewritten stream", {"0 g % runs", "on\n110 110 20 20 re f"},
         {"<kept>", "\n"}},
        {"operator split between streams", {"0 g 110 110", "20 20 re f 1 g"},
         {"0 g\n", "1 g\n"}},
        {"split operator that stays", {"0 g 300 300", "20 20 re f"},
         {"0 g\n", "300 300 20 20 re\nf\n"}},
        {"state carries over", {"BT /F1 10 Tf", "100 100 Td (ABC) Tj ET"},
         {"<kept>", "100 100 Td\n[(A) -600 (C)] TJ\nET\n"}},
        {"path buffered at a stream end is written there", {"300 300 m", "400 400 l S"},
         {"<kept>", "<kept>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = doc_with(kFontRes);
        // The text row needs the narrow mark over B, since the 100..200 mark would also take A and
        // C. Wrapping the literal in std::string makes this a comparison of characters and not of
        // pointers.
        const auto r = run(doc, c.pieces, c.name == std::string("state carries over")
                                              ? std::vector<Area>{kOverB}
                                              : std::vector<Area>{mark});
        ASSERT_EQ(r.texts.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(r.text(i), c.want[i]) << i;
    }
}

// Malformed and oversized input must come back as a result, never as an exception. The unreadable
// flag tells content that could not be fully parsed from content that parses but makes no sense.
TEST(InterpHostile, BoundedAndNeverThrowing) {
    auto doc = doc_with(kFontRes, {image_object(6, "", "AB")});
    struct Case {
        const char* name;
        std::string content;
        bool unreadable;
    };
    std::string deep;
    // The bound is inclusive, so this nests one q deeper than the interpreter allows.
    for (std::size_t i = 0; i <= interp::kMaxSaveDepth; ++i) deep += "q ";
    std::string many;
    for (int i = 0; i < 50'000; ++i) many += "1 0 0 1 0 0 cm 0 0 m 1 1 l S ";
    // Operands of the wrong kind leave the flag down, as the operators are still recognised. Stray
    // closing brackets raise it, because bytes had to be skipped. The image is 4 by 2 pixels and
    // needs 8 bytes but has 2, which is a matter of the image and not of the content stream.
    const std::vector<Case> cases{
        {"too deep q nesting", deep + kAbc, true},
        {"many operators", many, false},
        {"broken operands", "BT /F1 Tf (A) 1 2 3 Tm /F9 10 Tf [(A) /X 3] TJ \" ' Tz Tr ( TJ", true},
        {"skipped bytes", "0 g ) ] >> 1 g", true},
        {"wrong operand kinds", "(x) (y) cm /N re /Q Td [1] Tf /Im1 Do 4 Do () sh", false},
        {"short image data", "q 100 0 0 100 50 50 cm /Im1 Do Q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string res_content = c.content;
        auto d = doc_with("<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >>",
                          {image_object(6, "", "AB")});
        // The second mark lies inside the first, so overlapping marks are exercised along with the
        // broken content.
        const auto r = run(d, {res_content}, {{0, 0, 120, 120}, {60, 60, 61, 61}});
        EXPECT_EQ(r.out.unreadable, c.unreadable);
        (void)run(d, {res_content}, {{0, 0, 120, 120}}, true);
    }
}

// Names are unique per scope and not just per dictionary. After QVRedacted3 was issued, the next
// call gives 4 although the dictionary still lacks 3, and an empty dictionary gives 5 and not 1.
// Forms nested in a page have their own dictionaries but share this numbering.
TEST(InterpNames, FreshNames) {
    RedactReport stats;
    quorvant_cos::budget::DecodeBudget budget;
    const std::vector<Area> marks;
    interp::Scope scope(marks, stats, budget);
    Dict xobjects;
    xobjects.set("QVRedacted1", Object::integer(1));
    xobjects.set("QVRedacted2", Object::integer(1));
    EXPECT_EQ(interp::fresh_name(scope, xobjects), "QVRedacted3");
    EXPECT_EQ(interp::fresh_name(scope, xobjects), "QVRedacted4");
    EXPECT_EQ(interp::fresh_name(scope, Dict{}), "QVRedacted5");
    EXPECT_EQ(scope.issued.size(), 3u);
}

TEST(InterpScope, CoveredAndOverlap) {
    const std::vector<Area> marks{{0, 0, 10, 10}, {10, 0, 20, 10}};
    // An overhang of 0.01 is still taken as covered, while 0.02 is not; this absorbs rounding in
    // computed boxes.
    EXPECT_TRUE(interp::Scope::covered(marks, {-0.01, 0, 10, 10}));
    EXPECT_FALSE(interp::Scope::covered(marks, {-0.02, 0, 10, 10}));
    EXPECT_FALSE(interp::Scope::covered(marks, {5, 0, 15, 10}));  // spread over two marks
    EXPECT_FALSE(interp::Scope::covered(marks, {std::nan(""), 0, 5, 5}));
    // Boxes that merely share an edge don't overlap. This is the rule behind the edge-only cases
    // in the tests above.
    EXPECT_FALSE(interp::overlaps({10, 0, 20, 10}, {0, 0, 10, 10}));
    EXPECT_TRUE(interp::overlaps({9.9, 0, 20, 10}, {0, 0, 10, 10}));
    // A box with an undefined coordinate neither overlaps nor is covered, so both questions are
    // answered with false instead of by chance.
    EXPECT_FALSE(interp::overlaps({std::nan(""), 0, 20, 10}, {0, 0, 10, 10}));
}

TEST(InterpNumbers, WrittenForm) {
    EXPECT_EQ(interp::number(-600), Object::integer(-600));
    EXPECT_EQ(interp::number(1.23456), Object::real(1.2346));
    EXPECT_EQ(interp::number(-0.00005), Object::real(-0.0001));
    EXPECT_EQ(interp::number(2.00001), Object::integer(2));
    EXPECT_EQ(interp::number(1e16), Object::real(1e16));
}

// ---- optional content ----

struct Layers {
    // Members are initialised in the order they are declared, and scope is built from marks, stats
    // and budget, so it has to stay last.
    Doc doc;
    RedactReport stats;
    quorvant_cos::budget::DecodeBudget budget;
    std::vector<Area> marks;
    interp::Scope scope;
    explicit Layers(std::vector<std::string> objects)
        : doc(doc_with("<< >>", std::move(objects))), scope(marks, stats, budget) {
        scope.drop_hidden_layers = true;
        // The set of hidden groups is given directly; the test catalog has no optional content
        // settings to derive it from.
        scope.hidden_groups = {{10, 0}};
    }
    // Asks by reference, the way a /Properties or /OC entry names a group or membership.
    bool hidden(std::uint32_t num) { return scope.layer_hidden(doc, Object(ObjRef{num, 0})); }
};

const std::string kGroupA = "10 0 obj << /Type /OCG /Name (A) >> endobj";  // hidden
const std::string kGroupB = "11 0 obj << /Type /OCG /Name (B) >> endobj";  // visible

// The membership is object 20 in these tests, next to groups 10 and 11.
std::string ocmd(const std::string& body) { return "20 0 obj << /Type /OCMD " + body + " >> endobj"; }

// Group 10 is hidden and group 11 visible, so each verdict follows from the policy. AnyOff on the
// visible group 11 alone finds none off and is hidden; an unknown policy is hidden where the
// default any-on would be visible.
TEST(InterpLayers, Verdicts) {
    struct Case {
        const char* name;
        std::string membership;
        bool hidden;
        // If a membership that names hidden group A turns out visible, its content stays and still
        // refers to A, so A has to be kept.
        bool keeps_a;
    };
    const std::vector<Case> cases{
        {"any-on by default", "/OCGs [10 0 R 11 0 R]", false, true},
        {"AllOn", "/OCGs [10 0 R 11 0 R] /P /AllOn", true, false},
        {"AnyOff", "/OCGs [11 0 R] /P /AnyOff", true, false},
        {"AllOff", "/OCGs [10 0 R 11 0 R] /P /AllOff", true, false},
        {"unknown policy is AllOn", "/OCGs [10 0 R 11 0 R] /P /Sometimes", true, false},
        {"empty membership", "/OCGs []", false, false},
        {"single group by reference", "/OCGs 10 0 R", true, false},
        {"VE Not hidden", "/VE [/Not 10 0 R]", false, true},
        {"VE And", "/VE [/And 10 0 R 11 0 R]", true, false},
        {"VE Or", "/VE [/Or 10 0 R 11 0 R]", false, true},
        {"VE cycle", "/VE 21 0 R", true, false},
        {"VE undecidable, member hidden", "/OCGs [10 0 R] /VE [/Xor 11 0 R]", true, false},
        // Visible, but the groups it names can't all be collected: every hidden group is kept.
        {"VE undecidable, no hidden mention", "/VE [/Xor 11 0 R]", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cyclic expression in object 21 names visible group 11 before itself. It still gives
        // hidden, so the one visible operand does not settle the Or.
        Layers l({kGroupA, kGroupB, ocmd(c.membership), "21 0 obj [/Or 11 0 R 21 0 R] endobj"});
        EXPECT_EQ(l.hidden(20), c.hidden);
        EXPECT_EQ(l.scope.keep.contains({10, 0}), c.keeps_a);
        EXPECT_EQ(l.hidden(20), c.hidden);  // cached
        // One entry after two calls: the second call was answered from the cache, and the groups
        // looked at on the way have no entries of their own.
        EXPECT_EQ(l.scope.verdicts.size(), 1u);
    }
    Layers plain({kGroupA, kGroupB});
    EXPECT_TRUE(plain.hidden(10));
    EXPECT_FALSE(plain.hidden(11));
    plain.scope.drop_hidden_layers = false;
    // The verdict cached for group 10 says hidden and would outlive the changed setting, so the
    // cache is emptied first.
    plain.scope.verdicts.clear();
    EXPECT_FALSE(plain.hidden(10));
}

TEST(InterpLayers, DeepAndLargeExpressionsAreCautious) {
    // 65 nested Not levels around a visible group, and an Or of 4,097 visible groups.
    std::vector<std::string> chain{kGroupA, kGroupB};
    // Objects 40 to 109 form 70 levels of Not around visible group 11. An even number of negations
    // would come out visible, so the hidden verdict shows that evaluation stopped at its depth
    // limit.
    for (int i = 0; i < 70; ++i)
        chain.push_back(std::to_string(40 + i) + " 0 obj [/Not " +
                        (i == 69 ? std::string("11") : std::to_string(41 + i)) + " 0 R] endobj");
    const std::string deep = "40 0 R";
    // Every operand is visible, so evaluating this Or in full would give visible. The hidden
    // verdict comes from its size: 4,096 references plus one nested Or.
    std::string wide = "[/Or";
    for (int i = 0; i < 4'096; ++i) wide += " 11 0 R";
    wide += " [/Or 11 0 R]]";
    for (const auto& ve : {deep, wide}) {
        auto objects = chain;
        objects.push_back(ocmd("/VE " + ve));
        Layers l(objects);
        EXPECT_TRUE(l.hidden(20));
    }
}

TEST(InterpLayers, HiddenContentDropped) {
    // /L1 reaches hidden group 10 through a membership, /LV names visible group 11 directly, and
    // the image carries its own /OC entry.
    auto doc = doc_with(
        "<< /Properties << /L1 20 0 R /LV 11 0 R >> /XObject << /Im 30 0 R >> >>",
        {kGroupA, kGroupB, "20 0 obj << /Type /OCMD /OCGs [10 0 R] >> endobj",
         image_object(30, "/OC 10 0 R", "ABCDEFGH")});
    RedactReport stats;
    quorvant_cos::budget::DecodeBudget budget;
    // No marks at all: dropping hidden layers works independently of them.
    const std::vector<Area> marks;
    interp::Scope scope(marks, stats, budget, false);
    scope.drop_hidden_layers = true;
    scope.hidden_groups = {{10, 0}};
    // The first section holds a nested /Tag section, whose BMC and EMC go with it. /Missing can't
    // be resolved and counts as visible. The last EMC closes nothing and is passed through, so it
    // must not be paired with a dropped section.
    const std::string content =
        "0 g /OC /L1 BDC 1 g /Tag BMC 2 g EMC EMC /OC /LV BDC 3 g EMC /OC /Missing BDC 5 g EMC "
        "/Im Do EMC";
    const std::vector<std::vector<std::uint8_t>> pieces{{content.begin(), content.end()},
                                                        {'4', ' ', 'g'}};
    const auto out = interp::process(doc, scope, pieces, *doc.get(3)->as_dict());
    ASSERT_TRUE(out.contents[0] && out.contents[1]);
    // The colours a hidden section sets still hold after it: only its marking goes.
    EXPECT_EQ(std::string(out.contents[0]->begin(), out.contents[0]->end()),
              "0 g\n1 g\n2 g\n/OC /LV BDC\n3 g\nEMC\n/OC /Missing BDC\n5 g\nEMC\nEMC\n");
    EXPECT_EQ(std::string(out.contents[1]->begin(), out.contents[1]->end()), "4 g\n");
    // The section and the image count once each; the nested /Tag section adds nothing.
    EXPECT_EQ(scope.hidden_count, 2u);
    EXPECT_EQ(out.dropped_names, std::vector<std::string>{"Im"});
}

// What a hidden section paints goes; the state it leaves for what follows stays: the stack, the
// line width, the clip, the text object and the place its text moved to.
TEST(InterpLayers, HiddenSectionKeepsItsState) {
    // The font has no /Widths, so the advance of the hidden text must come from the standard
    // Helvetica metrics, where a and b are 556 each.
    auto doc = doc_with("<< /Properties << /L1 20 0 R >> /Font << /F1 << /Type /Font /Subtype "
                        "/Type1 /BaseFont /Helvetica >> >> >>",
                        {kGroupA, "20 0 obj << /Type /OCMD /OCGs [10 0 R] >> endobj"});
    RedactReport stats;
    quorvant_cos::budget::DecodeBudget budget;
    const std::vector<Area> marks;
    interp::Scope scope(marks, stats, budget, false);
    scope.drop_hidden_layers = true;
    scope.hidden_groups = {{10, 0}};
    // The hidden section opens a q that is closed after its end, and ends a text object begun
    // before it. Dropping everything between BDC and EMC would leave both pairs unbalanced.
    const std::string content =
        "BT /F1 10 Tf 20 20 Td /OC /L1 BDC q 2 w 0 0 5 5 re f 0 0 9 9 re W n (ab) Tj ET EMC "
        "BT (c) Tj ET Q";
    const std::vector<std::vector<std::uint8_t>> pieces{{content.begin(), content.end()}};
    const auto out = interp::process(doc, scope, pieces, *doc.get(3)->as_dict());
    ASSERT_TRUE(out.contents[0]);
    // The 5 by 5 fill is gone, while the 9 by 9 clip and 2 w remain. The string ab becomes the
    // bare number -(556 + 556) = -1112, which moves the pen without painting.
    EXPECT_EQ(std::string(out.contents[0]->begin(), out.contents[0]->end()),
              "BT\n/F1 10 Tf\n20 20 Td\nq\n2 w\n0 0 9 9 re\nW\nn\n[-1112] TJ\nET\nBT\n(c) Tj\nET\nQ\n");
    EXPECT_EQ(scope.hidden_count, 1u);
}

}  // namespace
namespace {

// A form drawn 60,000 times with the same outcome: one copy serves every draw until the
// allowance ends the page.
TEST(InterpForms, OneFormDrawnOverAndOver) {
    // The fill is exactly the size of the mark, so the copy loses its only content.
    auto doc = doc_with(kFormRes, {form_object(6, "0 0 10 10", "/Resources << >>", "0 0 5 5 re f")});
    std::string content;
    for (int i = 0; i < 60'000; ++i) content += "/Fm Do ";
    const auto r = run(doc, {content}, {{0, 0, 5, 5}});
    ASSERT_TRUE(r.out.error);
    EXPECT_EQ(r.out.error->message(),
              "stream data could not be decoded: the page draws more than 50000 form XObjects");
    // 50,000 draws share one copy. A copy per draw would add that many objects to the document.
    EXPECT_EQ(r.stats.forms_copied, 1u);
    EXPECT_EQ(r.out.copies.size(), 1u);
    ASSERT_EQ(r.out.added_xobjects.size(), 1u);
    const std::string text = r.text();
    // The first /Fm Do left over stands right after 50,000 rewritten draws of 16 characters each,
    // at offset 800,000. So draws within the allowance were redirected, and the one that exceeded
    // it was left unchanged.
    EXPECT_EQ(text.find("/Fm Do"), 50'000u * std::string("/QVRedacted1 Do\n").size());
    EXPECT_EQ(decoded(doc, r.out.added_xobjects[0].second), "");
}

}  // namespace

}  // namespace interp_test
