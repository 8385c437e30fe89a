/*
 * Draws the files to combine as a table with a drag handle and five columns that can be reordered,
 * and reports what the user did through TableOut. Control runs from table through a sideways
 * scroll area to table_body, which has heading draw each column title and file_row each row;
 * file_row passes the cells on by sort key. Sorting, moving, selecting and unlocking are only
 * reported, for the caller to carry out, while the range text is edited in place in the file.
 * Drags travel as payloads in the toolkit context, RowDrag for rows and HeadingDrag for columns.
 * Widget ids come from file ids and sort keys, so they survive a change of order.
 */
#include "quorvant_ui/workflows/combine_ui/table.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/table.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::table {

namespace qt = quorvant_toolkit;
namespace tb = quorvant_toolkit::table;
using files::SortKey;

namespace {

constexpr qt::Color kErrorRed{215, 55, 63, 255};
constexpr qt::Color kWarningOrange{230, 134, 25, 255};
constexpr std::string_view kDash = "\u2014";

// The faint text of the cells: the muted text halfway to the panel it sits on.
qt::Color text_faint(const theme::Tokens& t) { return theme::blend(t.text_muted, t.panel, 0.4f).color(); }

// The key's number is its slot in the width arrays, whatever place the column has on screen. It
// must stay below 5, the size of the measured widths.
std::size_t key_index(SortKey k) { return static_cast<std::size_t>(std::to_underlying(k)); }

// Falls back to the full page count when no result exists for this row, so count_text reads "12 of
// 12" for a file of 12 pages. The list may be null or shorter than the files.
files::RangeResult range_of(const PerFile& per, const files::CombineFile& f, std::size_t i) {
    if (per.ranges && i < per.ranges->size()) return (*per.ranges)[i];
    return std::pair<std::uint64_t, std::uint64_t>{f.page_count, 0};
}
// A missing list or an index past its end counts as not set.
bool flag_of(const std::vector<bool>* flags, std::size_t i) { return flags && i < flags->size() && (*flags)[i]; }

const Renames& renames_of(const PerFile& per, std::size_t i) {
    // Static, because the function returns a reference that must outlive the call.
    static const Renames kNone;
    if (per.renames && i < per.renames->size()) return (*per.renames)[i];
    return kNone;
}

// A label centred in the rest of a cell, cut with "…" to what is left of it; its node names the
// whole text. Rows out of view keep only the node.
qt::Response cell_label(qt::Ui& cell, std::string_view text, const qt::LabelFont& font, qt::Color colour,
                        bool visible, float max_width = 1e9f) {
    // Spacing is added just when the cell already holds something, such as an icon; the first item
    // starts at the cursor.
    const float left = cell.cursor().x + (cell.min_rect().width() > 0 ? cell.spacing().x : 0);
    const float room = std::max(0.0f, std::min(max_width, cell.max_rect().max.x - left));
    // A label out of view takes the whole room, which saves measuring its text.
    float w = room;
    if (visible) w = std::min(room, widgets::text_width(cell.ctx(), text, font));
    const qt::Rect r = tb::allocate_centered(cell, {w, font.size * 1.3f});
    const qt::Response resp = cell.interact(r, cell.next_auto_id(), qt::Sense::hover());
    if (visible) widgets::paint_left(cell, r.min.x, r.center().y, text, font, colour, room);
    cell.access_node(resp, qt::Role::Label, text);
    return resp;
}

// Six dots in two columns of three, 5 apart both ways. file_row repeats these offsets for the
// handle that follows the pointer, so the two must change together.
void handle_mark(qt::Ui& ui, qt::Rect area, qt::Color colour) {
    const qt::Vec2 c = area.center();
    for (float dx : {-2.5f, 2.5f}) {
        for (float dy : {-5.0f, 0.0f, 5.0f}) ui.painter().circle_filled(c + qt::Vec2{dx, dy}, 1.4f, colour);
    }
}

// What the cell functions need of one row. It lives on file_row's stack and holds plain pointers,
// so it must not be kept beyond the drawing of that row.
struct RowCtx {
    qt::Ui* row_ui = nullptr;
    const theme::Tokens* tokens = nullptr;
    TableIn* in = nullptr;
    TableOut* out = nullptr;
    std::size_t index = 0;
    bool visible = true;
};

void name_cell(qt::Ui& cell, const RowCtx& rc, const files::CombineFile& f) {
    const theme::Tokens& t = *rc.tokens;
    const qt::Rect icon = tb::allocate_centered(cell, {16, 16});
    // The icon's place is taken even when it is not painted, so the name's node sits in the same
    // spot in and out of view.
    if (rc.visible) widgets::icons::paint(cell, icon, "file-text", t.text_secondary.color(), 16);
    cell_label(cell, f.name, qt::LabelFont{13, {}, false}, t.text.color(), rc.visible);
}

// Draws the range field and the count beside it. The range result comes from outside; this cell
// shows its state and reports edits, but does not parse the text.
void pages_cell(qt::Ui& cell, const RowCtx& rc, files::CombineFile& f, const files::RangeResult& range) {
    const theme::Tokens& t = *rc.tokens;
    qt::Context& ctx = cell.ctx();
    const bool ok = range.has_value();
    // One text serves as tooltip and as the field's accessible name: a hint while the range checks
    // out, otherwise the error itself.
    const std::string hover =
        ok ? i18n::fmt(i18n::t("Pages of {name} to combine, e.g. 1-3, 6"), {{"name", f.name}}) : range.error();
    const qt::Id field_id = qt::Id::root().with("combine-range").with(f.id);
    if (rc.visible) {
        // The field's own look for this cell only.
        const qt::Style saved = ctx.style();
        // This style belongs to the context and not to the cell. Until `saved` is put back,
        // whatever is drawn gets this look, so nothing may return in between.
        qt::Style& st = ctx.style_mut();
        st.spacing.interact_height = 30;
        for (qt::WidgetLook* look : {&st.visuals.inactive, &st.visuals.hovered, &st.visuals.active, &st.visuals.open}) {
            look->rounding = qt::CornerRadius::same(4);
        }
        st.visuals.inactive.bg_stroke = {1, t.border.color()};
        st.visuals.inactive.weak_bg_fill = t.hover.color();
        st.visuals.inactive.bg_fill = t.input_bg.color();
        st.visuals.hovered.bg_stroke = {1, t.text_muted.color()};
        st.visuals.extreme_bg = t.input_bg.color();
        st.visuals.weak_text = t.border.color();
        st.visuals.focus_ring = t.accent.color();
        const qt::Rect slot = tb::allocate_centered(cell, {88, 30});
        // Named by the file, so the field keeps its focus and state when rows move.
        qt::Ui inner = cell.child_ui(slot, qt::Flow::LeftToRight, field_id);
        // A file with a problem cannot have its range edited.
        inner.set_enabled(!f.problem.has_value());
        // Edits the file's own text directly, which is why the row context holds the input as
        // mutable.
        const qt::TextEditOutput edit = qt::TextEdit::single_line(f.range)
                                            .id_salt("field")
                                            .label(hover)
                                            .desired_width(88)
                                            .min_height(30)
                                            .margin({6, 4})
                                            .show(inner);
        // Put back before the hint, the tooltip and the next cells are drawn.
        ctx.style_mut() = saved;
        const qt::Response& r = edit.response;
        const qt::Painter p = cell.painter();
        // An empty range stands for the whole file. The hint is painted over the field and never
        // enters the text; its inset of 6 matches the field's margin.
        if (f.range.empty()) {
            const qt::LabelFont hint_font{13, {}, false};
            widgets::paint_left(cell, r.rect.min.x + 6, r.rect.center().y, i18n::t("All pages"), hint_font,
                                t.text_muted.color(), r.rect.width() - 12);
        }
        // The outline tells the range's state; focus and hover keep their own where it checks out.
        if (!ok) {
            // The first match wins: a bad range stays red even while the field has focus.
            p.rect_stroke(r.rect, qt::CornerRadius::same(4), {1.5f, kErrorRed}, qt::StrokeKind::Inside);
        } else if (r.has_focus) {
            p.rect_stroke(r.rect, qt::CornerRadius::same(4), {1.5f, t.accent.color()}, qt::StrokeKind::Inside);
        } else if (r.hovered && r.enabled) {
            p.rect_stroke(r.rect, qt::CornerRadius::same(4), {1, t.text_muted.color()}, qt::StrokeKind::Inside);
        } else {
            p.rect_stroke(r.rect, qt::CornerRadius::same(4), {1, t.border.color()}, qt::StrokeKind::Inside);
        }
        qt::tooltip(cell, r, hover);
        // A press focuses the field after its response was made: that pass counts as the gain
        // too (the next one reports the focus as already held).
        if (r.gained_focus() || (ctx.has_focus(r.id) && !r.has_focus)) {
            rc.out->range_edit_began = true;
            // Starting to edit also counts as a click on the row, without modifiers, whatever keys
            // are held.
            rc.out->action = files::row::Click{qt::Modifiers::none(), rc.index};
        }
        if (r.changed()) rc.out->range_changed = true;
    } else {
        // Out of view: the field's place and node, no layout of its text.
        const qt::Rect slot = tb::allocate_centered(cell, {88, 30});
        const qt::Response r = cell.interact(slot, field_id.with("field"), qt::Sense::hover());
        qt::AccessNode& n = cell.access_node(r, qt::Role::TextField, hover);
        // The node carries the value and the disabled state, so the field can still be read out
        // while its row is scrolled away.
        n.value_text = f.range;
        n.disabled = f.problem.has_value();
    }
    if (!rc.visible) return;
    const qt::Color colour = ok ? text_faint(t) : kErrorRed;
    cell_label(cell, count_text(f, range), qt::LabelFont{12, {}, false}, colour, rc.visible);
}

void size_cell(qt::Ui& cell, const RowCtx& rc, const files::CombineFile& f) {
    // A file without bytes is shown with size 0.
    const std::uint64_t n = f.bytes ? f.bytes->size() : 0;
    cell_label(cell, size_text(n), qt::LabelFont{12, {}, false}, rc.tokens->text_muted.color(), rc.visible);
}

void modified_cell(qt::Ui& cell, const RowCtx& rc, const files::CombineFile& f) {
    const theme::Tokens& t = *rc.tokens;
    // Without a modification time there is a dash and no tooltip.
    if (!f.modified) {
        cell_label(cell, kDash, qt::LabelFont{12, {}, false}, text_faint(t), rc.visible);
        return;
    }
    const qt::Response r = cell_label(cell, parts::ago(f.modified->seconds, f.modified->nanos),
                                      qt::LabelFont{12, {}, false}, t.text_muted.color(), rc.visible);
    if (rc.visible) qt::tooltip(cell, r, parts::utc_stamp(f.modified->seconds, f.modified->nanos));
}

// Joins the two lists into one text, the first list on top, one message to a line and no line
// break at the end.
std::string lines_of_both(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::string out;
    for (const auto* list : {&a, &b}) {
        for (const std::string& m : *list) {
            if (!out.empty()) out += '\n';
            out += m;
        }
    }
    return out;
}

// Shows an icon, an unlock link for a file that is not ready, and the first message; the tooltip
// has them all. One error is enough to turn the icon and the message red.
void warnings_cell(qt::Ui& cell, const RowCtx& rc, const files::CombineFile& f, const files::RangeResult& range) {
    const theme::Tokens& t = *rc.tokens;
    const auto [errors, warnings] =
        messages(f, range, flag_of(rc.in->per_file.duplicates, rc.index), renames_of(rc.in->per_file, rc.index));
    // Without a message the cell stays empty, the unlock link included; the row's context menu
    // still offers unlocking.
    if (errors.empty() && warnings.empty()) return;
    const bool error = !errors.empty();
    const qt::Rect icon = tb::allocate_centered(cell, {15, 15});
    if (rc.visible) {
        widgets::icons::paint(cell, icon, error ? "circle-x" : "triangle-alert", error ? kErrorRed : kWarningOrange, 15);
    }
    if (f.lock != files::Lock::Ready) {
        const std::string_view text = i18n::t("Unlock…");
        const qt::LabelFont font{12, {}, false};
        const float w = rc.visible ? widgets::text_width(cell.ctx(), text, font) : 40;
        const qt::Rect r = tb::allocate_centered(cell, {w, 16});
        const qt::Response link =
            cell.interact(r, qt::Id::root().with("combine-unlock").with(f.id), qt::Sense::clicks());
        cell.access_node(link, qt::Role::Link, text);
        if (rc.visible) {
            widgets::paint_left(cell, r.min.x, r.center().y, text, font, t.accent.color(), w + 1);
            if (link.hovered) {
                cell.painter().line({r.min.x, r.max.y - 1}, {r.max.x, r.max.y - 1}, {1, t.accent.color()});
                cell.ctx().set_cursor(qt::CursorIcon::PointingHand);
            }
            qt::tooltip(cell, link, f.lock == files::Lock::Restricted
                                        ? i18n::t("Enter the permissions password to allow combining")
                                        : i18n::t("Enter the password that opens it"));
        }
        // The position handed over is the link's lower left corner, moved down by 6.
        if (link.clicked()) rc.out->action = files::row::Unlock{{r.min.x, r.max.y + 6}, true, rc.index};
    }
    // One of the lists has an entry here, as the early return above took the case where both are
    // empty.
    const std::string& first = error ? errors.front() : warnings.front();
    const qt::Response label =
        cell_label(cell, first, qt::LabelFont{12, {}, false}, error ? kErrorRed : t.text.color(), rc.visible);
    if (rc.visible) qt::tooltip(cell, label, lines_of_both(errors, warnings));
}

void data_cell(qt::Ui& cell, const RowCtx& rc, SortKey key) {
    // Not const, since pages_cell edits the range text in this entry.
    files::CombineFile& f = (*rc.in->files)[rc.index];
    // Out of view a row keeps the nodes that name it and its range field; the texts that
    // only inform wait until it scrolls in, so a thousand rows stay cheap.
    if (!rc.visible && key != SortKey::Name && key != SortKey::Pages) return;
    // No default case, so a compiler that checks enum switches can point out a new key that has no
    // cell yet.
    switch (key) {
    case SortKey::Name: name_cell(cell, rc, f); return;
    case SortKey::Pages: pages_cell(cell, rc, f, range_of(rc.in->per_file, f, rc.index)); return;
    case SortKey::Size: size_cell(cell, rc, f); return;
    case SortKey::Modified: modified_cell(cell, rc, f); return;
    case SortKey::Warnings: warnings_cell(cell, rc, f, range_of(rc.in->per_file, f, rc.index)); return;
    }
}

void unlock_menu_item(qt::Ui& menu, const theme::Tokens& t, const tb::Row& row, TableOut& out) {
    const std::string_view text = i18n::t("Unlock…");
    const qt::LabelFont font{13, {}, false};
    // 15 for the icon, 6 for the gap, the text, and 12 for the two margins. The text starts at 27:
    // margin 6, icon 15, gap 6. Short translations still get a width of 120.
    const float w = 15 + 6 + widgets::text_width(menu.ctx(), text, font) + 12;
    const qt::Response r = menu.allocate({std::max(w, 120.0f), 24}, qt::Sense::clicks());
    if (r.hovered) menu.painter().rect_filled(r.rect, qt::CornerRadius::same(4), t.hover.color());
    const qt::Color colour = menu.style().visuals.text;
    widgets::icons::paint(menu, qt::Rect::from_min_size({r.rect.min.x + 6, r.rect.center().y - 7.5f}, {15, 15}),
                          "lock-open", colour, 15);
    widgets::paint_left(menu, r.rect.min.x + 27, r.rect.center().y, text, font, colour, r.rect.width() - 27);
    menu.access_node(r, qt::Role::MenuItem, text);
    if (r.clicked()) {
        // The position is the row's lower left corner and not the menu item's, because the menu
        // closes right after.
        out.action = files::row::Unlock{{row.rect().min.x, row.rect().max.y}, true, row.index()};
        menu.ctx().close_all_popups();
    }
}

// Draws one row and turns what happens on it into at most one action in `out`. The cells must be
// added in the order of the columns set up in table_body: the handle first, then the sort keys.
void file_row(tb::Row& row, const theme::Tokens& t, TableIn& in, TableOut& out) {
    const std::size_t i = row.index();
    qt::Context& ctx = row.ui().ctx();
    const files::CombineFile& f = (*in.files)[i];
    row.set_selected(flag_of(in.per_file.selected, i));
    RowCtx rc{&row.ui(), &t, &in, &out, i, row.visible()};

    // The handle: a drag source carrying the row's index.
    row.cell([&](qt::Ui& cell) {
        const qt::Rect area = tb::allocate_centered(cell, {12, 18});
        const qt::Response r =
            cell.interact(area, qt::Id::root().with("combine-drag").with(f.id), qt::Sense{false, true, false});
        cell.access_node(r, qt::Role::Button, i18n::t("Drag to reorder"));
        // The payload holds the index the row has when the drag starts. The drop reports that same
        // index.
        if (r.drag_started()) qt::set_drag_payload(ctx, RowDrag{i});
        // A row being dragged goes on drawing after it has scrolled out of view; otherwise its
        // handle would vanish from under the pointer.
        if (!row.visible() && !r.dragged()) return;
        // While any row is dragged, the handles of all visible rows light up.
        const bool lit = r.hovered || in.row_drag || r.dragged();
        handle_mark(cell, area, lit ? t.text_muted.color() : text_faint(t));
        if (r.dragged()) {
            ctx.set_cursor(qt::CursorIcon::Grabbing);
            if (const auto& pos = ctx.input().pointer.pos) {
                // The handle follows the pointer above everything while the row is dragged.
                const qt::Painter p =
                    ctx.layer_painter({qt::Order::Tooltip, qt::Id::root().with("combine-drag-float").value()});
                const qt::Vec2 c = *pos;
                for (float dx : {-2.5f, 2.5f}) {
                    for (float dy : {-5.0f, 0.0f, 5.0f}) p.circle_filled(c + qt::Vec2{dx, dy}, 1.4f, t.text_muted.color());
                }
            }
        } else if (r.hovered) {
            ctx.set_cursor(qt::CursorIcon::Grab);
            qt::tooltip(cell, r, i18n::t("Drag to reorder"));
        }
    });
    for (SortKey key : in.order) {
        row.cell([&](qt::Ui& cell) { data_cell(cell, rc, key); });
    }
    const qt::Response& r = row.response();
    // The menu has one entry, so a file that is ready gets no menu.
    if (f.lock != files::Lock::Ready) {
        qt::context_menu(row.ui(), r, [&](qt::Ui& menu) { unlock_menu_item(menu, t, row, out); });
    }
    if (r.clicked()) out.action = files::row::Click{ctx.input().modifiers, i};

    const auto dragged = qt::drag_payload<RowDrag>(ctx);
    if (dragged && r.contains_pointer) {
        const std::size_t from = dragged->from;
        if (from != i) {
            // The line shows where the row will land: dragging row 5 over row 2 marks the top edge
            // of 2, dragging row 2 over row 5 marks the bottom edge of 5. The row's own place gets
            // no line.
            const float y = from > i ? row.rect().min.y : row.rect().max.y;
            const qt::Painter p =
                ctx.layer_painter({qt::Order::Foreground, qt::Id::root().with("combine-drop-mark").value()})
                    .with_clip(row.ui().clip_rect().expand(2));
            p.line({row.rect().min.x, y}, {row.rect().max.x, y}, {2, t.accent.color()});
        }
        const auto& changes = ctx.input().pointer.changes;
        // A pointer change that is not a press is a release, which means the row was dropped here.
        if (std::ranges::any_of(changes, [](const qt::PointerState::Change& c) { return !c.pressed; })) {
            // Taking the payload removes it, so no other row can report the same drop. A row
            // dropped on itself is reported too, with both indexes equal.
            if (auto taken = qt::take_drag_payload<RowDrag>(ctx)) out.action = files::row::DropOnRow{taken->from, i};
        }
    }
}

}  // namespace

