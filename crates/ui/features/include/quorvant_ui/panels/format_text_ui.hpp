#pragma once
// The "Format text" panel: font, size, colour, style, alignment and spacing of the text its host
// hands it (the paragraph in the in-place editor, a selected added text box, or the add-text
// tool's style for the next box). It owns no document state: it edits the values it is given
// and reports the font action chosen this frame and whether anything changed; the host turns
// that into edits. Main thread only, inside the frame.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme
namespace quorvant_ui::tools::edit_text_ui {
struct ParagraphFormat;
}  // namespace quorvant_ui::tools::edit_text_ui

namespace quorvant_ui::panels::format_text_ui {

// The fields of an added text box as the panel edits them.
using FormatValues = quorvant_edit::added::types::TextContent;
using quorvant_ui::tools::edit_text_ui::ParagraphFormat;

// The font action chosen in one frame.
struct KeepSourceFonts {
    friend bool operator==(const KeepSourceFonts&, const KeepSourceFonts&) = default;
};
struct DocumentFont {
    std::string key;
    friend bool operator==(const DocumentFont&, const DocumentFont&) = default;
};
struct StandardFamily {
    std::uint8_t family = 0;  // 0 Helvetica, 1 Times, 2 Courier
    friend bool operator==(const StandardFamily&, const StandardFamily&) = default;
};
struct LoadFontFile {
    friend bool operator==(const LoadFontFile&, const LoadFontFile&) = default;
};
struct InstalledFont {
    std::string path;
    friend bool operator==(const InstalledFont&, const InstalledFont&) = default;
};
using Outcome = std::variant<KeepSourceFonts, DocumentFont, StandardFamily, LoadFontFile, InstalledFont>;

// A font of the page the editor may use: its resource key and the name shown.
struct DocumentFontEntry {
    std::string key;
    std::string name;
};
// What the font chooser shows: its button's text, and the page's fonts (the in-place editor
// only; none gives the menu of the three families).
struct FontList {
    std::string label;
    std::optional<std::vector<DocumentFontEntry>> document;
};

struct PanelResult {
    std::optional<Outcome> outcome;  // the entry drawn last wins
    bool changed = false;
    // A number field is held in a drag (its release included): a change now continues the
    // change the drag made in its earlier frames.
    bool dragging = false;
};

// The whole panel for one frame over `format` and, when given, the paragraph values.
PanelResult panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, FormatValues& format,
                  ParagraphFormat* paragraph, FontList fonts);

// Whether any field differs: the text by its bytes, every number exactly (so a value that is no
// number always counts), every style byte.
bool differs(const FormatValues& a, const FormatValues& b);
bool differs(const ParagraphFormat& a, const ParagraphFormat& b);

// ---- the module's small pieces ----

// One row of controls 30 points high across the available width, 6 points apart.
void row(quorvant_toolkit::Ui& ui, const std::function<void(quorvant_toolkit::Ui&)>& contents);
// A 22 × 26 point icon that labels the control after it; hover only.
quorvant_toolkit::Response labelled_icon(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                                         std::string_view icon, std::string_view tooltip);
// The value with at most two decimals, trailing zeros and point dropped: 1.15, 2.5, 200.
std::string number(double value);
// A disabled 30-point icon button whose hover text is "{name} — Planned".
void planned(quorvant_toolkit::Ui& ui, std::string_view icon, std::string_view name);
// "{name} — Planned", translated.
std::string planned_text(std::string_view name);

// The font name without a leading subset tag: six capitals A–Z and "+" at position 6.
std::string without_subset_tag(std::string_view name);
// "Helvetica", "Times" or "Courier".
std::string_view family_name(quorvant_edit::added::types::Family family);

// ---- the size, colour, lists and alignment row ----

inline constexpr std::array<double, 14> kSizePresets{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
void size_colour_row(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, double& size,
                     std::array<double, 3>& colour, std::uint8_t& align);

// One numeric value of number_with_presets.
struct NumberSpec {
    double& value;
    std::array<double, 2> range;  // inclusive
    double step;                  // per point of drag; also the decimals shown
    std::string_view unit;        // after the number, as given
};
// The numeric field (max(width − 24, 30) wide) labelled for assistive technology by `label`
// with `label_text`, and a chevron that opens the eight presets. Returns the field's response.
quorvant_toolkit::Response number_with_presets(quorvant_toolkit::Ui& ui, NumberSpec spec, const std::array<double, 8>& presets,
                         const quorvant_toolkit::Response& label, std::string_view label_text, float width);

}  // namespace quorvant_ui::panels::format_text_ui
