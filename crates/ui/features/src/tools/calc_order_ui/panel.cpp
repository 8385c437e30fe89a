// The calculation-order panel: its per-tab state, the listing cache, the list rows with their
// moves, and the choice it hands back for the application to run.

#include <algorithm>
#include <cmath>
#include <map>

#include "cards.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/column_requests.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/widgets/panel_header.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"
#include "quorvant_ui/tools/prepare/draft.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::calc_order_ui {
namespace {

namespace qt = quorvant_toolkit;
using theme::Rgba;

// Also used to work out where a row lies when scrolling to it, so rows must be allocated at
// exactly this height.
constexpr float kRowHeight = 46;

// One state per open document. Document ids are unique for a session; the cache also checks
// the fields list it was built from, so a state found for another window's document of the
// same id never hands over its listing. Main thread only.
std::map<std::uint64_t, CalcOrderView>& states() {
    // A std::map keeps its elements in place when others are added, so references and pointers
    // handed out by view_state and find_state survive the opening of further documents.
    static std::map<std::uint64_t, CalcOrderView> table;
    return table;
}

qt::Color c(Rgba v) { return v.color(); }

}  // namespace

// Creates an empty state on first use, which is why the panel calls this one, while the page
// overlay uses find_state and leaves the table as it is.
CalcOrderView& view_state(const canvas::DocView& view) {
    return states()[view.doc.value];
}

CalcOrderView* find_state(const canvas::DocView& view) {
    const auto it = states().find(view.doc.value);
    return it == states().end() ? nullptr : &it->second;
}

// Hands out the held listing only if it was built at this change count, and never builds one.
// After an edit the result is null until the panel's next call to listing.
std::shared_ptr<const Listed> current(const CalcOrderView& state, std::uint64_t changes) {
    if (!state.listed || state.listed->first != changes) return nullptr;
    return state.listed->second;
}

std::shared_ptr<const Listed> listing(CalcOrderView& state,
                                      const quorvant_engine::document::Document& doc) {
    const std::shared_ptr<const void> from = doc.fields;
    // Neither owner ordered before the other means that both pointers share one control block, so
    // this compares ownership and not addresses. Two empty pointers count as equal as well.
    const bool same_source = !state.built_from.owner_before(from) && !from.owner_before(state.built_from) &&
                             (from || state.listed);
    // Both keys are needed: the change count tells states of one document apart, the source tells
    // documents apart that happen to have the same count.
    if (state.listed && state.listed->first == doc.changes && same_source) return state.listed->second;
    auto built = build(doc);
    // The listing and its source are stored together; updating only one would make the next call
    // rebuild or compare against the wrong list.
    state.listed = std::pair{doc.changes, built};
    state.built_from = from;
    return built;
}

// Without an editor nothing can be changed. With one, a document without a handler or opened as
// owner may be edited; otherwise bit 3, value 8, decides: 12 passes and 4 does not.
bool editable(const quorvant_engine::document::Document& doc) {
    if (!doc.editor) return false;
    const canvas::Access a = canvas::document_access(doc);
    return !a.has_handler || a.owner || (a.p & (1u << 3)) != 0;
}

