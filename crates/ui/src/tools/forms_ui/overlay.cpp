// The editors over the focused widget, once per frame after the pages: the start-of-frame
// bookkeeping, and the keyboard widget over a check box or radio button, which turns a click, Space
// and the arrow keys into edits.

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;
using quorvant_forms::FieldKind;

namespace {

const Field* field_named(const Fields& fields, std::string_view name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The widget's rectangle on a page shown this frame; none when its page isn't shown.
std::optional<tk::Rect> shown_rect(const canvas::DocView& view, const OverlayFacts& facts,
                                   const quorvant_forms::Widget& w) {
    if (!w.page || *w.page >= facts.pages.size()) return std::nullopt;
    for (const auto& [page, xf] : view.page_xforms) {
        if (page != *w.page) continue;
        const auto& r = w.rect;
        return xf.user_rect(facts.pages, page,
                            {static_cast<float>(r[0]), static_cast<float>(r[1]),
                             static_cast<float>(r[2]), static_cast<float>(r[3])});
    }
    return std::nullopt;
}

void queue(canvas::DocView& view, std::optional<Edit> edit) {
    if (edit) view.pending_edit = std::make_shared<const Edit>(std::move(*edit));
}

bool key_pressed(const std::vector<tk::event::KeyChanged>& keys, tk::Key key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const auto& k) { return k.pressed && k.key == key; });
}

// The invisible keyboard widget over a focused check box or radio button.
void toggle_focus(tk::Ui& ui, canvas::DocView& view, const Fields& fields, const Field& field,
                  const tk::Rect& r, bool toggle) {
    tk::Context& ctx = ui.ctx();
    FormView& forms = view.forms;
    const std::uint64_t widget = forms.focus->widget;
    const bool radio = field.kind == FieldKind::Radio;
    const tk::Id id = tk::Id::root()
                          .with("form-field")
                          .with(view.doc.value)
                          .with(field.name)
                          .with(widget);
    forms.toggle_id = id;
    forms.toggle_is_radio = radio;

    tk::AreaOptions o;
    o.id = canvas::layer_id("form-toggle", view.doc);
    o.order = tk::Order::Foreground;
    o.pos = r.min;
    o.frame = false;
    // The page under it keeps the pointer: clicks reach the page input.
    o.interactable = false;
    bool focused = false;
    tk::area(ctx, o, [&](tk::Ui& inner) {
        const tk::Response resp = inner.interact(r, id, tk::Sense{false, false, true});
        tk::AccessNode& node =
            inner.access_node(resp, radio ? tk::Role::RadioButton : tk::Role::CheckBox, field.name);
        const auto& w = field.widgets[widget];
        node.toggled = radio ? (!field.value.empty() && w.on_state && field.value.front() == *w.on_state)
                             : !field.value.empty();
        focused = resp.has_focus;
    });
    if (forms.focus->wants_focus) {
        ctx.request_focus(id);
        forms.focus->wants_focus = false;
    }
    ctx.set_focus_filter(id, tk::FocusFilter{true, true, true, false});
    const std::vector<tk::event::KeyChanged> kept = ctx.reserved_keys(id);
    const tk::InputState& input = ctx.input();

    // 1: Escape, or a click away from the widget, lets it go.
    const tk::PointerState& ptr = input.pointer;
    const bool click_away =
        std::any_of(ptr.changes.begin(), ptr.changes.end(),
                    [&](const auto& c) { return !c.pressed && c.click_count > 0; }) &&
        (!ptr.pos || !r.contains(*ptr.pos));
    if (input.key_pressed(tk::Key::Escape) || click_away) {
        forms.focus.reset();
        return;
    }
    // 2: Tab walks on.
    if (key_pressed(kept, tk::Key::Tab)) {
        const bool back = std::any_of(kept.begin(), kept.end(), [](const auto& k) {
            return k.pressed && k.key == tk::Key::Tab && k.modifiers.shift;
        });
        tab_to_next_field(view, fields, !back);
        return;
    }
    // 3: a click on the widget; it waits while an earlier edit is still queued.
    if (toggle) {
        if (view.pending_edit)
            forms.toggle_requested = true;
        else
            queue(view, toggle_edit(field, widget));
        return;
    }
    if (!focused) return;
    // 4: Space.
    if (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Space) > 0) {
        queue(view, radio ? select_edit(field, widget) : toggle_edit(field, widget));
        return;
    }
    // 5: the arrows step a radio group; right and down win.
    if (radio) {
        const bool fwd = key_pressed(kept, tk::Key::ArrowRight) || key_pressed(kept, tk::Key::ArrowDown);
        const bool back = key_pressed(kept, tk::Key::ArrowLeft) || key_pressed(kept, tk::Key::ArrowUp);
        if (fwd || back) queue(view, step_radio(view, field, widget, fwd));
    }
}

}  // namespace

void overlay(tk::Ui& ui, canvas::DocView& view, const OverlayFacts& facts) {
    FormView& forms = view.forms;
    if (!facts.primary_down) forms.pressing = false;
    const bool toggle = std::exchange(forms.toggle_requested, false);
    forms.toggle_is_radio.reset();
    if (!forms.focus || !facts.fields) return;

    const Field* field = field_named(*facts.fields, forms.focus->field_name);
    if (!field) {
        forms.focus.reset();
        return;
    }
    const bool toggles = field->kind == FieldKind::CheckBox || field->kind == FieldKind::Radio;
    if (field->kind == FieldKind::PushButton || field->kind == FieldKind::Signature) {
        forms.focus.reset();
        return;
    }
    const std::optional<tk::Rect> r =
        forms.focus->widget < field->widgets.size()
            ? shown_rect(view, facts, field->widgets[forms.focus->widget])
            : std::nullopt;
    if (!r) {
        // A text focus off screen keeps its typing; a toggle has nothing to keep.
        if (toggles) forms.focus.reset();
        return;
    }
    if (toggles) toggle_focus(ui, view, *facts.fields, *field, *r, toggle);
}

}  // namespace quorvant_ui::tools::forms_ui
