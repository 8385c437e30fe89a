// Sheet layout: the worked cases of every layout, and properties over generated page lists
// (placed pages stay on their sheets, pages land in the slots of their order, posters cover
// their page).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_print/settings.hpp"
#include "quorvant_print/sheets.hpp"

namespace sheets_test {

namespace {

namespace st = quorvant_print::settings;
namespace sh = quorvant_print::sheets;
using quorvant_print::PrintError;
using sh::PageSize;
using sh::Sheet;

// Sizes are in points, width first. Both constants are portrait, and A3 exceeds Letter in both
// directions, which the shrink and actual-size cases rely on.
constexpr PageSize kLetter{612, 792};
constexpr PageSize kA3{841.89, 1190.55};

// Gives the zero-based indices 0 to n - 1, so a page's position in the selection equals its index.
// The property tests depend on that.
std::vector<std::uint64_t> first_pages(std::uint64_t n) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(i);
    return out;
}

// The paper is left at its default, which the tests below expect to be 612 × 792. Any single
// layout type can be passed, as it converts to the SheetLayout variant.
st::Settings settings_of(st::SheetLayout layout, std::uint64_t pages,
                         st::Orientation o = st::Orientation::Auto) {
    st::Settings s;
    s.pages = first_pages(pages);
    s.sheet_layout = layout;
    s.orientation = o;
    return s;
}

// A refusal is recorded as a test failure, but the caller keeps running with an empty list.
// Callers therefore assert the sheet count or use at() before they read a sheet.
std::vector<Sheet> laid_out(const std::vector<PageSize>& sizes, const st::Settings& s) {
    auto got = sh::layout(sizes, s);
    if (!got) ADD_FAILURE() << got.error().message();
    return got ? *got : std::vector<Sheet>{};
}

// Counts pages from one, unlike Placement::page, and keeps the order in which they are drawn.
std::vector<std::uint64_t> pages_on(const Sheet& sheet) {
    std::vector<std::uint64_t> out;
    for (const auto& p : sheet.placements) out.push_back(p.page + 1);
    return out;
}

// Here every cell of the grid is used. Cases where per_sheet differs from across × down build
// st::Multiple directly.
st::Multiple grid(std::uint32_t across, std::uint32_t down, st::PageOrder order =
                                                                 st::PageOrder::Horizontal) {
    st::Multiple m;
    m.across = across;
    m.down = down;
    m.per_sheet = across * down;
    m.order = order;
    return m;
}

TEST(Layout, OnePagePerSheet) {
    auto fit = laid_out({kLetter}, settings_of(st::Size{st::SizeMode::fit()}, 1));
    ASSERT_EQ(fit.size(), 1u);
    EXPECT_EQ(fit[0].width, 612);
    EXPECT_EQ(fit[0].height, 792);
    // The margins leave 612 - 36 = 576 by 792 - 36 = 756 points. The scale is the smaller of 576 /
    // 612 = 0.9412 and 756 / 792 = 0.9545, so the width decides, and the spare height is split
    // evenly above and below.
    const auto& m = fit[0].placements.at(0).matrix;
    EXPECT_NEAR(m.a, 0.9412, 1e-4);
    EXPECT_EQ(m.a, m.d);
    EXPECT_NEAR(m.e, 18, 1e-9);  // 18 points left and right
    EXPECT_NEAR(m.e + m.a * 612, 612 - 18, 1e-9);
    EXPECT_NEAR(m.f, (792 - m.a * 792) / 2, 1e-9);
    EXPECT_EQ(fit[0].placements[0].clip, (sh::Rect{0, 0, 612, 792}));

    // A3 at actual size on Letter: centred, running past every edge.
    auto s = settings_of(st::Size{st::SizeMode::actual()}, 1);
    auto actual = laid_out({kA3}, s);
    ASSERT_EQ(actual.size(), 1u);
    // Centring an oversized page gives negative offsets: (612 - 841.89) / 2 = -114.945 and (792 -
    // 1190.55) / 2 = -199.275.
    EXPECT_EQ(actual[0].placements[0].matrix,
              (sh::Matrix{1, 0, 0, 1, (612 - 841.89) / 2, (792 - 1190.55) / 2}));

    // Shrink leaves a small page alone and fits a large one; Auto turns the sheet with the page.
    auto shrink = laid_out({{200, 100}, kA3}, settings_of(st::Size{st::SizeMode::shrink()}, 2));
    ASSERT_EQ(shrink.size(), 2u);
    // The 200 × 100 page is landscape, so its sheet becomes 792 wide, while the page itself keeps
    // scale 1 because it already fits.
    EXPECT_EQ(shrink[0].width, 792);
    EXPECT_EQ(shrink[0].placements[0].matrix.a, 1);
    // 576 / 841.89 is about 0.684 and 756 / 1190.55 is 0.635, so the height decides for A3.
    EXPECT_NEAR(shrink[1].placements[0].matrix.a, std::min(576 / 841.89, 756 / 1190.55), 1e-12);

    auto custom = laid_out({kLetter}, settings_of(st::Size{st::SizeMode::custom(50)}, 1));
    // Half of Letter is 306 × 396, which leaves (612 - 306) / 2 = 153 and (792 - 396) / 2 = 198 on
    // each side.
    EXPECT_EQ(custom.at(0).placements.at(0).matrix, (sh::Matrix{0.5, 0, 0, 0.5, 153, 198}));
    // NaN compares false with everything, so a plain test for values at or below zero would miss
    // it. Infinity is greater than zero and must be refused as well, with the same message.
    for (double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
        auto got = sh::layout(std::vector<PageSize>{kLetter},
                              settings_of(st::Size{st::SizeMode::custom(bad)}, 1));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), PrintError::impose("the scale must be more than 0%"));
    }
}

