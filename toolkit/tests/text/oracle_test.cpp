// Shaping against hb-shape and visual order against fribidi, with the same font files.

#include "text_fixture.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace oracle_test {

namespace {

using namespace text_test;
using quorvant_testkit::run_tool;
using quorvant_testkit::tool_exists;

// FAIL and GTEST_SKIP both return from the enclosing function, so this has to stand directly in a
// test body, ahead of any work that needs the tool. With CI set in the environment a missing tool
// is a failure; elsewhere the test is skipped.
#define QV_REQUIRE_TOOL(name)                                                               \
    do {                                                                                    \
        if (!tool_exists(name)) {                                                           \
            if (std::getenv("CI")) FAIL() << name << " is missing";                         \
            GTEST_SKIP() << name << " is missing";                                          \
        }                                                                                   \
    } while (0)

struct ShapeCase {
    const char* label;
    const char* text;
    const char* face; // the face fallback must choose; "Inter" for Latin
};

// Lays out each text with its script's face first, runs hb-shape on that same font file, then
// compares glyph by glyph: ids and clusters exactly, advances and offsets after conversion to font
// units.
TEST(TextOracle, RunsMatchHbShape) {
    QV_REQUIRE_FACES();
    QV_REQUIRE_TOOL("hb-shape");
    const ShapeCase cases[] = {
        {"arabic", "مرحبا بالعالم، هذا ملف لا يفتح", "Naskh"},
        {"hindi", "हिन्दी में लिखा गया पाठ क्षत्रिय", "Devanagari"},
        {"telugu", "తెలుగు భాష శ్రీ", "Telugu"},
        {"thai", "ภาษาไทยง่ายนิดเดียว", "Thai"},
        {"hebrew", "שָׁלוֹם עולם", "Hebrew"},
        {"latin", "Office affine Typography, AVA 1/2", "Inter"},
    };
    const float size = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The script's face first, as hb-shape is handed that one file.
        auto defs = definitions();
        // The reference points into defs, so the chain must be edited before defs is moved into
        // Fonts. Erasing first keeps the face from being listed twice.
        auto& chain = defs.families[std::string(qt::kProportional)];
        std::erase(chain, std::string(c.face));
        chain.insert(chain.begin(), c.face);
        qt::Fonts fonts(std::move(defs));
        fonts.begin_pass(1);
        auto g = fonts.layout(job(c.text, size));
        // The pen start and the baseline below are read from row 0 alone, so a text that wrapped
        // could not be compared.
        ASSERT_EQ(g->rows.size(), 1u);
        const auto& glyphs = g->rows[0].glyphs;
        ASSERT_FALSE(glyphs.empty());
        std::string file = inter_file();
        for (const auto& f : script_faces())
            if (f.name == c.face) file = f.file;
        // hb-shape sees a single file, so a glyph taken from another face would make the
        // comparison meaningless. Stop here rather than report confusing id mismatches.
        for (const auto& gl : glyphs) ASSERT_EQ(fonts.face_name(gl.face), c.face);

        // Without glyph names "g" is a number, and with UTF-8 clusters "cl" is a byte offset into
        // the text; both then compare directly with our fields.
        auto r = run_tool({"hb-shape", "--output-format=json", "--no-glyph-names", "--utf8-clusters",
                           file, c.text});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto want = nlohmann::json::parse(r.out);
        // The loops below index want[i] by our glyph count, so the counts have to agree first.
        ASSERT_EQ(want.size(), glyphs.size()) << r.out;
        // Our positions are points at `size`; hb-shape gives font units.
        float pen = g->rows[0].rect.x0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(glyphs[i].glyph, want[i]["g"].get<std::uint32_t>());
            EXPECT_EQ(glyphs[i].cluster, want[i]["cl"].get<std::uint32_t>());
        }
        // Units per em from the ratio of total advances (every face here has 1000 or 2048).
        double ours = 0, theirs = 0;
        // Combining marks can have a zero advance, so a ratio per glyph would not do; the totals
        // give one usable ratio for the run.
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            ours += static_cast<double>(glyphs[i].advance);
            theirs += want[i]["ax"].get<double>();
        }
        ASSERT_GT(ours, 0);
        // For example, 8000 units against 62.5 points at size 16 gives 8000 * 16 / 62.5 = 2048.
        const double upem_est = theirs * static_cast<double>(size) / ours;
        // Picks the nearer of the two known sizes. The check after it keeps a wrong overall scale
        // from being hidden by the choice. A face with another em size needs a new candidate here.
        const double face_upem = std::abs(upem_est - 2048) < std::abs(upem_est - 1000) ? 2048 : 1000;
        EXPECT_NEAR(upem_est, face_upem, 0.5);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            SCOPED_TRACE(i);
            const double k = face_upem / static_cast<double>(size);
            EXPECT_NEAR(static_cast<double>(glyphs[i].advance) * k, want[i]["ax"].get<double>(), 0.01);
            // Our x is absolute and already includes the offset, while "dx" is relative to the
            // pen, so the pen is taken off.
            const double dx = (static_cast<double>(glyphs[i].x) - static_cast<double>(pen)) * k;
            EXPECT_NEAR(dx, want[i]["dx"].get<double>(), 0.05);
            // Our y grows downwards and HarfBuzz's upwards, hence baseline minus y: a raised mark
            // gives a positive value in both.
            const double dy = (static_cast<double>(g->rows[0].baseline) - static_cast<double>(glyphs[i].y)) * k;
            EXPECT_NEAR(dy, want[i]["dy"].get<double>(), 0.05);
            // The pen moves by the advance only, never the offset, and only after this glyph has
            // been checked.
            pen += glyphs[i].advance;
        }
    }
}

