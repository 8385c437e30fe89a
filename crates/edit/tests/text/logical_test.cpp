// Pages that Pango laid out (right-to-left, Arabic with digits, Indic pre-base signs, Thai) read
// back as their source lines, in logical order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/text/lines.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace logical_test {

namespace {

namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;

TEST(TextLinesLogical, GeneratedPagesReadAsTheirSource) {
    if (!tk::tool_exists("pango-view")) GTEST_SKIP() << "pango-view missing";
    // The writer puts a line's visual runs left to right but the glyphs of each right-to-left
    // run in logical order, each left of the one before; the Arabic line with digits mixes both.
    struct Row {
        const char* font;
        std::vector<std::string> lines;
        // Lines the writer spans with ActualText (its clusters with pre-base signs).
        std::size_t merged;
    };
    const std::vector<Row> rows = {
        {"Noto Sans Hebrew 20", {"שלום עולם", "מה שלום כולם"}, 0},
        {"Noto Sans Arabic 20", {"مرحبا بالعالم 123", "سلام 45 عليكم"}, 1},
        {"Noto Sans Devanagari 20", {"हिन्दी किताब", "नमस्ते दुनिया"}, 2},
        {"Noto Sans Thai 20", {"สวัสดีครับ", "ภาษาไทย"}, 0},
    };
    tk::TempDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        const std::string out = dir.file("page.pdf");
        std::vector<std::string> argv = {"bash", QV_PANGO_PAGE, out, r.font};
        argv.insert(argv.end(), r.lines.begin(), r.lines.end());
        const auto made = tk::run_tool(argv);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const auto doc = edit_test::open_bytes(tk::read_file(out));
        const auto got = lines::text_lines(doc, 0);
        ASSERT_TRUE(got) << got.error().message();
        std::vector<std::string> texts;
        std::size_t merged = 0;
        for (const auto& l : *got) {
            // The writer draws the line break as a space glyph.
            std::string t = l.text;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            while (!t.empty() && t.front() == ' ') t.erase(t.begin());
            texts.push_back(t);
            if (l.actual_text) ++merged;
        }
        EXPECT_EQ(texts, r.lines);
        EXPECT_EQ(merged, r.merged);
        std::printf("%s: %zu lines, %zu with ActualText\n", r.font, got->size(), merged);
    }
}

}  // namespace

}  // namespace logical_test
