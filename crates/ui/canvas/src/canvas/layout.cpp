// The page column: per-frame fit, page rectangles in the four display modes, the row of
// one-row mode, display tokens, and the layout switches of a view.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "quorvant_ui/canvas/doc_view.hpp"
#include "rect_util.hpp"

namespace quorvant_ui::canvas {

using detail::distance2;

namespace {

constexpr double kTopMargin = 28;
constexpr double kSideMargin = 70;
constexpr double kGap = 14;
// Twice kSideMargin: a page fitted to the width and centred has 70 left on each side, which is
// just the minimum that layout_column enforces.
constexpr double kFitWidthMargin = 140;
// Twice kTopMargin, the space above and below a single row; layout_column adds the same amount to
// the row's height.
constexpr double kFitHeightMargin = 56;
constexpr double kScale = 4.0 / 3.0;

bool quarter_turned(std::uint16_t rotation) { return rotation == 90 || rotation == 270; }

// The page's display size at the view rotation, in points.
std::pair<double, double> shown_size(const PageInfo& p, std::uint16_t rotation) {
    const double w = p.size.first, h = p.size.second;
    if (quarter_turned(rotation)) return {h, w};
    return {w, h};
}

// Squared distance from a point to a rectangle (0 inside); an inverted rectangle is infinitely
// far.

// One side of a page snapped to whole device pixels, so abutting pages leave no seam.
double snapped_side(double side_points, double scale, double ppp) {
    const double px = side_points * ppp * scale - 0.01;
    if (!std::isfinite(px)) return 1.0 / ppp;
    const double whole = std::min(std::ceil(px), 4294967295.0);
    return std::max(1.0, whole) / ppp;
}

}  // namespace

// Returns the zero-based pages of the row that holds the current page, which is first limited to
// the last page. With a cover the rows are 0, 1-2, 3-4; without one they are 0-1, 2-3.
std::vector<PageIndex> shown_row(const DocView& view, std::uint64_t n) {
    if (n == 0) return {};
    PageIndex c = std::min<PageIndex>(n - 1, view.page);
    if (view.layout == PageLayout::Single) return {c};
    if (view.cover && c == 0) return {0};
    if (view.cover) {
        // An even page is the right half of its spread. Page 0 has already returned, so the
        // subtraction cannot go below zero.
        if (c % 2 == 0) c -= 1;
    } else if (c % 2 == 1) {
        c -= 1;
    }
    // The last spread may hold one page: with a cover and four pages, page 3 stands alone.
    if (c < n - 1) return {c, c + 1};
    return {c};
}

// The pair is (two_up, continuous), in the order that set_display takes. White space at the ends
// and ASCII case are ignored; unknown or empty text gives nullopt.
std::optional<std::pair<bool, bool>> parse_display_token(std::string_view token) {
    // isspace is undefined for a negative char, hence the cast.
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.front())))
        token.remove_prefix(1);
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
        token.remove_suffix(1);
    std::string t(token);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (t == "single") return std::pair{false, false};
    if (t == "continuous") return std::pair{false, true};
    if (t == "two-up") return std::pair{true, true};
    if (t == "two-page" || t == "two-up-single") return std::pair{true, false};
    return std::nullopt;
}

// Each switch acts only when its value changes, so setting the current display again keeps the
// scroll position. A change scrolls to the top of the current page.
void DocView::set_display(bool two_up, bool continuous_on) {
    const auto reset_scroll = [&] {
        scroll_to = ScrollTo{page, 0};
        reset_wheel();
    };
    if (two_up != (layout == PageLayout::TwoUp)) {
        layout = two_up ? PageLayout::TwoUp : PageLayout::Single;
        reset_scroll();
    }
    if (continuous_on != continuous) {
        continuous = continuous_on;
        whole_document = false;
        reset_scroll();
    }
}

// Switching the gaps moves the pages, so the page nearest the viewport's centre is recorded as an
// anchor first, from the rectangles in `placed`.
void DocView::set_page_gaps(bool on) {
    if (on == page_gaps) return;
    if (!organize && viewport.width() > 0 && viewport.height() > 0 && !placed.empty()) {
        const Vec2 c = viewport.center();
        const std::pair<PageIndex, Rect>* best = nullptr;
        double best_d = std::numeric_limits<double>::infinity();
        for (const auto& entry : placed) {
            // Written as a negation so that NaN sizes are skipped too; the division by width and
            // height below relies on it.
            if (!(entry.second.width() > 0 && entry.second.height() > 0)) continue;
            const double d = distance2(entry.second, c);
            if (best == nullptr || d < best_d) {
                best = &entry;
                best_d = d;
            }
        }
        if (best != nullptr) {
            const Rect& r = best->second;
            // The anchor pairs a point on the page, as fractions, with its offset in the viewport.
            // A page from x 100 to 500 with the centre at 300 gives 0.5; a centre beside the page
            // gives a fraction outside 0 to 1.
            zoom_anchor = ZoomAnchor{best->first,
                                     {(c.x - r.min.x) / r.width(), (c.y - r.min.y) / r.height()},
                                     c - viewport.min};
        }
    }
    page_gaps = on;
}

