// A planned drop applied by the page operations it is queued for: the pages the grid selects
// afterwards are the pages that were dragged, in their order.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/duplicate.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace drop_round_trip_test {

namespace {

namespace org = quorvant_ui::canvas::organize;
namespace pages = quorvant_organize::pages;
using Document = quorvant_cos::document::Document;

// Ten pages, objects 10…19, each with a MediaBox width of 100 + its index to tell copies apart.
Document ten_pages() {
    // The page objects are numbered from 10, so object number minus 10 is the page's index; the
    // catalog and page tree keep 1 and 2.
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [";
    for (int n = 10; n < 20; ++n) body += std::to_string(n) + " 0 R ";
    body += "] /Count 10 >> endobj\n";
    for (int n = 10; n < 20; ++n) {
        // Object 13, the page at index 3, gets 90 + 13 = 103 as its width.
        body += std::to_string(n) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                std::to_string(90 + n) + " 200] >> endobj\n";
    }
    auto text = quorvant_testkit::build_pdf("%PDF-1.7\n" + body +
                                            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                            "startxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Each page's original index, read from its width.
std::vector<std::uint64_t> original_indices(const Document& doc) {
    std::vector<std::uint64_t> out;
    auto list = pages::walk(doc);
    EXPECT_TRUE(list.has_value());
    // The expectation above records a failure but does not leave the function, so this return
    // keeps the list from being read; the caller then fails its size check on an empty result.
    if (!list) return out;
    for (const auto& e : *list) {
        auto obj = doc.get(e.page.num);
        const auto* d = obj ? obj->as_dict() : nullptr;
        const auto* box = d ? d->get("MediaBox") : nullptr;
        const auto* arr = box ? box->as_array() : nullptr;
        // 99 matches none of the ten indices, and pushing it instead of skipping the page keeps
        // every later entry at its page's position.
        if (!arr || arr->size() < 3) {
            out.push_back(99);
            continue;
        }
        // Entry 2 is the right edge, equal to the width because the left edge is 0: 103 gives 3. A
        // value that is not a number falls back to 199, which gives the same 99.
        out.push_back(static_cast<std::uint64_t>((*arr)[2].as_f64().value_or(199.0) - 100));
    }
    return out;
}

TEST(OrganizeDropRoundTrip, SelectedPagesAreTheDraggedOnes) {
    struct Row {
        std::vector<org::PageIndex> dragged;
        std::uint64_t gap;
        bool copy;
    };
    const Row rows[] = {
        {{2, 3}, 6, false}, {{2, 3}, 0, false}, {{1, 4}, 2, false}, {{0}, 10, false},
        {{7, 8, 9}, 1, false}, {{2, 3}, 6, true}, {{2, 3}, 3, true}, {{9}, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.gap << (r.copy ? " copy" : ""));
        const auto plan = org::plan_drop(r.dragged, r.gap, r.copy);
        ASSERT_TRUE(plan.has_value());
        // Each row edits its own fresh document, so the indices in one row never depend on the
        // edits of an earlier one.
        auto doc = ten_pages();
        // For pages 2 and 3 dropped at gap 6, the move target is 4, counted with the dragged pages
        // taken out: the order becomes 0 1 4 5 2 3 6 7 8 9, and the selection 4, 5 finds 2 and 3.
        if (plan->kind == org::DropPlan::Kind::Move) {
            ASSERT_TRUE(pages::move_pages(doc, plan->pages, plan->to));
        } else {
            // A copy leaves the originals in place, so the gap needs no adjustment: the same drop
            // inserts at 6 and selects 6 and 7.
            ASSERT_TRUE(pages::duplicate_pages(doc, plan->pages, plan->to));
        }
        const auto now = original_indices(doc);
        ASSERT_EQ(now.size(), 10 + (r.copy ? r.dragged.size() : 0));
        std::vector<std::uint64_t> at_selection;
        for (const auto p : plan->select) {
            // Stops the test before a selection past the end could index outside the list.
            ASSERT_LT(p, now.size());
            at_selection.push_back(now[p]);
        }
        EXPECT_EQ(at_selection, plan->pages);
    }
}

}  // namespace

}  // namespace drop_round_trip_test
