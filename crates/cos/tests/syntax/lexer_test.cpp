/*
 * Tests `Lexer`, which reads one PDF object at a position in a text, and `walk_object`, which
 * reports the same input as events. Most tests are tables run through `parse`, which returns the
 * result with the end position; errors are compared as full messages, offset included. The lexer
 * forgives much malformed input, so many rows fix what it makes of it and where it stops. The
 * limits on nesting and on the number of objects are tested at their last allowed value and one
 * beyond, and the walk is then held against the lexer on the same texts.
 */
#include "quorvant_cos/parser.hpp"

#include "array_walk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lexer_test {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::parser::Lexer;
using namespace quorvant_cos::object;

// Parses one object from the start; on success also reports where the lexer stopped.
struct Parsed {
    quorvant_core::Result<Object, CosError> result;
    // Filled in after a failure too, which lets tests see how much a refused input consumed.
    std::size_t pos;
};

// Starts at 0, so offsets in messages count from the beginning of `text`. Bytes after the first
// object are not an error; they are left unread.
Parsed parse(std::string_view text) {
    Lexer lx(text, 0);
    auto r = lx.object();
    return {std::move(r), lx.pos};
}

std::string err(const Parsed& p) {
    return p.result ? "(ok)" : p.result.error().message();
}

TEST(Lexer, Numbers) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string_view text;
        Object want;
    };
    // Up to two signs are accepted, and "--5" is -5, not 5. Once there is a dot, a bad tail is
    // dropped: "1.5.3" and "1.5abc" give 1.5, and "1.5e" does too. An integer outside 64 bits
    // becomes a real: 9223372036854775807 is the last positive integer, while -9223372036854775808
    // still is one. Exponents too large give infinity and too small give zero.
    const Case cases[] = {
        {"+5", Object::integer(5)},
        {"++5", Object::integer(5)},
        {"--5", Object::integer(-5)},
        {"+-5", Object::integer(-5)},
        {"4.", Object::real(4.0)},
        {".5", Object::real(0.5)},
        {"-.", Object::real(0.0)},
        {".", Object::real(0.0)},
        {"--.5", Object::real(-0.5)},
        {"1.5.3", Object::real(1.5)},
        {"1.5e3", Object::real(1500.0)},
        {"1.5e", Object::real(1.5)},
        {"1.5e+", Object::real(1.5)},
        {"1.5E-1", Object::real(0.15)},
        {".e5", Object::real(0.0)},
        {"1.5abc", Object::real(1.5)},
        {"1.0e400", Object::real(kInf)},
        {"-1.0e400", Object::real(-kInf)},
        {"1.0e-400", Object::real(0.0)},
        {"1e5", Object::real(100000.0)},
        {"9223372036854775807", Object::integer(std::numeric_limits<std::int64_t>::max())},
        {"9223372036854775808", Object::real(9223372036854775808.0)},
        {"-9223372036854775808", Object::integer(std::numeric_limits<std::int64_t>::min())},
        {"-9223372036854775809", Object::real(-9223372036854775809.0)},
        {"+inf", Object::real(kInf)},
        {"-Infinity", Object::real(-kInf)},
        {"1e999", Object::real(kInf)},
        {"0", Object::integer(0)},
        {"-0", Object::integer(0)},
        {"007", Object::integer(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parse(c.text);
        ASSERT_TRUE(p.result) << err(p);
        EXPECT_EQ(*p.result, c.want);
        // The whole token is consumed even when just its beginning counts, so the rest of "1.5.3"
        // cannot turn up as a second number.
        EXPECT_EQ(p.pos, c.text.size());
    }
    auto nan = parse("nan"); // keyword path: not a number token
    EXPECT_FALSE(nan.result);
    auto pnan = parse("+NaN");
    ASSERT_TRUE(pnan.result);
    // NaN is not equal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*pnan.result->as_f64()));
}

TEST(Lexer, BadNumbers) {
    struct Case {
        std::string_view text;
        std::string message;
    };
    // Without a dot there is no leniency: "12abc" and "1e" fail where "1.5abc" and "1.5e" pass.
    // The message points at the start of the token and quotes it, with control characters escaped.
    // A token that is not valid UTF-8 is not quoted, and the offset is then its end: 2 for two
    // bytes, 4 for four.
    const Case cases[] = {
        {"---5", "syntax error at byte 0: bad number \"---5\""},
        {"-", "syntax error at byte 0: bad number \"-\""},
        {"+", "syntax error at byte 0: bad number \"+\""},
        {"12abc", "syntax error at byte 0: bad number \"12abc\""},
        {"1e", "syntax error at byte 0: bad number \"1e\""},
        {"5\x01", "syntax error at byte 0: bad number \"5\\u{1}\""},
        {"5\xC3\xA9", "syntax error at byte 0: bad number \"5\xC3\xA9\""},
        {"5\xFF", "syntax error at byte 2: bad number"},
        {"1.5\xFF", "syntax error at byte 4: bad number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(err(parse(c.text)), c.message);
    }
}

TEST(Lexer, References) {
    struct Case {
        std::string_view text;
        Object want;
        std::size_t pos;
    };
    // After an integer the lexer looks ahead for a generation and "R"; when that fails it goes
    // back to just after the first number, so "5 0 obj" gives 5 and stops at 1. Generations above
    // 65535 are clamped, but 4294967296 no longer fits in 32 bits and gives 0. An object number
    // that large makes no reference at all. "R" must end its token: "Rx" does not count, "R/"
    // does.
    const Case cases[] = {
        {"5 0 R", Object(ObjRef{5, 0}), 5},
        {"5 %c\n 3\r\n%x\nR]", Object(ObjRef{5, 3}), 13},
        {"5 70000 R", Object(ObjRef{5, 65535}), 9},
        {"5 4294967295 R", Object(ObjRef{5, 65535}), 14},
        {"5 4294967296 R", Object(ObjRef{5, 0}), 14},
        {"4294967295 0 R", Object(ObjRef{4294967295u, 0}), 14},
        {"4294967296 0 R", Object::integer(4294967296), 10},
        {"-5 0 R", Object::integer(-5), 2},
        {"5 0 Rx", Object::integer(5), 1},
        {"5 0.5 R", Object::integer(5), 1},
        {"5 0", Object::integer(5), 1},
        {"5 x R", Object::integer(5), 1},
        {"5 0 obj", Object::integer(5), 1},
        {"+5 0 R", Object(ObjRef{5, 0}), 6},
        {"5 %only a comment", Object::integer(5), 1},
        {"5 0 R/", Object(ObjRef{5, 0}), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parse(c.text);
        ASSERT_TRUE(p.result) << err(p);
        EXPECT_EQ(*p.result, c.want);
        EXPECT_EQ(p.pos, c.pos);
    }
}

TEST(Lexer, NamesAndStrings) {
    struct Case {
        // An owned string, because the rows with the s suffix are temporaries that a view would
        // outlive.
        std::string text;
        Object want;
    };
    using namespace std::string_literals;
    // "#" needs two hex digits, otherwise it stays as written. A decoded "#" does not start
    // another escape: "/Lab#231" gives "Lab#1". Octal escapes take at most three digits, so
    // "\0053" is byte 5 and then "3", and "\777" keeps its low 8 bits, 0xFF. A line end in a
    // string becomes one newline, or nothing after a backslash. An odd last hex digit is filled
    // with 0: "ABC" is AB C0.
    const Case cases[] = {
        {"/A#20B", Object::name("A B")},
        {"/A#2", Object::name("A#2")},
        {"/A#zz", Object::name("A#zz")},
        {"/A#2/", Object::name("A#2")},
        {"/", Object::name("")},
        {"/(", Object::name("")},
        {"/Lab#231", Object::name("Lab#1")},
        {"/a\x0b"
         "b",
         Object::name("a\x0b"
                      "b")},
        {"/#00", Object::name("\0"s)},
        {"(a(b)c)", Object::string("a(b)c")},
        {"(a\\\nb)", Object::string("ab")},
        {"(a\\\r\nb)", Object::string("ab")},
        {"(a\\\rb)", Object::string("ab")},
        {"(a\r\nb)", Object::string("a\nb")},
        {"(a\rb)", Object::string("a\nb")},
        {"(a\nb)", Object::string("a\nb")},
        {"(\\101)", Object::string("A")},
        {"(\\777)", Object::string("\xFF")},
        {"(\\0053)", Object::string("\x05"
                                    "3")},
        {"(\\5x)", Object::string("\x05x")},
        {"(\\q)", Object::string("q")},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", Object::string("\n\r\t\b\f()\\")},
        {"()", Object::string("")},
        {"<41 42>", Object::string("AB", true)},
        {"<ABC>", Object::string("\xAB\xC0", true)},
        {"<a\nb\x00 c>"s, Object::string("\xAB\xC0", true)},
        {"<>", Object::string("", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parse(c.text);
        ASSERT_TRUE(p.result) << err(p);
        EXPECT_EQ(*p.result, c.want);
    }
}

TEST(Lexer, ErrorsCarryTheirOffsets) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string message;
    };
    // Unterminated input is reported at the end of the data, a refused byte such as ")" at its own
    // offset, and a bad hex digit just after itself: "G" stands at 3 in "<41G2>" and the message
    // says 4. Comments are not recognised in hex strings, and 0x0b is not a blank. "<</A" fails
    // while reading the value of the key, so the message is not the one for dictionaries. An error
    // in a nested object comes up unchanged.
    const Case cases[] = {
        {"(abc", "syntax error at byte 4: unterminated string"},
        {"(abc\\", "syntax error at byte 5: unterminated string"},
        {"(a(b)", "syntax error at byte 5: unterminated string"},
        {"<41G2>", "syntax error at byte 4: invalid hex digit"},
        {"<41\x0b>", "syntax error at byte 4: invalid hex digit"},
        {"<41%c>", "syntax error at byte 4: invalid hex digit"},
        {"<414", "syntax error at byte 4: unterminated hex string"},
        {"[1 2", "syntax error at byte 4: unterminated array"},
        {"[1 )]", "syntax error at byte 3: unexpected byte 0x29"},
        {"<</A 1", "syntax error at byte 6: unterminated dictionary"},
        {"<</A", "syntax error at byte 4: unexpected end of data"},
        {"  % only a comment", "syntax error at byte 18: unexpected end of data"},
        {"", "syntax error at byte 0: unexpected end of data"},
        {" }", "syntax error at byte 1: unexpected byte 0x7d"},
        {">", "syntax error at byte 0: unexpected byte 0x3e"},
        {"True", "syntax error at byte 0: unexpected keyword \"True\""},
        {" endobj", "syntax error at byte 1: unexpected keyword \"endobj\""},
        {"a\"\\\x7f\xFF",
         "syntax error at byte 0: unexpected keyword \"a\\\"\\\\\\u{7f}\xEF\xBF\xBD\""},
        {"[<</A [1 (x]>>]", "syntax error at byte 15: unterminated string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(err(parse(c.text)), c.message);
    }
    // A refused byte is consumed; an unknown keyword leaves pos after it.
    EXPECT_EQ(parse(")").pos, 1u);
    EXPECT_EQ(parse(" foo bar").pos, 4u);
}

TEST(Lexer, KeywordsAndEatKeyword) {
    EXPECT_EQ(*parse("true").result, Object::boolean(true));
    EXPECT_EQ(*parse("false]").result, Object::boolean(false));
    EXPECT_EQ(*parse("null").result, Object());
    Lexer lx(std::string_view(" %c\n obj<<"), 0);
    EXPECT_TRUE(lx.eat_keyword("obj"));
    // Blanks and the comment are skipped and "obj" is consumed, from 5 to 8; "<<" is left for the
    // next read.
    EXPECT_EQ(lx.pos, 8u);
    Lexer lx2(std::string_view("  objx"), 0);
    EXPECT_FALSE(lx2.eat_keyword("obj"));
    // On a mismatch the blanks are gone but the word is not: the position is its start, so the
    // caller can try another keyword or report the offset.
    EXPECT_EQ(lx2.pos, 2u);
    Lexer lx3(std::string_view("ob"), 0);
    EXPECT_FALSE(lx3.eat_keyword("obj"));
    Lexer lx4(std::string_view("abc def"), 0);
    auto t = lx4.token();
    EXPECT_EQ(t.size(), 3u);
    // `token` does not skip blanks itself. At a blank it returns an empty token and does not move,
    // so a loop over tokens must skip the blanks first.
    EXPECT_EQ(lx4.token().size(), 0u);
    EXPECT_EQ(lx4.pos, 3u);
}

TEST(Lexer, Dictionaries) {
    auto p = parse("<</A 1 /B 2 /A 3>>");
    ASSERT_TRUE(p.result) << err(p);
    const Dict* d = p.result->as_dict();
    ASSERT_TRUE(d);
    // A repeated key does not make a second entry: /A keeps the first place and takes the last
    // value.
    ASSERT_EQ(d->size(), 2u);
    EXPECT_EQ(d->entries()[0].first, "A");
    EXPECT_EQ(d->integer("A"), 3);

    // A key directly before ">>" stays in the dictionary with a null value.
    auto q = parse("<</A 1 /K>>");
    ASSERT_TRUE(q.result) << err(q);
    EXPECT_EQ(*q.result->as_dict()->get("K"), Object());

    // A value without a key, a lone ">", and stray keywords are skipped.
    auto r = parse("<< 5 /A 1 > junk (s) /B /N >>");
    ASSERT_TRUE(r.result) << err(r);
    const Dict* rd = r.result->as_dict();
    ASSERT_EQ(rd->size(), 2u);
    EXPECT_EQ(rd->integer("A"), 1);
    EXPECT_EQ(rd->name("B"), "N");
    // The lone ">" in the middle did not end the dictionary; reading went on to the ">>" at the
    // very end.
    EXPECT_EQ(r.pos, std::string_view("<< 5 /A 1 > junk (s) /B /N >>").size());

    auto e = parse("<<>>");
    ASSERT_TRUE(e.result);
    EXPECT_TRUE(e.result->as_dict()->empty());
    // A key's value is parsed as an object: its error fails the dictionary.
    EXPECT_EQ(err(parse("<</A )>>")), "syntax error at byte 5: unexpected byte 0x29");
}

// All the openings come first, then all the closings: 2 levels of brackets give "[[]]".
std::string nested(std::size_t n, std::string_view open, std::string_view close) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += open;
    for (std::size_t i = 0; i < n; ++i)
        s += close;
    return s;
}

// Counts arrays by going down through first items until one is empty or the item is not an array,
// so "[[]]" has depth 2. It loops instead of recursing and ignores later items.
std::size_t depth_of(const Object& o) {
    std::size_t d = 0;
    const Object* cur = &o;
    while (const Array* a = cur->as_array()) {
        ++d;
        if (a->empty()) break;
        cur = &a->front();
    }
    return d;
}

TEST(Lexer, NestingLimit) {
    // The outermost array is at depth 0, so 129 arrays reach depth 128, the deepest allowed.
    auto ok = parse(nested(129, "[", "]"));
    ASSERT_TRUE(ok.result) << err(ok);
    EXPECT_EQ(depth_of(*ok.result), 129u);
    EXPECT_EQ(ok.pos, 258u);

    auto over = nested(130, "[", "]");
    auto cut = parse(over);
    ASSERT_TRUE(cut.result) << err(cut);
    // One level too many is not an error for arrays: 129 levels remain, and of the 260 bytes 259
    // are read.
    EXPECT_EQ(depth_of(*cut.result), 129u);
    EXPECT_EQ(cut.pos, over.size() - 1); // the last "]" is left unread

    // A dictionary at depth 128 fails once one of its keys has a value.
    std::string d = std::string(128, '[') + "<</A 1>>" + std::string(128, ']');
    // The value of /A would be at depth 129. It begins at byte 133, after 128 brackets and the 5
    // bytes of "<</A ".
    EXPECT_EQ(err(parse(d)), "syntax error at byte 133: nesting too deep");
    std::string empty_d = std::string(128, '[') + "<</A>>" + std::string(128, ']');
    // A key without a value reads nothing deeper, so the same dictionary is accepted.
    EXPECT_TRUE(parse(empty_d).result);

    // Very deep input stays bounded: no stack exhaustion, linear skipping.
    auto deep = parse(nested(200000, "[", "]"));
    EXPECT_TRUE(deep.result);
    auto deep_dict = parse(nested(200000, "<</A ", ">>"));
    // Each level opens with 5 bytes and 129 levels are allowed, so the first value too deep begins
    // at 129 * 5 = 645.
    EXPECT_EQ(err(deep_dict), "syntax error at byte 645: nesting too deep");
}

TEST(Lexer, ObjectCountLimit) {
    // The whole default limit once: the array and its 4,194,303 items are 4,194,304 objects.
    std::string ok = "[";
    for (std::size_t i = 0; i < 4194303; ++i)
        ok += "1 ";
    ok += "]";
    auto p = parse(ok);
    ASSERT_TRUE(p.result) << err(p);
    EXPECT_EQ(p.result->as_array()->size(), 4194303u);

    // One object more fails where that object begins. The lexer's count of objects begun is
    // started just short of the limit, so a short input reaches the same limit as 8 MB would.
    auto near_limit = [](std::string_view text, std::size_t begun) {
        Lexer lx(text, 0);
        // Must be set before `object` runs, since that call counts on from this value.
        lx.objects = begun;
        auto r = lx.object();
        return Parsed{std::move(r), lx.pos};
    };
    constexpr std::size_t kMax = quorvant_cos::parser::kMaxObjects;
    // Fixes the number itself, because the literal 4194303 above depends on it.
    EXPECT_EQ(kMax, 4194304u);
    // As though 4,194,300 items stood before these four: the fourth is the one too many.
    EXPECT_EQ(err(near_limit("[1 1 1 1 ]", kMax - 4)), "syntax error at byte 7: object too large");
    EXPECT_TRUE(near_limit("[1 1 1 ]", kMax - 4).result);

    // Stray bytes in a dictionary count too and cannot run for ever.
    EXPECT_EQ(err(near_limit("<<0 0 0 0 >>", kMax - 4)), "syntax error at byte 8: object too large");
    std::string strays = "<<";
    for (std::size_t i = 0; i < 4096; ++i)
        strays += "0 ";
    strays += ">>";
    // The dictionary takes one of the 4096 places and 4095 strays the others; the next one begins
    // at 2 + 2 * 4095 = 8192.
    EXPECT_EQ(err(near_limit(strays, kMax - 4096)), "syntax error at byte 8192: object too large");
}

// The walk builds back, from its events, what the lexer reads: the same value, the same end,
// the same failures, nesting and object bounds included.
TEST(ArrayWalk, ReadsWhatTheLexerReads) {
    // Builds an object from the events with a stack of arrays still open. A value goes into the
    // innermost open array, or into `done` when none is open. For "[[1] 2]" the inner array is
    // closed and handed on as an item of the outer one before 2 arrives.
    struct Build final : quorvant_cos::parser::ArrayEvents {
        std::vector<Array> open_arrays;
        // Optional, so that "nothing finished yet" differs from a null object that was read.
        std::optional<Object> done;
        void open() override { open_arrays.emplace_back(); }
        void item(Object&& value) override {
            if (open_arrays.empty()) {
                done = std::move(value);
            } else {
                open_arrays.back().push_back(std::move(value));
            }
        }
        void close() override {
            Array a = std::move(open_arrays.back());
            // The array has to leave the stack before it is passed to `item`, or it would be added
            // to itself instead of to its parent.
            open_arrays.pop_back();
            item(Object(std::move(a)));
        }
    };
    constexpr std::size_t kMax = quorvant_cos::parser::kMaxObjects;
    struct Case {
        std::string text;
        std::size_t begun = 0;  // objects counted before the walk starts
    };
    // The rows cover flat and nested arrays, objects that are not arrays, input past the nesting
    // limit and broken input. The last four sit at the object limit: "[1 [2] 3]" is 5 objects, so
    // it fits with kMax - 5 counted and fails with kMax - 4; "[[[]]]" is 3 and fits with kMax - 3.
    const Case cases[] = {
        {"[1 2.5 /N#20x (s\\)) <0a1> true false null 3 0 R -4 5 R 6 0 obj]"},
        {"[1 2.5 /N#20x (s\\)) <0a1> true false null 3 0 R -4 5 R]"},
        {"  [ 1 % note\n 2 ]  3"},
        {"[[] [[1] 2] [ [ ] ] [<</A [1 [2]] /B <</C [3 0 R]>> >>]]"},
        {"[[[]]]]"},
        {"<</K [1 2]>>"},
        {"42 0 R"},
        {"(text)"},
        {std::string(200, '[') + "1" + std::string(200, ']')},
        {"[" + std::string(140, '[') + std::string(140, ']') + " 7]"},
        {std::string(128, '[') + "<</A 1>>" + std::string(128, ']')},
        {"[1 2"},
        {"[1 } 2]"},
        {"[(open ]"},
        {"[<</A 1]"},
        {""},
        {"  % only a comment"},
        {"[1 [2] 3]", kMax - 5},
        {"[1 [2] 3]", kMax - 4},
        {"[[[]]]", kMax - 2},
        {"[[[]]]", kMax - 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60) + " begun " + std::to_string(c.begun));
        Lexer read(c.text, 0);
        // Both lexers start from the same count, so that the limit is met at the same object.
        read.objects = c.begun;
        auto want = read.object();
        Lexer walked(c.text, 0);
        walked.objects = c.begun;
        Build events;
        auto got = quorvant_cos::parser::walk_object(walked, 0, events);
        ASSERT_EQ(got.has_value(), want.has_value())
            << (want ? std::string("(read)") : want.error().message());
        // After a failure the events received are incomplete, so there is no value to compare.
        if (!want) continue;
        ASSERT_TRUE(events.done.has_value());
        // An array left here would mean an `open` without its `close`.
        EXPECT_TRUE(events.open_arrays.empty());
        EXPECT_EQ(*events.done, *want);
        EXPECT_EQ(walked.pos, read.pos);
        // The counts must agree as well, or a caller going on with the same lexer would meet the
        // object limit at another place.
        EXPECT_EQ(walked.objects, read.objects);
    }
}

} // namespace

}  // namespace lexer_test
