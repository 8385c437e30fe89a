/*
 * Holds the arithmetic and selection rules of a page grid, without drawing anything. layout_grid
 * turns the width, scale and viewport into a GridLayout, whose methods and scroll_to_centre then
 * convert between page indices and positions. Drops take two steps: drop_gap finds the gap under
 * the pointer, and plan_drop turns it into a move or a duplicate. The functions keep no state
 * between calls; selection changes go through the SelectionRef given to click_page. Odd input,
 * such as NaN sizes or stale page numbers, is mostly clamped or filtered here.
 */
#include "quorvant_ui/canvas/organize/grid_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_ui::canvas::organize {
namespace {

// More columns than this cannot be shown on any screen; the cap keeps the float → integer
// conversion defined for absurd widths.
constexpr double kMaxColumns = 1e6;

std::uint64_t floor_count(double v, std::uint64_t cap) {
    if (!(v > 0)) return 0;  // negative, zero and NaN
    // Must come before the cast, since converting a double that does not fit the integer type is
    // undefined.
    if (v >= static_cast<double>(cap)) return cap;
    return static_cast<std::uint64_t>(std::floor(v));
}

std::uint64_t ceil_count(double v, std::uint64_t cap) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(cap)) return cap;
    return static_cast<std::uint64_t>(std::ceil(v));
}


// Scales by the tighter side and keeps the proportions. A 612 by 792 page in a 146 by 194 box gets
// min(0.2386, 0.2449) and becomes about 146 by 189. Page sides must be above 0, which thumb_rect
// ensures.
Rect fit_into(Vec2 centre, float box_w, float box_h, float page_w, float page_h) {
    const float s = std::min(box_w / page_w, box_h / page_h);
    const Vec2 half{page_w * s * 0.5f, page_h * s * 0.5f};
    return {centre - half, centre + half};
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offsets where each of the first `max` code points of `s` begins, and the end of the last.
std::vector<std::size_t> char_starts(std::string_view s, std::size_t max, bool& longer) {
    std::vector<std::size_t> starts;
    longer = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(s[i]))) continue;
        if (starts.size() == max) {
            longer = true;
            starts.push_back(i);
            return starts;
        }
        starts.push_back(i);
    }
    starts.push_back(s.size());
    return starts;
}

// Ranks a distance so that NaN sorts after infinity, which sorts after every finite value.
std::pair<int, double> distance_rank(double d) {
    // Plain comparison with NaN is false both ways, so a NaN in first place could never be beaten;
    // the rank gives it a definite order.
    if (std::isnan(d)) return {2, 0};
    if (std::isinf(d)) return {1, 0};
    return {0, d};
}

double axis_distance(double v, double lo, double hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0.0;
}

// Left squared because only the order matters. An inverted rect counts as infinitely far, so it
// loses to any cell at a finite distance.
double squared_distance(const Rect& r, Vec2 p) {
    if (r.min.x > r.max.x || r.min.y > r.max.y) return std::numeric_limits<double>::infinity();
    if (std::isnan(p.x) || std::isnan(p.y)) return std::numeric_limits<double>::quiet_NaN();
    const double dx = axis_distance(p.x, r.min.x, r.max.x);
    const double dy = axis_distance(p.y, r.min.y, r.max.y);
    return dx * dx + dy * dy;
}

std::vector<PageIndex> run_from(std::uint64_t first, std::size_t n) {
    std::vector<PageIndex> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = first + k;
    return out;
}

}  // namespace

// At scale 1 a cell is 190 by 282. The 88 points of extra height are what thumb_rect takes off
// again for the sheet.
Vec2 cell_size(float thumb_scale) {
    return {146.0f * thumb_scale + 44.0f, 194.0f * thumb_scale + 88.0f};
}

// The fallback is returned as given, without clamping, so the caller must pass one within the
// limits.
float clamp_thumb_scale(float requested, float fallback) {
    if (!std::isfinite(requested)) return fallback;
    return std::clamp(requested, kMinThumbScale, kMaxThumbScale);
}

// Can exceed end_page when the view is scrolled past the content: 10 pages in 4 columns with
// first_row 3 give 12 against 10. Compare the two with <, and do not subtract them as unsigned
// values.
std::uint64_t GridLayout::first_page() const { return first_row * columns; }

std::uint64_t GridLayout::end_page(std::uint64_t page_count) const {
    return std::min(page_count, last_row * columns);
}