TEST(Layout, TwoUpTurnsTheSheetForAColumnGrid) {
    // With Auto the sheet turns to 792 × 612, leaving 756 × 576 inside the margins. Two cells with
    // a gap of 6 between them are (756 - 6) / 2 = 375 wide.
    auto side_by_side = laid_out({kLetter, kLetter}, settings_of(grid(1, 2), 2));
    ASSERT_EQ(side_by_side.size(), 1u);
    EXPECT_EQ(side_by_side[0].width, 792);
    ASSERT_EQ(side_by_side[0].placements.size(), 2u);
    const auto& left = side_by_side[0].placements[0];
    const auto& right = side_by_side[0].placements[1];
    // Cells of 375 × 576 side by side, pages centred in them.
    EXPECT_DOUBLE_EQ(left.matrix.a, std::min(576 / 792.0, 375 / 612.0));
    // One cell plus one gap is 375 + 6 = 381. The pages are equal in size, so their centring
    // offsets cancel out.
    EXPECT_DOUBLE_EQ(right.matrix.e - left.matrix.e, 381);
    EXPECT_DOUBLE_EQ(left.matrix.f, right.matrix.f);

    // Forcing portrait keeps the sheet at 612 × 792, so the same grid becomes two rows in place of
    // two columns.
    auto stacked = laid_out({kLetter, kLetter},
                            settings_of(grid(1, 2), 2, st::Orientation::Portrait));
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].width, 612);
    const auto& top = stacked[0].placements.at(0);
    const auto& bottom = stacked[0].placements.at(1);
    // Cells of 576 × 375 stacked; the portrait pages turn a quarter to fill them.
    EXPECT_EQ(top.matrix.a, 0);
    // With a at 0 and b positive, the page's x axis points up the sheet, which is a quarter turn
    // to the left.
    EXPECT_GT(top.matrix.b, 0);
    EXPECT_DOUBLE_EQ(top.matrix.e, bottom.matrix.e);
    // y grows upwards, so the first page, in the top cell, has the larger offset.
    EXPECT_DOUBLE_EQ(top.matrix.f - bottom.matrix.f, 381);

    // Without auto-rotation the pages stay upright; a border frames the page, not the cell.
    auto m = grid(1, 2);
    m.auto_rotate = false;
    m.border = true;
    auto upright = laid_out({kLetter, kLetter}, settings_of(m, 2, st::Orientation::Portrait));
    const auto& p = upright.at(0).placements.at(0);
    EXPECT_EQ(p.matrix.b, 0);
    // An upright Letter page in a 576 × 375 cell is limited by its height: 375 / 792 is about
    // 0.473, less than 576 / 612. It is then about 290 points wide and centred in the 576.
    const double s = 375 / 792.0;
    ASSERT_EQ(upright[0].borders.size(), 2u);
    EXPECT_NEAR(upright[0].borders[0].x0, 18 + (576 - s * 612) / 2, 1e-9);
    EXPECT_NEAR(upright[0].borders[0].x1 - upright[0].borders[0].x0, s * 612, 1e-9);
    // The page fills the full height of its cell, so the top border lies on the margin line, 792 -
    // 18 = 774.
    EXPECT_NEAR(upright[0].borders[0].y1, 774, 1e-9);
}

