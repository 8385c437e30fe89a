// The Inspector's Fields kind: the document's form fields grouped by page in tab order, each
// with its kind, name and value. A click shows the field on its page; while a form is being
// prepared the rows also select fields and carry the tab-order arrows.

#include "quorvant_ui/panels/right_panes.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::right {
namespace {

namespace qt = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
using Rect = qt::Rect;
using quorvant_forms::Field;

constexpr float kRowHeight = 30;
// Counts characters, not bytes, and includes the ellipsis that short_value puts in place of what
// it cuts.
constexpr std::size_t kValueChars = 18;
constexpr qt::Color kIconTint = qt::Color::rgb(142, 78, 230);

// The icon is a name for widgets::icons::paint, and the word is a translation key that has to pass
// through i18n::t before it is shown. Both views point at string literals, so a Kind can be copied
// and kept without owning anything.
struct Kind {
    std::string_view icon;
    std::string_view word;
};

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// newly added kind. Unknown, like a value that matches no enumerator, leaves the switch and takes
// the return at the end.
Kind kind_of(ins::FieldKind k) {
    switch (k) {
    case ins::FieldKind::Text: return {"text-cursor-input", "Text"};
    case ins::FieldKind::CheckBox: return {"check-circle-2", "CheckBox"};
    case ins::FieldKind::Radio: return {"circle", "Radio"};
    case ins::FieldKind::PushButton: return {"square", "PushButton"};
    case ins::FieldKind::Combo: return {"chevron-down", "Combo"};
    case ins::FieldKind::List: return {"list", "List"};
    case ins::FieldKind::Signature: return {"signature", "Signature"};
    case ins::FieldKind::Unknown: break;
    }
    return {"square", "Unknown"};
}

std::string row_tooltip(const ins::Field& rec) {
    std::string text = i18n::fmt(i18n::t("{kind} field"), {{"kind", i18n::t(kind_of(rec.kind).word)}});
    if (rec.tooltip) {
        text += " \xE2\x80\x94 ";
        text += *rec.tooltip;
    }
    if (rec.has_actions) {
        text += '\n';
        text += i18n::t("Has JavaScript actions (run in M6)");
    }
    return text;
}

// The current widget counts as selected even when the selection list does not hold it, so both
// places are checked.
bool selected_key(const canvas::PrepareView& view, const canvas::WidgetRef& key) {
    return view.current == key || std::find(view.selection.begin(), view.selection.end(), key) != view.selection.end();
}

// One tab-order arrow, 22 points square about `centre`, taking its input before the row
// under it does.
qt::Response arrow_input(qt::Ui& ui, qt::Vec2 centre, const std::string& name, bool earlier) {
    const Rect box = Rect::from_min_size({centre.x - 11, centre.y - 11}, {22, 22});
    const qt::Response r =
        ui.interact(box, ui.id().with("tab-arrow").with(name).with(earlier ? 1 : 0), qt::Sense::clicks());
    const std::string_view tip = i18n::t(earlier ? "Earlier in tab order" : "Later in tab order");
    ui.access_node(r, qt::Role::Button, std::string(tip) + ": " + name);
    return r;
}

// Runs apart from arrow_input because the two are needed at different moments: the input before
// the row's own, the painting after the row's wash and text. The icon moves down by the press
// amount while the hit box stays where it was.
void arrow_paint(qt::Ui& ui, const theme::Tokens& tokens, const qt::Response& r, bool earlier) {
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, r.rect, 4, false, press.hover, press.press);
    widgets::icons::paint(ui, r.rect.translate({0, press.press}), earlier ? "chevron-up" : "chevron-down",
                          tokens.icon.color(), 15);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    qt::tooltip(ui, r, i18n::t(earlier ? "Earlier in tab order" : "Later in tab order"));
}

}  // namespace

// Text of up to 18 characters comes back whole. Longer text keeps its first 17 characters and
// gains an ellipsis, so 19 characters also end up as 18. The cut falls on the first byte of a
// character, which keeps the UTF-8 valid.
std::string short_value(std::string_view value) {
    std::size_t chars = 0;
    std::size_t cut = value.size();  // the byte where the 18th character starts
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the first byte of each
        // character is counted.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        if (chars == kValueChars - 1) cut = i;
        ++chars;
    }
    if (chars <= kValueChars) return std::string(value);
    return std::string(value.substr(0, cut)) + "\xE2\x80\xA6";
}

