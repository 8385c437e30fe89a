// Rewriting each paragraph of real pages in turn, with a word inserted in the middle and a
// sentence appended, saved incrementally: qpdf checks the file, pdftotext and mutool read the new
// words in order and none of the removed ones, every other word keeps its box, mutool draws
// every pixel outside the old and new paragraph as before, and the new words lie where the edit
// session said they would.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rewrite_corpus_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;
namespace session = quorvant_edit::text::session;
namespace tk = quorvant_testkit;

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // pdftotext's: y grows downwards
};

std::string attr(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return line.substr(from, line.find('"', from) - from);
}

std::string unescape(std::string s) {
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

std::vector<Word> bbox_words(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f",
                                 std::to_string(page), "-l", std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("<word ");
        if (open == std::string::npos) continue;
        const auto text_from = line.find('>', open) + 1;
        Word w;
        w.text = unescape(line.substr(text_from, line.find("</word>") - text_from));
        w.x0 = std::stod(attr(line, "xMin"));
        w.y0 = std::stod(attr(line, "yMin"));
        w.x1 = std::stod(attr(line, "xMax"));
        w.y1 = std::stod(attr(line, "yMax"));
        out.push_back(std::move(w));
    }
    return out;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture draw(const std::string& path, int page, const std::string& out) {
    const auto r =
        tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", out, path, std::to_string(page)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string data = tk::read_file(out);
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    const auto at = static_cast<std::size_t>(in.tellg());
    p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    EXPECT_EQ(magic, "P6");
    return p;
}

std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    const auto in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString out = U_SUCCESS(status) ? n->normalize(in, status) : in;
    std::string s;
    out.toUTF8String(s);
    return s;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in(nfkc(text));
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Whether the characters of `part` occur in `whole` in order, white space and hyphens aside
// (other text may come between: a peer joins words that touch and interleaves lines that
// overlap; pdftotext drops a hyphen that ends a line, taking it for a word broken there).
bool in_order(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::string p, w;
    for (const auto& x : part)
        p += x;
    for (const auto& x : whole)
        w += x;
    std::erase(p, '-');
    std::erase(w, '-');
    std::size_t at = 0;
    for (char c : w) {
        if (at < p.size() && c == p[at]) ++at;
    }
    return at == p.size();
}

std::map<std::string, int> counted(const std::vector<std::string>& words) {
    std::map<std::string, int> out;
    for (const auto& w : words)
        ++out[w];
    return out;
}

std::string edited_text(const std::string& text) {
    auto w = split_words(text);
    w.insert(w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), "inserted");
    std::string out;
    for (const auto& x : w)
        out += (out.empty() ? "" : " ") + x;
    return out + " Here is one more sentence.";
}

