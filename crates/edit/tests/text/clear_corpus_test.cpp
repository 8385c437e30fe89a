// Clearing each paragraph of real pages in turn, written as the editing preview writes its
// copy: pdftotext finds exactly the paragraph's words gone and every other word in its box, and
// mutool draws every pixel outside the paragraph as before.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace clear_corpus_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace tk = quorvant_testkit;

// As the preview writes its copy: appended to the file image, without a date.
std::string preview_bytes(const Doc& copy) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(copy, options);
    // A function that returns a value cannot use ASSERT_TRUE, so a failed write is recorded here
    // and the caller receives an empty string.
    EXPECT_TRUE(written);
    return written ? std::string(written->begin(), written->end()) : std::string();
}

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pdftotext's: y grows downwards
};

// Returns what stands between the quotes after `name="`, or an empty string when the attribute is
// absent. For xMin="72.5" the value starts 6 characters after the x: four for the name and two for
// the equals sign and the quote.
std::string attr(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return line.substr(from, line.find('"', from) - from);
}

std::string unescape(std::string s) {
    // &amp; must come last. Replaced first, it would turn the escaped text "&amp;lt;" into "&lt;"
    // and then wrongly into "<".
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // The search resumes after the replacement, so an ampersand just written is not read again
        // as the start of another entity.
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

// `page` counts from 1, as pdftotext does, and is given as both first and last page. The trailing
// "-" sends the result to standard output.
std::vector<Word> bbox_words(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f",
                                 std::to_string(page), "-l", std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("<word ");
        if (open == std::string::npos) continue;
        // The first ">" ends the opening tag, and any such sign in the word itself is escaped, so
        // the text can be cut out before it is unescaped.
        const auto text_from = line.find('>', open) + 1;
        Word w;
        w.text = unescape(line.substr(text_from, line.find("</word>") - text_from));
        // std::stod throws on an empty string, so a word without one of its coordinates ends the
        // test instead of counting as 0.
        w.x0 = std::stod(attr(line, "xMin"));
        w.y0 = std::stod(attr(line, "yMin"));
        w.x1 = std::stod(attr(line, "xMax"));
        w.y1 = std::stod(attr(line, "yMax"));
        out.push_back(std::move(w));
    }
    return out;
}

// Characters of a text, NFKC, without white space and hyphens, counted.
std::map<UChar32, int> char_counts(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const auto in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // NFKC makes different spellings of a character comparable: the ligature U+FB01 counts as "f"
    // and "i". If ICU has no normalizer to give, the text is counted as it stands.
    const icu::UnicodeString norm = U_SUCCESS(status) ? nfkc->normalize(in, status) : in;
    std::map<UChar32, int> out;
    // Steps by code point, so a character stored as a surrogate pair is counted once.
    for (std::int32_t i = 0; i < norm.length(); i = norm.moveIndex32(i, 1)) {
        const UChar32 c = norm.char32At(i);
        // The plain hyphen, U+2010 and the soft hyphen are left out, so a hyphen at a line end
        // that only one of the two texts holds makes no difference.
        if (!u_isUWhiteSpace(c) && c != '-' && c != 0x2010 && c != 0xAD) ++out[c];
    }
    return out;
}

// Three bytes per pixel, row after row from the top, without padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture draw(const std::string& path, int page, const std::string& out) {
    // At 72 dots per inch one pixel is one point, so paragraph boxes can be compared with pixel
    // positions without scaling.
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", out, path,
                                 std::to_string(page)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string data = tk::read_file(out);
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxval;
    // Exactly one white space character separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like white space.
    in.get();
    const auto at = static_cast<std::size_t>(in.tellg());
    p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    EXPECT_EQ(magic, "P6");
    return p;
}

