/*
 * Works out where comments lie on a page and how large they are, in user space with y growing
 * upwards, also on pages turned by 90, 180 or 270 degrees. Typed text is measured and wrapped to
 * count its lines, and the result becomes a rectangle hung from a clicked point or grown from a
 * dragged frame. Further functions decide which comments can be resized or reshaped, move one
 * vertex, and pick the corner an edit card is anchored to. Apart from one shared text writer,
 * nothing is kept between calls.
 */
#include "quorvant_ui/tools/comments/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <numbers>
#include <string>

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_fonts/std14.hpp"

namespace quorvant_ui::tools::comments::geometry {

namespace ins = quorvant_render::inspect;
namespace std14 = quorvant_fonts::std14;

namespace {

// Smallest page side used as a divisor, so an empty or inverted visible box causes no division by
// zero.
constexpr double kFloor = 0.001;

// Keeps empty lines: "a\n" gives "a" and "", and empty text gives one empty line. The views point
// into the caller's text and must not outlive it.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Measured as the text box draws it: a face that has the characters WinAnsi lacks, and
// right-to-left or joining text shaped, so the box typed is the box drawn.
double drawn_width(std::string_view text, double size) {
    // Built on the first call and reused, since measuring runs once per line and again during
    // wrapping.
    static const quorvant_annot::appearance::covered::Writer writer;
    return writer.width(text, size);
}

// Never less than one, so a box without text still has the height of a line.
std::size_t wrapped_lines(std::string_view text, double size, double width) {
    return std::max<std::size_t>(std14::wrap_with(text, size, width, drawn_width).size(), 1);
}

bool all_finite(const UserRect& r) {
    return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
}

// A user point in displayed page units (origin top left, y down).
std::array<double, 2> to_displayed(const ins::PageInfo& page, UserPoint p) {
    const double x0 = page.visible_box.x0, y0 = page.visible_box.y0;
    const double x1 = page.visible_box.x1, y1 = page.visible_box.y1;
    const double bw = std::max(x1 - x0, kFloor), bh = std::max(y1 - y0, kFloor);
    // Fractions of the visible box from its top left; v is measured downwards, which flips the y
    // axis.
    const double u = (p[0] - x0) / bw, v = (y1 - p[1]) / bh;
    std::array<double, 2> t{u, v};
    // Turns the fractions, not the lengths, so page.size must already be the displayed size. At 90
    // the unturned top left (0, 0) lands at (1, 0), the top right.
    switch (page.rotation) {
    case 90: t = {1 - v, u}; break;
    case 180: t = {1 - u, 1 - v}; break;
    case 270: t = {v, 1 - u}; break;
    default: break;
    }
    return {t[0] * static_cast<double>(page.size.first),
            t[1] * static_cast<double>(page.size.second)};
}

}  // namespace

UserRect text_box_rect(UserPoint at, std::string_view text, std::uint16_t page_rotation,
                       double font_size) {
    double widest = 0;
    bool any = false;
    if (!text.empty()) {
        for (std::string_view line : split_lines(text)) {
            any = true;
            widest = std::max(widest, drawn_width(line, font_size));
        }
    }
    const double raw = widest + 4 + 4;
    const double width = any ? std::clamp(raw, 40.0, 300.0) : std::clamp(8.0, 40.0, 300.0);
    const std::size_t lines = wrapped_lines(text, font_size, width - 4);
    const double height = font_size * static_cast<double>(lines) * 1.2 + 4 + 2;
    const double x = at[0], y = at[1];
    UserRect r;
    // Grows the box along the displayed right and down directions: at 90 those are +y and +x in
    // user space, so width and height change places.
    switch (page_rotation) {
    case 90: r = {x, y, x + height, y + width}; break;
    case 180: r = {x - width, y, x, y + height}; break;
    case 270: r = {x - height, y - width, x, y}; break;
    default: r = {x, y - height, x + width, y}; break;
    }
    if (!all_finite(r)) r = {x, y - height, x + width, y};
    return r;
}

// The corner is returned in user space but the width and height in displayed units. The two points
// may come in any order, as the smaller coordinates are taken as top and left.
DrawnBox drawn_box(const ins::PageInfo& page, UserPoint first, UserPoint last) {
    const auto a = to_displayed(page, first), b = to_displayed(page, last);
    const double left = std::min(a[0], b[0]), top = std::min(a[1], b[1]);
    const auto [ux, uy] = page.view_to_user(static_cast<float>(left), static_cast<float>(top));
    return {{ux, uy}, std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1])};
}

