/*
 * Offers the colour choices for comments: a fixed palette, the recently used custom colours and a
 * picker for others. swatch_grid draws all three and returns a colour just in the pass where one
 * is chosen; fill_picker adds "No fill" above the same grid. State between passes lives in the
 * context's temporary memory, with the open picker kept per grid and the recent list shared by all
 * grids. Colours are doubles from 0 to 1 and become 8-bit when drawn or labelled.
 */
#include "quorvant_ui/tools/comments/swatches.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::comments::menu {

namespace qt = quorvant_toolkit;
using quorvant_ui::i18n::t;

// swatch_grid indexes this as two rows of five, so a change in size needs a change in its loops.
// The names are translated when drawn.
const std::array<NamedColour, 10> kPalette{{
    {"Yellow", {1.0, 0.94, 0.0}},
    {"Orange", {1.0, 0.54, 0.0}},
    {"Red", {0.89, 0.13, 0.13}},
    {"Pink", {1.0, 0.37, 0.64}},
    {"Purple", {0.54, 0.25, 0.82}},
    {"Blue", {0.0, 0.47, 0.84}},
    {"Light blue", {0.36, 0.75, 0.98}},
    {"Green", {0.18, 0.62, 0.36}},
    {"Gray", {0.5, 0.5, 0.5}},
    {"Black", {0.0, 0.0, 0.0}},
}};

namespace {

constexpr float kSwatchCell = 22;
constexpr float kGap = 6;
constexpr float kDot = 9;
constexpr float kRing = 11;
constexpr qt::Color kRingColour = qt::Color::rgb(20, 115, 230);
constexpr std::size_t kMaxRecent = 5;

// Per-grid state between frames.
struct GridState {
    bool open = false;
    // The picker's colour before "Apply"; it has no effect on the comment until then.
    qt::Color working = qt::Color::black();
};

// Built from the root id and not from a grid's, which is what makes the list common to all grids.
qt::Id recent_key() { return qt::Id::root().with("comment colours: recent custom"); }

std::uint8_t channel(double v) {
    // NaN would survive std::clamp, and converting it to an integer is undefined. Infinities need
    // no such care: they clamp to 0 or 1.
    if (std::isnan(v)) v = 0;
    // Rounds to the nearest step: 0.54 * 255 = 137.7 gives 138.
    return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255));
}

bool finite_colour(const Colour& c) {
    return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); });
}

// Alpha is scaled along with the other channels, so 0.6 turns an opaque 255 into 153.
qt::Color scaled(qt::Color c, float k) {
    const auto m = [k](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * k), 0.0f, 255.0f));
    };
    return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// "Other colour…": a ring with a plus, blue-ringed while the picker is open or hovered. A click
// toggles the picker and starts it on `current` (opaque black when there is none).
void other_button(qt::Ui& ui, qt::Id id, GridState& state, const std::optional<Colour>& current) {
    qt::Response r = ui.allocate_with_id(id, {kSwatchCell, kSwatchCell}, qt::Sense::clicks());
    // Handled before drawing, so the ring and the expanded flag already show the new state, and
    // swatch_grid draws the picker in the same pass.
    if (r.clicked()) {
        state.open = !state.open;
        state.working = current ? display_form(*current) : qt::Color::black();
    }
    const qt::Painter p = ui.painter();
    const qt::Vec2 c = r.rect.center();
    const qt::Color fg = ui.style().visuals.inactive.fg_stroke.color;
    p.circle_stroke(c, kDot, {1, scaled(fg, 0.6f)});
    p.line({c.x - 4.5f, c.y}, {c.x + 4.5f, c.y}, {1.5f, fg});
    p.line({c.x, c.y - 4.5f}, {c.x, c.y + 4.5f}, {1.5f, fg});
    if (state.open || r.hovered) p.circle_stroke(c, kRing, {1.5f, kRingColour});
    const std::string_view label = t("Other colour\u2026");
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, label);
    n.expanded = state.open;
    qt::tooltip(ui, r, label);
}

}  // namespace

qt::Color display_form(const Colour& c) {
    return qt::Color::rgb(channel(c[0]), channel(c[1]), channel(c[2]));
}

// The tolerance lets a colour match itself after a trip through 8 bits: 0.54 returns as 138 / 255,
// about 0.541. The negated comparison makes a NaN count as different.
bool matches(const Colour& a, const Colour& b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) < 0.02)) return false;
    return true;
}

std::string hex_label(const Colour& c) {
    // Goes through display_form, so the label names the colour as drawn: the palette's orange
    // reads #FF8A00.
    const qt::Color d = display_form(c);
    return fmt::format("#{:02X}{:02X}{:02X}", d.r, d.g, d.b);
}

