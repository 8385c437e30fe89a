// The Print dialog's preview column: one sheet as the layout placed the pages on it, drawn from
// the view's low-resolution pictures (or thumbnails, or numbered boxes until those arrive), the
// navigation between sheets, the sheet size and the scale the PDF prints at; and the planning
// that asks the view for the pictures the shown sheet and its neighbours need, within budget.

#include "quorvant_print/sheets.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorvant_ui::workflows::print_ui::body {

namespace qt = quorvant_toolkit;
namespace cache = canvas::cache;
using quorvant_print::sheets::Placement;
using quorvant_print::sheets::Sheet;

namespace {

// Distances in this group are screen units. kGrayTint is a vertex colour laid over a page picture
// in grayscale, while the placeholder colours serve pages that have no picture yet.
constexpr float kAreaRadius = 6;
constexpr float kAreaPadding = 16;
constexpr float kMarkStroke = 0.6f;
constexpr float kPlaceholderStroke = 0.5f;
constexpr float kPageNumberSize = 11;
constexpr qt::Color kGrayTint = qt::Color::rgb(235, 235, 235);
constexpr qt::Color kPlaceholderFill = qt::Color::rgb(245, 245, 245);
constexpr qt::Color kPlaceholderLine = qt::Color::rgb(180, 180, 180);
constexpr qt::Color kPageNumber = qt::Color::rgb(120, 120, 120);

// (x, y) mapped by the placement's matrix into sheet points.
std::array<double, 2> apply(const quorvant_print::sheets::Matrix& m, double x, double y) {
    // The row order is x' = a·x + c·y + e and y' = b·x + d·y + f. With a = d = 0.5, b = c = 0, e =
    // 10 and f = 20, the page point (100, 200) lands on the sheet at (60, 120).
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// Sheet points to the screen, y down.
struct ToScreen {
    // left and bottom are where the sheet's lower left corner lies on the screen, and k is screen
    // units per sheet point. With left 10, bottom 300 and k 0.5, the sheet point (100, 200) lands
    // at (60, 200).
    double left = 0, bottom = 0, k = 1;
    qt::Vec2 operator()(double x, double y) const {
        return {static_cast<float>(left + k * x), static_cast<float>(bottom - k * y)};
    }
};

// Draws one page on the sheet. The four corners of its clip go through the placement's matrix and
// then to the screen one by one, so turned pages need no case of their own. The page is a textured
// quad when a picture and a usable size are known, and otherwise a numbered box of the same
// outline.
void draw_placement(const qt::Painter& p, qt::Context& ctx, const Placement& pl,
                    std::span<const PageSize> sizes, const ToScreen& to, bool grayscale,
                    const PageTexture& texture) {
    const auto& c = pl.clip;
    // The corners go round the clip from its lower left, in page coordinates. The texture
    // coordinates, the triangle indices and the closed outline all count on this order.
    const std::array<std::array<double, 2>, 4> corners{
        {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}}};
    std::array<qt::Vec2, 4> screen;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto s = apply(pl.matrix, corners[i][0], corners[i][1]);
        screen[i] = to(s[0], s[1]);
    }
    // An empty callback leaves tex unset, which leads to the numbered box.
    std::optional<qt::TextureId> tex;
    if (texture) tex = texture(pl.page);
    // The sides are divisors for the texture coordinates below, so a page past the end of sizes,
    // or one with a zero or NaN side, takes the box even when it has a picture.
    const bool sized =
        pl.page < sizes.size() && sizes[pl.page].first > 0 && sizes[pl.page].second > 0;
    if (tex && sized) {
        const double w = sizes[pl.page].first, h = sizes[pl.page].second;
        qt::Mesh m;
        m.texture = *tex;
        const qt::Color tint = grayscale ? kGrayTint : qt::Color::white();
        // Dividing by the whole page's size makes a clip show just its own part of the picture. On
        // a page 200 wide, a clip from x = 100 to 200 samples u from 0.5 to 1.
        for (std::size_t i = 0; i < 4; ++i) {
            // The picture's rows run from the top of the page down.
            const qt::Vec2 uv{static_cast<float>(corners[i][0] / w),
                              static_cast<float>(1.0 - corners[i][1] / h)};
            m.vertices.push_back({screen[i], uv, tint});
        }
        // Two triangles share the diagonal from corner 0 to corner 2 and together fill the quad.
        m.indices = {0, 1, 2, 0, 2, 3};
        p.mesh(m);
        return;
    }
    p.path(screen, true, kPlaceholderFill, {kPlaceholderStroke, kPlaceholderLine});
    // An affine matrix turns the clip into a parallelogram, so the mean of its corners is its
    // centre even when the page is turned. The number itself stays upright.
    qt::Vec2 mid{0, 0};
    for (const auto& v : screen)
        mid = mid + v * 0.25f;
    qt::LabelFont font;
    font.size = kPageNumberSize;
    // Page indices count from 0, the printed number from 1.
    const std::string number = std::to_string(pl.page + 1);
    const qt::Vec2 ts = ctx.labels().measure(number, font, 0);
    ctx.labels().paint(p, {mid.x - ts.x / 2, mid.y - ts.y / 2}, number, font, kPageNumber, 0);
}

