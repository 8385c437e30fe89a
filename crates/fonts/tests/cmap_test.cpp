/*
 * Tests the CMap reader from the bottom up: tokens, numbers and entries first, then the sweep that
 * resolves overlapping ranges, then whole CMaps used to split strings into codes and map codes to
 * CIDs. Most tests are tables of rows, traced so that a failure names its row. The CMap tests
 * build a Metrics from CMap text, and the last one compares two ways of finding a code's length on
 * generated bytes.
 */
#include "quorvant_fonts/pdf/cmap.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmap_test {

using namespace quorvant_fonts::pdf;

namespace {

// The text behind s must outlive the loop; the tokens are collected until the lexer reports its
// end.
std::vector<Tok> lex_all(std::string_view s) {
    Lexer lex(s);
    std::vector<Tok> out;
    while (auto t = lex.next())
        out.push_back(*t);
    return out;
}

// A Metrics whose code space comes from an encoding CMap.
Metrics cid_font(std::string_view cmap_text) {
    Metrics m;
    m.cid = true;
    m.default_width = 1000;
    auto cm = parse_cmap(cmap_text);
    // A CMap without usable code space ranges falls back to two-byte codes, so the CID tests can
    // leave that section out.
    m.code_space.kind = cm.code_ranges.empty() ? Codes::Kind::TwoBytes : Codes::Kind::Ranges;
    m.code_space.ranges = cm.code_ranges;
    m.cid_map = cm.cid_map;
    return m;
}

} // namespace