TEST(Layout, CutAndStack) {
    const std::vector<PageSize> sizes(10, kLetter);
    auto sheets = laid_out(sizes, settings_of(grid(2, 2, st::PageOrder::CutAndStack), 10));
    // Ten pages in four slots need three sheets, and slot k of sheet s, both from zero, holds
    // position s + 3k. Cutting the stack then gives piles that run on: 1, 2, 3, then 4, 5, 6, and
    // so on.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(pages_on(sheets[0]), (std::vector<std::uint64_t>{1, 4, 7, 10}));
    // An empty slot has no placement, so the second and third sheets hold three entries and not
    // four.
    EXPECT_EQ(pages_on(sheets[1]), (std::vector<std::uint64_t>{2, 5, 8}));
    EXPECT_EQ(pages_on(sheets[2]), (std::vector<std::uint64_t>{3, 6, 9}));
    // Cells of 285 × 375: the column gap's middle at x = 306, the row gap's at y = 396.
    const std::vector<sh::Segment> ticks{
        {306, 18, 306, 26}, {306, 766, 306, 774}, {18, 396, 26, 396}, {586, 396, 594, 396}};
    // The ticks belong to the grid and not to the pages, so sheets with an empty slot carry the
    // same four. Each is 8 points long and starts at the margin: 306 = 18 + 285 + 3 and 396 = 18 +
    // 375 + 3.
    for (const auto& sheet : sheets) EXPECT_EQ(sheet.lines, ticks);
    // Slot 3 of sheet 1 is empty: page 2 sits top left, page 8 bottom left.
    EXPECT_DOUBLE_EQ(sheets[1].placements[0].matrix.e, sheets[1].placements[2].matrix.e);
}

TEST(Layout, BookletSides) {
    const std::vector<PageSize> sizes(5, kLetter);
    auto both = laid_out(sizes, settings_of(st::Booklet{}, 5));
    // Five pages are padded with blanks to eight, the next multiple of four. That makes two folded
    // sheets with two sides each.
    ASSERT_EQ(both.size(), 4u);
    // (left, right) of each side; 0 stands for blank.
    auto sides = [](const std::vector<Sheet>& sheets) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const auto& sheet : sheets) {
            // 396 is the middle of a 792 wide sheet. The pages are upright, so matrix.e is their
            // left edge and tells the half. A half without a placement keeps its 0.
            std::uint64_t left = 0, right = 0;
            for (const auto& p : sheet.placements) {
                (p.matrix.e < 396 ? left : right) = p.page + 1;
                EXPECT_EQ(sheet.width, 792);
                EXPECT_EQ(sheet.height, 612);
            }
            out.emplace_back(left, right);
        }
        return out;
    };
    using Sides = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // With eight slots the sides pair up as (8, 1), (2, 7), (6, 3) and (4, 5). Pages 6, 7 and 8 do
    // not exist and show as 0.
    EXPECT_EQ(sides(both), (Sides{{0, 1}, {2, 0}, {0, 3}, {4, 5}}));
    // The left placement is drawn first.
    EXPECT_EQ(pages_on(both[3]), (std::vector<std::uint64_t>{4, 5}));

    // The back sides are the second and fourth of the full booklet, and the front sides the first
    // and third.
    auto back = laid_out(sizes, settings_of(st::Booklet{st::BookletSubset::BackOnly}, 5));
    EXPECT_EQ(sides(back), (Sides{{2, 0}, {4, 5}}));
    auto front = laid_out(sizes, settings_of(st::Booklet{st::BookletSubset::FrontOnly}, 5));
    EXPECT_EQ(sides(front), (Sides{{0, 1}, {0, 3}}));
    auto right = laid_out(sizes, settings_of(st::Booklet{st::BookletSubset::Both,
                                                         st::Binding::Right},
                                             5));
    // Binding on the right swaps the halves of each side and leaves the pairs alone. The drawing
    // order stays left to right, so page 5 now comes before page 4.
    EXPECT_EQ(sides(right), (Sides{{1, 0}, {0, 2}, {3, 0}, {5, 4}}));
    EXPECT_EQ(pages_on(right[3]), (std::vector<std::uint64_t>{5, 4}));
}

