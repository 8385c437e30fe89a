#pragma once
// Middle-button panning: pressing the middle button over the document area grabs the content,
// which then follows the pointer frame by frame until the button is released. The content
// never moves by itself: each frame it moves by exactly the pointer's travel since the last.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_ui::canvas::autoscroll {

struct AutoScroll {
    bool active = false;                // a pan is in progress
    quorvant_toolkit::Vec2 last_point;  // pointer position at the previous pan step
    bool engaged = false;               // the middle button took part in this frame

    // Once per frame, before the page column. `area` is the document area's content
    // rectangle; its own layer is `ui`'s. Returns the frame's scroll delta (positive moves
    // the content right and down); `engaged` tells the column to take no pointer input.
    quorvant_toolkit::Vec2 update(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect area);
    // After the column: the grabbing hand while a pan is in progress. Paints nothing.
    void paint(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect area) const;
    // Inactive, with no anchor (a hidden tab, a closed page-input gate).
    void reset();
};

}  // namespace quorvant_ui::canvas::autoscroll
