// The layout with the faces compiled into this build: shaped pieces against HarfBuzz's own
// command-line shaper run on the same font files, and Thai lines broken only between the
// clusters the face makes. Cases for a script whose face the build lacks are skipped here; the
// stand-in faces of the other layout tests cover a missing face.

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_fonts/shaping.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace layout_faces_test {

namespace {

namespace layout = quorvant_edit::added::layout;
using layout::ShapedCluster;
using layout::ShapedScript;
using layout::TextBox;

// The font file the build compiled in for a script, from the faces list of its fonts folder;
// empty when there is none.
std::string face_file(std::string_view tag) {
    const std::string dir = QV_MORVO_FONTS_DIR;
    if (dir.empty()) return {};
    std::ifstream in(dir + "/faces.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, '|');)
            fields.push_back(f);
        if (fields.size() != 4 || fields[3].find(tag) == std::string::npos) continue;
        return fields[0].starts_with('/') ? fields[0] : dir + "/" + fields[0];
    }
    return {};
}

// Units per em from the font's 'head' table.
unsigned units_per_em(const std::string& file) {
    const std::string b = quorvant_testkit::read_file(file);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b.at(at)) << 8 |
                                     static_cast<unsigned char>(b.at(at + 1)));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    const unsigned tables = u16(4);
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (b.compare(rec, 4, "head") == 0) return u16(u32(rec + 8) + 18);
    }
    return 0;
}

struct HbGlyph {
    std::int64_t g = 0, cl = 0, dx = 0, dy = 0, ax = 0;
};

// The glyphs of hb-shape's JSON output.
std::vector<HbGlyph> parse_hb(const std::string& json) {
    std::vector<HbGlyph> out;
    std::size_t pos = 0;
    while ((pos = json.find('{', pos)) != std::string::npos) {
        const std::size_t end = json.find('}', pos);
        const std::string item = json.substr(pos, end - pos);
        const auto field = [&](const char* key) -> std::int64_t {
            const std::string k = std::string("\"") + key + "\":";
            const std::size_t at = item.find(k);
            return at == std::string::npos ? 0 : std::stoll(item.substr(at + k.size()));
        };
        out.push_back(HbGlyph{field("g"), field("cl"), field("dx"), field("dy"), field("ax")});
        pos = end;
    }
    return out;
}

TEST(AddedLayoutFaces, ShapedPiecesMatchHarfBuzz) {
    if (!quorvant_testkit::tool_exists("hb-shape")) GTEST_SKIP() << "hb-shape is not installed";
    const struct {
        ShapedScript script;
        const char* tag;
        char32_t probe;
        const char* text;
        bool rtl;
        const char* level;
    } cases[] = {
        {ShapedScript::Arabic, "Arab", U'ب', "مرحبا بالعالم", true, "2"},
        {ShapedScript::Arabic, "Arab", U'ب', "لا إله إلا", true, "2"},
        {ShapedScript::Hebrew, "Hebr", U'ש', "שָׁלוֹם עולם", true, "0"},
        {ShapedScript::Thai, "Thai", U'ก', "สวัสดีครับ", false, "0"},
        {ShapedScript::Thai, "Thai", U'ก', "ภาษาไทยที่สวยงาม", false, "0"},
    };
    int compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = face_file(c.tag);
        if (file.empty() || !layout::compiled_faces().has(c.script, c.probe)) continue;
        const double per_em = units_per_em(file);
        ASSERT_GT(per_em, 0);
        TextBox box;
        box.text = c.text;
        const auto laid = layout::shaped_layout(box, c.text, c.rtl);
        ASSERT_TRUE(laid.has_value()) << laid.error().message();
        ASSERT_EQ(laid->pieces.size(), 1u);
        ASSERT_NE(laid->pieces[0].shaped(), nullptr);
        const std::vector<ShapedCluster>& clusters = laid->pieces[0].shaped()->clusters;

        std::string script = c.tag;
        script[0] = static_cast<char>(script[0] - 'A' + 'a');
        const auto hb = quorvant_testkit::run_tool(
            {"hb-shape", "--no-glyph-names", "--output-format=json",
             std::string("--direction=") + (c.rtl ? "rtl" : "ltr"), "--script=" + script,
             std::string("--cluster-level=") + c.level, file, c.text});
        ASSERT_EQ(hb.exit_code, 0) << hb.err;
        const std::vector<HbGlyph> glyphs = parse_hb(hb.out);
        ASSERT_FALSE(glyphs.empty());

        // Group the engine's glyphs into clusters as the library does: a run of equal values.
        std::size_t g = 0;
        for (const ShapedCluster& cl : clusters) {
            ASSERT_LT(g, glyphs.size());
            EXPECT_EQ(cl.script, c.script);
            const std::int64_t value = glyphs[g].cl;
            double advance = 0;
            for (const auto& mine : cl.glyphs) {
                ASSERT_LT(g, glyphs.size());
                ASSERT_EQ(glyphs[g].cl, value);
                EXPECT_EQ(mine.glyph, static_cast<std::uint32_t>(glyphs[g].g));
                EXPECT_NEAR(mine.x, (advance + static_cast<double>(glyphs[g].dx)) / per_em, 1e-6);
                EXPECT_NEAR(mine.y, static_cast<double>(glyphs[g].dy) / per_em, 1e-6);
                advance += static_cast<double>(glyphs[g].ax);
                ++g;
            }
            EXPECT_NEAR(cl.advance, advance / per_em, 1e-6);
            if (g < glyphs.size()) {
                EXPECT_NE(glyphs[g].cl, value);
            }
        }
        EXPECT_EQ(g, glyphs.size());
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "this build carries none of the shaping faces";
}