// Needs columns to be at least 1, which layout_grid guarantees. With 4 columns, page 5 is in row
// 1, column 1.
Rect GridLayout::cell_rect(Vec2 origin, PageIndex i) const {
    const auto row = i / columns;
    const auto col = i % columns;
    const Vec2 min{origin.x + left + static_cast<float>(col) * cell.x,
                   origin.y + kGridTop + static_cast<float>(row) * cell.y};
    return Rect::from_min_size(min, cell);
}

GridLayout layout_grid(std::uint64_t page_count, float available_width, float thumb_scale,
                       float viewport_top, float viewport_bottom) {
    GridLayout g;
    g.cell = cell_size(clamp_thumb_scale(thumb_scale, 1.0f));
    const float width = std::isfinite(available_width) ? available_width : 0.0f;
    // A grid too narrow for one cell still gets one column. Its left offset then turns negative:
    // width 100 and a 190-point cell give -45, so the cell overhangs both sides equally.
    g.columns = std::max<std::uint64_t>(
        1, floor_count((static_cast<double>(width) - double{kGridSideMargin}) / double{g.cell.x},
                       static_cast<std::uint64_t>(kMaxColumns)));
    // Rounds up without an addition that could overflow: 10 pages in 4 columns make 3 rows.
    g.rows = page_count / g.columns + (page_count % g.columns != 0 ? 1 : 0);
    g.left = (width - static_cast<float>(g.columns) * g.cell.x) * 0.5f;
    g.content_height = kGridTop + static_cast<float>(g.rows) * g.cell.y;
    const double h = g.cell.y;
    // One extra row is kept above the viewport. If its top is 3.4 rows into the grid, top_rows is
    // 3 and first_row is 2.
    const auto top_rows = floor_count(std::floor((double{viewport_top} - double{kGridTop}) / h), g.rows + 1);
    g.first_row = top_rows > 0 ? top_rows - 1 : 0;
    // last_row is exclusive and also includes one spare row. A viewport bottom 5.2 rows in gives 6
    // + 1 = 7, so rows up to 6 are laid out, if there are that many.
    g.last_row = std::min(g.rows, ceil_count(std::ceil((double{viewport_bottom} - double{kGridTop}) / h) + 1,
                                             g.rows));
    // Keeps the range empty rather than reversed, for example when the viewport bottom is NaN.
    if (g.last_row < g.first_row) g.last_row = g.first_row;
    return g;
}

float scroll_to_centre(const GridLayout& g, PageIndex i, float viewport_height) {
    const float centre =
        kGridTop + static_cast<float>(i / g.columns) * g.cell.y + g.cell.y * 0.5f;
    // Never below 0, because std::clamp requires its lower bound not to exceed the upper one when
    // the content is shorter than the viewport.
    const float most = std::max(0.0f, g.content_height - viewport_height);
    return std::clamp(centre - viewport_height * 0.5f, 0.0f, most);
}

Rect thumb_rect(const Rect& cell, float page_width, float page_height) {
    const bool finite = std::isfinite(page_width) && std::isfinite(page_height);
    // A page size that is not finite is shown as a square; the minimum of 1 keeps the division in
    // fit_into defined.
    const float pw = finite ? std::max(page_width, 1.0f) : 1.0f;
    const float ph = finite ? std::max(page_height, 1.0f) : 1.0f;
    const float box_w = std::max(cell.width() - 32.0f, 1.0f);
    const float box_h = std::max(cell.height() - 88.0f, 1.0f);
    // Leaves 16 points above the sheet's box and 72 below, the same 88 taken off its height. A
    // 282-point cell starting at 0 centres the sheet at 113.
    const Vec2 centre{cell.center().x, ((cell.min.y + 16.0f) + (cell.max.y - 72.0f)) * 0.5f};
    Rect r = fit_into(centre, box_w, box_h, pw, ph);
    // The checkbox sits over the sheet's top-left corner; a sheet reaching under it is narrowed.
    const Rect check{{cell.min.x + 4.0f, cell.min.y + 4.0f}, {cell.min.x + 32.0f, cell.min.y + 32.0f}};
    const bool overlaps = r.min.x < check.max.x && check.min.x < r.max.x && r.min.y < check.max.y &&
                          check.min.y < r.max.y;
    // Refitted around the same centre, so the sheet shrinks on all sides. In a 190-point cell a
    // 612 by 792 page goes from about 150 points wide to 130.
    if (overlaps) r = fit_into(centre, std::max(cell.width() - 60.0f, 1.0f), box_h, pw, ph);
    return r;
}

