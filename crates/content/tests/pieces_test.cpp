/*
 * Joins separate content pieces into one buffer, reads or edits that buffer as a whole, and checks
 * that results are mapped back to the right pieces. Parsed operator ranges are offsets into the
 * joined bytes, which is what lets them serve directly as replacement ranges for a splice.
 * Comments that run over a join are tracked per piece in the same pass. The last tests write
 * operators back to bytes and read them again, so reader and writer are held to the same syntax.
 */
#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"

#include "test_util.hpp"

#include <gtest/gtest.h>

namespace pieces_test {

namespace {

using quorvant_content::CommentFlags;
using quorvant_content::Op;
using quorvant_content::parse_pieces;
using quorvant_content::Pieces;
using quorvant_content::Replacement;
using quorvant_cos::Object;
using namespace quorvant_content::testing;

// The copies in owned end with this function, so the returned Pieces must hold its own bytes for
// the tests to read later.
Pieces join(std::vector<std::string> parts) {
    std::vector<std::vector<std::uint8_t>> owned;
    for (const auto& p : parts)
        owned.push_back(to_vec(p));
    return Pieces::join(owned);
}

std::vector<std::string> strings(const std::vector<std::vector<std::uint8_t>>& outs) {
    std::vector<std::string> r;
    for (const auto& o : outs)
        r.push_back(to_str(o));
    return r;
}

TEST(Pieces, Join) {
    const auto p = join({"q", "Q"});
    EXPECT_EQ(to_str(p.bytes), "q Q ");
    // A separating space follows each piece, the last included, and an end lies after that space.
    // "q" with its space fills 0 to 2, so the second piece starts at 2.
    EXPECT_EQ(p.ends, (std::vector<std::size_t>{2, 4}));

    // Borrowed slices join alike.
    const std::string a = "q", b = "Q";
    const std::vector<std::span<const std::uint8_t>> slices = {as_bytes(a), as_bytes(b)};
    const auto from_slices = Pieces::join(slices);
    EXPECT_EQ(from_slices.bytes, p.bytes);
    EXPECT_EQ(from_slices.ends, p.ends);

    const auto none = join({});
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_TRUE(none.ends.empty());
    EXPECT_TRUE(none.splice({}).empty());
    // With no pieces there is no valid index, yet the answer is 0, so a caller must check for
    // emptiness before using it.
    EXPECT_EQ(none.piece_of(5), 0u);
}

TEST(Pieces, PieceOf) {
    const auto p = join({"q", "Q"});
    // Offset 1 is the separator and counts with the piece before it. Offsets at or past the
    // buffer's end, 4 and 10, fall to the last piece.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 0}, {1, 0}, {2, 1},
                                                                    {3, 1}, {4, 1}, {10, 1}};
    for (const auto& [offset, piece] : cases) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(p.piece_of(offset), piece);
    }
}

