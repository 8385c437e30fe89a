// Page text lines of real files against pdftotext: the words of the lines (in order, NFKC,
// directional formatting characters removed) against `pdftotext -raw`, scored as a word-bag F1,
// and our word boxes against the word boxes of `pdftotext -bbox`.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quorvant_edit/text/lines.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace peers_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;

bool is_space(UChar32 c) { return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F); }

bool is_bidi_format(UChar32 c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// NFKC (pdftotext expands ligatures), directional formatting characters removed, split at white
// space; a hyphen ending a line after a non-blank character joins the word with the next line,
// as pdftotext does.
std::vector<std::string> words(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const auto in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString norm = U_SUCCESS(status) ? nfkc->normalize(in, status) : in;
    if (U_FAILURE(status)) norm = in;
    std::vector<UChar32> cps;
    for (std::int32_t i = 0; i < norm.length(); i = norm.moveIndex32(i, 1)) {
        const UChar32 c = norm.char32At(i);
        if (!is_bidi_format(c)) cps.push_back(c);
    }
    std::vector<std::string> out;
    icu::UnicodeString cur;
    const auto flush = [&] {
        if (cur.isEmpty()) return;
        std::string s;
        cur.toUTF8String(s);
        out.push_back(std::move(s));
        cur.remove();
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const UChar32 c = cps[i];
        if (c == '-' && i > 0 && !is_space(cps[i - 1]) && i + 2 < cps.size() &&
            cps[i + 1] == '\n' && !is_space(cps[i + 2])) {
            ++i;
            continue;
        }
        if (is_space(c)) {
            flush();
        } else {
            cur.append(c);
        }
    }
    flush();
    return out;
}

std::size_t common_words(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::map<std::string, long> bag;
    for (const auto& w : a) ++bag[w];
    std::size_t n = 0;
    for (const auto& w : b) {
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
            ++n;
        }
    }
    return n;
}

struct RefWord {
    std::string text;
    double x0, y0, x1, y1;  // y down from the top, as pdftotext gives them
};

std::string unescape(std::string s) {
    const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"},
        {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
            s.replace(at, std::strlen(from), to);
        }
    }
    return s;
}

double attr(const std::string& line, const char* key) {
    const std::string k = std::string(key) + "=\"";
    const auto at = line.find(k);
    if (at == std::string::npos) return NAN;
    return std::stod(line.substr(at + k.size()));
}

std::vector<RefWord> bbox_words(const std::string& file, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f",
                                 std::to_string(page), "-l", std::to_string(page), file, "-"});
    std::vector<RefWord> out;
    std::size_t pos = 0;
    while ((pos = r.out.find("<word ", pos)) != std::string::npos) {
        const auto close = r.out.find('>', pos);
        const auto end = r.out.find("</word>", close);
        if (close == std::string::npos || end == std::string::npos) break;
        const std::string head = r.out.substr(pos, close - pos);
        out.push_back({unescape(r.out.substr(close + 1, end - close - 1)), attr(head, "xMin"),
                       attr(head, "yMin"), attr(head, "xMax"), attr(head, "yMax")});
        pos = end;
    }
    return out;
}

// The words of a line with their boxes, where the runs tell them: a run's words pair with its
// boxes when their numbers agree, and a word that runs on from the run before (no space between)
// joins that run's last word and box.
std::vector<std::pair<std::string, quorvant_edit::Rect>>
line_words(const quorvant_edit::text::TextLine& l) {
    std::vector<std::pair<std::string, quorvant_edit::Rect>> out;
    std::size_t box_start = 0;
    bool glued_ok = false;  // the last entry of `out` is the previous run's last word
    bool prev_ends_space = true;
    for (const auto& run : l.runs) {
        const auto ws = words(run.text);
        const std::size_t n = run.boxes_end - box_start;
        const bool starts_space = run.text.empty() || run.text.front() == ' ' || run.space_before;
        if (ws.size() == n && n > 0) {
            std::size_t k = 0;
            if (glued_ok && !prev_ends_space && !starts_space) {
                auto& [w, b] = out.back();
                const auto& nb = l.word_boxes[box_start];
                w += ws[0];
                b = {std::min(b[0], nb[0]), std::min(b[1], nb[1]), std::max(b[2], nb[2]),
                     std::max(b[3], nb[3])};
                k = 1;
            }
            for (; k < n; ++k) out.emplace_back(ws[k], l.word_boxes[box_start + k]);
            glued_ok = true;
        } else {
            glued_ok = false;
        }
        prev_ends_space = run.text.empty() || run.text.back() == ' ';
        box_start = run.boxes_end;
    }
    return out;
}

struct Tally {
    std::size_t common = 0, ours = 0, ref = 0;
    std::size_t boxes = 0, boxes_matched = 0;
    std::vector<std::string> misses;
    double f1() const { return ours + ref == 0 ? 1.0 : 2.0 * double(common) / double(ours + ref); }
    double box_share() const { return boxes == 0 ? 1.0 : double(boxes_matched) / double(boxes); }
};

