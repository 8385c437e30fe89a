// The add-text tool's draft: making it, its growth, the characters it cannot hold, the edit it
// ends in, and the mapping of view-space boxes to the screen and back.

#include "quorvant_ui/tools/content_ui/content_ui.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/editing/editing.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::content_ui {

namespace ed = quorvant_engine::edit;
namespace tk = quorvant_toolkit;
namespace layout = quorvant_edit::added::layout;

namespace {

// Converts page rectangles to the screen and screen points back to the page, and sizes the draft's
// box as its text grows. Page rectangles run left, bottom, right, top with y upwards while the
// screen's y runs down, so both mappings flip y with the page height and apply the view's rotation
// to page fractions. The grown box is kept in the view and reused while content, zoom and page
// width stay the same.
constexpr double kLineHeight = 1.2;

// (u, v) of a page-normalised point turned with the view.
tk::Vec2 turn(std::uint16_t r, tk::Vec2 p) {
    switch (r) {
    case 90: return {1 - p.y, p.x};
    case 180: return {1 - p.x, 1 - p.y};
    case 270: return {p.y, 1 - p.x};
    default: return p;
    }
}

// Inverse of turn: at 90, turn takes (0.2, 0.3) to (0.7, 0.2) and this takes it back.
tk::Vec2 unturn(std::uint16_t r, tk::Vec2 p) {
    switch (r) {
    case 90: return {p.y, 1 - p.x};
    case 180: return {1 - p.x, 1 - p.y};
    case 270: return {1 - p.y, p.x};
    default: return p;
    }
}

Rect4 ordered_rect4(Rect4 r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

}  // namespace

std::string undrawable_message(char32_t c) {
    return i18n::fmt(i18n::t("The PDF text fonts can't draw \u201c{c}\u201d ({code}). Choose supported text."),
                     {{"c", editing::utf8(c)}, {"code", editing::code_point(c)}});
}

tk::Rect screen_rect(const canvas::xform::PageXform& xf,
                     std::span<const quorvant_render::inspect::PageInfo> pages, std::uint64_t page,
                     const Rect4& r) {
    if (page >= pages.size()) return {};
    const float w = xf.view_size.x, h = xf.view_size.y;
    const float H = pages[page].size.second;
    tk::Vec2 a{static_cast<float>(r[0]) / w, (H - static_cast<float>(r[3])) / h};
    tk::Vec2 b{static_cast<float>(r[2]) / w, (H - static_cast<float>(r[1])) / h};
    // With w 600 and both heights 800, {60, 700, 300, 760} gives a (0.1, 0.05) and b (0.5, 0.125).
    // At 90 they become (0.95, 0.1) and (0.875, 0.5), so a is no longer the left corner and the
    // result needs minima and maxima.
    a = turn(xf.rotation, a);
    b = turn(xf.rotation, b);
    const tk::Vec2 size = xf.screen.max - xf.screen.min;
    const tk::Vec2 s{xf.screen.min.x + a.x * size.x, xf.screen.min.y + a.y * size.y};
    const tk::Vec2 t{xf.screen.min.x + b.x * size.x, xf.screen.min.y + b.y * size.y};
    // A NaN component takes s.
    auto lo = [](float p, float q) { return q < p ? q : p; };
    auto hi = [](float p, float q) { return q > p ? q : p; };
    return {{lo(s.x, t.x), lo(s.y, t.y)}, {hi(s.x, t.x), hi(s.y, t.y)}};
}

std::array<double, 2> to_display(const canvas::xform::PageXform& xf,
                                 std::span<const quorvant_render::inspect::PageInfo> pages,
                                 std::uint64_t page, tk::Vec2 p) {
    if (page >= pages.size()) return {};
    const tk::Vec2 size = xf.screen.max - xf.screen.min;
    // The floor avoids a division by zero when the page has no extent on screen.
    tk::Vec2 n{(p.x - xf.screen.min.x) / std::max(size.x, 0.001f),
               (p.y - xf.screen.min.y) / std::max(size.y, 0.001f)};
    n = unturn(xf.rotation, n);
    const float w = xf.view_size.x, h = xf.view_size.y;
    const float H = pages[page].size.second;
    return {static_cast<double>(n.x * w), static_cast<double>(H - n.y * h)};
}

Rect4 grown_rect(ContentView& view, const TextDraft& draft, float zoom, double page_width,
                 float field_width) {
    const TextContent content = draft.content();
    // field_width is not part of the key, so callers must derive it from the content and zoom
    // alone.
    if (view.growth && view.growth->content == content && view.growth->zoom == zoom &&
        view.growth->page_width == page_width)
        return view.growth->rect;
    Rect4 out;
    if (draft.editing && draft.text == draft.starting_text) {
        out = draft.starting_rect;
    } else {
        const Rect4& o = draft.starting_rect;
        // The field's width is in screen units: 160 at zoom 2 is 80 on the page, and 82 with the
        // margin.
        const double width =
            std::max(layout::text_width(content), static_cast<double>(field_width / std::max(zoom, 0.001f))) + 2;
        // Left and top stay fixed. The box gets no narrower than it started unless the page's
        // right edge cuts it short.
        const double x1 = o[0] + std::min(std::max(o[2] - o[0], width), std::max(page_width - o[0], 1.0));
        TextContent at = content;
        at.rect = {o[0], o[1], x1, o[3]};
        const std::size_t n = layout::lines(at).size();
        // Two lines at size 12 below a top of 720 put the bottom at 720 - 12 * 2 * 1.2 = 691.2;
        // empty text still gets one line.
        out = ordered_rect4({o[0], o[3] - draft.size * static_cast<double>(std::max<std::size_t>(n, 1)) * kLineHeight,
                          x1, o[3]});
    }
    view.growth = Growth{content, zoom, page_width, out};
    return out;
}

}  // namespace quorvant_ui::tools::content_ui