namespace {

// What the parts of the panel share during one call. It holds references, so it must not outlive
// that call. Cards, keys and rows all write to act, and the last writer wins, so a call yields at
// most one action.
struct Frame {
    canvas::DocView& view;
    CalcOrderView& state;
    const Listed& listed;
    bool editable = false;
    Palette palette;
    theme::Tokens t;
    std::optional<Act> act;
    std::optional<std::string> hovered;
};

std::optional<std::string> selection_of(const canvas::DocView& v) {
    if (!v.prepare.current) return std::nullopt;
    return v.prepare.current->first;
}

// The formula comes first, then a blank line, then one line per issue; either part may be missing.
// With neither, the result is empty and the row gets no tooltip.
std::string row_hover_text(const ListedRow& row, const co::CalculatedField& f) {
    std::vector<std::string> issues;
    if (!f.listed)
        issues.emplace_back(i18n::t(
            "Missing from the calculation order saved in the PDF: other PDF viewers may not calculate it."));
    for (const auto& issue : f.issues) {
        // An issue of a kind other than the two tested here adds no line.
        if (const auto* l = std::get_if<co::CalculationIssue::Loop>(&issue.base())) {
            std::string joined;
            for (std::size_t i = 0; i < l->names.size(); ++i) joined += (i ? ", " : "") + l->names[i];
            issues.push_back(i18n::fmt(
                i18n::t("Reads {names}, which read it back. No order can fix a loop: change one of the formulas."),
                {{"names", joined}}));
        } else if (const auto* e = std::get_if<co::CalculationIssue::TooEarly>(&issue.base())) {
            issues.push_back(i18n::fmt(i18n::t("Reads {name}, which calculates later, so it shows an old value."),
                                       {{"name", e->name}}));
        }
    }
    std::string lines;
    for (std::size_t i = 0; i < issues.size(); ++i) lines += (i ? "\n" : "") + issues[i];
    if (row.formula.empty()) return lines;
    if (lines.empty()) return row.formula;
    return row.formula + "\n\n" + lines;
}

// The value cut to `room`: whole when it fits, else the longest shortening with "…".
std::string fit_value(qt::Context& ctx, const std::string& value, const qt::LabelFont& f, float room) {
    // Written as a negation so that NaN counts as no room; infinity is turned away as well.
    if (!(room > 0) || !std::isfinite(room)) return {};
    std::vector<std::size_t> starts;  // byte offsets of the first 160 characters
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so masking with
    // 0xC0 and comparing with 0x80 finds them. Cutting only at the offsets kept here never splits
    // a character, and the limit of 160 bounds how many widths are measured below.
    for (std::size_t i = 0; i < value.size() && starts.size() < 160; ++i)
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) starts.push_back(i);
    // Tells whether the scan saw the entire value. Fewer than 160 starts means that it reached the
    // end; with exactly 160, the end of the last character must be the end of the value. back() is
    // reached only in that second case, so the list is not empty there.
    const bool whole = starts.size() < 160 || value.size() == [&] {
        std::size_t i = starts.back() + 1;
        while (i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) ++i;
        return i;
    }();
    if (whole && widgets::text_width(ctx, value, f) <= room) return value;
    // Tries the longest cut first and keeps at least one character. For "1234.50" the first
    // attempt keeps six characters and adds the ellipsis. The test comes before the decrement, so
    // an empty list does not wrap around.
    for (std::size_t k = starts.size(); k-- > 1;) {
        std::string cut = value.substr(0, starts[k]) + "\u2026";
        if (widgets::text_width(ctx, cut, f) <= room) return cut;
    }
    // Not even one character fits beside the ellipsis, so it stands alone, or nothing is shown if
    // that is too wide too.
    if (widgets::text_width(ctx, "\u2026", f) <= room) return "\u2026";
    return {};
}

// A small icon button of a row, drawn like the shared icon button.
bool row_arrow(qt::Ui& ui, qt::Rect r, std::string_view icon, bool enabled, std::string_view hover,
               const std::string& name, const theme::Tokens& t) {
    // The id comes from the icon alone, so two buttons with the same icon need different id scopes
    // around them; list_row opens one for each row.
    const qt::Id id = ui.make_id(icon);
    // A disabled arrow still senses hovering, so its tooltip keeps explaining what it is for.
    const qt::Response resp = ui.interact(r, id, enabled ? qt::Sense::clicks() : qt::Sense::hover());
    const float h = ui.ctx().animate_bool_with_time(id.with("h"), resp.hovered && enabled, 0.12f);
    const float p = ui.ctx().animate_bool_with_time(id.with("p"), resp.is_pressed && enabled, 0.06f);
    // Fast at first and slow at the end: halfway through the animation the value is already 0.75.
    auto ease = [](float x) { return 1 - (1 - x) * (1 - x); };
    const qt::Painter painter = ui.painter();
    if (h > 0) {
        const Rgba fill = theme::blend(theme::blend(Rgba{0, 0, 0, 0}, t.hover, ease(h)), t.pressed, ease(p));
        painter.rect_filled(r, qt::CornerRadius::same(4), c(fill));
    }
    const qt::Rect inset{{r.min.x + 2.5f, r.min.y + 2.5f}, {r.max.x - 2.5f, r.max.y - 2.5f}};
    widgets::icons::paint(ui, inset, icon, enabled ? c(t.icon) : c(t.text_muted),
                          std::min(inset.width(), inset.height()));
    // The field's name is added because the same two button labels repeat on different rows and
    // would sound alike to a screen reader.
    ui.access_node(resp, qt::Role::Button, std::string(hover) + ": " + name);
    qt::tooltip(ui, resp, hover);
    return enabled && resp.clicked();
}

