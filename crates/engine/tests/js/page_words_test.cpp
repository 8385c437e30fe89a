// A page's text layer as words in user space: the joining rules on a made-up layer, and real
// pages beside pdftotext's word boxes, upright and turned.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/js.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace page_words_test {

namespace {

using namespace quorvant_engine;
namespace text = quorvant_render::text;

text::TextGlyph glyph(const char* t, float x0, float y0, float x1, float y1) {
    text::TextGlyph g;
    g.text = t;
    g.box = {x0, y0, x1, y1};
    return g;
}

TEST(PageWords, GlyphsJoinOnALineUntilASpaceABlankOrAnUnderscoreRun) {
    // Lines: "ab" then a space-marked "c", a blank, "d", "__", "e"; next line "f".
    text::PageText layer({glyph("a", 10, 10, 15, 20), glyph("b", 15, 8, 20, 20), glyph("c", 25, 10, 30, 20),
                          glyph(" ", 30, 10, 32, 20), glyph("d", 32, 10, 36, 20), glyph("__", 36, 10, 46, 20),
                          glyph("e", 46, 10, 50, 20), glyph("f", 10, 30, 15, 40)},
                         {0, 0, 0, 0, 0, 0, 0, 1}, {false, false, true, false, false, false, false, false});
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, 200, 100};
    page.size = {200, 100};
    const auto words = js::page_words(layer, page);
    std::vector<std::string> texts;
    for (const auto& w : words) texts.push_back(w.text);
    // The blank separates "c" from "d", as the underscores do.
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "c", "d", "__", "e", "f"}));
    // y runs up in user space: the box of "ab" grows over both glyphs.
    EXPECT_EQ(words[0].rect, (std::array<double, 4>{10, 80, 20, 92}));

    // Turned by 90: the displayed page's top-left corner is the page box's bottom-left.
    text::PageText corner({glyph("x", 0, 0, 10, 5)}, {0}, {false});
    page.visible_box = {100, 200, 300, 600};  // 200 wide, 400 high unturned
    page.size = {400, 200};
    page.rotation = 90;
    const auto turned = js::page_words(corner, page);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_NEAR(turned[0].rect[0], 100, 1e-9);
    EXPECT_NEAR(turned[0].rect[1], 200, 1e-9);
    EXPECT_NEAR(turned[0].rect[2], 100 + 5.0 / 200 * 200, 1e-9);
    EXPECT_NEAR(turned[0].rect[3], 200 + 10.0 / 400 * 400, 1e-9);
    // A display size of zero divides by 0.001, never by zero.
    page.size = {0, 0};
    EXPECT_TRUE(std::isfinite(js::page_words(corner, page)[0].rect[2]));
}

struct Box {
    double x0, y0, x1, y1;
};

// pdftotext's words of one page (1-based), in user space of a media box `height` high.
std::vector<std::pair<std::string, Box>> poppler_words(const std::string& file, int page, double height) {
    const auto r = quorvant_testkit::run_tool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                               std::to_string(page), file, "-"});
    std::vector<std::pair<std::string, Box>> out;
    std::size_t at = 0;
    while ((at = r.out.find("<word ", at)) != std::string::npos) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(r.out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                        &x0, &y0, &x1, &y1) != 4)
            break;
        const auto open = r.out.find('>', at) + 1;
        const auto close = r.out.find("</word>", open);
        std::string word = r.out.substr(open, close - open);
        for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
                 {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}})
            for (auto p = word.find(entity); p != std::string::npos; p = word.find(entity, p))
                word.replace(p, entity.size(), ch);
        out.push_back({word, {x0, height - y1, x1, height - y0}});
        at = close;
    }
    return out;
}

std::vector<js::PageWord> our_words(const std::string& path, std::uint32_t index) {
    const std::string bytes = quorvant_testkit::read_file(path);
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    Session session;
    auto id = session.open("p.pdf", path, shared, std::nullopt);
    EXPECT_TRUE(id);
    if (!id) return {};
    const auto& info = session.find(*id).value()->info;
    EXPECT_GT(info.pages.size(), index);
    quorvant_render::raster::PageRenderer renderer(shared, quorvant_render::raster::RenderConfig{});
    auto layer = renderer.filtered_text(index, {});
    EXPECT_TRUE(layer) << (layer ? "" : layer.error());
    if (!layer || info.pages.size() <= index) return {};
    return js::page_words(*layer, info.pages[index]);
}

// The share of pdftotext's words that have a word of ours with the same text whose rectangle
// lies within theirs grown by 1 unit. (The two text layers place words alike across the line;
// poppler's glyph boxes reach a little further below the baseline than ours.)
double matched(const std::vector<std::pair<std::string, Box>>& theirs, const std::vector<js::PageWord>& ours) {
    std::size_t found = 0;
    for (const auto& [word, b] : theirs) {
        const bool any = std::any_of(ours.begin(), ours.end(), [&](const js::PageWord& w) {
            return w.text == word && w.rect[0] >= b.x0 - 1 && w.rect[1] >= b.y0 - 1 &&
                   w.rect[2] <= b.x1 + 1 && w.rect[3] <= b.y1 + 1;
        });
        found += any;
    }
    return theirs.empty() ? 0.0 : static_cast<double>(found) / static_cast<double>(theirs.size());
}

TEST(PageWords, ARealPageSitsWherePdftotextPutsItUprightAndTurned) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext") || !quorvant_testkit::tool_exists("qpdf"))
        GTEST_SKIP() << "pdftotext or qpdf missing";
    const std::string path = (quorvant_testkit::corpus_dir() / "pdfjs/freeculture.pdf").string();
    const auto theirs = poppler_words(path, 20, 678);  // media box 0 0 480 678
    ASSERT_GT(theirs.size(), 100u);
    const auto upright = our_words(path, 19);
    // Nearly all of pdftotext's words are found where it puts them. (It joins a run of
    // underscores into the word beside it, and spells ligatures out; the text layer does
    // neither.)
    EXPECT_GE(matched(theirs, upright), 0.95);
    // And every word of ours that pdftotext also finds sits where pdftotext puts it: across
    // the line within 1 unit, and on its line. (Heights differ by a font's own ascent and
    // descent, by up to 2 units in the page's header and footer faces.)
    std::size_t same_text = 0;
    std::size_t placed = 0;
    for (const auto& w : upright) {
        bool named = false;
        bool there = false;
        for (const auto& [word, b] : theirs) {
            if (word != w.text) continue;
            named = true;
            const double middle = (w.rect[1] + w.rect[3]) / 2;
            there = there || (std::abs(w.rect[0] - b.x0) <= 1 && std::abs(w.rect[2] - b.x1) <= 1 &&
                              middle >= b.y0 && middle <= b.y1);
        }
        same_text += named;
        placed += there;
    }
    EXPECT_GE(same_text, theirs.size() * 9 / 10);
    EXPECT_EQ(placed, same_text);

    quorvant_testkit::TempDir dir;
    const auto turned_path = dir.file("turned.pdf");
    const auto r = quorvant_testkit::run_tool({"qpdf", "--rotate=+90:20", path, turned_path});
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    const auto turned = our_words(turned_path, 19);
    // The same words on the same user-space rectangles.
    ASSERT_EQ(turned.size(), upright.size());
    for (std::size_t i = 0; i < turned.size(); ++i) {
        SCOPED_TRACE(upright[i].text);
        EXPECT_EQ(turned[i].text, upright[i].text);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(turned[i].rect[k], upright[i].rect[k], 1.0);
    }
}

}  // namespace

}  // namespace page_words_test
