// The word diff: its digest, the exact search on small middles with its choice among minimal
// scripts, the anchor split on large ones and the wholesale fallback.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "quorvant_compare/compare.hpp"
#include "quorvant_crypt/hash64.hpp"

namespace diff_test {

namespace {

using quorvant_compare::Op;

std::vector<std::uint64_t> digests(const std::vector<std::string>& words) {
    std::vector<std::uint64_t> out;
    for (const auto& w : words) out.push_back(quorvant_compare::hash(w));
    return out;
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// '=' Same, '-' Removed, '+' Added.
std::string spelled(const std::vector<Op>& ops) {
    std::string out;
    for (Op op : ops) out += op == Op::Same ? '=' : op == Op::Removed ? '-' : '+';
    return out;
}

// The walk consumes every word of each side exactly once, and Same pairs equal words.
void expect_walk(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b,
                 const std::vector<Op>& ops) {
    std::size_t i = 0, j = 0;
    for (Op op : ops) {
        if (op == Op::Same) {
            ASSERT_LT(i, a.size());
            ASSERT_LT(j, b.size());
            ASSERT_EQ(a[i], b[j]) << "same at old " << i << ", new " << j;
            ++i;
            ++j;
        } else if (op == Op::Removed) {
            ASSERT_LT(i, a.size());
            ++i;
        } else {
            ASSERT_LT(j, b.size());
            ++j;
        }
    }
    EXPECT_EQ(i, a.size());
    EXPECT_EQ(j, b.size());
}

std::vector<Op> diffed(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b,
                       unsigned depth = 0) {
    std::vector<Op> ops;
    quorvant_compare::diff(a, b, ops, depth);
    expect_walk(a, b, ops);
    return ops;
}

std::size_t count(const std::vector<Op>& ops, Op op) {
    return static_cast<std::size_t>(std::count(ops.begin(), ops.end(), op));
}

std::vector<std::uint64_t> repeated(std::uint64_t word, std::size_t n) { return std::vector(n, word); }

std::vector<std::uint64_t> joined(std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WordDigest, IsSipHashOfTheBytesAndOneFF) {
    for (const std::string& text : std::vector<std::string>{"", "word", "Stra\xc3\x9f" "e", std::string("a\0b", 3)}) {
        SCOPED_TRACE(text);
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0xFF);
        EXPECT_EQ(quorvant_compare::hash(text), quorvant_crypt::siphash13(0, 0, bytes));
    }
    // The closing byte keeps a word apart from the same bytes cut elsewhere.
    EXPECT_NE(quorvant_compare::hash("ab"), quorvant_compare::hash("a"));
    EXPECT_NE(quorvant_compare::hash("word"), quorvant_compare::hash("Word"));
}

TEST(WordDiff, SmallCasesGiveTheseScripts) {
    struct Row {
        const char* old_text;
        const char* new_text;
        const char* ops;
    };
    const Row rows[] = {
        {"", "", ""},
        {"a b c", "a b c", "==="},
        {"", "a b", "++"},
        {"a b", "", "--"},
        {"a b c", "a b", "==-"},
        {"a b c", "b c", "-=="},
        {"a c", "a b c", "=+="},
        // The backtrack's tie rule picks this one among the minimal scripts.
        {"A B C A B B A", "C B A B A C", "--=+==-=+"},
        {"a b", "b a", "-=+"},
        {"a b c d", "a x y d", "=--++="},
        // The suffix stops before it would reach into the prefix.
        {"a a a", "a a", "==-"},
        {"x a", "a", "-="},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.old_text) + " | " + row.new_text);
        EXPECT_EQ(spelled(diffed(digests(split(row.old_text)), digests(split(row.new_text)))),
                  row.ops);
    }
}

// Small random lists: the exact search finds a shortest script, as long as the longest common
// subsequence allows.
TEST(WordDiff, ExactSearchIsMinimal) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::uniform_int_distribution<int> len(0, 40), word(0, 4);
        std::vector<std::uint64_t> a(static_cast<std::size_t>(len(random)));
        std::vector<std::uint64_t> b(static_cast<std::size_t>(len(random)));
        for (auto& w : a) w = static_cast<std::uint64_t>(word(random));
        for (auto& w : b) w = static_cast<std::uint64_t>(word(random));
        std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = a.size(); i-- > 0;)
            for (std::size_t j = b.size(); j-- > 0;)
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        SCOPED_TRACE(round);
        const auto ops = diffed(a, b);
        EXPECT_EQ(count(ops, Op::Same), lcs[0][0]);
    }
}

