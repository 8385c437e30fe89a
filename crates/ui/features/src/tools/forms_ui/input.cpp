// The pointer on the form widgets of one page: which widget it is over, the tooltip and cursor
// there, and what a press or click on it does.

#include <algorithm>
#include <memory>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
using quorvant_forms::FieldKind;

namespace {

constexpr std::size_t kTransitions = 8;

quorvant_render::inspect::Rect user_rect(const std::array<double, 4>& r) {
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
            static_cast<float>(r[3])};
}

struct Under {
    const Field* field = nullptr;
    std::uint64_t widget = 0;
    tk::Rect screen;
};

// The first widget of this page, in field and then widget order, that is shown and whose screen
// rectangle holds the point (edges included).
std::optional<Under> widget_under(const Fields& fields, const PageFacts& f, tk::Vec2 p) {
    const std::uint64_t page = f.xf->page_index;
    if (page >= f.pages.size()) return std::nullopt;
    for (const Field& field : fields) {
        for (std::size_t i = 0; i < field.widgets.size(); ++i) {
            const quorvant_forms::Widget& w = field.widgets[i];
            if (w.page != page || w.hidden) continue;
            const tk::Rect r = f.xf->user_rect(f.pages, page, user_rect(w.rect));
            if (p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y)
                return Under{&field, i, r};
        }
    }
    return std::nullopt;
}

bool is_trimmed_empty(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

bool clickable(const Field& field, const quorvant_forms::Widget& w, bool may_fill) {
    if (!may_fill || w.read_only) return false;
    const bool field_read_only = field.flags & flag::kReadOnly;
    switch (field.kind) {
    case FieldKind::Signature: return true;
    case FieldKind::PushButton: return !field_read_only && field.button.has_value();
    default: return !field_read_only;
    }
}

bool focused_on(const FormView& forms, const Field& field, std::uint64_t widget) {
    return forms.focus && forms.focus->field_name == field.name && forms.focus->widget == widget;
}

// Moves the focus to the widget, committing the one before.
void refocus(canvas::DocView& view, const Fields& fields, const Field& field,
             std::uint64_t widget) {
    commit(view, fields);
    view.forms.focus = open_focus(field, widget);
}

// A click on a list row: the selection it leaves, as an edit when it differs. When the same
// click committed typing of another field, both go as one step: the view holds one edit a
// frame, and the typing would otherwise be dropped unseen.
void click_row(canvas::DocView& view, const Field& field, std::uint64_t widget,
               const tk::Rect& screen, const PageFacts& f, const std::shared_ptr<const Edit>& typed) {
    const auto row = list_row(field, widget, screen, f.hover->y);
    if (!row) return;
    auto chosen = list_selection(field, *row, f.ctrl, f.shift);
    if (chosen == field.value) return;
    Edit pick(ed::FillIn{field.name, quorvant_forms::FieldValue::Choice{std::move(chosen)}});
    if (typed) {
        std::string label = pick.label().text;
        pick = Edit(ed::Batch{std::move(label), {*typed, std::move(pick)}});
    }
    view.pending_edit = std::make_shared<const Edit>(std::move(pick));
}

}  // namespace

PageAnswer page_input(canvas::DocView& view, const Fields& fields, const PageFacts& f) {
    PageAnswer out;
    if (!f.xf || !f.hover || !canvas::page_map::holds(*f.xf, *f.hover)) return out;
    const auto under = widget_under(fields, f, *f.hover);
    if (!under) return out;
    const Field& field = *under->field;
    const std::uint64_t wi = under->widget;
    const quorvant_forms::Widget& w = field.widgets[wi];
    FormView& forms = view.forms;

    // 1–3: tooltip and cursor.
    if (field.tooltip && !is_trimmed_empty(*field.tooltip)) out.tooltip = *field.tooltip;
    const bool can_click = clickable(field, w, f.may_fill);
    out.cursor = !can_click                      ? tk::CursorIcon::NotAllowed
                 : field.kind == FieldKind::Text ? tk::CursorIcon::Text
                                                 : tk::CursorIcon::PointingHand;

    const std::span<const Transition> moves = f.transitions.first(std::min(f.transitions.size(), kTransitions));
    const bool pressed = std::any_of(moves.begin(), moves.end(), [](const Transition& t) { return t.press; });

    // 4: a press on a text field opens its editor at once, the caret where the press was.
    if (can_click && field.kind == FieldKind::Text && f.primary_down_on_page && pressed &&
        !focused_on(forms, field, wi)) {
        refocus(view, fields, field, wi);
        forms.focus->caret_at = *f.hover;
        forms.pressing = true;
    }

    // 5.
    if (!f.clicked) {
        out.hit = f.primary_down_on_page ? Hit::Taken : Hit::Hovering;
        return out;
    }

    // 6: a click.
    out.hit = Hit::Taken;
    if (!f.may_fill) {
        forms.field_notice = FieldNotice{FieldNotice::Kind::FillingNotAllowed, {}};
        return out;
    }
    if ((field.flags & flag::kReadOnly) || w.read_only) {
        forms.field_notice = FieldNotice{FieldNotice::Kind::ReadOnly, field.name};
        return out;
    }
    switch (field.kind) {
    case FieldKind::Text:
        if (!pressed) {
            if (focused_on(forms, field, wi)) forms.focus->wants_focus = true;
            break;
        }
        [[fallthrough]];
    case FieldKind::Combo:
        if (!focused_on(forms, field, wi)) refocus(view, fields, field, wi);
        break;
    case FieldKind::List: {
        const auto before = view.pending_edit;
        refocus(view, fields, field, wi);
        const auto typed = view.pending_edit != before ? view.pending_edit : nullptr;
        click_row(view, field, wi, under->screen, f, typed);
        break;
    }
    case FieldKind::CheckBox:
    case FieldKind::Radio:
        if (!focused_on(forms, field, wi)) refocus(view, fields, field, wi);
        forms.toggle_requested = true;
        break;
    case FieldKind::PushButton:
        if (!field.button)
            forms.field_notice = FieldNotice{FieldNotice::Kind::NoAction, field.name};
        else
            forms.pending_button = std::make_pair(field.name, *field.button);
        break;
    case FieldKind::Signature:
        view.sign_field_request = field.name;
        break;
    }
    return out;
}

}  // namespace quorvant_ui::tools::forms_ui
