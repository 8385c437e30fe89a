// Every corpus page's text against pdftotext's reading of the same file, and every word of the
// corpus text against search and highlight rectangles.
//
// The comparison normalises both sides the same way before it splits words:
//  - NFKC, because pdftotext expands ligature characters (U+FB01 "ﬁ" becomes "fi") while the
//    text layer keeps the character the font maps the glyph to;
//  - the directional formatting characters (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) are
//    removed: pdftotext inserts them around right-to-left runs, they are not page text;
//  - a hyphen that ends a line right after a non-blank character is joined with the next line:
//    pdftotext removes it (dehyphenation), the text layer keeps the line as drawn;
//  - words are split at white space (Unicode White_Space and U+001C-U+001F).
// The word-bag F1 is 2·common / (ours + reference); the order similarity is 2·LCS / (ours +
// reference) over the word sequences.

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/text_extract.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corpus_text_test {

namespace {

using namespace quorvant_render::raster;
namespace qt = quorvant_render::text;

// Pages compared per file, so that the largest files do not dominate the run time.
constexpr int kPagesPerFile = 12;

// The figures this extraction reaches over the pages compared (f1 0.9885, order 0.9523 over
// 654 pages): a fall below them is a regression.
constexpr double kMinF1 = 0.988;
constexpr double kMinOrder = 0.952;
// A page scoring below this on either figure must be on the reviewed list beside this file.
constexpr double kLowPage = 0.85;

bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

bool is_bidi_format(UChar32 c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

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
            ++i; // the hyphen and the line feed go; the word runs on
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

struct Score {
    std::size_t common = 0; // word-bag intersection
    std::size_t lcs = 0;    // longest common subsequence of the word sequences
    std::size_t ours = 0;
    std::size_t ref = 0;
    double f1() const { return ours + ref == 0 ? 1.0 : 2.0 * double(common) / double(ours + ref); }
    double order() const { return ours + ref == 0 ? 1.0 : 2.0 * double(lcs) / double(ours + ref); }
    void add(const Score& s) {
        common += s.common;
        lcs += s.lcs;
        ours += s.ours;
        ref += s.ref;
    }
};

// Bit-parallel (Allison and Dix; Hyyrö): one bit per word of `a`, a few additions per word
// of `b`. The same length as the quadratic table, 64 cells at a time.
std::size_t lcs_length(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.empty() || b.empty()) return 0;
    const std::size_t n = (a.size() + 63) / 64;
    const std::uint32_t top = *std::max_element(a.begin(), a.end());
    // Where each word stands in `a`: n bit sets per word number.
    std::vector<std::uint64_t> where((std::size_t{top} + 1) * n, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        where[std::size_t{a[i]} * n + i / 64] |= std::uint64_t{1} << (i % 64);
    std::vector<std::uint64_t> v(n, ~std::uint64_t{0});
    for (const std::uint32_t w : b) {
        if (w > top) continue;  // a word `a` lacks changes nothing
        const std::uint64_t* m = &where[std::size_t{w} * n];
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t u = v[k] & m[k];
            const std::uint64_t s1 = v[k] + u;
            const std::uint64_t s2 = s1 + carry;
            carry = static_cast<std::uint64_t>(s1 < v[k]) | static_cast<std::uint64_t>(s2 < s1);
            v[k] = s2 | (v[k] & ~m[k]);
        }
    }
    // Each 0 among the first a.size() bits is one word of the common subsequence; the bits
    // past them stay 1.
    std::size_t ones = 0;
    for (const std::uint64_t x : v) ones += static_cast<std::size_t>(std::popcount(x));
    return a.size() - (ones - (n * 64 - a.size()));
}

Score score(std::string_view ours, std::string_view ref) {
    const auto a = words(ours);
    const auto b = words(ref);
    Score s;
    s.ours = a.size();
    s.ref = b.size();
    std::map<std::string_view, long> bag;
    for (const auto& w : a)
        ++bag[w];
    for (const auto& w : b) {
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
            ++s.common;
        }
    }
    // Quadratic (though 64 cells a step): pages of more than 20,000 words count on the bag
    // alone. The words are compared as numbers, one per distinct word.
    if (a.size() * b.size() <= 400'000'000) {
        std::map<std::string_view, std::uint32_t> ids;
        const auto numbered = [&](const std::vector<std::string>& list) {
            std::vector<std::uint32_t> out;
            out.reserve(list.size());
            for (const auto& w : list)
                out.push_back(ids.try_emplace(w, static_cast<std::uint32_t>(ids.size())).first->second);
            return out;
        };
        s.lcs = lcs_length(numbered(a), numbered(b));
    } else {
        s.lcs = s.common;
    }
    return s;
}

std::vector<std::string> split_pages(const std::string& all) {
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\f') {
            pages.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return pages;
}

// "file<TAB>page<TAB>reason" lines of the reviewed list; '#' starts a comment line.
std::map<std::pair<std::string, int>, std::string> reviewed_low_pages() {
    const auto path =
        std::filesystem::path(QV_TEST_GROUP_DIR) / "pdftotext_reviewed_pages.tsv";
    const std::string text = quorvant_testkit::read_file(path.string());
    std::map<std::pair<std::string, int>, std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const auto t1 = line.find('\t');
        const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) {
            ADD_FAILURE() << "malformed reviewed-page line: " << line;
            continue;
        }
        out[{line.substr(0, t1), std::stoi(line.substr(t1 + 1, t2 - t1 - 1))}] =
            line.substr(t2 + 1);
    }
    return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(const quorvant_testkit::CorpusFile& f) {
    const auto text = quorvant_testkit::read_file(f.path.string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(CorpusText, MatchesPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const auto reviewed = reviewed_low_pages();
    Score total;
    std::set<std::pair<std::string, int>> low_seen;
    int files = 0, pages = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        auto ref =
            quorvant_testkit::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-l",
                                        std::to_string(kPagesPerFile), file.path.string(), "-"});
        if (ref.exit_code != 0) continue; // encrypted or unreadable for the reference
        PageRenderer renderer(bytes_of(file), RenderConfig{});
        if (!renderer.parsed()) continue;
        const auto ref_pages = split_pages(ref.out);
        const auto n = std::min<std::size_t>(ref_pages.size(), renderer.page_count());
        ++files;
        Score in_file;
        for (std::size_t i = 0; i < n; ++i) {
            const int page = static_cast<int>(i) + 1;
            auto text = renderer.filtered_text(static_cast<std::uint32_t>(i), {});
            const std::string ours = text ? text->text_of(0, text->size()) : std::string();
            const Score s = score(ours, ref_pages[i]);
            ++pages;
            in_file.add(s);
            if (std::min(s.f1(), s.order()) >= kLowPage) continue;
            low_seen.insert({file.rel, page});
            const auto it = reviewed.find({file.rel, page});
            if (it == reviewed.end()) {
                ADD_FAILURE() << file.rel << " page " << page << " f1=" << s.f1()
                              << " order=" << s.order() << " words " << s.ours << "/" << s.ref
                              << ": below " << kLowPage << " and not on the reviewed list";
            } else {
                std::printf("reviewed low page: %s page %d f1=%.3f order=%.3f: %s\n",
                            file.rel.c_str(), page, s.f1(), s.order(), it->second.c_str());
            }
        }
        total.add(in_file);
        std::printf("file %s: %zu pages, words %zu/%zu, f1=%.4f order=%.4f\n", file.rel.c_str(), n,
                    in_file.ours, in_file.ref, in_file.f1(), in_file.order());
    }
    // An entry whose page now scores well is stale: the list holds only pages that need it.
    for (const auto& [key, reason] : reviewed) {
        if (!low_seen.contains(key))
            std::printf("reviewed page no longer low: %s page %d\n", key.first.c_str(), key.second);
    }
    std::printf("corpus text: %d files, %d pages, %zu/%zu words, f1=%.4f order=%.4f\n", files,
                pages, total.ours, total.ref, total.f1(), total.order());
    EXPECT_GE(total.f1(), kMinF1);
    EXPECT_GE(total.order(), kMinOrder);
}