// A unique word u moved from the front to the back of a run of one repeated word: the exact
// search removes and adds u alone, the anchor split keeps u and trades the run instead.
TEST(WordDiff, ThreeThousandWordsAreExactAndOneMoreIsSplit) {
    const std::uint64_t u = 1, x = 2;
    {
        const auto a = joined({u}, repeated(x, 1499));  // 1,500 words
        const auto b = joined(repeated(x, 1499), {u});  // 1,500 words: 3,000 in all
        const auto ops = diffed(a, b);
        EXPECT_EQ(count(ops, Op::Removed), 1u);
        EXPECT_EQ(count(ops, Op::Added), 1u);
    }
    {
        const auto a = joined({u}, repeated(x, 1500));  // 1,501 words
        const auto b = joined(repeated(x, 1499), {u});  // 1,500 words: 3,001 in all
        const auto ops = diffed(a, b);
        EXPECT_EQ(spelled(ops), std::string(1499, '+') + "=" + std::string(1500, '-'));
    }
}

TEST(WordDiff, LargeMiddleWithoutUniqueWordsIsRemovedThenAdded) {
    std::vector<std::uint64_t> a, b;
    for (int i = 0; i < 800; ++i) {
        a.insert(a.end(), {10, 11});
        b.insert(b.end(), {11, 10});
    }
    // One word each side that the other lacks: still no anchor.
    a.push_back(12);
    b.push_back(13);
    const auto ops = diffed(a, b);
    EXPECT_EQ(spelled(ops), std::string(1601, '-') + std::string(1601, '+'));
}

TEST(WordDiff, AnchorsSplitLargeMiddlesIntoExactGaps) {
    // 4,000 distinct words; the new side drops every 100th and inserts one new word after
    // every 250th. The gaps are small, so the result is the minimal script.
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < 4000; ++i) a.push_back(1000 + i);
    for (std::uint64_t i = 0; i < 4000; ++i) {
        if (i % 100 != 7) b.push_back(1000 + i);
        if (i % 250 == 3) b.push_back(100000 + i);
    }
    const auto ops = diffed(a, b);
    EXPECT_EQ(count(ops, Op::Removed), 40u);
    EXPECT_EQ(count(ops, Op::Added), 16u);
    // Anchors follow the longest increasing run: a block moved back keeps the longer rest.
    std::vector<std::uint64_t> moved(a.begin() + 3500, a.end());
    moved.insert(moved.end(), a.begin(), a.begin() + 3500);
    const auto moved_ops = diffed(a, moved);
    EXPECT_EQ(count(moved_ops, Op::Same), 3500u);
}

TEST(WordDiff, DepthNineReportsTheMiddleWholesale) {
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < 2000; ++i) a.push_back(i);
    b = a;
    b[1000] = 99999;  // one change inside a 4,000-word middle...
    a.front() = 70000;  // ...kept from being trimmed by changed ends
    b.back() = 80000;
    EXPECT_EQ(count(diffed(a, b, 8), Op::Same), 1997u);
    const auto wholesale = diffed(a, b, 9);
    EXPECT_EQ(spelled(wholesale), std::string(2000, '-') + std::string(2000, '+'));
}

// The worst exact case: every word differs, so the trace holds a copy of V for each of 3,000
// passes (about 9 million positions).
TEST(WordDiff, ThreeThousandDifferentWordsAreDiffedExactly) {
    std::vector<std::uint64_t> a, b;
    for (std::uint64_t i = 0; i < 1500; ++i) {
        a.push_back(i);
        b.push_back(1'000'000 + i);
    }
    const auto ops = diffed(a, b);
    EXPECT_EQ(count(ops, Op::Same), 0u);
    EXPECT_EQ(ops.size(), 3000u);
}

}  // namespace

}  // namespace diff_test
