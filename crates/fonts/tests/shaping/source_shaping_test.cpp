#include "quorvant_fonts/source_shaping.hpp"

#include "shaping_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

namespace source_shaping_test {

namespace {

using quorvant_fonts::source_shaping::required;
using quorvant_fonts::source_shaping::shape;
using quorvant_fonts::source_shaping::ShapedRun;
using quorvant_fonts::source_shaping::SourceFace;
using namespace shaping_test;

constexpr const char* kRow = "shape one bounded text row at a time";
constexpr const char* kSubset =
    "the source subset has no contextual substitution tables; select its full font";
constexpr const char* kMissing =
    "the full font lacks a required contextual glyph; choose the complete source face";
constexpr const char* kBudget = "shaped row exceeds its geometry budget";

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Offset of a table's directory record, for patching fonts in tests.
std::optional<std::size_t> record_of(const std::vector<std::uint8_t>& font, const char* tag) {
    const std::size_t n = (std::size_t{font[4]} << 8) | font[5];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (std::memcmp(&font[rec], tag, 4) == 0) return rec;
    }
    return std::nullopt;
}

TEST(SourceShaping, RequiredFollowsItsRanges) {
    const struct {
        const char* text;
        bool want;
    } rows[] = {
        {"", false},
        {"plain Latin, digits 123 and punctuation!", false},
        {"caf\u00e9", false}, // precomposed letter: one code per character serves
        {"cafe\u0301", true}, // combining acute
        {"\u058F", false},    // just below Hebrew
        {"\u0590", true},
        {"\u05E9\u05DC\u05D5\u05DD", true},
        {"\u0627\u0644", true},
        {"\u0E2A\u0E27\u0E31\u0E2A", true},
        {"\u0FFF", true},
        {"\u1000", false}, // Myanmar is outside the table
        {"\u1780", true},
        {"\u17FF", true},
        {"\u1800", false},
        {"a\u200Cb", true},
        {"a\u200Fb", true},
        {"\u2010", false},
        {"\u202A", true},
        {"\u202E", true},
        {"\u2065", false},
        {"\u2066", true},
        {"\u2069", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(required(row.text), row.want);
    }
}

TEST(SourceShaping, RefusalsComeInStepOrder) {
    SHAPING_REQUIRE(kHebrewFont);
    const auto hebrew = load(kHebrewFont);
    const auto arabic = load(kArabicFont);
    // The Hebrew face with its GSUB record renamed: a program without contextual tables.
    auto no_gsub = hebrew;
    const auto gsub = record_of(no_gsub, "GSUB");
    ASSERT_TRUE(gsub);
    std::memcpy(&no_gsub[*gsub], "XSUB", 4);
    // A directory that promises more tables than the bytes hold reads as no tables at all.
    std::vector<std::uint8_t> cut(arabic.begin(), arabic.begin() + 100);
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ',
                                            'f', 'o', 'n', 't', '!', '!'};
    const std::vector<std::uint8_t> collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1};

    const struct {
        const char* name;
        const std::vector<std::uint8_t>* font;
        std::string text;
        const char* error; // nullptr: shapes
    } rows[] = {
        {"empty text on junk bytes", &junk, "", nullptr},
        {"line feed", &hebrew, "\u05E9\n\u05DC", kRow},
        {"carriage return on junk", &junk, "a\rb", kRow},
        {"over 256 KiB", &hebrew, std::string(262'145, 'a'), kRow},
        {"short junk", &junk, "\u05E9", "not a font"},
        {"collection", &collection, "\u05E9", "not a font"},
        {"Hebrew needs no GSUB", &no_gsub, "\u05E9\u05DC\u05D5\u05DD", nullptr},
        {"Arabic needs GSUB", &no_gsub, "\u0645\u0631\u062D\u0628\u0627", kSubset},
        {"Khmer needs GSUB", &no_gsub, "\u1780", kSubset},
        {"truncated directory", &cut, "\u0645\u0631", kSubset},
        {"character not in the font", &hebrew, "\u05E9\u05DC\u05D5\u05DD \u0E01", kMissing},
        {"Latin missing from a Hebrew face", &hebrew, "a", kMissing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = shape(*row.font, row.text);
        if (row.error == nullptr) {
            ASSERT_TRUE(r) << r.error();
            if (row.text.empty()) {
                EXPECT_TRUE(r->glyphs.empty());
                EXPECT_EQ(r->advance, 0.0);
            } else {
                EXPECT_FALSE(r->glyphs.empty());
            }
        } else if (std::strcmp(row.error, "not a font") == 0) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().find("not a TrueType or OpenType font"), std::string::npos)
                << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), row.error);
        }
    }
}

