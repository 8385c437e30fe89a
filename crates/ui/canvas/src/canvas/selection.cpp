// The text selection: its text and rectangles, multi-click units, the pointer input of one page,
// select all, the quadrilaterals and the action bar.

#include "quorvant_ui/canvas/selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace quorvant_ui::canvas::selection {

namespace tk = quorvant_toolkit;
namespace rt = quorvant_render::text;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Range {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
};

std::size_t clamp_size(std::uint64_t v) {
    return v > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                       : static_cast<std::size_t>(v);
}

// The half-open range of a Text selection; the end saturates at the largest index.
Range text_range(const Selection::Text& t) {
    // A backward drag has its head before its anchor, so the ends are sorted first: anchor 7 and
    // head 3 give [3, 8). Adding 1 to the largest value would wrap to 0.
    const std::uint64_t lo = std::min(t.anchor, t.head);
    const std::uint64_t hi = std::max(t.anchor, t.head);
    return {clamp_size(lo), clamp_size(hi == kMax ? hi : hi + 1)};
}

std::vector<std::size_t> area_glyphs(const Selection::Area& a, const PageText& page) {
    return page.glyphs_in({a.rect[0], a.rect[1]}, {a.rect[2], a.rect[3]});
}

bool inside(const rt::Rect& r, rt::Point p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

bool over_glyph(const PageText& page, rt::Point p) {
    const auto& glyphs = page.glyphs();
    return std::any_of(glyphs.begin(), glyphs.end(),
                       [&](const rt::TextGlyph& g) { return inside(g.box, p); });
}

bool in_rect(tk::Rect r, tk::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Saturates, since wrapping to 0 would make a long run of clicks look like none.
std::uint32_t bump(std::uint32_t c) { return c == std::numeric_limits<std::uint32_t>::max() ? c : c + 1; }

// The count that decides units: with tools other than Select, 3 and more count as 1.
std::uint32_t effective(const DocView& v, const PointerFacts& in) {
    if (!in.select_tool && v.click_count >= 3) return 1;
    return v.click_count;
}

void select_unit_at(DocView& v, std::uint64_t page, const PageText& text, rt::Point p,
                    std::uint32_t count) {
    // Without this test a double click in the margin could select the nearest word. Any early
    // return keeps the selection as it was.
    if (!over_glyph(text, p)) return;
    const auto g = text.nearest(p);
    if (!g) return;
    if (const auto unit = click_unit(text, count, *g))
        v.selection = Selection{Selection::Text{page, unit->first, unit->last}};
}

const Selection::Text* text_on(const DocView& v, std::uint64_t page) {
    if (!v.selection || v.selection->page() != page) return nullptr;
    return v.selection->text_sel();
}

const PageText* layer_of(const DocView& v, std::uint64_t page) {
    // The map is looked up by 32-bit page numbers; without this check the cast could wrap and find
    // another page's layer.
    if (page > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const auto it = v.render.text_layers.find(static_cast<std::uint32_t>(page));
    return it == v.render.text_layers.end() ? nullptr : it->second.get();
}

}  // namespace

std::uint64_t Selection::page() const {
    return std::visit([](const auto& s) { return s.page; }, value);
}

std::string text(const Selection& s, const PageText& page) {
    if (const auto* t = s.text_sel()) {
        const Range r = text_range(*t);
        return page.text_of(r.start, r.end);
    }
    // A Selection holds either a Text or an Area, so area_sel can be dereferenced once text_sel is
    // null.
    const auto glyphs = area_glyphs(*s.area_sel(), page);
    return glyphs.empty() ? std::string() : page.column_text(glyphs);
}

std::vector<rt::Rect> rects(const Selection& s, const PageText& page) {
    if (const auto* t = s.text_sel()) {
        const Range r = text_range(*t);
        return page.line_rects(r.start, r.end);
    }
    const auto glyphs = area_glyphs(*s.area_sel(), page);
    return glyphs.empty() ? std::vector<rt::Rect>{} : page.glyph_rects(glyphs);
}

bool is_empty(const Selection& s, const PageText& page) {
    // Only the lower index matters: with 10 glyphs, 8 to 15 still covers two, while 10 to 15
    // covers none.
    if (const auto* t = s.text_sel()) return std::min(t->anchor, t->head) >= page.size();
    return area_glyphs(*s.area_sel(), page).empty();
}

std::optional<WordSpan> click_unit(const PageText& page, std::uint32_t count, std::uint64_t glyph) {
    // Both ends of the returned span are inclusive. A count of 2 picks the word, 3 the line and
    // any other the whole page, 1 included, so the callers here pass at least 2.
    if (count == 2) {
        if (glyph >= page.size()) return std::nullopt;
        return page.word_at(static_cast<std::size_t>(glyph));
    }
    if (count == 3) {
        const auto& lines = page.line_numbers();
        if (glyph >= page.size() || glyph >= lines.size()) return std::nullopt;
        // Walks outwards while the line number stays the same: with line numbers {0, 0, 1, 1, 1},
        // glyph 3 gives 2 to 4.
        std::size_t first = static_cast<std::size_t>(glyph), last = first;
        while (first > 0 && lines[first - 1] == lines[first]) --first;
        while (last + 1 < lines.size() && last + 1 < page.size() && lines[last + 1] == lines[last]) ++last;
        return WordSpan{first, last};
    }
    if (page.empty()) return std::nullopt;
    return WordSpan{0, page.size() - 1};
}

rt::Point to_text_space(const xform::PageXform& xf, tk::Vec2 p) {
    const tk::Vec2 v = xf.screen_to_view(p);
    return {v.x, v.y};
}

tk::Rect to_screen(const xform::PageXform& xf, const rt::Rect& r) {
    // Divides by view_size to get unit coordinates, so neither side of it may be zero. The corners
    // are sorted afterwards, which keeps min below max even if the transform flips or rotates the
    // page.
    const tk::Vec2 a = xf.unit_to_screen({r.x0 / xf.view_size.x, r.y0 / xf.view_size.y});
    const tk::Vec2 b = xf.unit_to_screen({r.x1 / xf.view_size.x, r.y1 / xf.view_size.y});
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Handles one page; press, drag and click state sit in the DocView and are shared by all pages.
// The order of steps matters: the press updates click_count first, then drag start, drag and click
// read it to tell a plain drag from one that extends a word or line.
InputResult page_input(DocView& v, std::uint64_t page, const PageText& text,
                       const xform::PageXform& xf, const PointerFacts& in) {
    InputResult out;
    const bool area_mode = in.column_select_tool || in.alt;
    const bool over_page = in.pos && in_rect(xf.screen, *in.pos);
    std::optional<rt::Point> at;
    if (in.pos) at = to_text_space(xf, *in.pos);

    // Cursor: crosshair in area mode, an I-beam over glyphs; a running drag keeps its kind.
    if (over_page) {
        if (v.selecting && v.selection && v.selection->page() == page)
            out.cursor = v.selection->area_sel() ? tk::CursorIcon::Crosshair : tk::CursorIcon::Text;
        else if (area_mode)
            out.cursor = tk::CursorIcon::Crosshair;
        else if (at && over_glyph(text, *at))
            out.cursor = tk::CursorIcon::Text;
    }

    // Press counting.
    if (in.pressed && in.press_origin && in_rect(xf.screen, *in.press_origin) && !in.over_link) {
        const tk::Vec2 o = *in.press_origin;
        bool quick = false;
        if (v.last_press) {
            const double dt = in.now - v.last_press->time;
            const float d = std::hypot(o.x - v.last_press->pos.x, o.y - v.last_press->pos.y);
            // A press continues the run only if it is close to the last one in both time and
            // place; a clock that went backwards starts a new run.
            quick = dt >= 0 && dt <= kDoubleClickSeconds && d <= kClickDistance;
        }
        v.click_count = quick ? bump(v.click_count) : 1;
        v.last_press = DocView::Press{in.now, o};
        const std::uint32_t eff = effective(v, in);
        // Units are selected on the press, before any drag, so the drag step finds the starting
        // word or line already in place.
        if (eff >= 2 && at) select_unit_at(v, page, text, *at, eff);
    }

    // Drag start.
    if (in.drag_started && in.press_origin && in_rect(xf.screen, *in.press_origin)) {
        v.popup_dismissed.reset();
        v.selecting = true;
        // From the second press on, the press step has already dealt with the unit; replacing it
        // would lose what the drag is to extend.
        if (v.click_count < 2) {
            const rt::Point o = to_text_space(xf, *in.press_origin);
            if (area_mode) {
                const rt::Point p = at.value_or(o);
                v.selection = Selection{Selection::Area{page, {o.x, o.y, p.x, p.y}}};
            } else if (const auto g = text.nearest(o)) {
                v.selection = Selection{Selection::Text{page, *g, *g}};
            } else {
                v.selection.reset();
            }
        }
    }

    // Drag.
    if (in.dragging && v.selecting && at && v.selection && v.selection->page() == page) {
        if (auto* t = std::get_if<Selection::Text>(&v.selection->value)) {
            const std::uint32_t eff = effective(v, in);
            if (const auto g = text.nearest(*at)) {
                if (eff < 2) {
                    t->head = *g;
                } else {
                    // Both ends snap to whole units. Take words 0-4, 5-9 and 10-14 with a double
                    // click on the middle one: dragging to glyph 2 sets anchor 9 and head 0,
                    // dragging on to glyph 12 sets anchor 5 and head 14. The anchor stays on the
                    // starting unit, so click_unit finds the same unit again in the next frame.
                    const auto a = click_unit(text, eff, t->anchor);
                    const auto u = click_unit(text, eff, *g);
                    if (a && u) {
                        if (u->first < a->first) {
                            t->anchor = a->last;
                            t->head = u->first;
                        } else {
                            t->anchor = a->first;
                            t->head = std::max(u->last, a->last);
                        }
                    }
                }
            }
        } else if (auto* ar = std::get_if<Selection::Area>(&v.selection->value)) {
            ar->rect[2] = at->x;
            ar->rect[3] = at->y;
        }
    }

    // Drag end: an area over nothing leaves no selection.
    if (in.drag_stopped && v.selection && v.selection->page() == page && v.selection->area_sel() &&
        is_empty(*v.selection, text)) {
        v.selection.reset();
    }

    // A click without a drag: Shift extends a text selection, anything else clears.
    if (in.clicked && v.click_count < 2 && !in.over_link) {
        const Selection::Text* t = text_on(v, page);
        // Shift moves only the head, and only on the page that has the text selection; a Shift
        // click on another page clears it.
        if (in.shift && t && at) {
            if (const auto g = text.nearest(*at)) std::get<Selection::Text>(v.selection->value).head = *g;
        } else {
            v.selection.reset();
        }
    }

    // The toolkit's own multi-click reports catch what the press counting missed.
    if (in.triple_clicked) {
        v.click_count = v.click_count < 3 ? 3 : bump(v.click_count);
    } else if (in.double_clicked && v.click_count < 3) {
        v.click_count = 2;
    }
    if ((in.triple_clicked || in.double_clicked) && !v.selection && at) {
        const std::uint32_t eff = effective(v, in);
        if (eff >= 2) select_unit_at(v, page, text, *at, eff);
    }
    return out;
}

// ---- action bar ----

std::optional<SelectionAction> selection_actions(tk::Ui& ui, bool annotate_enabled,
                                                 bool copy_enabled) {
    using K = SelectionAction::Kind;
    struct Button {
        const char* label;
        SelectionAction action;
        bool comment;
    };
    // The last field chooses which permission enables the button. selection_bar reads the markup
    // kind only for Kind::Markup; the other actions carry Highlight as filler.
    static constexpr Button kButtons[] = {
        {"Add comment", {K::AddComment, MarkupKind::Highlight}, true},
        {"Highlight", {K::Markup, MarkupKind::Highlight}, true},
        {"Underline", {K::Markup, MarkupKind::Underline}, true},
        {"Strikethrough", {K::Markup, MarkupKind::Strikeout}, true},
        {"Replace text", {K::ReplaceText, MarkupKind::Highlight}, true},
        {"Copy", {K::Copy, MarkupKind::Highlight}, false},
    };
    std::optional<SelectionAction> chosen;
    ui.horizontal([&](tk::Ui& row) {
        for (const Button& b : kButtons) {
            row.add_enabled_ui(b.comment ? annotate_enabled : copy_enabled, [&](tk::Ui& cell) {
                if (cell.button(b.label).clicked() && !chosen) chosen = b.action;
            });
        }
    });
    return chosen;
}

BarPermissions bar_permissions(bool encrypted, bool owner, std::uint32_t p, bool read_only) {
    // Without encryption, or for the owner, p isn't consulted. Otherwise the bit of value 32
    // decides the first result and that of value 16 the second, so p = 16 gives {false, true};
    // read_only turns off only the first.
    const bool open = !encrypted || owner;
    return {(open || (p & 32u) != 0) && !read_only, open || (p & 16u) != 0};
}

std::optional<tk::Vec2> bar_position(tk::Rect r, tk::Rect lines, tk::Rect a) {
    // selection_bar passes its last rectangle as r, so the bar shows only while that one meets the
    // area; touching edges count.
    if (r.min.y > a.max.y || r.min.x > a.max.x || r.max.x < a.min.x || r.max.y < a.min.y)
        return std::nullopt;
    // The bar is 38 points tall and keeps 6 points from the lines and from the area's edges.
    constexpr float kAbove = 44, kBelow = 6, kRoom = 48;
    const float lo = a.min.x + 8;
    // Keeps 520 points free to the right for the bar. In a narrow area hi would fall below lo,
    // which std::clamp does not allow, so it is raised to lo.
    const float hi = std::max(a.max.x - 520, lo);
    const float x = std::clamp(lines.min.x, lo, hi);
    float y = a.min.y + 6;
    // Above the lines is preferred, then below, and the top of the area is the fallback. With an
    // area from 0 to 800, lines at 100 to 120 put the bar at 56; lines at 30 to 60 leave no room
    // above, so it goes to 66.
    if (lines.min.y - kAbove >= a.min.y + 6) y = lines.min.y - kAbove;
    else if (lines.max.y + kRoom < a.max.y) y = lines.max.y + kBelow;
    return tk::Vec2{x, y};
}

std::array<double, 2> quad_anchor(const std::array<double, 8>& q) {
    // Reads q as four x, y pairs and takes the larger x of points 2 and 4 with the larger y of
    // points 1 and 2: {10, 20, 50, 20, 10, 8, 50, 8} gives {50, 20}.
    return {std::max(q[2], q[6]), std::max(q[1], q[3])};
}

std::shared_ptr<const quorvant_engine::edit::Edit> markup_edit(
    std::uint64_t page, const std::vector<std::array<double, 8>>& quads, std::uint8_t sub_kind,
    const std::string& author, const MarkupStyle& style) {
    quorvant_annot::NewAnnotation a;
    a.page = page;
    a.shape = quorvant_annot::shape::Markup{static_cast<quorvant_annot::MarkupKind>(sub_kind),
                                            quads};
    a.author = author;
    a.fill = style.fill;
    a.color = style.colour;
    a.opacity = style.opacity;
    a.width = style.width;
    return std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::AddAnnotation{std::move(a)});
}

// Returns true only for Copy, which leaves the copying to the caller; the other actions hand their
// result to the view through pending_edit, composer and replace_quads, and return false.
bool selection_bar(tk::Ui& ui, DocView& v, const SelectionBarInput& in) {
    if (in.tool != 0 && in.tool != 17) return false;
    if (in.modal || in.dragging) return false;
    if (!v.selection) {
        // With the selection gone the dismissal is forgotten, so picking the same text again can
        // show the bar again.
        v.popup_dismissed.reset();
        return false;
    }
    // Compared by value: after Copy the bar stays hidden until the selection changes.
    if (v.popup_dismissed && *v.popup_dismissed == *v.selection) return false;
    const std::uint64_t page = v.selection->page();
    const auto xf = std::find_if(v.page_xforms.begin(), v.page_xforms.end(),
                                 [&](const auto& e) { return e.first == page; });
    const PageText* layer = layer_of(v, page);
    if (xf == v.page_xforms.end() || !layer) return false;
    const auto rs = rects(*v.selection, *layer);
    if (rs.empty() || is_empty(*v.selection, *layer)) return false;
    tk::Rect lines = to_screen(xf->second, rs.front());
    for (const auto& rect : rs) lines = lines.united(to_screen(xf->second, rect));
    const auto pos = bar_position(to_screen(xf->second, rs.back()), lines, in.area);
    if (!pos) return false;

    std::optional<SelectionAction> chosen;
    tk::AreaOptions o;
    o.id = tk::Id::root().with("text-selection-actions");
    o.order = tk::Order::Foreground;
    o.pos = *pos;
    tk::area(ui.ctx(), o, [&](tk::Ui& inner) {
        chosen = selection_actions(inner, in.permissions.annotate, in.permissions.copy);
    });
    if (!chosen) return false;
    if (chosen->kind == SelectionAction::Kind::Copy) {
        v.popup_dismissed = v.selection;
        return true;
    }
    if (!in.pages) return false;
    // Must come before the reset, because selection_quads reads the selection. On success the list
    // has at least one quad, which makes back() below valid.
    auto quads = v.selection_quads(*in.pages);
    if (!quads) return false;
    v.selection.reset();
    v.popup_dismissed.reset();
    const std::array<double, 2> anchor = quad_anchor(quads->quads.back());
    switch (chosen->kind) {
    case SelectionAction::Kind::Markup: {
        const MarkupKind m = chosen->markup;
        const auto& style = m == MarkupKind::Highlight   ? in.highlight
                            : m == MarkupKind::Underline ? in.underline
                                                         : in.strikeout;
        const std::uint8_t sub = m == MarkupKind::Highlight ? 0 : m == MarkupKind::Underline ? 1 : 2;
        v.pending_edit = markup_edit(quads->page, quads->quads, sub, in.author,
                                     style.value_or(MarkupStyle{}));
        break;
    }
    case SelectionAction::Kind::AddComment:
        v.composer = Composer{Composer::Kind::StickyNote, {}, quads->page, anchor};
        v.composer_off_screen = true;
        break;
    case SelectionAction::Kind::ReplaceText:
        // The anchor was taken from the quads before this move; only the list is moved, so page
        // can still be read.
        v.replace_quads = std::move(quads->quads);
        v.composer = Composer{Composer::Kind::ReplaceText, {}, quads->page, anchor};
        v.composer_off_screen = true;
        break;
    case SelectionAction::Kind::Copy:
        break;
    }
    return false;
}

}  // namespace quorvant_ui::canvas::selection

namespace quorvant_ui::canvas {

namespace sel = selection;

bool DocView::has_selected_text() const {
    // Counts just the layers in the map and inside the page count, so a page without a loaded
    // layer adds nothing.
    if (whole_document) {
        for (const auto& [p, layer] : render.text_layers)
            if (p < page_count && layer && !layer->empty()) return true;
        return false;
    }
    if (!selection) return false;
    const auto* layer = sel::layer_of(*this, selection->page());
    return layer && !sel::is_empty(*selection, *layer);
}

std::optional<std::string> DocView::selected_text() const {
    std::string out;
    if (whole_document) {
        for (const auto& [p, layer] : render.text_layers) {
            if (p >= page_count || !layer || layer->empty()) continue;
            std::string t = layer->text_of(0, layer->size());
            // Skipped before the separator, so pages without text leave no blank lines.
            if (t.empty()) continue;
            if (!out.empty()) out += '\n';
            out += t;
        }
    } else if (selection) {
        if (const auto* layer = sel::layer_of(*this, selection->page()))
            out = sel::text(*selection, *layer);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool DocView::select_all() {
    if (organize) {
        const PageIndex current = page;
        std::vector<PageIndex> all;
        for (PageIndex p = 0; p < page_count; ++p) all.push_back(p);
        select_pages(all);
        selection_anchor = page_count > 0 ? std::optional<PageIndex>(current) : std::nullopt;
        return page_count > 0;
    }
    if (continuous && page_count > 1) {
        // A Selection covers one page, so the whole document is marked by a flag instead.
        selection.reset();
        whole_document = true;
        return has_selected_text();
    }
    // has_selected_text and selected_text look at this flag first, so it must be cleared for the
    // new selection to count.
    whole_document = false;
    const auto* layer = sel::layer_of(*this, page);
    // The empty check also keeps size() - 1 below from wrapping.
    if (!layer || layer->empty()) return false;
    selection = sel::Selection{sel::Selection::Text{page, 0, layer->size() - 1}};
    return true;
}

std::optional<DocView::Quads> DocView::selection_quads(std::span<const PageInfo> pages) const {
    if (!selection) return std::nullopt;
    const PageIndex p = selection->page();
    const auto* layer = sel::layer_of(*this, p);
    if (!layer || p >= pages.size()) return std::nullopt;
    Quads q{p, {}};
    for (const auto& r : sel::rects(*selection, *layer))
        q.quads.push_back(pages[p].view_rect_to_quad(r.x0, r.y0, r.x1, r.y1));
    if (q.quads.empty()) return std::nullopt;
    return q;
}

}  // namespace quorvant_ui::canvas
