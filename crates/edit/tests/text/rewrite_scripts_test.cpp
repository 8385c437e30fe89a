// Rewriting paragraphs that are turned or right-to-left, on real and generated pages: a
// size-only restyle of a Hebrew line keeps its font and reads back in logical order; a retyped
// paragraph laid out at 30 degrees keeps its baseline as mutool reads it.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace rewrite_scripts_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;
using quorvant_edit::text::blocks::BlockStyle;

// The directions (degrees, counter-clockwise in page space) of the lines mutool reads.
std::vector<double> line_angles(const std::string& path) {
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", path, "1"});
    std::vector<double> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<line ") == std::string::npos) continue;
        const auto at = line.find("dir=\"");
        if (at == std::string::npos) continue;
        std::istringstream dir(line.substr(at + 5));
        double x = 0, y = 0;
        dir >> x >> y;
        // mutool's y grows downwards.
        out.push_back(std::atan2(-y, x) * 180 / std::numbers::pi);
    }
    return out;
}

std::string saved(const Doc& doc, const tk::TempDir& dir) {
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes);
    const std::string out = dir.file("edited.pdf");
    tk::write_file(out, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return out;
}

TEST(RewriteScripts, TurnedParagraphKeepsItsBaseline) {
    for (const char* tool : {"pango-view", "mutool", "qpdf"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    tk::TempDir dir;
    const std::string page = dir.file("turned.pdf");
    const auto made = tk::run_tool({"pango-view", "-q", "--font=DejaVu Sans 14", "--rotate=30",
                                    "--text=Turned words on a slope", "--output=" + page});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto before = line_angles(page);
    ASSERT_EQ(before.size(), 1u);
    Doc doc = edit_test::open_bytes(tk::read_file(page));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs);
    ASSERT_EQ(paragraphs->size(), 1u);
    // Retyped in its own characters, then restyled in size only; a range is refused.
    BlockStyle ranged;
    ranged.ranges.push_back({.start = 0, .end = 3, .size = 20.0});
    const auto refused = rewrite::rewrite_block(doc, 0, 0, std::string("Turned"), ranged);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "formatting part of turned text, or choosing a document font for it, isn't "
              "supported yet");
    const auto retyped =
        rewrite::rewrite_block(doc, 0, 0, std::string("Words turned on a slope"), {});
    ASSERT_TRUE(retyped) << retyped.error().message();
    BlockStyle bigger;
    bigger.size = 18;
    const auto restyled = rewrite::rewrite_block(doc, 0, 0, std::nullopt, bigger);
    ASSERT_TRUE(restyled) << restyled.error().message();
    const std::string out = saved(doc, dir);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
    const auto after = line_angles(out);
    // Larger on a small page, it wraps where the page ends along its baseline.
    ASSERT_FALSE(after.empty());
    for (double a : after)
        EXPECT_NEAR(a, before[0], 0.1);
    const auto read = lines::text_lines(doc, 0);
    ASSERT_TRUE(read);
    std::string joined;
    for (const auto& l : *read) {
        joined += (joined.empty() ? "" : " ") + l.text;
        EXPECT_NEAR(l.size, 18, 0.01);
    }
    EXPECT_EQ(joined, "Words turned on a slope");
}

TEST(RewriteScripts, HebrewRestyledInSizeKeepsItsFont) {
    QV_REQUIRE_CORPUS();
    const std::string path = (tk::corpus_dir() / "pdfjs/issue11656.pdf").string();
    Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs);
    ASSERT_FALSE(paragraphs->empty());
    const auto page_lines = lines::text_lines(doc, 0);
    ASSERT_TRUE(page_lines);
    const std::string text = (*paragraphs)[0].text;
    const std::string font = (*page_lines)[(*paragraphs)[0].lines.front()].font_key;
    BlockStyle chosen;
    chosen.font = font;
    const auto refused = rewrite::rewrite_block(doc, 0, 0, std::nullopt, chosen);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "formatting part of right-to-left (Hebrew) text, or choosing a document font for "
              "it, isn't supported yet");
    BlockStyle bigger;
    bigger.size = (*paragraphs)[0].size * 1.5;
    const auto label = rewrite::rewrite_block(doc, 0, 0, std::nullopt, bigger);
    ASSERT_TRUE(label) << label.error().message();
    EXPECT_FALSE(*label); // its own font
    const auto after = lines::text_lines(doc, 0);
    ASSERT_TRUE(after);
    // The new lines, wrapped at the larger size, read the paragraph in logical order.
    std::string joined;
    for (const auto& l : *after) {
        if (std::fabs(l.size - *bigger.size) > 0.01) continue;
        EXPECT_EQ(l.font_key, font);
        joined += (joined.empty() ? "" : " ") + l.text;
    }
    EXPECT_EQ(joined, text);
}

} // namespace

}  // namespace rewrite_scripts_test
