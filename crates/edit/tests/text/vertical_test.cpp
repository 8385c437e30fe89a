// Telling vertical fonts by their encoding CMap chains, and what the interpreter makes of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "text_support.hpp"

namespace vertical_test {

namespace {

using namespace text_test;
using quorvant_edit::text::rewrite::vertical_encoding;

// A CMap stream whose dictionary is `dict` and whose program is `program`.
quorvant_cos::ObjRef cmap(Doc& doc, std::string_view dict_text, std::string_view program) {
    return edit_test::add_stream(doc, program, dict(dict_text));
}

// The generation is fixed at 0, so this suits only objects of generation 0.
std::string ref(quorvant_cos::ObjRef r) { return std::to_string(r.num) + " 0 R"; }

// Builds each CMap once in a single document, then checks a table of font dictionaries against it.
// A row expects either a writing direction or an exact error message.
TEST(VerticalEncoding, FollowsTheChain) {
    Doc doc = edit_test::one_page();
    // The data cannot be inflated, yet the row expects vertical: a /WMode of 1 in the dictionary
    // has to be enough without decoding the program.
    const auto v1 = cmap(doc, "<< /WMode 1 /Filter /FlateDecode >>", "not deflate data");
    // Expected to be vertical, so neither the 0 in the dictionary nor the first definition in the
    // program may settle the answer.
    const auto def1 = cmap(doc, "<< /WMode 0 >>", "/CMapName /X def /WMode 0 def /WMode 1 def");
    const auto def2 = cmap(doc, "<< >>", "/WMode 2 def");
    const auto def_text = cmap(doc, "<< >>", "/WMode (one) def");
    const auto use_name = cmap(doc, "<< /UseCMap /UniJIS-UCS2-V >>", "begincmap endcmap");
    // Names the same parent as the CMap before it, but through the usecmap operator in the program
    // instead of the dictionary entry.
    const auto use_op = cmap(doc, "<< >>", "/UniJIS-UCS2-V usecmap begincmap endcmap");
    const auto half = cmap(doc, "<< /WMode 1.5 >>", "");
    // A real number with a whole value counts as a mode, while 1.5 above is refused.
    const auto whole = cmap(doc, "<< /WMode 1.0 >>", "");
    const auto bad_mode = cmap(doc, "<< /WMode /V >>", "");
    // One byte more than 8 MiB (8,388,608).
    const auto big = cmap(doc, "<< >>", std::string(8'388'609, ' '));
    // Two CMaps that use each other.
    const auto a = cmap(doc, "<< >>", "");
    const auto b = cmap(doc, "<< /UseCMap " + ref(a) + " >>", "");
    // The first CMap had to exist before the second could refer to it, so the loop is closed by
    // replacing the first under its own object number.
    doc.set(a.num, 0, Object(quorvant_cos::Stream::from_raw(dict("<< /UseCMap " + ref(b) + " >>"),
                                                            edit_test::bytes_of(""))));
    // Chains of embedded CMaps without a writing mode: 8 is too deep, 7 ending in none is not.
    const auto chain = [&](int n) {
        // The innermost CMap has no parent and each pass wraps one more around it, so the chain
        // holds n CMaps in total for n of at least 1.
        quorvant_cos::ObjRef next = cmap(doc, "<< >>", "");
        for (int i = 1; i < n; ++i) next = cmap(doc, "<< /UseCMap " + ref(next) + " >>", "");
        return next;
    };
    const auto eight = chain(8);
    const auto seven = chain(7);

    struct Row {
        std::string font;
        std::optional<bool> vertical;  // nothing: fails with `message`
        const char* message = "";
    };
    const auto type0 = [](const std::string& enc) {
        return "<< /Type /Font /Subtype /Type0 /BaseFont /X " + enc + " >>";
    };
    // The first two fonts are not Type0, so their encodings must be ignored: neither the malformed
    // dictionary nor Identity-V has an effect there.
    const std::vector<Row> rows = {
        {"<< /Subtype /TrueType /Encoding << /Bad 1 >> >>", false},
        {"<< /Subtype /Type1 /Encoding /Identity-V >>", false},
        {type0("/Encoding /Identity-V"), true},
        {type0("/Encoding /Identity-H"), false},
        {type0(""), false},
        {type0("/Encoding /V"), false},
        {type0("/Encoding << /Type /CMap >>"), std::nullopt, "the text encoding is invalid"},
        {type0("/Encoding " + ref(v1)), true},
        {type0("/Encoding " + ref(def1)), true},
        {type0("/Encoding " + ref(def2)), std::nullopt, "the text writing mode is invalid"},
        {type0("/Encoding " + ref(def_text)), std::nullopt, "the text writing mode is invalid"},
        {type0("/Encoding " + ref(use_name)), true},
        {type0("/Encoding " + ref(use_op)), true},
        {type0("/Encoding " + ref(half)), std::nullopt, "the text writing mode is invalid"},
        {type0("/Encoding " + ref(whole)), true},
        {type0("/Encoding " + ref(bad_mode)), std::nullopt, "the text writing mode is invalid"},
        {type0("/Encoding " + ref(big)), std::nullopt,
         "the text encoding cannot be decoded within its size limit"},
        {type0("/Encoding " + ref(a)), std::nullopt, "the text encoding is cyclic"},
        {type0("/Encoding " + ref(eight)), std::nullopt, "the text encoding is nested too deeply"},
        {type0("/Encoding " + ref(seven)), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        const auto got = vertical_encoding(doc, dict(r.font));
        // Tests whether a direction is expected at all, not which one; a row expecting false still
        // takes this branch.
        if (r.vertical) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *r.vertical);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), r.message);
        }
    }
}

