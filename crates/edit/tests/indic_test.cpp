// Pre-base vowel signs between spoken and drawn order.

#include "quorvant_edit/indic.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace indic_test {

namespace {

namespace indic = quorvant_edit::indic;

// Works one code point at a time, so the tables below can be written as code points while the
// functions under test take and return UTF-8 bytes.
std::string utf8(std::u32string_view s) {
    std::string out;
    for (const char32_t c : s)
        quorvant_fonts::detail::append_utf8(out, c);
    return out;
}

// Each row is checked in both directions, so a row belongs here only if the drawn order alone is
// enough to recover the spoken one. Rows with equal sides assert that nothing moves.
TEST(Indic, PreBaseSignsMoveBeforeTheirCluster) {
    const struct {
        const char* what;
        std::u32string logical;
        std::u32string visual;
    } cases[] = {
        {"KA + I", U"\u0915\u093f", U"\u093f\u0915"},
        {"KA + VIRAMA + SSA + I moves before the conjunct", U"\u0915\u094d\u0937\u093f",
         U"\u093f\u0915\u094d\u0937"},
        {"an anusvara travels with the sign", U"\u0915\u094d\u0937\u093f\u0902",
         U"\u093f\u0902\u0915\u094d\u0937"},
        {"nukta and joiner inside the cluster", U"\u0915\u093c\u094d\u200d\u0937\u093f",
         U"\u093f\u0915\u093c\u094d\u200d\u0937"},
        {"Bengali E", U"\u0995\u09c7", U"\u09c7\u0995"},
        {"Tamil E", U"\u0b95\u0bc6", U"\u0bc6\u0b95"},
        {"Malayalam AI", U"\u0d15\u0d48", U"\u0d48\u0d15"},
        {"words", U"\u0915\u093f \u0915 \u0916\u093f", U"\u093f\u0915 \u0915 \u093f\u0916"},
        {"a dead consonant before the sign is part of the cluster", U"\u0915\u094d\u093f",
         U"\u093f\u0915\u094d"},
        {"post-base signs stay", U"\u0915\u093e\u0902", U"\u0915\u093e\u0902"},
        {"Latin", U"ki", U"ki"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indic::to_visual(utf8(c.logical)), utf8(c.visual));
        EXPECT_EQ(indic::to_logical(utf8(c.visual)), utf8(c.logical));
    }
}

TEST(Indic, SignWithoutAClusterStaysPut) {
    const struct {
        const char* what;
        std::u32string visual;
        std::u32string logical;
    } cases[] = {
        {"at the end", U"\u0915\u093f", U"\u0915\u093f"},
        {"after another sign", U"\u093f\u093f\u0915", U"\u093f\u0915\u093f"},
        {"before a space", U"\u093f \u0915", U"\u093f \u0915"},
        {"alone", U"\u093f\u0902", U"\u093f\u0902"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indic::to_logical(utf8(c.visual)), utf8(c.logical));
    }
}

TEST(Indic, ClusterEnd) {
    // Indices count code points: 0 to 2 are the conjunct, 3 the vowel sign, 4 the space, 5 the
    // Latin letter, 6 to 8 KA with nukta and virama. The result is one past the cluster's last
    // code point, so starting at 0 gives 3, just before the sign.
    const std::u32string s = U"\u0915\u094d\u0937\u093f a\u0915\u093c\u094d";
    EXPECT_EQ(indic::cluster_end(s, 0), 3u);
    // A start that begins no cluster comes back unchanged, which a caller can read as an empty
    // cluster.
    EXPECT_EQ(indic::cluster_end(s, 1), 1u); // not a consonant
    EXPECT_EQ(indic::cluster_end(s, 6), 9u); // nukta and a final virama
    EXPECT_EQ(indic::cluster_end(s, 9), 9u); // past the end
    // The start is returned as given, not clamped to the length of 9.
    EXPECT_EQ(indic::cluster_end(s, 100), 100u);
    EXPECT_EQ(indic::cluster_end(U"\u0915\u094d\u200c", 0), 3u); // virama and joiner, no consonant
}

TEST(Indic, InvalidBytesPassThrough) {
    // KA, the sign I, then a byte that is never valid in UTF-8. The sign still moves, and the
    // stray byte keeps its value and its place at the end.
    const std::string s = "\xe0\xa4\x95\xe0\xa4\xbf\xff";
    EXPECT_EQ(indic::to_visual(s), "\xe0\xa4\xbf\xe0\xa4\x95\xff");
    EXPECT_EQ(indic::to_logical(indic::to_visual(s)), s);
}

TEST(Indic, ReorderingKeepsEveryByteOfAnyInput) {
    // No piece begins with a continuation byte, so the truncated sequences stay truncated whatever
    // is appended after them.
    const std::vector<std::string> pieces = {
        "\u0915", "\u0937", "\u094d", "\u093c", "\u093f", "\u0902",   "\u200c", "\u200d", "\u09c7",
        "\u0bc6", "\u0d48", " ",      "a",      "\xff",   "\xe0\xa4", "\xe0",   "\u0a3f", "\u0a02"};
    std::mt19937 rng(9);
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        // Lengths run from 0 to 15 pieces, so the empty string is covered too.
        const int len = static_cast<int>(rng() % 16);
        for (int k = 0; k < len; ++k)
            s += pieces[rng() % pieces.size()];
        SCOPED_TRACE(s);
        for (const std::string& out : {indic::to_visual(s), indic::to_logical(s)}) {
            std::string a = out;
            std::string b = s;
            // Sorting discards the order and leaves only which bytes occur and how often, so a
            // lost, doubled or replaced byte shows up while any reordering passes.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b);
        }
    }
}