// Units step by 1024, so 1536 reads "1.5 KB" and 1048576 reads "1.0 MB". There is no larger unit:
// 3 GB reads "3072.0 MB".
std::string size_text(std::uint64_t s) {
    if (s < 1024) return i18n::trn(s, "{n} byte", "{n} bytes");
    if (s < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(s) / 1024.0);
    return fmt::format("{:.1f} MB", static_cast<double>(s) / 1048576.0);
}

std::string count_text(const files::CombineFile& file, const files::RangeResult& range) {
    const std::string n = std::to_string(file.page_count);
    // A problem comes before the range: the page count of such a file is not shown, even when its
    // range is fine.
    if (file.problem) return std::string(kDash);
    if (range) return i18n::fmt(i18n::t("{k} of {n}"), {{"k", std::to_string(range->first)}, {"n", n}});
    return i18n::fmt(i18n::t("? of {n}"), {{"n", n}});
}

// Collects the texts for the warnings cell, errors first in the pair and warnings second. A
// problem and a bad range are both listed, the problem in front, and the cell shows the front one.
std::pair<std::vector<std::string>, std::vector<std::string>> messages(const files::CombineFile& file,
                                                                       const files::RangeResult& range,
                                                                       bool duplicate, const Renames& renames) {
    std::vector<std::string> errors, warnings;
    if (file.problem) errors.push_back(*file.problem);
    if (!range) errors.push_back(range.error());
    warnings = file.warnings;
    if (duplicate) warnings.emplace_back(i18n::t("Added more than once"));
    if (!renames.empty()) {
        std::string list;
        // At most three renames are spelled out, while the count names them all: with five, the
        // text says 5 and lists the first three.
        for (std::size_t k = 0; k < std::min<std::size_t>(renames.size(), 3); ++k) {
            if (k > 0) list += ", ";
            list += renames[k].first + " \u2192 " + renames[k].second;
        }
        const std::string text = i18n::trn(renames.size(), "{n} field name collides with earlier files and will be renamed: {list}",
                                           "{n} field names collide with earlier files and will be renamed: {list}");
        // The list is filled in after trn has chosen the plural form and put in the number.
        warnings.push_back(i18n::fmt(text, {{"list", list}}));
    }
    return {std::move(errors), std::move(warnings)};
}

