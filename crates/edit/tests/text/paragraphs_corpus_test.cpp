// Paragraphs of real pages: the list a person checked against the rendered pages, the bookkeeping
// every grouping must keep, keys that find the same paragraphs in a saved copy, and paragraphs
// moved on a real page as the peer tools see them.

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text/chars.hpp"
#include "text_support.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace paragraphs_corpus_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace grouping = quorvant_edit::text::regions::grouping;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;
using quorvant_edit::text::TextLine;

Doc open_path(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(r) << path;
    return std::move(*r);
}

Doc reopen(const Doc& doc) {
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes);
    return edit_test::open_bytes(std::string(bytes->begin(), bytes->end()));
}

// A page made here: a heading centred on the page over a left-aligned body and a list.
Doc centred_heading_page() {
    Doc doc = edit_test::one_page("/Resources " + resources());
    edit_test::set_contents(
        doc,
        {edit_test::add_stream(
            doc,
            // "Chapter One" in Helvetica 24 is 128.06 wide: centred on 306 it starts at 241.97.
            "BT /F1 24 Tf 241.97 700 Td (Chapter One) Tj ET "
            "BT /F1 11 Tf 72 650 Td 14 TL (The first paragraph of the body runs across) Tj "
            "(the page and continues on a second row.) ' ET "
            "BT /F1 11 Tf 72 600 Td 14 TL (1. A numbered item) Tj (2. Another item) ' ET")});
    return doc;
}

struct PageRef {
    std::string file; // under the corpus, or "" for the page made here
    std::uint64_t page = 0;
    std::string name() const { return file.empty() ? std::string("centred-heading") : file; }
};

const std::vector<PageRef>& pages() {
    static const std::vector<PageRef> list = {
        {"pdfjs/tracemonkey.pdf", 0},   {"pdfjs/tracemonkey.pdf", 1},
        {"pdfjs/tracemonkey.pdf", 4},   {"perf/pdf-spec-1-100.pdf", 0},
        {"perf/pdf-spec-1-100.pdf", 9}, {"perf/pdf-spec-1-100.pdf", 49},
        {"pdfjs/freeculture.pdf", 19},  {"pdfjs/issue11656.pdf", 0},
        {"pdfjs/issue15759.pdf", 0},    {"", 0},
    };
    return list;
}

Doc open_page(const PageRef& p) {
    if (p.file.empty()) return centred_heading_page();
    return open_path((tk::corpus_dir() / p.file).string());
}

// One reference row: the file, the page (from 1), the paragraph's index, its bounds to 0.01 and
// its text with tabs, line feeds and backslashes escaped.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string row_of(const PageRef& p, std::size_t index, const blocks::TextBlock& b) {
    return fmt::format("{}\t{}\t{}\t{:.2f} {:.2f} {:.2f} {:.2f}\t{}", p.name(), p.page + 1, index,
                       b.bounds[0], b.bounds[1], b.bounds[2], b.bounds[3], escaped(b.text));
}

std::vector<std::string> reference_rows() {
    std::ifstream in(std::string(QV_EDIT_TEST_DATA) + "/paragraphs.tsv");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

// Non-whitespace characters, in order.
std::u32string ink(std::string_view text) {
    std::u32string out;
    for (char32_t c : quorvant_edit::text::chars::decode(text).chars) {
        if (!interp::is_white(c)) out.push_back(c);
    }
    return out;
}

TEST(ParagraphsOnRealPages, MatchTheCheckedList) {
    QV_REQUIRE_CORPUS();
    std::vector<std::string> got;
    for (const auto& p : pages()) {
        const Doc doc = open_page(p);
        const auto list = blocks::text_blocks(doc, p.page);
        ASSERT_TRUE(list) << p.name() << ": " << list.error().message();
        for (std::size_t i = 0; i < list->size(); ++i)
            got.push_back(row_of(p, i, (*list)[i]));
    }
    if (const char* out = std::getenv("QV_PARAGRAPHS_OUT")) {
        // For checking by eye: the rows, and the page made here as a file to render.
        std::ofstream f(out);
        for (const auto& r : got)
            f << r << "\n";
        const auto made = quorvant_cos::writer::write_full(centred_heading_page(), {});
        ASSERT_TRUE(made);
        tk::write_file(std::string(out) + ".centred.pdf", std::string(made->begin(), made->end()));
    }
    const auto want = reference_rows();
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        EXPECT_EQ(got[i], want[i]) << "row " << i;
        if (got[i] != want[i]) break; // later rows shift with the first difference
    }
}

