/*
 * Shows the combine list as a scrolling, zoomable grid in which an expanded file is replaced by
 * one card per page. The files are flattened into cells, the zoom and width give a layout, and
 * only rows near the view are drawn, each card reporting its action through one shared output. The
 * rectangles drawn in that pass then serve drag and drop and the choice of a zoom anchor. A new
 * zoom is stored after drawing and shows in the next frame, together with a scroll offset left in
 * temporary memory, so the steps must keep this order. The tab carries selection, focus and
 * pending requests between frames.
 */
#include "quorvant_ui/workflows/combine_grid/grid.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/card.hpp"
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quorvant_ui::workflows::combine_grid {

namespace qt = quorvant_toolkit;
namespace files = combine_ui::files;

namespace {

// Must stay in ascending order: zoom_step() takes the first match from either end.
constexpr std::array<float, 11> kLadder{0.6f, 0.8f, 1.0f, 1.25f, 1.5f, 1.75f,
                                        2.0f, 2.5f, 3.0f, 4.0f,  5.0f};
constexpr std::size_t kMaxColumns = 100000;

// Stops at the largest value instead of wrapping, so the running positions in build_cells() never
// go backwards.
std::size_t add_saturating(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

// Bytes of the UTF-8 character starting at `s[i]`; a stray byte counts as one character.
std::size_t char_len(std::string_view s, std::size_t i) {
    // The lead byte gives the length and the following bytes must be continuation bytes. A cut-off
    // or broken sequence returns 1, so a loop that adds this result always moves forward.
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

// Columns for a width: at least one, never more than the cast can hold.
std::size_t columns_for(float w, float cw) {
    // With 500 left after the reserve and cells 180 wide, 2.78 is floored to 2. A width below the
    // reserve gives 1, as does a division that is not finite.
    const double c = std::floor((static_cast<double>(w) - static_cast<double>(kGridReserve)) /
                                static_cast<double>(cw));
    if (!std::isfinite(c) || c < 1) return 1;
    return static_cast<std::size_t>(std::min(c, static_cast<double>(kMaxColumns)));
}

// Maps a cell index to its rectangle, row by row: with 3 columns, cell 7 is in row 2, column 1,
// counting from zero. The column count must not be zero; columns_for() sees to that.
struct Layout {
    std::size_t columns = 1;
    std::size_t rows = 0;
    float cw = 0, ch = 0, left = 0;
    qt::Vec2 origin;
    qt::Rect cell(std::size_t c) const {
        const auto row = static_cast<float>(c / columns), col = static_cast<float>(c % columns);
        return qt::Rect::from_min_size({origin.x + left + col * cw, origin.y + row * ch}, {cw, ch});
    }
};

// Each channel, alpha too, of the premultiplied colour times `f`, rounded.
qt::Color scaled(theme::Rgba c, float f) {
    // Alpha is scaled along with the colour, as premultiplied colours require. The factor has to
    // lie between 0 and 1 for the result to fit in a byte; 200 at 0.45 becomes 90.
    auto m = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * f));
    };
    return theme::Rgba{m(c.r), m(c.g), m(c.b), m(c.a)}.color();
}

// The drawn card nearest to `p`, the earlier on equal distance (as the drop gap finds it).
std::size_t nearest(const std::vector<std::pair<std::uint64_t, qt::Rect>>& rects, qt::Vec2 p) {
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < rects.size(); ++k) {
        const qt::Rect& r = rects[k].second;
        const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
        const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
        const float d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

struct Focused {
    qt::Id id;
    std::uint64_t file = 0;
    std::size_t pos = 0;
    bool page = false;
};

} // namespace

// From 1.0 a step up gives 1.25, and from 1.1 a step down gives 1.0. The small tolerance keeps a
// zoom that is a rounding error away from a step from landing on that same step again.
float zoom_step(bool up, float z) {
    if (up) {
        for (float step : kLadder) {
            if (step > z + 0.001f) return step;
        }
        return kMaxZoom;
    }
    for (auto it = kLadder.rbegin(); it != kLadder.rend(); ++it) {
        if (*it < z - 0.001f) return *it;
    }
    return kMinZoom;
}

// Corrects the zoom for display without touching the stored value; clamp alone would let NaN
// through.
float shown_zoom(float z) {
    return std::isfinite(z) ? std::clamp(z, kMinZoom, kMaxZoom) : 1.0f;
}

std::size_t file_of(const Cell& cell) {
    return std::visit([](const auto& c) { return c.file; }, cell);
}

// Turns files into cells and records where each cell starts in the combined page order. A
// collapsed file of 5 pages followed by an expanded one taking 3 gives 4 cells, first {0, 1},
// starts {0, 5, 6, 7} and total 8. Page drops use starts to turn a gap between cells into a page
// position.
Cells build_cells(std::vector<files::CombineFile>& list, combine_ui::CombineTab& tab,
                  const std::vector<files::RangeResult>* ranges) {
    Cells out;
    out.cells.reserve(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const files::CombineFile& f = list[k];
        std::optional<PageList> shown;
        // An expanded file may still have no page list; it then falls through to an ordinary file
        // card.
        if (tab.expanded.contains(f.id)) shown = pages_shown(tab.page_lists, f);
        if (shown && shown->taken) {
            const std::size_t of = shown->taken->size();
            for (std::size_t i = 0; i < of; ++i)
                out.cells.emplace_back(PageCell{i, (*shown->taken)[i], of, k});
        } else {
            out.cells.emplace_back(FileCell{k});
        }
        std::uint64_t count = f.page_count;
        bool good = true;
        if (ranges && k < ranges->size()) {
            good = (*ranges)[k].has_value();
            if (good) count = (*ranges)[k]->first;
        }
        // A file whose pages cannot be counted takes one place in the order, so it keeps a
        // position of its own.
        const bool counts = f.lock == files::Lock::Ready && !f.problem && good && count != 0;
        out.items.push_back(counts ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                         count, std::numeric_limits<std::size_t>::max()))
                                   : 1);
    }
    // A file without cells keeps the cell count as a mark for "none", which callers test with
    // first < n. Walking backwards lets a file's earliest cell be written last and so remain.
    out.first.assign(list.size(), out.cells.size());
    for (std::size_t c = out.cells.size(); c-- > 0;)
        out.first[file_of(out.cells[c])] = c;
    out.starts.reserve(out.cells.size());
    std::size_t sum = 0;
    for (const Cell& c : out.cells) {
        out.starts.push_back(sum);
        sum = add_saturating(sum, std::holds_alternative<PageCell>(c) ? 1 : out.items[file_of(c)]);
    }
    out.total = sum;
    return out;
}

