/*
 * Runs small content streams through the operator reader and checks what comes out: operator
 * names, their operands, source ranges and the count of bytes passed over. Most cases go through
 * the shared parse helper, which reads to the end and returns those results together; one drives
 * the reader by hand to see how it behaves once exhausted. The later tests follow operands onward,
 * from an operator's trailing numbers to a six-number matrix, and then check composing, inverting
 * and bounding boxes with hand-computed values.
 */
#include "quorvant_content/matrix.hpp"
#include "quorvant_content/ops.hpp"
#include "quorvant_content/pieces.hpp"

#include "test_util.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ops_test {

namespace {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_content::Rect;
using quorvant_cos::Object;
using namespace quorvant_content::testing;

Object name(std::string_view n) {
    return Object::name(n);
}
Object num(std::int64_t n) {
    return Object::integer(n);
}

TEST(Ops, ReadsOperatorsWithOperandsAndRanges) {
    const std::string content = "1 0 0 1 72 720 cm BT /F1 12 Tf (Hi) Tj ET";
    const auto parsed = parse(content);
    // Stop here on a mismatch, because the checks below index into the operator list.
    ASSERT_EQ(names(parsed.ops), "cm BT Tf Tj ET");
    EXPECT_EQ(parsed.skipped, 0u);
    EXPECT_EQ(parsed.uncertain_images, 0u);

    const auto& cm = parsed.ops[0];
    EXPECT_EQ(cm.operands,
              (std::vector<Object>{num(1), num(0), num(0), num(1), num(72), num(720)}));
    // The range runs from the first operand to the end of the name: "1 0 0 1 72 720 " is 15 bytes
    // and "cm" makes 17. The following space belongs to no range, so BT starts at 18.
    EXPECT_EQ(cm.range, (quorvant_content::ByteRange{0, 17}));
    EXPECT_TRUE(parsed.ops[1].operands.empty());
    EXPECT_EQ(parsed.ops[2].operands, (std::vector<Object>{name("F1"), num(12)}));
    EXPECT_EQ(parsed.ops[3].operands, (std::vector<Object>{Object::string("Hi")}));
    // Ranges cover exactly the operator's bytes.
    for (const auto& op : parsed.ops) {
        SCOPED_TRACE(op.name);
        const auto text = content.substr(op.range.start, op.range.end - op.range.start);
        EXPECT_TRUE(text.ends_with(op.name)) << text;
    }
    EXPECT_EQ(content.substr(parsed.ops[2].range.start, 10), "/F1 12 Tf ");
    EXPECT_EQ(parsed.ops[1].range, (quorvant_content::ByteRange{18, 20}));
}

// Damage costs as few bytes as possible: a stray delimiter is counted and passed over, while the
// operands gathered before it stay pending, so "1 2 ) Td" still gives Td two operands.
TEST(Ops, PassesOverWhatItCannotRead) {
    struct Case {
        const char* content;
        const char* ops; // operator names
        std::size_t skipped;
        std::size_t operands_of_last;
    };
    // 81 dashes and the "x" make one 82-byte token. Unlike "-x", which gives up one byte and then
    // reads "x" as an operator, this run goes as a whole, so "x" is not reported.
    const std::string long_junk = "-" + std::string(80, '-') + "x q";
    // In the unterminated string, 22 is everything from "(" to the end, including the "Q" and "re"
    // inside it. For leftover operands the space between them is not counted, so "1 2" gives 2.
    const std::vector<Case> cases = {
        {"1 2 ) Td", "Td", 1, 2},
        {"1 } 2 ] Td", "Td", 2, 2},
        {"q (unterminated Q 1 2 re", "q", 22, 0}, // the rest of the bytes
        {"q 1 2", "q", 2, 0},                     // operands without an operator
        {"q % comment without line end", "q", 0, 0},
        {"q %c\r1 2 m", "q m", 0, 2},
        {"true false null Do", "Do", 0, 3},
        {"<zz> q", "zz q", 2, 0},        // "<" then the stray ">"
        {"[1 2 q", "q", 1, 2},           // an unterminated array: one byte
        {"-x q", "x q", 1, 0},           // a short failed number: one byte
        {long_junk.c_str(), "q", 82, 0}, // a long one: passed over whole, counted once
        {"", "", 0, 0},
        {"  \n% only a comment", "", 0, 0},
        {"{ q }", "q", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto parsed = parse(c.content);
        EXPECT_EQ(names(parsed.ops), c.ops);
        EXPECT_EQ(parsed.skipped, c.skipped);
        // Calling back() on an empty list is undefined, so the operand column has no effect in
        // rows without operators.
        if (!parsed.ops.empty()) {
            EXPECT_EQ(parsed.ops.back().operands.size(), c.operands_of_last);
        }
    }
}

TEST(Ops, UnclosedBracketsDoNotMakeItQuadratic) {
    // Each "[" fails only at the end of the bytes; retried from every next byte, these took
    // minutes, and a megabyte of them hours. Past the allowance a failure passes over what it read.
    std::string arrays;
    for (int i = 0; i < 10'000; ++i)
        arrays += "[1 ";
    std::string dicts;
    for (int i = 0; i < 10'000; ++i)
        dicts += "<</a ";
    // Retrying at each bracket would be costly in different ways: 10,000 open arrays mean about 50
    // million element reads, and 3,000 brackets before 30,000 digits mean 90 million digit reads.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"brackets", std::string(30'000, '[')},
        {"arrays", arrays},
        {"dictionaries", dicts},
        {"brackets then digits", std::string(3'000, '[') + std::string(30'000, '1')},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const auto parsed = parse(content);
        EXPECT_TRUE(parsed.ops.empty());
        EXPECT_GT(parsed.skipped, 0u);
        // The exact count depends on where the allowance runs out, so only bounds are checked. The
        // upper one fails if retried bytes are counted twice.
        EXPECT_LE(parsed.skipped, content.size());
    }
    // Damage that fails early is retried byte by byte as before: operators after it survive.
    const auto few = parse(std::string(100, '[') + " 1 2 m");
    EXPECT_EQ(names(few.ops), "m");
}

TEST(Ops, KeywordOperandsAndOperandlessRange) {
    const auto parsed = parse("true false null gs  Q");
    ASSERT_EQ(names(parsed.ops), "gs Q");
    EXPECT_EQ(parsed.ops[0].operands,
              (std::vector<Object>{Object::boolean(true), Object::boolean(false), Object::null()}));
    EXPECT_EQ(parsed.ops[0].range, (quorvant_content::ByteRange{0, 18}));
    // Without operands the range starts at the name itself, at 20, and not at the two spaces after
    // "gs".
    EXPECT_EQ(parsed.ops[1].range, (quorvant_content::ByteRange{20, 21}));
}

// The second call finds "1" with no operator after it and counts it as skipped. The third call
// must not count it again, so the total stays 1.
TEST(Ops, StaysAtTheEnd) {
    const std::string content = "q 1";
    quorvant_content::Ops ops(as_bytes(content));
    ASSERT_TRUE(ops.next().has_value());
    EXPECT_FALSE(ops.next().has_value());
    EXPECT_FALSE(ops.next().has_value());
    EXPECT_EQ(ops.skipped(), 1u);
}

// "R" is neither reported as an operator nor counted as skipped, so "1 0 R" is taken in as operand
// input for Do.
TEST(Ops, ComplexOperands) {
    const auto parsed = parse("/P <</MCID 3>> BDC [(a) -120 (b)] TJ <48656c6c6f> Tj 1 0 R Do");
    ASSERT_EQ(names(parsed.ops), "BDC TJ Tj Do");
    EXPECT_EQ(parsed.ops[0].operands.size(), 2u);
    EXPECT_NE(parsed.ops[0].operands[1].as_dict(), nullptr);
    ASSERT_NE(parsed.ops[1].operands[0].as_array(), nullptr);
    EXPECT_EQ(parsed.ops[1].operands[0].as_array()->size(), 3u);
    // The hex digits decode to "Hello". The extra true goes with the hex notation; the literal
    // (Hi) in the first test is compared without it.
    EXPECT_EQ(parsed.ops[2].operands[0], Object::string("Hello", true));
    EXPECT_EQ(parsed.skipped, 0u);
}

// The last N operands are taken, so a leading name does no harm when enough numbers follow it. Too
// few operands, or a non-number among the last N, gives nothing; integers and reals may be mixed.
TEST(Op, Nums) {
    const Op box("re", {num(0), num(0), Object::integer(612), Object::real(792.5)});
    EXPECT_EQ(box.nums<4>(), (std::array<double, 4>{0, 0, 612, 792.5}));
    const Op named("x", {name("Name"), num(1), num(2), num(3), num(4)});
    EXPECT_EQ(named.nums<4>(), (std::array<double, 4>{1, 2, 3, 4}));
    const Op three("x", {num(1), num(2), num(3)});
    EXPECT_FALSE(three.nums<4>().has_value());
    EXPECT_EQ(three.nums<2>(), (std::array<double, 2>{2, 3}));
    const Op mixed("x", {num(1), name("a"), num(3)});
    EXPECT_FALSE(mixed.nums<2>().has_value());
    EXPECT_EQ(Op("q", {}).range, (quorvant_content::ByteRange{0, 0}));
}

// Exactly six numbers are accepted: five, seven, none, or a name in any one place such as the
// third gives no matrix.
TEST(Matrix, FromOperands) {
    const std::vector<Object> six{num(1), num(0), num(0), Object::real(1.5), num(72), num(720)};
    EXPECT_EQ(Matrix::from_operands(six), (Matrix{1, 0, 0, 1.5, 72, 720}));
    const std::vector<std::vector<Object>> refused = {
        {num(1), num(0), num(0), num(1), num(72)},
        {num(1), num(0), num(0), num(1), num(72), num(720), num(1)},
        {num(1), num(0), name("a"), num(1), num(72), num(720)},
        {},
    };
    for (const auto& operands : refused) {
        SCOPED_TRACE(operands.size());
        EXPECT_FALSE(Matrix::from_operands(operands).has_value());
    }
}

TEST(Matrix, ThenInvertAndBbox) {
    const Matrix scale{2, 0, 0, 2, 10, 10};
    // The scale maps x to 2x + 10, so the way back is 0.5x - 5.
    EXPECT_EQ(scale.invert(), (Matrix{0.5, 0, 0, 0.5, -5, -5}));
    // The determinant is 1*4 - 2*2 = 0. The next two are refused as well: 1e-13 is not zero but
    // too close to it, and an infinite one has no usable reciprocal.
    EXPECT_FALSE((Matrix{1, 2, 2, 4, 0, 0}.invert().has_value()));
    EXPECT_FALSE((Matrix{1e-13, 0, 0, 1, 0, 0}.invert().has_value()));
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE((Matrix{kInf, 0, 0, 1, 0, 0}.invert().has_value()));

    // A point mapped by m.then(n) is the point mapped by m, then by n.
    const Matrix m{0, 1, -1, 0, 5, 0}; // quarter turn, then shift
    const Matrix n{2, 0, 0, 3, 1, 1};
    // Order matters: m takes (3, 4) to (1, 3) and n takes that to (3, 10), whereas n before m
    // would give (-8, 7).
    const Matrix mn = m.then(n);
    const double x = 3, y = 4;
    const double mx = m.a * x + m.c * y + m.e, my = m.b * x + m.d * y + m.f;
    EXPECT_DOUBLE_EQ(mn.a * x + mn.c * y + mn.e, n.a * mx + n.c * my + n.e);
    EXPECT_DOUBLE_EQ(mn.b * x + mn.d * y + mn.f, n.b * mx + n.d * my + n.f);
    const auto inv = mn.invert();
    ASSERT_TRUE(inv.has_value());
    const Matrix id = mn.then(*inv);
    EXPECT_NEAR(id.a, 1, 1e-12);
    EXPECT_NEAR(id.b, 0, 1e-12);
    EXPECT_NEAR(id.e, 0, 1e-12);

    // m maps (x, y) to (5 - y, x), so y from 0 to 20 gives x from -15 to 5, and x from 0 to 10
    // becomes the y range.
    EXPECT_EQ(m.bbox({0, 0, 10, 20}), (Rect{-15, 0, 5, 10}));
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kMax = std::numeric_limits<double>::max();
    // Comparisons with NaN are false, so the x bounds keep their starting extremes and come out
    // reversed, with the left edge above the right. The y bounds are still computed normally.
    EXPECT_EQ((Matrix{kNaN, 0, 0, 1, 0, 0}.bbox({0, 0, 1, 1})), (Rect{kMax, 0, -kMax, 1}));
}

} // namespace

}  // namespace ops_test