TEST(ParagraphsOnRealPages, EveryLineInOneParagraph) {
    QV_REQUIRE_CORPUS();
    for (const auto& p : pages()) {
        SCOPED_TRACE(p.name() + " page " + std::to_string(p.page + 1));
        const Doc doc = open_page(p);
        const auto page_lines = lines::text_lines(doc, p.page);
        ASSERT_TRUE(page_lines);
        for (bool editing : {true, false}) {
            SCOPED_TRACE(editing ? "editing" : "reading");
            const auto list = grouping::group_layout(*page_lines, editing);
            std::vector<std::size_t> order;
            std::u32string shown;
            std::u32string joined;
            for (const auto& b : list) {
                std::size_t in_rows = 0;
                for (const auto& r : b.rows)
                    in_rows += r.size();
                EXPECT_EQ(in_rows, b.lines.size());
                ASSERT_EQ(b.spans.size(), b.lines.size());
                for (std::size_t k = 0; k < b.spans.size(); ++k) {
                    const auto& s = b.spans[k];
                    ASSERT_EQ(s.line, b.lines[k]);
                    EXPECT_EQ(b.line_text.substr(s.start, s.end - s.start),
                              (*page_lines)[s.line].text);
                }
                order.insert(order.end(), b.lines.begin(), b.lines.end());
                shown += ink(b.line_text);
                joined += ink(b.text);
            }
            // Lines are taken in order, so the paragraphs hold 0, 1, 2, ... each once.
            std::vector<std::size_t> all(page_lines->size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            EXPECT_EQ(order, all);
            std::u32string from_lines;
            for (const auto& l : *page_lines)
                from_lines += ink(l.text);
            EXPECT_EQ(shown, from_lines);
            // `text` drops only the hyphens that end rows.
            const auto no_hyphens = [](std::u32string s) {
                std::erase(s, U'-');
                return s;
            };
            EXPECT_EQ(no_hyphens(joined), no_hyphens(from_lines));
        }
    }
}

TEST(ParagraphsOnRealPages, KeysFindTheSameParagraphsAfterSaving) {
    QV_REQUIRE_CORPUS();
    // Each file is saved once, for all its pages.
    std::map<std::string, std::pair<Doc, Doc>> saved;
    for (const auto& p : pages()) {
        SCOPED_TRACE(p.name() + " page " + std::to_string(p.page + 1));
        auto it = saved.find(p.name());
        if (it == saved.end()) {
            Doc doc = open_page(p);
            Doc copy = reopen(doc);
            it = saved.emplace(p.name(), std::pair{std::move(doc), std::move(copy)}).first;
        }
        const auto before = blocks::text_blocks(it->second.first, p.page);
        ASSERT_TRUE(before);
        const auto after = blocks::text_blocks(it->second.second, p.page);
        ASSERT_TRUE(after);
        for (std::size_t i = 0; i < before->size(); ++i) {
            const auto key = blocks::BlockKey::of((*before)[i]);
            EXPECT_EQ(blocks::BlockKey::find(key, *after, i), i) << (*before)[i].text;
            // Remembering another index still finds one with the same text and box.
            const auto found = blocks::BlockKey::find(key, *after, i + 1);
            ASSERT_TRUE(found);
            EXPECT_EQ((*after)[*found].text, (*before)[i].text);
        }
    }
}

TEST(ParagraphsOnRealPages, CentredHeading) {
    const Doc doc = centred_heading_page();
    const auto page_lines = lines::text_lines(doc, 0);
    ASSERT_TRUE(page_lines);
    const auto list = grouping::group_layout(*page_lines, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text, "Chapter One");
    EXPECT_EQ(list[2].text, "1. A numbered item");
    EXPECT_EQ(list[3].text, "2. Another item");
    std::vector<bool> centred;
    for (const auto& b : list)
        centred.push_back(grouping::is_centred(b, *page_lines, 306, b.size));
    EXPECT_EQ(centred, (std::vector<bool>{true, false, false, false}));
}

// ---- moving paragraphs of a real page ----

struct Word {
    std::string text;
    std::array<double, 4> box; // xMin, yMin, xMax, yMax; y down from the top
};

std::vector<Word> words_of(const std::string& path) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-f", "1", "-l", "1", path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    std::size_t pos = 0;
    const auto attr = [&](std::size_t from, const char* key) {
        const std::string k = std::string(key) + "=\"";
        const auto at = r.out.find(k, from);
        double v = 0;
        if (at != std::string::npos) {
            const char* b = r.out.data() + at + k.size();
            std::from_chars(b, r.out.data() + r.out.size(), v);
        }
        return v;
    };
    while ((pos = r.out.find("<word ", pos)) != std::string::npos) {
        const auto open = r.out.find('>', pos);
        const auto close = r.out.find("</word>", open);
        out.push_back(
            {r.out.substr(open + 1, close - open - 1),
             {attr(pos, "xMin"), attr(pos, "yMin"), attr(pos, "xMax"), attr(pos, "yMax")}});
        pos = close;
    }
    return out;
}