// Draws one column title and returns what the user did with it in this pass, if anything. Later
// checks replace earlier ones, so a click to sort wins over a move.
std::optional<HeadingEvent> heading(qt::Ui& cell, const theme::Tokens& t, SortKey key, SortKey sort_key,
                                    std::optional<bool> sort_ascending) {
    qt::Context& ctx = cell.ctx();
    const qt::Rect rect = cell.max_rect();
    const qt::Response r =
        cell.interact(rect, qt::Id::root().with("combine-heading").with(std::uint64_t{std::to_underlying(key)}),
                      qt::Sense::click_and_drag());
    // Without a direction no column is marked as sorted, whatever `sort_key` says.
    const bool sorted = sort_ascending.has_value() && key == sort_key;
    const std::string_view label = files::label(key);
    // The accessible name also tells the direction, which is otherwise shown just by the chevron.
    std::string name(label);
    if (sorted) {
        name += ", ";
        name += *sort_ascending ? i18n::t("sorted ascending") : i18n::t("sorted descending");
    }
    cell.access_node(r, qt::Role::Button, name);

    const auto payload = qt::drag_payload<HeadingDrag>(ctx);
    // The column being dragged keeps its pressed look wherever the pointer goes.
    const bool mine = payload && payload->key == key;
    if (r.is_pressed || mine) {
        cell.painter().rect_filled(rect, qt::CornerRadius::same(4), t.pressed.color());
    } else if (r.hovered) {
        cell.painter().rect_filled(rect, qt::CornerRadius::same(4), t.hover.color());
    }
    const qt::LabelFont font{12.5f, "medium", false};
    const float label_w = widgets::text_width(ctx, label, font);
    widgets::paint_left(cell, rect.min.x + 4, rect.center().y, label, font,
                        sorted ? t.text.color() : t.text_muted.color(), std::max(rect.width() - 4, 1.0f));
    if (sorted) {
        // 4 for the label's inset and 10 for the gap behind it.
        const qt::Rect chevron = qt::Rect::from_min_size({rect.min.x + 14 + label_w, rect.center().y - 6}, {12, 12});
        widgets::icons::paint(cell, chevron, *sort_ascending ? "chevron-up" : "chevron-down", t.text.color(), 12);
    }

    std::optional<HeadingEvent> event;
    if (r.drag_started()) qt::set_drag_payload(ctx, HeadingDrag{key});

    const auto& pointer = ctx.input().pointer;
    if (r.contains_pointer) {
        // The half of the title under the pointer decides the side on which the dragged column
        // will go; the mark and the move event both use it.
        const bool right = pointer.pos && pointer.pos->x > rect.center().x;
        if (payload && payload->key != key) {
            const float x = right ? rect.max.x : rect.min.x;
            // The line lies right on the edge, so this painter covers a slightly larger area than
            // the title.
            const qt::Painter p = qt::Painter(ctx, cell.layer(), rect.expand(3)).with_clip(ctx.input().screen_rect);
            p.line({x, rect.min.y}, {x, rect.max.y}, {2.5f, t.accent.color()});
        }
        if (std::ranges::any_of(pointer.changes, [](const qt::PointerState::Change& c) { return !c.pressed; })) {
            // Read before the clear, which would lose the key. The clear runs on any release over
            // a title, so a row dropped here ends its drag without an action, and a column dropped
            // on itself changes nothing.
            const auto dropped = qt::drag_payload<HeadingDrag>(ctx);
            qt::clear_drag_payload(ctx);
            if (dropped && dropped->key != key) event = HeadingEvent{HeadingEvent::Move{dropped->key, key, right}};
        }
        ctx.set_cursor(mine ? qt::CursorIcon::Grabbing : qt::CursorIcon::PointingHand);
    }
    qt::tooltip(cell, r, i18n::t("Click to sort, drag to move the column. Drag its edge to resize it."));
    qt::context_menu(cell, r, [&](qt::Ui& menu) {
        if (qt::menu_item(menu, i18n::t("Reset columns")).clicked()) event = HeadingEvent{HeadingEvent::Reset{}};
    });
    if (r.clicked()) event = HeadingEvent{HeadingEvent::Sort{key}};
    return event;
}

