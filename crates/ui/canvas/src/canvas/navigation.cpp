// Moving a view within its document: page jumps with their history, typed pages and labels,
// page and spread steps, destinations, and the position a new bookmark records.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "quorvant_ui/canvas/doc_view.hpp"
#include "rect_util.hpp"

namespace quorvant_ui::canvas {

using detail::distance2;

namespace {

constexpr std::size_t kHistoryLimit = 200;
// A destination point lands this far right of the viewport's left edge, on its top edge.
constexpr float kDestOffsetX = 70;

using quorvant_render::inspect::DestView;

// Folds only A to Z; other bytes must match exactly, so accented letters differ by case.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Length of the Unicode white-space character at the start of s (0 when none).
std::size_t space_at(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // A byte past the end reads as 0, which matches none of the tests below, so a cut-off sequence
    // is no space.
    const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    // U+2000 to U+200A, U+2028, U+2029 and U+202F.
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 ||
                                      b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string_view trim_unicode(std::string_view s) {
    while (std::size_t n = space_at(s)) s.remove_prefix(n);
    // From the back: find the last position where a space sequence ends the text.
    for (bool again = true; again && !s.empty();) {
        again = false;
        // The space must fill the tail exactly. For a text ending in C2 A0, length 1 fails on A0
        // and length 2 matches; the search then starts again on the shorter text.
        for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
            const std::string_view tail = s.substr(s.size() - len);
            if (space_at(tail) == len) {
                s.remove_suffix(len);
                again = true;
                break;
            }
        }
    }
    return s;
}

using detail::unturn;

}  // namespace

// Stores the page being left, so it must run before `page` changes. A jump to the current page
// changes neither list.
void DocView::record_history(PageIndex p) {
    if (p == page) return;
    // A page already on top of the list is not stored twice.
    if (back.empty() || back.back() != page) {
        back.push_back(page);
        // Beyond the limit the oldest entry is dropped.
        if (back.size() > kHistoryLimit) back.erase(back.begin());
    }
    // A new jump ends the path that led forward.
    forward.clear();
}

// Takes `p` as it is: the callers here limit it to the document first. `page` is set last because
// record_history compares against the old value.
void DocView::jump(PageIndex p) {
    if (find) find->release_start();
    record_history(p);
    reset_wheel();
    scroll_to = ScrollTo{p, 0};
    page = p;
}

void DocView::go_to_page(PageIndex p) {
    // The test for zero keeps the unsigned subtraction from wrapping in an empty document.
    const PageIndex last = page_count == 0 ? 0 : page_count - 1;
    jump(std::min(p, last));
}

std::string DocView::current_page_label(std::optional<std::string_view> label) const {
    if (label && !label->empty()) return std::string(*label);
    // Without a label the one-based number is shown: page 4 reads "5".
    return std::to_string(page + 1);
}

// Labels come before numbers: if page 9 is labelled "1", typing "1" elsewhere goes there and not
// to the first page. Returns false, with nothing changed, when the text names no page.
bool DocView::go_to_typed(std::string_view text, std::span<const std::string> labels) {
    if (page < page_count) {
        std::optional<std::string_view> own;
        if (page < labels.size()) own = labels[page];
        // Confirming the unchanged field does nothing, so the scroll position and history stay. It
        // also keeps the view in place when another page has the same label.
        if (text == current_page_label(own)) return true;
    }
    const std::string_view t = trim_unicode(text);
    std::optional<PageIndex> target;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Empty labels are skipped so that blank input cannot match them; among equal labels the
        // first page wins.
        if (!labels[i].empty() && ascii_iequals(labels[i], t)) {
            target = i;
            break;
        }
    }
    if (!target) {
        std::string_view digits = t;
        // from_chars does not accept a plus sign, so one is removed here: "+7" leads to index 6.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        if (digits.empty()) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // A number too large for 64 bits sets `ec`; zero is refused because n - 1 would wrap.
        if (ec != std::errc() || end != digits.data() + digits.size() || n == 0) return false;
        target = n - 1;
    }
    // A number past the end is refused, whereas go_to_page limits it to the last page.
    if (*target >= page_count) return false;
    jump(*target);
    return true;
}