// The glyphs mutool finds on the first page: each character but spaces and its origin (y down
// from the top).
struct Glyph {
    std::string c;
    std::array<double, 2> at;
    std::array<double, 2> middle; // of its quad: what tells whose glyph it is
};

std::vector<Glyph> glyphs_of(const std::string& path) {
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", path, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Glyph> out;
    std::size_t pos = 0;
    const auto attr = [&](std::size_t from, const char* key) {
        const std::string k = std::string(" ") + key + "=\"";
        const auto at = r.out.find(k, from);
        const auto b = at + k.size();
        return r.out.substr(b, r.out.find('"', b) - b);
    };
    while ((pos = r.out.find("<char ", pos)) != std::string::npos) {
        double x = 0;
        double y = 0;
        const std::string xs = attr(pos, "x");
        const std::string ys = attr(pos, "y");
        std::from_chars(xs.data(), xs.data() + xs.size(), x);
        std::from_chars(ys.data(), ys.data() + ys.size(), y);
        // mutool adds spaces of its own where the pen jumps; they are no glyphs of the page.
        const std::string c = attr(pos, "c");
        std::array<double, 8> q{};
        const std::string quad = attr(pos, "quad");
        const char* p = quad.data();
        const char* end = quad.data() + quad.size();
        for (double& v : q) {
            while (p < end && *p == ' ')
                ++p;
            p = std::from_chars(p, end, v).ptr;
        }
        if (c != " ") {
            out.push_back(
                {c, {x, y}, {(q[0] + q[2] + q[4] + q[6]) / 4, (q[1] + q[3] + q[5] + q[7]) / 4}});
        }
        pos += 6;
    }
    return out;
}

// The first page drawn by mutool at 72 dpi, so that a pixel is a point.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

