// Moving the focus without the pointer: Tab through the fields in tab order, and the arrow keys
// through the buttons of a radio group.

#include <algorithm>
#include <limits>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

using quorvant_forms::FieldKind;

namespace {

// Both keyboard walks leave out a widget with no page or a hidden one, so the focus can't land on
// something the user can't see.
bool shown(const quorvant_forms::Widget& w) { return w.page.has_value() && !w.hidden; }

// A widget on a page the view doesn't show is brought into view (with a history entry).
void reveal(canvas::DocView& view, const quorvant_forms::Widget& w) {
    if (!w.page) return;
    const bool on_screen = std::any_of(view.page_xforms.begin(), view.page_xforms.end(),
                                       [&](const auto& e) { return e.first == *w.page; });
    if (!on_screen) view.go_to_page(*w.page);
}

}  // namespace

// `widget` is an index into `field.widgets`, and the step wraps round among the shown buttons.
// With buttons 0, 2 and 3 shown, forward from 3 gives 0 and backward from 0 gives 3. A button that
// isn't shown has no neighbours, so the result is empty and the focus stays put. The focus moves
// here, but the selection changes only through the returned edit.
std::optional<Edit> step_radio(canvas::DocView& view, const Field& field, std::uint64_t widget,
                               bool forward) {
    std::vector<std::uint64_t> steps;
    for (std::size_t i = 0; i < field.widgets.size(); ++i)
        if (shown(field.widgets[i])) steps.push_back(i);
    const auto at = std::find(steps.begin(), steps.end(), widget);
    if (at == steps.end()) return std::nullopt;
    const std::size_t n = steps.size();
    const std::size_t pos = static_cast<std::size_t>(at - steps.begin());
    const std::uint64_t target = steps[forward ? (pos + 1) % n : (pos + n - 1) % n];
    view.forms.focus = open_focus(field, target);
    reveal(view, field.widgets[target]);
    return select_edit(field, target);
}

void tab_to_next_field(canvas::DocView& view, const Fields& fields, bool forward) {
    // Copied before `commit`, so the search below starts from the field that had the focus,
    // whatever `commit` does to it. The commit itself runs even without a focus.
    const std::optional<Focus> former = view.forms.focus;
    commit(view, fields);
    if (!former) return;

    struct Stop {
        std::size_t tab;
        std::size_t field;
        std::size_t widget;
    };
    std::vector<Stop> stops;
    for (std::size_t fi = 0; fi < fields.size(); ++fi) {
        const Field& f = fields[fi];
        if ((f.flags & flag::kReadOnly) || f.kind == FieldKind::PushButton ||
            f.kind == FieldKind::Signature)
            continue;
        for (std::size_t wi = 0; wi < f.widgets.size(); ++wi)
            if (shown(f.widgets[wi])) stops.push_back({f.widgets[wi].tab_index, fi, wi});
    }
    if (stops.empty()) return;
    // Stops with equal tab indexes keep the order of fields and then of widgets, so repeated Tabs
    // follow one fixed cycle.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.tab < b.tab; });

    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < stops.size() && !current; ++i) {
        const Stop& s = stops[i];
        if (fields[s.field].name == former->field_name && s.widget == former->widget) current = i;
    }
    // The focused widget may itself be no stop, for example when it is hidden; the first stop of
    // the same field then stands in for it.
    for (std::size_t i = 0; i < stops.size() && !current; ++i)
        if (fields[stops[i].field].name == former->field_name) current = i;
    if (!current) return;

    const std::size_t n = stops.size();
    // Adding n before taking 1 off keeps the unsigned index from wrapping: with 4 stops, backward
    // from 0 gives 3.
    const Stop& next = stops[forward ? (*current + 1) % n : (*current + n - 1) % n];
    const Field& f = fields[next.field];
    Focus focus = open_focus(f, next.widget);
    focus.select_on_open = true;
    view.forms.focus = std::move(focus);
    reveal(view, f.widgets[next.widget]);
}

}  // namespace quorvant_ui::tools::forms_ui
