// The Position tab: the widget's rectangle as left, bottom, width and height in page points,
// and its rotation in quarter turns.

#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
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

constexpr float kPositionColumnGap = 12;
constexpr double kPlace = 14400;  // the largest page side, in points
constexpr double kSmallest = 4;
constexpr double kDragSpeed = 0.5;
constexpr std::array<std::int64_t, 4> kTurns{0, 90, 180, 270};

// One number box bound to `value`, kept within lo … hi from the frame it is first shown. The
// box shows the value to a hundredth of a point (rectangles read from files carry float noise
// that would not fit it); only a change the user makes writes the shown number back.
void number_box(qt::Ui& row, double& value, double lo, double hi) {
    value = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
    double shown = std::round(value * 100) / 100;
    if (row.drag_value(shown, kDragSpeed, lo, hi, 1, " pt").changed()) value = shown;
}

std::string degrees(std::int64_t v) { return std::to_string(v) + "°"; }

}  // namespace

void rotate(FieldDraft& d, std::int64_t v) {
    const std::int64_t r = d.rotation;
    if (v == r) return;
    d.rotation = v;
    // A quarter turn: exactly one of the two is a multiple of 180.
    if ((r % 180 == 0) != (v % 180 == 0)) {
        const double w = d.width, h = d.height;
        d.x = d.x + w / 2 - h / 2;
        d.y = d.y + h / 2 - w / 2;
        d.width = h;
        d.height = w;
    }
}

void position_tab(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    const std::array<std::string_view, 2> left{i18n::t("Left:"), i18n::t("Width:")};
    const std::array<std::string_view, 2> right{i18n::t("Bottom:"), i18n::t("Height:")};
    ui.push_id("position", [&](qt::Ui& grid) {
        grid.set_spacing({kPositionColumnGap, 10});
        const float lw = parts::label_column(grid, left);
        const float rw = parts::label_column(grid, right);
        const auto row = [&](std::size_t i, double& a, double alo, double& b, double blo) {
            parts::grid_row(grid, left[i], lw, kPositionColumnGap, [&](qt::Ui& line) {
                line.push_id(left[i], [&](qt::Ui& cell) { number_box(cell, a, alo, kPlace); });
                line.add_space(kPositionColumnGap);
                parts::grid_row(line, right[i], rw, kPositionColumnGap, [&](qt::Ui& cell) {
                    number_box(cell, b, blo, kPlace);
                });
            });
        };
        row(0, d.x, -kPlace, d.y, -kPlace);
        row(1, d.width, kSmallest, d.height, kSmallest);
    });
    qt::LabelFont hint;
    hint.size = ui.style().body_size;
    widgets::wrapped_text(ui, i18n::t("Points from the page's bottom-left corner."), hint,
                          tokens.text_muted.color(), false);
    ui.add_space(8);
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        const std::string_view label = i18n::t("Rotation:");
        row.label(label);
        std::array<std::string, 4> texts;
        std::array<std::string_view, 4> names{};
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < kTurns.size(); ++i) {
            texts[i] = degrees(kTurns[i]);
            names[i] = texts[i];
            if (kTurns[i] == d.rotation) current = i;
        }
        if (auto i = parts::choice(row, "field-rotation", degrees(d.rotation), names, current, 120, label))
            rotate(d, kTurns[*i]);
    });
}

}  // namespace quorvant_ui::tools::prepare::properties