Picture drawn(const tk::TempDir& dir, const std::string& path) {
    const std::string out = dir.file("drawn.pnm");
    const auto r =
        tk::run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-o", out, path, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string s = tk::read_file(out);
    Picture p;
    if (!s.starts_with("P6")) return p;
    std::size_t pos = 2;
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n'))
            ++pos;
        pos = static_cast<std::size_t>(std::from_chars(s.data() + pos, s.data() + s.size(), v).ptr -
                                       s.data());
    }
    ++pos;
    p.width = values[0];
    p.height = values[1];
    p.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(pos), s.end());
    return p;
}

// The share of the pixels of the moved words (page space, y up) in `before` that `after` does
// not show shifted by (dx, dy) pixels (y down) within 24 levels. Pixels within a point of a word
// that stayed, where it is now or where it goes, are left out: other lines' marks lie inside
// the moved lines' boxes here and there.
double moved_off(const Picture& before, const Picture& after,
                 const std::vector<quorvant_edit::Rect>& moved,
                 const std::vector<quorvant_edit::Rect>& kept, int dx, int dy) {
    const double h = before.height;
    const auto near_kept = [&](double x, double y) {
        for (const auto& k : kept) {
            if (x >= k[0] - 1 && x <= k[2] + 1 && y >= k[1] - 1 && y <= k[3] + 1) return true;
        }
        return false;
    };
    std::vector<bool> seen(static_cast<std::size_t>(before.width) *
                           static_cast<std::size_t>(before.height));
    std::size_t off = 0;
    std::size_t all = 0;
    for (const auto& box : moved) {
        const int x0 = std::max(0, static_cast<int>(std::floor(box[0])));
        const int x1 = std::min(before.width - dx, static_cast<int>(std::ceil(box[2])));
        const int y0 = std::max(0, static_cast<int>(std::floor(h - box[3])));
        const int y1 = std::min(before.height - dy, static_cast<int>(std::ceil(h - box[1])));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const auto i =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(before.width) +
                    static_cast<std::size_t>(x);
                if (seen[i]) continue;
                seen[i] = true;
                const double px = x + 0.5;
                const double py = h - y - 0.5;
                if (near_kept(px, py) || near_kept(px + dx, py - dy)) continue;
                const auto* a = before.at(x, y);
                const auto* b = after.at(x + dx, y + dy);
                ++all;
                for (int k = 0; k < 3; ++k) {
                    if (std::abs(int{a[k]} - int{b[k]}) > 24) {
                        ++off;
                        break;
                    }
                }
            }
        }
    }
    return all ? static_cast<double>(off) / static_cast<double>(all) : 0.0;
}

std::vector<interp::Op> page_ops(const Doc& doc) {
    auto page = lines::page_dict(doc, 0);
    auto streams = lines::content_streams(doc, *page);
    const auto joined = lines::join(*streams);
    return quorvant_content::parse_pieces(joined.bytes, joined.ends).ops;
}

// Whether a pdftotext word lies in one of the boxes (y up) by its middle: the word boxes of the
// moved lines tell their words from raised marks and neighbours inside the paragraph's box.
bool inside_any(std::array<double, 2> at, const std::vector<quorvant_edit::Rect>& boxes,
                double page_h) {
    const double x = at[0];
    const double y = page_h - at[1];
    for (const auto& b : boxes) {
        if (x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) return true;
    }
    return false;
}

