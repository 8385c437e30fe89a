// The view's own parts of the page overlays: the painter over the toolkit, the links of a page,
// the labels and the colours the overlay steps share.

#include "quorvant_ui/canvas/overlays.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <variant>

#include <fmt/format.h>

#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "morvo_ui/icons.hpp"

namespace quorvant_ui::canvas::overlays {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;

namespace {

// The templates are formatted at run time with named arguments, so the names {p} and {s} must
// match the fmt::arg names in link_label; a mismatch throws when the label is built, not at
// compile time.
constexpr std::string_view kGoToPage = "Go to page {p}";
constexpr std::string_view kSetLayers = "Set layer visibility";
constexpr std::string_view kAction = "{s} action";

// Maps 0..1 to a byte by truncation, so 0.5 gives 127. The negated test also sends NaN to 0, which
// keeps the cast within range.
std::uint8_t unit_byte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0);
}

// The order of a links list by page. The list is held with it: while held its storage is not
// another list's, and an edit of it copies first.
struct LinkPages {
    ins::SharedList<ins::Link> list;
    std::vector<std::uint32_t> order;  // indices into the list, by page then list order
};

// Finds the cached order by the address of the list's storage, so a repeated call for the same
// list costs no sorting. The returned reference points into one of the four slots, so it must be
// used before calls for other lists can refill that slot.
const std::vector<std::uint32_t>& page_order(const ins::SharedList<ins::Link>& links) {
    // The frame's thread alone paints; a few lists (the documents side by side) are kept.
    static std::array<LinkPages, 4> kept;
    // Slots are refilled in turn, whichever was used last: a fifth distinct list replaces the
    // first.
    static std::size_t next = 0;
    static const std::vector<std::uint32_t> none;
    if (links.empty()) return none;
    const std::vector<ins::Link>& list = links.get();
    for (const LinkPages& k : kept)
        if (!k.list.empty() && &k.list.get() == &list && k.order.size() == list.size()) return k.order;
    LinkPages& k = kept[next];
    next = (next + 1) % kept.size();
    k.list = links;
    k.order.resize(list.size());
    // Counted by page (pages are few beside the links); a list naming absurd pages is sorted.
    std::uint64_t last = 0;
    for (const ins::Link& l : list) last = std::max(last, l.page);
    // The counting table needs an entry for each page up to the last, so its size follows the page
    // numbers rather than the link count. With 10 links the limit is 4136; a link naming page 5000
    // goes to the stable sort, which needs no such table and gives the same order.
    if (last > 4 * list.size() + 4096) {
        std::iota(k.order.begin(), k.order.end(), std::uint32_t{0});
        std::stable_sort(k.order.begin(), k.order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return list[a].page < list[b].page; });
        return k.order;
    }
    // A counting sort. Links on pages 2, 0, 2 give counts {0,1,0,2} shifted up by one, which sum
    // to the start positions {0,1,1,3}. Each placement then advances its page's start, giving the
    // order {1,0,2}, with the two links of page 2 still in list order.
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(last) + 2, 0);
    for (const ins::Link& l : list) ++starts[static_cast<std::size_t>(l.page) + 1];
    for (std::size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(list.size()); ++i)
        k.order[starts[static_cast<std::size_t>(list[i].page)]++] = i;
    return k.order;
}

}  // namespace

// Returns pointers into the storage of the given list, in list order, so they hold only while that
// list is kept and unchanged. An empty list or a page without links gives an empty vector.
std::vector<const ins::Link*> links_on_page(const ins::SharedList<ins::Link>& links, std::uint64_t page) {
    const auto& order = page_order(links);
    const auto& list = links.get();
    // The order is sorted by page, so a binary search finds the page's first link and the loop
    // below stops at the first link of another page.
    const auto first = std::partition_point(order.begin(), order.end(),
                                            [&](std::uint32_t i) { return list[i].page < page; });
    std::vector<const ins::Link*> out;
    for (auto it = first; it != order.end() && *it < list.size() && list[*it].page == page; ++it)
        out.push_back(&list[*it]);
    return out;
}

// Gives a premultiplied colour: each channel is scaled by the alpha byte. At opacity 0.5 alpha is
// 127, so a channel of 1.0 becomes 127 and one of 0.5 becomes round(127 * 127 / 255) = 63.
Rgba pref_color(const std::array<double, 3>& rgb, double opacity) {
    const std::uint8_t a = unit_byte(opacity);
    Rgba out{0, 0, 0, a};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(std::lround(unit_byte(rgb[i]) * static_cast<double>(a) / 255.0));
    return out;
}

// Fades linearly from full strength at 0 to nothing at kFlashSeconds; halfway through, alpha is
// 127. A negative elapsed time is held at full strength, and NaN or a time past the end gives
// zero.
Rgba flash_color(double elapsed) {
    double alpha = (kFlashSeconds - elapsed) / kFlashSeconds * 255.0;
    if (!(alpha > 0)) alpha = 0;
    if (alpha > 255) alpha = 255;
    const auto a = static_cast<std::uint8_t>(alpha);
    Rgba out{0, 0, 0, a};
    // All four channels are scaled, alpha included, so the fade multiplies the alpha that
    // kFlashBlue itself has and the value first put in out[3] is replaced.
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(std::lround(kFlashBlue[i] * static_cast<double>(a) / 255.0));
    return out;
}