// Joins the inspected records with the form's fields by name and returns them as page groups. Rows
// refer to records by their index in info.fields, so the result only fits the same, unchanged
// info.
std::vector<FieldGroup> field_groups(const ins::DocInfo& info, std::span<const Field> fields) {
    std::unordered_map<std::string_view, const Field*> by_name;
    by_name.reserve(fields.size());
    // The keys are views into the names held by `fields`, which must outlive the map. When a name
    // occurs twice, try_emplace keeps the first field.
    for (const Field& f : fields) by_name.try_emplace(f.name, &f);

    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // (placed, page, first tab position, record): computed once per record.
    std::vector<std::tuple<bool, std::uint64_t, std::size_t, std::size_t>> order;
    order.reserve(info.fields.size());
    std::vector<const Field*> found(info.fields.size(), nullptr);
    for (std::size_t i = 0; i < info.fields.size(); ++i) {
        const ins::Field& rec = info.fields[i];
        std::size_t first = kNone;
        // A record without a matching form field keeps a null pointer and kNone. It then sorts
        // behind the matched records of its page and gets no widget key, so its row is listed but
        // cannot be selected.
        if (auto it = by_name.find(rec.name); it != by_name.end()) {
            found[i] = it->second;
            for (const auto& w : it->second->widgets) first = std::min(first, w.tab_index);
        }
        order.emplace_back(rec.page.has_value(), rec.page.value_or(0), first, i);
    }
    // Tuples compare from left to right and false sorts before true, so unplaced records come
    // first, then pages in ascending order, then tab positions; the record index settles ties.
    // Take A on page 1, B without a page, C on page 0 at tab 2 and D on page 0 without a match:
    // the order is B, C, D, A.
    std::sort(order.begin(), order.end());

    std::vector<FieldGroup> groups;
    for (const auto& [placed, page, first, i] : order) {
        const std::optional<std::uint64_t> at = placed ? std::optional<std::uint64_t>(page) : std::nullopt;
        // Comparing with the last group is enough only because the sort has put records of the
        // same page next to each other.
        if (groups.empty() || groups.back().page != at) groups.push_back({at, {}});
        FieldRow row{i, std::nullopt};
        if (const Field* f = found[i]) {
            for (std::size_t w = 0; w < f->widgets.size(); ++w) {
                // A field may have widgets on several pages, so the row takes the first one on the
                // page it is listed under. Selecting the row then selects that widget and not one
                // elsewhere.
                if (f->widgets[w].page == at) {
                    row.key = canvas::WidgetRef{f->name, w};
                    break;
                }
            }
        }
        groups.back().rows.push_back(std::move(row));
    }
    return groups;
}