// The words of the copied text, each with the glyph range it comes from.
struct PageWord {
    std::string text;
    std::size_t first = 0;
    std::size_t end = 0;
};

std::vector<PageWord> page_words(const qt::PageText& t) {
    std::vector<PageWord> out;
    PageWord cur;
    const auto flush = [&] {
        if (!cur.text.empty()) out.push_back(cur);
        cur = PageWord{};
    };
    const auto& glyphs = t.glyphs();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (i > 0 && (t.space_before()[i] || t.line_numbers()[i] != t.line_numbers()[i - 1]))
            flush();
        const auto u = icu::UnicodeString::fromUTF8(glyphs[i].text);
        for (std::int32_t k = 0; k < u.length(); k = u.moveIndex32(k, 1)) {
            const UChar32 c = u.char32At(k);
            // Search counts Unicode white space as a word break; so does this split.
            if (u_isUWhiteSpace(c)) {
                flush();
                continue;
            }
            if (cur.text.empty()) cur.first = i;
            cur.end = i + 1;
            icu::UnicodeString(c).toUTF8String(cur.text);
        }
    }
    flush();
    return out;
}

bool contains(const qt::Rect& outer, const qt::Rect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 &&
           outer.y1 >= inner.y1;
}

// The corpus in shards, each its own test, so that a parallel run is not bound by this loop.
constexpr int kWordShards = 8;

