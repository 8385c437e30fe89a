/*
 * Checks script shaping in three ways: against the hb-shape tool run over the same font bytes,
 * against small expected results written by hand, and against itself under several threads. Text
 * goes through `shape_script`, which gives clusters in visual order with positions and advances in
 * em units; the glyph ids found there are then passed to `shaped_glyph` for outlines. Tests that
 * need the faces start with `REQUIRE_FACES`, while `ScriptsWithoutAFace` covers the scripts a
 * build leaves out. Two tests also read or patch raw font tables, to get the scale from the font
 * itself or to reach a width limit.
 */
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/shaping.hpp"

#include "shaping/glyph.hpp"
#include "shaping_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

namespace script_shaping_test {

namespace {

using quorvant_fonts::morvo::MorvoFont;
using quorvant_fonts::script::GlyphError;
using namespace quorvant_fonts::shaping;
using namespace shaping_test;

// The compiled-in face of a script, or null in a build without one.
const MorvoFont* face_for(std::string_view tag) {
    // The first face that lists the tag wins, so the order of `document_faces()` decides when two
    // faces list the same script.
    for (const MorvoFont* f : quorvant_fonts::morvo::document_faces())
        if (std::find(f->scripts.begin(), f->scripts.end(), tag) != f->scripts.end()) return f;
    return nullptr;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would run on. It belongs at the top of a test body, before
// `face_for` results are dereferenced without a null check.
#define REQUIRE_FACES()                                                                            \
    do {                                                                                           \
        if (!face_for("Arab") || !face_for("Hebr") || !face_for("Thai"))                           \
            GTEST_SKIP() << "a build without the Arabic, Hebrew and Thai faces";                   \
        if (!quorvant_testkit::tool_exists("hb-shape")) GTEST_SKIP() << "missing hb-shape";        \
    } while (0)

// Reads unitsPerEm from the font's own `head` table, so that the expected values do not depend on
// the shaping code being tested. Expects a complete single-font sfnt, as it follows the offsets as
// they stand. Gives 0 when there is no `head` table.
unsigned upem_of(std::span<const std::uint8_t> font) {
    // The table count, big-endian at byte 4: bytes 00 0C mean 12 tables.
    const std::size_t n = (std::size_t{font[4]} << 8) | font[5];
    for (std::size_t i = 0; i < n; ++i) {
        // Table records follow the 12-byte header, 16 bytes each: tag, checksum, offset, length.
        // Record 2 starts at byte 44 and its offset field at 52.
        const std::size_t rec = 12 + 16 * i;
        if (std::memcmp(&font[rec], "head", 4) != 0) continue;
        const std::size_t at = (std::size_t{font[rec + 8]} << 24) |
                               (std::size_t{font[rec + 9]} << 16) |
                               (std::size_t{font[rec + 10]} << 8) | font[rec + 11];
        // unitsPerEm is 18 bytes into `head`: bytes 03 E8 give 1000.
        return (unsigned{font[at + 18]} << 8) | font[at + 19];
    }
    return 0;
}

// A script without a compiled-in face (every script, in a build without fallback faces): no
// coverage, and shaping and outlines fail with NoFace.
TEST(ScriptShaping, ScriptsWithoutAFace) {
    const struct {
        const char* tag;
        ShapedScript script;
        bool (*has)(char32_t);
        const char* text;
    } rows[] = {
        {"Arab", ShapedScript::Arabic, arabic_has, "\u0628\u0633\u0645"},
        {"Hebr", ShapedScript::Hebrew, hebrew_has, "\u05E9\u05DC\u05D5\u05DD"},
        {"Thai", ShapedScript::Thai, thai_has, "\u0E01"},
    };
    int checked = 0;
    for (const auto& row : rows) {
        // Only scripts without a face are tested here, so a build with some of the faces still
        // checks the rest.
        if (face_for(row.tag)) continue;
        SCOPED_TRACE(row.tag);
        ++checked;
        // One letter each of Latin, Arabic, Hebrew and Thai: without a face, even the script's own
        // letter must be reported as not covered.
        for (char32_t c : {U'a', U'\u0628', U'\u05E9', U'\u0E01'})
            EXPECT_FALSE(row.has(c));
        const auto shaped = shape_script(row.text, true, row.script);
        ASSERT_FALSE(shaped);
        EXPECT_EQ(shaped.error().kind, GlyphError::Kind::NoFace);
        const auto glyph = shaped_glyph(row.script, 1);
        ASSERT_FALSE(glyph);
        EXPECT_EQ(glyph.error().kind, GlyphError::Kind::NoFace);
    }
    // Skipping keeps a run that tested nothing from showing up as a pass.
    if (checked == 0) GTEST_SKIP() << "every script has its face in this build";
}

TEST(ScriptShaping, CoverageFollowsEachScriptsFace) {
    REQUIRE_FACES();
    // A letter of another script must be false even when that script's own face is in the build:
    // coverage does not fall through to other faces. U+05B8 is a combining point, and U+10FFFF is
    // the last code point there is.
    const struct {
        bool (*has)(char32_t);
        char32_t c;
        bool want;
    } rows[] = {
        {arabic_has, U'\u0628', true},    {arabic_has, U'\u05E9', false},
        {arabic_has, U'\u0E01', false},   {hebrew_has, U'\u05E9', true},
        {hebrew_has, U'\u05B8', true},    {hebrew_has, U'\u0628', false},
        {thai_has, U'\u0E01', true},      {thai_has, U'\u0628', false},
        {thai_has, U'\U0010FFFF', false},
    };
    for (const auto& row : rows) {
        // The cast prints the code point as a number; C++20 streams refuse char32_t.
        SCOPED_TRACE(::testing::Message() << std::hex << static_cast<std::uint32_t>(row.c));
        EXPECT_EQ(row.has(row.c), row.want);
    }
}

// Each row shaped by `shape_script` and by hb-shape with the script tag, direction and cluster
// level the script stands for; a wrong tag, direction or cluster level changes glyphs or
// clusters.
TEST(ScriptShaping, MatchesTheShapingEngine) {
    REQUIRE_FACES();
    struct Row {
        const char* name;
        ShapedScript script;
        bool rtl;
        std::string text;
    };
    // Order matters within one script and direction: the hb-shape results are matched to these
    // rows by position.
    const Row rows[] = {
        {"joined letters", ShapedScript::Arabic, true, "\u0628\u0633\u0645"},
        {"marks keep their own clusters", ShapedScript::Arabic, true,
         "\u0628\u0650\u0633\u0652\u0645\u0650"},
        {"lam alef", ShapedScript::Arabic, true, "\u0644\u0627"},
        {"two words", ShapedScript::Arabic, true,
         "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"},
        {"Arabic left to right", ShapedScript::Arabic, false, "\u0628\u0633\u0645"},
        {"Hebrew word", ShapedScript::Hebrew, true, "\u05E9\u05DC\u05D5\u05DD"},
        {"Hebrew points", ShapedScript::Hebrew, true, "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD"},
        {"Thai", ShapedScript::Thai, false, "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
        {"Thai sara am", ShapedScript::Thai, false, "\u0E17\u0E33"},
    };
    // HarfBuzz level 2 leaves characters in clusters of their own, so an Arabic mark stays apart
    // from its letter; level 0 merges by grapheme, so a Hebrew point or Thai vowel sign joins its
    // base.
    const std::map<ShapedScript, std::pair<std::string, std::string>> engine = {
        {ShapedScript::Arabic, {"Arab", "--cluster-level=2"}},
        {ShapedScript::Hebrew, {"Hebr", "--cluster-level=0"}},
        {ShapedScript::Thai, {"Thai", "--cluster-level=0"}},
    };
    quorvant_testkit::TempDir dir;
    // One hb-shape run per script and direction, over the very bytes compiled in.
    std::map<std::pair<ShapedScript, bool>, std::vector<std::vector<HbGlyph>>> shaped;
    // The next unused result for each script and direction. The four right-to-left Arabic rows
    // take results 0 to 3, and the left-to-right one takes 0 of its own list.
    std::map<std::pair<ShapedScript, bool>, std::size_t> next;
    for (const auto& [script, opts] : engine) {
        const MorvoFont* f = face_for(opts.first);
        const std::string path = dir.file(opts.first + ".ttf");
        quorvant_testkit::write_file(
            path, std::string_view(reinterpret_cast<const char*>(f->data.data()), f->data.size()));
        for (bool rtl : {false, true}) {
            std::vector<std::string> lines;
            for (const Row& r : rows)
                if (r.script == script && r.rtl == rtl) lines.push_back(r.text);
            // No row is Thai right to left or Hebrew left to right, so hb-shape is not run for
            // those pairs.
            if (lines.empty()) continue;
            shaped[{script, rtl}] =
                hb_shape(path, lines,
                         {"--script=" + opts.first, rtl ? "--direction=rtl" : "--direction=ltr",
                          opts.second});
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto key = std::make_pair(row.script, row.rtl);
        const auto& want = shaped[key][next[key]++];
        // hb-shape reports font units and `shape_script` em: with 1000 units per em, an advance of
        // 500 is expected as 0.5.
        const double upem = upem_of(face_for(engine.at(row.script).first)->data);
        const auto got = shape_script(row.text, row.rtl, row.script);
        ASSERT_TRUE(got) << got.error().message();
        std::vector<std::uint32_t> clusters;
        for (const auto& g : want)
            clusters.push_back(g.cluster);
        // Right-to-left output has falling cluster values, and the search for a cluster's end
        // below needs them rising. Repeated values do no harm, as upper_bound steps over them.
        std::sort(clusters.begin(), clusters.end());
        // `c` is the current cluster in `got`, `in_cluster` the next glyph in it, and
        // `cluster_advance` the pen position from the cluster's start, in em.
        std::size_t c = 0;
        std::size_t in_cluster = 0;
        double cluster_advance = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            // A new cluster value closes the previous cluster, whose totals are checked before the
            // counters restart. The last cluster has no glyph after it, so it is checked after the
            // loop.
            if (i > 0 && want[i].cluster != want[i - 1].cluster) {
                ASSERT_LT(c, got->size());
                EXPECT_NEAR((*got)[c].advance, cluster_advance, 1e-9);
                EXPECT_EQ((*got)[c].glyphs.size(), in_cluster);
                ++c;
                in_cluster = 0;
                cluster_advance = 0;
            }
            ASSERT_LT(c, got->size());
            const ShapedCluster& cl = (*got)[c];
            EXPECT_EQ(cl.script, row.script);
            // A cluster's text runs from its byte offset to the next higher one in use. Three
            // two-byte letters give the offsets 4, 2, 0 in visual order: the glyph at 2 covers
            // bytes 2 to 4, and the one at 4 runs to the end of the text at 6. A ligature leaves
            // no offset for its later letters, so their bytes fall to it.
            const auto up = std::upper_bound(clusters.begin(), clusters.end(), want[i].cluster);
            const std::size_t end = up == clusters.end() ? row.text.size() : *up;
            EXPECT_EQ(cl.text, row.text.substr(want[i].cluster, end - want[i].cluster));
            ASSERT_LT(in_cluster, cl.glyphs.size());
            const ClusterGlyph& g = cl.glyphs[in_cluster++];
            EXPECT_EQ(g.glyph, want[i].glyph);
            // `x` counts from the cluster's start, not the line's, and includes the advances of
            // earlier glyphs in the cluster. At 1000 units per em, a glyph with dx -50 after one
            // of advance 600 is expected at 0.55.
            EXPECT_NEAR(g.x, cluster_advance + static_cast<double>(want[i].dx) / upem, 1e-9);
            EXPECT_NEAR(g.y, static_cast<double>(want[i].dy) / upem, 1e-9);
            cluster_advance += static_cast<double>(want[i].ax) / upem;
        }
        // Catches extra clusters at the end of `got`, which the loop over hb-shape's glyphs would
        // not visit.
        ASSERT_EQ(c + 1, got->size());
        EXPECT_NEAR(got->back().advance, cluster_advance, 1e-9);
        EXPECT_EQ(got->back().glyphs.size(), in_cluster);
    }
}

TEST(ScriptShaping, ClustersCarryTheirText) {
    REQUIRE_FACES();
    // Right to left: the clusters come in visual order, the last letter first, each with its
    // own character.
    const auto bsm = shape_script("\u0628\u0633\u0645", true, ShapedScript::Arabic);
    ASSERT_TRUE(bsm);
    ASSERT_EQ(bsm->size(), 3u);
    EXPECT_EQ((*bsm)[0].text, "\u0645");
    EXPECT_EQ((*bsm)[1].text, "\u0633");
    EXPECT_EQ((*bsm)[2].text, "\u0628");
    // The Allah ligature: one glyph, one cluster for all three letters.
    const auto allah = shape_script("\u0644\u0644\u0647", true, ShapedScript::Arabic);
    ASSERT_TRUE(allah);
    ASSERT_EQ(allah->size(), 1u);
    EXPECT_EQ((*allah)[0].text, "\u0644\u0644\u0647");
    EXPECT_EQ((*allah)[0].glyphs.size(), 1u);
    // A Hebrew letter with its point: one cluster holding both characters.
    const auto shin = shape_script("\u05E9\u05B8", true, ShapedScript::Hebrew);
    ASSERT_TRUE(shin);
    ASSERT_EQ(shin->size(), 1u);
    EXPECT_EQ((*shin)[0].text, "\u05E9\u05B8");
    EXPECT_EQ((*shin)[0].glyphs.size(), 2u);
    // An empty run has no clusters.
    const auto empty = shape_script("", false, ShapedScript::Thai);
    // Empty text is a success with nothing in it, not an error.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ScriptShaping, AMissingCharacterFailsTheWholeRun) {
    REQUIRE_FACES();
    // Each text starts with letters its face has and ends with one it lacks. The good part must
    // not come back as a partial run, nor the missing letter as a glyph 0.
    const struct {
        ShapedScript script;
        bool rtl;
        const char* text;
    } rows[] = {
        {ShapedScript::Arabic, true, "\u0628\u0633\u0645 \u05E9"},
        {ShapedScript::Hebrew, true, "\u05E9\u05DC\u05D5\u05DD \u0628"},
        {ShapedScript::Thai, false, "\u0E01\u05E9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto r = shape_script(row.text, row.rtl, row.script);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, GlyphError::Kind::NoGlyph);
    }
}

TEST(ScriptShaping, GlyphOutlines) {
    REQUIRE_FACES();
    // The text reads the same from both ends, so the space is cluster 1 in either order.
    const auto bsm = shape_script("\u0628 \u0628", true, ShapedScript::Arabic);
    ASSERT_TRUE(bsm);
    ASSERT_EQ(bsm->size(), 3u);
    // The space: no contours, the box along the baseline up to its advance.
    const auto space = shaped_glyph(ShapedScript::Arabic, (*bsm)[1].glyphs.at(0).glyph);
    ASSERT_TRUE(space) << space.error().message();
    EXPECT_TRUE(space->contours.empty());
    EXPECT_GT(space->advance, 0);
    EXPECT_EQ(space->min_x, 0);
    EXPECT_EQ(space->min_y, 0);
    EXPECT_EQ(space->max_x, space->advance);
    EXPECT_EQ(space->max_y, 0);
    // A letter: contours within a sane box, advance as shaped (no kerning inside a cluster).
    const auto beh = shaped_glyph(ShapedScript::Arabic, (*bsm)[0].glyphs.at(0).glyph);
    ASSERT_TRUE(beh) << beh.error().message();
    EXPECT_FALSE(beh->contours.empty());
    EXPECT_NEAR(beh->advance, (*bsm)[0].advance, 1e-9);
    EXPECT_LT(beh->min_x, beh->max_x);
    EXPECT_LT(beh->min_y, beh->max_y);
    // Glyph ids past the face's glyph count.
    for (std::uint32_t id : {65'535u, 0xFFFF'FFFFu}) {
        const auto r = shaped_glyph(ShapedScript::Hebrew, id);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, GlyphError::Kind::NoGlyph);
    }
}

// The advance bound, on a copy of the Hebrew face whose glyph 1 is made 8 em and 8.01 em wide.
TEST(ScriptShaping, AdvanceUpToEightEm) {
    REQUIRE_FACES();
    const MorvoFont* f = face_for("Hebr");
    // Patches a copy, as the compiled-in bytes are const and shared with the other tests.
    std::vector<std::uint8_t> font(f->data.begin(), f->data.end());
    const unsigned upem = upem_of(font);
    ASSERT_GT(upem, 0u);
    std::size_t hmtx = 0;
    const std::size_t n = (std::size_t{font[4]} << 8) | font[5];
    // Finds where `hmtx` starts. Offset 0 is the font header, so 0 can stand for not found.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (std::memcmp(&font[rec], "hmtx", 4) == 0)
            hmtx = (std::size_t{font[rec + 8]} << 24) | (std::size_t{font[rec + 9]} << 16) |
                   (std::size_t{font[rec + 10]} << 8) | font[rec + 11];
    }
    ASSERT_NE(hmtx, 0u);
    // With 1000 units per em the advances are 8000, which passes, and 8010, which fails, so the
    // bound itself is allowed. Zero is a valid width too.
    const struct {
        unsigned advance;
        bool ok;
    } rows[] = {{8 * upem, true}, {8 * upem + upem / 100, false}, {0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.advance);
        // The leading `hmtx` records take 4 bytes, a big-endian advance and then a side bearing,
        // so glyph 1's advance is at bytes 4 and 5.
        font[hmtx + 4] = static_cast<std::uint8_t>(row.advance >> 8); // glyph 1's advance
        font[hmtx + 5] = static_cast<std::uint8_t>(row.advance & 0xFF);
        // Calls the engine directly because `shaped_glyph` takes a script, not font bytes, and
        // could not see the patched copy.
        const auto r = quorvant_fonts::shaping_engine::glyph_outline(font, 1);
        if (row.ok) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_DOUBLE_EQ(r->advance, static_cast<double>(row.advance) / upem);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, GlyphError::Kind::NoGlyph);
        }
    }
}

// Threads racing on the face slots and then sharing the shaper all see the same results as one
// thread alone (run under the thread sanitizer preset for data races).
TEST(ScriptShaping, ThreadsShareTheFaces) {
    REQUIRE_FACES();
    const struct {
        ShapedScript script;
        bool rtl;
        const char* text;
    } rows[] = {
        {ShapedScript::Arabic, true, "\u0645\u0631\u062D\u0628\u0627"},
        {ShapedScript::Hebrew, true, "\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD"},
        {ShapedScript::Thai, false, "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
    };
    // Flattens a result into pairs of glyph id and contour count, so that runs compare with one
    // ==. An outline that fails adds 0xFFFFFFFF as its count; a run that fails to shape gives an
    // empty list.
    auto fingerprint = [&](const auto& row) {
        std::vector<std::uint32_t> out;
        const auto r = shape_script(row.text, row.rtl, row.script);
        if (!r) return out;
        for (const auto& c : *r) {
            for (const auto& g : c.glyphs) {
                out.push_back(g.glyph);
                const auto o = shaped_glyph(row.script, g.glyph);
                out.push_back(o ? static_cast<std::uint32_t>(o->contours.size()) : 0xFFFFFFFFu);
            }
        }
        return out;
    };
    constexpr int kThreads = 8;
    // Sized before the threads start: each thread appends only to its own element, so no lock is
    // needed and the outer vector never reallocates under them.
    std::vector<std::vector<std::vector<std::uint32_t>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const auto& row : rows) {
                (void)arabic_has(U'\u0628');
                (void)hebrew_has(U'\u05E9');
                (void)thai_has(U'\u0E01');
                seen[static_cast<std::size_t>(t)].push_back(fingerprint(row));
            }
        });
    }
    // The joins must come before `seen` is read, and before `rows` and `fingerprint`, which the
    // threads hold by reference, go out of scope.
    for (auto& th : threads)
        th.join();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].text);
        // Worked out after the threads finish, so that this reference run does not load the faces
        // for them. It must not be empty, or threads that all failed would compare equal.
        const auto alone = fingerprint(rows[i]);
        EXPECT_FALSE(alone.empty());
        // Each thread adds one entry per row in row order, so `s[i]` belongs to `rows[i]`.
        for (const auto& s : seen)
            EXPECT_EQ(s[i], alone);
    }
}

} // namespace

}  // namespace script_shaping_test

#undef REQUIRE_FACES