// One page: its lines' words against pdftotext -raw, its word boxes against -bbox.
void compare_page(const Doc& doc, const std::string& file, int index, Tally& t) {
    const auto got = lines::text_lines(doc, static_cast<std::uint64_t>(index));
    ASSERT_TRUE(got) << file << " page " << index + 1 << ": " << got.error().message();
    std::string ours;
    for (const auto& l : *got) ours += l.text + "\n";
    const auto raw = tk::run_tool({"pdftotext", "-q", "-raw", "-enc", "UTF-8", "-f",
                                   std::to_string(index + 1), "-l", std::to_string(index + 1),
                                   file, "-"});
    const auto a = words(ours);
    const auto b = words(raw.out);
    const std::size_t c = common_words(a, b);
    t.common += c;
    t.ours += a.size();
    t.ref += b.size();
    const double f1 = a.size() + b.size() == 0 ? 1.0 : 2.0 * double(c) / double(a.size() + b.size());

    const auto page = lines::page_dict(doc, static_cast<std::uint64_t>(index));
    ASSERT_TRUE(page);
    const auto media = quorvant_model::rect(doc, page->dict.get("MediaBox"))
                           .value_or(quorvant_model::Rect{0, 0, 612, 792});
    const auto ref_words = bbox_words(file, index + 1);
    std::multimap<std::string, const RefWord*> by_text;
    for (const auto& w : ref_words) by_text.emplace(words(w.text).empty() ? w.text : words(w.text)[0], &w);
    std::size_t boxes = 0, matched = 0;
    for (const auto& l : *got) {
        for (const auto& [word, box] : line_words(l)) {
            ++boxes;
            const double x0 = box[0] - media.x0, x1 = box[2] - media.x0;
            const double y0 = media.y1 - box[3], y1 = media.y1 - box[1];
            const auto [lo, hi] = by_text.equal_range(word);
            for (auto it = lo; it != hi; ++it) {
                const RefWord& w = *it->second;
                if (std::fabs(w.x0 - x0) <= 1.5 && std::fabs(w.x1 - x1) <= 1.5 &&
                    std::fabs(w.y0 - y0) <= 2.0 && std::fabs(w.y1 - y1) <= 2.0) {
                    ++matched;
                    break;
                }
            }
        }
    }
    t.boxes += boxes;
    t.boxes_matched += matched;
    const double share = boxes == 0 ? 1.0 : double(matched) / double(boxes);
    if (f1 < 0.98 || share < 0.95) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "page %d: f1 %.3f (%zu/%zu words), boxes %.3f of %zu",
                      index + 1, f1, a.size(), b.size(), share, boxes);
        t.misses.emplace_back(buf);
    }
}

TEST(TextLinesPeers, WordsAndBoxesAgainstPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    // The floors are the figures these files reach, so that a fall is a regression. Where they
    // are below 0.98 the reading is as designed and pdftotext reads otherwise:
    //  - tracemonkey, freeculture: justified lines kerned by less than 0.2 em between words
    //    (TJ gaps such as -165 or -197) are one word here; a font or size change (superscripts,
    //    italics) starts a new line, so a word touching it is cut at the line break;
    //  - issue11656 (Hebrew): pdftotext -raw keeps the punctuation of visual order ("?כולם"),
    //    the lines here are in logical order ("כולם?");
    //  - Type3WordSpacing, french_diacritics: Type 3 fonts whose glyph names (square, a192) give
    //    the font library no text; pdftotext falls back to the codes.
    struct Row {
        const char* file;
        int pages;  // 0: every page
        double min_f1;
        double min_boxes;
    };
    const Row rows[] = {
        {"pdfjs/tracemonkey.pdf", 0, 0.96, 0.98},
        {"perf/pdf-spec-1-100.pdf", 30, 0.985, 0.985},
        {"pdfjs/freeculture.pdf", 20, 0.96, 0.96},
        {"pdfjs/issue12798_page1_reduced.pdf", 0, 0.98, 0.95},
        {"pdfjs/Type3WordSpacing.pdf", 0, 0.0, 0.95},
        {"pdfjs/french_diacritics.pdf", 0, 0.0, 0.95},
        {"pdfjs/issue15759.pdf", 0, 0.98, 0.95},
        {"pdfjs/issue11656.pdf", 0, 0.78, 0.95},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const std::string path = (tk::corpus_dir() / r.file).string();
        const auto bytes = tk::read_file(path);
        const Doc doc = edit_test::open_bytes(bytes);
        const int count = static_cast<int>(quorvant_model::pages(doc).size());
        const int n = r.pages == 0 ? count : std::min(count, r.pages);
        Tally t;
        for (int i = 0; i < n; ++i) compare_page(doc, path, i, t);
        std::printf("%s: %d pages, f1 %.4f (%zu/%zu words), boxes %.4f of %zu\n", r.file, n, t.f1(),
                    t.ours, t.ref, t.box_share(), t.boxes);
        for (const auto& m : t.misses) std::printf("  %s\n", m.c_str());
        EXPECT_GE(t.f1(), r.min_f1);
        EXPECT_GE(t.box_share(), r.min_boxes);
    }
}

}  // namespace

}  // namespace peers_test