// Covers the lexer's edges: whitespace inside hex is skipped, an odd digit count or an unclosed
// hex string gives BadHex, nested and escaped parentheses stay in one word, and a comment ends at
// a carriage return as well as a line feed.
TEST(CMapLexer, Tokens) {
    using K = Tok::Kind;
    struct Row {
        const char* in;
        std::vector<std::pair<K, std::string>> toks;
    };
    const Row rows[] = {
        {"<48 65>", {{K::Hex, "He"}}},
        {"<4>", {{K::BadHex, ""}}},
        {"<>", {{K::BadHex, ""}}},
        {"<4G> x", {{K::BadHex, ""}, {K::Word, "x"}}},
        {"<41", {{K::BadHex, ""}}},
        {"(a(b)c)", {{K::Word, "(a(b)c)"}}},
        {"(a\\)b) y", {{K::Word, "(a\\)b)"}, {K::Word, "y"}}},
        {"(open", {{K::Word, "(open"}}},
        {"/Name[", {{K::Word, "/Name"}, {K::ArrayOpen, ""}}},
        {"<</A 1>>", {{K::Word, "<<"}, {K::Word, "/A"}, {K::Word, "1"}, {K::Word, ">>"}}},
        {"> ) { }", {{K::Word, ">"}, {K::Word, ")"}, {K::Word, "{"}, {K::Word, "}"}}},
        {"% comment\r] a%b\nc", {{K::ArrayClose, ""}, {K::Word, "a"}, {K::Word, "c"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        const auto toks = lex_all(r.in);
        ASSERT_EQ(toks.size(), r.toks.size());
        for (std::size_t i = 0; i < toks.size(); ++i) {
            EXPECT_EQ(toks[i].kind, r.toks[i].first);
            // Payloads are compared for Hex and Word tokens; for other kinds the string in the row
            // goes unchecked.
            if (toks[i].kind == K::Hex) {
                EXPECT_EQ(toks[i].hex, r.toks[i].second);
            }
            if (toks[i].kind == K::Word) {
                EXPECT_EQ(toks[i].word, r.toks[i].second);
            }
        }
    }
}

// Numbers are whole, unsigned and 32 bits wide, with one optional plus sign. 4294967295 is the
// largest accepted; one more gives no value instead of wrapping to 0.
TEST(CMapLexer, Number) {
    struct Row {
        const char* word;
        std::optional<std::uint32_t> value;
    };
    const Row rows[] = {{"+65", 65},        {"4294967295", 4294967295u},
                        {"4294967296", {}}, {"-1", {}},
                        {"+", {}},          {"6.5", {}},
                        {"0", 0},           {"++1", {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        // The kind keeps its default, which number must accept for the rows with a value to pass.
        Tok t;
        t.word = r.word;
        EXPECT_EQ(number(t), r.value);
    }
    // The same kind of digits in a hex token is no number: the token's kind decides, not its text.
    Tok hex;
    hex.kind = Tok::Kind::Hex;
    hex.hex = "1";
    EXPECT_FALSE(number(hex));
}

// The first call takes <01> and <02>. The second meets the end word after one token and fails, but
// has consumed that word, so reading resumes at <04>.
TEST(CMapLexer, EntryStopsAtEndWord) {
    Lexer lex("<01> <02> <03> endx <04>");
    auto e = entry(lex, "endx", 2);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[1].hex, "\x02");
    EXPECT_FALSE(entry(lex, "endx", 2)); // <03> then the end word
    auto t = lex.next();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->hex, "\x04");
}

// Each expected stretch is a start and the index of the range that wins from there to the next
// start, or nothing for a gap. With {10, 20} and {15, 30}, first-wins keeps range 0 up to 20 and
// starts range 1 at 21, while last-wins starts range 1 at 15. Neighbours with the same winner are
// merged, as in the nested first-wins row. The closing start is one past the high end, so it must
// hold 0x100000000, which needs more than 32 bits.
TEST(Stretches, Sweep) {
    using P = std::pair<std::uint32_t, std::uint32_t>;
    struct Row {
        const char* what;
        std::vector<P> ranges;
        bool last_wins;
        std::vector<Stretch> want;
    };
    const Row rows[] = {
        {"nested first wins", {{0, 255}, {16, 16}}, false, {{0, 0}, {256, {}}}},
        {"nested last wins", {{0, 255}, {16, 16}}, true, {{0, 0}, {16, 1}, {17, 0}, {256, {}}}},
        {"gap", {{10, 20}, {30, 40}}, false, {{10, 0}, {21, {}}, {30, 1}, {41, {}}}},
        {"overlap first", {{10, 20}, {15, 30}}, false, {{10, 0}, {21, 1}, {31, {}}}},
        {"overlap last", {{10, 20}, {15, 30}}, true, {{10, 0}, {15, 1}, {31, {}}}},
        {"inverted pair never wins", {{5, 1}}, false, {{2, {}}}},
        {"inverted pair beside a range", {{5, 1}, {3, 6}}, false, {{2, {}}, {3, 1}, {7, {}}}},
        {"top of the code space",
         {{0xFFFFFFF0, 0xFFFFFFFF}},
         false,
         {{0xFFFFFFF0, 0}, {0x100000000, {}}}},
        {"empty", {}, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(stretches(r.ranges, r.last_wins), r.want);
    }
}

// The ranges are listed long before short to show that parsing reorders them. Byte 41 fits 00 to
// 80 and is one code; 81 lies above that range, so it joins 40 as 0x8140.
TEST(EncodingCMap, SplitsByCodespace) {
    const auto m = cid_font("2 begincodespacerange <8140> <9FFC> <00> <80> endcodespacerange");
    ASSERT_EQ(m.code_space.ranges.size(), 2u);
    EXPECT_EQ(m.code_space.ranges[0].bytes, 1u); // sorted by byte count
    EXPECT_EQ(m.codes("\x41\x81\x40"), (std::vector<CodePart>{{0x41, 1}, {0x8140, 2}}));
    // No range matches 85 20: the first range's length is taken.
    EXPECT_EQ(m.codes("\x85\x20"), (std::vector<CodePart>{{0x85, 1}, {0x20, 1}}));
    // A trailing partial code still yields a code of the bytes left.
    EXPECT_EQ(m.codes("\x81"), (std::vector<CodePart>{{0x81, 1}}));
}

TEST(EncodingCMap, TwoBytesAndOddTail) {
    Metrics m;
    m.cid = true;
    m.code_space.kind = Codes::Kind::TwoBytes;
    // The explicit length keeps the leading zero byte, at which a plain literal would end. The
    // first pair is code 0x41 of two bytes, and the leftover byte is a code of length one.
    EXPECT_EQ(m.codes(std::string("\x00\x41\x42", 3)),
              (std::vector<CodePart>{{0x41, 2}, {0x42, 1}}));
}

// In the first row code 0x10 lies in both ranges and the wide one is listed first, so the CID is
// 100 + 16 = 116. Swapping the ranges gives 5. A negative CID leaves its code unmapped.
TEST(EncodingCMap, CidRangesFirstListedWins) {
    struct Row {
        const char* cmap;
        std::uint32_t code;
        std::optional<std::uint32_t> cid;
    };
    const Row rows[] = {
        {"2 begincidrange <0000> <00FF> 100 <0010> <0010> 5 endcidrange", 0x10, 116},
        {"2 begincidrange <0010> <0010> 5 <0000> <00FF> 100 endcidrange", 0x10, 5},
        {"1 begincidrange <0000> <00FF> 100 endcidrange", 0x100, std::nullopt},
        {"1 begincidchar <0041> 7 endcidchar", 0x41, 7},
        {"1 begincidchar <0041> -7 <0042> 8 endcidchar", 0x41, std::nullopt},
        {"1 begincidrange <FFFFFFFF> <FFFFFFFF> 4294967295 endcidrange", 0xFFFFFFFF, 0xFFFFFFFF},
        // A five-byte code keeps its last four bytes.
        {"1 begincidchar <0102030405> 9 endcidchar", 0x02030405, 9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cmap);
        EXPECT_EQ(cid_font(r.cmap).cid_of(r.code), r.cid);
    }
}

// Both ends of a range must have the same byte count, and a malformed end spoils its pair without
// losing the next one. The second section stops after one end and adds nothing.
TEST(EncodingCMap, CodespaceNeedsEqualLengths) {
    const auto cm =
        parse_cmap("3 begincodespacerange <00> <8000> <x> <FF> <8140> <9FFC> endcodespacerange "
                   "begincodespacerange <01>");
    ASSERT_EQ(cm.code_ranges.size(), 1u);
    EXPECT_EQ(cm.code_ranges[0].lo, "\x81\x40");
}

TEST(EncodingCMap, IndexedSplitAgreesWithListWalk) {
    // Mixed byte counts, overlapping and inverted ranges: the lookup aids must give the same
    // split as walking the sorted list.
    const auto cm =
        parse_cmap("9 begincodespacerange <20> <7F> <8140> <9FFC> <E0> <E5> <E04000> <E5FFFF> "
                   "<00000000> <0000FFFF> <A0A0> <A1FF> <F0F0> <F0A0> <FF> <FE> <C0C0C0> <C0C0C0> "
                   "endcodespacerange");
    Codes plain;
    plain.kind = Codes::Kind::Ranges;
    plain.ranges = cm.code_ranges;
    // The copy is taken before indexing, so plain keeps walking the list while indexed uses its
    // aids.
    Codes indexed = plain;
    indexed.index();
    // A fixed seed makes a failure repeat at the same position.
    std::uint32_t seed = 12345;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint8_t pick[] = {0x00, 0x20, 0x41, 0x81, 0x9F, 0xA0,
                                     0xC0, 0xE0, 0xE5, 0xF0, 0xFF};
        // When the draw divides by three the byte is arbitrary; otherwise it comes from values at
        // or near range edges, where the two methods are likeliest to differ.
        bytes.push_back(static_cast<char>((seed >> 16) % 3 == 0 ? (seed >> 8) & 0xFF
                                                                : pick[(seed >> 20) % 11]));
    }
    // Starting at each byte, not at each code, also tests misaligned input and codes cut short by
    // the end.
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        const std::string_view rest = std::string_view(bytes).substr(pos);
        ASSERT_EQ(indexed.length_at(rest), plain.length_at(rest)) << "at " << pos;
    }
}

}  // namespace cmap_test