// Scales alpha along with the colour, so a premultiplied colour stays premultiplied. Halves round
// up and the result is held to a byte: 255 * 0.5 becomes 128, and a factor above 1 stops at 255.
Rgba scaled(const Rgba& c, double factor) {
    Rgba out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double v = std::floor(c[i] * factor + 0.5);
        out[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
    return out;
}

// Tests the target's alternatives in turn and takes what remains as OtherAction, so a new
// alternative needs its own branch before the last std::get, which would throw for it. A page
// index past the list is shown as "?".
std::string link_label(const ins::LinkTarget& target, std::span<const ins::PageInfo> pages) {
    using T = ins::LinkTarget;
    if (const auto* g = std::get_if<T::GoTo>(&target.value)) {
        const std::string p = g->page < pages.size() ? pages[g->page].label : std::string("?");
        return fmt::format(fmt::runtime(kGoToPage), fmt::arg("p", p));
    }
    if (const auto* u = std::get_if<T::Uri>(&target.value)) return u->uri;
    if (std::holds_alternative<T::SetLayers>(target.value)) return std::string(kSetLayers);
    if (const auto* r = std::get_if<T::Remote>(&target.value)) return r->file;
    const auto& o = std::get<T::OtherAction>(target.value);
    return fmt::format(fmt::runtime(kAction), fmt::arg("s", o.action));
}

// Replies and fill-and-sign marks get no label. Otherwise the first line is the author, or the
// subtype when no author is set, and non-empty contents follow on a new line.
std::optional<std::string> comment_label(const ins::Annotation& a) {
    if (a.in_reply_to || a.fill_sign) return std::nullopt;
    std::string text = a.author ? *a.author : a.subtype;
    if (a.contents && !a.contents->empty()) text.append("\n").append(*a.contents);
    return text;
}

// ---- the toolkit's painter ----

void ToolkitOverlayPainter::rect(tk::Rect r, float corner, Rgba fill, float stroke_width, Rgba stroke,
                                 Place place) {
    // Any place other than Inside or Middle is drawn as an outside stroke.
    const tk::StrokeKind kind = place == Place::Inside   ? tk::StrokeKind::Inside
                                : place == Place::Middle ? tk::StrokeKind::Middle
                                                         : tk::StrokeKind::Outside;
    painter_.rect(r, tk::CornerRadius::same(corner), paint::color(fill),
                  tk::Stroke{stroke_width, paint::color(stroke)}, kind);
}

void ToolkitOverlayPainter::circle(tk::Vec2 centre, float radius, Rgba fill, float stroke_width,
                                   Rgba stroke) {
    // The fill goes first so that the outline, centred on the same radius, is not covered by it.
    painter_.circle_filled(centre, radius, paint::color(fill));
    painter_.circle_stroke(centre, radius, tk::Stroke{stroke_width, paint::color(stroke)});
}

void ToolkitOverlayPainter::mesh(const tk::Mesh& mesh) {
    painter_.mesh(mesh);
}

// Measures with the same label font settings that text() paints with; the two must stay alike or
// the measured size would not fit the drawn text.
std::optional<tk::Vec2> ToolkitOverlayPainter::text_size(std::string_view text, float size) {
    return painter_.ctx().labels().measure(text, tk::LabelFont{size, {}, false}, 0);
}

void ToolkitOverlayPainter::text(tk::Vec2 pos, std::string_view text, float size, Rgba colour,
                                 tk::Rect clip) {
    painter_.ctx().labels().paint(painter_.with_clip(clip), pos, text, tk::LabelFont{size, {}, false},
                                  paint::color(colour), 0);
}

tk::Context* ToolkitOverlayPainter::context() { return &painter_.ctx(); }

// The tint colours an icon taken from the white set, so one source serves every colour. Zero,
// subnormal, infinite, NaN, negative and over-large sizes draw nothing.
void ToolkitOverlayPainter::icon(tk::Vec2 centre, std::string_view name, float size, Rgba tint) {
    if (!std::isnormal(size) || size <= 0 || size > 4096) return;
    const auto& set = widgets::icons::white_icons();
    // An unknown name falls back to the "square" icon instead of leaving a gap.
    const std::string_view shown = set.contains(name) ? name : std::string_view("square");
    tk::Context& ctx = painter_.ctx();
    // The texture is requested in physical pixels: 16 points at 1.5 pixels per point asks for 24.
    // The lower bound keeps a tiny icon from asking for a side of 0.
    const int side = std::clamp(static_cast<int>(std::round(size * ctx.pixels_per_point())), 1, 4096);
    const auto texture = ctx.images().get_deferred(set.source(shown), side, side);
    // When no texture is returned the icon is left out of this paint, and the call does not wait
    // for it.
    if (!texture) return;
    const tk::Vec2 half{size / 2, size / 2};
    painter_.image(texture->id(), {centre - half, centre + half}, {{0, 0}, {1, 1}}, paint::color(tint));
}

void ToolkitOverlayPainter::path(std::span<const tk::Vec2> points, bool closed, float stroke_width,
                                 Rgba stroke) {
    // Fewer than two points make no segment, so there is nothing to stroke.
    if (points.size() < 2) return;
    painter_.path(points, closed, paint::color(kNone), tk::Stroke{stroke_width, paint::color(stroke)});
}

}  // namespace quorvant_ui::canvas::overlays

namespace quorvant_ui::canvas {

// Chains the name and the document's value into the id, so the same layer name in two documents
// gives two ids.
quorvant_toolkit::Id layer_id(std::string_view name, DocId doc) {
    return quorvant_toolkit::Id::root().with(name).with(doc.value);
}

}  // namespace quorvant_ui::canvas
