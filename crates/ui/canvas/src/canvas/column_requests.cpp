// Scroll and zoom requests applied in the frame that lays out the column, in double.

#include "quorvant_ui/canvas/column_requests.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_ui/canvas/cache.hpp"

namespace quorvant_ui::canvas {

namespace {

// Space kept above a page that is scrolled to, used only while page gaps are on.
constexpr double kGapAbove = 14;
constexpr double kSideSlack = 70;

struct Max {
    double x = 0, y = 0;
};

// Content smaller than the view gives a range of 0 on that axis, so results are never negative and
// can serve as the upper limit in `within`.
Max max_offset(const ColumnLayout& col, Vec2 view) {
    return {std::max(col.content_width - static_cast<double>(view.x), 0.0),
            std::max(col.content_height - static_cast<double>(view.y), 0.0)};
}

// The offset `v` kept within [0, max]; a non-finite value counts as 0.
double within(double v, double max) {
    if (!std::isfinite(v)) return 0;
    return std::min(max, std::max(v, 0.0));
}

// A page past the end lands on the last one: page 9 of a 5-page column gives slot 4. The empty
// check must come first, as size() - 1 would wrap around.
std::optional<std::size_t> page_slot(const ColumnLayout& col, PageIndex p) {
    if (col.pages.empty()) return std::nullopt;
    return static_cast<std::size_t>(std::min<PageIndex>(p, col.pages.size() - 1));
}

}  // namespace

// A requested offset is used once and overrides the first frame's start at the top left. Otherwise
// both axes stay unset, meaning that nothing asked for a position.
ExplicitOffsets base_offsets(DocView& view, bool first_frame) {
    ExplicitOffsets out;
    if (view.requested_offset) {
        out.x = view.requested_offset->first;
        out.y = view.requested_offset->second;
        view.requested_offset.reset();
    } else if (first_frame) {
        out.x = 0;
        out.y = 0;
    }
    return out;
}

// The zoom anchor goes first and returns, so a pending scroll_to waits for a later frame. Each
// request is cleared before its page is looked up, so an empty column drops it instead of trying
// again. Results replace what base_offsets put in `out`.
void apply_scroll_requests(DocView& view, const ColumnLayout& col, Vec2 view_size,
                           ExplicitOffsets& out) {
    const Max max = max_offset(col, view_size);
    if (auto anchor = view.zoom_anchor) {
        view.zoom_anchor.reset();
        const auto q = page_slot(col, anchor->page);
        if (!q) return;
        const DRect& r = col.pages[*q];
        // Puts the anchored point of the page back at its distance from the view's corner: x0 100,
        // width 600, fraction 0.5 and offset 300 give 400 - 300 = 100.
        const double px = r.x0 + static_cast<double>(anchor->fraction.x) * r.width();
        const double py = r.y0 - col.content_shift + static_cast<double>(anchor->fraction.y) * r.height();
        out.x = within(px - static_cast<double>(anchor->offset.x), max.x);
        out.y = within(py - static_cast<double>(anchor->offset.y), max.y);
        return;
    }
    if (auto to = view.scroll_to) {
        view.scroll_to.reset();
        const auto q = page_slot(col, to->page);
        if (!q) return;
        const DRect& r = col.pages[*q];
        const double g = view.page_gaps ? kGapAbove : 0;
        out.y = within(r.y0 - col.content_shift - g + static_cast<double>(to->fraction) * r.height(),
                       max.y);
        // Sideways, the page and its slack should be in view with as little movement as possible.
        // A page from 100 to 700 gives the band 30 to 770; a view 500 wide at 400 moves back to
        // 270.
        const double lo = r.x0 - kSideSlack, hi = r.x1 + kSideSlack;
        const double cur = view.last_offset_x;
        const double vw = view_size.x;
        double x = cur;
        if (vw >= hi - lo) {
            if (!(cur <= lo && cur + vw >= hi)) x = (r.x0 + r.x1) / 2 - vw / 2;
        } else {
            x = std::clamp(cur, lo, hi - vw);
        }
        // A shift of half a point or less leaves the x axis as it was.
        if (std::fabs(x - cur) > 0.5) out.x = within(x, max.x);
    }
}

// Must run after apply_scroll_requests, since it replaces only the axes the anchor names and
// leaves the others as set there.
void apply_dest_anchor(DocView& view, const ColumnLayout& col, Vec2 view_size,
                       ExplicitOffsets& out) {
    auto anchor = view.dest_anchor;
    if (!anchor) return;
    view.dest_anchor.reset();
    const auto q = page_slot(col, anchor->page);
    if (!q) return;
    const Max max = max_offset(col, view_size);
    const DRect& r = col.pages[*q];
    if (anchor->x)
        out.x = within(r.x0 + static_cast<double>(*anchor->x) * r.width() -
                           static_cast<double>(anchor->offset.x),
                       max.x);
    if (anchor->y)
        out.y = within(r.y0 - col.content_shift + static_cast<double>(*anchor->y) * r.height() -
                           static_cast<double>(anchor->offset.y),
                       max.y);
}

// Every change of scale pushes the settle time 0.35 s ahead, so a continuing zoom keeps postponing
// it. The result is a repaint delay in milliseconds, 0 when the scale held.
int note_render_scale(DocView& view, float pixels_per_point, double now) {
    const float s = cache::render_scale(view.zoom, pixels_per_point);
    view.scale_key = cache::scale_key(s);
    if (std::fabs(s - view.last_scale) > 1.1920929e-7f) {
        view.last_scale = s;
        view.zoom_settle_until = now + 0.35;
        return 380;
    }
    return 0;
}

bool text_selection_for(std::uint8_t tool, std::uint8_t sub_mode, bool preparing_form) {
    switch (tool) {
    case 0:
        return !preparing_form;
    case 1:
        return false;
    case 2:
        return sub_mode == 2 || sub_mode == 3 || sub_mode == 4 || sub_mode == 5 || sub_mode == 16;
    case 8:
    case 17:
        return true;
    default:
        return false;
    }
}

// The permission bits count only for an encrypted file with a handler that was not opened as
// owner; otherwise the defaults stand. Bits are numbered from 1, so bit(6) tests the value 32:
// with p = 32 alone, annotating and form filling are allowed, the rest is not. text_selection is
// left to the caller.
Switches permission_switches(const Access& a) {
    Switches s;
    if (!a.encrypted || !a.has_handler || a.owner) return s;
    const auto bit = [&](int n) { return (a.p & (1u << (n - 1))) != 0; };
    s.may_annotate = bit(6);
    s.may_copy = bit(5);
    s.may_fill_forms = bit(9) || bit(6);
    s.may_assemble = bit(11) || bit(4);
    s.may_modify = bit(4);
    return s;
}

}  // namespace quorvant_ui::canvas
