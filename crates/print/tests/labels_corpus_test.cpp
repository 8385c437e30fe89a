// Page ranges over the labels of a real file, as the page-label reader gives them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_print/range.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace labels_corpus_test {

namespace {

namespace range = quorvant_print::range;
namespace labels = quorvant_organize::labels;
using quorvant_cos::document::Document;
using range::Pages;
using range::Subset;

// Both ends are included and the indices count from zero: span_of(2, 9) gives eight pages. When
// from is greater than to the list is empty, so descending results are written out by hand.
Pages span_of(std::uint64_t from, std::uint64_t to) {
    Pages out;
    for (std::uint64_t p = from; p <= to; ++p) out.push_back(p);
    return out;
}

TEST(RangeLabels, RomanFrontMatterThenNumbers) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    const auto bytes = quorvant_testkit::read_file(path.string());
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    ASSERT_TRUE(doc);
    auto count = quorvant_organize::pages::page_count(*doc);
    ASSERT_TRUE(count);
    ASSERT_EQ(*count, 100u);
    auto ranges = labels::checked_ranges(*doc);
    ASSERT_TRUE(ranges);
    // Each page's label: the prefix and number of the last range starting at or before it.
    std::vector<std::string> names;
    for (std::uint64_t page = 0; page < *count; ++page) {
        // The loop below overwrites this pointer on every match, so the last match wins; that is
        // the governing range only while the ranges come sorted by start.
        const labels::LabelRange* in = nullptr;
        for (const auto& r : *ranges)
            if (r.start <= page) in = &r;
        ASSERT_NE(in, nullptr);
        auto number = in->number(page);
        ASSERT_TRUE(number);
        names.push_back(in->prefix + labels::format(in->style, *number));
    }
    // Eight roman pages fill indices 0 to 7, so the decimal label n sits at index n + 7.
    ASSERT_EQ(names[0], "i");
    ASSERT_EQ(names[7], "viii");
    ASSERT_EQ(names[8], "1");

    struct Row {
        const char* text;
        Pages want;
    };
    // The typed ends are labels, the wanted values zero-based indices. In "iii-2" the label iii is
    // index 2 and the label 2 is index 9, so the range ascends. In "ii, 5-3" label 5 is index 12
    // and label 3 is index 10, listed downwards.
    const std::vector<Row> rows = {
        {"1", {8}},
        {"iii-2", span_of(2, 9)},
        {"viii-", span_of(7, 99)},
        {"ii, 5-3", {1, 12, 11, 10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto got = range::select_pages(*count, row.text, names, Subset::All, false);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, row.want);
    }
    // Without labels the same text counts pages.
    auto plain = range::select_pages(*count, "12", {}, Subset::All, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (Pages{11}));
}

}  // namespace

}  // namespace labels_corpus_test
