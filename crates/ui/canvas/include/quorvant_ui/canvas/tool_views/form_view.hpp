#pragma once
// The per-tab state of filling form fields in place: the widget being filled (Focus), the focus
// whose typing was last committed, a clicked push button waiting for the frame's requests, the
// message a click left, and the few flags the page input and the editors over the page hand each
// other between frames. Plain values; tools::forms_ui owns their meaning.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_forms/af.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"

namespace quorvant_ui::tools::forms_ui {

// Why a click on a form widget did nothing; shown after the frame.
struct FieldNotice {
    enum class Kind : std::uint8_t { FillingNotAllowed, ReadOnly, NoAction };
    Kind kind = Kind::FillingNotAllowed;
    std::string name;  // the field's full name (ReadOnly, NoAction)
    friend bool operator==(const FieldNotice&, const FieldNotice&) = default;
};

// One in-place editor: the field and widget it sits on and what the user has typed so far.
// Cloneable: the application copies it to try a commit and to put it back when the edit is
// refused. Two focuses are the same one when field and widget agree, whatever was typed.
struct Focus {
    std::string field_name;            // full dotted name
    std::string text;                  // the editor's text
    std::vector<std::string> chosen;   // the field's values when the focus opened
    // The text from which the date picker last took its month.
    std::optional<std::string> calendar_text;
    std::uint64_t widget = 0;          // index into the field's widgets
    // Where the press that opened the editor happened; the editor puts its caret there once.
    std::optional<quorvant_toolkit::Vec2> caret_at;
    std::optional<std::pair<std::int32_t, std::int32_t>> shown_month;  // (year, month)
    std::optional<quorvant_toolkit::Rect> calendar_rect;  // where the date picker was drawn
    bool wants_focus = true;      // the editor takes keyboard focus in the next frame
    bool select_on_open = false;  // and then selects the whole text
    bool had_focus = false;       // the editor held keyboard focus in the previous frame

    bool same_as(const Focus& o) const {
        return field_name == o.field_name && widget == o.widget;
    }
    friend bool operator==(const Focus& a, const Focus& b) { return a.same_as(b); }
};

// A fill whose field scripts still run on a worker: the field's widgets show as working and the
// editors over the page take no typing until the run ends. `focus` is the focus whose typing
// the fill committed, put back (with the user's typing) when the scripts refuse the value, as
// for a fill refused at once.
struct Working {
    std::string field;  // full dotted name
    std::optional<Focus> focus;
};

// Created empty with the view.
struct FormView {
    // Taken by the frame's requests after the frame.
    std::optional<FieldNotice> field_notice;
    std::optional<Focus> focus;
    // Kept until the application has applied the queued edit; put back as `focus` when the edit
    // is refused.
    std::optional<Focus> committed;
    // A clicked push button: its full name and standard action.
    std::optional<std::pair<std::string, quorvant_forms::af::ButtonAction>> pending_button;
    // The check-box or radio focus widget shown this frame, and whether it is a radio button
    // (none at the start of every frame). While that widget holds the keyboard the view's page
    // keys leave the arrows to it.
    quorvant_toolkit::Id toggle_id;
    std::optional<bool> toggle_is_radio;
    // A press on a text widget opened or moved the editor in this gesture and the button is
    // still down.
    bool pressing = false;
    // A click asked to toggle the focused check box or radio button; the editors take it.
    bool toggle_requested = false;
    // Set while a fill's scripts run past the frame's wait; cleared when the run's answer is
    // taken in (or the run is gone).
    std::optional<Working> working;
};

}  // namespace quorvant_ui::tools::forms_ui