qt::Response swatch(qt::Ui& ui, const Colour& colour, bool selected, std::string_view label) {
    qt::Response r = ui.allocate({kSwatchCell, kSwatchCell}, qt::Sense::clicks());
    const qt::Painter p = ui.painter();
    const qt::Vec2 c = r.rect.center();
    p.circle_filled(c, kDot, display_form(colour));
    p.circle_stroke(c, kDot, {1, qt::Color{0, 0, 0, 40}});
    // The ring has the radius of half a cell, so it surrounds the dot without shifting its
    // neighbours.
    if (selected || r.hovered) p.circle_stroke(c, kRing, {1.5f, kRingColour});
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, label);
    n.selected = selected;
    qt::tooltip(ui, r, label);
    return r;
}

std::optional<Colour> swatch_grid(qt::Ui& ui, std::optional<Colour> current) {
    qt::Context& ctx = ui.ctx();
    // An automatic id, so two grids in one window keep separate pickers, provided the widgets
    // before them stay in a steady order.
    const qt::Id grid = ui.next_auto_id().with("colour grid");
    GridState state = ctx.memory().get_temp_or(grid, GridState{});
    std::optional<Colour> picked;

    ui.vertical([&](qt::Ui& col) {
        col.set_spacing({kGap, kGap});
        for (std::size_t row = 0; row < 2; ++row) {
            col.horizontal([&](qt::Ui& line) {
                line.set_spacing({kGap, kGap});
                for (std::size_t i = row * 5; i < row * 5 + 5; ++i) {
                    const NamedColour& e = kPalette[i];
                    const bool sel = current && matches(*current, e.colour);
                    if (swatch(line, e.colour, sel, t(e.name)).clicked()) picked = e.colour;
                }
                // Sits at the end of the first row, as its sixth cell.
                if (row == 0) other_button(line, grid.with("other"), state, current);
            });
        }

        // A copy taken before the picker runs, so a colour applied in this pass appears among the
        // recent ones in the next.
        const std::vector<Colour> recent = recent_custom_colours(ctx);
        if (!recent.empty()) {
            col.label(t("Recent colours"));
            col.horizontal([&](qt::Ui& line) {
                line.set_spacing({kGap, kGap});
                for (const Colour& c : recent) {
                    const bool sel = current && matches(*current, c);
                    if (swatch(line, c, sel, hex_label(c)).clicked()) picked = c;
                }
            });
        }

        // Left out once a swatch was clicked, since that choice also closes the picker below.
        if (state.open && !picked) {
            col.horizontal([&](qt::Ui& line) {
                qt::color_button(line, t("Custom colour"), state.working);
                // Comment colours have three components, so any transparency set in the picker is
                // discarded.
                state.working.a = 255;
                if (line.button_id(grid.with("apply"), t("Apply")).clicked()) {
                    const Colour c{state.working.r / 255.0, state.working.g / 255.0,
                                   state.working.b / 255.0};
                    // Colours enter the recent list on "Apply" alone, not while the picker is
                    // being moved.
                    remember_custom_colour(ctx, c);
                    picked = c;
                }
            });
        }
    });

    // Must come before the state is stored, or the picker would open again in the next pass.
    if (picked) state.open = false;
    ctx.memory().insert_temp(grid, state);
    return picked;
}

FillChoice fill_picker(qt::Ui& ui, std::optional<Colour> current) {
    FillChoice out;
    // The extra id scope keeps this grid's state apart from that of a grid drawn directly in the
    // same parent.
    ui.push_id("fill picker", [&](qt::Ui& inner) {
        inner.vertical([&](qt::Ui& col) {
            const std::string_view label = t("No fill");
            qt::Response r = col.button_id(col.make_id("no fill"), label,
                                             current ? qt::ButtonClass::Frameless
                                                     : qt::ButtonClass::Normal);
            col.access_node(r, qt::Role::MenuItem, label).selected = !current;
            if (r.clicked()) out.kind = FillChoice::Kind::NoFill;
            // Runs after the "No fill" test and would replace its result. Without any click the
            // default FillChoice is returned.
            if (auto c = swatch_grid(col, current)) out = {FillChoice::Kind::Chosen, *c};
        });
    });
    return out;
}

std::vector<Colour> recent_custom_colours(qt::Context& ctx) {
    return ctx.memory().get_temp_or(recent_key(), std::vector<Colour>{});
}

void remember_custom_colour(qt::Context& ctx, const Colour& c) {
    // Checked first, because the clamping below would let a NaN into the list.
    if (!finite_colour(c)) return;
    for (const NamedColour& e : kPalette)
        if (matches(c, e.colour)) return;
    const Colour k{std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0),
                   std::clamp(c[2], 0.0, 1.0)};
    auto& list = ctx.memory().get_temp_mut_or_insert(recent_key(), std::vector<Colour>{});
    // A near duplicate is removed before the insertion, so choosing it again moves it to the
    // front: A B C with C chosen becomes C A B.
    std::erase_if(list, [&](const Colour& e) { return matches(e, k); });
    list.insert(list.begin(), k);
    // Drops the oldest: with A to E stored, adding F leaves F A B C D.
    if (list.size() > kMaxRecent) list.resize(kMaxRecent);
}

}  // namespace quorvant_ui::tools::comments::menu