TEST(RewriteCorpus, EachParagraphRewrittenAlone) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftotext", "mutool", "qpdf"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Row {
        const char* file;
        std::uint64_t page;
    };
    tk::TempDir dir;
    for (const Row row : {Row{"pdfjs/tracemonkey.pdf", 0}, Row{"perf/pdf-spec-1-100.pdf", 9},
                          Row{"pdfjs/freeculture.pdf", 19}}) {
        SCOPED_TRACE(row.file);
        const std::string path = (tk::corpus_dir() / row.file).string();
        const Doc doc = edit_test::open_bytes(tk::read_file(path));
        const auto paragraphs = blocks::text_blocks(doc, row.page);
        ASSERT_TRUE(paragraphs) << paragraphs.error().message();
        ASSERT_GT(paragraphs->size(), 2u);
        const int page_number = static_cast<int>(row.page) + 1;
        const auto record = quorvant_model::pages(doc)[row.page];
        const auto crop = record.crop(doc);
        // pdftotext places words in the media box's frame, mutool draws the crop box.
        std::array<double, 4> media{0, 0, 612, 792};
        if (const auto* m = record.dict.get("MediaBox"); m && m->as_array()) {
            for (std::size_t k = 0; k < 4 && k < m->as_array()->size(); ++k) {
                media[k] = *(*m->as_array())[k].as_f64();
            }
        }
        const auto words = bbox_words(path, page_number);
        std::vector<std::string> page_words;
        for (const Word& w : words)
            page_words.push_back(nfkc(w.text));
        const auto page_count = counted(page_words);
        const Picture before = draw(path, page_number, dir.file("before.ppm"));
        std::size_t written = 0, styled = 0, compared = 0;
        double worst_layout = 0;
        std::vector<std::string> refused;
        for (std::size_t p = 0; p < paragraphs->size(); ++p) {
            const auto& block = (*paragraphs)[p];
            SCOPED_TRACE("paragraph " + std::to_string(p) + ": " + block.text.substr(0, 60));
            const std::string text = edited_text(block.text);
            const auto opened = session::TextSession::open(doc, row.page, p);
            ASSERT_TRUE(opened) << opened.error().message();
            const auto predicted = opened->layout(text, {});
            Doc copy = doc.clone();
            const auto r = rewrite::rewrite_block(copy, row.page, p, text, {});
            if (!r) {
                if (r.error().message() == "editing isn't available yet") {
                    ++styled;
                } else {
                    refused.push_back(std::to_string(p) + ": " + r.error().message());
                }
                continue;
            }
            ASSERT_TRUE(predicted) << predicted.error().message();
            ASSERT_TRUE(predicted->bounds);
            ++written;
            auto bytes = quorvant_cos::writer::write_incremental(copy, {});
            ASSERT_TRUE(bytes) << bytes.error().message();
            const std::string file = dir.file("edited.pdf");
            tk::write_file(file, std::string(bytes->begin(), bytes->end()));
            // qpdf checks the whole file once per page; after that, the page cut out of each
            // edited file. The update holds the page and what it draws with, the bytes before
            // it are the original's: the cut reads the update's cross-reference chain and
            // every object the edit wrote, and its check decodes them, where the whole file's
            // check wrote out the same hundred pages of untouched objects again for each
            // paragraph. qpdf exits 0 on what it repaired in a file it takes pages from (a
            // wrong offset, a wrong stream length) and only warns: no warning may come.
            if (written == 1) {
                const auto check = tk::run_tool({"qpdf", "--check", file});
                EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            }
            const std::string cut = dir.file("edited-page.pdf");
            const auto made = tk::run_tool({"qpdf", "--empty", "--pages", file,
                                            std::to_string(page_number), "--", cut});
            EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
            EXPECT_EQ(made.err, "") << "qpdf repaired the edited file";
            const auto check = tk::run_tool({"qpdf", "--check", cut});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

            // In a frame with y downwards from the top of `top` (pdftotext's: the media box;
            // mutool's: the crop box), grown by `gx` and `gy`.
            const auto frame = [](const std::array<double, 4>& b, double left, double top,
                                  double gx, double gy) {
                return std::array<double, 4>{b[0] - left - gx, top - b[3] - gy, b[2] - left + gx,
                                             top - b[1] + gy};
            };
            const auto text_frame = [&](const std::array<double, 4>& b, double gx, double gy) {
                return frame(b, media[0], media[3], gx, gy);
            };
            // pdftotext joins a word to a neighbour less than a space away and may cut words
            // differently next to the new lines: words that close to them are not compared.
            const auto old_box = text_frame(block.bounds, 12, 2);
            const auto new_box = text_frame(*predicted->bounds, 12, 2);
            const auto in_box = [](const Word& w, const std::array<double, 4>& b) {
                return w.x1 >= b[0] && w.x0 <= b[2] && w.y1 >= b[1] && w.y0 <= b[3];
            };

            // Every other word keeps its box; the words that are new lie where the session said.
            auto after = bbox_words(file, page_number);
            for (const Word& w : words) {
                if (in_box(w, old_box) || in_box(w, new_box)) continue;
                const auto kept = std::find_if(after.begin(), after.end(), [&](const Word& k) {
                    return k.text == w.text && std::fabs(k.x0 - w.x0) <= 0.01 &&
                           std::fabs(k.x1 - w.x1) <= 0.01 && std::fabs(k.y0 - w.y0) <= 0.01 &&
                           std::fabs(k.y1 - w.y1) <= 0.01;
                });
                if (kept == after.end()) {
                    ADD_FAILURE() << "moved or gone: " << w.text;
                } else {
                    after.erase(kept);
                }
            }
            std::array<double, 4> ink{1e9, 1e9, -1e9, -1e9};
            const auto exact = text_frame(*predicted->bounds, 0, 0);
            const auto want = split_words(text);
            for (const Word& w : after) {
                if (!in_box(w, new_box) ||
                    std::find(want.begin(), want.end(), nfkc(w.text)) == want.end()) {
                    continue;
                }
                ink = {std::min(ink[0], w.x0), std::min(ink[1], w.y0), std::max(ink[2], w.x1),
                       std::max(ink[3], w.y1)};
            }
            // Where the new lines run over other text, pdftotext joins their words with it and
            // cannot tell them apart: the box is compared where they lie clear of it.
            const auto ungrown_old = text_frame(block.bounds, 0, 0);
            const bool clear = std::none_of(words.begin(), words.end(), [&](const Word& w) {
                return !in_box(w, ungrown_old) && in_box(w, exact);
            });
            if (clear) {
                ++compared;
                for (int k = 0; k < 4; k += 2) {
                    worst_layout = std::max(worst_layout, std::fabs(ink[k] - exact[k]));
                }
                // pdftotext's boxes run from the font's ascent to its descent, the lines' from
                // their glyph boxes: the sides along the baseline must agree closely.
                EXPECT_NEAR(ink[0], exact[0], 1.0);
                EXPECT_NEAR(ink[2], exact[2], 1.0);
            }
            // Text beyond the crop box is not read.
            const auto& nb = *predicted->bounds;
            const bool visible =
                nb[0] >= crop.x0 && nb[1] >= crop.y0 && nb[2] <= crop.x1 && nb[3] <= crop.y1;

            // The new words in order, the removed ones gone, in both peers.
            const auto old_words = split_words(block.text);
            for (const char* tool : {"pdftotext", "mutool"}) {
                SCOPED_TRACE(tool);
                const std::string read =
                    std::string(tool) == "pdftotext"
                        ? tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f",
                                        std::to_string(page_number), "-l",
                                        std::to_string(page_number), file, "-"})
                              .out
                        : tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file,
                                        std::to_string(page_number)})
                              .out;
                const auto got = split_words(read);
                // pdftotext interleaves new lines that run over other text (a paragraph cut out
                // of a line shared with others, reflowed into new rows) with that text.
                const bool readable = clear || std::string(tool) != "pdftotext";
                if (visible && readable) {
                    EXPECT_TRUE(in_order(want, got)) << read.substr(0, 2000);
                }
                const auto got_count = counted(got);
                const auto new_count = counted(want);
                for (const auto& [w, n] : counted(old_words)) {
                    if (new_count.contains(w)) continue;
                    const auto it = page_count.find(w);
                    const int elsewhere =
                        std::max(0, (it == page_count.end() ? 0 : it->second) - n);
                    const auto g = got_count.find(w);
                    EXPECT_LE(g == got_count.end() ? 0 : g->second, elsewhere)
                        << "still read: " << w;
                }
            }

            // Nothing else on the page is drawn differently.
            const Picture drawn = draw(file, page_number, dir.file("after.ppm"));
            ASSERT_EQ(drawn.width, before.width);
            ASSERT_EQ(drawn.height, before.height);
            const auto drawn_old = frame(block.bounds, crop.x0, crop.y1, 2, 2);
            const auto drawn_new = frame(*predicted->bounds, crop.x0, crop.y1, 2, 2);
            std::size_t differ = 0;
            for (int y = 0; y < drawn.height; ++y) {
                for (int x = 0; x < drawn.width; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    const auto inside = [&](const std::array<double, 4>& b) {
                        return px >= b[0] && px <= b[2] && py >= b[1] && py <= b[3];
                    };
                    if (inside(drawn_old) || inside(drawn_new)) continue;
                    const auto at =
                        3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn.width) +
                             static_cast<std::size_t>(x));
                    if (!std::equal(drawn.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                                    drawn.rgb.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                    before.rgb.begin() + static_cast<std::ptrdiff_t>(at))) {
                        ++differ;
                    }
                }
            }
            EXPECT_EQ(differ, 0u);
        }
        std::printf("%s page %d: %zu paragraphs rewritten, %zu wait for the styled way, %zu "
                    "refused; %zu clear of other text, their predicted sides off by at most %.3f "
                    "points\n",
                    row.file, page_number, written, styled, refused.size(), compared, worst_layout);
        for (const auto& r : refused)
            std::printf("  refused %s\n", r.c_str());
        EXPECT_GT(written, 0u);
    }
}