// Finds the longest beginning of the name that fits with an ellipsis and the extension. It relies
// on a longer candidate never fitting where a shorter one failed.
std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits) {
    if (fits(name)) return std::string(name);
    std::string_view stem = name, tail;
    // An extension is kept only if it has at most 6 bytes with its dot, and a leading dot does not
    // start one. "report.final.pdf" splits into "report.final" and ".pdf".
    if (const auto dot = name.rfind('.');
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= 6) {
        stem = name.substr(0, dot);
        tail = name.substr(dot);
    }
    // Byte offsets of the stem's character boundaries: ends[k] is where k characters end.
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 0; i < stem.size(); i += char_len(stem, i))
        ends.push_back(i + char_len(stem, i));
    std::string candidate;
    auto make = [&](std::size_t k) -> const std::string& {
        candidate.assign(stem.substr(0, ends[k]));
        candidate += "\u2026";
        candidate += tail;
        return candidate;
    };
    std::size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
        // Rounded up on purpose: with lo 2 and hi 3, rounding down would give 2 again and the loop
        // would never end.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(make(mid))) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // With nothing left to cut, the ellipsis and extension are returned even if they do not fit
    // either.
    return make(lo);
}

void grid(qt::Ui& ui, std::vector<files::CombineFile>& list, combine_ui::CombineTab& tab,
          float& zoom, thumbs::Thumbs& thumbs, const combine_ui::table::PerFile& per_file,
          std::optional<files::RowAction>& action) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);

    const Cells cells = build_cells(list, tab, per_file.ranges);
    tab.grid_cells.clear();
    tab.grid_cells.reserve(cells.cells.size());
    for (const Cell& c : cells.cells)
        tab.grid_cells.push_back(file_of(c));
    const std::set<combine_ui::PageRef> page_selection = tab.selected_pages;
    // Taken out of the tab at once, so a request for a file that is no longer listed is dropped
    // instead of waiting.
    const std::optional<std::uint64_t> scroll_to = std::exchange(tab.scroll_to, std::nullopt);
    const float z = shown_zoom(zoom);

    const qt::Rect area{ui.cursor(), ui.max_rect().max};
    const qt::Id grid_id = ui.id().with("combine-grid");
    const qt::Id next_offset_id = grid_id.with("next-offset");
    std::optional<float> next_offset;
    // The offset was left by a zoom at the end of an earlier frame. It is removed as it is read,
    // since applying it again would pull the view back while the user scrolls.
    if (const float* v = ctx.memory().get_temp<float>(next_offset_id)) {
        next_offset = *v;
        ctx.memory().remove(next_offset_id);
    }
    const auto drag = qt::drag_payload<GridDrag>(ctx);
    const std::optional<qt::Vec2> pointer = ctx.input().pointer.pos;
    const float ppp = ctx.pixels_per_point();

    std::vector<std::pair<std::uint64_t, qt::Rect>> drawn;
    std::optional<Focused> focused;
    float width = area.width();
    const std::size_t n = cells.cells.size();
    // Without a checked range a file counts as taken whole, with its first page, index 0, as the
    // one to show.
    const auto range_of = [&](std::size_t k) -> files::RangeResult {
        if (per_file.ranges && k < per_file.ranges->size()) return (*per_file.ranges)[k];
        return std::pair<std::uint64_t, std::uint64_t>{list[k].page_count, 0};
    };

    qt::ScrollOptions so;
    so.id = grid_id.with("scroll");
    ui.put(area, [&](qt::Ui& inner) {
        qt::scroll_area(inner, so, [&](qt::Ui& content) {
            const qt::Vec2 top_left = content.max_rect().min;
            const qt::Rect clip = content.clip_rect();
            width = content.max_rect().width();
            float view_top = clip.min.y - top_left.y;
            const float view_height = std::max(0.0f, clip.height());
            // A zoom of the last frame moved the view: this frame is drawn where the scroll area
            // puts it at the end of the frame, so the anchor card never jumps.
            float shift = 0;
            if (next_offset) {
                // With the view at 300 and 450 wanted, the shift is -150: cells are drawn 150
                // higher, where the scroll will put them. view_top changes too, so the rows picked
                // below match the new place.
                shift = view_top - *next_offset;
                view_top = *next_offset;
                content.scroll_to_rect(
                    qt::Rect::from_min_size({top_left.x, top_left.y + *next_offset},
                                            {1, view_height}),
                    qt::Align::Min);
                ctx.request_repaint();
            } else if (drag && pointer && area.contains(*pointer)) {
                // A drag within 40 of the top or bottom edge scrolls by 12 per frame. The repaint
                // request keeps it going while the pointer rests there.
                float step = 0;
                if (pointer->y < area.min.y + 40) {
                    step = -12;
                } else if (pointer->y > area.max.y - 40) {
                    step = 12;
                }
                if (step != 0) {
                    content.scroll_to_rect(
                        qt::Rect::from_min_size(
                            {top_left.x, top_left.y + std::max(0.0f, view_top + step)},
                            {1, view_height}),
                        qt::Align::Min);
                    ctx.request_repaint();
                }
            }

            Layout g;
            g.cw = cell_width(z);
            g.ch = cell_height(z);
            g.columns = columns_for(width, g.cw);
            // Rounds up so a partly filled last row counts: 7 cells in 3 columns make 3 rows.
            g.rows = (n + g.columns - 1) / g.columns;
            g.left = std::max(0.0f, (width - static_cast<float>(g.columns) * g.cw) / 2);
            g.origin = {top_left.x, top_left.y + kGridTop + shift};
            tab.grid_columns = static_cast<unsigned>(
                std::min<std::size_t>(g.columns, std::numeric_limits<unsigned>::max()));
            // Claims the height of all rows, drawn or not, so the scroll range does not depend on
            // which rows are in view.
            content.advance(qt::Rect::from_min_size(
                top_left, {width, kGridTop + static_cast<float>(g.rows) * g.ch}));

            if (scroll_to) {
                const auto at = std::ranges::find_if(
                    list, [&](const files::CombineFile& f) { return f.id == *scroll_to; });
                if (at != list.end() && n > 0) {
                    const std::size_t first =
                        cells.first[static_cast<std::size_t>(at - list.begin())];
                    content.scroll_to_rect(g.cell(first < n ? first : 0));
                }
            }

            const double ch = static_cast<double>(g.ch), top_margin = static_cast<double>(kGridTop);
            // One spare row is added on each side of the view. With rows 200 high and a view from
            // 650 to 1150 below the margin, this gives rows 2 up to but not including 7. The
            // limits before the casts keep huge values within the integer type.
            const double t_row =
                std::floor(std::max(0.0, static_cast<double>(view_top) - top_margin) / ch) - 1;
            const double b_row =
                std::ceil(std::max(0.0, static_cast<double>(view_top + view_height) - top_margin) /
                          ch) +
                1;
            const std::size_t first_row =
                t_row > 0 ? static_cast<std::size_t>(std::min(t_row, 1e15)) : 0;
            const std::size_t end_row =
                std::min(g.rows, b_row > 0 ? static_cast<std::size_t>(std::min(b_row, 1e15))
                                           : std::size_t{0});
            const qt::Painter painter = content.painter();
            const qt::Color group_fill = scaled(t.accent_wash, 0.45f);

            for (std::size_t row = first_row; row < end_row; ++row) {
                const std::size_t from = row * g.columns, to = std::min(from + g.columns, n);
                // One faint group behind the pages of an expanded file in this row.
                for (std::size_t c = from; c < to;) {
                    // A run ends at the row's edge, so a file spread over several rows gets one
                    // background in each. Starting at c + 1 makes the loop advance even for a
                    // plain file card.
                    std::size_t e = c + 1;
                    while (e < to && file_of(cells.cells[e]) == file_of(cells.cells[c]) &&
                           std::holds_alternative<PageCell>(cells.cells[e]))
                        ++e;
                    if (std::holds_alternative<PageCell>(cells.cells[c])) {
                        const qt::Rect u = g.cell(c).united(g.cell(e - 1));
                        painter.rect_filled(
                            qt::Rect{{u.min.x + 2, u.min.y + 4}, {u.max.x - 2, u.max.y - 4}},
                            qt::CornerRadius::same(10), group_fill);
                    }
                    c = e;
                }
                for (std::size_t c = from; c < to; ++c) {
                    const Cell& cell = cells.cells[c];
                    const std::size_t k = file_of(cell);
                    if (k >= list.size()) break;
                    const files::CombineFile& f = list[k];
                    card::Card in;
                    in.rect = g.cell(c);
                    // Kept in ascending cell order, spare rows included. The drop gap, nearest
                    // card and zoom anchor below work from this list, so they know only cards
                    // drawn in this frame.
                    drawn.emplace_back(c, in.rect);
                    if (const auto* p = std::get_if<PageCell>(&cell)) {
                        in.page_card = true;
                        in.pos = p->pos;
                        in.page = p->page;
                        in.of = p->of;
                    }
                    in.checked = range_of(k);
                    in.file = k;
                    in.revision = tab.revision;
                    in.thumb_box = {box_width(z), box_height(z)};
                    in.pixels_per_point = ppp;
                    // Selecting a file marks its page cards too, besides pages selected one by
                    // one.
                    in.selected = tab.selected.contains(f.id) ||
                                  (in.page_card && page_selection.contains({f.id, in.pos}));
                    in.duplicate = per_file.duplicates && k < per_file.duplicates->size() &&
                                   (*per_file.duplicates)[k];
                    if (auto a = card::Card::show(in, content, t, f, thumbs)) action = std::move(a);
                    const qt::Id id = card::card_id(content.id(), in, f.id);
                    if (ctx.has_focus(id)) focused = Focused{id, f.id, in.pos, in.page_card};
                }
            }

            // This leaves only the content callback; the focus and zoom handling after the scroll
            // area still runs.
            if (!drag || !pointer || drawn.empty()) return;
            const auto gap = canvas::organize::drop_gap(drawn, *pointer);
            if (!gap) return;
            const std::size_t gap_cell = static_cast<std::size_t>(*gap);
            std::optional<qt::Vec2> bar; // x and the top of the row it marks
            std::string badge;
            std::optional<files::RowAction> drop;
            if (const auto* page = std::get_if<DraggedPage>(&drag->kind)) {
                const qt::Rect r = drawn[nearest(drawn, *pointer)].second;
                bar = qt::Vec2{pointer->x < r.center().x ? r.min.x + 2 : r.max.x - 2, r.min.y};
                // Dragging a selected page takes the whole page selection along, while dragging an
                // unselected one moves just that page.
                const std::size_t many =
                    page_selection.contains({page->id, page->pos}) ? page_selection.size() : 1;
                badge = i18n::trn(many, "{n} page", "{n} pages");
                // The gap counts cells but the move needs a position in pages, and a collapsed
                // file is one cell for many pages. A gap after the last cell means the total.
                drop = files::row::MovePages{drag->revision,
                                             gap_cell < n ? cells.starts[gap_cell] : cells.total,
                                             page->id, page->pos};
            } else {
                const auto& file = std::get<DraggedFile>(drag->kind);
                std::size_t target = list.size();
                if (gap_cell < n) {
                    const Cell& c = cells.cells[gap_cell];
                    target = file_of(c);
                    // Files cannot be dropped inside an expanded file, so a gap in its later half
                    // moves on to the next boundary. With 5 pages, the gap before position 2 stays
                    // in front of the file and the gap before position 3 goes behind it.
                    if (const auto* p = std::get_if<PageCell>(&c);
                        p && p->pos >= 1 && 2 * p->pos >= p->of)
                        ++target;
                }
                // The boundary before file `target`: after the previous file's last cell or
                // before its own first cell, whichever lies nearer.
                std::vector<qt::Vec2> candidates;
                const std::size_t first = target < list.size() ? cells.first[target] : n;
                if (target > 0 && first > 0 && first - 1 < n) {
                    const qt::Rect r = g.cell(first - 1);
                    candidates.push_back({r.max.x - 2, r.min.y});
                }
                if (target < list.size() && first < n) {
                    const qt::Rect r = g.cell(first);
                    candidates.push_back({r.min.x + 2, r.min.y});
                }
                float best = std::numeric_limits<float>::infinity();
                for (const qt::Vec2 c : candidates) {
                    // Measured to the middle of the row's height. When the boundary falls at a row
                    // break, the bar thus appears at the end of one row or the start of the next,
                    // following the pointer.
                    const float dx = c.x - pointer->x, dy = c.y + g.ch / 2 - pointer->y;
                    if (dx * dx + dy * dy < best) {
                        best = dx * dx + dy * dy;
                        bar = c;
                    }
                }
                const std::size_t many = tab.selected.contains(file.id) ? tab.selected.size() : 1;
                badge = i18n::trn(many, "{n} file", "{n} files");
                drop = files::row::DropAtGap{file.id, drag->revision, target};
            }
            if (bar) {
                painter.line({bar->x, bar->y + 10}, {bar->x, bar->y + g.ch - 30},
                             {3, t.accent.color()});
            }
            // Painted on a tooltip layer of its own, outside the scroll area's clipping, so the
            // label stays readable above the cards.
            const qt::Painter top =
                ctx.layer_painter({qt::Order::Tooltip, grid_id.with("badge").value()});
            qt::Ui badge_ui(ctx, grid_id.with("badge-ui"), top.layer(), ctx.input().screen_rect,
                            qt::Flow::LeftToRight);
            const qt::LabelFont font{12, "medium", false};
            const float w = widgets::text_width(ctx, badge, font);
            const qt::Rect badge_rect =
                qt::Rect::from_min_size(*pointer + qt::Vec2{14, 14}, {w, font.size * 1.3f});
            widgets::paint_left(badge_ui, badge_rect.min.x, badge_rect.center().y, badge, font,
                                t.accent_strong.color(), w + 1);
            badge_ui.access_node(
                badge_ui.interact(badge_rect, grid_id.with("badge-text"), qt::Sense::hover()),
                qt::Role::Label, badge);
            const bool released =
                std::ranges::any_of(ctx.input().pointer.changes,
                                    [](const qt::PointerState::Change& c) { return !c.pressed; });
            if (released && area.contains(*pointer) && drop) {
                // The payload is cleared before the action is handed over, which ends the drag. A
                // release outside the area produces no drop here.
                qt::clear_drag_payload(ctx);
                action = std::move(drop);
            }
        });
    });
    ui.advance(area);

    // Zero stands for no focused card among those drawn; a focused card scrolled well out of view
    // is reported the same way.
    tab.focused_card = focused ? focused->id.value() : 0;
    tab.focused_page.reset();
    if (focused)
        tab.focused_page = combine_ui::PageRef{focused->file, focused->page ? focused->pos : 0};

    // The size after the grid: a pinch over it, else what the keys and controls asked for.
    const float gesture = platform::motion::zoom_delta(ctx);
    // Taken out even if it is not used, so a request made during a drag is discarded and does not
    // fire after the drop.
    std::optional<float> request = std::exchange(tab.zoom_to, std::nullopt);
    if (pointer && area.contains(*pointer) && std::abs(gesture - 1.0f) > 0.001f) {
        request = gesture * zoom;
        ctx.input().zoom_delta = 1; // the grid took the gesture
    }
    if (drag || !request || !std::isfinite(*request)) return;
    const float new_zoom = std::clamp(*request, kMinZoom, kMaxZoom);
    // At either limit a further request changes nothing, so the view is not moved and no repaint
    // is asked for.
    if (new_zoom == zoom) return;
    zoom = new_zoom;

    const double now = ctx.input().time;
    std::optional<std::pair<std::size_t, float>>
        anchor; // cell and its distance below the area's top
    // Steps less than half a second apart reuse the same card and distance. Choosing again each
    // time could let the view drift, as cards change columns with the zoom.
    if (const auto& a = tab.zoom_anchor; a && now - a->time < 0.5 && n > 0) {
        const auto at = std::ranges::find_if(
            list, [&](const files::CombineFile& f) { return f.id == a->file; });
        if (at != list.end()) {
            const std::size_t first = cells.first[static_cast<std::size_t>(at - list.begin())];
            if (first < n) {
                const std::size_t c =
                    a->pos > n - 1 - first ? n - 1 : first + static_cast<std::size_t>(a->pos);
                anchor = {c, a->offset};
            }
        }
    }
    // The next choice is the card under the pointer, so it stays at the same height while zooming.
    // The distance is negative if its top is scrolled out of view.
    if (!anchor && pointer && area.contains(*pointer)) {
        for (const auto& [c, r] : drawn) {
            if (r.contains(*pointer)) {
                anchor = {static_cast<std::size_t>(c), r.min.y - area.min.y};
                break;
            }
        }
    }
    if (!anchor) {
        for (const auto& [c, r] : drawn) {
            // As a last resort the topmost visible card is used; the test skips the spare row
            // drawn above the view.
            if (r.max.y > area.min.y) {
                anchor = {static_cast<std::size_t>(c), r.min.y - area.min.y};
                break;
            }
        }
    }
    ctx.request_repaint();
    if (!anchor || anchor->first >= n) {
        tab.zoom_anchor.reset();
        return;
    }
    const Cell& cell = cells.cells[anchor->first];
    const std::size_t k = file_of(cell);
    if (k >= list.size()) {
        tab.zoom_anchor.reset();
        return;
    }
    const auto* page = std::get_if<PageCell>(&cell);
    // Storing the current time renews the half second, so a long series of steps keeps one anchor.
    tab.zoom_anchor = combine_ui::ZoomAnchor{list[k].id, page ? page->pos : 0, anchor->second, now};

    const std::size_t cols = columns_for(width, cell_width(zoom));
    const double h = static_cast<double>(cell_height(zoom));
    const double rows = static_cast<double>((n + cols - 1) / cols);
    // Solves for the scroll offset that puts the anchor's row at its old distance below the top.
    // Cell 7 in 3 columns of height 200, kept 50 down, needs 2 * 200 - 50 = 350 plus the top
    // margin.
    const double wanted = static_cast<double>(anchor->first / cols) * h +
                          static_cast<double>(kGridTop) - static_cast<double>(anchor->second);
    const double limit =
        rows * h + static_cast<double>(kGridTop) - static_cast<double>(area.height());
    // The limit is negative when the whole grid fits in the area, so zero is applied last;
    // std::clamp would not accept bounds in that order.
    const double offset = std::max(0.0, std::min(wanted, limit));
    ctx.memory().insert_temp(next_offset_id, static_cast<float>(offset));
}

} // namespace quorvant_ui::workflows::combine_grid