TEST(ClearCorpus, EachParagraphClearedAlone) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftotext", "mutool"}) {
        // Leaves the test before any work is done, since the checks need both tools.
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Row {
        const char* file;
        std::uint64_t page;
    };
    tk::TempDir dir;
    for (const Row row : {Row{"pdfjs/tracemonkey.pdf", 0}, Row{"perf/pdf-spec-1-100.pdf", 9}}) {
        SCOPED_TRACE(row.file);
        const std::string path = (tk::corpus_dir() / row.file).string();
        const std::string bytes = tk::read_file(path);
        const Doc doc = edit_test::open_bytes(bytes);
        const auto paragraphs = blocks::text_blocks(doc, row.page);
        ASSERT_TRUE(paragraphs) << paragraphs.error().message();
        // Keeps the loop below from passing merely because few or no paragraphs were found.
        ASSERT_GT(paragraphs->size(), 5u);
        // The library counts pages from 0, both tools from 1.
        const int page_number = static_cast<int>(row.page) + 1;
        const auto crop = quorvant_model::pages(doc)[row.page].crop(doc);
        // The words and the picture of the untouched file are taken once and serve as the
        // reference for each paragraph.
        const auto words = bbox_words(path, page_number);
        const Picture before = draw(path, page_number, dir.file("before.ppm"));
        std::size_t checked = 0;
        for (std::size_t p = 0; p < paragraphs->size(); ++p) {
            const auto& block = (*paragraphs)[p];
            SCOPED_TRACE("paragraph " + std::to_string(p) + ": " + block.text.substr(0, 60));
            // Each round starts from a fresh clone. Otherwise earlier clearings would pile up, and
            // `p`, an index into the list made from the untouched document, could point at another
            // paragraph.
            Doc copy = doc.clone();
            const auto cleared = blocks::clear_block(copy, row.page, p);
            ASSERT_TRUE(cleared) << cleared.error().message();
            const std::string file = dir.file("preview.pdf");
            tk::write_file(file, preview_bytes(copy));
            // Grown by 2 points, in pdftotext's frame (y downwards from the crop box's top).
            const double gx0 = block.bounds[0] - crop.x0 - 2, gx1 = block.bounds[2] - crop.x0 + 2;
            // Flipping y swaps the edges: the paragraph's top, bounds[3], gives the smaller value.
            // With a crop top of 792 and bounds from 680 to 700, gy0 is 792 - 700 - 2 = 90 and gy1
            // is 792 - 680 + 2 = 114.
            const double gy0 = crop.y1 - block.bounds[3] - 2, gy1 = crop.y1 - block.bounds[1] + 2;
            const auto inside = [&](const Word& w) {
                return w.x0 >= gx0 && w.x1 <= gx1 && w.y0 >= gy0 && w.y1 <= gy1;
            };
            // Every word left keeps its box; the words gone lie inside the paragraph and hold
            // (at least) its characters.
            auto left = bbox_words(file, page_number);
            std::string gone_text;
            std::vector<Word> gone_words;
            for (const Word& w : words) {
                const auto kept = std::find_if(left.begin(), left.end(), [&](const Word& k) {
                    return k.text == w.text && std::fabs(k.x0 - w.x0) <= 0.01 &&
                           std::fabs(k.x1 - w.x1) <= 0.01 && std::fabs(k.y0 - w.y0) <= 0.01 &&
                           std::fabs(k.y1 - w.y1) <= 0.01;
                });
                if (kept != left.end()) {
                    // Each remaining word can answer for one original only, so two equal words in
                    // the same place need two matches. What is still in `left` after the loop was
                    // not on the page before in that form.
                    left.erase(kept);
                    continue;
                }
                EXPECT_TRUE(inside(w)) << "gone from outside: " << w.text;
                gone_text += w.text;
                gone_words.push_back(w);
            }
            // pdftotext may have taken a neighbour's glyph (a raised mark) into a word of the
            // paragraph: that glyph stays, now a word of its own within the old word's box.
            for (const Word& w : left) {
                const bool piece = std::any_of(gone_words.begin(), gone_words.end(), [&](const Word& g) {
                    return g.text.find(w.text) != std::string::npos && w.x0 >= g.x0 - 0.01 &&
                           w.x1 <= g.x1 + 0.01 && w.y0 >= g.y0 - 0.01 && w.y1 <= g.y1 + 0.01;
                });
                if (piece) {
                    // The glyph is still on the page, so its text must not count as gone;
                    // otherwise it could hide a character of the paragraph that was not removed.
                    gone_text.erase(gone_text.find(w.text), w.text.size());
                } else {
                    ADD_FAILURE() << "moved or new: " << w.text;
                }
            }
            // Counting characters makes the comparison independent of their order and of how each
            // side splits words.
            auto want = char_counts(block.text);
            const auto gone = char_counts(gone_text);
            for (const auto& [c, n] : want) {
                const auto it = gone.find(c);
                // Only a shortfall fails: three "e" in the paragraph need at least three among the
                // words gone. A character not found there counts as 0.
                EXPECT_GE(it == gone.end() ? 0 : it->second, n) << "U+" << std::hex << c;
            }
            // Nothing else on the page is drawn differently.
            const Picture after = draw(file, page_number, dir.file("after.ppm"));
            // Equal sizes are required before the loop, because one offset computed from the new
            // picture's width indexes both pixel arrays.
            ASSERT_EQ(after.width, before.width);
            ASSERT_EQ(after.height, before.height);
            std::size_t differ = 0;
            for (int y = 0; y < after.height; ++y) {
                for (int x = 0; x < after.width; ++x) {
                    // The centre of the pixel decides whether it belongs to the paragraph: pixel 0
                    // covers 0 to 1 and is judged at 0.5.
                    const double px = x + 0.5, py = y + 0.5;
                    if (px >= gx0 && px <= gx1 && py >= gy0 && py <= gy1) continue;
                    // The offset of the pixel's first byte: at a width of 612, x = 2 and y = 1
                    // give 3 * (612 + 2) = 1842.
                    const auto at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width) +
                                         static_cast<std::size_t>(x));
                    if (!std::equal(after.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                                    after.rgb.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                    before.rgb.begin() + static_cast<std::ptrdiff_t>(at))) {
                        ++differ;
                    }
                }
            }
            // No tolerance is needed, since the same tool draws both files at the same resolution
            // and untouched content must give identical bytes.
            EXPECT_EQ(differ, 0u);
            ++checked;
        }
        std::printf("%s page %d: %zu paragraphs cleared in turn\n", row.file, page_number, checked);
    }
}

}  // namespace

}  // namespace clear_corpus_test