TEST(AddedLayoutFaces, ThaiLinesBreakOnlyBetweenClusters) {
    if (!quorvant_fonts::shaping::thai_has(U'ก')) GTEST_SKIP() << "this build has no Thai face";
    const std::string text = "ภาษาไทยเป็นภาษาที่สวยงามมากและมีประวัติศาสตร์ยาวนานหลายร้อยปีผู้คนใช้ภาษานี้ทุกวัน";
    const auto whole = quorvant_fonts::shaping::shape_script(text, false, ShapedScript::Thai);
    ASSERT_TRUE(whole.has_value());
    std::set<std::size_t> boundaries{0};
    std::size_t at = 0;
    for (const ShapedCluster& c : *whole)
        boundaries.insert(at += c.text.size());
    ASSERT_EQ(at, text.size());

    TextBox box;
    box.text = text;
    box.rect = {0, 0, 60, 100};
    box.size = 12;
    const auto lines = layout::wrapped(box);
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.text);
        EXPECT_FALSE(l.rtl);
        EXPECT_FALSE(l.text.empty());
        EXPECT_TRUE(boundaries.contains(joined.size()));
        joined += l.text;
        // A line is never wider than the box unless a single cluster makes it so.
        const double w = layout::shaped_width(box, l.text, false);
        const auto one = quorvant_fonts::shaping::shape_script(l.text, false, ShapedScript::Thai);
        ASSERT_TRUE(one.has_value());
        if (one->size() > 1) {
            EXPECT_LE(w, 60 + 1e-9);
        }
    }
    EXPECT_EQ(joined, text);
}

TEST(AddedLayoutFaces, CompiledFacesDrawTheirScripts) {
    TextBox box;
    box.text = "שלום مرحبا ไทย";
    const bool all = quorvant_fonts::shaping::hebrew_has(U'ש') &&
                     quorvant_fonts::shaping::arabic_has(U'م') &&
                     quorvant_fonts::shaping::thai_has(U'ท');
    if (!all) GTEST_SKIP() << "this build lacks a shaping face";
    EXPECT_EQ(layout::first_undrawable(box), std::nullopt);
    box.text += " \u2192"; // from a covering face
    EXPECT_EQ(layout::first_undrawable(box), std::nullopt);
    box.text += " \u0378";
    EXPECT_EQ(layout::first_undrawable(box), char32_t{0x0378});
    // The exclamation mark after Hebrew in a right-to-left paragraph goes with the Hebrew
    // segment exactly when the Hebrew face maps it.
    const auto laid = layout::shaped_layout(box, "שלום!", true);
    ASSERT_TRUE(laid.has_value());
    const bool joined = laid->pieces.size() == 1;
    EXPECT_EQ(joined, quorvant_fonts::shaping::hebrew_has(U'!'));
}

} // namespace

}  // namespace layout_faces_test