// The return value names the widget whose properties were asked for, by the button or by a double
// click. `navigate` and `edit` are written only on a click and otherwise keep what the caller put
// in them.
std::optional<canvas::WidgetRef> fields(qt::Ui& ui, const theme::Tokens& tokens, const ins::DocInfo& info,
                                        std::span<const Field> form_fields, canvas::PrepareView& view,
                                        std::optional<side_panels::NavTarget>& navigate,
                                        std::optional<quorvant_engine::edit::Edit>& edit, bool preparing) {
    if (info.fields.empty()) {
        empty(ui, tokens, "text-cursor-input", "This document has no form fields.");
        return std::nullopt;
    }
    std::optional<canvas::WidgetRef> result;
    const std::vector<FieldGroup> groups = field_groups(info, form_fields);
    const float body = ui.style().body_size;
    if (preparing) {
        // A narrow pane wraps the help instead of cutting it.
        qt::LabelFont help;
        help.size = body;
        widgets::wrapped_text(ui, i18n::t("Tab order: move a field with its arrows."), help,
                              tokens.text_secondary.color(), false);
        widgets::wrapped_text(ui, i18n::t("Shift- or Ctrl/Command-click to select several fields."), help,
                              tokens.text_secondary.color(), false);
        const std::size_t n = quorvant_ui::tools::prepare::names(view).size();
        ui.horizontal([&](qt::Ui& bar) {
            bar.label(i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(n)}}));
            // With nothing selected the button is drawn disabled, so it cannot return a stale
            // current widget.
            bar.add_enabled_ui(n != 0, [&](qt::Ui& in) {
                if (in.button(i18n::t("Properties\xE2\x80\xA6")).clicked()) result = view.current;
            });
        });
    }
    const qt::Modifiers mods = ui.ctx().input().modifiers;
    const bool extend = mods.shift || mods.ctrl || mods.command;
    const Rect clip = ui.clip_rect();
    qt::LabelFont heading;
    heading.size = 12.5f;
    heading.family = "semibold";
    const qt::LabelFont name_font{13};
    const qt::LabelFont value_font{11.5f};
    // A long form lists thousands of rows: those outside the visible part only take their
    // room, so a frame costs what the visible rows cost. Every heading has the height of the
    // first one laid out.
    float heading_height = 0;
    for (const FieldGroup& g : groups) {
        ui.add_space(4);
        // Predicts where the heading will start, one item spacing below the cursor, so it can be
        // tested against the clip before any text is laid out.
        const float top = ui.cursor().y + ui.spacing().y;
        // The height is still 0 at the first group, so that heading is really laid out and
        // measured. Later ones outside the clip reserve the same height, which keeps the rows
        // below at the same position.
        if (heading_height > 0 && (top > clip.max.y || top + heading_height < clip.min.y)) {
            ui.allocate_space({0, heading_height});
        } else {
            // A page index beyond the page list also ends up under "Unplaced", since there is no
            // label to read for it.
            const std::string title =
                g.page && *g.page < info.pages.size()
                    ? i18n::fmt(i18n::t("Page {label}"), {{"label", info.pages[*g.page].label}})
                    : std::string(i18n::t("Unplaced"));
            heading_height = ui.label_sized(title, heading.size, tokens.text_secondary.color()).rect.height();
        }
        for (const FieldRow& row : g.rows) {
            const ins::Field& rec = info.fields[row.record];
            const Rect r = ui.allocate_space({ui.available_size().x, kRowHeight});
            // The test follows the allocation on purpose: a skipped row must still take its
            // height, or the scroll range would change with the position.
            if (!clip.intersects(r)) continue;
            // A record without a page has no place in a tab order, so its row gets no arrows and
            // its value may use their room.
            const bool arrows = preparing && rec.page.has_value();
            bool arrow_clicked = false;
            std::vector<std::pair<qt::Response, bool>> arrow_rs;
            if (arrows) {
                for (const bool earlier : {true, false}) {
                    arrow_rs.emplace_back(
                        arrow_input(ui, {r.max.x - (earlier ? 44.0f : 20.0f), r.center().y}, rec.name, earlier), earlier);
                    if (arrow_rs.back().first.clicked()) {
                        edit = quorvant_engine::edit::Edit(quorvant_engine::edit::MoveInTabOrder{rec.name, earlier});
                        arrow_clicked = true;
                    }
                }
            }
            // The record index is part of the id because two records may carry the same name.
            const qt::Response resp =
                ui.interact(r, ui.id().with("field-row").with(rec.name).with(row.record), qt::Sense::clicks());
            // Read before this frame's click is handled, so the double click below can tell
            // whether the row was already selected.
            const bool selected = row.key && selected_key(view, *row.key);
            ui.access_node(resp, qt::Role::ListItem, rec.name).selected = selected;
            const theme::Press press = theme::Press::track(ui, resp);
            theme::Press::wash(ui, r, 6, selected, press.hover, press.press);
            const float dy = press.press;
            const Kind kind = kind_of(rec.kind);
            widgets::icons::paint(ui, Rect::from_min_size({r.min.x + 8, r.min.y + 7 + dy}, {16, 16}), kind.icon,
                                  kIconTint, 15);
            float value_width = 0;
            if (rec.value) {
                const std::string shown = short_value(*rec.value);
                value_width = widgets::text_width(ui.ctx(), shown, value_font);
                const float right = r.max.x - (arrows ? 64 : 8);
                widgets::paint_left(ui, right - value_width, r.center().y + dy, shown, value_font,
                                    tokens.text_muted.color(), value_width + 1);
            }
            // The name starts at 32 and stops 8 points before the value. In a row 300 wide with
            // arrows and a value 60 wide, room is 300 - 32 - 60 - 56 - 16 = 136, so the name ends
            // at 168 and the value starts at 300 - 64 - 60 = 176. The max keeps a narrow pane from
            // giving a negative width.
            const float room = std::max(0.0f, r.width() - 32 - value_width - (arrows ? 56 : 0) - 16);
            widgets::paint_left(ui, r.min.x + 32, r.center().y + dy, rec.name, name_font, tokens.text.color(), room);
            if (resp.hovered) {
                ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
                qt::tooltip(ui, resp, row_tooltip(rec));
            }
            for (const auto& [ar, earlier] : arrow_rs) arrow_paint(ui, tokens, ar, earlier);
            // A click on an arrow only moves the field; without this it could also change the
            // selection or navigate.
            if (arrow_clicked) continue;
            if (preparing && row.key) {
                // A double click on a selected row leaves the selection as it is, so several
                // selected fields stay together when their properties open. On an unselected row
                // it first makes that widget the only one.
                if (resp.double_clicked() && !extend) {
                    if (!selected) {
                        view.current = *row.key;
                        view.selection.clear();
                    }
                    result = *row.key;
                } else if (resp.clicked()) {
                    quorvant_ui::tools::prepare::select(view, *row.key, extend);
                }
            }
            // Showing the field needs both a page and a rectangle. It applies with or without
            // preparing, so a click there can select and navigate at once.
            if (resp.clicked() && rec.page && rec.rect) {
                const ins::Rect& a = *rec.rect;
                navigate = side_panels::NavTarget{side_panels::NavTarget::Area{{*rec.page, {a.x0, a.y0, a.x1, a.y1}}}};
            }
        }
    }
    return result;
}

}  // namespace quorvant_ui::panels::right