TEST(Layout, PosterTiles) {
    struct Row {
        double scale;
        double overlap;
        std::size_t sheets;
    };
    // A tile covers 576 × 756. At 100% Letter is slightly larger both ways, so it takes 2 × 2
    // tiles. At 200% it is 1224 × 1584, which takes 3 × 3. An overlap of 36 shortens the step to
    // 540 × 720, and two tiles each way are still enough.
    for (const Row& row : {Row{100, 0, 4}, Row{200, 0, 9}, Row{100, 36, 4}, Row{10, 0, 1}}) {
        SCOPED_TRACE(row.scale);
        auto got = laid_out({kLetter}, settings_of(st::Poster{row.scale, row.overlap, true}, 1));
        ASSERT_EQ(got.size(), row.sheets);
        // Two marks at each of the four corners make eight. They lie in the margin, 2 to 16 points
        // from the paper's edge, outside the printable area.
        EXPECT_EQ(got[0].lines.size(), 8u);
        EXPECT_EQ(got[0].lines[0], (sh::Segment{16, 18, 2, 18}));
        EXPECT_EQ(got[0].lines[7], (sh::Segment{612 - 18, 792 - 16, 612 - 18, 792 - 2}));
    }
    // The first tile holds the page's top left corner at the printable area's top left.
    auto two = laid_out({kLetter}, settings_of(st::Poster{200, 0, false}, 1));
    ASSERT_EQ(two.size(), 9u);
    EXPECT_TRUE(two[0].lines.empty());
    // The scaled page is 1584 high, so an offset of 774 - 1584 puts its top edge on the upper
    // margin line.
    EXPECT_EQ(two[0].placements[0].matrix, (sh::Matrix{2, 0, 0, 2, 18, 774 - 1584}));
    // Clips are in page units before scaling. At 200% a tile shows 576 / 2 = 288 by 756 / 2 = 378
    // points of the page, here from y = 414 up to 792.
    EXPECT_EQ(two[0].placements[0].clip, (sh::Rect{0, (1584 - 756) / 2.0, 288, 792}));
    // Tiles run from left to right, and without overlap the second starts exactly where the first
    // ends.
    EXPECT_EQ(two[1].placements[0].clip.x0, 288);

    struct Bad {
        st::Poster poster;
        PageSize page;
        const char* text;
    };
    // At 3300% Letter needs 36 × 35 = 1260 tiles, over the limit of 1024. The 1e300 page gives a
    // count that fits no integer type, and converting such a double to an integer is undefined, so
    // the limit has to hold on the floating-point value.
    const std::vector<Bad> bad = {
        {{100, 300, false}, kLetter, "the overlap is larger than the tile"},
        {{0, 0, false}, kLetter, "invalid tile scale or overlap"},
        {{INFINITY, 0, false}, kLetter, "invalid tile scale or overlap"},
        {{100, -1, false}, kLetter, "invalid tile scale or overlap"},
        {{100, NAN, false}, kLetter, "invalid tile scale or overlap"},
        {{3300, 0, false}, kLetter, "the poster would need more than 1024 sheets"},
        {{100, 0, false}, {1e300, 1e300}, "the poster would need more than 1024 sheets"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        auto got = sh::layout(std::vector<PageSize>{b.page}, settings_of(b.poster, 1));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), PrintError::impose(b.text));
    }
    // A page smaller than the overlap still takes one sheet.
    EXPECT_EQ(laid_out({{10, 10}}, settings_of(st::Poster{100, 100, false}, 1)).size(), 1u);
}

TEST(Layout, Labels) {
    st::Settings s = settings_of(st::Label{}, 4);
    // Areas pair up with the pages by position, and nullopt stands for a page without one. The
    // first area is only half a point high, so the whole page is used in its place. The second
    // reaches from -50 to 900 and is cut to 0 to 612.
    s.label_areas = {st::LabelArea{100, 100, 400, 100.5, false},  // thinner than a point
                     st::LabelArea{-50, 0, 900, 300, false},      // clamped to the page
                     st::LabelArea{0, 0, 612, 200, true},
                     std::nullopt};
    auto got = laid_out({kLetter, kLetter, kLetter, {792, 612}}, s);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].placements[0].clip, (sh::Rect{0, 0, 612, 792}));
    EXPECT_EQ(got[0].placements[0].matrix.b, 0);
    // A wide area on a portrait box turns left; text running up turns right.
    EXPECT_EQ(got[1].placements[0].clip, (sh::Rect{0, 0, 612, 300}));
    EXPECT_GT(got[1].placements[0].matrix.b, 0);
    EXPECT_LT(got[2].placements[0].matrix.b, 0);
    // No area: the whole landscape page, turned left.
    EXPECT_EQ(got[3].placements[0].clip, (sh::Rect{0, 0, 792, 612}));
    EXPECT_GT(got[3].placements[0].matrix.b, 0);

    s.sheet_layout = st::Label{true};
    auto flipped = laid_out({kLetter, kLetter, kLetter, {792, 612}}, s);
    // Equal negative values of a and d mean a half turn with no mirroring.
    EXPECT_EQ(flipped[0].placements[0].matrix.a, flipped[0].placements[0].matrix.d);
    EXPECT_LT(flipped[0].placements[0].matrix.a, 0);
    EXPECT_LT(flipped[1].placements[0].matrix.b, 0);  // left turn plus a half turn
}

