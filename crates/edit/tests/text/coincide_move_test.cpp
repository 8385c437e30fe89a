// Taking text out with the copies drawn at its place, and moving paragraphs by wrapping their
// showing operators.

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"

#include "line_maker.hpp"
#include "text_support.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace coincide_move_test {

namespace {

using namespace text_test;
namespace rewrite = quorvant_edit::text::rewrite;
namespace lines = quorvant_edit::text::lines;

TEST(Coinciding, WhichCopiesGo) {
    const TextLine q = make_line("Hello", 100, 700, 10, 50);
    const auto at = [](double x, double y, double size = 10, std::string text = "Hello") {
        return make_line(std::move(text), x, y, size, 50);
    };
    // Takes the line by value, so the caller's line keeps its matrix. A non-zero b tilts the
    // baseline, and with all else equal that alone must keep the copy on the page.
    const auto turned = [&](TextLine l, double b) {
        l.matrix.b = b;
        return l;
    };
    struct Case {
        const char* name;
        TextLine p;
        bool goes;
    };
    // Ordered comparisons with NaN are false, so the outcome depends on how the size test is
    // phrased. This case fixes it: an unknown size does not protect a copy.
    TextLine nan_size = at(100, 700);
    nan_size.size = NAN;
    // The lines are 50 wide: a copy starting at 125 shares 25 with q, exactly half, and stays,
    // while one at 124.9 shares 25.1 and goes.
    const std::vector<Case> cases = {
        {"a shadow offset by half a point", at(100.5, 699.5), true},
        {"a fake-bold copy", at(100.3, 700), true},
        {"a copy 2.9 above", at(100, 702.9), true},
        {"a copy 3.1 above stays", at(100, 703.1), false},
        {"trimmed texts compare", at(100, 700, 10, " Hello\t"), true},
        {"another visible text stays", at(100, 700, 10, "Other"), false},
        {"an invisible layer of another text goes", invisible(at(100, 700, 10, "0ther")), true},
        {"a size below 0.8 stays", at(100, 700, 7.99), false},
        {"a size of 0.8 goes", at(100, 700, 8), true},
        {"a size that is not a number yields", nan_size, true},
        {"another direction stays", turned(at(100, 700), 0.1), false},
        {"overlapping exactly half stays", at(125, 700), false},
        {"more than half goes", at(124.9, 700), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TextLine> page = {q, c.p};
        const auto got = rewrite::coincident_ops(page, std::vector{q});
        EXPECT_TRUE(got.contains(q.ops[0])); // the removed line itself
        // The result holds operator indices, not lines. The cases that stay work only because p's
        // first operator differs from q's, which is in the set whatever p is.
        EXPECT_EQ(got.contains(c.p.ops[0]), c.goes);
    }
    // Two invisible lines of different texts are not each other's layer.
    const TextLine hidden = invisible(q);
    // One operator in the result means the hidden line took only itself. Being invisible excuses a
    // different text only when the other line is visible.
    const std::vector<TextLine> both = {hidden, invisible(at(100, 700, 10, "Other"))};
    EXPECT_EQ(rewrite::coincident_ops(both, std::vector{hidden}).size(), 1u);
    // A line without area coincides with nothing, not even itself.
    TextLine flat = q;
    // Setting the top edge equal to the bottom edge gives the box zero height, so there is no area
    // from which a share of overlap could be formed.
    flat.bounds[3] = flat.bounds[1];
    EXPECT_TRUE(rewrite::coincident_ops(std::vector{flat}, std::vector{flat}).empty());
}

TEST(Coinciding, ClippingCopyRefusesTheRemoval) {
    const TextLine q = make_line("Hello", 100, 700, 10, 50);
    TextLine clip = make_line("Hello", 100, 700, 10, 50);
    clip.clipping = true;
    const std::vector<TextLine> page = {q, clip};
    // Not const, because the clipping line's operator is taken out of the set below to show that
    // the refusal depends on the set and not on the page merely holding clipping text.
    auto removal = rewrite::coincident_ops(page, std::vector{q});
    const auto refused = rewrite::refuse_clipping_text(page, removal);
    // A false result carries the refusal and its message; a true one, as at the end of this test,
    // means the removal may go ahead.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "text used as a clipping path cannot be edited: its glyphs mask the artwork behind "
              "them");
    // The same clipping line elsewhere is not taken out and refuses nothing.
    removal.erase(clip.ops[0]);
    EXPECT_TRUE(rewrite::refuse_clipping_text(page, removal));
}

TEST(Coinciding, RemovalRule) {
    const std::string content = "BT (a) Tj (b) Tj (c) Tj ET";
    lines::StreamList streams(1);
    streams[0].bytes = edit_test::bytes_of(content);
    const auto pieces = lines::join(streams);
    const auto ops = quorvant_content::parse_pieces(pieces.bytes, pieces.ends).ops;
    // The cases below address operators by index: BT is 0, the three Tj are 1 to 3 and ET is 4.
    ASSERT_EQ(ops.size(), 5u);
    const std::vector<interp::Op> block = ops_of("(new) Tj");
    struct Case {
        const char* name;
        std::set<std::uint64_t> removal;
        // The index in the original operator list at which the block is written. It may name a
        // removed operator or a kept one; with {1, 3} removed, positions 1 and 2 give the same
        // result because nothing survives between them. In the last case 4 puts the block in front
        // of ET, still inside the text object.
        std::size_t insert_at;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"in place of a removed operator", {1, 3}, 1, "BT (new) Tj (b) Tj ET"},
        {"in front of a kept one", {1, 3}, 2, "BT (new) Tj (b) Tj ET"},
        {"kept and nothing removed", {}, 4, "BT (a) Tj (b) Tj (c) Tj (new) Tj ET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out =
            lines::splice(pieces, ops, rewrite::removal_rule(c.removal, c.insert_at, block));
        // The splice hands back one byte string per input stream, and there was one stream going
        // in.
        ASSERT_EQ(out.size(), 1u);
        // Compare operators, not spacing.
        const auto got = quorvant_content::parse_pieces(out[0], {}).ops;
        const auto want = ops_of(c.want);
        // Stops here on a length mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), want.size()) << std::string(out[0].begin(), out[0].end());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name) << i;
            EXPECT_EQ(got[i].operands, want[i].operands) << i;
        }
    }
}

