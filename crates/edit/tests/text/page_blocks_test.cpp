// Clearing a paragraph from a page for the editing preview, and reading a page as paragraphs in
// reading order for export.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "text_support.hpp"

namespace page_blocks_test {

namespace {

using namespace text_test;
using quorvant_cos::ObjRef;
namespace blocks = quorvant_edit::text::blocks;
namespace lines = quorvant_edit::text::lines;

Doc page_of(const std::string& content, const std::string& res = resources()) {
    Doc doc = edit_test::one_page("/Resources " + res);
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// The index of the editing paragraph whose text is `text`.
std::optional<std::uint64_t> paragraph(const Doc& doc, std::string_view text) {
    // The check is an EXPECT because the fatal ASSERT macros work only in functions that return
    // void.
    const auto all = blocks::text_blocks(doc, 0);
    EXPECT_TRUE(all);
    for (std::size_t i = 0; i < all->size(); ++i) {
        // The text must match in full, and the first match wins. The result is a position in the
        // text_blocks list, which is the index clear_block takes, so it has to be looked up on the
        // document as it stands before the edit.
        if ((*all)[i].text == text) return i;
    }
    return std::nullopt;
}

// The page's content operators after an edit, written as "name operands..." each.
std::vector<std::string> page_ops(const Doc& doc) {
    const auto page = lines::page_dict(doc, 0);
    const auto streams = lines::content_streams(doc, *page);
    const auto pieces = lines::join(*streams);
    std::vector<std::string> out;
    // The streams are parsed as one sequence with their ends marked, so the result does not depend
    // on how an edit divides the content among streams.
    for (const auto& op : quorvant_content::parse_pieces(pieces.bytes, pieces.ends).ops) {
        std::string s = op.name;
        for (const auto& o : op.operands) {
            std::vector<std::uint8_t> bytes;
            // There is no direct way here to print one operand, so it is written as the sole
            // operand of a dummy operator "x" and the text is cut at its last space. An array
            // comes out as "[-2278] x" and leaves "[-2278]". Spaces inside an operand survive, as
            // in "<</ActualText (fi)>>", because only the last one is cut.
            interp::Op one;
            one.name = "x";
            one.operands = {o};
            quorvant_content::write_op(one, bytes);
            std::string t(bytes.begin(), bytes.end());
            s += " " + t.substr(0, t.rfind(' '));
        }
        out.push_back(s);
    }
    return out;
}

TEST(ClearBlock, ShownStringsBecomeTheirAdvance) {
    struct Case {
        const char* name;
        std::string content;
        std::string cleared;             // the paragraph's text
        std::vector<std::string> want;   // the content afterwards
    };
    // Helvetica: H 722, e 556, l 222, o 556, i 222.
    const std::vector<Case> cases = {
        {"Tj, scaled", "BT /F1 10 Tf 50 Tz 100 700 Td (Hello) Tj ET", "Hello",
         {"BT", "Tf /F1 10", "Tz 50", "Td 100 700", "TJ [-2278]", "ET"}},
        {"the quote operator keeps its spacings and line move",
         "BT /F1 10 Tf 100 TL 100 700 Td 2 0.5 (Hi) \" ET", "Hi",
         {"BT", "Tf /F1 10", "TL 100", "Td 100 700", "Tw 2", "Tc 0.5", "T*", "TJ [-1044]",
          "ET"}},
        {"the apostrophe keeps its line move", "BT /F1 10 Tf 100 TL 100 700 Td (Hi) ' ET", "Hi",
         {"BT", "Tf /F1 10", "TL 100", "Td 100 700", "T*", "TJ [-944]", "ET"}},
        {"a TJ keeps its whole advance", "BT /F1 10 Tf 100 700 Td [(He) -100.5 (llo)] TJ ET",
         "Hello", {"BT", "Tf /F1 10", "Td 100 700", "TJ [-2378.5]", "ET"}},
        {"an ActualText span goes with all its strings",
         "BT /F1 10 Tf 100 700 Td /Span <</ActualText (fi)>> BDC (f) Tj (i) Tj EMC ET", "fi",
         {"BT", "Tf /F1 10", "Td 100 700", "BDC /Span <</ActualText (fi)>>", "TJ [-278]",
          "TJ [-222]", "EMC", "ET"}},
        {"an invisible copy drawn over it goes too",
         "BT /F1 10 Tf 100 700 Td (Hello) Tj ET BT 3 Tr /F1 10 Tf 100 700 Td (Hello) Tj ET",
         "Hello",
         {"BT", "Tf /F1 10", "Td 100 700", "TJ [-2278]", "ET", "BT", "Tr 3", "Tf /F1 10",
          "Td 100 700", "TJ [-2278]", "ET"}},
        {"size 0 without advance", "BT /F1 0 Tf 100 700 Td (Hi) Tj ET", "Hi",
         {"BT", "Tf /F1 0", "Td 100 700", "TJ [0]", "ET"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = page_of(c.content);
        const auto index = paragraph(doc, c.cleared);
        ASSERT_TRUE(index);
        const auto cleared = blocks::clear_block(doc, 0, *index);
        ASSERT_TRUE(cleared) << cleared.error().message();
        // The whole operator list is compared, so the font, scaling, position and render mode
        // operators must also survive in their order.
        EXPECT_EQ(page_ops(doc), c.want);
    }
}

TEST(ClearBlock, LaterTextKeepsItsPlace) {
    // "Far" follows "Hello" in the same text object, placed by Hello's advance.
    Doc doc = page_of("BT /F1 10 Tf 50 Tz 100 700 Td (Hello) Tj [-60000] TJ (Far) Tj ET "
                      "BT /F1 10 Tf 100 500 Td (Other) Tj ET");
    // The lines are held by value, so the edit below cannot alter what they are compared with.
    const auto before = *lines::text_lines(doc, 0);
    const auto index = paragraph(doc, "Hello");
    ASSERT_TRUE(index);
    ASSERT_TRUE(blocks::clear_block(doc, 0, *index));
    const auto after = *lines::text_lines(doc, 0);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // "Hello" was the first of three lines and is gone, so line i now is line i + 1 from
        // before.
        EXPECT_EQ(after[i].text, before[i + 1].text);
        // The comparison has no tolerance: the number that replaces the string must give back the
        // same position exactly, not one that is merely close.
        EXPECT_EQ(after[i].start, before[i + 1].start);
        EXPECT_EQ(after[i].bounds, before[i + 1].bounds);
    }
}

TEST(ClearBlock, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string content;
        std::string cleared;  // empty: one past the last paragraph
        std::string message;
    };
    // The last case is the counterpart of the size 0 case that succeeds. With Tc 1 the two glyphs
    // advance 2 units, but TJ numbers are multiplied by the font size, so at size 0 no number can
    // stand in for that advance.
    const std::vector<Case> cases = {
        {"a stale index", "BT /F1 10 Tf 100 700 Td (Hello) Tj ET", "",
         "the paragraph no longer exists"},
        {"text used for clipping", "BT 7 Tr /F1 10 Tf 100 700 Td (Clip) Tj ET", "Clip",
         "text used as a clipping path cannot be previewed for editing"},
        {"a clipping copy drawn over it", "BT /F1 10 Tf 100 700 Td (Hello) Tj ET "
         "BT 7 Tr /F1 10 Tf 100 700 Td (Hello) Tj ET", "Hello",
         "text used as a clipping path cannot be previewed for editing"},
        {"size 0 with an advance", "BT /F1 0 Tf 1 Tc 100 700 Td (Hi) Tj ET", "Hi",
         "the paragraph's text advance cannot be previewed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = page_of(c.content);
        const auto before = edit_test::content_refs(doc);
        // Paragraph indexes start at 0, so the count itself is the first one that does not exist.
        // Cases that name a paragraph replace it below.
        std::uint64_t index = blocks::text_blocks(doc, 0)->size();
        if (!c.cleared.empty()) {
            const auto found = paragraph(doc, c.cleared);
            ASSERT_TRUE(found);
            index = *found;
        }
        const auto got = blocks::clear_block(doc, 0, index);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), c.message);
        // The page must still point at the same content streams, so a refusal has to come before
        // the page is given new content.
        EXPECT_EQ(edit_test::content_refs(doc), before);
    }
    Doc doc = page_of("");
    // The page number is checked first: the error names the page, not the paragraph.
    EXPECT_EQ(blocks::clear_block(doc, 1, 0).error().message(), "page 2 does not exist");
}

std::vector<std::string> reading_texts(const Doc& doc, bool* truncated = nullptr) {
    const auto got = blocks::reading_blocks_checked(doc, 0);
    // The message is evaluated only when the check fails, so error() is not called on a good
    // result.
    EXPECT_TRUE(got) << got.error().message();
    std::vector<std::string> out;
    // On failure the list is empty and `truncated` keeps the caller's value, which is why callers
    // set it beforehand.
    if (!got) return out;
    for (const auto& b : got->blocks) out.push_back(b.text);
    if (truncated) *truncated = got->truncated;
    return out;
}

std::string text_at(double y, const std::string& shown, double x = 100) {
    // BT resets the text matrix, so Td acts as an absolute position. The trailing space lets calls
    // be joined end to end. `shown` goes into the string literal unescaped, so a parenthesis or
    // backslash in it would have to be escaped by the caller.
    return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + shown +
           ") Tj ET ";
}

TEST(ReadingBlocks, ContentsEntriesStandApart) {
    const std::string before = "Some words come before the list";
    const std::string after = "and some words come after it";
    struct Case {
        const char* name;
        std::string shown;  // the middle line as drawn
        std::string text;   // as read
        bool entry;
    };
    // An entry needs a title with more than digits, a leader worth at least three dots, spaced or
    // not, and a page number in Arabic or Roman figures. Each failing row lacks one of these. Byte
    // \x85 is the ellipsis in the font's encoding; the space after it also ends the hex escape,
    // which would otherwise take in the digits.
    const std::vector<Case> cases = {
        {"five dots", "Introduction.....5", "Introduction.....5", true},
        {"a lower-case Roman number", "Preface ..... xiv", "Preface ..... xiv", true},
        {"an ellipsis counts three", "Methods \x85 12", "Methods \u2026 12", true},
        {"dots apart", "Notes . . . 7", "Notes . . . 7", true},
        {"trailing spaces", "Results.......7   ", "Results.......7", true},
        {"two dots", "Methods .. 12", "Methods .. 12", false},
        {"digits only before the leader", "2024 ..... 12", "2024 ..... 12", false},
        {"nothing before the leader", "..... 12", "..... 12", false},
        {"no page number", "Introduction.....", "Introduction.....", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Doc doc =
            page_of(text_at(700, before) + text_at(688, c.shown) + text_at(676, after));
        const auto got = reading_texts(doc);
        if (c.entry) {
            EXPECT_EQ(got, (std::vector<std::string>{before, c.text, after}));
        } else {
            // A line that is not an entry flows into its neighbours, with one space at each line
            // break.
            EXPECT_EQ(got, (std::vector<std::string>{before + " " + c.text + " " + after}));
        }
    }
}

TEST(ReadingBlocks, EntryAcrossLinesOfOneBaseline) {
    // Title, leader and number drawn apart are one entry, joined with spaces at the gaps.
    const Doc doc = page_of(text_at(700, "Some words come before the list") +
                            text_at(688, "Chapter") + text_at(688, "........", 300) +
                            text_at(688, "9", 500) + text_at(676, "and more after it"));
    EXPECT_EQ(reading_texts(doc),
              (std::vector<std::string>{"Some words come before the list", "Chapter ........ 9",
                                        "and more after it"}));
}

TEST(ReadingBlocks, LinesAreFinished) {
    // The font shows Devanagari in glyph order: vowel sign i (U+093F) before its consonant.
    Doc doc = edit_test::one_page();
    const auto to_unicode = edit_test::add_stream(
        doc,
        "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <61> <093F> "
        "<62> <0915> endbfchar endcmap");
    const std::string res = resources("/Dv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/ToUnicode " + std::to_string(to_unicode.num) + " 0 R >>");
    // The three lines lie 200 units or more apart, so none can merge with another and the blank
    // one would show up as an entry of its own if it were kept.
    const auto content = edit_test::add_stream(
        doc, "BT /Dv 10 Tf 100 700 Td (ab) Tj ET " + text_at(400, "   ") + text_at(200, "End"));
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(res)));
        d.set("Contents", Object(content));
    }));
    // Logical order, and the line of spaces gone.
    EXPECT_EQ(reading_texts(doc), (std::vector<std::string>{"\u0915\u093F", "End"}));
}

