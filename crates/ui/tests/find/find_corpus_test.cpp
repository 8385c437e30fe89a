// The find on real documents against pdftotext: per-page whole-word counts of sampled words,
// pages taken in as they arrive, stepping through every match.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "find_fixtures.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace find_corpus_test {

using namespace find_test;
namespace tk = quorvant_testkit;
namespace raster = quorvant_render::raster;

namespace {

constexpr std::size_t kWords = 200;
constexpr std::uint32_t kSeed = 20261217;

std::vector<std::string> split_pages(const std::string& text) {
    std::vector<std::string> pages(1);
    for (char c : text) {
        if (c == '\f')
            pages.emplace_back();
        else
            pages.back().push_back(c);
    }
    if (pages.back().empty()) pages.pop_back();  // the form feed after the last page
    return pages;
}

bool ascii_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decodes one UTF-8 character (a bad byte counts as itself).
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = n == 0 ? b : (b & (0x3F >> n));
    ++i;
    for (; n > 0 && i < s.size(); --n, ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

// Letters and digits as far as the sampled (ASCII) words' neighbours go: ASCII, Latin letters
// with accents, Greek and Cyrillic. Punctuation such as quotes and dashes is not.
bool word_char(char32_t c) {
    if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x52F) ||
           (c >= 0xFB00 && c <= 0xFB06);  // ligatures stand for letters
}

// A page's text as characters with ASCII letters in lower case, decoded once for all the
// words counted on it (lower case keeps a character a letter, a digit or neither).
std::vector<char32_t> decode_page(const std::string& page) {
    std::vector<char32_t> chars;
    chars.reserve(page.size());
    for (std::size_t i = 0; i < page.size();) {
        const char32_t c = next_char(page, i);
        chars.push_back(c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c);
    }
    return chars;
}

// Whole-word, case-insensitive, non-overlapping occurrences of each lower-case ASCII word in a
// page decoded by decode_page: an occurrence of a word of ASCII letters between characters that
// are no word characters is a whole run of word characters, so the page's runs of ASCII
// characters, counted once, answer every sampled word.
std::map<std::string, std::size_t, std::less<>> word_counts(const std::vector<char32_t>& chars) {
    std::map<std::string, std::size_t, std::less<>> counts;
    for (std::size_t i = 0; i < chars.size();) {
        if (!word_char(chars[i])) {
            ++i;
            continue;
        }
        std::string run;
        bool ascii = true;
        for (; i < chars.size() && word_char(chars[i]); ++i) {
            ascii = ascii && chars[i] < 0x80;
            if (ascii) run.push_back(static_cast<char>(chars[i]));
        }
        if (ascii) ++counts[run];
    }
    return counts;
}

// 200 distinct words of four ASCII letters or more, drawn with a fixed seed.
std::vector<std::string> sample_words(const std::string& text) {
    std::set<std::string> words;
    std::string cur;
    bool plain = true;
    auto flush = [&] {
        if (plain && cur.size() >= 4) words.insert(cur);
        cur.clear();
        plain = true;
    };
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ascii_letter(c)) {
            cur.push_back(static_cast<char>(std::tolower(c)));
        } else if (c >= 0x80) {
            plain = false;  // a word with other letters is not sampled
            cur.push_back(ch);
        } else {
            flush();
        }
    }
    flush();
    std::vector<std::string> all(words.begin(), words.end());
    std::mt19937 rng(kSeed);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(std::min(all.size(), kWords));
    return all;
}

struct Compared {
    std::size_t pairs = 0, equal = 0;
};