// An unusable encoding must not make interpret fail. The run is still returned, with the message
// in its state and no vertical value.
TEST(VerticalEncoding, InterpreterRunsVerticallyOrCarriesTheProblem) {
    Doc doc = edit_test::one_page();
    // Shared by both fonts, so that their encodings are the only difference that matters.
    const std::string desc =
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /V /DW 1000 "
        "/DW2 [880 -1000] /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
        ">> >>]";
    const std::string more = "/V1 << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V " +
                             desc + " >> /V2 << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding "
                             "<< /Bad 1 >> " + desc + " >>";
    // Identity-V reads two bytes per code, so the first string shows two glyphs. Each Tj gives one
    // run.
    const auto got =
        read(doc, "BT /V1 10 Tf 1 0 0 1 100 700 Tm <00010002> Tj /V2 10 Tf <0001> Tj ET",
             resources(more));
    ASSERT_TRUE(got.runs) << got.runs.error().message();
    ASSERT_EQ(got.runs->size(), 2u);
    const auto& v = (*got.runs)[0];
    ASSERT_TRUE(v.state->vertical.has_value());
    EXPECT_EQ(*v.state->vertical, -1.0);
    // Two glyphs down the page, one size each.
    EXPECT_DOUBLE_EQ(v.start[1], 700.0);
    // Two glyphs of -1000 thousandths at size 10 move the pen by -20, from 700 to 680.
    EXPECT_DOUBLE_EQ(v.end[1], 680.0);
    EXPECT_DOUBLE_EQ(v.advance, -20.0);
    const auto s = v.span();
    // The span splits the signed advance into a direction, down the page, and a positive length,
    // so from is less than to even though the advance is negative.
    EXPECT_DOUBLE_EQ(s.dy, -1.0);
    EXPECT_DOUBLE_EQ(s.to - s.from, 20.0);
    const auto& p = (*got.runs)[1];
    EXPECT_FALSE(p.state->vertical.has_value());
    ASSERT_TRUE(p.state->font_problem);
    EXPECT_EQ(*p.state->font_problem, "the text encoding is invalid");
}

}  // namespace

}  // namespace vertical_test