// Moves by one page in single layout and by one spread in two-up, where the target is the first
// page of the spread.
void DocView::step_page(bool next) {
    const PageIndex last = page_count == 0 ? 0 : page_count - 1;
    const PageIndex c = page;
    std::optional<PageIndex> target;
    if (layout == PageLayout::Single) {
        if (next)
            target = c + 1;
        else if (c > 0)
            target = c - 1;
    } else if (cover) {
        // The first page of the current spread, with rows 0, 1-2, 3-4. From page 4 it is 3, so
        // next gives 5 and back gives 1; from page 2 it is 1, and back gives the cover.
        const PageIndex f = c == 0 ? 0 : (c % 2 == 1 ? c : c - 1);
        if (next)
            target = c == 0 ? 1 : f + 2;
        else if (f != 0)
            target = f >= 2 ? f - 2 : 0;
    } else {
        // Rows are 0-1, 2-3: from page 3 this is 2, so next gives 4 and back gives 0.
        const PageIndex f = c - c % 2;
        if (next)
            target = f + 2;
        else if (f != 0)
            target = f - 2;
    }
    if (!target) return;
    // A step past the end is dropped, not limited, so the last spread does not scroll or enter the
    // history.
    if (next && *target > last) return;
    jump(std::min(*target, last));
}

// Moves one entry between the lists: with back holding 2 and 5 and page 8 shown, going back shows
// 5 and leaves 2 in back and 8 in forward. It does not use jump, which would clear the forward
// list.
bool DocView::view_history(bool forward_dir) {
    auto& source = forward_dir ? forward : back;
    auto& other = forward_dir ? back : forward;
    if (source.empty()) return false;
    if (find) find->release_start();
    const PageIndex e = source.back();
    source.pop_back();
    other.push_back(page);
    const PageIndex last = page_count == 0 ? 0 : page_count - 1;
    // An entry may lie past the end if the page count has shrunk since it was stored.
    const PageIndex p = std::min(e, last);
    reset_wheel();
    scroll_to = ScrollTo{p, 0};
    page = p;
    return true;
}

