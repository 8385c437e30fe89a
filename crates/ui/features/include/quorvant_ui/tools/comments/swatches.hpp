#pragma once
// The colour body every colour menu of the window shows: ten named swatches, "Other colour…"
// with an opaque picker and "Apply", and the row of custom colours applied recently (shared by
// every grid of the window, kept only for the run). A fill variant adds "No fill" above it.
// Main thread only, inside the toolkit's frame.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::comments::menu {

// RGB, each component nominally 0–1; no alpha.
using Colour = std::array<double, 3>;

struct NamedColour {
    std::string_view name;  // English; shown translated
    Colour colour;
};
extern const std::array<NamedColour, 10> kPalette;

// Each component clamped to 0–1, × 255, rounded half away from zero; opaque. A component that
// is no number paints as 0.
quorvant_toolkit::Color display_form(const Colour& c);
// Every component differs by less than 0.02.
bool matches(const Colour& a, const Colour& b);
// "#" and the display form's components as two upper-case hexadecimal digits each.
std::string hex_label(const Colour& c);

// One 22 × 22 pt swatch labelled `label` (accessibility label and tooltip); the caller tests
// the response for a click.
quorvant_toolkit::Response swatch(quorvant_toolkit::Ui& ui, const Colour& colour, bool selected,
                                  std::string_view label);

// The whole colour body, `current` marked where it matches; returns the colour picked in this
// frame, if any. It never closes the surrounding menu.
std::optional<Colour> swatch_grid(quorvant_toolkit::Ui& ui, std::optional<Colour> current);

struct FillChoice {
    enum class Kind { Nothing, NoFill, Chosen };
    Kind kind = Kind::Nothing;
    Colour colour{};  // for Chosen
};
// "No fill" (marked when `current` is absent) above the colour body.
FillChoice fill_picker(quorvant_toolkit::Ui& ui, std::optional<Colour> current);

// The window's recent custom colours, newest first.
std::vector<Colour> recent_custom_colours(quorvant_toolkit::Context& ctx);
// Puts an applied custom colour (clamped) at the front of the recent list, dropping entries
// that match it and keeping five; a colour with a non-finite component or one that matches a
// palette colour is not remembered.
void remember_custom_colour(quorvant_toolkit::Context& ctx, const Colour& c);

}  // namespace quorvant_ui::tools::comments::menu