TEST(Layout, RefusesWhatCannotBeLaidOut) {
    struct Row {
        st::Settings settings;
        std::vector<PageSize> sizes;
        PrintError want;
    };
    // Builds settings that differ from a valid one-page job in the paper alone, so a refusal can
    // only come from the paper.
    auto paper = [](double w, double h) {
        st::Settings s = settings_of(st::Size{}, 1);
        s.paper = {w, h};
        return s;
    };
    // Pages 3 and 7 are selected, but only one page size is given. With neither page present, the
    // result must be no_pages and not a read past the list.
    st::Settings past_end = settings_of(st::Size{}, 0);
    past_end.pages = {3, 7};
    // 16 × 16 is an acceptable page count, so this grid gets past the count check and fails on
    // space: paper of 72 points leaves 36 inside the margins, while the 15 gaps alone need 90.
    auto tight = grid(16, 16);
    // 65536 × 65536 is 2^32, which wraps to 0 in 32 bits, so the product has to be checked in a
    // wider type. A page size of 1e-320 is positive and passes the size check, but the scale
    // computed from it overflows to infinity and gets its own message. One bad size refuses the
    // whole job, even when another page is fine.
    const std::vector<Row> rows = {
        {paper(50, 800), {kLetter}, PrintError::impose("invalid paper size")},
        {paper(612, NAN), {kLetter}, PrintError::impose("invalid paper size")},
        {paper(INFINITY, 792), {kLetter}, PrintError::impose("invalid paper size")},
        {past_end, {kLetter}, PrintError::no_pages()},
        {settings_of(st::Size{}, 0), {kLetter}, PrintError::no_pages()},
        {settings_of(grid(0, 2), 1), {kLetter}, PrintError::impose("invalid number of pages per sheet")},
        {settings_of(grid(17, 17), 1), {kLetter},
         PrintError::impose("invalid number of pages per sheet")},
        {settings_of(st::Multiple{4, 4, 0}, 1), {kLetter},
         PrintError::impose("invalid number of pages per sheet")},
        {settings_of(st::Multiple{65536, 65536, 4}, 1), {kLetter},
         PrintError::impose("invalid number of pages per sheet")},
        {[&] {
             auto s = settings_of(tight, 1);
             s.paper = {72, 72};
             return s;
         }(),
         {kLetter}, PrintError::impose("the page grid does not fit on the paper")},
        {settings_of(grid(2, 2), 2), {kLetter, {0, 792}}, PrintError::impose("invalid page size")},
        {settings_of(grid(2, 2), 1), {{NAN, 792}}, PrintError::impose("invalid page size")},
        {settings_of(grid(2, 2), 1), {{1e-320, 1e-320}},
         PrintError::impose("page size cannot be scaled to the grid")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.want.message());
        auto got = sh::layout(row.sizes, row.settings);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), row.want);
    }
}

// ---- properties over generated page lists ----

struct Rng {
    // The seed is the whole state, so a failing case repeats on each run. Adding or moving a call
    // to next() changes all later values.
    std::uint64_t state;
    std::uint64_t next() {
        // Unsigned overflow wraps, which makes this a linear congruential generator modulo 2^64.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The lowest bits of such a generator repeat quickly, the very lowest just alternating, so
        // only the top 31 bits are handed out. The % 2 choice of paper below needs that.
        return state >> 33;
    }
};

// The generator is taken by reference, so each call continues the sequence. The kinds include a
// square, a page half a point off square, and very tall and very wide strips, where choices of
// orientation and scale are close or extreme.
std::vector<PageSize> generated_sizes(Rng& rng, std::size_t n) {
    static const std::vector<PageSize> kinds{
        kLetter, {792, 612}, {500, 500}, {500.5, 500}, kA3, {1190.55, 841.89}, {100, 1400}, {2000, 90}};
    std::vector<PageSize> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(kinds[rng.next() % kinds.size()]);
    return out;
}

// Holds 90 layouts: 2 sizes, 8 grids in 5 orders with and without turning, 6 booklets and 2
// labels. Actual size is left out because it may run past the sheet, and posters have a property
// test of their own. Two grids use fewer slots than they have cells, 7 of 9 and 5 of 6.
std::vector<st::SheetLayout> every_layout() {
    std::vector<st::SheetLayout> out;
    for (auto mode : {st::SizeMode::fit(), st::SizeMode::shrink()}) out.push_back(st::Size{mode});
    for (auto [a, d, per] : std::vector<std::array<std::uint32_t, 3>>{
             {1, 2, 2}, {2, 1, 2}, {2, 2, 4}, {2, 3, 6}, {3, 3, 9}, {3, 3, 7}, {4, 4, 16}, {3, 2, 5}}) {
        for (auto order : {st::PageOrder::Horizontal, st::PageOrder::HorizontalReversed,
                           st::PageOrder::Vertical, st::PageOrder::VerticalReversed,
                           st::PageOrder::CutAndStack}) {
            for (bool turn : {true, false}) out.push_back(st::Multiple{a, d, per, order, true, turn});
        }
    }
    for (auto subset : {st::BookletSubset::Both, st::BookletSubset::FrontOnly,
                        st::BookletSubset::BackOnly})
        for (auto binding : {st::Binding::Left, st::Binding::Right})
            out.push_back(st::Booklet{subset, binding});
    out.push_back(st::Label{false});
    out.push_back(st::Label{true});
    return out;
}