UserRect drawn_text_box_rect(const ins::PageInfo& page, const DrawnBox& box,
                             std::string_view text, double font_size, double border_width) {
    // Border and padding on both sides: a border of 1 takes (1 + 2) × 2 = 6 from the width.
    const double inset = (std::max(border_width, 0.0) + 2) * 2;
    const std::size_t lines = wrapped_lines(text, font_size, std::max(box.width - inset, 1.0));
    const double needed = inset + font_size * static_cast<double>(lines) * 1.2 + 2;
    const auto corner = to_displayed(page, box.corner);
    double left = corner[0], top = corner[1], height = box.height;
    const double page_h = static_cast<double>(page.size.second);
    // A frame too low for its text grows downwards and is pushed up where the page ends: on a page
    // 800 high, a need of 50 from top 780 starts at 750. Text that needs more than the page leaves
    // the drawn height as it was.
    if (height < needed && needed <= page_h) {
        height = needed;
        top = std::clamp(top, 0.0, page_h - needed);
    }
    const auto q = page.view_rect_to_quad(static_cast<float>(left), static_cast<float>(top),
                                          static_cast<float>(left + box.width),
                                          static_cast<float>(top + height));
    // The quad holds four x, y pairs; on a turned page their order differs, so the extremes of all
    // four are taken.
    UserRect r{q[0], q[1], q[0], q[1]};
    for (std::size_t i = 2; i < 8; i += 2) {
        r[0] = std::min(r[0], q[i]);
        r[2] = std::max(r[2], q[i]);
        r[1] = std::min(r[1], q[i + 1]);
        r[3] = std::max(r[3], q[i + 1]);
    }
    if (!all_finite(r)) {
        const double x = box.corner[0], y = box.corner[1];
        r = {x, y - height, x + box.width, y};
    }
    return r;
}

// A callout is left out although it is FreeText too; a FreeText without an intent counts as a
// plain box.
bool resizable(const ins::Annotation& a) {
    const std::string_view s = a.subtype;
    if (s == "FreeText") return a.intent.value_or("") != "FreeTextCallout";
    return s == "Ink" || s == "Stamp" || s == "Square" || s == "Circle";
}

// Shares no subtype with resizable, so a comment offers either vertices or grips, never both.
// Intents ending in "Dimension" are refused.
bool reshapable(const ins::Annotation& a) {
    const std::string_view s = a.subtype;
    if (s != "Line" && s != "Polygon" && s != "PolyLine") return false;
    if (a.vertices.empty() || a.locked) return false;
    return !(a.intent && a.intent->ends_with("Dimension"));
}

// Returns a changed copy; an index out of range gives the vertices back unchanged.
std::vector<std::pair<float, float>> reshaped(std::span<const std::pair<float, float>> vertices,
                                              std::size_t index, UserPoint to, bool constrain) {
    std::vector<std::pair<float, float>> out(vertices.begin(), vertices.end());
    if (index >= out.size()) return out;
    double x = to[0], y = to[1];
    std::optional<std::pair<float, float>> anchor;
    // The neighbour the angle is measured from: the vertex before, or the second one when the
    // first is moved. A lone vertex has none and moves freely.
    if (index > 0) anchor = out[index - 1];
    else if (out.size() >= 2) anchor = out[1];
    if (constrain && anchor) {
        const double ax = anchor->first, ay = anchor->second;
        const double dx = x - ax, dy = y - ay;
        const double d = std::hypot(dx, dy);
        const double step = std::numbers::pi / 4;
        // Snaps to the nearest multiple of 45 degrees and keeps the distance: from (0, 0), a
        // pointer at (10, 1) gives about (10.05, 0).
        const double angle = std::round(std::atan2(dy, dx) / step) * step;
        x = ax + d * std::cos(angle);
        y = ay + d * std::sin(angle);
    }
    out[index] = {static_cast<float>(x), static_cast<float>(y)};
    return out;
}

}  // namespace quorvant_ui::tools::comments::geometry

namespace quorvant_ui::tools::comments::paint {

std::array<double, 2> edit_anchor(std::span<const quorvant_render::inspect::PageInfo> pages,
                                  const quorvant_render::inspect::Annotation& a) {
    namespace ins = quorvant_render::inspect;
    // A page index out of range uses a default page instead of reading past the span.
    const ins::PageInfo page = a.page < pages.size() ? pages[a.page] : ins::PageInfo{};
    const ins::Rect r = a.shown_rect(page.rotation);
    const double x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
    const std::array<std::array<double, 2>, 4> corners{{{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}}};
    const double bx0 = page.visible_box.x0, by1 = page.visible_box.y1;
    std::array<double, 2> best = corners[0];
    double best_sum = std::numeric_limits<double>::infinity();
    for (const auto& c : corners) {
        const double u = c[0] - bx0, v = by1 - c[1];
        // The corner with the smallest displayed x + y is the top left. Constants are dropped as
        // they do not affect the order: at 90, (1 − v) + u becomes u − v.
        double s = u + v;
        switch (page.rotation) {
        // Displayed (x, y) is (1 − v, u) at 90, (1 − u, 1 − v) at 180, (v, 1 − u) at 270.
        case 90: s = u - v; break;
        case 180: s = -u - v; break;
        case 270: s = v - u; break;
        default: break;
        }
        // Strictly less, so the first corner wins a tie, and a sum that is not a number never
        // replaces the starting corner.
        if (s < best_sum) {
            best_sum = s;
            best = c;
        }
    }
    return best;
}

}  // namespace quorvant_ui::tools::comments::paint