// The logical code point index shown at each visual position, from fribidi.
std::vector<int> fribidi_order(const std::string& text, const char* dir) {
    // Turns off line breaking and the reordered text, leaving the visual-to-logical index map as
    // the output.
    std::vector<std::string> argv{"fribidi", "--nobreak", "--novisual", "--vtol"};
    if (dir) argv.push_back(dir);
    quorvant_testkit::TempDir tmp;
    quorvant_testkit::write_file(tmp.file("in.txt"), text + "\n");
    argv.push_back(tmp.file("in.txt"));
    auto r = run_tool(argv);
    std::vector<int> out;
    std::string num;
    // Any character that is not a digit ends a number, so "3 12" yields 3 and 12.
    for (char ch : r.out) {
        if (ch >= '0' && ch <= '9') {
            num += ch;
        } else if (!num.empty()) {
            out.push_back(std::stoi(num));
            num.clear();
        }
    }
    // Keeps the last number when the output ends right after a digit.
    if (!num.empty()) out.push_back(std::stoi(num));
    return out;
}

TEST(TextOracle, VisualOrderMatchesFribidi) {
    QV_REQUIRE_FACES();
    QV_REQUIRE_TOOL("fribidi");
    struct Case {
        const char* text;
        // The direction and the flag must name the same base direction, or the two sides would
        // order different paragraphs.
        qt::BaseDirection dir;
        const char* flag;
    };
    const Case cases[] = {
        {"Open «ملف.pdf» now", qt::BaseDirection::Auto, nullptr},
        {"הזמנה מספר 12345 נשלחה ב-2024 בשעה 10:30", qt::BaseDirection::Auto, nullptr},
        {"مرحبا John Smith، كيف حالك؟ 42 نقطة", qt::BaseDirection::Auto, nullptr},
        {"Version 2.1 של הקובץ (טיוטה)", qt::BaseDirection::Auto, nullptr},
        {"abc שלום 123 def", qt::BaseDirection::RightToLeft, "--rtl"},
        {"שלום abc, def! עולם", qt::BaseDirection::LeftToRight, "--ltr"},
    };
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto j = job(c.text);
        j.direction = c.dir;
        auto g = fonts.layout(j);
        ASSERT_EQ(g->rows.size(), 1u);
        const auto offsets = code_point_offsets(c.text);
        std::vector<int> ours;
        for (const auto& s : g->rows[0].stops) {
            // Every code point here is its own grapheme.
            auto it = std::lower_bound(offsets.begin(), offsets.end(), s.begin);
            // In "abc שלום 123 def" the second Hebrew letter begins at byte 6, which is index 5,
            // since the first one takes two bytes.
            ours.push_back(static_cast<int>(it - offsets.begin()));
        }
        auto want = fribidi_order(c.text, c.flag);
        // The offsets hold one more entry than there are code points, the end of the text.
        ASSERT_EQ(want.size(), offsets.size() - 1);
        EXPECT_EQ(ours, want);
    }
}

} // namespace

}  // namespace oracle_test

#undef QV_REQUIRE_TOOL
