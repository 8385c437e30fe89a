#pragma once
// The page column's per-frame decisions before it is drawn: which offsets the frame's scroll
// and zoom requests set (in double, clamped to [0, max offset]), the render scale and its key,
// and the switches page drawing gets from the active tool and the document's permissions.

#include <cstdint>
#include <optional>

#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::canvas {

// Offsets the page scroll area takes this frame; an absent axis keeps the area's own.
struct ExplicitOffsets {
    std::optional<double> x;
    std::optional<double> y;
};

// The base offsets: a requested offset (taken), else (0, 0) on a tab's first frame, else none.
// A Hand drag is applied by the scroll area itself below these.
ExplicitOffsets base_offsets(DocView& view, bool first_frame);

// Applies the view's zoom anchor, else its scroll-to request (each taken), over `out`.
// `view_size` is the column's visible size. Requests for a page beyond the laid-out pages go
// to the last page; with no pages laid out they are dropped.
void apply_scroll_requests(DocView& view, const ColumnLayout& col, Vec2 view_size,
                           ExplicitOffsets& out);
// Applies the view's destination anchor (taken): each axis it names replaces `out`'s.
void apply_dest_anchor(DocView& view, const ColumnLayout& col, Vec2 view_size,
                       ExplicitOffsets& out);

// Notes this frame's render scale s = zoom × 4/3 × pixels per point: sets `scale_key`, and on
// a change starts the zoom settle time. Returns the repaint delay to ask for (ms), 0 for none.
int note_render_scale(DocView& view, float pixels_per_point, double now);

// What page drawing may do for the active tool and the document's permissions.
struct Switches {
    bool text_selection = false;
    bool may_annotate = true;
    bool may_copy = true;
    bool may_fill_forms = true;
    bool may_assemble = true;
    bool may_modify = true;
};

// Text selection by the active tool's code (0 Select, 1 Hand, 2 Comment with its sub-mode,
// 8, 17 Column select …).
bool text_selection_for(std::uint8_t tool, std::uint8_t sub_mode, bool preparing_form);

// The document's security as the switches read it.
struct Access {
    bool encrypted = false;
    bool has_handler = false;
    bool owner = false;
    std::uint32_t p = 0;
};
Switches permission_switches(const Access& access);

}  // namespace quorvant_ui::canvas
