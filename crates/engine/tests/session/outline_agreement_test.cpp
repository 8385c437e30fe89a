// The two outline readers agree: the bookmarks the inspection lists for the panels and the
// organize library's listing that editing addresses items by give the same titles, nesting and
// target pages on real files.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace {

// One bookmark cut down to what both readers report, so that two differently shaped listings can
// be compared item by item.
struct Flat {
    std::size_t depth = 0;
    std::string title;
    std::optional<std::uint64_t> page;
    friend bool operator==(const Flat&, const Flat&) = default;
};

// Appends each item before its children, so a tree A(B, C), D comes out as A 0, B 1, C 1, D 0. The
// comparison by index relies on the other listing having this same order.
void flatten(const std::vector<quorvant_render::inspect::OutlineItem>& items, std::size_t depth,
             std::vector<Flat>& out) {
    for (const auto& it : items) {
        out.push_back({depth, it.title, it.page});
        flatten(it.children, depth + 1, out);
    }
}

TEST(OutlineAgreement, InspectionAndOrganizeListTheSameItems) {
    QV_REQUIRE_CORPUS();
    for (const std::string rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf", "qpdf/V4.pdf",
                                  "qpdf/good17.pdf"}) {
        SCOPED_TRACE(rel);
        std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
        const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
        // A failure here ends the whole test, so the files later in the list are not tried.
        ASSERT_TRUE(info);
        std::vector<Flat> inspected;
        flatten(info->outline, 0, inspected);

        auto doc = quorvant_cos::document::Document::open_as(bytes, {}, std::uint64_t{256} << 20);
        ASSERT_TRUE(doc);
        const auto [more, bookmarks] = quorvant_organize::outline::list(*doc, 63, 0, 100'000);
        EXPECT_FALSE(more);
        std::vector<Flat> listed;
        // The depth is one less than the path's length: a path of three steps gives depth 2. The
        // empty case is handled apart because the unsigned subtraction would wrap around.
        for (const auto& b : bookmarks)
            listed.push_back({b.path.empty() ? 0 : b.path.size() - 1, b.title, b.page});
        // Two empty listings would agree and prove nothing.
        EXPECT_FALSE(inspected.empty());
        EXPECT_EQ(inspected.size(), listed.size());
        // A size mismatch does not stop the test, so the shorter length bounds the index and the
        // mismatches still show where the listings part.
        for (std::size_t i = 0; i < std::min(inspected.size(), listed.size()); ++i) {
            EXPECT_EQ(inspected[i].depth, listed[i].depth) << i;
            EXPECT_EQ(inspected[i].title, listed[i].title) << i;
            // Bookmarks without a page agree only when both readers give none.
            EXPECT_EQ(inspected[i].page, listed[i].page) << i << " " << inspected[i].title;
        }
    }
}

}  // namespace