// A justified paragraph stays justified when one word of it changes: tracemonkey's abstract
// with "cheap" typed over as "fast" ends every row but its last on the column's right edge, as
// the source did.
TEST(RewriteCorpus, AJustifiedParagraphStaysJustified) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    std::size_t p = 0;
    while (p < paragraphs->size() && (*paragraphs)[p].text.find("cheap") == std::string::npos) ++p;
    ASSERT_LT(p, paragraphs->size());
    const auto& block = (*paragraphs)[p];
    ASSERT_GE(block.rows.size(), 4u);
    std::string text = block.text;
    text.replace(text.find("cheap"), 5, "fast");
    Doc copy = doc.clone();
    const auto r = rewrite::rewrite_block(copy, 0, p, text, {});
    ASSERT_TRUE(r) << r.error().message();
    auto bytes = quorvant_cos::writer::write_incremental(copy, {});
    ASSERT_TRUE(bytes);
    const std::string file = dir.file("justified.pdf");
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));

    // The rows of a file's paragraph: pdftotext's words in the column from the paragraph's top
    // down to `below` points under its box, by baseline.
    const double top = 792 - block.bounds[3], bottom = 792 - block.bounds[1];
    const auto rows_of = [&](const std::string& pdf, double below) {
        std::vector<Word> inside;
        for (const Word& w : bbox_words(pdf, 1))
            if (w.x0 >= block.bounds[0] - 2 && w.x1 <= block.bounds[2] + 2 && w.y0 >= top - 2 &&
                w.y1 <= bottom + below)
                inside.push_back(w);
        std::sort(inside.begin(), inside.end(), [](const Word& a, const Word& b) { return a.y1 < b.y1; });
        std::vector<std::pair<double, double>> rows;  // bottom edge and right edge of each row
        for (const Word& w : inside) {
            if (rows.empty() || w.y1 - rows.back().first > 3) rows.emplace_back(w.y1, w.x1);
            else rows.back().second = std::max(rows.back().second, w.x1);
        }
        return rows;
    };
    const auto rows = rows_of(file, 4);
    ASSERT_GE(rows.size(), 4u);
    for (std::size_t k = 0; k + 1 < rows.size(); ++k)  // the last row ends where it ends
        EXPECT_NEAR(rows[k].second, block.bounds[2], 1.0) << "row at " << rows[k].first << " ends short";
    // TeX set these rows with shrunk spaces: the rewrite shrinks them as far, so a shorter word
    // adds no row (counted down to the lines below, which would meet it) and no row runs past
    // the column.
    const double reach_down = 3 * block.size;
    EXPECT_EQ(rows_of(file, reach_down).size(), rows_of(path, reach_down).size());
    for (const auto& row : rows) EXPECT_LE(row.second, block.bounds[2] + 1.0) << "row at " << row.first;

    // Outside the paragraph's rows the page draws as it did: the heading, the title block, the
    // other column and the descriptor lines below.
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    const Picture was = draw(path, 1, dir.file("was.ppm"));
    const Picture now = draw(file, 1, dir.file("now.ppm"));
    ASSERT_EQ(was.width, now.width);
    ASSERT_EQ(was.height, now.height);
    ASSERT_EQ(was.rgb.size(), now.rgb.size());
    // The box holds the rows' baselines and heights; descenders reach below it.
    const double reach = 0.35 * block.size;
    const int x0 = static_cast<int>(std::floor(block.bounds[0] - 2)), x1 = static_cast<int>(std::ceil(block.bounds[2] + 2));
    const int y0 = static_cast<int>(std::floor(top - reach)), y1 = static_cast<int>(std::ceil(bottom + reach));
    std::size_t differ = 0;
    for (int y = 0; y < was.height; ++y)
        for (int x = 0; x < was.width; ++x) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
            const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(was.width) + static_cast<std::size_t>(x)) * 3;
            if (at + 2 < was.rgb.size() && (was.rgb[at] != now.rgb[at] || was.rgb[at + 1] != now.rgb[at + 1] ||
                                            was.rgb[at + 2] != now.rgb[at + 2]))
                ++differ;
        }
    EXPECT_EQ(differ, 0u) << "pixels changed outside the edited paragraph (its rows " << y0 << "–" << y1 << ")";
}