void DocView::go_to_dest(PageIndex p, const DestView& view, const DocInfo& info) {
    // 1. An XYZ destination that leaves left or top open keeps the current position's value.
    std::pair<std::optional<float>, std::optional<float>> current;
    if (const auto* xyz = view.get<DestView::Xyz>(); xyz && (!xyz->left || !xyz->top)) {
        // The spot where a destination point is placed, so a value left open is read from what is
        // there now.
        const Vec2 probe{viewport.min.x + kDestOffsetX, viewport.min.y};
        const bool have_viewport = viewport.max.x >= viewport.min.x && viewport.max.y >= viewport.min.y;
        const std::pair<PageIndex, xform::PageXform>* best = nullptr;
        double best_d = std::numeric_limits<double>::infinity();
        if (have_viewport) {
            for (const auto& entry : page_xforms) {
                if (detail::is_empty(entry.second.screen)) continue;
                const double d = distance2(entry.second.screen, probe);
                // On equal distance the lower page wins, whatever the order of page_xforms.
                if (best == nullptr || d < best_d || (d == best_d && entry.first < best->first)) {
                    best = &entry;
                    best_d = d;
                }
            }
        }
        if (best != nullptr && best->first < info.pages.size()) {
            const auto& x = best->second;
            const PageInfo& pi = info.pages[best->first];
            // A probe beside the page is moved to the nearest point on it.
            const Vec2 clamped{std::clamp(probe.x, x.screen.min.x, x.screen.max.x),
                               std::clamp(probe.y, x.screen.min.y, x.screen.max.y)};
            // The floor of 0.001 avoids a division by zero on a page with no extent.
            const Vec2 n{(clamped.x - x.screen.min.x) / std::max(x.screen.width(), 0.001f),
                         (clamped.y - x.screen.min.y) / std::max(x.screen.height(), 0.001f)};
            const Vec2 u = unturn(x.rotation, n);
            const float px = std::clamp(u.x * x.view_size.x, 0.0f, pi.size.first);
            const float py = std::clamp(u.y * x.view_size.y, 0.0f, pi.size.second);
            // A value is kept only in a direction where the page, with 140 of margin in width,
            // exceeds the viewport. At 700 wide in a viewport of 800, 840 is too wide, so the left
            // value is kept.
            bool wide = x.screen.width() + 140 > viewport.width();
            bool tall = x.screen.height() > viewport.height();
            // The tests used screen directions while px and py run along the unturned page, so a
            // quarter turn swaps them.
            if (x.rotation == 90 || x.rotation == 270) std::swap(wide, tall);
            current = pi.xyz_for_view(wide ? std::optional<float>(px) : std::nullopt,
                                      tall ? std::optional<float>(py) : std::nullopt);
        }
    }

    // 2. The jump.
    const PageIndex last = page_count == 0 ? 0 : page_count - 1;
    const PageIndex target = std::min(p, last);
    jump(target);
    // Clears an earlier destination's anchor before the early returns below, which would otherwise
    // leave it in force.
    dest_anchor.reset();

    // 3. Only the page of a page that inspection does not know.
    if (target >= info.pages.size()) return;
    const PageInfo& pi = info.pages[target];
    std::optional<float> fx, fy;
    const auto fractions = [&](std::optional<float> left, std::optional<float> top) {
        return pi.dest_fraction(left, top, rotation);
    };

    if (view.is_unspecified()) return;
    if (view.get<DestView::Fit>()) {
        fit = Fit::Page;
        return;
    }
    if (const auto* h = view.get<DestView::FitH>()) {
        fit = Fit::Width;
        std::tie(fx, fy) = fractions(std::nullopt, h->top);
    } else if (const auto* v = view.get<DestView::FitV>()) {
        fit = Fit::Height;
        std::tie(fx, fy) = fractions(v->left, std::nullopt);
    } else if (const auto* xyz = view.get<DestView::Xyz>()) {
        // A missing, zero, negative or non-finite zoom leaves both zoom and fit as they are.
        if (xyz->zoom && std::isfinite(*xyz->zoom) && *xyz->zoom > 0) {
            zoom = std::clamp(*xyz->zoom, kMinZoom, kMaxZoom);
            fit = Fit::None;
            zoom_anchor.reset();
        }
        std::tie(fx, fy) = fractions(xyz->left ? xyz->left : current.first,
                                     xyz->top ? xyz->top : current.second);
    } else if (const auto* r = view.get<DestView::FitR>()) {
        const auto a = fractions(r->left, r->top);
        const auto b = fractions(r->right, r->bottom);
        // Without all four fractions the rectangle has no size, and only the jump remains.
        if (!a.first || !a.second || !b.first || !b.second) return;
        float pw = pi.size.first, ph = pi.size.second;
        if (rotation == 90 || rotation == 270) std::swap(pw, ph);
        // The absolute value allows corners in either order. The fractions refer to the turned
        // page, hence the swapped sizes: 0.25 and 0.75 across 612 points give 306.
        const float rw = std::fabs(*a.first - *b.first) * pw;
        const float rh = std::fabs(*a.second - *b.second) * ph;
        // Below one point or one unit the ratio is useless, so the zoom stays and the rectangle is
        // only centred.
        if (rw >= 1 && rh >= 1 && viewport_size.x >= 1 && viewport_size.y >= 1) {
            // The smaller ratio lets the whole rectangle fit, as far as the zoom limits allow.
            zoom = std::clamp(std::min(viewport_size.x / (rw * kPointScale),
                                       viewport_size.y / (rh * kPointScale)),
                              kMinZoom, kMaxZoom);
            fit = Fit::None;
            zoom_anchor.reset();
        }
        // Ties the rectangle's centre to the viewport's centre.
        dest_anchor = DestAnchor{(*a.first + *b.first) / 2, (*a.second + *b.second) / 2, target,
                                 viewport_size * 0.5f};
        return;
    }
    // With neither fraction known, the jump's scroll to the top of the page stands.
    if (fx || fy) dest_anchor = DestAnchor{fx, fy, target, {kDestOffsetX, 0}};
}