// Each row is a line and its visual runs (left to right) with their direction; hb-shape shapes
// each run on its own and the concatenation is what `shape` must give: same glyphs, same
// positions, and each cluster's text on its first glyph.
TEST(SourceShaping, MatchesTheShapingEngineRunByRun) {
    SHAPING_REQUIRE(kDejaVu);
    SHAPING_REQUIRE(kArabicFont);
    struct Segment {
        std::string text;
        bool rtl;
    };
    const struct {
        std::string font;
        std::string text;
        std::vector<Segment> runs;
    } rows[] = {
        {kHebrewFont, "\u05E9\u05DC\u05D5\u05DD", {{"\u05E9\u05DC\u05D5\u05DD", true}}},
        // Points on Hebrew letters merge into their base's cluster.
        {kHebrewFont,
         "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD",
         {{"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", true}}},
        {kArabicFont,
         "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647",
         {{"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647", true}}},
        {kThaiFont,
         "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A",
         {{"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A", false}}},
        // Left-to-right paragraph: Latin first, then the Hebrew word reversed.
        {kDejaVu,
         "abc \u05E9\u05DC\u05D5\u05DD",
         {{"abc ", false}, {"\u05E9\u05DC\u05D5\u05DD", true}}},
        // Right-to-left paragraph (first strong letter is Hebrew): the Latin run is leftmost.
        {kDejaVu,
         "\u05E9\u05DC\u05D5\u05DD abc",
         {{"abc", false}, {"\u05E9\u05DC\u05D5\u05DD ", true}}},
        // European digits inside Arabic text keep their own left-to-right order.
        {kDejaVu,
         "\u0639\u062F\u062F 123 \u0643\u062A\u0628",
         {{" \u0643\u062A\u0628", true}, {"123", false}, {"\u0639\u062F\u062F ", true}}},
        // A right-to-left isolate inside a Latin line.
        {kDejaVu,
         "ab \u2067\u05D0\u05D1\u2069 cd",
         {{"ab \u2067", false}, {"\u05D0\u05D1", true}, {"\u2069 cd", false}}},
        // Right-to-left letters with neutrals before, between and after them, brackets and
        // points: all of it takes the paragraph's direction, one run.
        {kDejaVu,
         "\u00AB (\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD, \u05E2\u05D5\u05DC\u05DD)! \u00BB ",
         {{"\u00AB (\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD, \u05E2\u05D5\u05DC\u05DD)! "
           "\u00BB ",
           true}}},
        // Arabic-Indic digits and a left-to-right mark in right-to-left text are runs of their
        // own.
        {kDejaVu,
         "\u0639\u062F\u062F \u0661\u0662\u0663",
         {{"\u0661\u0662\u0663", false}, {"\u0639\u062F\u062F ", true}}},
        {kDejaVu,
         "\u05D0\u05D1\u200E\u05D2",
         {{"\u05D2", true}, {"\u200E", false}, {"\u05D0\u05D1", true}}},
    };
    // One hb-shape run per font and direction for all rows.
    std::map<std::pair<std::string, bool>, std::vector<std::string>> batches;
    for (const auto& row : rows)
        for (const auto& seg : row.runs)
            batches[{row.font, seg.rtl}].push_back(seg.text);
    std::map<std::pair<std::string, bool>, std::vector<std::vector<HbGlyph>>> shaped;
    for (const auto& [key, lines] : batches)
        shaped[key] =
            hb_shape(key.first, lines, {key.second ? "--direction=rtl" : "--direction=ltr"});
    std::map<std::pair<std::string, bool>, std::size_t> next;

    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto font = load(row.font);
        const unsigned upem = (unsigned{font[be32(font, *record_of(font, "head") + 8) + 18]} << 8) |
                              font[be32(font, *record_of(font, "head") + 8) + 19];
        const auto r = shape(font, row.text);
        ASSERT_TRUE(r) << r.error();
        std::size_t i = 0;
        double pen = 0;
        for (const auto& seg : row.runs) {
            const auto key = std::make_pair(row.font, seg.rtl);
            const auto& want = shaped[key][next[key]++];
            std::vector<std::uint32_t> clusters;
            for (const auto& g : want)
                clusters.push_back(g.cluster);
            std::sort(clusters.begin(), clusters.end());
            std::vector<bool> seen(seg.text.size() + 1, false);
            for (const auto& g : want) {
                ASSERT_LT(i, r->glyphs.size());
                const auto& got = r->glyphs[i++];
                EXPECT_EQ(got.glyph, g.glyph);
                EXPECT_NEAR(got.x, pen + static_cast<double>(g.dx) / upem, 1e-9);
                EXPECT_NEAR(got.y, static_cast<double>(g.dy) / upem, 1e-9);
                const auto up = std::upper_bound(clusters.begin(), clusters.end(), g.cluster);
                const std::size_t end = up == clusters.end() ? seg.text.size() : *up;
                const std::string text =
                    seen[g.cluster] ? "" : seg.text.substr(g.cluster, end - g.cluster);
                seen[g.cluster] = true;
                EXPECT_EQ(got.text, text);
                pen += static_cast<double>(g.ax) / upem;
            }
        }
        EXPECT_EQ(i, r->glyphs.size());
        EXPECT_NEAR(r->advance, pen, 1e-9);
    }
}