// The sheet, white with its outline, and everything on it clipped to it.
void draw_sheet(qt::Ui& ui, qt::Rect area, const Sheet& sheet, std::span<const PageSize> sizes,
                bool grayscale, const PageTexture& texture, std::string_view name) {
    const double k = sheet_factor(sheet.width, sheet.height);
    // Written as !(k > 0) so that a NaN is turned away too, which k <= 0 would let through. Two
    // zero sides give an infinite factor, caught by the second test.
    if (!(k > 0) || !std::isfinite(k)) return;
    const float w = static_cast<float>(sheet.width * k), h = static_cast<float>(sheet.height * k);
    const qt::Vec2 c = area.center();
    const qt::Rect rect{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // The sheet and its outline are drawn with the column's own painter; the pages and marks use a
    // copy clipped to the sheet, so a page that overhangs is cut at the paper's edge.
    const qt::Painter base = ui.painter();
    base.rect_filled(rect, {}, qt::Color::white());
    base.rect_stroke(rect, {}, {1, t.border.color()}, qt::StrokeKind::Inside);
    const qt::Painter p = base.with_clip(rect);
    // Screen y grows downwards, so rect.max.y is the bottom edge, where the sheet's y is 0.
    const ToScreen to{rect.min.x, rect.max.y, k};
    // Pages go first and the borders and lines after them, or the page pictures would cover the
    // marks.
    for (const auto& pl : sheet.placements)
        draw_placement(p, ui.ctx(), pl, sizes, to, grayscale, texture);
    const qt::Stroke mark{kMarkStroke, qt::Color::black()};
    for (const auto& b : sheet.borders) {
        const std::array<qt::Vec2, 4> pts{to(b.x0, b.y0), to(b.x1, b.y0), to(b.x1, b.y1),
                                          to(b.x0, b.y1)};
        p.path(pts, true, qt::Color::transparent(), mark);
    }
    for (const auto& l : sheet.lines)
        p.line(to(l.x0, l.y0), to(l.x1, l.y1), mark);
    // The picture of the sheet, for assistive technologies and tests.
    qt::Response r;
    r.id = ui.make_id("print-preview-sheet");
    r.rect = rect;
    ui.access_node(r, qt::Role::Image, name);
}

// A line of text in `colour` at the body size, wrapped at the column's width.
void text_line(qt::Ui& ui, std::string_view text, qt::Color colour) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    widgets::wrapped_text(ui, text, font, colour, false);
}

// The texture side the planning may use: the GPU's, at most 4096, and 4096 when unknown.
double texture_side(std::uint32_t m) {
    return m == 0 ? kDefaultTextureSide : std::min<double>(m, kDefaultTextureSide);
}

} // namespace

// The smaller of the two ratios lets both sides fit the room and keeps the proportions. draw_sheet
// and wanted_pages both use it, so pictures are planned for the size they are drawn at. There is
// no check on the sides here; the callers test the sides or the result.
double sheet_factor(double w, double h) {
    return std::min(double{kSheetRoomWidth} / w, double{kSheetRoomHeight} / h);
}

