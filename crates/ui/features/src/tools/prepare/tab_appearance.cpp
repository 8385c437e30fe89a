// The Appearance tab: the text size, font and colour, then the border and fill colours, the
// border width and style; and the alignment row the Options tab places.

#include "quorvant_forms/author/look.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/tools/prepare/properties.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "panel_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace quorvant_ui::tools::prepare::properties {
namespace {

namespace qt = quorvant_toolkit;
namespace lk = quorvant_forms::author::look;
using quorvant_forms::Rgb;

// Draws the controls that write straight into the draft as they are used. The font size is shown
// for every draft, while font, colours and borders appear only when it has a look. Each drop-down
// turns the stored value into a position in a fixed array and a picked position back into a value;
// a stored value outside the array is still shown, with no row marked, and stays until the user
// picks one. The alignment row stands apart and works on a bare number.
constexpr float kColumnGap = 12;
constexpr float kComboWidth = 180;
// The size given when "Auto" is unticked; it cannot be 0, which is how automatic size is stored.
constexpr double kAutoOffSize = 12;

// The picker's rows follow this order, and the same position leads back from a picked row to the
// font.
constexpr std::array<lk::FieldFont, 3> kFonts{lk::FieldFont::Helvetica, lk::FieldFont::TimesRoman,
                                              lk::FieldFont::Courier};
constexpr std::array<lk::BorderStyle, 5> kStyles{lk::BorderStyle::Solid, lk::BorderStyle::Dashed,
                                                 lk::BorderStyle::Beveled, lk::BorderStyle::Inset,
                                                 lk::BorderStyle::Underline};
// Position plus one is the border width that a pick stores, so the order matters.
constexpr std::array<std::string_view, 3> kThickness{"Thin", "Medium", "Thick"};
constexpr std::array<std::string_view, 3> kAlignments{"Left", "Center", "Right"};

// An empty result means the value is not on offer, and the drop-down then marks no row.
template <std::size_t N, class V>
std::optional<std::size_t> index_of(const std::array<V, N>& values, V v) {
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == v) return i;
    return std::nullopt;
}

void font_size_row(qt::Ui& row, double& size) {
    bool automatic = size == 0;
    if (widgets::check_box(row, automatic, i18n::t("Auto")).changed()) {
        size = automatic ? 0 : kAutoOffSize;
    }
    // Tested after the check box, so ticking "Auto" disables the number box in the same frame.
    row.add_enabled_ui(!automatic, [&](qt::Ui& in) {
        // The box keeps a size read from the document outside 2–100 as it is (0 while "Auto").
        const double lo = std::isfinite(size) ? std::min(2.0, size) : 2.0;
        // The limits stretch to take in the present size: 150 gives 2–150, and 1 gives 1–100. A
        // size that is not finite gets the plain 2–100.
        const double hi = std::isfinite(size) ? std::max(100.0, size) : 100.0;
        (void)in.drag_value(size, 0.25, lo, hi, 0.25, " pt");
    });
}

// "No color" and the swatch grid of one colour row, in a scope of the row's own.
void colour_row(qt::Ui& row, std::optional<Rgb>& colour, int number) {
    // The number keeps the border row and the fill row apart, which otherwise hold the same
    // widgets.
    row.push_id("field-color" + std::to_string(number), [&](qt::Ui& in) {
        in.horizontal([&](qt::Ui& line) {
            bool none = !colour;
            // An empty colour means none. Unticking the box needs some colour to start from and
            // takes black; picking a swatch sets a colour too, so the box shows unticked from the
            // next frame.
            if (widgets::check_box(line, none, i18n::t("No color")).changed()) {
                if (none) colour.reset();
                else colour = Rgb{0, 0, 0};
            }
            line.vertical([&](qt::Ui& grid) {
                if (auto picked = comments::menu::swatch_grid(grid, colour)) colour = *picked;
            });
        });
    });
}

}  // namespace

// Covers widths between the offered ones as well: 0.5 is Thin, 1.5 is Medium and 7 is Thick.
std::string_view thickness_label(double width) {
    if (width <= 1) return kThickness[0];
    if (width <= 2) return kThickness[1];
    return kThickness[2];  // also a width that is no number
}