// The edit session's layout names the rows the rewrite writes, as the editor's text holds them
// (the page's rows on lines of their own): tracemonkey's abstract with "cheap" typed over as
// "fast" reads back row by row as the text's ranges, in order and covering it, each row but the
// last ending on the column's right edge, its words left to right; the rows are those the commit
// writes.
TEST(RewriteCorpus, TheSessionLayoutNamesTheWrittenRows) {
    QV_REQUIRE_CORPUS();
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    std::size_t p = 0;
    while (p < paragraphs->size() && (*paragraphs)[p].text.find("cheap") == std::string::npos) ++p;
    ASSERT_LT(p, paragraphs->size());
    const auto opened = session::TextSession::open(doc, 0, p);
    ASSERT_TRUE(opened) << opened.error().message();
    std::string text = opened->block.line_text;
    ASSERT_NE(text.find('\n'), std::string::npos);
    text.replace(text.find("cheap"), 5, "fast");
    const auto laid = opened->layout(text, {});
    ASSERT_TRUE(laid) << laid.error().message();
    const auto& rows = laid->rows;
    ASSERT_GE(rows.size(), 4u);
    const double right = opened->block.bounds[2];
    std::size_t covered = rows.front().begin;
    EXPECT_EQ(text.find_first_not_of(" \n"), rows.front().begin);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k) + ": " + text.substr(rows[k].begin, rows[k].end - rows[k].begin));
        EXPECT_EQ(rows[k].begin, covered);
        ASSERT_LE(rows[k].end, text.size());
        covered = rows[k].end < text.size() && text[rows[k].end] == '\n' ? rows[k].end + 1 : rows[k].end;
        if (k > 0) {
            EXPECT_LT(rows[k].baseline, rows[k - 1].baseline);
        }
        if (k + 1 < rows.size()) {
            EXPECT_NEAR(rows[k].x1, right, 1.0);
        }
        EXPECT_FALSE(rows[k].words.empty());
        for (std::size_t w = 1; w < rows[k].words.size(); ++w) {
            EXPECT_GT(rows[k].words[w], rows[k].words[w - 1]);
        }
        if (!rows[k].words.empty()) {
            EXPECT_DOUBLE_EQ(rows[k].words.front(), rows[k].x0);
        }
    }
    EXPECT_EQ(covered, text.size());
    EXPECT_LT(rows.back().x1, right - 5.0) << "the last row is set to its natural width";

    // The commit writes those rows: the page read again holds a line on each row's baseline
    // starting where the row does.
    Doc copy = doc.clone();
    ASSERT_TRUE(opened->commit_with_limit(copy, text, {}));
    const auto read = quorvant_edit::text::lines::text_lines(copy, 0);
    ASSERT_TRUE(read);
    for (const auto& row : rows) {
        const bool found = std::any_of(read->begin(), read->end(), [&](const auto& l) {
            return std::fabs(l.start[1] - row.baseline) < 0.01 && std::fabs(l.bounds[0] - row.x0) < 0.5;
        });
        EXPECT_TRUE(found) << "no written line at " << row.baseline;
    }
    // "ac-" ends a row above the edit: that row is kept as the source drew it, the hyphen at its
    // end, and no row holds "ac- tual" in its middle.
    bool kept_break = false;
    for (const auto& l : *read) {
        EXPECT_EQ(l.text.find("ac- tual"), std::string::npos) << l.text;
        if (l.text.ends_with("ac-")) kept_break = true;
    }
    EXPECT_TRUE(kept_break);
}

