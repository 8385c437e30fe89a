#pragma once
// Lining the selected widgets up with the current one, spreading them evenly, or giving them its
// size: the new rectangles, worked out in user space.

#include "quorvant_ui/canvas/menu_targets.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms

namespace quorvant_ui::tools::prepare {

// The operations, by their numbers.
enum class ArrangeOp : std::uint8_t {
    AlignLeft = 0, AlignRight = 1, AlignTop = 2, AlignBottom = 3, CenterHorizontally = 4,
    CenterVertically = 5, DistributeHorizontally = 6, DistributeVertically = 7, SameWidth = 8,
    SameHeight = 9, SameSize = 10,
};

// The undo label of an operation's batch: "Align fields", "Distribute fields" or "Match field
// sizes".
std::string_view arrange_label(ArrangeOp op);

// One widget that moves: its field, its index and its new rectangle [x0, y0, x1, y1].
struct Arranged {
    std::string field;
    std::uint64_t widget = 0;
    std::array<double, 4> rect{};
    friend bool operator==(const Arranged&, const Arranged&) = default;
};

// The widgets `op` moves, in list order (sorted order for distributing): `current` is the
// reference; selected entries whose field or widget is gone are skipped; a widget that would
// move by no more than 1e-6 is left out. Empty when there is no reference, nothing to line up,
// fewer than three widgets to distribute, or nothing moves.
std::vector<Arranged> arranged(std::span<const quorvant_forms::Field> fields,
                               const std::optional<canvas::WidgetRef>& current,
                               std::span<const canvas::WidgetRef> selection, ArrangeOp op);

}  // namespace quorvant_ui::tools::prepare