void appearance_tab(qt::Ui& ui, FieldDraft& d) {
    const std::array<std::string_view, 3> top{i18n::t("Font Size:"), i18n::t("Font:"),
                                              i18n::t("Text Color:")};
    ui.push_id("appearance-text", [&](qt::Ui& grid) {
        grid.set_spacing({kColumnGap, 10});
        // Without a look only the first row is drawn, so only its label is measured and the others
        // cannot widen the column.
        const float lw = parts::label_column(grid, d.look ? std::span(top) : std::span(top).first(1));
        parts::grid_row(grid, top[0], lw, kColumnGap,
                        [&](qt::Ui& row) { font_size_row(row, d.font_size); });
        // Leaves just this lambda, which is why the look is tested again before the border
        // section.
        if (!d.look) return;
        lk::Look& look = *d.look;
        parts::grid_row(grid, top[1], lw, kColumnGap, [&](qt::Ui& row) {
            std::array<std::string_view, 3> names{};
            // Font names are shown as the look library gives them, while the line styles further
            // down are translated.
            for (std::size_t i = 0; i < kFonts.size(); ++i) names[i] = lk::label(kFonts[i]);
            if (auto i = parts::choice(row, "field-font", lk::label(look.font), names,
                                       index_of(kFonts, look.font), kComboWidth, top[1]))
                look.font = kFonts[*i];
        });
        parts::grid_row(grid, top[2], lw, kColumnGap, [&](qt::Ui& row) {
            row.vertical([&](qt::Ui& cell) {
                // There is no "No color" choice for text, so a pick can only replace one colour
                // with another.
                if (auto picked = comments::menu::swatch_grid(cell, look.text_colour))
                    look.text_colour = *picked;
            });
        });
    });
    // Needed before the dereference below: a draft without a look ends here, after its font size
    // row.
    if (!d.look) return;
    lk::Look& look = *d.look;
    widgets::section_title(ui, "Borders and Colors");
    const std::array<std::string_view, 4> lower{i18n::t("Border Color:"), i18n::t("Fill Color:"),
                                                i18n::t("Line Thickness:"), i18n::t("Line Style:")};
    ui.push_id("appearance-borders", [&](qt::Ui& grid) {
        grid.set_spacing({kColumnGap, 8});
        const float lw = parts::label_column(grid, lower);
        parts::grid_row(grid, lower[0], lw, kColumnGap,
                        [&](qt::Ui& row) { colour_row(row, look.border_colour, 0); });
        parts::grid_row(grid, lower[1], lw, kColumnGap,
                        [&](qt::Ui& row) { colour_row(row, look.fill_colour, 1); });
        parts::grid_row(grid, lower[2], lw, kColumnGap, [&](qt::Ui& row) {
            std::array<std::string_view, 3> names{};
            for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kThickness[i]);
            const std::string_view shown = i18n::t(thickness_label(look.border_width));
            // Compares exactly, unlike the label: a width of 1.5 reads Medium but marks no row, so
            // the user can see that picking Medium would change it to 2.
            const std::optional<std::size_t> current =
                look.border_width == 1 ? 0 : look.border_width == 2 ? 1 : look.border_width == 3 ? 2
                                                                                          : std::optional<std::size_t>();
            // Rows count from 0 and widths from 1, so picking Thick, row 2, stores 3.
            if (auto i = parts::choice(row, "field-thickness", shown, names, current, kComboWidth, lower[2]))
                look.border_width = static_cast<double>(*i + 1);
        });
        parts::grid_row(grid, lower[3], lw, kColumnGap, [&](qt::Ui& row) {
            std::array<std::string_view, 5> names{};
            for (std::size_t i = 0; i < kStyles.size(); ++i) names[i] = i18n::t(lk::label(kStyles[i]));
            if (auto i = parts::choice(row, "field-line-style", i18n::t(lk::label(look.border_style)),
                                       names, index_of(kStyles, look.border_style), kComboWidth, lower[3]))
                look.border_style = kStyles[*i];
        });
    });
}

// Edits the number in place: 0 is left, 1 centre and 2 right, matching the order of kAlignments.
void alignment(qt::Ui& ui, std::int64_t& quadding) {
    const std::string_view label = i18n::t("Alignment:");
    ui.label(label);
    ui.add_space(8);
    std::array<std::string_view, 3> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kAlignments[i]);
    // Clamped for the label only. A stored 5 reads "Right" and a stored -1 reads "Left", but
    // neither marks a row, and the number is kept until something is picked.
    const auto shown = static_cast<std::size_t>(std::clamp<std::int64_t>(quadding, 0, 2));
    const std::optional<std::size_t> current =
        quadding >= 0 && quadding <= 2 ? std::optional<std::size_t>(shown) : std::nullopt;
    if (auto i = parts::choice(ui, "field-alignment", names[shown], names, current, kComboWidth, label))
        quadding = static_cast<std::int64_t>(*i);
}

}  // namespace quorvant_ui::tools::prepare::properties
