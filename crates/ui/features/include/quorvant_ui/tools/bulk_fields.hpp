#pragma once
// Shared field properties: the draft of what several selected form fields have in common, the
// dialog that edits it, and the edits it makes. Every property is a row with a check box; only
// checked rows change anything. Main thread only.

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::bulk_fields {

namespace lk = quorvant_forms::author::look;
using quorvant_forms::Rgb;

// One row: the common value (the first field's at opening, then the user's), whether the
// fields disagreed at opening, and the row's check box.
template <class T>
struct Change {
    T value{};
    bool mixed = false;
    bool on = false;

    // None for no values; else the first, mixed when a later one differs.
    template <class Range>
    static std::optional<Change> from_values(const Range& values) {
        auto it = std::begin(values);
        const auto end = std::end(values);
        if (it == end) return std::nullopt;
        Change c{static_cast<T>(*it), false, false};
        for (++it; it != end; ++it)
            if (!(static_cast<T>(*it) == c.value)) c.mixed = true;
        return c;
    }
};

// One field-flag row of the Options tab: Yes when the bit is set, or clear when `inverted`.
struct FlagRow {
    std::string_view label;  // English
    std::uint32_t bit = 0;
    bool inverted = false;
    Change<bool> change;
};

struct Draft {
    std::vector<std::string> names;  // in selection order
    quorvant_engine::doc_state::DocId doc;
    std::uint8_t tab = 0;  // 0 General, 1 Appearance, 2 Options
    std::optional<std::string> error;

    Change<std::string> tooltip;
    Change<bool> read_only, required, locked;
    Change<double> font_size;  // 0: automatic
    Change<lk::FieldFont> font;
    std::string font_label;  // what the Font combo shows while its row is off
    Change<Rgb> text_color;
    Change<std::optional<Rgb>> border_color, fill_color;
    Change<double> border_width;
    Change<lk::BorderStyle> border_style;
    Change<std::int64_t> alignment;
    Change<bool> multiline;
    Change<std::uint64_t> max_len;  // 0: no limit
    Change<lk::CheckStyle> button_style;
    std::vector<FlagRow> flag_rows;

    bool all_text = false, all_choice = false, all_toggle = false, has_text = false;

    // The draft of the selected fields `names` in `doc`, or a refusal (English).
    static quorvant_core::Result<Draft, std::string> make(const quorvant_engine::document::Document& doc,
                                                          std::vector<std::string> names);

    // The field-properties edits of the checked rows, one per field that changes, or a message
    // (translated) and no edits at all.
    quorvant_core::Result<std::vector<quorvant_engine::edit::Edit>, std::string> edits(
        const quorvant_engine::document::Document& doc) const;
};

// The shown tabs: General and Appearance, and Options for all text, all choice or all toggle.
bool has_options(const Draft& d);

struct Answer {
    bool ok = false;
    bool cancel = false;
};

// Draws the dialog for one frame, editing the draft in place.
Answer body(quorvant_toolkit::Ui& ui, Draft& d, const theme::Tokens& tokens);

}  // namespace quorvant_ui::tools::bulk_fields