TEST(ParagraphsOnRealPages, MovedParagraphsAsPeersSeeThem) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext") || !tk::tool_exists("qpdf") || !tk::tool_exists("mutool")) {
        GTEST_SKIP() << "no peers";
    }
    // Only the first page: the words of the others stay out of the comparison.
    const Doc whole = open_path((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    const tk::TempDir dir;
    const std::string original = dir.file("original.pdf");
    {
        const auto bytes = quorvant_cos::writer::write_full(whole, {});
        ASSERT_TRUE(bytes);
        tk::write_file(original, std::string(bytes->begin(), bytes->end()));
    }
    const auto before_words = words_of(original);
    const auto before_glyphs = glyphs_of(original);
    const Picture before_picture = drawn(dir, original);
    ASSERT_EQ(before_picture.width, 612);
    ASSERT_FALSE(before_glyphs.empty());
    ASSERT_FALSE(before_words.empty());
    const auto list = blocks::text_blocks(whole, 0);
    ASSERT_TRUE(list);
    const auto page_lines = lines::text_lines(whole, 0);
    const auto before_ops = page_ops(whole);

    std::vector<std::vector<std::size_t>> selections;
    for (std::size_t i = 0; i < list->size(); ++i)
        selections.push_back({i});
    std::vector<std::size_t> all(list->size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    selections.push_back(all);

    for (const auto& selected : selections) {
        SCOPED_TRACE(selected.size() == 1 ? (*list)[selected[0]].text.substr(0, 40)
                                          : std::string("all paragraphs"));
        Doc doc = reopen(whole);
        ASSERT_TRUE(rewrite::translate_blocks(doc, 0, selected, 6, -4));
        const std::string moved = dir.file("moved.pdf");
        const auto bytes = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(bytes);
        tk::write_file(moved, std::string(bytes->begin(), bytes->end()));
        const auto check = tk::run_tool({"qpdf", "--check", moved});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        // The operator list differs only at the selected showing operators, each wrapped.
        std::set<std::uint64_t> ops;
        std::vector<quorvant_edit::Rect> boxes;
        for (std::size_t b : selected) {
            for (std::size_t l : (*list)[b].lines) {
                const TextLine& line = (*page_lines)[l];
                ops.insert(line.ops.begin(), line.ops.end());
                boxes.insert(boxes.end(), line.word_boxes.begin(), line.word_boxes.end());
            }
        }
        const auto after_ops = page_ops(doc);
        std::size_t j = 0;
        for (std::size_t i = 0; i < before_ops.size(); ++i) {
            ASSERT_LT(j, after_ops.size());
            if (!ops.contains(i)) {
                EXPECT_EQ(after_ops[j].name, before_ops[i].name) << i;
                EXPECT_EQ(after_ops[j].operands, before_ops[i].operands) << i;
                ++j;
                continue;
            }
            // Ts, TJ, the operator, TJ, Ts; a quote first spelt out.
            std::vector<std::string> names;
            const bool quote = before_ops[i].name == "'" || before_ops[i].name == "\"";
            const std::size_t n = 5 + (quote ? 1 : 0) + (before_ops[i].name == "\"" ? 2 : 0);
            for (std::size_t k = 0; k < n && j + k < after_ops.size(); ++k)
                names.push_back(after_ops[j + k].name);
            ASSERT_EQ(names.size(), n);
            EXPECT_EQ(names[n - 5], "Ts");
            EXPECT_EQ(names[n - 4], "TJ");
            EXPECT_EQ(names[n - 2], "TJ");
            EXPECT_EQ(names[n - 1], "Ts");
            EXPECT_EQ(after_ops[j + n - 3].name, quote ? "Tj" : before_ops[i].name);
            j += n;
        }
        EXPECT_EQ(j, after_ops.size());

        // Word boxes of the moved paragraphs shift by (6, +4) in pdftotext's top-down frame; all
        // others stay.
        const auto after_words = words_of(moved);
        std::vector<std::string> unmatched;
        std::multimap<std::string, std::array<double, 4>> left;
        for (const auto& w : after_words)
            left.emplace(w.text, w.box);
        for (const auto& a : before_words) {
            const bool shifted =
                inside_any({(a.box[0] + a.box[2]) / 2, (a.box[1] + a.box[3]) / 2}, boxes, 792);
            std::array<double, 4> want = a.box;
            if (shifted) {
                want[0] += 6;
                want[2] += 6;
                want[1] += 4;
                want[3] += 4;
            }
            auto [from, to] = left.equal_range(a.text);
            auto hit = to;
            for (auto it = from; it != to; ++it) {
                bool near = true;
                for (std::size_t k = 0; k < 4; ++k)
                    near = near && std::fabs(it->second[k] - want[k]) <= 0.05;
                if (near) {
                    hit = it;
                    break;
                }
            }
            if (hit == to) {
                // pdftotext splits a word where the pen jumped back and forth between two of
                // its glyphs (the shift undone after one operator and made again before the
                // next): then its pieces, left to right, fill the word's moved box.
                std::vector<std::multimap<std::string, std::array<double, 4>>::iterator> pieces;
                for (auto it = left.begin(); it != left.end(); ++it) {
                    const auto& b = it->second;
                    if (b[0] >= want[0] - 0.05 && b[2] <= want[2] + 0.05 &&
                        std::fabs(b[1] - want[1]) <= 0.05 && std::fabs(b[3] - want[3]) <= 0.05 &&
                        a.text.find(it->first) != std::string::npos) {
                        pieces.push_back(it);
                    }
                }
                std::sort(pieces.begin(), pieces.end(),
                          [](auto x, auto y) { return x->second[0] < y->second[0]; });
                std::string joined;
                for (auto it : pieces)
                    joined += it->first;
                if (pieces.size() > 1 && joined == a.text &&
                    std::fabs(pieces.front()->second[0] - want[0]) <= 0.05 &&
                    std::fabs(pieces.back()->second[2] - want[2]) <= 0.05) {
                    for (auto it : pieces)
                        left.erase(it);
                    continue;
                }
                unmatched.push_back(a.text);
                continue;
            } else {
                left.erase(hit);
            }
        }
        // pdftotext joins glyphs into words by their gaps, and the pen jumping back and forth
        // between a raised mark's operators can join a mark to another word: a word or two may
        // come out cut differently, while every glyph is checked exactly below.
        EXPECT_LE(unmatched.size(), 2u) << fmt::format("{}", fmt::join(unmatched, " | "));

        // Every glyph's origin, as mutool places it, moved by (6, +4) top-down or not at all.
        const auto after_glyphs = glyphs_of(moved);
        ASSERT_EQ(after_glyphs.size(), before_glyphs.size());
        std::multimap<std::string, std::array<double, 2>> glyphs_left;
        for (const auto& g : after_glyphs)
            glyphs_left.emplace(g.c, g.at);
        std::size_t missing = 0;
        for (const auto& g : before_glyphs) {
            const bool shifted = inside_any(g.middle, boxes, 792);
            const std::array<double, 2> want{g.at[0] + (shifted ? 6 : 0),
                                             g.at[1] + (shifted ? 4 : 0)};
            auto [from, to] = glyphs_left.equal_range(g.c);
            auto hit = std::find_if(from, to, [&](const auto& e) {
                return std::fabs(e.second[0] - want[0]) <= 0.05 &&
                       std::fabs(e.second[1] - want[1]) <= 0.05;
            });
            if (hit == to) {
                if (++missing <= 5)
                    ADD_FAILURE() << "glyph " << g.c << " not at " << want[0] << " " << want[1];
            } else {
                glyphs_left.erase(hit);
            }
        }
        EXPECT_EQ(missing, 0u);

        // The moved paragraphs look the same 6 pixels right and 4 down.
        const Picture after_picture = drawn(dir, moved);
        std::vector<quorvant_edit::Rect> kept;
        for (std::size_t l = 0; l < page_lines->size(); ++l) {
            bool mine = false;
            for (std::size_t b : selected) {
                const auto& m = (*list)[b].lines;
                mine = mine || std::find(m.begin(), m.end(), l) != m.end();
            }
            if (!mine)
                kept.insert(kept.end(), (*page_lines)[l].word_boxes.begin(),
                            (*page_lines)[l].word_boxes.end());
        }
        EXPECT_LE(moved_off(before_picture, after_picture, boxes, kept, 6, 4), 0.01);
    }
}

} // namespace

}  // namespace paragraphs_corpus_test