// Splicing gives one output per piece, even for an empty one, and leaves the separators out. New
// bytes go to the piece in which their range starts.
TEST(Pieces, Splice) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
        std::vector<std::string> want;
    };
    // For "abc" and "def" the buffer is "abc def ", with "def" at 4 to 7. The range 2 to 6 removes
    // "c", the space and "de", and "Z" lands in the first piece. Offsets past 8 are clamped, and
    // an end before its start turns into an insertion. Edits are applied in the order given: in
    // "abcdefgh" the first stops at 5, so the second, from 3, writes "Y" there and removes only 5
    // to 8.
    const std::vector<Case> cases = {
        {"no replacements", {"q 1 0 0 1 0 0 cm", "", "Q\n"}, {}, {"q 1 0 0 1 0 0 cm", "", "Q\n"}},
        {"replace the first operator", {"q", "Q"}, {{0, 1, "BT"}}, {"BT", "Q"}},
        {"overlapping ranges", {"abcdefgh", "ijkl"}, {{0, 5, "X"}, {3, 8, "Y"}}, {"XY", "ijkl"}},
        {"range across the separator", {"abc", "def"}, {{2, 6, "Z"}}, {"abZ", "f"}},
        {"insert at the start of the next piece", {"abc", "def"}, {{4, 4, "N"}}, {"abc", "Ndef"}},
        {"insert on the separator", {"abc", "def"}, {{3, 3, "N"}}, {"abcN", "def"}},
        {"delete", {"abc", "def"}, {{0, 3, ""}, {5, 6, ""}}, {"", "df"}},
        {"range beyond the buffer", {"abc", "def"}, {{6, 100, "T"}}, {"abc", "deT"}},
        {"insert at the very end", {"abc", "def"}, {{8, 8, "E"}}, {"abc", "defE"}},
        {"start beyond the buffer", {"abc", "def"}, {{50, 60, "E"}}, {"abc", "defE"}},
        {"end before start", {"abc", "def"}, {{1, 0, "X"}}, {"aXbc", "def"}},
        {"unsorted: a later range before the cursor",
         {"abcdef"},
         {{4, 5, "X"}, {0, 2, "Y"}},
         {"abcdXYf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = join(c.parts);
        std::vector<Replacement> edits;
        for (const auto& [s, e, text] : c.edits)
            edits.push_back({{s, e}, to_vec(text)});
        EXPECT_EQ(strings(p.splice(std::move(edits))), c.want);
    }
}

TEST(Pieces, SpliceOnNoPiecesWritesNothing) {
    // There is no output for new bytes to go to.
    const Pieces none;
    std::vector<Replacement> edits;
    edits.push_back({{0, 0}, to_vec("q")});
    edits.push_back({{3, 9}, to_vec("Q")});
    EXPECT_TRUE(none.splice(std::move(edits)).empty());
}

TEST(Pieces, SpliceReplacesParsedOperators) {
    const auto p = join({"q 1 0 0 1 72 720 cm\n", "BT /F1 12 Tf (Hi) Tj ET Q"});
    const auto parsed = parse_pieces(p.bytes, p.ends);
    ASSERT_EQ(names(parsed.ops), "q cm BT Tf Tj ET Q");
    std::vector<std::uint8_t> tj;
    quorvant_content::write_op(Op("Tj", {Object::string("Bye")}), tj);
    // Drop the line end that write_op adds; the bytes around the old operator stay in place and
    // already separate it from ET.
    tj.pop_back();
    std::vector<Replacement> edits;
    // An empty replacement deletes the operands along with the name. The space before them and the
    // line end after them lie outside the range, which leaves "q \n".
    edits.push_back(Replacement{parsed.ops[1].range, {}}); // drop the cm
    edits.push_back(Replacement{parsed.ops[4].range, tj});
    EXPECT_EQ(strings(p.splice(std::move(edits))),
              (std::vector<std::string>{"q \n", "BT /F1 12 Tf (Bye) Tj ET Q"}));
}

// The two flags tell whether a piece starts inside a comment and whether it ends inside one. The
// space added by the join does not end a comment, so an open one hides operators of the next piece
// up to its first line end.
TEST(Pieces, CommentAcrossAJoin) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        std::string ops;
        std::vector<CommentFlags> flags;
    };
    // In the first case "Q 1 2 m" is swallowed and only "0 0 l" is read from the second piece. An
    // empty piece after an open comment both starts and ends inside it.
    const std::vector<Case> cases = {
        {"comment without line end runs into the next piece",
         {"q %comment", "Q 1 2 m\n0 0 l"},
         "q l",
         {{false, true}, {true, false}}},
        {"comment closed before the join",
         {"q %c\n", "Q"},
         "q Q",
         {{false, false}, {false, false}}},
        {"comment at the start of a piece",
         {"q", "%c\nQ"},
         "q Q",
         {{false, false}, {false, false}}},
        {"comment across two joins",
         {"q %a", "b", "c\nQ"},
         "q Q",
         {{false, true}, {true, true}, {true, false}}},
        {"the last piece ends in a comment", {"q", "Q %x"}, "q Q", {{false, false}, {false, true}}},
        {"empty pieces", {"", "%", ""}, "", {{false, false}, {false, true}, {true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = join(c.parts);
        const auto parsed = parse_pieces(p.bytes, p.ends);
        EXPECT_EQ(names(parsed.ops), c.ops);
        EXPECT_EQ(parsed.comment_flags, c.flags);
        EXPECT_EQ(p.comment_edges(parsed), c.flags);
    }

    // Flags of a single-stream parse are padded to the pieces.
    const auto three = join({"q", "Q", "q"});
    const auto single = parse("q Q");
    // The single parse knows nothing of the three pieces, so the missing entries are filled with
    // false.
    EXPECT_EQ(three.comment_edges(single), (std::vector<CommentFlags>(3, {false, false})));
}

// Operators without their source ranges, for comparing a re-read.
std::vector<Op> without_ranges(std::vector<Op> ops) {
    for (auto& op : ops)
        op.range = {};
    return ops;
}

TEST(WriteOp, Syntax) {
    struct Case {
        Op op;
        std::string want;
    };
    Op image;
    image.name = "BI";
    image.image = quorvant_content::InlineImage{};
    image.image->dict.set("W", Object::integer(1));
    image.image->dict.set("H", Object::integer(1));
    image.image->data = {0xff};
    image.operands.push_back(Object::integer(7)); // not written
    // A space inside a name is written as #20, so "F 1" becomes "/F#201" and reads back as one
    // name. Image data goes out raw after "ID ", with a line end before "EI" to set it apart.
    const std::vector<Case> cases = {
        {Op("Td", {Object::integer(10), Object::integer(20)}), "10 20 Td\n"},
        {Op("q", {}), "q\n"},
        {Op("cm", {1, 0, 0, 1, 72, 720}), "1 0 0 1 72 720 cm\n"},
        {Op("Tf", {Object::name("F 1"), Object::integer(12)}), "/F#201 12 Tf\n"},
        {image, "BI /W 1 /H 1 ID \xff\nEI\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        std::vector<std::uint8_t> out;
        quorvant_content::write_op(c.op, out);
        EXPECT_EQ(to_str(out), c.want);
    }
}

// The sample includes images whose end is easy to misjudge: the first holds the data "EI", found
// because 2 by 1 pixels at 8 bits take 2 bytes, and the second ends at its hex marker ">".
TEST(WriteOp, SerializedOpsReadBackTheSame) {
    const std::string content =
        "q 0.5 0 0 .5 -3 4.25 cm /GS0 gs BT /F1 12 Tf [(a\\)b) -120 <00ff>] TJ T* (x) ' ET\n"
        "/P <</MCID 3 /Alt (hi)>> BDC 0 0 612 792 re W n EMC true false null sh\n"
        "BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI "
        "BI /F /AHx /W 1 /H 1 /BPC 8 /CS /G ID 41>EI Q";
    const auto first = parse(content);
    // Skipped bytes would be missing from both sides of the comparison, so the round trip proves
    // something only if the first read took in the whole sample.
    ASSERT_EQ(first.skipped, 0u);
    const auto written = quorvant_content::serialize_ops(first.ops);
    const auto second = parse_pieces(written, {});
    EXPECT_EQ(second.skipped, 0u);
    EXPECT_EQ(without_ranges(second.ops), without_ranges(first.ops)) << to_str(written);
    // And written again, byte for byte the same.
    EXPECT_EQ(quorvant_content::serialize_ops(second.ops), written);
}

} // namespace

}  // namespace pieces_test