// Sizes come in points, 72 to the inch, and the long factors are 25.4 / 72 and 2.54 / 72. A sheet
// of 612 by 792 points reads 8.50 × 11.00 in, 215.9 × 279.4 mm or 21.59 × 27.94 cm.
std::string size_text(double width, double height, draft::LengthUnit unit) {
    using draft::LengthUnit;
    switch (unit) {
    case LengthUnit::In:
        return fmt::format("{:.2f} \u00d7 {:.2f} in", width / 72.0, height / 72.0);
    case LengthUnit::Mm:
        return fmt::format("{:.1f} \u00d7 {:.1f} mm", width * 0.35277777777777775,
                           height * 0.35277777777777775);
    case LengthUnit::Cm:
        return fmt::format("{:.2f} \u00d7 {:.2f} cm", width * 0.035277777777777776,
                           height * 0.035277777777777776);
    case LengthUnit::Pt:
        return fmt::format("{:.1f} \u00d7 {:.1f} pt", width, height);
    }
    // Reached just for a value outside the enumerators.
    return {};
}

// Looks for the sharper print preview first and falls back to the thumbnail. An id of 0 counts as
// no texture in both maps.
std::optional<qt::TextureId> page_texture(cache::RenderCache& c, std::uint64_t page) {
    // Tested before the cast, which would otherwise wrap: page 4294967296 would become page 0 and
    // show the wrong picture.
    if (page > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto p = static_cast<std::uint32_t>(page);
    // Asked for on each call, even when a print preview is found, since plan_renders may drop that
    // preview and the thumbnail then has to stand in.
    c.need_thumbnail(p, true);
    if (auto it = c.print_previews.find(p);
        it != c.print_previews.end() && it->second.second.id != 0)
        return qt::TextureId{it->second.second.id};
    if (auto it = c.thumbs.find(p); it != c.thumbs.end() && it->second.tex.id != 0)
        return qt::TextureId{it->second.tex.id};
    return std::nullopt;
}

// Lays out the column from top to bottom and changes preview_sheet when a navigation button is
// clicked. The sheet is drawn before the buttons are handled, so a click shows in the picture at
// the next pass, while the size lines below the buttons already use the new index.
void body(qt::Ui& ui, const quorvant_core::Result<quorvant_print::Settings, std::string>& settings,
          std::span<const Sheet> sheets, std::span<const PageSize> sizes, draft::LengthUnit unit,
          bool grayscale, draft::PrintMode mode, std::size_t& preview_sheet,
          const PageTexture& texture) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Color secondary = t.text_secondary.color();
    // A failed settings has no sheets to show, whatever list came with it.
    const std::span<const Sheet> shown = settings ? sheets : std::span<const Sheet>{};
    // Zero for failed settings as well, which turns off both buttons and the lines on size and
    // scale.
    const std::size_t n = shown.size();
    const std::string sheet_text =
        n == 0 ? std::string(i18n::t(kNoSheets))
               : i18n::fmt(i18n::t(kSheetOf),
                           {{"s", std::to_string(preview_sheet + 1)}, {"n", std::to_string(n)}});

    ui.vertical([&](qt::Ui& col) {
        // 1–6: the area and the sheet on it.
        const qt::Rect area = col.allocate_space({kColumnWidth, kColumnHeight});
        col.painter().rect_filled(area, qt::CornerRadius::same(kAreaRadius), t.sunken.color());
        if (!settings) {
            col.put(area.expand(-kAreaPadding),
                    [&](qt::Ui& inner) { text_line(inner, i18n::t(settings.error()), secondary); });
        } else if (preview_sheet < n) {
            draw_sheet(col, area, shown[preview_sheet], sizes, grayscale, texture, sheet_text);
        }

        // 7: the navigation.
        col.horizontal([&](qt::Ui& row) {
            const bool back = preview_sheet > 0;
            // Declared outside the closure so that the button's response outlives it, for the
            // tooltip and the click.
            qt::Response prev;
            row.add_enabled_ui(back, [&](qt::Ui& u) { prev = u.button("\u2039"); });
            qt::tooltip(row, prev, i18n::t(kPreviousSheet));
            // back was read before the click; testing it again keeps the unsigned index from
            // wrapping below 0.
            if (prev.clicked() && back) --preview_sheet;
            row.label(sheet_text);
            // Adding 1 on the left avoids n - 1, which would wrap to a huge number when there are
            // no sheets. It also sees a step back made just above.
            const bool forward = preview_sheet + 1 < n;
            qt::Response next;
            row.add_enabled_ui(forward, [&](qt::Ui& u) { next = u.button("\u203a"); });
            qt::tooltip(row, next, i18n::t(kNextSheet));
            if (next.clicked() && forward) ++preview_sheet;
        });

        // 8–9: the size of the sheet and, for Size, the scale of the print.
        if (preview_sheet >= n) return;
        const Sheet& sheet = shown[preview_sheet];
        text_line(col, size_text(sheet.width, sheet.height, unit), secondary);
        // The test for empty placements must come before front() below.
        if (mode != draft::PrintMode::Size || sheet.placements.empty()) return;
        const auto& m = sheet.placements.front().matrix;
        // The length of (a, b) is the scale along the page's x axis whatever the turn: a quarter
        // turn at half size has a = 0 and b = 0.5 and gives 50.00. The sheet's first page speaks
        // for the whole sheet.
        const double scale = 100.0 * std::hypot(m.a, m.b);
        text_line(col, i18n::fmt(i18n::t(kPdfScale), {{"scale", fmt::format("{:.2f}", scale)}}),
                  t.text.color());
        text_line(col, i18n::t(kScalingMayDiffer), secondary);
        // The tolerance is a hundredth of a percent, the last digit shown, so rounding noise
        // around 100 raises no notice.
        if (std::abs(scale - 100.0) > 0.01)
            text_line(col, i18n::t(kDrawingScaleChanges), secondary);
    });
}

