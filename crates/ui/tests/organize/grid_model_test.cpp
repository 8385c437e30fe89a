#include "quorvant_ui/canvas/organize/grid_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace grid_model_test {

namespace org = quorvant_ui::canvas::organize;
using org::PageIndex;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

namespace {

// Every code point is 7 points wide, as a monospaced caption font would be.
float mono(std::string_view s) {
    float n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 7.0f : 0.0f;
    return n;
}

std::size_t code_points(std::string_view s) { return static_cast<std::size_t>(mono(s) / 7.0f); }

std::vector<std::pair<std::uint64_t, Rect>> cells_of(const org::GridLayout& g,
                                                     std::uint64_t count) {
    std::vector<std::pair<std::uint64_t, Rect>> out;
    for (auto i = g.first_page(); i < g.end_page(count); ++i) out.emplace_back(i, g.cell_rect({}, i));
    return out;
}

}  // namespace

TEST(OrganizeGrid, CellSizeAndColumns) {
    EXPECT_EQ(org::cell_size(1.0f), (Vec2{190, 282}));
    EXPECT_EQ(org::cell_size(0.5f), (Vec2{117, 185}));
    struct Row {
        float width;
        std::uint64_t columns;
    };
    // (width − 40) ÷ 190, never below one column; a non-finite width still gives one.
    const Row rows[] = {{1000, 5}, {990, 5}, {989, 4}, {230, 1}, {100, 1}, {0, 1}, {-50, 1},
                        {std::numeric_limits<float>::quiet_NaN(), 1},
                        {std::numeric_limits<float>::infinity(), 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        const auto g = org::layout_grid(12, r.width, 1.0f, 0, 600);
        EXPECT_EQ(g.columns, r.columns);
    }
    // The block is centred: (1000 − 5 × 190) ÷ 2 = 25.
    const auto g = org::layout_grid(12, 1000, 1.0f, 0, 600);
    EXPECT_FLOAT_EQ(g.left, 25);
    EXPECT_EQ(g.rows, 3u);
    EXPECT_FLOAT_EQ(g.content_height, 20 + 3 * 282);
    EXPECT_EQ(g.cell_rect({100, 50}, 7), Rect::from_min_size({100 + 25 + 2 * 190, 50 + 20 + 282},
                                                             {190, 282}));
}

TEST(OrganizeGrid, LaysOutOnlyRowsInViewPlusOne) {
    struct Row {
        std::uint64_t pages;
        float top, bottom;
        std::uint64_t first_row, last_row;
    };
    // Five columns at 1000 points; rows are 282 high below 20 points of space.
    const Row rows[] = {
        {12, 0, 600, 0, 3},           // everything of a short document
        {0, 0, 600, 0, 0},            // no pages, no cells
        {20000, 0, 600, 0, 4},        // ⌈580 ÷ 282⌉ + 1
        {20000, 2840, 3440, 9, 14},   // ⌊2820 ÷ 282⌋ − 1 … ⌈3420 ÷ 282⌉ + 1
        {20000, 1.12e6f, 1.1206e6f, 3970, 3975},
        {100, 1e9f, 1e9f + 600, 20, 20},  // scrolled past the end by stale state
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.top);
        const auto g = org::layout_grid(r.pages, 1000, 1.0f, r.top, r.bottom);
        EXPECT_EQ(g.first_row, r.first_row);
        EXPECT_EQ(g.last_row, r.last_row);
        EXPECT_LE(g.end_page(r.pages) - std::min(g.first_page(), g.end_page(r.pages)), 30u);
    }
    // The same viewport lays out the same number of cells for 100 and 20,000 pages.
    const auto small = org::layout_grid(100, 1000, 1.0f, 600, 1200);
    const auto large = org::layout_grid(20000, 1000, 1.0f, 600, 1200);
    EXPECT_EQ(small.end_page(100) - small.first_page(), large.end_page(20000) - large.first_page());
}