// Sets view.zoom from the fit mode and, when that visibly changes the zoom, an anchor that holds
// what is at the viewport's top edge. layout_column reads view.zoom, so this has to run before it.
void fit_zoom(DocView& view, std::span<const PageInfo> pages, Vec2 available) {
    // The largest page, which only a fit reads: a long document is not walked for a set zoom.
    double wmax = 1, hmax = 1;
    if (view.fit != Fit::None) {
        for (const auto& p : pages) {
            const auto [w, h] = shown_size(p, view.rotation);
            wmax = std::max(wmax, w);
            hmax = std::max(hmax, h);
        }
    }
    const double f = view.layout == PageLayout::TwoUp ? 2 : 1;
    const double g = view.page_gaps ? kGap : 0;
    // The floor of 100 keeps the usable width positive in a very narrow area.
    const double a = std::max(static_cast<double>(available.x) - kFitWidthMargin, 100.0);
    const float before = view.zoom;
    // An area 1140 wide leaves 1000, so a page 750 wide gets zoom 1. Two-up with gaps, the same
    // page gets (1000 - 14) / 2000 = 0.493.
    const double by_width = (a - (f - 1) * g) / (wmax * kScale * f);
    const double by_height = (static_cast<double>(available.y) - kFitHeightMargin) / (hmax * kScale);
    switch (view.fit) {
    case Fit::Width:
        view.zoom = static_cast<float>(by_width);
        break;
    case Fit::Height:
        view.zoom = static_cast<float>(by_height);
        break;
    case Fit::Page:
        view.zoom = static_cast<float>(std::isnan(by_height) ? by_width : std::min(by_width, by_height));
        break;
    case Fit::None:
        break;
    }
    // Applies to a zoom set by hand as well, not only to a fitted one.
    view.zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);

    // A pending anchor or scroll already decides the position and must not be replaced; before the
    // first layout there is no position to hold.
    if (!view.laid_out || view.zoom_anchor || view.scroll_to || view.dest_anchor) return;
    // The tolerance ignores float rounding, so an unchanged fit sets no anchor.
    if (!(std::fabs(view.zoom - before) > 0.0001f)) return;
    const float y = view.viewport.min.y;
    const float half = available.x / 2;
    // First choice is the page under the top edge. With the edge at 300 and a page from 100 to
    // 500, the point halfway down the page stays at the top.
    for (const auto& [p, r] : view.placed) {
        if (r.min.y <= y && y < r.max.y) {
            const float h = r.height();
            const float fy = h > 0 ? std::clamp((y - r.min.y) / h, 0.0f, 1.0f) : 0.0f;
            view.zoom_anchor = ZoomAnchor{p, {0.5f, fy}, {half, 0}};
            return;
        }
    }
    // Otherwise the first placed page below the edge is held, with its distance from the edge
    // kept.
    for (const auto& [p, r] : view.placed) {
        if (r.min.y >= y) {
            view.zoom_anchor = ZoomAnchor{p, {0.5f, 0}, {half, r.min.y - y}};
            return;
        }
    }
    // Here the placed pages lie above the edge, so the bottom of the last one is brought to it.
    if (!view.placed.empty()) {
        const auto& [p, r] = view.placed.back();
        view.zoom_anchor = ZoomAnchor{p, {0.5f, 1}, {half, std::max(r.max.y - y, 0.0f)}};
        return;
    }
    view.zoom_anchor = ZoomAnchor{view.page, {0.5f, 0}, {half, 28}};
}