// ---- planning ----

std::vector<Wanted> wanted_pages(std::span<const Sheet> sheets, std::span<const PageSize> sizes,
                                 std::size_t preview_sheet, double pixels_per_point,
                                 std::uint32_t max_texture_side) {
    // Walks the shown sheet and its neighbours and gathers one entry per page, with the scale to
    // render at and its cost in bytes. Entries are taken first come, first served within
    // kMaxWanted and kWantedBudget, so the order of the sheets is their priority.
    std::vector<Wanted> wanted;
    if (sheets.empty()) return wanted;
    // A density below 1, or one that is not finite, counts as 1.
    const double p = std::isfinite(pixels_per_point) ? std::max(pixels_per_point, 1.0) : 1.0;
    const double m = texture_side(max_texture_side);
    // An index past the end falls back to the last sheet. The return on empty sheets above keeps
    // size() - 1 from wrapping.
    const std::size_t shown = std::min(preview_sheet, sheets.size() - 1);
    // The shown sheet takes the budget first, then the next one, then the previous: index 2 of
    // five sheets gives 2, 3, 1.
    std::vector<std::size_t> candidates{shown};
    if (shown + 1 < sheets.size()) candidates.push_back(shown + 1);
    if (shown > 0) candidates.push_back(shown - 1);

    std::uint64_t total = 0;
    for (const std::size_t i : candidates) {
        const Sheet& sheet = sheets[i];
        // Turned away before sheet_factor divides by these sides.
        if (!std::isfinite(sheet.width) || !std::isfinite(sheet.height) || sheet.width < 1 ||
            sheet.height < 1)
            continue;
        const double k = sheet_factor(sheet.width, sheet.height);
        for (const auto& pl : sheet.placements) {
            if (pl.page >= sizes.size() || pl.page > std::numeric_limits<std::uint32_t>::max())
                continue;
            const auto [w, h] = sizes[pl.page];
            // A side that is no positive number has no picture (and no pixel count).
            if (!(w > 0) || !(h > 0)) continue;
            const double longer = std::max(w, h);
            // Pixels per page point: the page's scale on the sheet, times the sheet's on the
            // screen, times the density. With 0.5, 0.5 and 2 this is 0.5, so a 612 by 792 page
            // takes 306 by 396 pixels, or 484704 bytes at 4 bytes each.
            double s = std::hypot(pl.matrix.a, pl.matrix.b) * k * p;
            if (!std::isfinite(s) || !std::isfinite(longer) || longer < 1 || s < 0.05) continue;
            // The last bound keeps the longer side within the texture: at a limit of 4096, a side
            // of 8192 points is held to 0.5.
            s = std::min({s, kMaxPreviewScale, m / longer});
            // Sides of at most 4096 pixels: the product stays far inside 64 bits.
            const auto cost = static_cast<std::uint64_t>(std::ceil(s * w)) *
                              static_cast<std::uint64_t>(std::ceil(s * h)) * 4;
            const auto page = static_cast<std::uint32_t>(pl.page);
            // A page placed more than once shares one entry, at the largest scale that fits.
            auto it = std::find_if(wanted.begin(), wanted.end(),
                                   [&](const Wanted& x) { return x.page == page; });
            if (it != wanted.end()) {
                // total already holds the old cost, so taking it off first cannot wrap. If the
                // larger picture does not fit, the smaller one stays.
                if (s > it->scale && total - it->cost + cost <= kWantedBudget) {
                    total = total - it->cost + cost;
                    it->scale = s;
                    it->cost = cost;
                }
            } else if (wanted.size() < kMaxWanted &&
                       (wanted.empty() || total + cost <= kWantedBudget)) {
                wanted.push_back({page, s, cost});
                total += cost;
            }
        }
    }
    return wanted;
}