// An edit of the abstract's words keeps the source's rows around it: every row above the one
// the edit touches draws to the pixel as before (a row that TeX broke with a hyphen included),
// the rows written again are set to the column's edge but the paragraph's last, and once a
// written row ends where its source row did the rows below draw as before too. The edits: one
// of each place (first, middle, last row), one that lengthens its row so the rows below it
// move, one that joins two rows, and two in the row after a hyphen-broken one.
TEST(RewriteCorpus, AnEditKeepsTheSourceRowsAroundIt) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext") || !tk::tool_exists("mutool"))
        GTEST_SKIP() << "pdftotext or mutool missing";
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    std::size_t p = 0;
    while (p < paragraphs->size() && (*paragraphs)[p].text.find("cheap") == std::string::npos) ++p;
    ASSERT_LT(p, paragraphs->size());
    const auto opened = session::TextSession::open(doc, 0, p);
    ASSERT_TRUE(opened) << opened.error().message();
    const auto& block = opened->block;
    const std::string& source = block.line_text;
    ASSERT_EQ(std::count(source.begin(), source.end(), '\n') + 1,
              static_cast<std::ptrdiff_t>(block.rows.size()));
    ASSERT_GE(block.rows.size(), 10u);
    std::vector<double> baselines;
    for (const auto& row : block.rows) baselines.push_back(opened->lines[row.front()].start[1]);
    const Picture was = draw(path, 1, dir.file("was.ppm"));

    struct Edit {
        const char* name;
        const char* from;  // once in the paragraph's rows
        const char* to;
        // Rows below this one draw as before (the paragraph fell back into step); -1: none
        // need to.
        int in_step_after;
    };
    const Edit edits[] = {
        {"a word of the first row", "Dynamic languages", "Dynamic programming languages", -1},
        {"a word of a middle row", "cheap", "fast", 8},
        {"a longer word that moves the rows below", "cheap", "remarkably inexpensive", -1},
        {"a word of the last row", "programs.", "programs and libraries.", 13},
        {"two rows joined", " benchmark\nprograms.", " programs.", -1},
        {"the row after a hyphen-broken row", "concrete type", "precise type", 2},
        {"a longer word after a hyphen-broken row", "ternative compilation", "ternative and novel compilation", -1},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::size_t at = source.find(e.from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(source.find(e.from, at + 1), std::string::npos);
        std::string text = source;
        text.replace(at, std::strlen(e.from), e.to);
        const auto edited_row = static_cast<std::size_t>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));

        // The live layout shows the rows the commit writes, the kept ones where they were.
        const auto laid = opened->layout(text, {});
        ASSERT_TRUE(laid) << laid.error().message();
        ASSERT_FALSE(laid->rows.empty());
        for (std::size_t r = 0; r < edited_row; ++r) {
            ASSERT_LT(r, laid->rows.size());
            EXPECT_NEAR(laid->rows[r].baseline, baselines[r], 0.01) << "row " << r;
        }
        // Committed as the application does, naming the background measured around the
        // paragraph on screen (the measured text colour, this close to the fill, is left out).
        blocks::BlockStyle measured;
        measured.cover = blocks::Rgb{1, 1, 1};
        Doc copy = doc.clone();
        ASSERT_TRUE(opened->commit_with_limit(copy, text, measured));
        const auto read = quorvant_edit::text::lines::text_lines(copy, 0);
        ASSERT_TRUE(read);
        for (const auto& row : laid->rows) {
            const bool found = std::any_of(read->begin(), read->end(), [&](const auto& l) {
                return std::fabs(l.start[1] - row.baseline) < 0.01 && std::fabs(l.bounds[0] - row.x0) < 0.5;
            });
            EXPECT_TRUE(found) << "no written line at " << row.baseline;
        }
        // A word the source broke with a hyphen is whole in a written row, broken only at the
        // end of a kept one.
        for (const auto& l : *read)
            for (const char* broken : {"com- pile", "al- ternative", "ac- tual", "discov- ered"})
                EXPECT_EQ(l.text.find(broken), std::string::npos) << l.text;
        auto bytes = quorvant_cos::writer::write_incremental(copy, {});
        ASSERT_TRUE(bytes);
        const std::string file = dir.file(std::string("edit") + std::to_string(&e - edits) + ".pdf");
        tk::write_file(file, std::string(bytes->begin(), bytes->end()));

        // Row bands: from a fifth of the size under a baseline to six tenths over it, which
        // holds a row's letters and none of its neighbours'.
        const Picture now = draw(file, 1, dir.file("now.ppm"));
        ASSERT_EQ(was.rgb.size(), now.rgb.size());
        const auto band_same = [&](std::size_t r) {
            const int y0 = static_cast<int>(std::floor(792 - baselines[r] - 0.6 * block.size));
            const int y1 = static_cast<int>(std::ceil(792 - baselines[r] + 0.2 * block.size));
            const int x0 = static_cast<int>(std::floor(block.bounds[0] - 2)), x1 = static_cast<int>(std::ceil(block.bounds[2] + 2));
            for (int y = std::max(0, y0); y <= y1 && y < was.height; ++y)
                for (int x = std::max(0, x0); x <= x1 && x < was.width; ++x) {
                    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(was.width) + static_cast<std::size_t>(x)) * 3;
                    if (was.rgb[i] != now.rgb[i] || was.rgb[i + 1] != now.rgb[i + 1] || was.rgb[i + 2] != now.rgb[i + 2])
                        return false;
                }
            return true;
        };
        for (std::size_t r = 0; r < edited_row; ++r) EXPECT_TRUE(band_same(r)) << "row " << r << " above the edit changed";
        EXPECT_FALSE(band_same(edited_row)) << "the edited row draws as before";
        if (e.in_step_after >= 0) {
            for (auto r = static_cast<std::size_t>(e.in_step_after) + 1; r < block.rows.size(); ++r)
                EXPECT_TRUE(band_same(r)) << "row " << r << " below the edit changed";
        }

        // Each row of the paragraph but its last ends on the column's edge, as pdftotext reads
        // the words; none runs past it.
        const double top = 792 - block.bounds[3];
        std::vector<Word> inside;
        for (const Word& w : bbox_words(file, 1))
            if (w.x0 >= block.bounds[0] - 2 && w.x1 <= block.bounds[2] + 2 && w.y0 >= top - 2 &&
                w.y1 <= 792 - block.bounds[1] + 3 * block.size)
                inside.push_back(w);
        std::sort(inside.begin(), inside.end(), [](const Word& a, const Word& b) { return a.y1 < b.y1; });
        std::vector<std::pair<double, double>> rows;  // bottom and right edges
        for (const Word& w : inside) {
            if (rows.empty() || w.y1 - rows.back().first > 3) rows.emplace_back(w.y1, w.x1);
            else rows.back().second = std::max(rows.back().second, w.x1);
        }
        // The descriptor lines below the abstract stop the paragraph's rows.
        while (!rows.empty() && rows.back().first > 792 - block.bounds[1] + 3 * block.size - 1) rows.pop_back();
        const std::size_t want_rows = static_cast<std::size_t>(laid->rows.size());
        ASSERT_GE(rows.size(), want_rows);
        for (std::size_t k = 0; k + 1 < want_rows; ++k)
            EXPECT_NEAR(rows[k].second, block.bounds[2], 1.0) << "row " << k << " ends short";
        for (std::size_t k = 0; k < want_rows; ++k)
            EXPECT_LE(rows[k].second, block.bounds[2] + 1.0) << "row " << k << " runs past the column";

        // The page reads the words as typed, a word the source broke with a hyphen included.
        std::string want = text;
        std::replace(want.begin(), want.end(), '\n', ' ');
        const auto got = split_words(tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}).out);
        EXPECT_TRUE(in_order(split_words(want), got));
        const auto words_of = [](const std::vector<std::string>& ws) {
            std::string all;
            for (const auto& w : ws) all += w + " ";
            return all;
        };
        const std::string read_all = words_of(got);
        for (const char* whole : {"compile", "alternative", "actual", "discovered"})
            EXPECT_NE(read_all.find(whole), std::string::npos) << whole << " is not read whole";
    }
}

} // namespace

}  // namespace rewrite_corpus_test
