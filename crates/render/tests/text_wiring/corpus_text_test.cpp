// Every corpus page's text against pdftotext's reading of the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/text_extract.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace quorvant_render::raster;

// Pages compared per file, so that the largest files do not dominate the run time.
constexpr int kPagesPerFile = 12;

// The figures this extraction reaches today over the pages compared (f1 0.9608, order 0.9266
// over 654 pages): a fall below them is a regression. The pages that score below 0.85 are listed
// in the test output for review; they do not fail the test until each is either fixed or found
// to be a page where pdftotext's reading is not a fair reference.
constexpr double kMinF1 = 0.96;
constexpr double kMinOrder = 0.92;

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' || b == '\n' || b == '\t' || b == '\r' || b == '\f' || b == '\v') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

struct Score {
    std::size_t common = 0;  // word-bag intersection
    std::size_t lcs = 0;     // longest common subsequence of the word sequences
    std::size_t ours = 0;
    std::size_t ref = 0;
    double f1() const { return ours + ref == 0 ? 1.0 : 2.0 * double(common) / double(ours + ref); }
    double order() const { return ours + ref == 0 ? 1.0 : 2.0 * double(lcs) / double(ours + ref); }
};

std::size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const auto& wa : a) {
        std::size_t diag = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = wa == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
            diag = up;
        }
    }
    return row[b.size()];
}

Score score(std::string_view ours, std::string_view ref) {
    const auto a = words(ours);
    const auto b = words(ref);
    Score s;
    s.ours = a.size();
    s.ref = b.size();
    std::map<std::string_view, long> bag;
    for (const auto& w : a) ++bag[w];
    for (const auto& w : b) {
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
            ++s.common;
        }
    }
    // Quadratic: pages of more than 20,000 words count on the bag alone.
    s.lcs = a.size() * b.size() <= 400'000'000 ? lcs_length(a, b) : s.common;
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

TEST(CorpusText, MatchesPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    Score total;
    struct Worst {
        double value;
        std::string where;
    };
    std::vector<Worst> low;
    int files = 0, pages = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        auto ref = quorvant_testkit::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-l",
                                               std::to_string(kPagesPerFile),
                                               file.path.string(), "-"});
        if (ref.exit_code != 0) continue;  // encrypted or unreadable for the reference
        const auto bytes_text = quorvant_testkit::read_file(file.path.string());
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes_text.begin(),
                                                                        bytes_text.end());
        PageRenderer renderer(bytes, RenderConfig{});
        if (!renderer.parsed()) continue;
        const auto ref_pages = split_pages(ref.out);
        const auto n = std::min<std::size_t>(ref_pages.size(), renderer.page_count());
        ++files;
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(file.rel + " page " + std::to_string(i + 1));
            auto text = renderer.filtered_text(static_cast<std::uint32_t>(i), {});
            const std::string ours = text ? text->text_of(0, text->size()) : std::string();
            const Score s = score(ours, ref_pages[i]);
            ++pages;
            total.common += s.common;
            total.lcs += s.lcs;
            total.ours += s.ours;
            total.ref += s.ref;
            const double worst = std::min(s.f1(), s.order());
            if (worst < 0.85) {
                low.push_back({worst, file.rel + " page " + std::to_string(i + 1) + " f1=" +
                                          std::to_string(s.f1()) + " order=" +
                                          std::to_string(s.order()) + " words " +
                                          std::to_string(s.ours) + "/" + std::to_string(s.ref)});
            }
        }
    }
    std::sort(low.begin(), low.end(), [](const Worst& a, const Worst& b) { return a.value < b.value; });
    for (const auto& w : low) std::printf("page below 0.85: %s\n", w.where.c_str());
    std::printf("corpus text: %d files, %d pages, %zu/%zu words, f1=%.4f order=%.4f\n", files,
                pages, total.ours, total.ref, total.f1(), total.order());
    EXPECT_GE(total.f1(), kMinF1);
    EXPECT_GE(total.order(), kMinOrder);
}

}  // namespace