// Random strings over the nine scripts' sets in which every pre-base sign follows a cluster.
TEST(Indic, GeneratedTextReadsBackAndNoSignCrossesASpace) {
    // The generator skips nukta, pre or travel when empty, but consonants and virama are indexed
    // without a check and need at least one entry.
    struct Script {
        std::vector<char32_t> consonants, nukta, virama, pre, travel;
    };
    const std::vector<Script> scripts = {
        {{0x0915, 0x0937, 0x0939, 0x0958, 0x097F},
         {0x093C},
         {0x094D},
         {0x093F},
         {0x0901, 0x0902, 0x0903}},
        {{0x0995, 0x09B9, 0x09DC, 0x09DF},
         {0x09BC},
         {0x09CD},
         {0x09BF, 0x09C7, 0x09C8},
         {0x0981, 0x0983}},
        {{0x0A15, 0x0A39, 0x0A59, 0x0A5E}, {0x0A3C}, {0x0A4D}, {0x0A3F}, {0x0A01, 0x0A02, 0x0A03}},
        {{0x0A95, 0x0AB9}, {0x0ABC}, {0x0ACD}, {0x0ABF}, {0x0A81, 0x0A83}},
        {{0x0B15, 0x0B39, 0x0B5C, 0x0B5F}, {0x0B3C}, {0x0B4D}, {0x0B3F}, {0x0B01, 0x0B02}},
        {{0x0B95, 0x0BB9}, {}, {0x0BCD}, {0x0BC6, 0x0BC7, 0x0BC8}, {}},
        {{0x0C15, 0x0C39, 0x0C58, 0x0C5A}, {}, {0x0C4D}, {}, {}},
        {{0x0C95, 0x0CB9, 0x0CDE}, {}, {0x0CCD}, {}, {}},
        {{0x0D15, 0x0D3A}, {}, {0x0D4D}, {0x0D46, 0x0D47, 0x0D48}, {}},
    };
    // The fixed seed makes every run generate the same strings, so the iteration number printed on
    // failure is enough to find the string again.
    std::mt19937 rng(137);
    auto pick = [&](const std::vector<char32_t>& v) { return v[rng() % v.size()]; };
    for (int n = 0; n < 10000; ++n) {
        std::u32string s;
        const int words = 1 + static_cast<int>(rng() % 4);
        for (int w = 0; w < words; ++w) {
            if (w > 0) s += U' ';
            const Script& sc = scripts[rng() % scripts.size()];
            const int syllables = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < syllables; ++k) {
                // A cluster: consonant, optional nukta, then virama (optional joiner) chains.
                const int parts = 1 + static_cast<int>(rng() % 3);
                // Three parts give consonant, virama, consonant, virama, consonant, with a joiner
                // after about one virama in four.
                for (int p = 0; p < parts; ++p) {
                    if (p > 0) {
                        s += sc.virama[0];
                        if (rng() % 4 == 0) s += rng() % 2 ? U'\u200c' : U'\u200d';
                    }
                    s += pick(sc.consonants);
                    if (!sc.nukta.empty() && rng() % 4 == 0) s += sc.nukta[0];
                }
                // A dead final consonant takes no vowel sign.
                if (rng() % 5 == 0) {
                    // If another syllable follows, its consonant joins this virama, and a sign
                    // there has to cross the longer conjunct.
                    s += sc.virama[0];
                } else if (!sc.pre.empty() && rng() % 2 == 0) {
                    s += pick(sc.pre);
                    if (!sc.travel.empty() && rng() % 3 == 0) s += pick(sc.travel);
                } else if (!sc.travel.empty() && rng() % 4 == 0) {
                    s += pick(sc.travel);
                }
            }
        }
        const std::string text = utf8(s);
        const std::string visual = indic::to_visual(text);
        ASSERT_EQ(indic::to_logical(visual), text) << n;
        // The same words in the same places: nothing moved across a space.
        const auto words_of = [](const std::string& t) {
            // These are byte offsets. A space byte cannot occur inside a multi-byte UTF-8
            // sequence, so each match is a real space.
            std::vector<std::size_t> spaces;
            for (std::size_t i = 0; i < t.size(); ++i)
                if (t[i] == ' ') spaces.push_back(i);
            return spaces;
        };
        // Every sign here takes three bytes, so a single one slipping into the neighbouring word
        // would shift the offset of the space between them by three.
        ASSERT_EQ(words_of(visual), words_of(text)) << n;
    }
}

} // namespace

}  // namespace indic_test