// The rows and columns of an n-up grid on the sheet it was laid out on.
std::pair<std::uint64_t, std::uint64_t> rows_cols(const st::Multiple& m, const Sheet& sheet) {
    // A square grid is the same whichever way the sheet lies.
    if (m.across == m.down) return {m.across, m.across};
    // The sheet's final shape is used, so Auto needs no separate case. grid(1, 2) gives one row of
    // two on a landscape sheet and two rows of one on a portrait sheet.
    const bool landscape = sheet.width > sheet.height;
    return landscape ? std::pair<std::uint64_t, std::uint64_t>{m.across, m.down}
                     : std::pair<std::uint64_t, std::uint64_t>{m.down, m.across};
}

// The slot (column, row) whose cell holds the placed page's centre.
std::pair<std::uint64_t, std::uint64_t> cell_of(const sh::Placement& p, const Sheet& sheet,
                                                std::uint64_t rows, std::uint64_t cols) {
    const sh::Rect& c = p.clip;
    // The middle of the clip goes through the full matrix, including b and c, so the result also
    // holds for pages turned by a quarter.
    const double cx = p.matrix.a * (c.x0 + c.x1) / 2 + p.matrix.c * (c.y0 + c.y1) / 2 + p.matrix.e;
    const double cy = p.matrix.b * (c.x0 + c.x1) / 2 + p.matrix.d * (c.y0 + c.y1) / 2 + p.matrix.f;
    // Adding one gap of 6 to the printable width gives each column a cell and a gap. On a 612 wide
    // sheet with two columns the step is 582 / 2 = 291, that is 285 + 6.
    const double cw = (sheet.width - 36 + 6) / static_cast<double>(cols);
    const double ch = (sheet.height - 36 + 6) / static_cast<double>(rows);
    // Rows are counted from the top while y grows upwards, hence the subtraction. A centre lies
    // well inside its cell, so cutting off the fraction gives the slot: on a 792 high sheet with
    // two rows, y = 205.5 gives 568.5 / 381 = 1.49, row 1.
    return {static_cast<std::uint64_t>((cx - 18) / cw),
            static_cast<std::uint64_t>((sheet.height - 18 - cy) / ch)};
}

