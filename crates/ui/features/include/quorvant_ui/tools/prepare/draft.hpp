#pragma once
// The field properties dialog edits a copy of one field, not the document: a `FieldDraft` holds
// the field's and one widget's properties in plain editable form, the working values of the
// panel's tabs and a snapshot of itself as opened. `props` compares the two and gives the one
// change set that confirming applies. Plain data; main thread only.

#include "quorvant_core/result.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::tools::prepare {

// The tabs of the field properties panel, in this order.
enum class FieldTab : std::uint8_t {
    General, Appearance, Position, Options, Format, Validate, Calculate, Actions,
};

}  // namespace quorvant_ui::tools::prepare

namespace quorvant_ui::tools::prepare::draft {

using quorvant_forms::actions::FieldAction;
using quorvant_forms::actions::Trigger;

// One action being composed in the Actions tab: its text and its kind, 0 JavaScript, 1 web
// link, 2 reset form, 3 menu item, 4 go to page, 5 show fields, 6 hide fields, 7 submit form.
struct ActionDraft {
    std::string text;
    std::uint8_t kind = 0;

    // The action, or the English message the tab shows ("Enter a URL", "Enter a page number",
    // "Enter the field names").
    quorvant_core::Result<FieldAction, std::string> action() const;
    friend bool operator==(const ActionDraft&, const ActionDraft&) = default;
};

struct FieldDraft {
    std::string field;  // the full name as opened; never edited
    quorvant_forms::FieldKind kind = quorvant_forms::FieldKind::Text;
    std::uint64_t widget = 0;
    FieldTab tab = FieldTab::General;
    std::string name;
    std::string tooltip;
    std::string caption;
    bool read_only = false;
    bool required = false;
    bool multiline = false;
    bool limit_length = false;
    std::uint64_t max_len = 0;
    std::vector<std::string> options;  // display texts
    std::string new_option;
    std::uint32_t flags = 0;  // the whole Ff word
    bool locked = false;
    std::int64_t quadding = 0;
    std::string default_value;
    std::string export_value;
    double font_size = 0;
    double x = 0, y = 0, width = 0, height = 0;
    std::int64_t rotation = 0;
    std::optional<quorvant_forms::author::look::Look> look;
    std::optional<quorvant_forms::author::look::CheckStyle> check_style;
    quorvant_forms::af::Format format;
    std::optional<quorvant_forms::af::Validate> validate;
    quorvant_forms::af::Calculate calculate;
    std::vector<std::string> other_fields;
    // In trigger order; a trigger's first pair is the action it starts with, any later pair of
    // the same trigger is added to the end of its chain when the draft is written.
    std::vector<std::pair<Trigger, FieldAction>> actions;
    ActionDraft action;
    Trigger action_trigger = Trigger::MouseUp;
    std::optional<Trigger> editing;
    std::size_t editing_row = 0;  // the row of `actions` being edited, while `editing` is set
    std::vector<std::pair<Trigger, std::uint64_t>> chains;
    // The draft as opened, without a baseline of its own; never changed after opening.
    std::unique_ptr<FieldDraft> baseline;

    FieldDraft() = default;
    FieldDraft(const FieldDraft& other);
    FieldDraft& operator=(const FieldDraft& other);
    FieldDraft(FieldDraft&&) noexcept = default;
    FieldDraft& operator=(FieldDraft&&) noexcept = default;
    ~FieldDraft();

    // The draft of widget `widget` of `field`, with a deep copy of itself as its baseline. The
    // look, the check style, the other fields, the actions and the chains stay empty: opening
    // fills them (`complete`).
    static FieldDraft make(const quorvant_forms::Field& field, std::uint64_t widget);
    // Sets the values read at opening, in the baseline too (so that none counts as a change)
    // except the chains, which are shown only.
    void complete(std::optional<quorvant_forms::author::look::Look> look,
                  std::optional<quorvant_forms::author::look::CheckStyle> style,
                  std::vector<std::string> others,
                  std::vector<std::pair<Trigger, FieldAction>> actions,
                  std::vector<std::pair<Trigger, std::uint64_t>> chains);
    // What differs from the baseline as one change set; none without a baseline or without a
    // difference.
    std::optional<quorvant_forms::FieldProps> props() const;
};

// The font size of a default appearance: the number before the last "Tf"; 0 without one, for
// a token that is no number, and for a negative or non-finite number.
double da_font_size(std::string_view da);
// The font operand of a default appearance's last "Tf", leading slashes removed: "Helv"
// without "Tf", empty when "Tf" is its first or second token.
std::string da_font(std::string_view da);

// The full name a rename gives: a new name without "." keeps the opened name's parent part.
std::string renamed_full_name(std::string_view opened, std::string_view new_name);

}  // namespace quorvant_ui::tools::prepare::draft
