// The inspection reads back what the organize library reads and writes: the bookmarks it lists
// for the panels against the listing that editing addresses items by (titles, nesting and target
// pages on real files), and the page transitions that library writes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/transition.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace readers_agree_test {

namespace {

// One bookmark in reading order. The tree is not kept: order and depth together say which item is
// whose child. `page` is empty for an item with no target page, and both readers must agree on
// that as well.
struct Flat {
    std::size_t depth = 0;
    std::string title;
    std::optional<std::uint64_t> page;
    friend bool operator==(const Flat&, const Flat&) = default;
};

// Walks in pre-order, each item before its children. An item A with a child B, followed by C,
// becomes A at depth 0, B at 1 and C at 0, the order in which the organize library's listing is
// compared.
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
        const std::string file_text =
            quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
        const auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
        auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
        ASSERT_TRUE(info);
        std::vector<Flat> inspected;
        flatten(info->outline, 0, inspected);

        // The last argument limits decoding to 256 << 20 bytes, that is 256 MiB.
        auto doc = quorvant_cos::document::Document::open_as(bytes, {}, std::uint64_t{256} << 20);
        ASSERT_TRUE(doc);
        const auto [more, bookmarks] = quorvant_organize::outline::list(*doc, 63, 0, 100'000);
        // `more` would mean that the listing was cut short, and comparing a partial list would
        // prove little.
        EXPECT_FALSE(more);
        std::vector<Flat> listed;
        // A path has one step for each level, so a path of two steps is a child of a top-level
        // item and has depth 1. The empty path is handled apart because size() - 1 on an unsigned
        // zero would wrap to a huge depth.
        for (const auto& b : bookmarks)
            listed.push_back({b.path.empty() ? 0 : b.path.size() - 1, b.title, b.page});
        // Two empty lists would agree on everything, so the files must really have bookmarks.
        EXPECT_FALSE(inspected.empty());
        EXPECT_EQ(inspected.size(), listed.size());
        // A difference in size is reported above without ending the test. Stopping at the shorter
        // list keeps the indexes in range and still shows the first item where the two part.
        for (std::size_t i = 0; i < std::min(inspected.size(), listed.size()); ++i) {
            EXPECT_EQ(inspected[i].depth, listed[i].depth) << i;
            EXPECT_EQ(inspected[i].title, listed[i].title) << i;
            EXPECT_EQ(inspected[i].page, listed[i].page) << i << " " << inspected[i].title;
        }
    }
}

TEST(TransitionsReadBack, WhatTheOrganizeLibraryWrites) {
    namespace ins = quorvant_render::inspect;
    using quorvant_organize::TransitionEffect;
    using quorvant_organize::TransitionSpec;
    std::string pages_text;
    std::string kids;
    // Six pages as objects 3 to 8, one for each row of the table below; row i is written to page
    // i. The page box is inherited from the page tree node. A new row needs a new page here and a
    // new /Count.
    for (int i = 0; i < 6; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        pages_text += std::to_string(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R >> endobj\n";
    }
    const std::string text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count 6 /MediaBox [0 0 200 200] >> endobj\n" + pages_text +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto doc = quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), {},
        std::uint64_t{256} << 20);
    ASSERT_TRUE(doc);

    // Starts from the library's default effect and changes what a row names, so each row also
    // tests how the untouched defaults are written and read back.
    const auto effect = [](const char* style, auto edit) {
        TransitionEffect e;
        e.style = style;
        edit(e);
        return e;
    };
    struct Row {
        TransitionSpec spec;
        ins::PageTransition expected;
    };
    // The expected record starts with direction 0, so a row that sets no direction expects 0 to be
    // read back.
    const auto record = [](ins::PageIndex page, auto edit) {
        ins::PageTransition t;
        t.page = page;
        t.direction = 0;
        edit(t);
        return t;
    };
    // The number after the effect is how long the page is shown and comes back as `duration`; the
    // effect's own time comes back as `effect_duration`. The zeros in the Wipe and Fade rows must
    // come back as zeros and not as unset. The last row has no effect at all, just a display time.
    const std::vector<Row> rows = {
        {{effect("Split", [](auto& e) { e.horizontal = false; e.inward = false; e.duration = 0.5f; }), 2.5f},
         record(0, [](auto& t) {
             t.style = ins::TransitionStyle::Split;
             t.horizontal = false;
             t.inward = false;
             t.effect_duration = 0.5f;
             t.duration = 2.5f;
         })},
        {{effect("Glitter", [](auto& e) { e.direction = 315; }), {}},
         record(1, [](auto& t) {
             t.style = ins::TransitionStyle::Glitter;
             t.direction = 315;
         })},
        {{effect("Wipe", [](auto& e) { e.direction = 180; e.duration = 0.0f; }), {}},
         record(2, [](auto& t) {
             t.style = ins::TransitionStyle::Wipe;
             t.direction = 180;
             t.effect_duration = 0.0f;
         })},
        {{effect("R", [](auto&) {}), {}},
         record(3, [](auto& t) { t.style = ins::TransitionStyle::Replace; })},
        {{effect("Fade", [](auto&) {}), 0.0f},
         record(4, [](auto& t) {
             t.style = ins::TransitionStyle::Fade;
             t.duration = 0.0f;
         })},
        {{std::nullopt, 7.0f}, record(5, [](auto& t) { t.duration = 7.0f; })},
    };
    for (std::uint64_t i = 0; i < rows.size(); ++i)
        ASSERT_TRUE(quorvant_organize::transition::set_transition(*doc, {i}, rows[i].spec)) << i;
    // The document is moved into the structure, so every transition has to be written before this
    // point.
    auto structure = ins::LazyStructure::build(std::move(*doc));
    ASSERT_TRUE(structure);
    ins::Inspector inspector(**structure);
    ins::DocInfo info;
    // The info is filled by hand, one entry for each page and then the transitions alone, which
    // keeps the rest of the inspection out of the test.
    info.pages.resize(inspector.page_ids().size());
    inspector.transitions(info);
    // One record is expected for each page, in page order. The loop below indexes by row, so a
    // wrong count must stop the test first.
    ASSERT_EQ(info.transitions.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.transitions[i], rows[i].expected);
    }
}

}  // namespace

}  // namespace readers_agree_test