TEST(LayoutProperties, PagesStayOnTheirSheetsAndLandInTheirSlots) {
    Rng rng{133};
    const auto layouts = every_layout();
    for (std::uint64_t n = 1; n <= 40; ++n) {
        const auto sizes = generated_sizes(rng, n);
        for (const auto& layout : layouts) {
            for (auto o : {st::Orientation::Auto, st::Orientation::Portrait,
                           st::Orientation::Landscape}) {
                SCOPED_TRACE(::testing::Message() << n << " pages, layout " << layout.index()
                                                  << ", orientation " << static_cast<int>(o));
                st::Settings s = settings_of(layout, n, o);
                // One paper is portrait and the other is already landscape, so each orientation
                // setting meets both shapes.
                s.paper = rng.next() % 2 ? st::PaperSize{612, 792} : st::PaperSize{841.89, 595.28};
                // Every third page gets an area and the others stay nullopt. The flag alternates
                // between them: true for page 0, false for 3, true for 6. The comma keeps resize
                // and assignment in one loop body, and resize has no effect after the first pass.
                for (std::uint64_t i = 0; i < n; i += 3)
                    s.label_areas.resize(n), s.label_areas[i] = st::LabelArea{10, 20, 300, 90, i % 2 == 0};
                const auto sheets = laid_out(sizes, s);
                ASSERT_FALSE(sheets.empty());
                // Counts placements for each page, so a page placed twice shows up as well as a
                // missing one.
                std::vector<int> seen(n, 0);
                for (std::size_t si = 0; si < sheets.size(); ++si) {
                    const Sheet& sheet = sheets[si];
                    for (const auto& p : sheet.placements) {
                        ++seen[p.page];
                        const sh::Rect& c = p.clip;
                        // PageSize serves here as a plain pair of doubles. The matrix maps the
                        // clip to a parallelogram, whose extremes are its corners, so checking
                        // four points covers the whole clip.
                        for (auto [x, y] : {PageSize{c.x0, c.y0}, PageSize{c.x1, c.y0},
                                            PageSize{c.x0, c.y1}, PageSize{c.x1, c.y1}}) {
                            const double sx = p.matrix.a * x + p.matrix.c * y + p.matrix.e;
                            const double sy = p.matrix.b * x + p.matrix.d * y + p.matrix.f;
                            // The tolerance absorbs rounding on pages that touch the sheet's edge
                            // exactly.
                            EXPECT_GE(sx, -1e-9);
                            EXPECT_LE(sx, sheet.width + 1e-9);
                            EXPECT_GE(sy, -1e-9);
                            EXPECT_LE(sy, sheet.height + 1e-9);
                        }
                    }
                }
                // Here the selected list is 0 … n − 1, so position and page are one.
                if (std::holds_alternative<st::Booklet>(layout)) {
                    const auto& b = std::get<st::Booklet>(layout);
                    // Rounds up to a multiple of four, the pages on one folded sheet: n = 5 gives
                    // 8.
                    const std::uint64_t T = 4 * ((n + 3) / 4);
                    for (std::uint64_t slot = 0; slot < n; ++slot) {
                        // The inverse of the imposition: which booklet sheet, which side, which
                        // half holds each slot.
                        const bool low = slot < T / 2;
                        // Slots that share a side add up to T - 1, and r is the lower of the two.
                        // With T = 8 the slots 3 and 4 both give r = 3: the back of sheet 1, index
                        // 3 when both sides are printed.
                        const std::uint64_t r = low ? slot : T - 1 - slot;
                        const bool front = r % 2 == 0;
                        const std::uint64_t sheet_no = front ? r / 2 : (r - 1) / 2;
                        // On a front the lower page is on the right, as page 1 is on the outermost
                        // sheet. A back is the other way round.
                        bool on_left = low ? !front : front;
                        if (b.binding == st::Binding::Right) on_left = !on_left;
                        // For a single side the comparison is true when front pairs with
                        // FrontOnly, or back with BackOnly.
                        const bool shown = b.subset == st::BookletSubset::Both ||
                                           (b.subset == st::BookletSubset::FrontOnly) == front;
                        EXPECT_EQ(seen[slot], shown ? 1 : 0) << "slot " << slot;
                        if (!shown) continue;
                        // With both sides printed, front and back alternate in the output. With
                        // one side, the output index is the sheet number itself.
                        const std::size_t index =
                            b.subset == st::BookletSubset::Both ? 2 * sheet_no + (front ? 0 : 1)
                                                                : sheet_no;
                        ASSERT_LT(index, sheets.size());
                        const auto& pl = sheets[index].placements;
                        const auto hit = std::find_if(pl.begin(), pl.end(),
                                                      [&](const auto& p) { return p.page == slot; });
                        ASSERT_NE(hit, pl.end()) << "slot " << slot;
                        // Booklet pages are upright with a clip starting at x = 0, so half the
                        // scaled width added to the offset gives the centre.
                        const double centre = hit->matrix.e + hit->matrix.a * hit->clip.x1 / 2;
                        EXPECT_EQ(centre < sheets[index].width / 2, on_left) << slot;
                    }
                    // T / 2 sides exist, half of them fronts: for five pages that is 4 outputs, or
                    // 2 for a single side.
                    EXPECT_EQ(sheets.size(),
                              b.subset == st::BookletSubset::Both ? T / 2 : T / 4);
                    // The check below expects each page once, which a front-only or back-only
                    // booklet does not satisfy.
                    continue;
                }
                for (std::uint64_t page = 0; page < n; ++page) EXPECT_EQ(seen[page], 1) << page;
                if (const auto* m = std::get_if<st::Multiple>(&layout)) {
                    const std::uint64_t per = m->per_sheet;
                    // Rounds up, so 10 pages at 4 per sheet need 3 sheets.
                    const std::uint64_t count = (n + per - 1) / per;
                    ASSERT_EQ(sheets.size(), count);
                    for (std::size_t si = 0; si < sheets.size(); ++si) {
                        const auto [rows, cols] = rows_cols(*m, sheets[si]);
                        for (const auto& p : sheets[si].placements) {
                            const std::uint64_t pos = p.page;
                            const bool stack = m->order == st::PageOrder::CutAndStack;
                            EXPECT_EQ(si, stack ? pos % count : pos / per);
                            // Reverses the placing. For n = 10 and 4 per sheet, position 7 in
                            // cut-and-stack order is on sheet 7 % 3 = 1 in slot 7 / 3 = 2. In the
                            // other orders it is on sheet 1 in slot 3.
                            const std::uint64_t k = stack ? pos / count : pos % per;
                            std::uint64_t col = k % cols, row = k / cols;
                            if (m->order == st::PageOrder::HorizontalReversed) col = cols - 1 - col;
                            if (m->order == st::PageOrder::Vertical ||
                                m->order == st::PageOrder::VerticalReversed) {
                                // The vertical orders fill a column from top to bottom before
                                // moving on. With 3 rows and 2 columns slot 4 is column 1, row 1,
                                // and the reversed order mirrors it to column 0.
                                col = k / rows;
                                row = k % rows;
                                if (m->order == st::PageOrder::VerticalReversed)
                                    col = cols - 1 - col;
                            }
                            EXPECT_EQ(cell_of(p, sheets[si], rows, cols),
                                      (std::pair<std::uint64_t, std::uint64_t>{col, row}))
                                << "page " << p.page;
                        }
                    }
                } else {
                    // The layouts that remain, sizes and labels, give each page its own sheet in
                    // the selected order.
                    ASSERT_EQ(sheets.size(), n);
                    for (std::uint64_t i = 0; i < n; ++i)
                        EXPECT_EQ(pages_on(sheets[i]), (std::vector<std::uint64_t>{i + 1}));
                }
            }
        }
    }
}