// Input comes first, then drawing, then the arrows and the drop target. The order matters for
// fr.act: an arrow or a drop is handled after the row's own click and so replaces its Select.
void list_row(qt::Ui& ui, Frame& fr, std::size_t i) {
    const auto& field = fr.listed.order.calculated[i];
    const ListedRow& row = fr.listed.rows[i];
    const std::size_t count = fr.listed.order.calculated.size();
    const bool selected = selection_of(fr.view) == field.name;
    // Without edit rights a row can still be clicked to select its field, but it cannot be
    // dragged.
    const qt::Sense sense = fr.editable ? qt::Sense::click_and_drag() : qt::Sense::clicks();
    const qt::Response r = ui.allocate({ui.available_size().x, kRowHeight}, sense);
    const qt::Rect rect = r.rect;
    qt::Context& ctx = ui.ctx();
    // Only the visible part of a row counts: the scroll area clips the rest.
    if (r.contains_pointer && ctx.input().pointer.pos && ui.clip_rect().contains(*ctx.input().pointer.pos))
        fr.hovered = field.name;
    std::string label = std::to_string(i + 1) + ". " + field.name;
    if (!row.value.empty()) label += ": " + row.value;
    ui.access_node(r, qt::Role::ListItem, label);
    const std::string hover = row_hover_text(row, field);
    if (!hover.empty()) qt::tooltip(ui, r, hover);
    if (r.clicked()) fr.act = Select{field.name};
    // The payload is the row's index in this listing, which is also what page.cpp looks for when
    // it hides its arrows during a drag.
    if (fr.editable && r.drag_started()) qt::set_drag_payload(ctx, Dragged{i});
    const auto payload = qt::drag_payload<Dragged>(ctx);
    if (payload) ctx.set_cursor(qt::CursorIcon::Grabbing);
    // Rows scrolled out of view stop here, after their space, accessible entry and input have been
    // dealt with, so scrolling and screen readers still cover the entire list.
    if (!ui.clip_rect().intersects(rect)) return;

    const theme::Press press = theme::Press::track(ui, r);
    // Pressing moves the contents down by up to one unit, while the row's rectangle, and with it
    // the hit area, stays where it is.
    const float d = press.press * 1.0f;
    const float x0 = rect.min.x, x1 = rect.max.x, y0 = rect.min.y;
    // The left margin of 38 holds the number circle, centred at 19 with radius 11; the right
    // margin of 30 holds the arrows, which reach from 26 to 2 before the edge. y1 and y2 are the
    // middles of the two text lines, not their tops.
    const float xl = x0 + 38, xr = x1 - 30, y1 = y0 + d + 15, y2 = y0 + d + 31;
    const qt::Painter painter = ui.painter();
    // Marks the row of the field hovered on the page; a selected row has its own wash and skips
    // this.
    if (fr.state.page_hovered == field.name && !selected)
        painter.rect_filled(rect, qt::CornerRadius::same(8), c(fr.t.sunken));
    theme::Press::wash(ui, rect, 8, selected, press.hover, press.press);
    const CircleColours& circle = fr.palette.circle[static_cast<int>(row.badge)];
    const qt::Vec2 centre{x0 + 19, rect.center().y + d};
    painter.circle_filled(centre, 11, c(circle.fill));
    qt::LabelPainter& labels = ctx.labels();
    const qt::LabelFont num{11, "semibold", false};
    const std::string n = std::to_string(i + 1);
    const qt::Vec2 ns = labels.measure(n, num, 0);
    labels.paint(painter, {centre.x - ns.x / 2, centre.y - ns.y / 2}, n, num, c(circle.number), 0);

    const qt::LabelFont value_font{13, "medium", false};
    // The value may take at most 40 percent of the text width, so a long one cannot push the name
    // out. In a row 300 wide the text width is 232 and the limit about 93.
    const std::string shown = fit_value(ctx, row.value, value_font, 0.4f * (xr - xl));
    const float value_w = shown.empty() ? 0 : widgets::text_width(ctx, shown, value_font);
    if (!shown.empty()) {
        const Rgba colour = row.badge == RowBadge::TooEarly ? fr.palette.problem.title : fr.t.text;
        const qt::Vec2 vs = labels.measure(shown, value_font, 0);
        labels.paint(painter, {xr - vs.x, y1 - vs.y / 2}, shown, value_font, c(colour), 0);
    }
    // A row has space for one status, so the badge's problem comes before being absent from the
    // saved order; the tooltip still lists them all.
    std::string_view status;
    Rgba status_colour = fr.palette.problem.title;
    if (row.badge == RowBadge::TooEarly) status = i18n::t("Too early");
    else if (row.badge == RowBadge::Loop) {
        status = i18n::t("Loop");
        status_colour = fr.palette.circle[2].number;
    } else if (!field.listed) status = i18n::t("Not in order");
    const qt::LabelFont status_font{10.5f, "semibold", false};
    float status_w = 0;
    if (!status.empty()) {
        const qt::Vec2 ss = labels.measure(status, status_font, 0);
        status_w = ss.x;
        labels.paint(painter, {xr - ss.x, y2 - ss.y / 2}, status, status_font, c(status_colour), 0);
    }
    // Both lines on the left give way to the wider of value and status plus a gap of 10. With a
    // text width of 232 and a value 60 wide, 162 is left; the lower bound of 0 covers very narrow
    // panels.
    const float name_room = std::max(0.0f, (xr - xl) - std::max(value_w, status_w) - 10);
    const qt::LabelFont name_font{13, "medium", false};
    if (row.formula_is_script) {
        const qt::LabelFont tag_font{9.5f, "semibold", false};
        const std::string_view tag = i18n::t("Script");
        const float tag_w = widgets::text_width(ctx, tag, tag_font) + 8;
        // The space for the tag is set aside before the name is painted, so a long name is cut and
        // the tag stays visible.
        const float room = std::max(0.0f, name_room - (tag_w + 6));
        widgets::paint_left(ui, xl, y1, field.name, name_font, c(fr.t.text), room);
        // The tag follows the painted end of the name: its full width if it fits, otherwise the
        // room it was given.
        const float left = xl + std::min(widgets::text_width(ctx, field.name, name_font), room) + 6;
        const qt::Rect tr{{left, y1 - 7.5f}, {left + tag_w, y1 + 7.5f}};
        painter.rect_stroke(tr, qt::CornerRadius::same(4), qt::Stroke{1, c(fr.t.border)}, qt::StrokeKind::Inside);
        const qt::Vec2 ts = labels.measure(tag, tag_font, 0);
        labels.paint(painter, {tr.center().x - ts.x / 2, tr.center().y - ts.y / 2}, tag, tag_font,
                     c(fr.t.text_muted), 0);
    } else {
        widgets::paint_left(ui, xl, y1, field.name, name_font, c(fr.t.text), name_room);
    }
    const qt::LabelFont formula_font{11, "monospace", false};
    widgets::paint_left(ui, xl, y2, row.formula, formula_font, c(fr.t.text_muted), name_room);

    // The arrows also show on the selected row, so they can be reached without the pointer resting
    // on it.
    if (fr.editable && (r.contains_pointer || selected)) {
        ui.push_id(field.name, [&](qt::Ui& u) {
            const qt::Rect up{{x1 - 26, y0 + 3}, {x1 - 2, y0 + 22}};
            const qt::Rect down{{x1 - 26, rect.max.y - 22}, {x1 - 2, rect.max.y - 3}};
            // row_arrow returns false when disabled, so i - 1 is never computed on row 0, where it
            // would wrap around. The arrow below is guarded in the same way against going past the
            // last row.
            if (row_arrow(u, up, "chevron-up", i > 0, i18n::t("Earlier in calculation order"), field.name, fr.t))
                if (auto m = move(fr.listed.order, i, i - 1)) fr.act = SetOrder{std::move(*m)};
            if (row_arrow(u, down, "chevron-down", i + 1 < count, i18n::t("Later in calculation order"),
                          field.name, fr.t))
                if (auto m = move(fr.listed.order, i, i + 1)) fr.act = SetOrder{std::move(*m)};
        });
    }
    // A row dragged over this one shows where it would go; releasing here moves it.
    if (payload && r.contains_pointer) {
        const std::size_t p = payload->position;
        if (p != i) {
            // A row dragged up lands before this one and a row dragged down lands after it, so the
            // line is on the top or the bottom edge. Dragging row 4 over row 1 marks the top of
            // row 1; dragging row 1 over row 4 marks the bottom of row 4.
            const float y = p > i ? rect.min.y : rect.max.y;
            painter.line({x0, y}, {x1, y}, qt::Stroke{2, c(fr.t.accent)});
        }
        if (ctx.input().pointer.released(qt::PointerButton::Primary)) {
            // An empty result from taking the payload or from move leaves fr.act as it was.
            if (auto taken = qt::take_drag_payload<Dragged>(ctx))
                if (auto m = move(fr.listed.order, taken->position, i)) fr.act = SetOrder{std::move(*m)};
        }
    }
}

