#pragma once
// Pieces of the page pass shared by draw_pages and draw_page, and the pure parts of them that
// tests check alone.

#include <optional>
#include <string>
#include <string_view>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"

namespace quorvant_ui::canvas::paint {

inline constexpr double kNearMargin = 400;  // points around the viewport where pages do work
inline constexpr double kSlowWait = 6;      // seconds before the placeholder's long text
inline constexpr std::size_t kHintChars = 160;

quorvant_toolkit::Color color(const Rgba& premultiplied);

// The first `n` code points of UTF-8 text, never cutting inside a sequence.
std::string_view first_code_points(std::string_view text, std::size_t n);
// The text with code points removed from its end one at a time and "…" appended until
// `fits` accepts it; none when even "…" alone does not fit.
template <class Fits>
std::optional<std::string> ellipsize(std::string_view text, Fits fits);

// The hint of the calculation order for the listing, before fitting; none when nothing shows.
std::optional<std::string> calc_hint_text(const CalcOrderListing& listing,
                                          std::uint64_t changes, PageHooks& hooks);

// Steps of draw_pages after the pages.
void calc_order_hint(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx);
void edge_auto_scroll(quorvant_toolkit::Context& ctx, DocView& view, PaintCx& cx,
                      ColumnViewport& viewport);
void settle_current_page(DocView& view, PaintCx& cx);
// The form widgets, links and comments of the pages just drawn as nodes of the accessibility
// tree, with ids made from `column`.
void page_nodes(quorvant_toolkit::Ui& ui, const DocView& view, const ColumnFrame& frame,
                quorvant_toolkit::Id column);

// ---- template ----

std::size_t last_code_point_start(std::string_view text);

template <class Fits>
std::optional<std::string> ellipsize(std::string_view text, Fits fits) {
    if (fits(std::string(text))) return std::string(text);
    std::string_view t = text;
    while (!t.empty()) {
        t = t.substr(0, last_code_point_start(t));
        std::string candidate = std::string(t) + "\u2026";
        if (fits(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::canvas::paint