TEST(LayoutProperties, PosterTilesCoverTheScaledPage) {
    Rng rng{7};
    for (std::uint64_t n = 1; n <= 40; ++n) {
        const auto sizes = generated_sizes(rng, n);
        for (double scale : {37.5, 100.0, 250.0}) {
            for (double overlap : {0.0, 20.0}) {
                SCOPED_TRACE(::testing::Message() << n << " pages at " << scale << "%, overlap "
                                                  << overlap);
                const auto sheets = laid_out(sizes, settings_of(st::Poster{scale, overlap, true}, n));
                // Clips are gathered by page, because one page may be spread over many sheets.
                std::vector<std::vector<sh::Rect>> clips(n);
                for (const auto& sheet : sheets) {
                    ASSERT_EQ(sheet.placements.size(), 1u);
                    const auto& p = sheet.placements[0];
                    clips[p.page].push_back(p.clip);
                    // Each tile's clip fills the printable area exactly.
                    EXPECT_NEAR(p.matrix.a * p.clip.x0 + p.matrix.e, 18, 1e-9);
                    EXPECT_NEAR(p.matrix.a * p.clip.x1 + p.matrix.e, sheet.width - 18, 1e-9);
                    EXPECT_NEAR(p.matrix.d * p.clip.y0 + p.matrix.f, 18, 1e-9);
                    EXPECT_NEAR(p.matrix.d * p.clip.y1 + p.matrix.f, sheet.height - 18, 1e-9);
                }
                for (std::uint64_t page = 0; page < n; ++page) {
                    ASSERT_FALSE(clips[page].empty());
                    const auto [pw, ph] = sizes[page];
                    // Every point of a fine grid over the page lies in some tile.
                    for (int i = 0; i <= 20; ++i) {
                        // Both ends are included, so the 21 × 21 points contain the page's corners
                        // and edges, where a missing last tile would show.
                        for (int j = 0; j <= 20; ++j) {
                            const double x = pw * i / 20, y = ph * j / 20;
                            const bool covered = std::any_of(
                                clips[page].begin(), clips[page].end(), [&](const sh::Rect& r) {
                                    // The tolerance keeps a point on the seam between two tiles
                                    // from falling outside both through rounding.
                                    return x >= r.x0 - 1e-9 && x <= r.x1 + 1e-9 &&
                                           y >= r.y0 - 1e-9 && y <= r.y1 + 1e-9;
                                });
                            EXPECT_TRUE(covered) << page << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(Paper, MatchingAndMedia) {
    // The result is an index into PAPERS, and width and height may come in either order. Small
    // deviations are accepted, but moving the width from 595 to 596 loses the match.
    EXPECT_EQ(sh::matching_paper(792, 612), 0u);
    EXPECT_EQ(sh::matching_paper(595, 842), 4u);
    EXPECT_EQ(sh::matching_paper(596, 842), std::nullopt);
    EXPECT_EQ(sh::matching_paper(612.4, 1008.5), 1u);
    EXPECT_EQ(sh::matching_paper(NAN, 792), std::nullopt);
    EXPECT_EQ(sh::matching_paper(612, INFINITY), std::nullopt);
    EXPECT_EQ(st::media_option(19),
              (std::pair<std::string_view, std::string_view>{"media", "w288h432"}));
    EXPECT_EQ(st::media_option(0),
              (std::pair<std::string_view, std::string_view>{"media", "Letter"}));
    // Index 20 still names a medium and 21 does not, so the lookup has to check the index before
    // it reads the table.
    EXPECT_EQ(st::media_option(21), std::nullopt);
    EXPECT_EQ(st::cups_media(20), "Env10");
    EXPECT_EQ(st::cups_media(21), std::nullopt);
    // Every row is portrait, and finds itself.
    for (std::size_t i = 0; i < st::PAPERS.size(); ++i) {
        EXPECT_LT(st::PAPERS[i].width, st::PAPERS[i].height) << st::PAPERS[i].name;
        // Height and width are passed swapped to test the turned match for each row. Getting i
        // back also shows that no earlier row is close enough to claim this size, which a newly
        // added paper could break.
        EXPECT_EQ(sh::matching_paper(st::PAPERS[i].height, st::PAPERS[i].width), i);
    }
}

}  // namespace

}  // namespace sheets_test
