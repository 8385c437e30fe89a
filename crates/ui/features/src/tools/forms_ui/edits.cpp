// What the user did to a field as the fill-in edit: typing, a toggle, a radio pick, a list row.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace ed = quorvant_engine::edit;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;

namespace {

// The first field of that name, or null when there is none. The pointer reaches into the caller's
// list and lasts no longer than that list does.
const Field* field_named(const Fields& fields, std::string_view name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

std::string first_value(const Field& f) {
    return f.value.empty() ? std::string() : f.value.front();
}

Edit fill(const Field& f, FieldValue value) { return Edit(ed::FillIn{f.name, std::move(value)}); }

// The radio pick of widget `widget`; `may_turn_off` lets a click on the selected button clear
// the group.
std::optional<Edit> radio_pick(const Field& f, std::uint64_t widget, bool may_turn_off) {
    if (widget >= f.widgets.size()) return std::nullopt;
    const auto& on = f.widgets[widget].on_state;
    // Without an on state there is no value to write, so the click clears the group, or writes
    // nothing when it is already clear.
    if (!on) {
        if (f.value.empty()) return std::nullopt;
        return fill(f, FieldValue::Radio{std::nullopt});
    }
    if (!f.value.empty() && f.value.front() == *on) {
        if (!may_turn_off || (f.flags & flag::kNoToggleToOff)) return std::nullopt;
        return fill(f, FieldValue::Radio{std::nullopt});
    }
    return fill(f, FieldValue::Radio{*on});
}

// A click on a check box: off when the clicked box is the one on, else its own on state. Boxes
// of one field that export different states (Yes1 … Yes4) behave as a group that may be empty.
std::optional<Edit> check_pick(const Field& f, std::uint64_t widget) {
    const std::optional<std::string> on =
        widget < f.widgets.size() ? f.widgets[widget].on_state : std::nullopt;
    // With no on state to compare, the field is toggled as a whole, by whether it holds a value.
    if (!on) return fill(f, FieldValue::Check{f.value.empty()});
    if (!f.value.empty() && f.value.front() == *on) return fill(f, FieldValue::Check{false});
    // The search always finds a widget, because the on state held here came from one of them.
    const bool first_state = std::find_if(f.widgets.begin(), f.widgets.end(), [](const auto& w) {
                                 return w.on_state.has_value();
                             })->on_state == on;
    // Check carries no state name, so it serves only the first state. With boxes Yes1 to Yes4, a
    // click on Yes1 writes Check true and a click on Yes3 writes Radio Yes3; a second click on
    // Yes3 is caught above and writes Check false.
    if (first_state) return fill(f, FieldValue::Check{true});
    return fill(f, FieldValue::Radio{*on});
}

// The test subtracts from the maximum instead of adding, so it cannot wrap itself.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// What an editor shows for `values` of the field: the first value, or for a combo box the
// display text of the option whose export value that is.
std::string shown_text(const Field& field, const std::vector<std::string>& values) {
    std::string v = values.empty() ? std::string() : values.front();
    if (field.kind == FieldKind::Combo) {
        // A value that matches no option, such as free text in an editable combo box, is shown as
        // it stands.
        for (const auto& [exported, shown] : field.options)
            if (exported == v) return shown;
    }
    return v;
}

}  // namespace

std::string draft_text(const Field& field) { return shown_text(field, field.value); }

// The text and chosen are taken from the same value. typed_into later measures the text against
// chosen, so setting one without the other would look like typing.
Focus open_focus(const Field& field, std::uint64_t widget) {
    Focus f;
    f.field_name = field.name;
    f.text = draft_text(field);
    f.chosen = field.value;
    f.widget = widget;
    return f;
}

// Compares with the value the editor was opened on, not the field's present one. If it opened on 5
// and a script has since made the field 7, an untouched 5 does not count as typed.
bool typed_into(const Focus& focus, const Field& field) {
    return focus.text != shown_text(field, focus.chosen);
}

std::optional<Edit> draft_edit(const Focus& focus, const Fields& fields) {
    const Field* f = field_named(fields, focus.field_name);
    if (!f) return std::nullopt;
    // Text the user did not change writes nothing, even when the field changed meanwhile (a
    // script or a calculation set it): the editor's text is then the older value.
    if (!typed_into(focus, *f)) return std::nullopt;
    if (f->kind == FieldKind::Text) {
        // The field may have come to hold the typed text by other means, and then there is nothing
        // to write.
        if (focus.text == first_value(*f)) return std::nullopt;
        return fill(*f, FieldValue::Text{focus.text});
    }
    if (f->kind == FieldKind::Combo && (f->flags & flag::kEdit)) {
        // Either the display text or the export value of the present choice counts as unchanged.
        if (focus.text == draft_text(*f) || focus.text == first_value(*f)) return std::nullopt;
        // An emptied editor clears the choice instead of choosing an empty string.
        if (focus.text.empty()) return fill(*f, FieldValue::Choice{});
        return fill(*f, FieldValue::Choice{{focus.text}});
    }
    return std::nullopt;
}

// Brings an untouched editor up to the field's present value, with text and chosen moved together.
// Returns nothing when the field is gone or the user has typed, so typing is not overwritten.
std::optional<Focus> stored_focus(const Focus& focus, const Fields& fields) {
    const Field* f = field_named(fields, focus.field_name);
    if (!f || typed_into(focus, *f)) return std::nullopt;
    Focus out = focus;
    out.text = draft_text(*f);
    out.chosen = f->value;
    return out;
}

// Closes the editor in every case, even when there is no edit to write. A new edit replaces
// pending_edit with a new pointer, which is how page_input tells that a list click also committed
// typing; committed keeps the closed focus only when an edit was made.
void commit(canvas::DocView& view, const Fields& fields) {
    auto focus = std::exchange(view.forms.focus, std::nullopt);
    if (!focus) return;
    auto edit = draft_edit(*focus, fields);
    if (!edit) return;
    view.pending_edit = std::make_shared<const Edit>(std::move(*edit));
    view.forms.committed = std::move(focus);
}

std::optional<Edit> toggle_edit(const Field& field, std::uint64_t widget) {
    switch (field.kind) {
    case FieldKind::CheckBox:
        return check_pick(field, widget);
    case FieldKind::Radio:
        return radio_pick(field, widget, true);
    default:
        return std::nullopt;
    }
}

// Unlike toggle_edit, picking the button that is already on writes nothing.
std::optional<Edit> select_edit(const Field& field, std::uint64_t widget) {
    if (field.kind != FieldKind::Radio) return std::nullopt;
    return radio_pick(field, widget, false);
}

// Turns the pointer's height into an option index: scale to PDF units, drop the inset, divide by
// the row height, add the first visible row. With a 60-unit list drawn 120 pixels tall, an inset
// of 2 and a row height of 13.8, a pointer 40 pixels down is at 20 units, and 18 / 13.8 gives row
// 1; if the list starts at option 3, the result is 4.
std::optional<std::uint64_t> list_row(const Field& field, std::uint64_t widget,
                                      const quorvant_toolkit::Rect& screen, float pointer_y) {
    if (widget >= field.widgets.size()) return std::nullopt;
    const quorvant_forms::Widget& w = field.widgets[widget];
    const auto& r = w.rect;
    // On a widget turned sideways, the rectangle's width is what runs down the list.
    double h = (w.rotation == 90 || w.rotation == 270) ? r[2] - r[0] : r[3] - r[1];
    if (h < 1) h = 1;
    // The pointer's offset from the top edge in PDF units.
    const double top = static_cast<double>(screen.min.y);
    const double screen_h = static_cast<double>(screen.max.y) - top;
    const double y = (static_cast<double>(pointer_y) - top) / (screen_h / h);

    const quorvant_forms::appearance::ListRows rows =
        w.list_rows.value_or(quorvant_forms::appearance::ListRows{0, 2.0, 13.8, 12.0});
    const bool sane = std::isfinite(h) && rows.row_height > 0;
    // The first visible row depends on this count, so it has to follow list_window in marks.cpp,
    // or clicks would land on other rows than those painted.
    std::uint64_t visible = 1;
    if (sane) {
        const double n = std::floor((h - rows.inset) / rows.row_height);
        visible = n >= 10000 ? 10000 : n >= 1 ? static_cast<std::uint64_t>(n) : 1;
    }
    std::vector<std::uint64_t> chosen;
    for (const std::string& v : field.value) {
        for (std::size_t i = 0; i < field.options.size(); ++i) {
            if (field.options[i].first == v) {
                chosen.push_back(i);
                break;
            }
        }
    }
    const std::uint64_t first = quorvant_forms::appearance::ListRows::top_showing(
                                    rows.top_index, chosen, visible, field.options.size())
                                    .first;
    // A list with no height on screen makes y infinite or NaN. The negated comparisons also turn
    // away NaN, which a plain less-than test would let through.
    if (!std::isfinite(y) || !(rows.row_height > 0) || !(y >= rows.inset)) return std::nullopt;
    const double q = std::floor((y - rows.inset) / rows.row_height);
    // Bounds the quotient before it is converted to an integer.
    if (!(q < 1'000'000)) return std::nullopt;
    const std::uint64_t row = saturating_add(first, static_cast<std::uint64_t>(q));
    if (row >= field.options.size()) return std::nullopt;
    return row;
}

// The export values selected after a click. A row past the options changes nothing, a
// single-select list takes just the clicked row, and Ctrl wins when Shift is held too.
std::vector<std::string> list_selection(const Field& field, std::uint64_t row, bool ctrl,
                                        bool shift) {
    if (row >= field.options.size()) return field.value;
    const std::string& picked = field.options[row].first;
    if (!(field.flags & flag::kMultiSelect)) return {picked};
    if (ctrl) {
        std::vector<std::string> out = field.value;
        const auto at = std::find(out.begin(), out.end(), picked);
        if (at != out.end())
            out.erase(at);
        else
            out.push_back(picked);
        return out;
    }
    if (shift && !field.value.empty()) {
        // The range runs from the last selected value to the clicked row, in option order: with
        // options A to E and B selected, Shift on D gives B, C, D. If that value is no longer an
        // option, the anchor stays on the clicked row and only that row is taken.
        std::uint64_t anchor = row;
        for (std::size_t i = 0; i < field.options.size(); ++i) {
            if (field.options[i].first == field.value.back()) {
                anchor = i;
                break;
            }
        }
        std::vector<std::string> out;
        for (std::uint64_t i = std::min(anchor, row); i <= std::max(anchor, row); ++i)
            out.push_back(field.options[i].first);
        return out;
    }
    return {picked};
}

}  // namespace quorvant_ui::tools::forms_ui