// The move the Alt+Up / Alt+Down keys choose for the selected field; both presses are taken.
void keyboard_move(qt::Ui& ui, Frame& fr) {
    // These checks come before any key is consumed, so without a selected, calculated field in an
    // editable document Alt+Up and Alt+Down stay available to others.
    const auto sel = selection_of(fr.view);
    if (!sel || !fr.editable) return;
    const auto& fields = fr.listed.order.calculated;
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == *sel; });
    if (it == fields.end()) return;
    qt::Context& ctx = ui.ctx();
    // A text field or popup keeps its keys. A focused row of this list does not count as a
    // widget holding the keys: clicking a row selects it and focuses it, and the move is for
    // exactly that row.
    if (ctx.wants_keyboard_input() || ctx.any_popup_open()) return;
    const std::size_t k = static_cast<std::size_t>(it - fields.begin());
    // Both keys are consumed even when no move follows, so Alt+Up on the first row does not go on
    // to something else.
    const int up = ctx.input().consume_key(qt::Modifiers::alt_only(), qt::Key::ArrowUp);
    const int down = ctx.input().consume_key(qt::Modifiers::alt_only(), qt::Key::ArrowDown);
    std::optional<std::vector<std::string>> m;
    // If both were pressed in one pass, up wins, except on the first row, where down is used.
    if (up > 0 && k > 0) m = move(fr.listed.order, k, k - 1);
    else if (down > 0) m = move(fr.listed.order, k, k + 1);
    if (m) fr.act = SetOrder{std::move(*m)};
}

}  // namespace