TEST(OrganizeGrid, ScrollToCentresTheCell) {
    const auto g = org::layout_grid(100, 1000, 1.0f, 0, 600);  // 20 rows
    // Row 4's centre is 20 + 4 × 282 + 141 = 1289; half the viewport above it.
    EXPECT_FLOAT_EQ(org::scroll_to_centre(g, 22, 600), 989);
    EXPECT_FLOAT_EQ(org::scroll_to_centre(g, 0, 600), 0);  // cannot scroll above the top
    EXPECT_FLOAT_EQ(org::scroll_to_centre(g, 99, 600), g.content_height - 600);
}

TEST(OrganizeGrid, ThumbnailFitsTheBox) {
    const Rect cell = Rect::from_min_size({0, 0}, {190, 282});
    struct Row {
        const char* what;
        float w, h;
        Rect want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        // Landscape: 158 wide, centred at y 113, clear of the checkbox.
        {"landscape", 800, 400, {{16, 113 - 39.5f}, {174, 113 + 39.5f}}},
        // Letter portrait reaches under the checkbox and is fitted again into 130 points.
        {"letter", 612, 792, {{30, 113 - 84.117645f}, {160, 113 + 84.117645f}}},
        // Zero, negative and non-finite sizes are a 1 × 1 page: a square.
        {"zero", 0, 0, {{16, 34}, {174, 192}}},
        {"infinite", inf, 500, {{16, 34}, {174, 192}}},
        {"nan", nan, 500, {{16, 34}, {174, 192}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Rect got = org::thumb_rect(cell, r.w, r.h);
        EXPECT_NEAR(got.min.x, r.want.min.x, 1e-3);
        EXPECT_NEAR(got.min.y, r.want.min.y, 1e-3);
        EXPECT_NEAR(got.max.x, r.want.max.x, 1e-3);
        EXPECT_NEAR(got.max.y, r.want.max.y, 1e-3);
    }
    // A cell too small for any box still gives a finite rectangle.
    const Rect tiny = org::thumb_rect(Rect::from_min_size({0, 0}, {10, 10}), 612, 792);
    EXPECT_TRUE(std::isfinite(tiny.width()) && tiny.width() > 0);
}

TEST(OrganizeGrid, CaptionsAreCutAndShortened) {
    const std::string two_hundred(200, 'a');
    const std::string one_sixty(160, 'b');
    std::string accented;
    for (int i = 0; i < 30; ++i) accented += "é";
    struct Row {
        std::string label;
        float width;
        std::string want;  // "" with a count below: only the count is checked
        std::size_t chars;
    };
    const Row rows[] = {
        {"iv", 100, "iv", 2},
        {one_sixty, 2000, one_sixty, 160},                     // 160 characters that fit stay
        {two_hundred, 5000, std::string(159, 'a') + "…", 160},  // cut, then one fewer
        {"Chapter 12", 49, "Chapte…", 7},                      // 6 × 7 + 7 ≤ 49
        {accented, 70, "", 10},                                // 9 "é" and "…", never a split byte
        {"x", 0, "", 0},
        {"Long label", 6, "", 0},                               // not even "…" fits
        {"", 100, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label.substr(0, 20));
        const std::string got = org::fit_caption(r.label, r.width, mono);
        if (!r.want.empty()) {
            EXPECT_EQ(got, r.want);
        }
        EXPECT_EQ(code_points(got), r.chars);
        EXPECT_LE(mono(got), std::max(r.width, 0.0f));
    }
    // A label of megabytes measures no more than 160 characters at a time.
    const std::string huge(4 << 20, 'z');
    std::size_t longest = 0;
    const auto got = org::fit_caption(huge, 300, [&](std::string_view s) {
        longest = std::max(longest, s.size());
        return mono(s);
    });
    EXPECT_LE(longest, 163u);
    EXPECT_EQ(got, std::string(41, 'z') + "…");
}

TEST(OrganizeDrop, NearestCellAndSide) {
    // Two rows of two 100 × 100 cells with a 20-point gap between the rows.
    const std::vector<std::pair<std::uint64_t, Rect>> cells = {
        {4, {{0, 0}, {100, 100}}},
        {5, {{100, 0}, {200, 100}}},
        {6, {{0, 120}, {100, 220}}},
        {7, {{100, 120}, {200, 220}}},
    };
    struct Row {
        const char* what;
        Vec2 p;
        std::uint64_t want;
    };
    const Row rows[] = {
        {"left half", {20, 50}, 4},
        {"on the centre", {50, 50}, 5},
        {"shared edge goes to the earlier cell", {100, 50}, 5},
        {"right half of the second", {180, 50}, 6},
        {"between rows, nearer the top", {30, 105}, 4},
        {"between rows, equal distance", {30, 110}, 4},
        {"between rows, nearer the bottom", {30, 116}, 6},
        {"below the last, right of centre", {170, 900}, 8},
        {"below the last, left of centre", {120, 900}, 7},
        {"far left of the window", {-500, 170}, 6},
        {"far right", {5000, 10}, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(org::drop_gap(cells, r.p), r.want);
    }
    EXPECT_EQ(org::drop_gap({}, {10, 10}), std::nullopt);
    // An inverted rectangle is infinitely far; a NaN pointer still lands on a listed gap.
    const std::vector<std::pair<std::uint64_t, Rect>> odd = {{0, {{50, 50}, {0, 0}}},
                                                             {1, {{0, 0}, {10, 10}}}};
    EXPECT_EQ(org::drop_gap(odd, {500, 500}), 2u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto g = org::drop_gap(cells, {nan, nan});
    ASSERT_TRUE(g.has_value());
    EXPECT_TRUE(*g == 4 || *g == 5);
}

TEST(OrganizeDrop, DropsBecomeEdits) {
    using Kind = org::DropPlan::Kind;
    struct Row {
        std::vector<PageIndex> dragged;
        std::uint64_t gap;
        bool copy;
        std::optional<Kind> kind;  // none: nothing queued
        std::uint64_t to;
        std::vector<PageIndex> select;
    };
    const Row rows[] = {
        {{2, 3}, 2, false, {}, 0, {}},
        {{2, 3}, 3, false, {}, 0, {}},
        {{2, 3}, 4, false, {}, 0, {}},
        {{2, 3}, 6, false, Kind::Move, 4, {4, 5}},
        {{2, 3}, 0, false, Kind::Move, 0, {0, 1}},
        {{1, 4}, 2, false, Kind::Move, 1, {1, 2}},  // apart: gathered even in place
        {{2, 3}, 6, true, Kind::Duplicate, 6, {6, 7}},
        {{2, 3}, 3, true, Kind::Duplicate, 3, {3, 4}},  // a copy always changes the document
        {{9}, 10, false, {}, 0, {}},  // one page dropped just after itself
        {{3, 2, 3}, 6, false, Kind::Move, 4, {4, 5}},  // unsorted, doubled
        {{}, 3, false, {}, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.gap << (r.copy ? " copy" : ""));
        const auto plan = org::plan_drop(r.dragged, r.gap, r.copy);
        ASSERT_EQ(plan.has_value(), r.kind.has_value());
        if (!plan) continue;
        EXPECT_EQ(plan->kind, *r.kind);
        EXPECT_EQ(plan->to, r.to);
        EXPECT_EQ(plan->select, r.select);
        EXPECT_TRUE(std::is_sorted(plan->pages.begin(), plan->pages.end()));
    }
    // Ctrl copies here, Option on macOS; never the other way round.
    EXPECT_TRUE(org::copy_modifier(false, true, false));
    EXPECT_FALSE(org::copy_modifier(true, false, false));
    EXPECT_TRUE(org::copy_modifier(true, false, true));
    EXPECT_FALSE(org::copy_modifier(false, true, true));
}

TEST(OrganizeSelection, ClickSequences) {
    struct Step {
        PageIndex page;
        org::ClickMods mods;
        std::set<PageIndex> want;
        std::optional<PageIndex> anchor;
    };
    struct Row {
        const char* what;
        PageIndex current;
        bool include_current;
        std::vector<Step> steps;
    };
    const org::ClickMods plain{}, shift{true, false}, cmd{false, true};
    const Row rows[] = {
        {"shift without anchor ranges from the current page", 2, false,
         {{5, shift, {2, 3, 4, 5}, {}}}},
        {"plain, then shift back and forth keeps the anchor", 0, false,
         {{4, plain, {4}, 4}, {1, shift, {1, 2, 3, 4}, 4}, {7, shift, {4, 5, 6, 7}, 4}}},
        {"command toggles and moves the anchor", 0, false,
         {{3, cmd, {3}, 3}, {5, cmd, {3, 5}, 5}, {3, cmd, {5}, 3}}},
        {"the pane adds the current page to a first toggle", 1, true,
         {{6, cmd, {1, 6}, 6}}},
        {"the grid does not", 1, false, {{6, cmd, {6}, 6}}},
        {"past the end is ignored", 0, false, {{4, plain, {4}, 4}, {10, plain, {4}, 4},
                                               {99, shift, {4}, 4}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::set<PageIndex> selected;
        std::optional<PageIndex> anchor;
        for (const Step& s : r.steps) {
            org::click_page({selected, anchor, r.current, 10}, s.page, s.mods, r.include_current);
            EXPECT_EQ(selected, s.want);
            EXPECT_EQ(anchor, s.anchor);
        }
    }
    // A stale anchor far past the end ranges only to the last page.
    std::set<PageIndex> selected;
    std::optional<PageIndex> anchor = 1'000'000'000;
    org::click_page({selected, anchor, 0, 10}, 7, shift, false);
    EXPECT_EQ(selected, (std::set<PageIndex>{7, 8, 9}));
}

TEST(OrganizeSelection, ValidPagesAndEffectiveSelection) {
    const std::vector<PageIndex> asked = {7, 2, 2, 99};
    EXPECT_EQ(org::valid_pages(asked, 10), (std::set<PageIndex>{2, 7}));
    EXPECT_TRUE(org::valid_pages(std::vector<PageIndex>{10, 11}, 10).empty());
    EXPECT_EQ(org::effective_selection({}, 3, 5), (std::vector<PageIndex>{3}));
    EXPECT_EQ(org::effective_selection({4, 1}, 3, 5), (std::vector<PageIndex>{1, 4}));
    EXPECT_TRUE(org::effective_selection({}, 0, 0).empty());
    EXPECT_EQ(org::effective_selection({1, 8}, 0, 5), (std::vector<PageIndex>{1}));  // stale
}

TEST(OrganizeKeys, DeleteEscapeAndClipboard) {
    using Clip = org::KeyOutcome::Clip;
    struct Row {
        const char* what;
        org::KeyInput in;
        std::set<PageIndex> selected;
        PageIndex current;
        std::uint64_t count;
        std::optional<std::vector<std::uint64_t>> deleted;
        bool cleared;
        Clip clip;
    };
    const Row rows[] = {
        {"one page is never deleted", {true}, {}, 0, 1, {}, false, Clip::None},
        {"nothing selected deletes the current page", {true}, {}, 1, 3,
         std::vector<std::uint64_t>{1}, false, Clip::None},
        {"every page selected deletes nothing", {true}, {0, 1, 2}, 0, 3, {}, false, Clip::None},
        {"delete and escape together", {true, true}, {0, 2}, 1, 3, std::vector<std::uint64_t>{0, 2},
         true, Clip::None},
        {"cut wins over copy", {false, false, true, true}, {}, 0, 3, {}, false, Clip::Cut},
        {"paste wins over both", {false, false, true, true, true}, {}, 0, 3, {}, false, Clip::Paste},
        {"copy alone", {false, false, true}, {}, 0, 3, {}, false, Clip::Copy},
        {"an empty document", {true}, {}, 0, 0, {}, false, Clip::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto out = org::organize_keys(r.in, r.selected, r.current, r.count);
        EXPECT_EQ(out.delete_pages, r.deleted);
        EXPECT_EQ(out.clear_selection, r.cleared);
        EXPECT_EQ(out.clip, r.clip);
    }
}

TEST(OrganizeSize, RequestsGesturesAndBounds) {
    // Ctrl+= twice from 1.0, from 2.56 to the bound, Ctrl+0 back; the toolbar's steps.
    float s = 1.0f;
    s = org::settle_thumb_scale(s, 1.0f, false, s * 1.25f);
    s = org::settle_thumb_scale(s, 1.0f, false, s * 1.25f);
    EXPECT_FLOAT_EQ(s, 1.5625f);
    EXPECT_FLOAT_EQ(org::settle_thumb_scale(2.56f, 1.0f, false, 2.56f * 1.25f), 3.0f);
    EXPECT_FLOAT_EQ(org::settle_thumb_scale(2.0f, 1.0f, false, 1.0f), 1.0f);
    struct Row {
        float current, gesture;
        bool autoscroll;
        std::optional<float> pending;
        float want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {1.0f, 1.0005f, false, {}, 1.0f},     // within 0.001 of 1: no gesture
        {1.0f, 1.002f, false, {}, 1.002f},
        {1.0f, 1.002f, true, {}, 1.0f},       // not during auto-scroll
        {1.0f, 1.5f, false, 0.5f, 1.5f},      // a gesture wins over the request
        {1.0f, 1.0f, false, 9.0f, 3.0f},
        {1.0f, 1.0f, false, 0.1f, 0.5f},
        {1.2f, 1.0f, false, nan, 1.2f},       // a non-finite request changes nothing
        {1.2f, nan, false, {}, 1.2f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.current << " × " << r.gesture);
        EXPECT_FLOAT_EQ(org::settle_thumb_scale(r.current, r.gesture, r.autoscroll, r.pending),
                        r.want);
    }
    std::vector<std::string> larger, smaller;
    for (float z = 1.0f; z < 3.0f;) larger.push_back(org::size_percent(z = org::clamp_thumb_scale(z * 1.25f, z)));
    for (float z = 1.0f; z > 0.5f;) smaller.push_back(org::size_percent(z = org::clamp_thumb_scale(z / 1.25f, z)));
    EXPECT_EQ(larger, (std::vector<std::string>{"125%", "156%", "195%", "244%", "300%"}));
    EXPECT_EQ(smaller, (std::vector<std::string>{"80%", "64%", "51%", "50%"}));
}

TEST(OrganizeSize, TheCellUnderThePointerKeepsItsPlace) {
    const auto g = org::layout_grid(40, 1000, 1.0f, 600, 1200);
    const auto cells = cells_of(g, 40);
    const Rect area{{0, 600}, {1000, 1200}};  // the grid area, in content coordinates here
    // Pointer over page 12 (row 2, column 2): its top 20 + 564 − 600 = −16 below the top.
    const auto under = org::reveal_anchor(cells, Vec2{25 + 2 * 190 + 10, 700}, area);
    ASSERT_TRUE(under.has_value());
    EXPECT_EQ(under->first, 12u);
    EXPECT_FLOAT_EQ(under->second, -16);
    // Outside the grid, or between cells: the first cell whose bottom is below the top.
    for (const std::optional<Vec2> p : {std::optional<Vec2>{}, std::optional<Vec2>{Vec2{5, 700}}}) {
        const auto first = org::reveal_anchor(cells, p, area);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->first, 10u);
    }
    EXPECT_FALSE(org::reveal_anchor({}, Vec2{10, 10}, area).has_value());
}

TEST(OrganizeToolbar, MoveTargets) {
    struct Row {
        std::vector<PageIndex> chosen;
        std::uint64_t count;
        std::optional<std::uint64_t> earlier, later;
    };
    const Row rows[] = {
        {{0}, 1, {}, {}},          // one page: both disabled
        {{0, 3}, 6, {}, 1},        // later is counted from the first chosen page
        {{2}, 5, 1, 3},
        {{4}, 5, 3, {}},
        {{}, 5, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        const auto t = org::move_targets(r.chosen, r.count);
        EXPECT_EQ(t.earlier, r.earlier);
        EXPECT_EQ(t.later, r.later);
    }
}

}  // namespace grid_model_test