std::string fit_caption(std::string_view label, float width,
                        const std::function<float(std::string_view)>& measure) {
    // Written this way so that NaN is refused along with zero and negative widths.
    if (!(width > 0)) return {};
    bool longer = false;
    const auto starts = char_starts(label, kCaptionMaxChars, longer);
    const std::size_t chars = starts.size() - 1;
    const std::string_view cut = label.substr(0, starts.back());
    if (!longer && measure(cut) <= width) return std::string(cut);
    static constexpr std::string_view kEllipsis = "…";
    // Drops at least one character for the ellipsis and then one more each round. If "abc…" is too
    // wide for "abcd", "ab…" is tried next. The last try is the ellipsis alone, and if even that
    // does not fit the caption is empty.
    for (std::size_t keep = chars; keep-- > 0;) {
        std::string tried(label.substr(0, starts[keep]));
        tried += kEllipsis;
        if (measure(tried) <= width) return tried;
    }
    return {};
}

std::optional<std::uint64_t> drop_gap(std::span<const std::pair<std::uint64_t, Rect>> cells,
                                      Vec2 pointer) {
    if (cells.empty()) return std::nullopt;
    std::size_t best = 0;
    auto best_rank = distance_rank(squared_distance(cells[0].second, pointer));
    for (std::size_t k = 1; k < cells.size(); ++k) {
        const auto rank = distance_rank(squared_distance(cells[k].second, pointer));
        // Strictly less, so the earlier cell wins a tie.
        if (rank < best_rank) {
            best = k;
            best_rank = rank;
        }
    }
    const auto& [key, rect] = cells[best];
    const float centre = (rect.min.x + rect.max.x) * 0.5f;
    // Gap k lies before page k. The right half of cell 4 gives gap 5, the left half gives gap 4.
    return pointer.x >= centre ? key + 1 : key;
}

std::optional<DropPlan> plan_drop(std::span<const PageIndex> dragged, std::uint64_t gap,
                                  bool copy) {
    std::vector<std::uint64_t> pages(dragged.begin(), dragged.end());
    // Sorting and removing duplicates comes first, because the binary search and the consecutive
    // test below both rely on it.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.empty()) return std::nullopt;
    const std::size_t n = pages.size();
    DropPlan plan;
    if (copy) {
        plan.kind = DropPlan::Kind::Duplicate;
        plan.to = gap;
        // Copies push nothing out from below the gap, so the new pages start exactly there.
        plan.select = run_from(gap, n);
        plan.pages = std::move(pages);
        return plan;
    }
    const auto below = static_cast<std::uint64_t>(
        std::lower_bound(pages.begin(), pages.end(), gap) - pages.begin());
    // The gap counts pages as they are now, the target as they are once the dragged ones are taken
    // out. Pages {2, 3} dropped at gap 6 have 2 below it, so they go to 4 and are selected as {4,
    // 5}.
    const std::uint64_t target = gap - below;
    const bool consecutive = pages.back() - pages.front() + 1 == n;
    // A solid block dropped onto itself changes nothing: {2, 3} at gap 3 gives target 2. Scattered
    // pages still move, since {1, 3} at gap 2 ends up side by side.
    if (consecutive && target == pages.front()) return std::nullopt;
    plan.kind = DropPlan::Kind::Move;
    plan.to = target;
    plan.select = run_from(target, n);
    plan.pages = std::move(pages);
    return plan;
}

bool copy_modifier(bool alt, bool ctrl, bool is_mac) { return is_mac ? alt : ctrl; }

void click_page(SelectionRef s, PageIndex page, ClickMods mods, bool include_current) {
    if (page >= s.page_count) return;
    // Shift leaves the anchor alone, so later shift-clicks extend from the same page. With anchor
    // 3, clicking 7 selects 3 to 7, and clicking 1 afterwards selects 1 to 3.
    if (mods.shift) {
        // A stale anchor or current page past the end must not build a range of billions.
        const PageIndex base = std::min<PageIndex>(s.anchor.value_or(s.current), s.page_count - 1);
        const PageIndex lo = std::min(base, page);
        const PageIndex hi = std::max(base, page);
        s.selected.clear();
        for (PageIndex p = lo; p <= hi; ++p) s.selected.insert(p);
        return;
    }
    if (mods.command) {
        // With nothing selected, the current page joins in first: current 2 and a click on 5 give
        // {2, 5}. A click on the current page itself skips this, or the toggle below would remove
        // it again.
        if (include_current && s.selected.empty() && page != s.current &&
            s.current < s.page_count) {
            s.selected.insert(s.current);
        }
        // erase returns how many elements it removed, so 0 means the page was not selected and has
        // to be added.
        if (!s.selected.erase(page)) s.selected.insert(page);
        s.anchor = page;
        return;
    }
    s.selected = {page};
    s.anchor = page;
}