// Places all pages in column coordinates, in one-row mode too; there content_shift and
// content_height describe the part that is shown. Nothing in the view is changed.
ColumnLayout layout_column(const DocView& view, std::span<const PageInfo> pages, Vec2 available,
                           float ppp_f) {
    ColumnLayout out;
    const std::size_t n = pages.size();
    const double f = view.layout == PageLayout::TwoUp ? 2 : 1;
    const double g = view.page_gaps ? kGap : 0;
    const double s = static_cast<double>(view.zoom) * kScale;
    // A zero, negative or non-finite pixel ratio counts as 1, since snapped_side divides by it.
    const double ppp = ppp_f > 0 && std::isfinite(ppp_f) ? static_cast<double>(ppp_f) : 1.0;

    // The widest page sets the width for a column or spreads. A single page shown alone uses its
    // own width, so a wide page elsewhere causes no horizontal scrolling.
    double wc = 0;
    if (view.layout == PageLayout::TwoUp || view.continuous) {
        for (const auto& p : pages) wc = std::max(wc, shown_size(p, view.rotation).first);
    } else if (n > 0) {
        wc = shown_size(pages[std::min<std::size_t>(view.page, n - 1)], view.rotation).first;
    }
    // A fitted zoom is a float: the column it gives may come out a few millionths of a point
    // wider than the area, and any excess shows a horizontal scroll bar. Less than half a
    // point is that rounding, not width the view lacks.
    const double needed = wc * s * f + kFitWidthMargin;
    out.content_width = needed < static_cast<double>(available.x) + 0.5
                            ? static_cast<double>(available.x)
                            : needed;
    if (n == 0) {
        out.content_width = std::max(static_cast<double>(available.x), kFitWidthMargin);
        out.content_height = 0;
        return out;
    }

    std::vector<std::pair<double, double>> sizes;
    sizes.reserve(n);
    for (const auto& p : pages) {
        const auto [w, h] = shown_size(p, view.rotation);
        // Without gaps the pages touch, so their sides must be whole pixels; with gaps the exact
        // size is kept.
        if (view.page_gaps)
            sizes.emplace_back(w * s, h * s);
        else
            sizes.emplace_back(snapped_side(w, s, ppp), snapped_side(h, s, ppp));
    }

    out.pages.resize(n);
    double y = kTopMargin;
    if (view.layout == PageLayout::Single) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto [w, h] = sizes[i];
            // Centred, but never closer than kSideMargin to the left edge: width 1000 and a page
            // of 600 give x = 200.
            const double x = std::max((out.content_width - w) / 2, kSideMargin);
            out.pages[i] = {x, y, x + w, y + h};
            y += h + g;
        }
    } else {
        std::size_t i = 0;
        bool first = true;
        while (i < n) {
            const std::size_t count = (view.cover && first) ? 1 : std::min<std::size_t>(2, n - i);
            double row_w = 0, row_h = 0;
            for (std::size_t k = i; k < i + count; ++k) {
                row_w += sizes[k].first;
                row_h = std::max(row_h, sizes[k].second);
            }
            row_w += static_cast<double>(count - 1) * g;
            // The cover takes the right-hand place of a spread. With width 1000 and gap 14 it
            // starts at 507, where the right page of an equal pair also starts: two pages of 300
            // begin at 193 and 507.
            double x = (view.cover && first) ? std::max((out.content_width + g) / 2, kSideMargin)
                                             : std::max((out.content_width - row_w) / 2, kSideMargin);
            for (std::size_t k = i; k < i + count; ++k) {
                const auto [w, h] = sizes[k];
                // The shorter page of a spread is centred against the taller: heights 800 and 600
                // put it 100 lower.
                const double top = y + (row_h - h) / 2;
                out.pages[k] = {x, top, x + w, top + h};
                x += w + g;
            }
            y += row_h + g;
            i += count;
            first = false;
        }
    }

    if (view.continuous) {
        double bottom = 0;
        // Taken from the rectangles because `y` already includes the gap after the last row.
        for (const auto& r : out.pages) bottom = std::max(bottom, r.y1);
        out.content_height = bottom + kTopMargin;
        return out;
    }
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (PageIndex p : shown_row(view, n)) {
        top = std::min(top, out.pages[p].y0);
        bottom = std::max(bottom, out.pages[p].y1);
    }
    // Moving the column up by this much puts the row at the top margin. A row from 1828 to 2628
    // gives a shift of 1800 and a height of 856.
    out.content_shift = top - kTopMargin;
    out.content_height = bottom - top + kFitHeightMargin;
    // One point of excess is tolerated, so that row still fits an area 855 high.
    out.row_fits = static_cast<double>(available.y) + 1 >= out.content_height;
    return out;
}

// Keeps one layout and returns a reference to it; the next call with other inputs overwrites what
// the reference shows.
const ColumnLayout& ColumnMemo::layout(const DocView& view, std::span<const PageInfo> pages,
                                       Vec2 available, float ppp) {
    // These are the view fields that layout_column and shown_row read. A new field read there must
    // be added here, or a stale column is returned. Floats are compared by their bits, so a NaN
    // equals itself and does not force a new layout on each call.
    const Inputs now{std::bit_cast<std::uint32_t>(view.zoom),
                     std::bit_cast<std::uint32_t>(available.x),
                     std::bit_cast<std::uint32_t>(available.y),
                     std::bit_cast<std::uint32_t>(ppp),
                     view.layout,
                     view.continuous,
                     view.page_gaps,
                     view.cover,
                     view.rotation,
                     view.page};
    // Width in the upper 32 bits and height in the lower, so one comparison covers both.
    auto bits = [](const PageInfo& p) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(p.size.first)} << 32 |
               std::bit_cast<std::uint32_t>(p.size.second);
    };
    bool same = valid_ && now == inputs_ && sizes_.size() == pages.size();
    for (std::size_t i = 0; same && i < pages.size(); ++i) same = sizes_[i] == bits(pages[i]);
    if (same) return out_;
    out_ = layout_column(view, pages, available, ppp);
    inputs_ = now;
    sizes_.resize(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) sizes_[i] = bits(pages[i]);
    valid_ = true;
    return out_;
}

}  // namespace quorvant_ui::canvas