void table_body(qt::Ui& ui, const theme::Tokens& t, TableIn& in, TableOut& out, float max_body_height) {
    tb::Options o;
    // A new epoch gives the table a new id, so it does not pick up toolkit state kept under the
    // old one.
    o.id = qt::Id::root().with("combine-files").with(in.epoch);
    o.columns.reserve(6);
    o.columns.push_back(tb::Column::exact(kHandleWidth));
    for (SortKey key : in.order) {
        // Widths are looked up by key, so each column takes its width along when the order
        // changes.
        const std::size_t k = key_index(key);
        o.columns.push_back(tb::Column{in.widths[k], kMinWidths[k]});
    }
    o.heading_height = kHeadingHeight;
    o.row_height = kRowHeight;
    o.striped = true;
    o.sense_rows = true;
    o.max_body_height = max_body_height;
    o.label = std::string(i18n::t("Files to combine"));
    // No file list means no rows, so file_row is not called and can rely on the list being there.
    const std::size_t rows = in.files ? in.files->size() : 0;
    const tb::Output shown = tb::show(
        ui, o,
        [&](tb::Row& head) {
            // An empty title over the handles; without it the titles would sit one column too far
            // left.
            head.cell([](qt::Ui&) {});
            for (SortKey key : in.order) {
                head.cell([&](qt::Ui& cell) {
                    if (auto e = heading(cell, t, key, in.sort_key, in.sort_ascending)) out.heading = *e;
                });
            }
        },
        rows, [&](tb::Row& row) { file_row(row, t, in, out); });
    // Six widths are the handle and five columns, hence the step of one. They come in screen order
    // and are stored by key: if Size is the first data column, its width is at index 1 and goes to
    // the slot of Size.
    if (shown.widths && shown.widths->size() == 6) {
        std::array<float, 5> measured{};
        for (std::size_t k = 0; k < 5; ++k) measured[key_index(in.order[k])] = (*shown.widths)[k + 1];
        out.measured = measured;
    }
}

