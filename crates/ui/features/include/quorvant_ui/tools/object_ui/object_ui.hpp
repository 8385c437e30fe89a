#pragma once
// The object selection on the page: which press selects, toggles, bands or drags; the move and
// delete edits; the arrow-key nudges; the painting of the selection and of a band. The state is
// the tab's ObjectSelection (selection.hpp), kept in the edit-text tool's view state. Nothing
// here changes a document: edits go to the tab's edit slot. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/object_ui/selection.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_toolkit {
class Context;
class InputState;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::canvas::overlays {
class OverlayPainter;
}  // namespace quorvant_ui::canvas::overlays

namespace quorvant_ui::tools::object_ui {

using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

// The user's texts, looked up in the catalog when shown.
inline constexpr std::string_view kTooMany = "Select at most 1000 objects at a time.";
inline constexpr std::string_view kNotMoved =
    "These objects could not be moved. Select them again and try a smaller move.";
inline constexpr std::string_view kMixedPage =
    "This page contains objects that cannot be selected together.";
inline constexpr std::string_view kFinishText =
    "Finish or discard the text being edited before selecting several objects.";
inline constexpr std::string_view kHelp = "Drag the selection to move it. Esc clears the selection.";

// Gesture sizes and slops in screen points.
inline constexpr float kHitSlop = 2;       // around every object's box
inline constexpr float kMinGesture = 3;    // a band's sides and a move must exceed it
inline constexpr float kEditorReach = 8;   // the open paragraph's box, for a press beside it
inline constexpr float kImageHandle = 8;   // the picked image's corners and turn handle

// The view-to-page offset of a move on a page: the engine's object_move_offset, or a fake.
using Offsetter = std::function<quorvant_core::Result<std::pair<double, double>, std::string>(
    std::uint64_t page, std::pair<double, double> view_offset)>;

// The engine's lister and offsetter over one document (both hold references to it).
Lister engine_lister(const quorvant_engine::document::Document& doc,
                     const quorvant_engine::Services& services);
Offsetter engine_offsetter(const quorvant_engine::document::Document& doc);

// An object's box on screen.
Rect screen_rect(const canvas::xform::PageXform& xf,
                 std::span<const quorvant_render::inspect::PageInfo> pages, std::uint64_t page,
                 const EditableObject& object);
// The union of the selected objects' screen boxes; the empty rectangle (+inf, -inf) for none.
Rect selection_bounds(std::span<const EditableObject> selected, const canvas::xform::PageXform& xf,
                      std::span<const quorvant_render::inspect::PageInfo> pages);
// The object under a point: added items, then paragraphs, then placements, each kind from the
// last listed; boxes grown by 2 points. An index into `objects`.
std::optional<std::size_t> hit(std::span<const EditableObject> objects,
                               const canvas::xform::PageXform& xf,
                               std::span<const quorvant_render::inspect::PageInfo> pages, Vec2 p);

// What the page step reads of one page and one frame.
struct PageFacts {
    const canvas::xform::PageXform* xf = nullptr;
    std::span<const quorvant_render::inspect::PageInfo> pages;
    Rect visible;  // the visible part of the page column on screen
    const Lister* list = nullptr;
    const Offsetter* offset = nullptr;
    bool may_modify = false;
    // The pointer: the hover position (over the page and the visible column), the press
    // origin, whether the primary button went down on the page this frame and is down now,
    // whether the extension modifier is held (modified), and whether this frame's release
    // completed a primary double click.
    std::optional<Vec2> hover;
    std::optional<Vec2> press_origin;
    bool pressed = false;
    bool primary_down = false;
    bool modified = false;
    bool double_click = false;
    double now = 0;  // the toolkit's clock, seconds
};
struct PageAnswer {
    bool taken = false;
    std::optional<quorvant_toolkit::CursorIcon> cursor;
};
// The router's step 9 on one page under "Edit text & images". The selection is taken out of the
// view for the call and put back at its end; notices go to the view's notice slot and a move to
// its edit slot.
PageAnswer page_input(canvas::DocView& view, const PageFacts& facts);

// Whether the extension modifier (Shift, Control or Command) is held: that of this frame's
// primary press when there is one, else the current modifiers.
bool modified(const quorvant_toolkit::InputState& input);

// Ends the single-object states: the selected added item, the image tool's image, and the open
// paragraph editor (one that holds changes is finished into its edit first, so no typing is lost).
void leave_single(canvas::DocView& view);

// Whether text is being edited so that several objects may not be selected: an add-text draft
// is open or the paragraph editor holds changes.
bool text_busy(const canvas::DocView& view);

// ---- keys ----

// The arrow-key nudge: (h, v) steps along the screen's axes (y down) turned into a page-space
// move of 1 point of the displayed page per step, whatever the zoom and view rotation. None
// without a selection, while a gesture runs, with an edit waiting, or when the engine refuses
// the offset.
std::optional<quorvant_engine::edit::Edit> nudge_edit(canvas::DocView& view,
                                                      const canvas::xform::PageXform& xf,
                                                      const Offsetter& offset, float h, float v);
// The view-space move of one screen step (h, v) at the centre of the page's screen rectangle.
std::pair<double, double> view_step(const canvas::xform::PageXform& xf, float h, float v);
// The deletion of the selection: page content before added items, each from the highest index,
// duplicates once; one edit, or a batch "Delete content" of several; none for an empty list.
std::optional<quorvant_engine::edit::Edit> delete_edit(std::uint64_t page,
                                                       std::span<const EditableObject> selected);

// ---- the panel's view ----

// The number of objects selected in the tab, and the panel's texts for it ("{n} object
// selected" / "{n} objects selected", and the help), translated; empty for none.
std::size_t selected_count(const canvas::DocView& view);
std::string count_text(std::size_t n);
std::string help_text();

// ---- painting ----

// The selection on its page (shifted by the pointer while it is dragged), the common outline
// of two or more, and a band being drawn.
void paint(canvas::overlays::OverlayPainter& painter, const canvas::DocView& view,
           const canvas::xform::PageXform& xf,
           std::span<const quorvant_render::inspect::PageInfo> pages, std::optional<Vec2> hover);

}  // namespace quorvant_ui::tools::object_ui
