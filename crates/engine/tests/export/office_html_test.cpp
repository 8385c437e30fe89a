// The HTML writer over hand-built pages: the exact markup of each case, escaping, the picture
// budget, and a whole document read back by xmllint and a strict HTML5 parser.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_core/base64.hpp"
#include "quorvant_engine/export_job.hpp"
#include "quorvant_export/as_html.hpp"
#include "quorvant_testkit/tool.hpp"
#include "export/office_check.hpp"
#include "export/office_pages.hpp"

namespace office_html_test {
namespace {

using namespace quorvant_export::layout;
using quorvant_export::as_html::esc;
using quorvant_export::as_html::html;

using office_pages::blk;
using office_pages::bytes_of;
using office_pages::page_of;

// Runs the writer and copies its bytes into a string, so cases can compare markup as text. Cases
// that leave the budget out get the writer's own picture limit.
std::string html_of(const std::vector<Page>& pages, std::string_view title = "T",
                    std::uint64_t budget = quorvant_export::as_html::kPictureBudget) {
    const auto bytes = html(pages, title, budget);
    return {bytes.begin(), bytes.end()};
}

// The lines between <body> and </body>.
std::string body_of(const std::string& doc) {
    // Both tags are looked for with their newline, and the 7 skipped below is the length of
    // "<body>\n". If either tag is absent, the text returned matches no expected markup, so the
    // comparison fails instead of cutting at a bad offset.
    const auto a = doc.find("<body>\n");
    const auto b = doc.find("</body>\n");
    if (a == std::string::npos || b == std::string::npos) return "missing body";
    return doc.substr(a + 7, b - a - 7);
}

// With no pages the body is empty, which pins down everything around it. The title shows that it
// goes through escaping too.
TEST(OfficeHtml, Prologue) {
    EXPECT_EQ(html_of({}, "a < b & c"),
              "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
              "<title>a &lt; b &amp; c</title>\n"
              "<style>body{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}"
              "img{max-width:100%}hr{border:0;border-top:1px solid #ccc;margin:2em 0}"
              "table{border-collapse:collapse;margin:1em 0}"
              "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}</style>\n"
              "</head>\n<body>\n</body>\n</html>\n");
}

TEST(OfficeHtml, Paragraphs) {
    // These helpers take the block by value and return the changed copy, so they can be nested, as
    // in bold(italic(...)).
    const auto bold = [](Block b) {
        b.bold = true;
        return b;
    };
    const auto colored = [](Block b, Rgb c) {
        b.color = c;
        return b;
    };
    const auto italic = [](Block b) {
        b.italic = true;
        return b;
    };
    // Two blocks on one line, the second continuing the first.
    const auto line = [](Block a, Block b) {
        // The second block is moved to 3 points right of the first and given its bottom and top,
        // so whatever position it was built with no longer matters. The gap is wide enough for a
        // space between the two runs, which the expected markup contains.
        b.rect[0] = a.rect[2] + 3;
        b.rect[2] = b.rect[0] + 30;
        b.rect[1] = a.rect[1];
        b.rect[3] = a.rect[3];
        return std::vector<Block>{a, b};
    };
    // The body size is the size that carries the most text, so these 300 characters set it.
    // Without them a lone 20-point "Big" would itself be body text and no heading.
    const Block body = blk(std::string(300, 'x'), 50, 100);
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::string expected;
    };
    // In the two mixed-colour cases the paragraph's style follows its first run, even where the
    // second is longer ("red" against "black."), and the run that differs gets a span. Black as
    // the paragraph's colour writes no style. In the last case 0.5 * 255 = 127.5 rounds to 0x80,
    // 2.0 clamps to FF and -1 to 00.
    const Case cases[] = {
        {"a bold heading has no strong", {bold(blk("Big", 50, 700, 20))}, "<h1>Big</h1>\n"},
        {"bold words at body size are a second-level heading", {bold(blk("Word", 50, 700))}, "<h2>Word</h2>\n"},
        {"bold body text ending in a full stop", {bold(blk("Word.", 50, 700))},
         "<p><strong>Word.</strong></p>\n"},
        {"bold and italic", {bold(italic(blk("Both.", 50, 700)))},
         "<p><strong><em>Both.</em></strong></p>\n"},
        {"a red run in a black paragraph",
         line(blk("black", 50, 700), colored(blk("red.", 0, 0), {1, 0, 0})),
         "<p>black <span style=\"color:#FF0000\">red.</span></p>\n"},
        {"a black run in a red paragraph",
         line(colored(blk("red", 50, 700), {1, 0, 0}), blk("black.", 0, 0)),
         "<p style=\"color:#FF0000\">red <span style=\"color:#000000\">black.</span></p>\n"},
        {"colour bytes round and clamp", {colored(blk("c.", 50, 700), {0.5, 2.0, -1})},
         "<p style=\"color:#80FF00\">c.</p>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> blocks = c.blocks;
        blocks.push_back(body);
        const std::string out = body_of(html_of({page_of(blocks)}));
        // Cuts the filler paragraph off the end. If it were missing or merged into the case's own
        // paragraph, the cut would not happen and the comparison would fail.
        EXPECT_EQ(out.substr(0, out.find("<p>xxx")), c.expected);
    }
}

TEST(OfficeHtml, TablesImagesAndBreaks) {
    // A 3-column table whose title spans two columns.
    std::vector<Block> blocks;
    blocks.push_back(blk("Title", 50, 730));
    // The columns start at 50, 150 and 250. A right edge of 200 crosses the second start but not
    // the third, hence a colspan of 2.
    blocks.back().rect[2] = 200;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            blocks.push_back(blk("c" + std::to_string(r) + std::to_string(c), 50 + 100 * c, 700 - 20 * r));
            // Colour ends up as a style on the cell itself, while bold and italic become tags
            // inside it.
            if (c == 1) blocks.back().color = {0, 0, 1};
            if (c == 2) blocks.back().bold = blocks.back().italic = true;
        }
    Page first = page_of(blocks);
    Page second = page_of({});
    Image jpeg;
    jpeg.ext = "jpg";
    // Three bytes encode to four characters without padding; the four bytes of the other picture
    // need "==". Neither is a complete image: the media type follows ext, and leaving ext at its
    // default gives image/png.
    jpeg.data = bytes_of({0xFF, 0xD8, 0xFF});
    jpeg.rect = {50, 500, 150, 600};
    Image png;
    png.data = bytes_of({1, 2, 3, 4});
    png.rect = {50, 300, 150, 400};
    second.images = {jpeg, png};
    EXPECT_EQ(body_of(html_of({first, second})),
              "<table>\n"
              "<tr><td colspan=\"2\">Title</td></tr>\n"
              "<tr><td>c00</td><td style=\"color:#0000FF\">c01</td><td><strong><em>c02</em></strong></td></tr>\n"
              "<tr><td>c10</td><td style=\"color:#0000FF\">c11</td><td><strong><em>c12</em></strong></td></tr>\n"
              "</table>\n"
              "<hr>\n"
              "<p><img alt=\"\" src=\"data:image/jpeg;base64,/9j/\"></p>\n"
              "<p><img alt=\"\" src=\"data:image/png;base64,AQIDBA==\"></p>\n");
}

TEST(OfficeHtml, Escaping) {
    struct Case {
        std::string in, out;
    };
    // The third input needs its explicit length of 5, since a plain literal would end at the
    // embedded NUL. Control characters are dropped but tab, LF and CR stay, and a byte that is not
    // valid UTF-8 turns into U+FFFD.
    const Case cases[] = {
        {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
        {"it's", "it's"},
        {std::string("v\x0bt\0n", 5) + "\x7f", "vtn"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"\xef\xbf\xbe\xef\xbf\xbf\xc3\xa9", "\xc3\xa9"},  // U+FFFE and U+FFFF go, é stays
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(esc(c.in), c.out);
    }
}

// A picture shown on every page is embedded only while the pictures written so far and it
// stay within the budget.
TEST(OfficeHtml, PictureBudget) {
    Image im;
    // The budget counts raw bytes, not base64 text: 300 KiB grows to 400 KiB when encoded, and
    // then only two would fit in 1 MiB.
    im.data = bytes_of(std::vector<std::uint8_t>(300 * 1024, 7));
    im.rect = {50, 500, 150, 600};
    std::vector<Page> pages(10, page_of({}));
    for (auto& p : pages) p.images = {im};
    const auto count = [](const std::string& s) {
        std::size_t n = 0;
        for (auto at = s.find("data:image/"); at != std::string::npos; at = s.find("data:image/", at + 1)) ++n;
        return n;
    };
    // Three pictures take 921,600 bytes of 1,048,576; a fourth would bring them to 1,228,800. The
    // same picture is charged again on each page.
    EXPECT_EQ(count(html_of(pages, "T", 1024 * 1024)), 3u);
    EXPECT_EQ(count(html_of(pages, "T", 3 * 300 * 1024)), 3u);  // exactly at the budget
    // The default budget has to hold all ten, 3,072,000 bytes.
    EXPECT_EQ(count(html_of(pages)), 10u);
}

TEST(OfficeHtml, WholeDocumentParses) {
    namespace ej = quorvant_engine::export_job;
    std::vector<std::uint8_t> rgba(16 * 8 * 4, 255);
    // Four bytes make a pixel, so a step of 8 clears the red of every second one and the picture
    // is not a single flat colour.
    for (std::size_t i = 0; i < rgba.size(); i += 8) rgba[i] = 0;
    auto png = ej::encode_png(16, 8, rgba);
    auto jpeg = ej::encode_jpeg(16, 8, rgba, 80, 72);
    // Both results are dereferenced further down, so a failed encoding has to stop the test here.
    ASSERT_TRUE(png && jpeg);

    std::vector<Block> blocks;
    Block h = blk("A heading & more", 50, 760, 20);
    h.bold = true;
    blocks.push_back(h);
    Block both = blk("bold italic", 50, 720);
    both.bold = both.italic = true;
    blocks.push_back(both);
    Block red = blk("<red>", 0, 720);
    // Placed on the line of the bold italic block, just past its right edge, so that one paragraph
    // holds runs of different styles and text that needs escaping.
    red.rect[0] = both.rect[2] + 3;
    red.rect[2] = red.rect[0] + 40;
    red.color = {1, 0, 0};
    blocks.push_back(red);
    blocks.push_back(blk("Title across", 50, 650));
    blocks.back().rect[2] = 200;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            blocks.push_back(blk("cell \"" + std::to_string(r * 3 + c) + "'", 50 + 100 * c, 620 - 20 * r));
    Page one = page_of(blocks);
    Page two = page_of({blk("Second page text.", 50, 700)});
    Image a;
    a.data = bytes_of(std::move(*png));
    a.rect = {50, 400, 150, 500};
    Image b;
    b.ext = "jpg";
    b.data = bytes_of(std::move(*jpeg));
    b.rect = {50, 200, 150, 300};
    two.images = {a, b};
    Page three = page_of({blk("Third page.", 50, 700)});
    const std::string doc = html_of({one, two, three}, "Quotes \" and <angles>");
    // These checks prove that the heading, the spanning cell and both picture types are really in
    // the document; otherwise the parsers could accept a page that lacks them.
    EXPECT_NE(doc.find("<h1>"), std::string::npos);
    EXPECT_NE(doc.find("colspan=\"2\""), std::string::npos);
    EXPECT_NE(doc.find("data:image/png;base64,"), std::string::npos);
    EXPECT_NE(doc.find("data:image/jpeg;base64,"), std::string::npos);
    EXPECT_EQ(std::count(doc.begin(), doc.end(), '\n') > 10, true);

    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("doc.html");
    quorvant_testkit::write_file(path, doc);
    office_check::expect_valid_html(path);
}

}  // namespace
}  // namespace office_html_test