class CorpusText : public ::testing::TestWithParam<int> {};

// Whatever a page's copied text shows, find locates with exactly the glyphs it came from, and
// the highlight of that match covers each of those glyphs.
TEST_P(CorpusText, EveryWordIsFoundAndHighlighted) {
    QV_REQUIRE_CORPUS();
    // The pages the comparison above reads; each distinct word of a page is one page search.
    constexpr auto kPages = static_cast<std::uint32_t>(kPagesPerFile);
    std::size_t checked = 0;
    for (const quorvant_testkit::CorpusFile& file :
         quorvant_testkit::corpus_shard(GetParam(), kWordShards)) {
        PageRenderer renderer(bytes_of(file), RenderConfig{});
        if (!renderer.parsed()) continue;
        for (std::uint32_t p = 0; p < std::min(kPages, renderer.page_count()); ++p) {
            auto text = renderer.filtered_text(p, {});
            if (!text) continue;
            // The page's search text is built once, as a document search holds it, and every
            // word is looked up in it; the page's own find builds the same text per query, and
            // answers the page's first word alike.
            const qt::SearchText search(*text);
            const auto words = page_words(*text);
            if (!words.empty()) {
                const auto own = text->find_opts_limited(words[0].text, true, false, qt::kNoLimit);
                const auto held = search.find(words[0].text, true, false, qt::kNoLimit);
                ASSERT_EQ(own.size(), held.size()) << file.rel << " page " << p + 1;
                for (std::size_t k = 0; k < own.size(); ++k) {
                    EXPECT_EQ(own[k].start, held[k].start);
                    EXPECT_EQ(own[k].end, held[k].end);
                }
            }
            std::map<std::string, std::set<std::pair<std::size_t, std::size_t>>> found;
            for (const PageWord& w : words) {
                auto [it, fresh] = found.try_emplace(w.text);
                if (fresh) {
                    for (const auto& m : search.find(w.text, true, false, qt::kNoLimit))
                        it->second.insert({m.start, m.end});
                }
                const bool hit = it->second.contains({w.first, w.end});
                EXPECT_TRUE(hit) << file.rel << " page " << p + 1 << ": \"" << w.text
                                 << "\" at glyphs " << w.first << ".." << w.end << " not found";
                if (!hit) continue;
                const auto rects = text->line_rects(w.first, w.end);
                for (std::size_t g = w.first; g < w.end; ++g) {
                    const qt::Rect& box = text->glyphs()[g].box;
                    const bool covered =
                        std::any_of(rects.begin(), rects.end(),
                                    [&](const auto& r) { return contains(r, box); });
                    EXPECT_TRUE(covered) << file.rel << " page " << p + 1 << ": glyph " << g
                                         << " of \"" << w.text << "\" outside its highlight";
                }
                ++checked;
            }
        }
    }
    std::printf("words found and highlighted: %zu\n", checked);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusText, ::testing::Range(0, kWordShards));

} // namespace

}  // namespace corpus_text_test