// Tries the selection first, then the page at the top edge. Gives nullopt when neither leads to a
// page in `pages`.
std::optional<DocView::BookmarkPos> DocView::bookmark_position(std::span<const PageInfo> pages) const {
    // 1. The top-left corner (as shown) of the text selection.
    std::vector<quorvant_render::text::Rect> sel_rects;
    if (selection && selection->page() < pages.size()) {
        const auto layer = render.text_layers.find(static_cast<std::uint32_t>(
            std::min<PageIndex>(selection->page(), std::numeric_limits<std::uint32_t>::max())));
        if (layer != render.text_layers.end() && layer->second)
            sel_rects = selection::rects(*selection, *layer->second);
    }
    if (!sel_rects.empty()) {
        // Starting from infinities, a selection whose coordinates are all NaN leaves the corner
        // infinite, and the isfinite test then falls through to the page at the top edge.
        float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
        float x1 = -x0, y1 = -x0;
        for (const auto& r : sel_rects) {
            // Both edges feed the minimum and the maximum, so an inverted rectangle still counts
            // correctly.
            for (const float x : {r.x0, r.x1}) {
                if (std::isnan(x)) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
            for (const float y : {r.y0, r.y1}) {
                if (std::isnan(y)) continue;
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        Vec2 corner{x0, y0};
        // Picks the corner that the turn brings to the top left: at 90 degrees, the one with the
        // smallest x and the largest y.
        if (rotation == 90) corner = {x0, y1};
        if (rotation == 180) corner = {x1, y1};
        if (rotation == 270) corner = {x1, y0};
        if (std::isfinite(corner.x) && std::isfinite(corner.y)) {
            const auto [l, t] = pages[selection->page()].xyz_for_view(corner.x, corner.y);
            return BookmarkPos{selection->page(), l, t};
        }
    }
    // 2. The page at the viewport's top edge.
    const float t = viewport.min.y;
    const std::pair<PageIndex, xform::PageXform>* hit = nullptr;
    for (const auto& e : page_xforms) {
        const Rect& r = e.second.screen;
        // The bottom edge is excluded, so where two pages touch the following one is taken; of two
        // pages side by side, the lower index wins.
        if (r.min.y <= t && t < r.max.y && (hit == nullptr || e.first < hit->first)) hit = &e;
    }
    // With the edge in a gap or above the pages, the highest page that ends below the edge is
    // used.
    if (hit == nullptr) {
        for (const auto& e : page_xforms) {
            const Rect& r = e.second.screen;
            if (!(r.max.y > t)) continue;
            if (hit == nullptr || r.min.y < hit->second.screen.min.y ||
                (r.min.y == hit->second.screen.min.y && e.first < hit->first))
                hit = &e;
        }
    }
    if (hit == nullptr || hit->first >= pages.size()) return std::nullopt;
    const Rect& r = hit->second.screen;
    const PageInfo& pi = pages[hit->first];
    // The fraction of the page above the edge: a page from -200 to 600 with the edge at 0 gives
    // 0.25, and one that starts below the edge gives 0.
    const float e = (std::max(t, r.min.y) - r.min.y) / std::max(r.height(), 0.001f);
    const Vec2 vs = hit->second.view_size;
    std::optional<float> x, y;
    // Only the coordinate that runs down the screen is known: x after a quarter turn, y otherwise.
    // At 180 degrees it counts from the far end, so 0.25 of a height of 800 gives 600.
    switch (hit->second.rotation) {
    case 90:
        x = std::clamp(e * vs.x, 0.0f, pi.size.first);
        break;
    case 180:
        y = std::clamp((1 - e) * vs.y, 0.0f, pi.size.second);
        break;
    case 270:
        x = std::clamp((1 - e) * vs.x, 0.0f, pi.size.first);
        break;
    default:
        y = std::clamp(e * vs.y, 0.0f, pi.size.second);
        break;
    }
    const auto [l, tp] = pi.xyz_for_view(x, y);
    return BookmarkPos{hit->first, l, tp};
}

}  // namespace quorvant_ui::canvas