TEST(ReadingBlocks, FormLeftOutAtALimit) {
    // A form chain 51 deep under the page's own text: the 51st form is not read.
    Doc doc = edit_test::one_page();
    std::optional<ObjRef> inner;
    // The chain is built from the innermost form outwards, because each form's resources need the
    // object number of the one it draws. Level 51 draws nothing further, and after the loop
    // `inner` is level 1, which the page itself calls.
    for (int level = 51; level >= 1; --level) {
        // Each level has a baseline of its own, from 788 for level 1 down to 188 for level 51, so
        // no two forms share a line.
        std::string content = "BT /F1 8 Tf 300 " + std::to_string(800 - 12 * level) + " Td (Form" +
                              std::to_string(level) + ") Tj ET";
        std::string extra;
        if (inner) {
            content += " /Next Do";
            extra = "/Resources " +
                    resources("", "/XObject << /Next " + std::to_string(inner->num) + " 0 R >>");
        }
        inner = edit_test::add_stream(
            doc, content, dict("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] " + extra + " >>"));
    }
    const auto content = edit_test::add_stream(doc, text_at(780, "Page text") + "/Next Do");
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        d.set("Resources", Object(dict(resources(
                               "", "/XObject << /Next " + std::to_string(inner->num) + " 0 R >>"))));
        d.set("Contents", Object(content));
    }));
    bool truncated = false;
    const auto got = reading_texts(doc, &truncated);
    EXPECT_TRUE(truncated);
    ASSERT_FALSE(got.empty());
    // The page's own text comes first even though Form1 stands higher, at 788 against 780.
    EXPECT_EQ(got.front(), "Page text");
    std::string all;
    for (const auto& t : got) all += t + " ";
    EXPECT_NE(all.find("Form50"), std::string::npos);
    EXPECT_EQ(all.find("Form51"), std::string::npos);
}

}  // namespace

}  // namespace page_blocks_test