// ---- moving ----

Doc page_of(const std::string& content, const std::string& more_fonts = "") {
    Doc doc = edit_test::one_page("/Resources " + resources(more_fonts));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// Joins the page's content streams, so a comparison does not depend on how the content is divided
// among them. ASSERT_ macros need a function returning void, hence EXPECT_ here.
std::string content_of(const Doc& doc) {
    auto page = lines::page_dict(doc, 0);
    EXPECT_TRUE(page);
    auto streams = lines::content_streams(doc, *page);
    EXPECT_TRUE(streams);
    const auto joined = lines::join(*streams);
    return std::string(joined.bytes.begin(), joined.bytes.end());
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// expected strings can be built from the same arithmetic as the move. It adds no terminating null;
// the end comes from r.ptr.
std::string fmt_number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The operators of a content as one line of text, numbers written shortest.
std::string ops_text(std::string_view content) {
    std::string out;
    for (const auto& op : ops_of(content)) {
        for (const auto& o : op.operands) {
            if (const auto* a = o.as_array()) {
                out += "[";
                // Array elements are read as numbers, which fits the displacement-only TJ arrays
                // used here. A string inside an array would have no number to dereference.
                for (const auto& e : *a)
                    out += fmt_number(*e.as_f64()) + " ";
                // Drops the space after the last number. In an empty array the last character is
                // the opening bracket, which must stay.
                if (!a->empty()) out.pop_back();
                out += "] ";
            } else if (auto v = o.as_f64(); v && o.kind() != quorvant_cos::Object::Kind::String) {
                out += fmt_number(*v) + " ";
            } else if (auto s = o.as_string()) {
                out += "(" + s->bytes + ") ";
            } else if (auto n = o.as_name()) {
                out += "/" + std::string(*n) + " ";
            }
        }
        out += op.name + " ";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

struct MoveCase {
    const char* name;
    std::string content;
    // Paragraph indices on the page. Their order does not matter, as the case with {1, 0} shows,
    // and an index past the last paragraph is refused.
    std::vector<std::size_t> selected;
    // Distances in page space, before any division by font size, horizontal scaling or the page's
    // matrix.
    double dx;
    double dy;
    std::string want; // the operators after the move, or the refusal
};

TEST(MovingParagraphs, WrapsTheShowingOperators) {
    // Paragraph 0 is Hello and World, 14 apart through the leading that the quote operator uses;
    // paragraph 1 is Other, far enough below to be separate.
    const std::string two = "BT /F1 12 Tf 14 TL 72 700 Td (Hello) Tj (World) ' ET "
                            "BT /F1 12 Tf 72 500 Td (Other) Tj ET";
    // A TJ number moves left by n/1000 of the font size, so 6 to the right at 12 points is -1000 x
    // 6 / 12 = -500. The opposite number after the text puts the pen back for what follows. With
    // size 24, Tz 50 and a page scale of 0.5 one em is 6 page units wide, hence -1000, and a rise
    // of 1 needs 2 Ts. A quote operator becomes T* and Tj because T* returns to the line start and
    // would cancel a displacement written before it.
    const std::vector<MoveCase> cases = {
        {"across",
         two,
         {0},
         6,
         0,
         "BT /F1 12 Tf 14 TL 72 700 Td [-500] TJ (Hello) Tj [500] TJ T* [-500] TJ (World) Tj "
         "[500] TJ ET BT /F1 12 Tf 72 500 Td (Other) Tj ET"},
        {"up",
         two,
         {1},
         0,
         3,
         "BT /F1 12 Tf 14 TL 72 700 Td (Hello) Tj (World) ' ET BT /F1 12 Tf 72 500 Td 3 Ts "
         "(Other) Tj 0 Ts ET"},
        {"both ways, both paragraphs",
         two,
         {1, 0},
         -6,
         2,
         "BT /F1 12 Tf 14 TL 72 700 Td 2 Ts [500] TJ (Hello) Tj [-500] TJ 0 Ts T* 2 Ts [500] "
         "TJ (World) Tj [-500] TJ 0 Ts ET BT /F1 12 Tf 72 500 Td 2 Ts [500] TJ (Other) Tj "
         "[-500] TJ 0 Ts ET"},
        {"no move spells the quotes out",
         two,
         {0},
         0,
         0,
         "BT /F1 12 Tf 14 TL 72 700 Td (Hello) Tj T* (World) Tj ET BT /F1 12 Tf 72 500 Td "
         "(Other) Tj ET"},
        {"a double quote sets its spacings first",
         "BT /F1 12 Tf 14 TL 72 700 Td (Hello) Tj 1 0.5 (World) \" ET",
         {0},
         6,
         0,
         "BT /F1 12 Tf 14 TL 72 700 Td [-500] TJ (Hello) Tj [500] TJ 1 Tw 0.5 Tc T* [-500] TJ "
         "(World) Tj [500] TJ ET"},
        {"scaled text and a scaled page",
         "0.5 0 0 0.5 0 0 cm BT /F1 24 Tf 50 Tz 144 1400 Td (Hello) Tj ET",
         {0},
         6,
         1,
         "0.5 0 0 0.5 0 0 cm BT /F1 24 Tf 50 Tz 144 1400 Td 2 Ts [-1000] TJ (Hello) Tj [1000] TJ "
         "0 Ts ET"},
        {"numbers are not rounded",
         "BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
         {0},
         1.0 / 3,
         0,
         "BT /F1 12 Tf 72 700 Td [" + fmt_number(-1000.0 * (1.0 / 3) / 12) + "] TJ (Hello) Tj [" +
             fmt_number(1000.0 * (1.0 / 3) / 12) + "] TJ ET"},
        {"an empty selection changes nothing", two, {}, 6, 0, ops_text(two)},
        {"a stale paragraph", two, {2}, 6, 0, "a selected paragraph no longer exists"},
        {"clipping text",
         "BT /F1 12 Tf 7 Tr 72 700 Td (Hello) Tj ET",
         {0},
         6,
         0,
         "text used as a clipping path cannot be moved in a group"},
        {"a font missing from the resources",
         "BT /F9 12 Tf 72 700 Td (Hello) Tj ET",
         {0},
         6,
         0,
         "a selected paragraph has no font"},
        {"a flat text matrix",
         "BT /F1 12 Tf 1 0 0 0 72 700 Tm (Hello) Tj ET",
         {0},
         6,
         0,
         "a selected paragraph has no area"},
        {"no horizontal advance",
         "BT /F1 12 Tf 0 Tz 72 700 Td (Hello) Tj ET",
         {0},
         6,
         0,
         "a selected paragraph has no horizontal advance"},
        {"a move too large",
         "BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
         {0},
         1e13,
         0,
         "the paragraph move is too large"},
        {"merged under an ActualText",
         "/Span << /ActualText (Hi) >> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC",
         {0},
         6,
         0,
         "a selected text operation cannot be moved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = page_of(c.content);
        // Object 3 is the page dictionary. It is copied, not referenced, so the comparison after a
        // refusal sees the state before the call.
        const auto before = *doc.get(3);
        const auto moved = rewrite::translate_blocks(doc, 0, c.selected, c.dx, c.dy);
        if (!moved) {
            // `want` doubles as the refusal message, so a case that unexpectedly moves, or
            // unexpectedly refuses, fails on the text comparison either way.
            EXPECT_EQ(moved.error().message(), c.want);
            EXPECT_EQ(*doc.get(3), before) << "the page changed on a refusal";
            continue;
        }
        EXPECT_EQ(ops_text(content_of(doc)), c.want);
    }
}

TEST(MovingParagraphs, VerticalFontsAreRefused) {
    // Object 4 is the fonts' text map, so that their lines have text.
    const std::string desc =
        "/ToUnicode 4 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /V "
        "/DW 1000 /DW2 [880 -1000] /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> >>]";
    // Both fonts share the descendant and differ in /Encoding: /V1 names the predefined vertical
    // map, while /V2 gives a plain dictionary that is neither a name nor a map stream.
    const std::string fonts =
        "/V1 << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V " + desc +
        " >> /V2 << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding << /Bad 1 >> " + desc +
        " >>";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/V1", "vertical text cannot be moved in a group"},
        {"/V2", "the text encoding is invalid"},
    };
    for (const auto& [font, want] : cases) {
        SCOPED_TRACE(font);
        Doc doc = edit_test::one_page("/Resources " + resources(fonts));
        // The font strings above already say 4 0 R, so the map must be the first object added to
        // the fresh document. It maps code 1 to A and code 2 to B.
        ASSERT_EQ(edit_test::add_stream(doc, "/CIDInit /ProcSet findresource begin 12 dict begin "
                                             "begincmap 1 begincodespacerange <0000> <FFFF> "
                                             "endcodespacerange 2 beginbfchar <0001> <0041> <0002> "
                                             "<0042> endbfchar endcmap end end")
                      .num,
                  4u);
        edit_test::set_contents(
            doc, {edit_test::add_stream(doc, "BT " + font + " 12 Tf 72 700 Td <00010002> Tj ET")});
        const auto lines_read = lines::text_lines(doc, 0);
        ASSERT_TRUE(lines_read);
        // With one readable line there is a paragraph 0, so the refusal below comes from the font
        // and not from a stale index.
        ASSERT_EQ(lines_read->size(), 1u);
        const auto before = *doc.get(3);
        const auto moved = rewrite::translate_blocks(doc, 0, std::vector<std::size_t>{0}, 6, 0);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message(), want);
        EXPECT_EQ(*doc.get(3), before);
    }
}

// Only the moved showing operator may be rewritten. Odd spacing, a comment and drawing operators
// around it must come through byte for byte.
TEST(MovingParagraphs, OtherOperatorsKeepTheirBytes) {
    const std::string content = "q 1 0 0 RG 10 10 m 200 200 l S Q\n"
                                "BT /F1 12 Tf 72 700 Td (Hello)Tj ET\n"
                                "BT   /F1 12 Tf 72 500 Td (Other)    Tj ET %comment\n";
    Doc doc = page_of(content);
    ASSERT_TRUE(rewrite::translate_blocks(doc, 0, std::vector<std::size_t>{0}, 6, 0));
    const std::string got = content_of(doc);
    const auto at = got.find("(Hello)");
    ASSERT_NE(at, std::string::npos) << got;
    // The last " [" before the text opens the inserted displacement, so what precedes it must
    // equal the original bytes up to Td.
    EXPECT_EQ(got.substr(0, got.rfind(" [", at)), "q 1 0 0 RG 10 10 m 200 200 l S Q\n"
                                                  "BT /F1 12 Tf 72 700 Td");
    EXPECT_NE(got.find("\nBT   /F1 12 Tf 72 500 Td (Other)    Tj ET %comment\n"), std::string::npos)
        << got;
}

} // namespace

}  // namespace coincide_move_test