std::set<PageIndex> valid_pages(std::span<const PageIndex> pages, std::uint64_t page_count) {
    std::set<PageIndex> out;
    for (const PageIndex p : pages) {
        if (p < page_count) out.insert(p);
    }
    return out;
}

std::vector<PageIndex> effective_selection(const std::set<PageIndex>& selected, PageIndex current,
                                           std::uint64_t page_count) {
    std::vector<PageIndex> out;
    for (const PageIndex p : selected) {
        if (p < page_count) out.push_back(p);
    }
    // The current page stands in only for an empty selection. A selection made up entirely of
    // stale pages gives an empty result instead.
    if (selected.empty() && current < page_count) out.push_back(current);
    return out;
}

KeyOutcome organize_keys(const KeyInput& in, const std::set<PageIndex>& selected,
                         PageIndex current, std::uint64_t page_count) {
    KeyOutcome out;
    if (in.delete_key) {
        auto pages = effective_selection(selected, current, page_count);
        // Deletion must leave at least one page, so a request covering the whole document is
        // dropped.
        if (!pages.empty() && pages.size() < page_count) out.delete_pages = std::move(pages);
    }
    out.clear_selection = in.escape;
    // Paste wins over cut, and cut over copy, if several arrive together; delete and escape are
    // reported independently.
    if (in.paste) {
        out.clip = KeyOutcome::Clip::Paste;
    } else if (in.cut) {
        out.clip = KeyOutcome::Clip::Cut;
    } else if (in.copy) {
        out.clip = KeyOutcome::Clip::Copy;
    }
    return out;
}

float settle_thumb_scale(float current, float gesture_factor, bool autoscroll,
                         std::optional<float> pending) {
    float wanted = current;
    // Gesture factors within 0.001 of 1 are ignored, as are all gestures during autoscroll; a
    // pending scale can still apply then.
    if (!autoscroll && std::isfinite(gesture_factor) && std::fabs(gesture_factor - 1.0f) > 0.001f) {
        wanted = current * gesture_factor;
    } else if (pending) {
        wanted = *pending;
    }
    // If the product is not finite, the current scale, itself clamped, is kept.
    return clamp_thumb_scale(wanted, clamp_thumb_scale(current, 1.0f));
}

// Picks a page and how far its top lies from the top of the grid area, as a fixed point for
// keeping the view steady. With the area at 100 and a cell at 60, the offset is -40.
std::optional<std::pair<PageIndex, float>> reveal_anchor(
    std::span<const std::pair<std::uint64_t, Rect>> cells, std::optional<Vec2> pointer,
    const Rect& grid_area) {
    if (pointer && grid_area.contains(*pointer)) {
        for (const auto& [page, rect] : cells) {
            if (rect.contains(*pointer)) return std::pair{page, rect.min.y - grid_area.min.y};
        }
    }
    // Otherwise takes the first cell reaching below the top edge, which is the topmost visible one
    // only if the cells are listed in page order.
    for (const auto& [page, rect] : cells) {
        if (rect.max.y > grid_area.min.y) return std::pair{page, rect.min.y - grid_area.min.y};
    }
    return std::nullopt;
}

// Both targets are the new position of the lowest chosen page. For {2, 3} out of 6 pages, earlier
// is 1 and later is 3. A target stays unset when the block already touches that end.
MoveTargets move_targets(std::span<const PageIndex> chosen, std::uint64_t page_count) {
    MoveTargets t;
    if (chosen.empty()) return t;
    const auto [lo, hi] = std::minmax_element(chosen.begin(), chosen.end());
    if (*lo > 0) t.earlier = *lo - 1;
    if (*hi + 1 < page_count) t.later = *lo + 1;
    return t;
}

std::string size_percent(float thumb_scale) {
    // A scale that is not finite reads as 100%.
    const float s = clamp_thumb_scale(thumb_scale, 1.0f);
    return std::to_string(std::lround(100.0f * s)) + "%";
}

}  // namespace quorvant_ui::canvas::organize