std::optional<Act> panel(qt::Ui& ui, services::Tabs& tabs, services::ToolPane& pane) {
    const widgets::HeaderButton back{"chevron-left", i18n::t("Back to Prepare a form")};
    // Drawn before the document is looked up, so that going back and closing work with no document
    // open.
    const widgets::HeaderClicks clicks = widgets::panel_header(ui, "Calculation order", &back);
    if (clicks.leading) pane.left_panel() = state::LeftPanel::of_tool("form");
    if (clicks.close) pane.left_panel_open() = false;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const std::optional<std::size_t> active = tabs.active();
    // The active index is checked against the views as well, since it is used to index them below.
    if (!active || *active >= tabs.views().size()) {
        widgets::wrapped_text(ui, i18n::t("Open a document first"), qt::LabelFont{12, {}, false},
                              c(t.text_muted), false);
        return std::nullopt;
    }
    const std::size_t tab = *active;
    const auto* doc = tabs.document(tab);
    if (!doc) return std::nullopt;
    canvas::DocView& view = tabs.views()[tab];
    CalcOrderView& state = view_state(view);
    // This stamp is what lets the page overlay draw; once the panel stops running, the overlay
    // disappears by itself within two passes.
    state.shown_pass = ui.ctx().pass_number();
    // Owning the listing for the whole call keeps the references in Frame and the cards valid,
    // even if the cached one is replaced meanwhile.
    const std::shared_ptr<const Listed> held = listing(state, *doc);
    const Listed& listed = *held;
    // Stale entries alone are enough to go on: the list is then empty, but the cards still receive
    // the listing.
    if (listed.order.calculated.empty() && listed.order.stale.empty()) {
        widgets::wrapped_text(ui,
                              i18n::t("No field in this form calculates its value yet. Give a field a "
                                      "calculation on the Calculate tab of its properties, and it shows here."),
                              qt::LabelFont{12, {}, false}, c(t.text_muted), false);
        return std::nullopt;
    }
    Frame fr{view, state, listed};
    fr.editable = editable(*doc);
    fr.t = t;
    fr.palette = palette(t.dark);
    // Recognised by the label's exact text, so this literal must stay the same as the label given
    // to the edit, and it must not be translated here.
    const bool undo_is_order = doc->editor && !doc->editor->undo.empty() &&
                               doc->editor->undo.back().label.text == "Set calculation order";
    const Summary sum = summary(listed);
    cards(ui, CardFacts{listed, sum, fr.editable, undo_is_order, fr.palette, t}, fr.act);
    widgets::section_title(ui, "Order \u00b7 top calculates first");
    // Runs before the list, so the keys are consumed before the scroll area and the rows handle
    // their input.
    keyboard_move(ui, fr);

    const auto sel = selection_of(view);
    // Compared with the selection of the last call so that the list scrolls only when it changes;
    // scrolling to the selected row on each pass would stop the user from scrolling away.
    const bool new_selection = sel != state.last_selection;
    qt::ScrollOptions o;
    // The document's id is part of the scroll area's id, so two documents do not share one scroll
    // position.
    o.id = ui.make_id("calc-order").with(std::to_string(view.doc.value));
    qt::scroll_area(ui, o, [&](qt::Ui& u) {
        for (std::size_t i = 0; i < std::min(listed.order.calculated.size(), listed.rows.size()); ++i) {
            u.push_id(std::to_string(i), [&](qt::Ui& ru) { list_row(ru, fr, i); });
            if (new_selection && sel && listed.order.calculated[i].name == *sel) {
                // The cursor is now just below the row that was added, so the row is taken to be
                // the kRowHeight above it.
                const float y = u.cursor().y;
                u.scroll_to_rect({{u.max_rect().min.x, y - kRowHeight}, {u.max_rect().max.x, y}},
                                 qt::Align::Center);
            }
        }
        u.add_space(8);
        // The state stores the opposite of what the box shows, so it is inverted here and again
        // when it is written back.
        bool shown = !state.hide_links;
        const qt::Response tr = widgets::toggle(u, std::nullopt, [&](qt::Ui& tu) {
            return widgets::check_box(tu, shown, i18n::t("Links on page"));
        });
        qt::tooltip(u, tr, i18n::t("Show on the page which fields each field reads"));
        state.hide_links = !shown;
        if (fr.editable) {
            u.add_space(4);
            const std::string hint = i18n::fmt(i18n::t("Drag a field to move it, or select it and press {up} or {down}."),
                                               {{"up", "Alt+Up"}, {"down", "Alt+Down"}});
            widgets::wrapped_text(u, hint, qt::LabelFont{11.5f, {}, false}, c(t.text_muted), false);
        }
    });
    // Stored only after the list is built, because new_selection is worked out from the previous
    // value.
    state.last_selection = sel;
    // Assigned on each full run, also when empty, so moving the pointer off the rows clears the
    // hovered field.
    state.hovered = fr.hovered;
    return std::move(fr.act);
}

}  // namespace quorvant_ui::tools::calc_order_ui