void table(qt::Ui& ui, const theme::Tokens& t, TableIn& in, TableOut& out) {
    qt::Context& ctx = ui.ctx();
    // The title that follows the pointer during a column drag. It is drawn before the titles are
    // handled, so it first appears in the pass after the drag began.
    if (const auto drag = qt::drag_payload<HeadingDrag>(ctx); drag && ctx.input().pointer.pos) {
        const qt::LabelFont font{12.5f, "medium", false};
        const std::string_view text = files::label(drag->key);
        const float w = widgets::text_width(ctx, text, font);
        const qt::Vec2 corner = *ctx.input().pointer.pos + qt::Vec2{10, 8};
        // 8 of padding on the left and right, 4 above and below.
        const qt::Rect box = qt::Rect::from_min_size(corner, {w + 16, font.size * 1.3f + 8});
        const qt::Painter p = ctx.layer_painter({qt::Order::Tooltip, qt::Id::root().with("combine-heading-float").value()});
        p.rect(box, qt::CornerRadius::same(4), t.surface.color(), {1, t.accent.color()}, qt::StrokeKind::Inside);
        qt::Ui floating(ctx, ui.id().with("heading-float"), p.layer(), box, qt::Flow::LeftToRight);
        widgets::paint_left(floating, corner.x + 8, box.center().y, text, font, t.text.color(), w + 1);
    }
    // At least the titles and one row, however little space is left.
    const float height = std::max(ui.available_size().y, kHeadingHeight + kRowHeight);
    // The vertical scroll belongs to the table's body; this area scrolls sideways only.
    const float body = height - kHeadingHeight - ui.style().spacing.scroll_bar_width;
    qt::ScrollOptions so;
    so.id = qt::Id::root().with("combine-list-scroll");
    so.vertical = false;
    so.horizontal = true;
    // At the smallest height, taking off the scroll bar leaves less than a row, so the body is
    // held to one full row here.
    qt::scroll_area(ui, so, [&](qt::Ui& inner) { table_body(inner, t, in, out, std::max(body, kRowHeight)); });
}

}  // namespace quorvant_ui::workflows::combine_ui::table