TEST(SourceShaping, LigaturesAndDecompositionsCarryTheirText) {
    SHAPING_REQUIRE(kArabicFont);
    const auto arabic = load(kArabicFont);
    const auto thai = load(kThaiFont);
    // Lam and alef join into one glyph that stands for both letters.
    const auto lam_alef = shape(arabic, "\u0644\u0627");
    ASSERT_TRUE(lam_alef) << lam_alef.error();
    ASSERT_EQ(lam_alef->glyphs.size(), 1u);
    EXPECT_EQ(lam_alef->glyphs[0].text, "\u0644\u0627");
    // Sara am is drawn as nikhahit and sara aa: the character on the first glyph only.
    const auto sara_am = shape(thai, "\u0E33");
    ASSERT_TRUE(sara_am) << sara_am.error();
    ASSERT_EQ(sara_am->glyphs.size(), 2u);
    EXPECT_EQ(sara_am->glyphs[0].text, "\u0E33");
    EXPECT_EQ(sara_am->glyphs[1].text, "");
}

TEST(SourceShaping, GlyphBudgetAndZeroUnitsPerEm) {
    SHAPING_REQUIRE(kHebrewFont);
    auto hebrew = load(kHebrewFont);
    std::string line;
    for (int i = 0; i < 65'534; ++i)
        line += "\u05E9";
    const auto fits = shape(hebrew, line);
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->glyphs.size(), 65'534u);
    const auto over = shape(hebrew, line + "\u05E9");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kBudget);

    // Units per em of 0 count as 1: positions come out in raw font units.
    const std::size_t head = be32(hebrew, *record_of(hebrew, "head") + 8);
    hebrew[head + 18] = 0;
    hebrew[head + 19] = 0;
    const auto raw = shape(hebrew, "\u05E9");
    ASSERT_TRUE(raw) << raw.error();
    ASSERT_EQ(raw->glyphs.size(), 1u);
    const auto want = hb_shape(kHebrewFont, {"\u05E9"}, {});
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(raw->advance, static_cast<double>(want[0][0].ax));
}

// A face held across lines and shared by threads gives, line for line, what a one-off call
// gives: the same glyphs, positions and cluster texts, and the same refusals in the same order.
TEST(SourceShaping, AHeldFaceSharedByThreadsShapesAsOneOffCalls) {
    SHAPING_REQUIRE(kDejaVu);
    SHAPING_REQUIRE(kArabicFont);
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ',
                                            'f', 'o', 'n', 't', '!', '!'};
    const std::vector<std::vector<std::uint8_t>> fonts = {
        load(kDejaVu), load(kArabicFont), load(kHebrewFont), load(kThaiFont), junk};
    const std::vector<std::string> lines = {
        "The quick brown fox jumps over the lazy dog, 0123456789.",
        "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A \u0627\u0644\u0639\u0627\u0644\u0645",
        "abc \u05E9\u05DC\u05D5\u05DD 123 \u2067\u05D0\u05D1\u2069 cd",
        "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A",
        "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD",
        "caf\xC3",       // a broken sequence, repaired before shaping
        "",
        "two\nlines",
        std::string(5000, 'w'), // more glyphs than a thread's buffer keeps between lines
    };
    const auto same = [](const quorvant_core::Result<ShapedRun, std::string>& got,
                         const quorvant_core::Result<ShapedRun, std::string>& want) {
        if (got.has_value() != want.has_value()) return false;
        if (!want) return got.error() == want.error();
        if (got->advance != want->advance || got->glyphs.size() != want->glyphs.size())
            return false;
        for (std::size_t i = 0; i < want->glyphs.size(); ++i) {
            const auto& a = got->glyphs[i];
            const auto& b = want->glyphs[i];
            if (a.glyph != b.glyph || a.x != b.x || a.y != b.y || a.text != b.text) return false;
        }
        return true;
    };
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        SCOPED_TRACE(f);
        std::vector<quorvant_core::Result<ShapedRun, std::string>> want;
        for (const auto& line : lines)
            want.push_back(shape(fonts[f], line));
        const SourceFace face(fonts[f]);
        constexpr int kThreads = 4;
        std::vector<std::vector<bool>> matched(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const SourceFace copy = face; // copies share the engine's objects
                for (int round = 0; round < 3; ++round)
                    for (std::size_t l = 0; l < lines.size(); ++l)
                        matched[t].push_back(same((t % 2 ? copy : face).shape(lines[l]), want[l]));
            });
        }
        for (auto& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t)
            for (std::size_t i = 0; i < matched[t].size(); ++i)
                EXPECT_TRUE(matched[t][i]) << "thread " << t << ", line " << i % lines.size();
    }
}

} // namespace

}  // namespace source_shaping_test