// Extracts every page, lets them arrive into a find of the first word, then reruns each word
// and compares its per-page counts with pdftotext's.
Compared compare_file(const std::string& path) {
    Compared out;
    // -raw: like the text layer it keeps a word broken by a hyphen at a line end as two words
    // (pdftotext's default layout joins them); whole-word counts per page do not depend on
    // the order in which the two tools read a page.
    const auto ref = tk::run_tool({"pdftotext", "-q", "-raw", "-enc", "UTF-8", path, "-"});
    EXPECT_EQ(ref.exit_code, 0);
    const std::vector<std::string> ref_pages = split_pages(ref.out);
    std::vector<std::map<std::string, std::size_t, std::less<>>> ref_counts;
    ref_counts.reserve(ref_pages.size());
    for (const std::string& p : ref_pages) ref_counts.push_back(word_counts(decode_page(p)));
    const std::vector<std::string> words = sample_words(ref.out);
    EXPECT_EQ(words.size(), kWords);

    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        [&] {
            const std::string s = tk::read_file(path);
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }());
    raster::PageRenderer renderer(bytes, raster::RenderConfig{});
    EXPECT_TRUE(renderer.parsed());
    const std::size_t n = renderer.page_count();
    EXPECT_EQ(n, ref_pages.size());

    cv::DocView v = view_of(n);
    v.find->whole_words = true;
    v.find->query = words[0];
    v.rerun_find();
    for (std::size_t i = 0; i < n; ++i) {
        auto text = renderer.filtered_text(static_cast<std::uint32_t>(i), {});
        arrive(v, static_cast<std::uint32_t>(i),
               text ? std::make_shared<const quorvant_render::text::PageText>(std::move(*text))
                    : nullptr);
    }
    EXPECT_EQ(v.render.pages_searched(), n);
    const auto arrived = v.find->matches;
    v.rerun_find();
    EXPECT_EQ(v.find->matches, arrived) << "arrivals and a rerun disagree";

    // Figures for the record (never asserted): a rerun's time with every page held, and what
    // the kept search text costs a character.
    std::size_t chars = 0, seq_bytes = 0;
    for (const auto& [p, t] : v.render.text_layers)
        if (t) chars += t->text_of(0, t->size()).size();
    for (const auto& [p, t] : v.render.search_texts) seq_bytes += t->bytes();
    const auto t0 = std::chrono::steady_clock::now();

    std::map<std::string, std::size_t> causes;
    for (const std::string& w : words) {
        v.find->query = w;
        v.rerun_find();
        std::vector<std::size_t> ours(n, 0);
        for (const auto& m : v.find->matches) ++ours.at(m.page);
        for (std::size_t p = 0; p < n && p < ref_pages.size(); ++p) {
            const auto found = ref_counts[p].find(w);
            const std::size_t theirs = found == ref_counts[p].end() ? 0 : found->second;
            if (ours[p] == 0 && theirs == 0) continue;
            ++out.pairs;
            if (ours[p] == theirs) {
                ++out.equal;
            } else if (causes[w]++ < 2) {
                std::printf("  %s page %zu: find %zu, pdftotext %zu\n", w.c_str(), p + 1, ours[p],
                            theirs);
            }
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %zu pages, %zu of %zu (word, page) pairs equal; %zu text bytes, search text "
                "%.2f bytes a byte of text; %.2f ms a rerun with counting\n",
                path.c_str(), n, out.equal, out.pairs, chars,
                chars ? static_cast<double>(seq_bytes) / static_cast<double>(chars) : 0.0,
                ms / static_cast<double>(words.size()));
    return out;
}

}  // namespace

TEST(FindCorpus, FreeCultureCountsAgreeWithPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const Compared c = compare_file((tk::corpus_dir() / "pdfjs/freeculture.pdf").string());
    ASSERT_GT(c.pairs, 0u);
    EXPECT_GE(static_cast<double>(c.equal) / static_cast<double>(c.pairs), 0.98);
}

TEST(FindCorpus, ThousandPagesCountsAgreeWithPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext") || !tk::tool_exists("qpdf"))
        GTEST_SKIP() << "pdftotext or qpdf missing";
    tk::TempDir dir;
    const std::string spec = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 10; ++i) argv.push_back(spec);
    argv.insert(argv.end(), {"--", dir.file("thousand.pdf")});
    ASSERT_EQ(tk::run_tool(argv).exit_code, 0);
    const Compared c = compare_file(dir.file("thousand.pdf"));
    ASSERT_GT(c.pairs, 0u);
    EXPECT_GE(static_cast<double>(c.equal) / static_cast<double>(c.pairs), 0.98);
}

TEST(FindCorpus, SteppingVisitsEveryMatchInOrderAndWraps) {
    QV_REQUIRE_CORPUS();
    const std::string s = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    raster::PageRenderer renderer(
        std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
        raster::RenderConfig{});
    ASSERT_TRUE(renderer.parsed());
    cv::DocView v = view_of(renderer.page_count());
    for (std::uint32_t i = 0; i < renderer.page_count(); ++i)
        if (auto t = renderer.filtered_text(i, {}))
            v.render.text_layers[i] = std::make_shared<const quorvant_render::text::PageText>(*t);
    v.find->query = "trace";
    v.rerun_find();
    const auto matches = v.find->matches;
    ASSERT_GT(matches.size(), 20u);
    ASSERT_TRUE(std::is_sorted(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
        return std::pair(a.page, a.start) < std::pair(b.page, b.start);
    }));
    ASSERT_EQ(v.find->current, 0u);
    std::size_t history = v.back.size();
    for (std::size_t k = 1; k <= matches.size(); ++k) {
        const std::uint64_t before = v.page;
        v.find_step(true);
        const std::size_t i = k % matches.size();
        ASSERT_EQ(v.find->current, i);
        ASSERT_EQ(v.page, matches[i].page);
        if (matches[i].page != before) ++history;
        ASSERT_EQ(v.back.size(), std::min<std::size_t>(history, 200)) << k;
    }
    EXPECT_EQ(v.find->current, 0u);  // wrapped
}

}  // namespace find_corpus_test
