#pragma once
// The Prepare-a-form tool's selection rules, apart from the page input that calls them: how a
// click changes the selection, the fields a selection names, select all, hit testing of
// widgets and of the current widget's handles, the widgets a marquee takes, and the rectangle a
// move or resize drag gives.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms

namespace quorvant_render::inspect {
struct PageInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_ui::canvas::xform {
struct PageXform;
}  // namespace quorvant_ui::canvas::xform

namespace quorvant_ui::tools::prepare {

using canvas::PrepareView;
using canvas::WidgetRef;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

// What a drag does, as the view records it.
enum class DragKind : std::uint8_t { Place = 0, Marquee = 1, Move = 2, Resize = 3, None = 255 };

// A click on `entry`: not additive (or additive with nothing current) makes it current alone;
// additive on the current one hands `current` to the first other selected widget; additive on
// a selected one drops it; additive otherwise appends it.
void select(PrepareView& view, const WidgetRef& entry, bool additive);
// The fields the selection names: current's first, then the others in order, each once.
std::vector<std::string> names(const PrepareView& view);
// Every widget on `page` in document order: the first current, the rest selected.
void select_all(PrepareView& view, std::span<const quorvant_forms::Field> fields,
                std::uint64_t page);
// The secondary click's change before the menu opens: a selected widget swaps places with the
// current one, the current one stays, any other becomes current alone.
void select_for_menu(PrepareView& view, const WidgetRef& entry);

// The first widget of page `page`, in document order, whose screen rectangle holds `p` (edges
// included).
std::optional<WidgetRef> widget_at(const canvas::xform::PageXform& xf,
                                   std::span<const quorvant_render::inspect::PageInfo> pages,
                                   std::uint64_t page,
                                   std::span<const quorvant_forms::Field> fields, Vec2 p);
// The widgets of page `page` whose screen rectangles overlap `marquee` (touching counts), in
// document order.
std::vector<WidgetRef> widgets_in(const canvas::xform::PageXform& xf,
                                  std::span<const quorvant_render::inspect::PageInfo> pages,
                                  std::uint64_t page,
                                  std::span<const quorvant_forms::Field> fields, Rect marquee);
// Adds a marquee's widgets: the first becomes current when there is none; the others are
// appended unless already current or selected.
void add_marquee(PrepareView& view, std::span<const WidgetRef> hits);

// A corner of the current widget on screen: which side is held.
struct Grip {
    bool left = false, top = false;
    friend bool operator==(const Grip&, const Grip&) = default;
};
// Handles reach this far (screen points) from their corner.
inline constexpr float kHandleReach = 6;
// The handle of `widget` (its screen rectangle) under `p`: top-left, top-right, bottom-left,
// bottom-right, the first within reach.
std::optional<Grip> handle_at(Rect widget, Vec2 p);

// The screen rectangle a drag of `kind` by `offset` gives `r`: a move shifts it; a resize moves
// the held corner (with `keep_aspect`, keeping its ratio and never under 4 points a side) and
// orders the corners, so dragging past the opposite corner flips it; other kinds keep it.
Rect dragged(Rect r, DragKind kind, Grip grip, bool keep_aspect, Vec2 offset);

}  // namespace quorvant_ui::tools::prepare