std::uint64_t preview_key(double scale, bool grayscale) {
    return cache::scale_key(scale) | cache::kPrintBit | (grayscale ? cache::kGrayBit : 0);
}

void plan_renders(cache::RenderCache& c, cache::TextureSink& sink, bool& previews_gray,
                  std::span<const Wanted> wanted, bool grayscale) {
    // A linear search is enough here, since wanted_pages keeps its list within kMaxWanted.
    auto is_wanted = [&](std::uint32_t page) {
        return std::any_of(wanted.begin(), wanted.end(),
                           [&](const Wanted& w) { return w.page == page; });
    };
    // Stored pictures were rendered for the other setting, so a change drops them all. Keeping the
    // new flag in previews_gray stops this from happening again at the next call.
    if (grayscale != previews_gray) {
        // The textures are freed before clear() forgets their ids.
        for (const auto& [page, entry] : c.print_previews)
            sink.free(entry.second.id);
        c.print_previews.clear();
        previews_gray = grayscale;
    } else {
        // erase returns the next position, so the iterator is advanced by hand just for entries
        // that stay.
        for (auto it = c.print_previews.begin(); it != c.print_previews.end();) {
            if (is_wanted(it->first)) {
                ++it;
                continue;
            }
            sink.free(it->second.second.id);
            it = c.print_previews.erase(it);
        }
    }
    for (const Wanted& w : wanted) {
        // A page with a recorded error is not asked for again.
        if (c.errors.contains(w.page) || !std::isfinite(w.scale) || !(w.scale > 0)) continue;
        const std::uint64_t key = preview_key(w.scale, grayscale);
        // The map keeps the low 32 bits of the key, so just those are compared. A picture at
        // another scale is requested anew, while the old one stays in the map and can still be
        // shown.
        if (auto it = c.print_previews.find(w.page);
            it != c.print_previews.end() &&
            it->second.first == static_cast<std::uint32_t>(key & 0xFFFFFFFFu))
            continue;
        cache::RenderRequest q;
        q.page_index = w.page;
        q.scale = static_cast<float>(w.scale);
        q.scale_key = key;
        // Requests keep the order of wanted, with the shown sheet's pages ahead of its
        // neighbours'.
        c.planned.push_back(q);
    }
}

} // namespace quorvant_ui::workflows::print_ui::body
